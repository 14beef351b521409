// Tests of turning a list header's plain text into RTF in the list font, naming what RTF leaves out.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextEdit>

#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "foundation/usermode.h"
#include "documents/gridprinter.h"
#include "support/progressivejpeg.h"
#include "support/rtftables.h"

namespace {

// The setting lives outside the conversion and lasts beyond one call, so a test that needs a
// certain font writes it first.
const QString kFontKey = QStringLiteral("TFGridPrinterClass.Text.Default.Font");

// Reads RTF back the way the output program does.
struct ReadBack {
    QTextEdit edit;
    bool ok = false;
    // The whole reading happens in the constructor, so the local buffer may end with it. toLatin1
    // suffices only because the RTF has to carry other characters as escapes.
    explicit ReadBack(const QString& rtf)
    {
        QByteArray bytes = rtf.toLatin1();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ok = StreamRtfIntoRichEdit(&edit, &buffer);
    }
    // Gives the format of the first run of text in the block; it needs a block that holds text.
    QTextCharFormat formatAt(int block) const
    {
        return edit.document()->findBlockByNumber(block).begin().fragment().charFormat();
    }
};

} // namespace

TEST(PlainTextToRtf, PlainTextInTheListFont)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const QString rtf = PlainTextToRtf(QString::fromUtf8("Zeile 1\r\nÄrger € {x}\\"), &stream);
    ASSERT_TRUE(rtf.startsWith(QLatin1String("{\\rtf1")));
    // The stream is handed back rewound, so a caller can read the RTF from it without seeking.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.data(), rtf.toLatin1());
    // Read with an empty default, so this text can only come from the stored setting: the
    // conversion has written its default font there.
    EXPECT_EQ(UserModeReadString(kFontKey, QString()), QStringLiteral("TAHOMA,10,clblack,bold"));

    ReadBack back(rtf);
    ASSERT_TRUE(back.ok);
    // The CR LF pair must become exactly one paragraph break. Braces and the backslash have
    // meaning in RTF, so they come back as text only if they were escaped.
    ASSERT_EQ(back.edit.document()->blockCount(), 2);
    EXPECT_EQ(back.edit.document()->findBlockByNumber(0).text(), QStringLiteral("Zeile 1"));
    EXPECT_EQ(back.edit.document()->findBlockByNumber(1).text(), QString::fromUtf8("Ärger € {x}\\"));
    for (int block : {0, 1}) {
        const QTextCharFormat f = back.formatAt(block);
        EXPECT_EQ(f.fontWeight(), QFont::Bold);
        EXPECT_EQ(f.fontPointSize(), 10);
        EXPECT_EQ(f.font().family(), QStringLiteral("TAHOMA"));
    }
}

TEST(PlainTextToRtf, RtfInputKeepsItsTextAndTakesTheFont)
{
    // The empty fourth part means no bold, which lets the check below show that the bold of the
    // "fett" group gives way to the list font.
    UserModeWriteString(kFontKey, QStringLiteral("Arial,14,clRed,"));
    const QString rtf = PlainTextToRtf(QStringLiteral("{\\rtf1{\\b fett} normal \\u321?}"));
    ReadBack back(rtf);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.edit.toPlainText(), QString::fromUtf8("fett normal Ł"));
    const QTextCharFormat f = back.formatAt(0);
    EXPECT_EQ(f.fontPointSize(), 14);
    EXPECT_NE(f.fontWeight(), QFont::Bold);
    EXPECT_EQ(f.foreground().color(), QColor(Qt::red));

    // Damaged RTF gives an empty string instead of a partial text. In the last sample the closing
    // brace is escaped, so it is a character and the group stays open.
    for (const char* junk : {"{\\rtf", "{\\rtf1{{{", "{\\rtf1}}", "{\\rtf1 a\\}"})
        EXPECT_EQ(PlainTextToRtf(QString::fromLatin1(junk)), QString()) << junk;
    // \bin announces 999 raw bytes, far more than the string still has.
    EXPECT_EQ(PlainTextToRtf(QStringLiteral("{\\rtf1 \\bin999 x}")), QString());
}

TEST(PlainTextToRtf, ListFontSetting)
{
    struct Case { const char* setting; const char* family; int size; bool bold; QColor color; };
    // Each part falls back by itself: "x" as size gives 10, an unknown or empty colour gives
    // black, and a style other than bold is ignored. "BOLD" shows that case does not matter there.
    const Case cases[] = {
        {"TAHOMA,10,clblack,bold", "TAHOMA", 10, true, Qt::black},
        {"Arial,x", "Arial", 10, false, Qt::black},
        {"Arial,12,clNixda,bold", "Arial", 12, false, Qt::black},
        {"Arial,12,,BOLD", "Arial", 12, true, Qt::black},
        {"Courier,9,clBlue,kursiv", "Courier", 9, false, Qt::blue},
    };
    for (const Case& c : cases) {
        const TGridListFont f = ParseListFont(QString::fromLatin1(c.setting));
        EXPECT_EQ(f.Font.family(), QString::fromLatin1(c.family)) << c.setting;
        EXPECT_EQ(f.Font.pointSize(), c.size) << c.setting;
        EXPECT_EQ(f.Font.bold(), c.bold) << c.setting;
        EXPECT_EQ(f.Color, c.color) << c.setting;
    }
}

// A header in RTF whose pictures the reading leaves out (the RTF of a list holds none),
// or whose tables it refuses, says so in a message: the list does not go out without
// them (or without its header) without a word.
TEST(PlainTextToRtf, RtfHeaderNamesWhatItLeftOut)
{
    // 7000 x 7000 with 17 scans: more than a picture may cost to read
    const QByteArray costly = progressivejpeg::Make(7000, 7000, 17);
    const QByteArray cells = testsupport::RtfOfTooManyTableCells();
    // one more PNG than a reading takes, after a metafile
    QByteArray many = "{\\rtf1 vor{\\pict\\wmetafile8\\picw10\\pich10 010009000003}";
    const QImage dot(2, 2, QImage::Format_RGB32);
    QByteArray png;
    QBuffer pngOut(&png);
    pngOut.open(QIODevice::WriteOnly);
    ASSERT_TRUE(dot.save(&pngOut, "PNG"));
    // Runs once more than the limit. With the limit of 500 that makes 501 PNGs: the metafile is
    // refused by its kind, one PNG is past the limit, and the 500 that were read are then dropped
    // because a list header takes no pictures.
    for (int i = 0; i <= kMaxRtfPictures; ++i)
        many += "{\\pict\\pngblip\\picw2\\pich2 " + png.toHex() + "}";
    many += "nach}";
    // The JPEG is refused by its cost: 7000 x 7000 x 17 is 833 million, above the 800 million
    // named in its message. An empty text marks RTF that is refused as a whole.
    const struct {
        const char* name;
        QByteArray rtf;
        QString text;   // read back
        QString message;
    } cases[] = {
        {"plain RTF", "{\\rtf1 Kopf}", QStringLiteral("Kopf"), {}},
        {"a metafile", "{\\rtf1 vor{\\pict\\wmetafile8\\picw10\\pich10 010009000003}nach}",
         QStringLiteral("vornach"),
         QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Gelesen werden PNG- und JPEG-Bilder.")},
        {"a JPEG too costly to read", "{\\rtf1 vor{\\pict\\jpegblip " + costly.toHex() + "}nach}",
         QStringLiteral("vornach"),
         QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Ein Bild darf beim Lesen höchstens 800 "
                        "Millionen Bildpunkte × Durchgänge kosten.")},
        {"more pictures than a reading takes", many, QStringLiteral("vornach"),
         QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Gelesen werden PNG- und JPEG-Bilder.<br>"
                        "Die letzten 1 Bild(er) des Textes wurden nicht übernommen: Aus einem Text werden "
                        "höchstens 500 Bilder gelesen.<br>500 Bild(er) des Textes wurden nicht übernommen: Der "
                        "Text über oder unter einer Liste nimmt keine Bilder auf.")},
        {"a PNG the reading takes", "{\\rtf1 vor{\\pict\\pngblip\\picw2\\pich2 " + png.toHex() + "}nach}",
         QStringLiteral("vornach"),
         QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Der Text über oder unter einer Liste nimmt "
                        "keine Bilder auf.")},
        {"tables of more cells than a text takes", cells, QString(),
         QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen haben zusammen mehr als 10.000 Zellen, so "
                        "viele nimmt ein Langtext aus RTF nicht auf.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList boxes;
        SetMessageBoxHook([&boxes](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
        const QString rtf = PlainTextToRtf(QString::fromLatin1(c.rtf));
        // The hook holds a reference to boxes, so it has to go before this pass of the loop ends.
        SetMessageBoxHook({});
        if (c.text.isEmpty()) {
            EXPECT_EQ(rtf, QString());
        } else {
            ReadBack back(rtf);
            ASSERT_TRUE(back.ok);
            // Qt marks an embedded object in a document's text with this character; it is taken
            // out so that only the words are compared.
            EXPECT_EQ(back.edit.toPlainText().remove(QChar::ObjectReplacementCharacter), c.text);
        }
        // All reasons arrive in one message, joined by line breaks, and plain RTF causes none.
        EXPECT_EQ(boxes, c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << boxes.join('\n').toStdString();
    }
}
