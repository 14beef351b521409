// Tests of the body's document records: every attribute kept, list styles, versions, bad records.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "longtext/storage/l2body.h"
#include "longtext/storage/l2liststyles.h"
#include "longtext/storage/l2tdoc.h"

namespace {

// What a reader sees of a document: every block with its formats (object
// links left out), its list's format and the list's first block, its
// fragments; tables and frames by their formats and cells.
QStringList Dump(QTextFrame* frame);

QString Props(QTextFormat f)
{
    // The index numbers an object within its own document, so it can differ between two documents
    // that look the same. The format is passed by value, so the document keeps it.
    f.clearProperty(QTextFormat::ObjectIndex);
    QStringList parts{QString::number(f.type())};
    const auto props = f.properties();
    // The properties come from a map ordered by key, so equal formats give equal text.
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        QString value;
        // Tabs, lengths and brushes have no string form in QVariant: toString would return an
        // empty text, and a changed value would go unnoticed. They are therefore written out field
        // by field.
        if (it.value().typeId() == QMetaType::QVariantList) {
            for (const QVariant& e : it.value().toList()) {
                if (e.canConvert<QTextOption::Tab>() && e.typeId() == qMetaTypeId<QTextOption::Tab>()) {
                    const auto t = e.value<QTextOption::Tab>();
                    value += QStringLiteral("[%1 %2 %3]").arg(t.position).arg(t.type).arg(t.delimiter);
                } else if (e.typeId() == qMetaTypeId<QTextLength>()) {
                    value += QStringLiteral("[%1 %2]").arg(e.value<QTextLength>().type()).arg(e.value<QTextLength>().rawValue());
                } else {
                    value += e.toString() + QLatin1Char(',');
                }
            }
        } else if (it.value().typeId() == QMetaType::QBrush) {
            const QBrush b = it.value().value<QBrush>();
            value = QStringLiteral("%1 %2").arg(b.style()).arg(b.color().name(QColor::HexArgb));
        } else if (it.value().typeId() == qMetaTypeId<QTextLength>()) {
            value = QString::number(it.value().value<QTextLength>().rawValue());
        } else {
            // String lists are joined with a bar. Values such as numbers give an empty list and
            // fall through to toString.
            value = it.value().toStringList().join(QLatin1Char('|'));
            if (value.isEmpty())
                value = it.value().toString();
        }
        parts << QStringLiteral("%1=%2").arg(it.key(), 0, 16).arg(value);
    }
    return parts.join(QLatin1Char(' '));
}

QStringList DumpBlock(const QTextBlock& b)
{
    QStringList out{QStringLiteral("block ") + Props(b.blockFormat()) + QStringLiteral(" / ") + Props(b.charFormat())};
    // Two lists with equal formats would look like one if the format alone were printed; the
    // number of the first block tells them apart.
    if (QTextList* l = b.textList())
        out << QStringLiteral("  list %1 from %2").arg(Props(l->format())).arg(l->item(0).blockNumber());
    for (auto it = b.begin(); !it.atEnd(); ++it)
        out << QStringLiteral("  \"%1\" %2").arg(it.fragment().text(), Props(it.fragment().charFormat()));
    return out;
}

// Walks the frame in document order and calls itself for child frames, while tables are written
// cell by cell.
QStringList Dump(QTextFrame* frame)
{
    QStringList out;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(child)) {
                out << QStringLiteral("table %1x%2 %3").arg(t->rows()).arg(t->columns()).arg(Props(t->format()));
                for (int r = 0; r < t->rows(); ++r)
                    for (int c = 0; c < t->columns(); ++c) {
                        const QTextTableCell cell = t->cellAt(r, c);
                        // cellAt returns the same merged cell for each position it covers, so it
                        // is printed at its top left position alone. For the cell FillRich merges
                        // at row 0, column 1, the positions (0,2), (1,1) and (1,2) are skipped.
                        if (cell.row() != r || cell.column() != c)
                            continue;
                        out << QStringLiteral("cell %1 %2 %3 %4 %5")
                                   .arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan())
                                   .arg(Props(cell.format()));
                        // At a nested table the iterator holds a frame and no valid block, so it
                        // is passed over. Its text still counts in the comparison of toPlainText.
                        for (auto ci = cell.begin(); !ci.atEnd(); ++ci)
                            if (ci.currentBlock().isValid())
                                out << DumpBlock(ci.currentBlock());
                    }
            } else {
                out << QStringLiteral("frame ") + Props(child->frameFormat());
                out << Dump(child);
                // Without an end line, a block after the frame would read the same as one inside
                // it.
                out << QStringLiteral("end frame");
            }
        } else {
            out << DumpBlock(it.currentBlock());
        }
    }
    return out;
}

TBodyRead ReadBytes(const QByteArray& bytes, QTextDocument* doc)
{
    // QBuffer works on the array it is given and needs a modifiable one, so the copy must outlive
    // the buffer.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return ReadBody(&buf, doc);
}

// A document with every attribute the long-text commands set.
void FillRich(TL2Document& doc)
{
    QTextCursor c(&doc);
    QTextCharFormat ch;
    ch.setFontWeight(700);
    ch.setFontItalic(true);
    ch.setFontUnderline(true);
    ch.setFontStrikeOut(true);
    ch.setFontOverline(true);
    ch.setFontCapitalization(QFont::AllUppercase);
    c.insertText(QStringLiteral("alle "), ch);
    QTextCharFormat look;
    look.setFontFamilies({QStringLiteral("DejaVu Serif")});
    look.setFontPointSize(13);
    look.setForeground(QColor(153, 51, 0));
    look.setBackground(QColor(255, 255, 0));
    look.setBaselineOffset(-30);
    look.setFontStretch(150);
    look.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    look.setFontLetterSpacing(2);
    // Attributes for which Qt has no property of its own sit above UserProperty. These three hold
    // a number, a brush and a string, so that each kind of value makes the trip; the umlaut would
    // reveal a lossy encoding.
    look.setProperty(QTextFormat::UserProperty + 1, 1);                     // run direction
    look.setProperty(QTextFormat::UserProperty + 2, QBrush(Qt::green));     // hover background
    look.setProperty(QTextFormat::UserProperty + 3, QStringLiteral("ü"));
    c.insertText(QStringLiteral("Aussehen"), look);

    // The two arrays are paired by index, so four paragraphs cover all alignments and all
    // line-height kinds.
    const Qt::Alignment aligns[] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignRight | Qt::AlignAbsolute,
                                    Qt::AlignHCenter, Qt::AlignJustify};
    const int heights[] = {QTextBlockFormat::ProportionalHeight, QTextBlockFormat::LineDistanceHeight,
                           QTextBlockFormat::MinimumHeight, QTextBlockFormat::FixedHeight};
    for (int k = 0; k < 4; ++k) {
        QTextBlockFormat b;
        b.setAlignment(aligns[k]);
        // 150 is a percentage, as the proportional kind takes it; the other three kinds take
        // pixels, here 20.
        b.setLineHeight(k == 0 ? 150 : 20, heights[k]);
        b.setLeftMargin(48);
        b.setRightMargin(10);
        b.setTextIndent(-12);
        b.setTopMargin(6);
        b.setBottomMargin(4);
        // One paragraph carries the remaining attributes, among them the list-valued ones, while
        // the others check that none of these appear where they were not set.
        if (k == 1) {
            b.setNonBreakableLines(true);
            b.setLayoutDirection(Qt::RightToLeft);
            b.setBackground(QColor(204, 255, 204));
            b.setProperty(QTextFormat::UserProperty + 10, QVariantList{4, 4, 4, 4});   // padding
            // The empty second entry has to survive too; Props prints the pair as ".|", so a lost
            // entry would show.
            b.setProperty(QTextFormat::UserProperty + 11, QStringList{QStringLiteral("."), QString()});
            b.setTabPositions({QTextOption::Tab(50, QTextOption::RightTab), QTextOption::Tab(100, QTextOption::CenterTab)});
        }
        c.insertBlock(b);
        c.insertText(QStringLiteral("Absatz %1\tweiter").arg(k));
    }

    // Bullets on levels 0-2, a numbered list 1-3, a paragraph, the same list's
    // format again from 1.
    for (int level = 0; level < 3; ++level) {
        // The plain format matters: insertBlock without one would copy the previous block's format
        // and with it the membership in its list.
        c.insertBlock(QTextBlockFormat());
        QTextListFormat lf;
        lf.setStyle(level == 1 ? QTextListFormat::ListCircle : QTextListFormat::ListDisc);
        // Levels 0, 1 and 2 get the indents 1, 3 and 5, so the level cannot be taken for the
        // indent and is kept in a property of its own.
        lf.setIndent(1 + 2 * level);
        lf.setProperty(QTextFormat::UserProperty + 30, level);
        c.createList(lf);
        c.insertText(QStringLiteral("Punkt %1").arg(level));
    }
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListLowerAlpha);
    numbered.setNumberSuffix(QStringLiteral(")"));
    QTextList* list = nullptr;
    for (int k = 0; k < 3; ++k) {
        QTextBlockFormat item;
        item.setBackground(QColor(200, 200, 255));
        c.insertBlock(item);
        // createList turns the current block into the first item of a new list. The following
        // blocks must be added to that list, since another createList would start a new one.
        if (!list)
            list = c.createList(numbered);
        else
            list->add(c.block());
        c.insertText(QStringLiteral("Nummer %1").arg(k));
    }
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("dazwischen"));
    c.insertBlock(QTextBlockFormat());
    // Makes a second list object although the format is the same, so its counting starts again.
    // The reader must not join the two runs.
    c.createList(numbered);
    c.insertText(QStringLiteral("wieder eins"));

    // A table with a span, a cell colour and a nested table; then a frame.
    QTextTableFormat tf;
    tf.setBorder(2);
    // A default QTextLength is of the variable kind, so the three columns cover all three kinds of
    // length.
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 80), QTextLength(QTextLength::PercentageLength, 30),
                                  QTextLength()});
    QTextTable* table = c.insertTable(2, 3, tf);
    // Columns 1 and 2 of both rows become one cell, which leaves three cells: (0,0), (1,0) and
    // (0,1).
    table->mergeCells(0, 1, 2, 2);
    QTextTableCellFormat cf;
    cf.setBackground(QColor(1, 2, 3));
    cf.setLeftPadding(7);
    table->cellAt(1, 0).setFormat(cf);
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    cell.insertText(QStringLiteral("breit"), ch);
    QTextTable* inner = cell.insertTable(1, 1);
    inner->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("innen"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("unten"));
    // lastPosition is still inside the last cell. One position further begins the paragraph after
    // the table, where the text has to go on.
    c.setPosition(table->lastPosition() + 1);
    QTextBlockFormat after;
    after.setTopMargin(33);
    // Qt already keeps a paragraph after a table, so its format is changed here and no new block
    // is inserted.
    c.setBlockFormat(after);
    c.insertText(QStringLiteral("nach der Tabelle"));
    QTextFrameFormat ff;
    ff.setBorder(1);
    ff.setPadding(3);
    // Leaves the cursor inside the new frame, so the text and the picture that follow belong to
    // it.
    c.insertFrame(ff);
    c.insertText(QStringLiteral("im Rahmen"));
    QTextImageFormat img;
    // The bytes need not be a real picture: the test asks whether the resource is carried along,
    // not whether it can be decoded.
    img.setName(AddPictureResource(&doc, QByteArray("kein Bild")));
    img.setWidth(20);
    c.insertImage(img);
}

} // namespace

TEST(L2TDoc, EveryAttributeSurvivesTheBody)
{
    TL2Document doc;
    QFont font(QStringLiteral("DejaVu Sans"), 11);
    // Font, indent width and text direction belong to the document and not to a block or a run, so
    // Dump does not show them and they are compared one by one below.
    doc.setDefaultFont(font);
    doc.setIndentWidth(24);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    doc.setDefaultTextOption(option);
    FillRich(doc);
    const QByteArray bytes = BodyBytes(&doc);
    // The content must be written as document records. An "HTML" chunk is what a version-1 body
    // has.
    EXPECT_TRUE(bytes.contains("TDOC"));
    EXPECT_FALSE(bytes.contains("HTML"));

    TL2Document back;
    ASSERT_EQ(ReadBytes(bytes, &back), TBodyRead::Ok);
    const QStringList want = Dump(doc.rootFrame());
    const QStringList got = Dump(back.rootFrame());
    EXPECT_EQ(got.join(QLatin1Char('\n')), want.join(QLatin1Char('\n')));
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    EXPECT_EQ(back.defaultFont(), font);
    EXPECT_EQ(back.indentWidth(), 24);
    EXPECT_EQ(back.defaultTextOption().textDirection(), Qt::RightToLeft);
    EXPECT_EQ(DocumentPictures(&back).size(), 1);

    // Lists: the two numbered runs stay two lists of an equal format, counting from 1.
    QList<QTextList*> numbered;
    // The same list turns up once for each of its items, so it is taken just the first time. The
    // order is that of the document.
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        if (b.textList() && b.textList()->format().style() == QTextListFormat::ListLowerAlpha
            && !numbered.contains(b.textList()))
            numbered << b.textList();
    ASSERT_EQ(numbered.size(), 2);
    EXPECT_EQ(numbered[0]->count(), 3);
    EXPECT_EQ(numbered[1]->count(), 1);
    // itemNumber counts from zero, so 0 is the first item of its own list and not a fourth item of
    // the list before.
    EXPECT_EQ(numbered[1]->itemNumber(numbered[1]->item(0)), 0);

    // Written and read again: the same document.
    TL2Document again;
    ASSERT_EQ(ReadBytes(BodyBytes(&back), &again), TBodyRead::Ok);
    EXPECT_EQ(Dump(again.rootFrame()), want);
}

TEST(L2TDoc, ListStyleSheetTravelsWithTheDocument)
{
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("a"));
    TRVListStyleSheet* sheet = EnsureListStyleSheet(&doc);
    TRVListStyle bullets;
    bullets.StyleName = QStringLiteral("2");
    bullets.OneLevelPreview = true;
    bullets.Standard = false;
    TRVListLevel level;
    level.FormatString = QString(QChar(183));
    level.FontName = QStringLiteral("Symbol");
    level.Charset = 2;
    level.LeftIndent = 24;
    bullets.Levels = {level, level};
    TRVListStyle numbers;
    // The level is changed and used again for the second style; the bullets keep the copies made
    // above.
    level.ListType = rvlstUpperRoman;
    level.FormatString = QStringLiteral("(%0:s)");
    numbers.Levels = {level};
    sheet->Add(bullets);
    sheet->Add(numbers);   // unused by any paragraph

    TL2Document back;
    // Works on the document records alone, without the signature, version and chunks that a whole
    // body puts around them.
    ASSERT_TRUE(ReadTDoc(TDocBytes(&doc), &back));
    const TRVListStyleSheet* read = ListStyleSheet(&back);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Styles.size(), 2);
    EXPECT_EQ(read->Styles.at(0).StyleName, QStringLiteral("2"));
    EXPECT_TRUE(read->Styles.at(0).OneLevelPreview);
    EXPECT_FALSE(read->Styles.at(0).Standard);
    EXPECT_EQ(read->Styles.at(0).Levels, bullets.Levels);
    EXPECT_EQ(read->Styles.at(1).Levels, numbers.Levels);
}

TEST(L2TDoc, VersionsOneAndLater)
{
    TL2Document doc;
    QTextCursor(&doc).insertText(QStringLiteral("alt"));
    const QByteArray html = doc.toHtml().toUtf8();
    // A chunk is a tag of four characters, the data length as 32 bits with the low byte first,
    // then the data. "END " without data therefore takes eight bytes.
    auto chunk = [](const char* tag, const QByteArray& data) {
        char b[4];
        qToLittleEndian(quint32(data.size()), b);
        return QByteArray(tag, 4) + QByteArray(b, 4) + data;
    };
    const QByteArray end = chunk("END ", {});
    // The body starts with its signature and the version in four bytes, low byte first, so
    // 01000000 is version 1. Chunks follow up to "END ".
    const QByteArray v1 = QByteArray("TVLTBODY") + QByteArray::fromHex("01000000") + chunk("HTML", html) + end;
    TL2Document back;
    ASSERT_EQ(ReadBytes(v1, &back), TBodyRead::Ok);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("alt"));

    const QByteArray v3 = QByteArray("TVLTBODY") + QByteArray::fromHex("03000000") + chunk("XDOC", "?") + end;
    EXPECT_EQ(ReadBytes(v3, &back), TBodyRead::Foreign);
    // The document still held "alt" from the read before, so this shows that a body of a later
    // version clears its target.
    EXPECT_TRUE(IsEmpty(&back));
    // A version-2 body needs its "TDOC"; "HTML" there is no text.
    const QByteArray v2Html = QByteArray("TVLTBODY") + QByteArray::fromHex("02000000") + chunk("HTML", html) + end;
    // The chunk that was accepted under version 1 is refused here: the version decides which chunk
    // counts, and a missing one means damage.
    EXPECT_EQ(ReadBytes(v2Html, &back), TBodyRead::Damaged);
}

namespace {

// Hand-made records for the bad-input cases.
struct Rec {
    QByteArray b;
    // Each writer returns the record itself, so a whole element can be written as one chain in the
    // order of its bytes.
    Rec& U8(quint8 v) { b.append(char(v)); return *this; }
    Rec& U32(quint32 v)
    {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
        return *this;
    }
    Rec& F64(double v)
    {
        // The bits are copied into an integer, since the byte order can then be set as for any
        // number. A NaN passes through unchanged, which two of the bad cases need.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char x[8];
        qToLittleEndian(bits, x);
        b.append(x, 8);
        return *this;
    }
    // The length counts bytes, not characters, and no terminator follows.
    Rec& Text(const QByteArray& s) { U32(quint32(s.size())); b.append(s); return *this; }
    Rec& Add(const QByteArray& more) { b.append(more); return *this; }
    // A property: id, kind, value bytes.
    Rec& Prop(quint32 id, quint8 kind, const QByteArray& value) { return U32(id).U8(kind).Text(value); }
};

QByteArray Le32(quint32 v) { return Rec().U32(v).b; }
QByteArray Le64(double v) { return Rec().F64(v).b; }

// Header and format table: 0 block, 1 char, 2 table, 3 cell, then `extra`.
QByteArray Head(const QList<QByteArray>& extra = {}, quint32 count = 0)
{
    Rec r;
    // The default font as text, then an indent width of 24. The bad font and indent cases write
    // these first fields themselves.
    r.Text(QFont().toString().toUtf8()).F64(24).U32(0);
    // Without a count the true number is written: the four fixed formats plus the extra ones. A
    // given count is written as it is, so a test can claim 2^31 formats that do not follow.
    r.U32(count ? count : quint32(4 + extra.size()));
    // Each format is its type, the number of its properties, then the properties. This one and the
    // next have none.
    r.U32(QTextFormat::BlockFormat).U32(0);
    r.U32(QTextFormat::CharFormat).U32(0);
    // A table is a frame format and a cell a character format; in both cases the ObjectType
    // property is what makes the difference.
    r.U32(QTextFormat::FrameFormat).U32(1).Prop(QTextFormat::ObjectType, 1, Le32(QTextFormat::TableObject));
    r.U32(QTextFormat::CharFormat).U32(1).Prop(QTextFormat::ObjectType, 1, Le32(QTextFormat::TableCellObject));
    for (const QByteArray& e : extra)
        r.Add(e);
    return r.b;
}

// The sheet (empty), no lists, then the content.
QByteArray Body(const QByteArray& head, const QByteArray& content, quint32 lists = 0)
{
    // The zero after the head is the length of an empty sheet, in the place where ListBody writes
    // a sheet as text. The number of lists follows, and none are written, so any number above zero
    // would be a false claim.
    return Rec().Add(head).U32(0).U32(lists).Add(content).b;
}

QByteArray Block(quint32 fragFormat = 1, const QByteArray& text = "x")
{
    // In order: element kind 1 for a paragraph, its block format 0 and character format 1, -1 for
    // no list, one fragment, and then that fragment's format and text. A test can spoil the last
    // two through the parameters.
    return Rec().U8(1).U32(0).U32(1).U32(quint32(-1)).U32(1).U32(fragFormat).Text(text).b;
}

QByteArray Nested(int depth)
{
    QByteArray inner;
    // Builds from the inside out: each round wraps the bytes so far into a table of format 2 with
    // one row, one column and one cell. That cell has position 0, 0, spans of 1 and format 3, and
    // its content ends with a zero byte.
    for (int k = 0; k < depth; ++k)
        inner = Rec().U8(2).U32(2).U32(1).U32(1).U32(1).U32(0).U32(0).U32(1).U32(1).U32(3).Add(inner).U8(0).b;
    return inner + QByteArray(1, '\0');
}

// A sheet of one style with `levels` levels of the type.
QByteArray SheetOf(int levels, quint8 type = rvlstDecimal, quint32 count = 1)
{
    Rec r;
    // The count is written as given but a single style follows, so a count of 2^31 claims far more
    // than the bytes hold. The number of levels, in contrast, always matches the levels written.
    r.U32(count).Text("2").U8(1).U8(0).U32(quint32(levels));
    for (int i = 0; i < levels; ++i)
        r.U8(type).Text("%0:s.").U32(24).U32(0).U32(0).Text("Arial").U32(10).U32(0).U32(1);
    return r.b;
}

// A list format naming sheet style `number` and `level`.
QByteArray ListWith(quint32 number, quint32 level)
{
    // The format announces three properties, so a property added here needs a higher number as
    // well. The level is unsigned, so a test passes -1 as the largest 32-bit value.
    return Rec()
        .U32(QTextFormat::ListFormat)
        .U32(3)
        .Prop(QTextFormat::ListStyle, 1, Le32(quint32(QTextListFormat::ListDecimal)))
        .Prop(kListNumberProperty, 1, Le32(number))
        .Prop(kListLevelProperty, 1, Le32(level))
        .b;
}

// Head with the list format (index 4), the sheet, one list and one list paragraph.
QByteArray ListBody(const QByteArray& sheet, quint32 number, quint32 level)
{
    // Like Block, but the fourth number is 0, the index of the first list, where Block has -1.
    const QByteArray item = Rec().U8(1).U32(0).U32(1).U32(0).U32(1).U32(1).Text("x").b;
    // Head puts its first extra format at index 4, and the pair 1, 4 after the sheet says: one
    // list, of format 4.
    return Rec().Add(Head({ListWith(number, level)})).Text(sheet).U32(1).U32(4).Add(item).U8(0).b;
}

QByteArray CharWith(quint32 id, quint8 kind, const QByteArray& value)
{
    // As the first extra format it gets index 4, so the cases pass 4 to Block to have the run use
    // it.
    return Rec().U32(QTextFormat::CharFormat).U32(1).Prop(id, kind, value).b;
}

} // namespace

TEST(L2TDoc, BadRecordsAreDamagedWithoutCrash)
{
    // A single zero byte ends the content. It is built from a count because a "\0" literal would
    // give an empty array.
    const QByteArray end(1, '\0');
    // The cases come in pairs around the limits: 10 nested tables are read and 11 refused; a sheet
    // with nine levels is accepted, one with ten is not; level 8 is valid, 9 and -1 are not. The
    // claims of 2^31 have no data behind them, so a reader that believed the number would try to
    // reserve or loop that far. An unknown property kind is no damage, since its length lets the
    // reader step over it.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"minimal", Body(Head(), Block() + end), true},
        {"10 nested tables", Body(Head(), Nested(10)), true},
        {"11 nested tables", Body(Head(), Nested(11)), false},
        {"1,000 nested tables", Body(Head(), Nested(1000)), false},
        {"unknown kind skipped", Body(Head({CharWith(QTextFormat::FontWeight, 99, "?")}), Block(4) + end), true},
        {"format index beyond the table", Body(Head(), Block(40) + end), false},
        {"block format used for text", Body(Head(), Block(0) + end), false},
        {"count of 2^31 formats", Body(Head({}, 0x80000000u), end), false},
        {"fragments 2^31", Body(Head(), Rec().U8(1).U32(0).U32(1).U32(quint32(-1)).U32(0x80000000u).b + end), false},
        {"list beyond the lists", Body(Head(), Rec().U8(1).U32(0).U32(1).U32(0).U32(0).b + end), false},
        {"unknown element", Body(Head(), Rec().U8(7).b + end), false},
        {"no end", Body(Head(), Block()), false},
        {"bytes after the end", Body(Head(), Block() + end + "zz"), false},
        {"text with a paragraph mark", Body(Head(), Block(1, "a\nb") + end), false},
        {"NaN size", Body(Head({CharWith(QTextFormat::FontPointSize, 2, Le64(std::nan("")))}), Block(4) + end), false},
        {"10,000-pt size", Body(Head({CharWith(QTextFormat::FontPointSize, 2, Le64(10000))}), Block(4) + end), false},
        {"13-pt size", Body(Head({CharWith(QTextFormat::FontPointSize, 2, Le64(13))}), Block(4) + end), true},
        {"100,000 tabs claimed", Body(Head({Rec().U32(QTextFormat::BlockFormat).U32(1)
                                                .Prop(QTextFormat::TabPositions, 8, Le32(100000)).b}), end), false},
        {"table 2^31 rows", Body(Head(), Rec().U8(2).U32(2).U32(0x80000000u).U32(2).U32(0).b + end), false},
        {"cell span beyond the table",
         Body(Head(), Rec().U8(2).U32(2).U32(1).U32(1).U32(1).U32(0).U32(0).U32(2).U32(1).U32(3).U8(0).b + end), false},
        {"bad font", Rec().Text("").F64(24).U32(0).U32(0).U32(0).U32(0).U8(0).b, false},
        {"indent NaN", Rec().Text(QFont().toString().toUtf8()).F64(std::nan("")).U32(0).U32(0).U32(0).U32(0).U8(0).b,
         false},
        {"list of the sheet", ListBody(SheetOf(9), 0, 8), true},
        {"list number beyond the sheet", ListBody(SheetOf(9), 1, 0), false},
        {"list level 9", ListBody(SheetOf(9), 0, 9), false},
        {"list level -1", ListBody(SheetOf(9), 0, quint32(-1)), false},
        {"sheet with ten levels", ListBody(SheetOf(10), 0, 0), false},
        {"sheet with an unknown list type", ListBody(SheetOf(1, 77), 0, 0), false},
        {"sheet count 2^31", ListBody(SheetOf(1, rvlstDecimal, 0x80000000u), 0, 0), false},
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure message, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        TL2Document doc;
        // Gives the target some text beforehand, so that the check for emptiness shows that a
        // failed read removes the old content and leaves no part of the new.
        QTextCursor(&doc).insertText(QStringLiteral("vorher"));
        EXPECT_EQ(ReadTDoc(c.bytes, &doc), c.ok);
        if (!c.ok)
            EXPECT_TRUE(IsEmpty(&doc));
    }
}
