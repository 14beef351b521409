#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/rtfreader.h"
#include "fuzz/roundtrip.h"
#include "support/testsupport.h"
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

// RTF the fuzzer found: what reads comes back through both writers.
TEST(RtfReader, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/rtf"));
    const QStringList files = dir.entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(roundtrip::Rtf(testsupport::ReadFile(dir.filePath(name))).toStdString(), "") << name.toStdString();
}
