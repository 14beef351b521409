// Tests of the long-text body: round trips, damaged and foreign bodies, bounds, fuzz inputs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QtEndian>

#include "foundation/rtfreader.h"
#include "fuzz/roundtrip_longtext.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"
#include "l2files.h"
#include "support/testsupport.h"

namespace {

QString InsertPicture(QTextDocument* doc, QTextCursor& c, const QByteArray& bytes, int height = 0)
{
    QTextImageFormat f;
    f.setName(AddPictureResource(doc, bytes));
    if (height > 0)
        f.setHeight(height);
    c.insertImage(f);
    return f.name();
}

TBodyRead ReadBytes(const QByteArray& bytes, QTextDocument* doc, TL2BodyExtras* extras = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return ReadBody(&buf, doc, extras);
}

QByteArray Chunk(const char* tag, const QByteArray& data, quint32 length)
{
    char b[4];
    qToLittleEndian(length, b);
    return QByteArray(tag, 4) + QByteArray(b, 4) + data;
}
QByteArray Chunk(const char* tag, const QByteArray& data) { return Chunk(tag, data, quint32(data.size())); }

QByteArray Start() { return QByteArray("TVLTBODY") + QByteArray::fromHex("01000000"); }

} // namespace

TEST(L2Body, RoundTripKeepsTextPicturesPropertiesAndUnknownChunks)
{
    TL2Document doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Größe "), bold);
    const QByteArray jpeg = EncodedPicture(40, 30, "JPEG", Qt::red);
    const QByteArray png = EncodedPicture(10, 757, "PNG", Qt::blue);
    InsertPicture(&doc, c, jpeg);
    c.insertText(QStringLiteral(" € Ende"));
    QTextTable* table = c.insertTable(1, 2);
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    InsertPicture(&doc, cell, png);
    SetPageMargins(&doc, 7);
    QTextFrameFormat ff = doc.rootFrame()->frameFormat();
    ff.setBackground(QColor(0x12, 0x34, 0x56));
    doc.rootFrame()->setFrameFormat(ff);
    TL2BodyExtras extras;
    extras.UnknownChunks = {{"ZZZ1", "eins"}, {"ZZZ2", QByteArray(3, '\0')}};
    const QByteArray bytes = BodyBytes(&doc, extras);

    TL2Document back;
    TL2BodyExtras backExtras;
    ASSERT_EQ(ReadBytes(bytes, &back, &backExtras), TBodyRead::Ok);
    EXPECT_TRUE(back.toPlainText().startsWith(QStringLiteral("Größe \uFFFC € Ende")));
    const QList<TL2Picture> pics = DocumentPictures(&back);
    ASSERT_EQ(pics.size(), 2);
    EXPECT_EQ(PictureBytes(&back, pics[0].Name), jpeg);   // never re-encoded
    EXPECT_EQ(PictureBytes(&back, pics[1].Name), png);
    EXPECT_EQ(pics[1].Height, 757);
    EXPECT_EQ(back.rootFrame()->frameFormat().leftMargin(), 7);
    EXPECT_EQ(back.rootFrame()->frameFormat().background().color(), QColor(0x12, 0x34, 0x56));
    ASSERT_EQ(backExtras.UnknownChunks.size(), 2);
    EXPECT_EQ(backExtras.UnknownChunks[1].first, QByteArray("ZZZ2"));
    // Written again: the unknown chunks after "PROP" in their order, then "END ".
    const QByteArray again = BodyBytes(&back, backExtras);
    EXPECT_LT(again.indexOf("PROP"), again.indexOf("ZZZ1"));
    EXPECT_LT(again.indexOf("ZZZ1"), again.indexOf("ZZZ2"));
    EXPECT_TRUE(again.endsWith(QByteArray("END ") + QByteArray(4, '\0')));
    EXPECT_TRUE(again.contains(jpeg));
}

TEST(L2Body, ForeignAndDamagedBodiesLeaveAnEmptyDocument)
{
    TL2Document good;
    QTextCursor(&good).insertText(QStringLiteral("Hallo"));
    const QByteArray valid = BodyBytes(&good);
    const QByteArray html = Chunk("HTML", "<p>x</p>");
    const QByteArray end = Chunk("END ", {});
    struct Case {
        const char* name;
        QByteArray bytes;
        TBodyRead result;
    } cases[] = {
        {"empty", {}, TBodyRead::Ok},
        {"old format", QByteArray("-8 1 3\r\n0 1 0 0 0 0 0 0"), TBodyRead::Foreign},
        {"7 bytes of the tag", QByteArray("TVLTBOD"), TBodyRead::Foreign},
        {"tag only", QByteArray("TVLTBODY"), TBodyRead::Damaged},
        {"version 0", QByteArray("TVLTBODY") + QByteArray::fromHex("00000000") + html + end, TBodyRead::Damaged},
        {"version 3", QByteArray("TVLTBODY") + QByteArray::fromHex("03000000") + html + end, TBodyRead::Foreign},
        {"no end", Start() + html, TBodyRead::Damaged},
        {"no html", Start() + end, TBodyRead::Damaged},
        {"two html", Start() + html + html + end, TBodyRead::Damaged},
        {"cut chunk", valid.left(valid.size() - 6), TBodyRead::Damaged},
        {"1 GB length", Start() + Chunk("HTML", "<p>x</p>", 1u << 30) + end, TBodyRead::Damaged},
        {"picture name beyond its chunk", Start() + html + Chunk("IMAG", QByteArray::fromHex("FFFFFF7F") + "n") + end,
         TBodyRead::Damaged},
        {"valid", valid, TBodyRead::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TL2Document doc;
        QTextCursor(&doc).insertText(QStringLiteral("vorher"));
        EXPECT_EQ(ReadBytes(c.bytes, &doc), c.result);
        if (c.result != TBodyRead::Ok)
            EXPECT_TRUE(IsEmpty(&doc));
    }
}

TEST(L2Body, RandomAndMutatedBytesNeverCrash)
{
    TL2Document src;
    QTextCursor c(&src);
    c.insertText(QStringLiteral("Text"));
    InsertPicture(&src, c, EncodedPicture(4, 4, "PNG", Qt::green));
    const QByteArray valid = BodyBytes(&src);
    QRandomGenerator random(testsupport::TestSeed());
    auto* rng = &random;
    for (int i = 0; i < 400; ++i) {
        QByteArray bytes = valid;
        for (int k = 0; k < 4; ++k)
            bytes[int(rng->bounded(bytes.size()))] = char(rng->bounded(256));
        if (i % 4 == 0)
            bytes.truncate(int(rng->bounded(bytes.size())));
        TL2Document doc;
        ReadBytes(bytes, &doc);
    }
}

TEST(L2Body, OversizedRestIsNotRead)
{
    testsupport::TempFolder tmp;
    QFile f(tmp.file(QStringLiteral("big.RVF")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(Start());
    ASSERT_TRUE(f.resize(kMaxBodySize + 100));   // sparse
    f.seek(0);
    TL2Document doc;
    EXPECT_EQ(ReadBody(&f, &doc), TBodyRead::Damaged);
    EXPECT_EQ(f.pos(), 0);
}

TEST(L2Body, FileAndNetworkPicturesAreNeverLoaded)
{
    testsupport::TempFolder tmp;
    const QString picture = testsupport::WriteFile(tmp.file(QStringLiteral("p.png")), EncodedPicture(5, 5, "PNG", Qt::red));
    TL2Document doc;
    doc.setHtml(QStringLiteral("<p><img src=\"%1\"><img src=\"%2\"><img src=\"http://127.0.0.1:9/x.png\"></p>")
                    .arg(QUrl::fromLocalFile(picture).toString(), picture));
    doc.size();   // lays the document out
    for (const TL2Picture& p : DocumentPictures(&doc)) {
        EXPECT_TRUE(PictureBytes(&doc, p.Name).isEmpty()) << p.Name.toStdString();
        EXPECT_EQ(p.Height, 0);
    }
}

TEST(L2Body, EmptinessAndPictureOrder)
{
    TL2Document doc;
    EXPECT_TRUE(IsEmpty(&doc));
    QTextCursor c(&doc);
    c.insertTable(1, 1);
    EXPECT_FALSE(IsEmpty(&doc));
    TL2Document pic;
    QTextCursor pc(&pic);
    const QString tall = InsertPicture(&pic, pc, EncodedPicture(3, 3, "PNG", Qt::red), 900);
    EXPECT_FALSE(IsEmpty(&pic));
    TL2Document text;
    QTextCursor(&text).insertText(QStringLiteral("a"));
    EXPECT_FALSE(IsEmpty(&text));
    // A table's pictures come cell by cell before what follows it.
    TL2Document order;
    QTextCursor oc(&order);
    QTextTable* t = oc.insertTable(2, 2);
    QTextCursor c11 = t->cellAt(1, 1).firstCursorPosition();
    const QString last = InsertPicture(&order, c11, EncodedPicture(2, 2, "PNG", Qt::red));
    QTextCursor c01 = t->cellAt(0, 1).firstCursorPosition();
    const QString first = InsertPicture(&order, c01, EncodedPicture(2, 3, "PNG", Qt::red));
    QTextCursor after(&order);
    after.movePosition(QTextCursor::End);
    const QString end = InsertPicture(&order, after, EncodedPicture(2, 4, "PNG", Qt::red));
    const QList<TL2Picture> pics = DocumentPictures(&order);
    ASSERT_EQ(pics.size(), 3);
    EXPECT_EQ(pics[0].Name, first);
    EXPECT_EQ(pics[1].Name, last);
    EXPECT_EQ(pics[2].Name, end);
    EXPECT_EQ(pics[0].Height, 3);
    EXPECT_EQ(DocumentPictures(&pic).value(0).Height, 900);
    EXPECT_EQ(DocumentPictures(&pic).value(0).Name, tall);
}

// Bodies the fuzzer found: each reads as damaged, or lays out and writes a body
// that reads back with the same text and the same bytes.
TEST(L2Body, FuzzRegressionInputs)
{
    for (const char* folder : {"fuzz/longtext", "../../fuzz/seeds/longtext"}) {
        const QDir dir(testsupport::FixturePath(folder));
        const QStringList files = dir.entryList(QDir::Files);
        EXPECT_FALSE(files.isEmpty()) << folder;
        for (const QString& name : files)
            EXPECT_EQ(roundtrip::LongTextBody(testsupport::ReadFile(dir.filePath(name))).toStdString(), "")
                << name.toStdString();
    }
}

// A body whose text names 20,000 fonts: the first kMaxRtfFonts are taken, as from
// RTF, and the text in the others takes the last one taken.
TEST(L2Body, FontsBeyondWhatADocumentHoldsTakeTheNearestTaken)
{
    TL2Document doc{TL2Document::Unlaid()};
    ASSERT_EQ(ReadBytes(testsupport::ReadFile(testsupport::FixturePath("../../fuzz/seeds/longtext/many-fonts")), &doc),
              TBodyRead::Ok);
    EXPECT_EQ(doc.toPlainText(), QString(20000, QLatin1Char('a')));
    QSet<QString> families;
    QTextCursor c(&doc);
    for (const int at : {1, kMaxRtfFonts, kMaxRtfFonts + 1, 20000}) {
        c.setPosition(at);
        families << c.charFormat().fontFamilies().toStringList().value(0);
    }
    EXPECT_EQ(families, (QSet<QString>{QStringLiteral("F0"), QStringLiteral("F%1").arg(kMaxRtfFonts - 1)}));
    for (auto it = doc.firstBlock().begin(); !it.atEnd(); ++it)
        families << it.fragment().charFormat().fontFamilies().toStringList().value(0);
    EXPECT_EQ(families.size(), kMaxRtfFonts);
}

// Bodies from outside: those beyond a bound (tables 14, 500 and 3,000 deep, a table
// size that overflows) are damaged, so the editor names the file unreadable; the
// others, lengths far beyond the reader's bounds among them, read with their text
// instead of being lost.
TEST(L2Body, BodiesFromOutsideReadOrAreDamagedAsTheirBoundsSay)
{
    const struct {
        const char* name;
        TBodyRead result;
        const char* text;
    } cases[] = {
        {"tables-nested14-slow", TBodyRead::Damaged, ""},
        {"v1-nested500-hang", TBodyRead::Damaged, ""},
        {"v1-deep-tables-stackoverflow", TBodyRead::Damaged, ""},
        {"table-size-signed-overflow", TBodyRead::Damaged, ""},
        {"v1-cellspacing-hang", TBodyRead::Ok, "\nx\n"},
        {"v1-cellpadding-hang", TBodyRead::Ok, "\nx\n"},
        {"v1-fontsize-refused-after-save", TBodyRead::Ok, "x"},
        {"v1-margin-refused-after-save", TBodyRead::Ok, "x"},
        {"cell-format-second-write", TBodyRead::Ok,
         "fett normal\n\nPunkt 1\nPunkt 2\n\na\n\n\nd\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TL2Document doc;
        EXPECT_EQ(ReadBytes(testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("fuzz/longtext/") + c.name)), &doc),
                  c.result);
        EXPECT_EQ(doc.toPlainText().toStdString(), c.text);
    }
}

namespace {

QByteArray HtmlBody(const QString& html)
{
    return Start() + Chunk("HTML", html.toUtf8()) + Chunk("END ", {});
}

// Tables in tables: `width` tables side by side in each cell, `depth` levels, the
// text in the innermost cells.
QString NestedHtml(int depth, int width, const QString& text = QStringLiteral("x"))
{
    if (depth == 0)
        return text;
    QString cells;
    for (int i = 0; i < width; ++i)
        cells += QStringLiteral("<td>") + NestedHtml(depth - 1, width, text) + QStringLiteral("</td>");
    return QStringLiteral("<table border=1><tr>") + cells + QStringLiteral("</tr></table>");
}

void InsertNested(QTextCursor c, int depth, int width, const QString& text)
{
    if (depth == 0) {
        c.insertText(text);
        return;
    }
    QTextTable* t = c.insertTable(1, width);
    for (int i = 0; i < width; ++i)
        InsertNested(t->cellAt(0, i).firstCursorPosition(), depth - 1, width, text);
}

QByteArray NestedBody(int depth, int width, const QString& text = QStringLiteral("x"))
{
    TL2Document doc{TL2Document::Unlaid()};   // laid out once read
    InsertNested(QTextCursor(&doc), depth, width, text);
    return BodyBytes(&doc);
}

} // namespace

// HTML of version-1 bodies the fuzzer found: each body reads as damaged, or lays
// out and writes a body that reads back with the same text and the same bytes.
TEST(L2Body, FuzzRegressionVersion1Html)
{
    const QDir dir(testsupport::FixturePath("fuzz/longtextv1"));
    const QStringList files = dir.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(roundtrip::LongTextBody(roundtrip::Version1Body(testsupport::ReadFile(dir.filePath(name))))
                      .toStdString(),
                  "")
            << name.toStdString();
}

// Tables nest at most kMaxTableNesting deep, and the paragraphs of nested tables
// weigh at most kMaxTableWeight, in both body versions; beyond, the body is
// damaged. Within, the written body reads back with the same bytes.
TEST(L2Body, NestedTablesWithinTheSharedBoundsReadAndBeyondAreDamaged)
{
    static_assert(kMaxTableNesting == 10 && kMaxTableWeight == 1 << 18 && kBlockWeight == 32);
    // In the innermost of 10 tables a paragraph weighs (length + 32) * 512.
    const QString fits(350, QLatin1Char('a')), beyond(550, QLatin1Char('a'));
    struct Case {
        const char* name;
        QByteArray bytes;
        TBodyRead result;
    } cases[] = {
        {"HTML, 10 deep", HtmlBody(NestedHtml(10, 1)), TBodyRead::Ok},
        {"HTML, 11 deep", HtmlBody(NestedHtml(11, 1)), TBodyRead::Damaged},
        {"HTML, 10 deep with 350 characters", HtmlBody(NestedHtml(10, 1, fits)), TBodyRead::Ok},
        {"HTML, 10 deep with 550 characters", HtmlBody(NestedHtml(10, 1, beyond)), TBodyRead::Damaged},
        {"HTML, two side by side 6 deep", HtmlBody(NestedHtml(6, 2)), TBodyRead::Ok},
        {"HTML, 5,000 tables in a row", HtmlBody(NestedHtml(1, 1).repeated(5000)), TBodyRead::Ok},
        {"HTML, 5,001 tables in a row", HtmlBody(NestedHtml(1, 1).repeated(5001)), TBodyRead::Damaged},
        {"HTML, 11 deep behind a closing tag in an attribute",
         HtmlBody(QStringLiteral("<p title=\"</table></table>\">") + NestedHtml(11, 1)), TBodyRead::Damaged},
        {"record, 10 deep", NestedBody(10, 1), TBodyRead::Ok},
        {"record, 11 deep", NestedBody(11, 1), TBodyRead::Damaged},
        {"record, 10 deep with 350 characters", NestedBody(10, 1, fits), TBodyRead::Ok},
        {"record, 10 deep with 550 characters", NestedBody(10, 1, beyond), TBodyRead::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TL2Document doc;
        ASSERT_EQ(ReadBytes(c.bytes, &doc), c.result);
        if (c.result == TBodyRead::Ok) {
            EXPECT_TRUE(TableLoad(&doc).Within());
            EXPECT_EQ(roundtrip::LongTextBody(c.bytes).toStdString(), "");
        } else {
            EXPECT_TRUE(IsEmpty(&doc));
        }
    }
}

namespace {

// A table of `rows` rows: the first `first` (one cell with its attributes), each
// further row one plain cell after one with `next`.
QString SpanTable(int rows, const QString& first, const QString& next = QString())
{
    QString html = QStringLiteral("<table><tr><td ") + first + QStringLiteral(">a</td></tr>");
    for (int r = 1; r < rows; ++r)
        html += QStringLiteral("<tr>") + (next.isEmpty() ? QString() : QStringLiteral("<td %1>c</td>").arg(next))
              + QStringLiteral("<td>b</td></tr>");
    return html + QStringLiteral("</table>");
}

} // namespace

// A table no wider than the record of a saved text takes, counted as Qt builds it
// (spans, and cells below a cell spanning rows moved right), opens; a wider one, or
// one of more cells, is refused by the look at the HTML, before Qt spends seconds on
// its cells (a colspan of 22002 beside a nested table took 3 s).
TEST(L2Body, HtmlTablesWiderThanASavedTextAreRefusedBeforeTheyAreBuilt)
{
    struct Case {
        const char* name;
        QString html;
        bool within;
        bool read; // also read as a version-1 body (a few thousand cells at most)
    } cases[] = {
        {"1,000 columns by colspan", SpanTable(2, "colspan=1000"), true, true},
        {"1,001 columns by colspan", SpanTable(2, "colspan=1001"), false, true},
        {"quoted colspan of 1,001", SpanTable(2, "colspan = \"1001\""), false, true},
        {"colspan of 22002 beside a nested table",
         QStringLiteral("<table><tr><td rowspan=2>") + SpanTable(2, "colspan=22002") + QStringLiteral("</td></tr></table>"),
         false, true},
        {"a cell spanning rows leaves room beside it",
         SpanTable(2, "rowspan=2 colspan=600", "colspan=399"), true, true},
        {"a cell spanning rows moves the cells below it right",
         QStringLiteral("<table><tr><td rowspan=2 colspan=600>a</td></tr><tr><td colspan=401>b</td></tr></table>"),
         false, true},
        {"a colspan that is no number counts one", SpanTable(2, "colspan=x2000"), true, true},
        {"1,001 columns in cells outside a table", QStringLiteral("<p>a</p><tr><td colspan=1001>b</td></tr>"), false, true},
        {"250 rows filled up to 1,000 columns", SpanTable(250, "colspan=1000"), true, false},
        {"251 rows filled up to 1,000 columns", SpanTable(251, "colspan=1000"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlTablesWithin(c.html), c.within);
        if (!c.read)
            continue;
        TL2Document doc;
        ASSERT_EQ(ReadBytes(HtmlBody(c.html), &doc), c.within ? TBodyRead::Ok : TBodyRead::Damaged);
        if (c.within)
            EXPECT_EQ(roundtrip::LongTextBody(HtmlBody(c.html)).toStdString(), "");
        else
            EXPECT_TRUE(IsEmpty(&doc));
    }
}

// Lengths of a version-1 body beyond what the reader takes come in at its bounds:
// the body saved again opens.
TEST(L2Body, Version1LengthsComeInWithinTheReaderBounds)
{
    const auto firstTable = [](TL2Document& d) {
        return qobject_cast<QTextTable*>(d.rootFrame()->childFrames().value(0))->format();
    };
    struct Case {
        const char* html;
        std::function<double(TL2Document&)> value;
        double expected;
    } cases[] = {
        {"<p><span style=\"font-size:2000pt\">x</span></p>",
         [](TL2Document& d) { return QTextCursor(d.begin()).charFormat().fontPointSize(); }, 1638},
        {"<p style=\"text-indent:-99999px\">x</p>",
         [](TL2Document& d) { return d.begin().blockFormat().textIndent(); }, -10000},
        {"<p style=\"margin-left:1e68px\">x</p>",
         [](TL2Document& d) { return d.begin().blockFormat().leftMargin(); }, 10000},
        {"<p style=\"line-height:20000px\">x</p>",
         [](TL2Document& d) { return d.begin().blockFormat().lineHeight(); }, 10000},
        {"<table cellspacing=\"1e68\"><tr><td>x</td></tr></table>",
         [&](TL2Document& d) { return firstTable(d).cellSpacing(); }, 10000},
        {"<table cellpadding=\"20000\"><tr><td>x</td></tr></table>",
         [&](TL2Document& d) { return firstTable(d).cellPadding(); }, 10000},
        {"<table><tr><td width=\"20000\">x</td></tr></table>",
         [&](TL2Document& d) { return firstTable(d).columnWidthConstraints().value(0).rawValue(); }, 10000},
        {"<p><img src=\"a\" width=\"40000\"></p>",
         [](TL2Document& d) {
             for (auto it = d.begin().begin(); !it.atEnd(); ++it)
                 if (it.fragment().charFormat().isImageFormat())
                     return it.fragment().charFormat().toImageFormat().width();
             return 0.0;
         },
         32767},
        {"<ul style=\"-qt-list-indent:200\"><li>x</li></ul>",
         [](TL2Document& d) { return double(d.begin().textList()->format().indent()); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const QByteArray body = HtmlBody(QString::fromUtf8(c.html));
        TL2Document doc;
        ASSERT_EQ(ReadBytes(body, &doc), TBodyRead::Ok);
        EXPECT_EQ(c.value(doc), c.expected);
        EXPECT_EQ(roundtrip::LongTextBody(body).toStdString(), "");
    }
}

// What a save writes, the next open reads back and saves as the same bytes: a
// plain version-1 body and a text whose formats changed while it was edited.
TEST(L2Body, OneSaveIsTheFixedPoint)
{
    const auto resaved = [](const QByteArray& bytes) {
        TL2Document doc;
        TL2BodyExtras extras;
        EXPECT_EQ(ReadBytes(bytes, &doc, &extras), TBodyRead::Ok);
        return BodyBytes(&doc, extras);
    };
    const QByteArray once = resaved(HtmlBody(QStringLiteral("<p>Hallo <b>Welt</b></p>")));
    EXPECT_EQ(resaved(once), once);

    TL2Document edited;
    QTextCursor c(&edited);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    c.insertText(QStringLiteral("rot "), red);
    c.insertText(QStringLiteral("schlicht"));
    QTextTable* table = c.insertTable(2, 2);
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Zelle"));
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    c.setCharFormat(QTextCharFormat());   // red is no longer used
    table->removeRows(0, 1);
    const QByteArray saved = BodyBytes(&edited);
    EXPECT_EQ(resaved(saved), saved);
}
