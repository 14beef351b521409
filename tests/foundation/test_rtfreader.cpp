// Tests of reading RTF into text edits: formats, control words, tables, lists, pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QImage>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QRegularExpression>
#include <QSet>

#include "foundation/rtfreader.h"
#include "fuzz/roundtrip.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "foundation/rtfwriter.h"

namespace {

const QByteArray kSample = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fswiss Verdana;}}"
                           "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator x;}"
                           "\\b Fett\\b0  und \\cf1 rot\\cf0\\par Zeile \\'e4\\u8364?}";

// "AXB" with the X selected.
void SelectX(QTextEdit& edit)
{
    edit.setPlainText("AXB");
    QTextCursor c = edit.textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
}

QTextCharFormat FormatAt(QTextEdit& edit, int position)
{
    QTextCursor c(edit.document());
    c.setPosition(position + 1);
    return c.charFormat();
}

bool Stream(QTextEdit& edit, const QByteArray& rtf)
{
    QByteArray bytes = rtf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(bytes.size());   // read from the start whatever the position
    return StreamRtfIntoRichEdit(&edit, &buffer);
}

} // namespace

TEST(RtfReader, ReplacesTheSelectionWithFormattedText)
{
    QTextEdit edit;
    SelectX(edit);
    ASSERT_TRUE(Stream(edit, kSample));
    EXPECT_EQ(edit.document()->firstBlock().text(), "AFett und rot");
    EXPECT_EQ(edit.document()->lastBlock().text(), "Zeile ä€B");
    EXPECT_EQ(FormatAt(edit, 1).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(edit, 6).fontWeight(), QFont::Normal);
    EXPECT_EQ(FormatAt(edit, 10).foreground().color(), QColor(255, 0, 0));
    EXPECT_NE(FormatAt(edit, 6).foreground().color(), QColor(255, 0, 0));
    // One undo step brings the old text back.
    edit.undo();
    EXPECT_EQ(edit.toPlainText(), "AXB");

    QTextEdit plain;
    plain.setAcceptRichText(false);
    SelectX(plain);
    ASSERT_TRUE(Stream(plain, kSample));
    EXPECT_EQ(plain.toPlainText(), "AFett und rot\nZeile ä€B");
    EXPECT_NE(FormatAt(plain, 1).fontWeight(), QFont::Bold);

    QPlainTextEdit lines;
    QByteArray bytes = kSample;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(StreamRtfIntoRichEdit(&lines, &buffer));
    EXPECT_EQ(lines.toPlainText(), "Fett und rot\nZeile ä€");
}

TEST(RtfReader, FormatsCellsFieldsAndSkippedParts)
{
    QTextEdit edit;
    ASSERT_TRUE(Stream(edit, "{\\rtf1{\\fonttbl{\\f1 Courier New;}}\\qc\\f1\\fs40\\i\\ul\\strike A\\strike0\\ulnone\\i0"
                             "\\cell B\\line C\\tab D{\\pict\\bin3 {{{ E}{\\field{\\*\\fldinst HYPERLINK x}"
                             "{\\fldrslt Link}}\\uc2\\u-4064 xyF\\uc1\\'4\\par}"));
    EXPECT_EQ(edit.document()->firstBlock().text(), QString("A\tB") + QChar(0x2028) + "C\tDLink" + QChar(0xF020) + "F");
    QTextCharFormat a = FormatAt(edit, 0);
    EXPECT_TRUE(a.fontItalic());
    EXPECT_TRUE(a.fontUnderline());
    EXPECT_TRUE(a.fontStrikeOut());
    EXPECT_EQ(a.fontPointSize(), 20);
    EXPECT_EQ(a.fontFamilies().toStringList(), QStringList { "Courier New" });
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
}

TEST(RtfReader, BadInputInsertsNothing)
{
    QByteArray nested = "{\\rtf1 " + QByteArray(10000, '{') + "x" + QByteArray(10000, '}') + "}";
    const QByteArray tooLong = "{\\rtf1 " + QByteArray(16 * 1024 * 1024, 'x') + "}";
    for (const QByteArray& bad : { QByteArray("Hallo"), nested, QByteArray("{\\rtf1 a\\bin999 b}"),
                                   QByteArray("{\\rtf1 a\\bin-1 b}"), QByteArray(), tooLong }) {
        QTextEdit edit;
        SelectX(edit);
        EXPECT_FALSE(Stream(edit, bad)) << bad.left(20).toStdString();
        EXPECT_EQ(edit.toPlainText(), "AXB");
    }
    QTextEdit edit;
    EXPECT_TRUE(Stream(edit, "{\\rtf1 \\u99999999999 \\u-99999 \\'zz\\'4"));
    EXPECT_FALSE(StreamRtfIntoRichEdit(static_cast<QTextEdit*>(nullptr), nullptr));
}

namespace {

// The text of each fragment with its weight, italic, size and colour, "|" between paragraphs.
QStringList Fragments(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin())
            out << "|";
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString s = it.fragment().text();
            if (f.fontWeight() == QFont::Bold) s += " b";
            if (f.fontItalic()) s += " i";
            if (f.fontUnderline()) s += " u";
            if (f.fontPointSize() > 0) s += " " + QString::number(f.fontPointSize());
            if (f.hasProperty(QTextFormat::ForegroundBrush)) s += " " + f.foreground().color().name();
            if (!f.fontFamilies().toStringList().isEmpty()) s += " " + f.fontFamilies().toStringList().join(',');
            out << s;
        }
    }
    return out;
}

QStringList ReadFragments(const QByteArray& rtf)
{
    QTextDocument doc;
    QByteArray bytes = rtf;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(StreamRtfIntoDocument(&doc, &in)) << rtf.toStdString();
    return Fragments(doc);
}

} // namespace

// Control words that begin alike are each their own word; unknown ones and
// those of another destination change nothing.
TEST(RtfReader, ControlWordsThatShareTheirStart)
{
    const struct {
        const char* rtf;
        QStringList fragments;
    } cases[] = {
        {"{\\rtf1 a\\b b\\b0 c\\bullet d\\bin2 xye\\bu f\\bxyz g\\blue9 h}", {"a", "b b", "c\u2022defgh"}},
        {"{\\rtf1 a\\par b\\pard c\\page d\\plain e\\pict}", {"a", "|", "bc", "|", "de"}},
        {"{\\rtf1{\\fonttbl{\\f1 Mono;}}a\\f1 b\\fs30 c\\f0 d{\\footer x}{\\fldrslt e}\\fs f}",
         {"a", "b Mono", "c 15 Mono", "def 15"}},
        {"{\\rtf1 a\\u98?\\uc0\\u99 \\ul d\\ulnone e\\uc1\\u102 ?\\lquote\\line\\ldblquote}",
         {"abc", "d u", "ef\u2018\u2028\u201c"}},
        {"{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}a\\cf1 b\\cf c\\cell d}", {"a", "bc\td #010203"}},
        {"{\\rtf1 a\\I b\\B c\\i d\\strike0 e\\italic f}", {"abc", "def i"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFragments(c.rtf), c.fragments) << c.rtf;
}

// Neighbouring text of equal formats is one fragment, whatever the control
// words between; unequal formats never join, however many there are.
TEST(RtfReader, TextJoinsOnlyWhereTheFormatsAreEqual)
{
    EXPECT_EQ(ReadFragments("{\\rtf1 a\\b b\\b0 c{\\i d}e\\b\\b0 f{\\b}g\\i\\i0\\'e4\\u8364?{\\i0 h}}"),
              (QStringList{"a", "b b", "c", "d i", "efgä€h"}));
    // More sizes than a short look-up list holds, each coming back again.
    QByteArray rtf = "{\\rtf1 ";
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        for (int size = 2; size <= 80; size += 2) {
            rtf += "\\fs" + QByteArray::number(size) + (size % 4 ? "\\b " : "\\b0 ") + "x" + QByteArray::number(size);
            expected << QStringLiteral("x%1%2 %3").arg(size).arg(size % 4 ? " b" : "").arg(size / 2);
        }
    }
    EXPECT_EQ(ReadFragments(rtf + "}"), expected);
    // Into a document that already holds formats: each run keeps its own.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("B", bold);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    c.insertText("R", red);
    QByteArray bytes = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 r\\cf0\\b b\\b0 n\\cf1 r}";
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(StreamRtfIntoDocument(&doc, &in));
    EXPECT_EQ(Fragments(doc), (QStringList{"B b", "R #ff0000", "r #ff0000", "b b", "n", "r #ff0000"}));
}

// What is read writes back, through either writer, as the same text: control
// characters other than the tab are no text on either side.
TEST(RtfReader, ControlCharactersReadAsTheWritersWriteThem)
{
    const QByteArray cases[] = {"{\\rtf1 a\\u8?b\\par}", "{\\rtf1 a\\'08b\\'1fc}", "{\\rtf1 a\x01" "b\\tab c}",
                                "{\\rtf1 a\\u0 b\\u-65535?c}", "{\\rtf1 a\\u-10179?\\u-8704?b\\u-10179?c\\u-8704?}"};
    // \u0 takes the blank as its end and skips the "b" as its stand-in character
    const QString texts[] = {"ab\n", "abc", "ab\tc", "ac", QString::fromUtf8("a\U0001F600bc")};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].toStdString());
        QTextDocument doc;
        QByteArray bytes = cases[i];
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(StreamRtfIntoDocument(&doc, &in));
        EXPECT_EQ(doc.toPlainText(), texts[i]);
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WriteRtf(doc, &out));
        for (QByteArray again : {written, DocumentToRtf(doc)}) {
            QTextDocument back;
            QBuffer b(&again);
            b.open(QIODevice::ReadOnly);
            ASSERT_TRUE(StreamRtfIntoDocument(&back, &b));
            EXPECT_EQ(back.toPlainText(), doc.toPlainText());
        }
    }
}

// RTF the fuzzer found, its seeds and a word processor's RTF: what reads comes
// back through both writers.
TEST(RtfReader, FuzzRegressionInputs)
{
    QStringList files {testsupport::FixturePath("rtf/wordprocessor.rtf")};
    for (const QString& folder : {QStringLiteral("fuzz/rtf"), QStringLiteral("../../fuzz/seeds/rtf")}) {
        const QDir dir(testsupport::FixturePath(folder));
        const QStringList names = dir.entryList(QDir::Files);
        EXPECT_FALSE(names.isEmpty()) << folder.toStdString();
        for (const QString& name : names)
            files << dir.filePath(name);
    }
    for (const QString& file : files)
        EXPECT_EQ(roundtrip::Rtf(testsupport::ReadFile(file)).toStdString(), "") << file.toStdString();
}

namespace {

QByteArray ManyFonts(int n)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl";
    for (int i = 0; i < n; ++i)
        rtf += "{\\f" + QByteArray::number(i) + " F" + QByteArray::number(i) + ";}";
    rtf += "}";
    for (int i = 0; i < n; ++i)
        rtf += "{\\f" + QByteArray::number(i) + " a}";
    return rtf + "\\par}";
}

// The deepest nesting of tables in the frame.
int TableDepth(const QTextFrame* frame)
{
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, TableDepth(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0));
    return deepest;
}

bool Read(QTextDocument& doc, QByteArray rtf)
{
    QBuffer in(&rtf);
    in.open(QIODevice::ReadOnly);
    return StreamRtfIntoDocument(&doc, &in);
}

} // namespace

// A font table longer than a document's: the fonts after the first kMaxRtfFonts
// are not taken, and text in them takes the nearest one taken.
TEST(RtfReader, FontsBeyondTheLimitTakeTheNearestTaken)
{
    QTextDocument doc;
    ASSERT_TRUE(Read(doc, ManyFonts(20000)));
    QSet<QString> families;
    QStringList order;
    for (auto it = doc.firstBlock().begin(); !it.atEnd(); ++it) {
        const QString family = it.fragment().charFormat().fontFamilies().toStringList().value(0);
        families << family;
        order << family;
    }
    EXPECT_EQ(doc.firstBlock().text(), QString(20000, QLatin1Char('a')));
    EXPECT_EQ(families.size(), kMaxRtfFonts);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("F0"));
    EXPECT_EQ(order.last(), QStringLiteral("F%1").arg(kMaxRtfFonts - 1));

    // Within the limit each keeps its own.
    QTextDocument few;
    ASSERT_TRUE(Read(few, ManyFonts(40)));
    QTextCursor c(&few);
    c.setPosition(40);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList(), QStringList {QStringLiteral("F39")});
}

// Tables nest no deeper than everywhere else, and no deeper than keeps the
// layout's work within its bound: deeper cells join their table, no text lost.
TEST(RtfReader, TablesNestWithinTheLongTextsBounds)
{
    QByteArray deep = "{\\rtf1 ";
    for (int level = 1; level <= 32; ++level)
        deep += "\\itap" + QByteArray::number(level) + " x";
    deep += "\\nestcell\\nestrow\\cell\\row}";
    QTextDocument doc;
    ASSERT_TRUE(Read(doc, deep));
    EXPECT_EQ(TableDepth(doc.rootFrame()), kMaxTableNesting);
    EXPECT_EQ(QString(doc.toPlainText()).remove(QRegularExpression(QStringLiteral("\\s"))), QString(32, QLatin1Char('x')));

    // Ten tables around 50,000 characters weigh too much at more than two levels.
    QByteArray heavy = "{\\rtf1 ";
    for (int level = 1; level <= 10; ++level)
        heavy += "\\pard\\intbl\\itap" + QByteArray::number(level) + " t" + QByteArray::number(level) + "\\par ";
    heavy += QByteArray(50000, 'y');
    for (int level = 10; level >= 2; --level)
        heavy += "\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}\\pard\\intbl\\itap" + QByteArray::number(level - 1) + " ";
    heavy += "\\cell\\trowd\\cellx4000\\row}";
    QTextDocument weighty;
    ASSERT_TRUE(Read(weighty, heavy));
    EXPECT_EQ(TableDepth(weighty.rootFrame()), 2);
    EXPECT_TRUE(weighty.toPlainText().contains(QString(50000, QLatin1Char('y'))));
    for (int level = 1; level <= 10; ++level)
        EXPECT_TRUE(weighty.toPlainText().contains(QStringLiteral("t%1").arg(level))) << level;
}

namespace {

// What the paragraphs of the nested tables weigh as the document holds them.
qint64 NestedWeight(const QTextDocument& doc)
{
    qint64 weight = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        int depth = 0;
        for (const QTextFrame* f = doc.frameAt(b.position()); f; f = f->parentFrame())
            depth += qobject_cast<const QTextTable*>(f) ? 1 : 0;
        weight += BlockWeight(b.length(), depth);
    }
    return weight;
}

// Ten tables, the innermost a first row of `wide` cells and `rows` rows of one.
QByteArray WideInnermost(int wide, int rows)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int level = 1; level < 10; ++level)
        rtf += "\\itap" + QByteArray::number(level) + " x";
    rtf += "\\itap10 " + QByteArray("\\nestcell ").repeated(wide) + "\\nestrow " +
           QByteArray("\\nestcell\\nestrow ").repeated(rows);
    for (int level = 9; level > 1; --level)
        rtf += "\\itap" + QByteArray::number(level) + " \\nestcell\\nestrow ";
    return rtf + "\\itap1 \\cell\\row}";
}

} // namespace

// The cells Qt adds to fill a row up to its table's columns are laid out as
// often as those read: they weigh as much, and a wide first row over many
// short ones does not nest deeper than what a text takes in lets it (it took
// seconds, and the editor then refused what it had read).
TEST(RtfReader, CellsFillingRowsUpWeighInTheNestingBound)
{
    const struct {
        const char* name;
        QByteArray rtf;
        int depth;
    } cases[] = {
        {"one cell each", WideInnermost(1, 4), kMaxTableNesting},
        {"63 cells over 8 rows of one", WideInnermost(63, 8), 2},
        {"63 cells over 40 rows of one", WideInnermost(63, 40), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ASSERT_TRUE(Read(doc, c.rtf));
        EXPECT_LE(NestedWeight(doc), kMaxInsertedTableWeight);
        EXPECT_EQ(TableDepth(doc.rootFrame()), c.depth);
        EXPECT_EQ(QString(doc.toPlainText()).count(QLatin1Char('x')), 9);
    }
}

// Cells that begin with a table: Qt keeps an empty paragraph before each such
// table, which weighs in too. Around the bound the text read weighs no more
// than a text takes in, and what is written of it reads back at its depth.
TEST(RtfReader, EmptyParagraphsBeforeTablesWeighInTheNestingBound)
{
    for (int length = 32200; length <= 32400; length += 40) {
        SCOPED_TRACE(length);
        // a table of eight cells, each holding a table first, in a table
        QByteArray rtf = "{\\rtf1\\ansi ";
        for (int cell = 0; cell < 8; ++cell)
            rtf += "\\itap3 " + QByteArray(cell == 0 ? length : 0, 'y') + "\\nestcell\\nestrow \\itap2 \\nestcell ";
        rtf += "\\nestrow \\itap1 \\cell\\row}";
        QTextDocument doc;
        ASSERT_TRUE(Read(doc, rtf));
        EXPECT_LE(NestedWeight(doc), kMaxInsertedTableWeight);
        EXPECT_GE(TableDepth(doc.rootFrame()), 2);
        EXPECT_TRUE(doc.toPlainText().contains(QString(length, QLatin1Char('y'))));
        EXPECT_EQ(roundtrip::Rtf(rtf).toStdString(), "");
    }
}

namespace {

// The structure read: paragraphs as their text with the list ("[disc]",
// "[1.]") and page break ("[break]") before it, pictures as "[picture WxH]",
// tables as "T rows x columns" with each cell's place, span and paragraphs.
void DescribeBlock(const QTextBlock& b, QStringList& out, const QString& indent)
{
    QString line = indent;
    if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        line += "[break]";
    if (const QTextList* list = b.textList()) {
        const int style = list->format().style();
        line += "[" + (style == QTextListFormat::ListDisc ? QStringLiteral("disc") : list->itemText(b)) + "]";
    }
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (f.isImageFormat())
            line += QStringLiteral("[picture %1x%2]").arg(f.toImageFormat().width()).arg(f.toImageFormat().height());
        else
            line += it.fragment().text();
    }
    out << line;
}

void DescribeFrame(const QTextFrame* frame, QStringList& out, const QString& indent)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const auto* t = qobject_cast<const QTextTable*>(it.currentFrame())) {
            out << indent + QStringLiteral("T %1x%2").arg(t->rows()).arg(t->columns());
            for (int r = 0; r < t->rows(); ++r)
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    QString place = indent + QStringLiteral(" %1,%2").arg(r).arg(c);
                    if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                        place += QStringLiteral(" %1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
                    out << place;
                    for (auto in = cell.begin(); !in.atEnd(); ++in) {
                        if (auto* nested = qobject_cast<QTextTable*>(in.currentFrame())) {
                            // a nested table: a line per cell
                            out << indent + QStringLiteral("  T %1x%2").arg(nested->rows()).arg(nested->columns());
                            for (int nr = 0; nr < nested->rows(); ++nr)
                                for (int nc = 0; nc < nested->columns(); ++nc) {
                                    QStringList cellText;
                                    for (auto n = nested->cellAt(nr, nc).begin(); !n.atEnd(); ++n)
                                        if (!n.currentFrame())
                                            cellText << n.currentBlock().text();
                                    out << indent + QStringLiteral("   %1").arg(cellText.join('/'));
                                }
                        } else if (!in.currentFrame()) {
                            DescribeBlock(in.currentBlock(), out, indent + "  ");
                        }
                    }
                }
        } else if (!it.currentFrame()) {
            DescribeBlock(it.currentBlock(), out, indent);
        }
    }
}

QStringList ReadStructure(const QByteArray& rtf)
{
    QTextDocument doc;
    QByteArray bytes = rtf;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(StreamRtfIntoDocument(&doc, &in)) << rtf.toStdString();
    QStringList out;
    DescribeFrame(doc.rootFrame(), out, QString());
    return out;
}

// A 2 × 1 PNG in hex.
QByteArray PngHex()
{
    return widgetkit::FilledPng(QSize(2, 1), Qt::red).toHex();
}

} // namespace

// Tables, lists, pictures and page breaks in the forms word processors write.
TEST(RtfReader, TablesListsPicturesAndBreaksAsWordProcessorsWriteThem)
{
    const struct {
        const char* what;
        QByteArray rtf;
        QStringList structure;
    } cases[] = {
        {"rows defined before their cells",
         "{\\rtf1 vor\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\par c\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl d\\cell e\\cell\\row\\pard nach}",
         {"vor", "T 2x2", " 0,0", "  a", " 0,1", "  b", "  c", " 1,0", "  d", " 1,1", "  e", "nach"}},
        {"rows defined after their cells, a row without widths",
         "{\\rtf1\\pard\\intbl a\\cell b\\cell c\\cell\\row\\pard}",
         {"", "T 1x3", " 0,0", "  a", " 0,1", "  b", " 0,2", "  c", ""}},
        {"merged by \\clmgf and \\clmrg",
         "{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl a\\cell\\cell b\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl c\\cell d\\cell e\\cell\\row\\pard}",
         {"", "T 2x3", " 0,0 1x2", "  a", " 0,2", "  b", " 1,0", "  c", " 1,1", "  d", " 1,2", "  e", ""}},
        {"merged as one wider cell",
         "{\\rtf1\\trowd\\cellx2000\\cellx3000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl c\\cell d\\cell e\\cell\\row\\pard}",
         {"", "T 2x3", " 0,0 1x2", "  a", " 0,2", "  b", " 1,0", "  c", " 1,1", "  d", " 1,2", "  e", ""}},
        {"merged down by \\clvmgf and \\clvmrg",
         "{\\rtf1\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell c\\cell\\row\\pard}",
         {"", "T 2x2", " 0,0 2x1", "  a", " 0,1", "  b", " 1,1", "  c", ""}},
        {"a table in a cell; its stand-in for readers without nesting left out",
         "{\\rtf1\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\itap1 oben\\par"
         "\\pard\\intbl\\itap2 x\\nestcell y\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
         "{\\nonesttables\\par x y}\\pard\\intbl\\itap1 unten\\cell b\\cell\\row\\pard}",
         {"", "T 1x2", " 0,0", "  oben", "  T 1x2", "   x", "   y", "  unten", " 0,1", "  b", ""}},
        {"a picture with a fallback for other readers, at its goal size scaled",
         "{\\rtf1 Bild {\\*\\shppict{\\pict\\picscalex200\\picscaley50\\picw2\\pich1\\picwgoal300\\pichgoal150"
         "\\pngblip{\\*\\blipuid 0123}\n" + PngHex() + "\n}}{\\nonshppict{\\pict\\wmetafile8 0100}} ende}",
         {"Bild [picture 40x5] ende"}},
        {"pictures of kinds not read are left out",
         "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 0100090000}b{\\pict\\emfblip 0102}c}", {"abc"}},
        {"a list of the list table, its marker text skipped",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}}"
         "\\listid7}{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00);}{\\levelnumbers\\'01;}}\\listid9}}"
         "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
         "{\\listoverride\\listid9\\listoverridecount0\\ls2}}"
         "\\pard\\ls1{\\listtext\\'b7\\tab}eins\\par{\\listtext\\'b7\\tab}zwei\\par"
         "\\pard\\ls2{\\listtext 1)\\tab}drei\\par\\pard vier}",
         {"[disc]eins", "[disc]zwei", "[1)]drei", "vier"}},
        {"lists of \\pn: bullets, then numbers in brackets",
         "{\\rtf1{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-720\\li720 eins\\par"
         "{\\pntext\\f1\\'b7\\tab}zwei\\par\\pard{\\pntext (1)\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxtb (}{\\pntxta )}}"
         "drei\\par{\\pntext (2)\\tab}vier\\par\\pard f\\'fcnf}",
         {"[disc]eins", "[disc]zwei", "[(1)]drei", "[(2)]vier", "fünf"}},
        {"\\page after text and after a paragraph's end start the next paragraph on a new page",
         "{\\rtf1 a\\page b\\par\\page c\\par\\pard\\pagebb d}", {"a", "[break]b", "[break]c", "[break]d"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStructure(c.rtf).join('\n').toStdString(), c.structure.join('\n').toStdString()) << c.what;
}

// A highlight comes as the run's background; a page break or a table never
// goes into a plain edit, which takes cells as tabs.
TEST(RtfReader, HighlightAndCellsInPlainEdits)
{
    QTextDocument doc;
    QByteArray bytes = "{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}a{\\highlight1 b}c}";
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(StreamRtfIntoDocument(&doc, &in));
    QTextCursor c(&doc);
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().background().color(), QColor(255, 255, 0));
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().background().style(), Qt::NoBrush);

    QPlainTextEdit lines;
    QByteArray table = "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\\pard\\page c}";
    QBuffer t(&table);
    t.open(QIODevice::ReadOnly);
    ASSERT_TRUE(StreamRtfIntoRichEdit(&lines, &t));
    EXPECT_EQ(lines.toPlainText(), "a\tb\t\nc");
}

// Each border style of a cell's side reads as the style Qt draws and is written
// back in the word that reads as it again; \brdrnone and \brdrtbl name no line.
TEST(RtfReader, CellSidesKeepTheirStyle)
{
    const struct {
        const char* word;
        QTextFrameFormat::BorderStyle style;
        const char* written;
        qreal width;   // pixels of \brdrw45; of a double line each line and the gap
    } cases[] = {
        {"\\brdrs", QTextFrameFormat::BorderStyle_Solid, "\\brdrs", 3},
        {"\\brdrth", QTextFrameFormat::BorderStyle_Solid, "\\brdrs", 3},
        {"\\brdrdb", QTextFrameFormat::BorderStyle_Double, "\\brdrdb", 9},
        {"\\brdrtnthsg", QTextFrameFormat::BorderStyle_Double, "\\brdrdb", 9},
        {"\\brdrdot", QTextFrameFormat::BorderStyle_Dotted, "\\brdrdot", 3},
        {"\\brdrdash", QTextFrameFormat::BorderStyle_Dashed, "\\brdrdash", 3},
        {"\\brdrdashd", QTextFrameFormat::BorderStyle_DotDash, "\\brdrdashd", 3},
        {"\\brdrdashdd", QTextFrameFormat::BorderStyle_DotDotDash, "\\brdrdashdd", 3},
        {"\\brdrengrave", QTextFrameFormat::BorderStyle_Groove, "\\brdrengrave", 3},
        {"\\brdremboss", QTextFrameFormat::BorderStyle_Ridge, "\\brdremboss", 3},
        {"\\brdrinset", QTextFrameFormat::BorderStyle_Inset, "\\brdrinset", 3},
        {"\\brdroutset", QTextFrameFormat::BorderStyle_Outset, "\\brdroutset", 3},
        {"\\brdrnone", QTextFrameFormat::BorderStyle_None, "\\brdrnone", 3},
        {"\\brdrtbl", QTextFrameFormat::BorderStyle_None, "\\brdrnone", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // the top side in the style, the others single lines
        const QByteArray rtf = "{\\rtf1\\trowd\\clbrdrt" + QByteArray(c.word) +
                               "\\brdrw45\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx1500\\intbl a\\cell\\row}";
        QTextDocument doc;
        QBuffer in;
        in.setData(rtf);
        in.open(QIODevice::ReadOnly);
        ASSERT_TRUE(StreamRtfIntoDocument(&doc, &in));
        const auto* table = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
        ASSERT_TRUE(table);
        const QTextTableCellFormat f = table->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_EQ(f.topBorderStyle(), c.style);
        EXPECT_EQ(f.topBorder(), c.width);
        EXPECT_EQ(f.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
        EXPECT_EQ(f.bottomBorder(), 1);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WriteRtf(doc, &out));
        EXPECT_TRUE(out.data().contains("\\clbrdrt" + QByteArray(c.written) + "\\brdrw45\\clbrdrl"))
            << out.data().toStdString();
    }
}

// A row end without cells of its own after a list item is no table: the text
// after it is a paragraph of its own, and reading it, into a document or an
// edit, keeps every list it fills alive.
TEST(RtfReader, RowEndWithoutCellsAfterAListItem)
{
    const struct {
        const char* what;
        QByteArray rtf;
        QStringList structure;
    } cases[] = {
        {"the hostile file", testsupport::ReadFile(testsupport::FixturePath("rtf/hostile/rtf-list-item-then-row-segv.rtf")),
         {"", "T 1x1", " 0,0", "  x", "[1.]a", "[2.]b"}},
        {"a nested row end", "{\\rtf1\\pard\\intbl x\\cell\\pard\\ls1 a\\par\\nestrow b}",
         {"", "T 1x1", " 0,0", "  x", "[1.]a", "[2.]b"}},
        {"a list of \\pn, then a paragraph without one",
         "{\\rtf1\\pard\\intbl x\\cell\\pard{\\*\\pn\\pnlvlbody\\pndec}a\\par\\row\\pard b}",
         {"", "T 1x1", " 0,0", "  x", "[1]a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadStructure(c.rtf).join('\n').toStdString(), c.structure.join('\n').toStdString()) << c.what;
        QTextEdit edit;
        edit.setPlainText("vor");
        edit.moveCursor(QTextCursor::End);
        ASSERT_TRUE(Stream(edit, c.rtf)) << c.what;
        EXPECT_TRUE(edit.toPlainText().startsWith("vor")) << c.what;
        EXPECT_TRUE(edit.toPlainText().endsWith("a\nb")) << c.what;
    }
}

namespace {

QTextDocument* ReadInto(QTextDocument& doc, const QByteArray& rtf)
{
    QBuffer in;
    in.setData(rtf);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(StreamRtfIntoDocument(&doc, &in)) << rtf.left(200).toStdString();
    return &doc;
}

QByteArray Fixture(const QString& name)
{
    return testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/") + name));
}

// The first fragment holding the text.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

QTextBlock BlockOf(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().contains(text))
            return b;
    ADD_FAILURE() << "no paragraph " << text.toStdString();
    return {};
}

const QTextTable* FirstTableOf(const QTextDocument& doc)
{
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

} // namespace

// What the editor writes reads back as it was: links with their targets, font
// names in any script, a page break after a table, cell padding, list margins
// and the format of a text's last paragraph without its mark.
TEST(RtfReader, TheEditorsOwnRtfReadsBackAsWritten)
{
    {
        SCOPED_TRACE("a link");
        QTextDocument doc;
        ReadInto(doc, Fixture("hostile/rtf-export-link-dropped-on-open.rtf"));
        const QTextCharFormat f = FormatOf(doc, "Link");
        EXPECT_TRUE(f.isAnchor());
        EXPECT_EQ(f.anchorHref(), "https://example.org/");
    }
    {
        SCOPED_TRACE("a font name in Unicode");
        QTextDocument doc;
        ReadInto(doc, Fixture("hostile/rtf-export-nonlatin-font-name-becomes-question-marks.rtf"));
        EXPECT_EQ(FormatOf(doc, "abc").fontFamilies().toStringList(), QStringList{QStringLiteral(u"\u5FAE\u8F6F\u96C5\u9ED1")});
    }
    {
        SCOPED_TRACE("a page break on the paragraph after a table");
        EXPECT_EQ(ReadStructure(Fixture("hostile/rtf-export-pagebreak-after-table-dropped.rtf")).join('\n').toStdString(),
                  QStringList({"vorher", "T 1x1", " 0,0", "  ", "[break]neue Seite"}).join('\n').toStdString());
    }
    {
        SCOPED_TRACE("cell padding");
        QTextDocument none;
        ReadInto(none, Fixture("hostile/rtf-export-cellpadding0-reopens-as-4.rtf"));
        ASSERT_TRUE(FirstTableOf(none));
        EXPECT_EQ(FirstTableOf(none)->format().cellPadding(), 0);
        const struct {
            QByteArray gap;
            qreal padding;
        } paddings[] = {{"\\trgaph83", 5.5}, {"\\trgaph82", 5.5}, {"\\trgaph60", 4}, {"", 4}};
        for (const auto& p : paddings) {
            QTextDocument doc;
            ReadInto(doc, "{\\rtf1\\trowd" + p.gap + "\\cellx1000\\intbl a\\cell\\row\\pard}");
            ASSERT_TRUE(FirstTableOf(doc));
            EXPECT_EQ(FirstTableOf(doc)->format().cellPadding(), p.padding) << p.gap.toStdString();
        }
    }
    {
        SCOPED_TRACE("a text of one paragraph");
        QTextDocument doc;
        ReadInto(doc, Fixture("hostile/rtf-export-one-paragraph-reopens-without-format.rtf"));
        const QTextBlockFormat f = doc.firstBlock().blockFormat();
        EXPECT_EQ(doc.firstBlock().text(), "Mitte");
        EXPECT_TRUE(f.alignment() & Qt::AlignHCenter);
        EXPECT_EQ(f.leftMargin(), 40);
    }
    {
        SCOPED_TRACE("a text of one list item; at indent 0 with a margin");
        const struct {
            const char* file;
            int indent;
            qreal margin;
        } items[] = {{"hostile/rtf-export-one-list-item-reopens-without-list.rtf", 1, 0},
                     {"hostile/rtf-export-list-indent0-margin.rtf", 0, 30}};
        for (const auto& item : items) {
            QTextDocument doc;
            ReadInto(doc, Fixture(item.file));
            const QTextBlock b = doc.firstBlock();
            EXPECT_EQ(b.text(), "eins") << item.file;
            ASSERT_TRUE(b.textList()) << item.file;
            EXPECT_EQ(b.textList()->format().indent(), item.indent) << item.file;
            EXPECT_EQ(b.blockFormat().leftMargin(), item.margin) << item.file;
        }
    }
    {
        SCOPED_TRACE("items of one list with their own margins");
        const QByteArray list = "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                                "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                                "\\pard\\ls1\\ilvl0\\li150\\fi-360 a\\par\\pard\\ls1\\ilvl0\\li450\\fi-360 b\\par"
                                "\\pard\\ls1\\ilvl0\\li0\\fi-360 c\\par}";
        QTextDocument doc;
        ReadInto(doc, list);
        QList<qreal> margins;
        for (const QString& text : {"a", "b", "c"}) {
            const QTextBlock b = BlockOf(doc, text);
            ASSERT_TRUE(b.textList()) << text.toStdString();
            EXPECT_EQ(b.textList(), doc.firstBlock().textList()) << text.toStdString();
            margins << b.blockFormat().leftMargin();
        }
        EXPECT_EQ(doc.firstBlock().textList()->format().indent(), 0);
        EXPECT_EQ(margins, (QList<qreal>{10, 30, 0}));
    }
}

// A link field reads with its target: quoted or not, with a place in the
// target (\l) and other switches passed over; other fields keep their result
// only, and the text after a field is no link.
TEST(RtfReader, LinkFieldsGiveTheirTarget)
{
    const struct {
        QByteArray instruction;
        QString target;
    } cases[] = {
        {"HYPERLINK \"https://example.org/a b\"", "https://example.org/a b"},
        {"{ HYPERLINK \"https://example.org/\" }", "https://example.org/"},
        {" HYPERLINK https://example.org/x ", "https://example.org/x"},
        {"HYPERLINK \\\\l \"Anker\"", "#Anker"},
        {"HYPERLINK \"\\\\\\\\server\\\\teil\"", "\\\\server\\teil"},
        {"HYPERLINK \"datei.html\" \\\\l \"teil\" \\\\o \"Tipp\"", "datei.html#teil"},
        {"HYPERLINK \\\\o \"Tipp\" \"https://example.org/\\u252?\"", QString::fromUtf8("https://example.org/ü")},
        {"PAGE", QString()},
        {"HYPERLINK", QString()},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        ReadInto(doc, "{\\rtf1 vor {\\field{\\*\\fldinst " + c.instruction + "}{\\fldrslt {\\ul Ziel}}} nach}");
        EXPECT_EQ(doc.toPlainText(), "vor Ziel nach") << c.instruction.toStdString();
        const QTextCharFormat f = FormatOf(doc, "Ziel");
        EXPECT_EQ(f.isAnchor(), !c.target.isEmpty()) << c.instruction.toStdString();
        EXPECT_EQ(f.anchorHref(), c.target) << c.instruction.toStdString();
        EXPECT_TRUE(f.fontUnderline());
        EXPECT_FALSE(FormatOf(doc, "nach").isAnchor());
    }
}

// Files of a word processor read as it shows them: pictures in shapes, headings
// of a level without number, fonts of the style sheet and the default font, a
// character background.
TEST(RtfReader, WordProcessorFilesReadAsItShowsThem)
{
    {
        SCOPED_TRACE("a picture anchored to a character: a shape");
        EXPECT_EQ(ReadStructure(Fixture("writer/pic_tochar.rtf")).join('\n').toStdString(),
                  QStringList({"Vor dem Bild.[picture 288x144]", "Nach dem Bild.", ""}).join('\n').toStdString());
        // a shape without a picture is named as left out
        QTextDocument doc;
        QBuffer in;
        in.setData("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt Kasten}}}b}");
        in.open(QIODevice::ReadOnly);
        int leftOut = 0;
        ASSERT_TRUE(StreamRtfIntoDocument(&doc, &in, {}, &leftOut));
        EXPECT_EQ(doc.toPlainText(), "ab");
        EXPECT_EQ(leftOut, 1);
    }
    {
        SCOPED_TRACE("headings of a level without number, and numbered");
        EXPECT_EQ(ReadStructure(Fixture("writer/heading.rtf")).join('\n').toStdString(),
                  QStringList({"Kapitel", "Text.", ""}).join('\n').toStdString());
        EXPECT_EQ(ReadStructure(Fixture("writer/numheading.rtf")).join('\n').toStdString(),
                  QStringList({"[1 ]Kapitel", "Text.", "[2 ]Anhang", ""}).join('\n').toStdString());
    }
    {
        SCOPED_TRACE("fonts of the style sheet and the default font");
        for (const char* file : {"writer/spacing.rtf", "writer/tablecontents.rtf"}) {
            QTextDocument doc;
            ReadInto(doc, Fixture(file));
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Liberation Serif"})
                        << file << ": " << it.fragment().text().toStdString();
                    EXPECT_EQ(f.fontPointSize(), 12) << file << ": " << it.fragment().text().toStdString();
                }
        }
        // a heading's style gives its size and weight, a character style its colour
        QTextDocument doc;
        ReadInto(doc, "{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Serif;}}{\\colortbl;\\red255\\green0\\blue0;}"
                      "{\\stylesheet{\\fs24 Normal;}{\\s1\\sbasedon0\\b\\fs40 Heading 1;}{\\*\\cs5\\cf1 Rot;}}"
                      "\\pard\\plain\\s1 Titel\\par\\pard\\plain\\s0 Text {\\cs5 rot}\\par}");
        EXPECT_EQ(FormatOf(doc, "Titel").fontPointSize(), 20);
        EXPECT_EQ(FormatOf(doc, "Titel").fontWeight(), QFont::Bold);
        EXPECT_EQ(FormatOf(doc, "Titel").fontFamilies().toStringList(), QStringList{"Serif"});
        EXPECT_EQ(FormatOf(doc, "Text").fontPointSize(), 12);
        EXPECT_EQ(FormatOf(doc, "Text").fontWeight(), QFont::Normal);
        EXPECT_EQ(FormatOf(doc, "rot").foreground().color(), QColor(255, 0, 0));
    }
    {
        SCOPED_TRACE("a character background as \\chcbpat and as \\highlight");
        for (const char* file : {"writer/highlight.rtf", "writer/wordhl.rtf"}) {
            QTextDocument doc;
            ReadInto(doc, Fixture(file));
            EXPECT_EQ(FormatOf(doc, "markiertes").background().color(), QColor(255, 255, 0)) << file;
            EXPECT_EQ(FormatOf(doc, "Wort").background().style(), Qt::NoBrush) << file;
        }
    }
}

namespace {

// One flat table: a row of `first` cells, then rows of `cells` each, the
// cells defined once for all rows.
QByteArray FlatTable(int rows, int cells, int first = 0)
{
    const auto definition = [](int n) {
        QByteArray r = "\\trowd";
        for (int i = 0; i < n; ++i)
            r += "\\cellx" + QByteArray::number(150 * (i + 1));
        return r;
    };
    const auto row = [](int n) { return "\\intbl " + QByteArray("\\cell ").repeated(n) + "\\row\n"; };
    QByteArray rtf = "{\\rtf1\\ansi " + (first > 0 ? definition(first) + row(first) : QByteArray()) + definition(cells);
    return rtf + row(cells).repeated(rows) + "}";
}

} // namespace

// Tables of more cells than a reading takes, counted as Qt lays them out, are
// refused whole with the reason, before they are built; up to the bound they read.
TEST(RtfReader, TablesBeyondTheCellBoundAreRefused)
{
    const struct {
        const char* what;
        QByteArray rtf;
        bool read;
    } cases[] = {
        {"158 x 63 cells", FlatTable(158, 63), true},
        {"159 x 63 cells", FlatTable(159, 63), false},
        {"20000 x 63 cells", FlatTable(20000, 63), false},
        {"a row of 63 cells, then 200 of one", FlatTable(200, 1, 63), false},
        {"two tables of 5000 cells and one more",
         FlatTable(100, 50).chopped(1) + "\\pard\\par " + FlatTable(100, 50).mid(11).chopped(1) + "\\pard\\par"
             "\\trowd\\cellx100\\intbl a\\cell\\row}",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument doc;
        QTextCursor(&doc).insertText("vorher");
        QBuffer in;
        in.setData(c.rtf);
        in.open(QIODevice::ReadOnly);
        QString refused;
        EXPECT_EQ(StreamRtfIntoDocument(&doc, &in, {}, nullptr, &refused), c.read);
        if (c.read) {
            EXPECT_TRUE(refused.isEmpty());
            continue;
        }
        EXPECT_EQ(refused, QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen haben zusammen mehr als "
                                          "10.000 Zellen, so viele nimmt ein Langtext aus RTF nicht auf."));
        EXPECT_EQ(doc.toPlainText(), "vorher");
        EXPECT_TRUE(doc.rootFrame()->childFrames().isEmpty());

        QTextEdit edit;
        SelectX(edit);
        refused.clear();
        EXPECT_FALSE(Stream(edit, c.rtf));
        in.seek(0);
        EXPECT_FALSE(StreamRtfIntoRichEdit(&edit, &in, &refused));
        EXPECT_FALSE(refused.isEmpty());
        EXPECT_EQ(edit.toPlainText(), "AXB");
    }
}
