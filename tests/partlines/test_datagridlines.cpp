// Tests of the line grid's line stream: round trips, foreign identities, bad streams, clipboard.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

#include "foundation/messagebox.h"
#include "partlines/datagridlines.h"

namespace {

// A line with recognisable values, made distinct by n. It mixes the difficult texts: umlauts, a
// letter outside Windows-1252, a line break and control characters.
TDataGridLine FullLine(int n)
{
    TDataGridLine l;
    const QString s = QString::number(n);
    l.Stueck = s;
    l.Einheit = QStringLiteral("Stk");
    l.Bezeichnung1 = QStringLiteral("Schraube ÄÖÜ ") + s;
    l.Bezeichnung2 = QStringLiteral("Ω wide");   // not in Windows-1252
    l.BestellNummer = QStringLiteral("B") + s;
    l.Seriennummer = QStringLiteral("S") + s;
    l.Artikelnummer = QStringLiteral("4711");
    l.Einzelbetrag = QStringLiteral("1,50");
    l.Steuer = QStringLiteral("19");
    l.SummeBetrag = QStringLiteral("3,00");
    l.intern = QStringLiteral("x\r\ny");
    l.ID_Artikel = QStringLiteral("12");
    l.Rabatt = QStringLiteral("5");
    l.Second = QString(QChar(0x81)) + QStringLiteral("zweite");
    l.DM = true;
    l.TypeLine = QStringLiteral("*");
    l.Isnetto = true;
    l.User = QStringLiteral("VPE=12");
    l.Row = n;
    l.Rows = QStringLiteral("r");
    l.Hash = QStringLiteral("h") + s;
    l.Pos = s;
    // Two literals, because "b" is a hex digit and would otherwise become part of the \x08 escape.
    l.ExtraData = QStringLiteral("a\x08" "b");
    l.L2 = QStringLiteral("x.RVF");
    return l;
}

TEST(DataGridLines, StreamFormAndRoundTrip)
{
    TDataGridLines lines;
    lines.Add() = FullLine(1);
    lines.Add() = FullLine(2);
    // An empty line must come back as an empty line and still count, which gives three after
    // loading.
    lines.Add();   // all empty
    lines.Row = 7;
    lines.Data = QStringLiteral("frei");
    QByteArray stream;
    lines.SaveToClipboard(QStringLiteral("A"), &stream);
    // The length is given because the literal contains zero bytes. \x15 is 21, the length of the
    // class name, and \x0D is 13, that of the property name; the sum is 43 bytes.
    const QByteArray head("TPF0\x15" "TDataGridLinesWrapper\x00\x0D" "DataGridLines\x0E\x01", 4 + 1 + 21 + 2 + 13 + 2);
    EXPECT_TRUE(stream.startsWith(head));
    // Texts of Windows-1252 as 8-bit strings: U+0081 as byte 0x81.
    EXPECT_TRUE(stream.contains(QByteArray("\x81zweite")));

    TDataGridLines back;
    back.LoadFromClipboard(QStringLiteral("A"), &stream);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Items(0), FullLine(1));
    EXPECT_EQ(back.Items(1), FullLine(2));
    EXPECT_EQ(back.Items(2), TDataGridLine());
    EXPECT_EQ(back.GUID, QStringLiteral("A"));
    EXPECT_EQ(back.Row, 7);
    EXPECT_EQ(back.Data, QStringLiteral("frei"));
    EXPECT_EQ(back.IndexOfHash(QStringLiteral("h2")), 1);
    // An empty hash finds nothing, even though the third line's hash is empty. The next check
    // shows that case matters.
    EXPECT_EQ(back.IndexOfHash(QString()), -1);
    EXPECT_EQ(back.IndexOfHash(QStringLiteral("H2")), -1);
}

// The article link survives when the receiver has no identity or the same one as the sender. An
// unnamed sender counts as foreign to a named receiver.
TEST(DataGridLines, ForeignIdentitiesDropArticleLinks)
{
    struct Case {
        const char* sender;
        const char* receiver;
        bool kept;
    } cases[] = {{"", "X", false}, {"X", "", true}, {"X", "X", true}, {"A", "B", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + " -> " + c.receiver);
        TDataGridLines lines;
        lines.Add() = FullLine(1);
        lines.Add() = FullLine(2);
        lines.Items(1).TypeLine = QStringLiteral("*h");
        QByteArray stream;
        lines.SaveToClipboard(QString::fromLatin1(c.sender), &stream);
        TDataGridLines back;
        back.LoadFromClipboard(QString::fromLatin1(c.receiver), &stream);
        ASSERT_EQ(back.Count(), 2);
        EXPECT_EQ(back.Items(0).ID_Artikel, c.kept ? QStringLiteral("12") : QString());
        // With a foreign sender the plain "*" code goes together with the article id, while "*h"
        // on the other line and the texts stay.
        EXPECT_EQ(back.Items(0).TypeLine, c.kept ? QStringLiteral("*") : QString());
        EXPECT_EQ(back.Items(1).TypeLine, QStringLiteral("*h"));
        EXPECT_EQ(back.Items(1).Bezeichnung1, FullLine(2).Bezeichnung1);
    }
}

// A block is a four-byte length, lowest byte first, followed by the content; bytes after it are
// ignored. Refused are a header that is too short and a length beyond the data, such as 9 with
// three bytes present.
TEST(DataGridLines, CountedBlocks)
{
    QByteArray s;
    const QByteArray block = CountedBlock("abc");
    EXPECT_EQ(block, QByteArray("\x03\x00\x00\x00" "abc", 7));
    EXPECT_TRUE(ReadCountedBlock(block + "rest", s));
    EXPECT_EQ(s, QByteArray("abc"));
    EXPECT_FALSE(ReadCountedBlock(QByteArray("\x03\x00\x00", 3), s));
    EXPECT_FALSE(ReadCountedBlock(QByteArray("\x09\x00\x00\x00" "abc", 7), s));
    EXPECT_FALSE(ReadCountedBlock(QByteArray("\xFF\xFF\xFF\xFF" "abc", 7), s));
}

TEST(DataGridLines, BadStreamsGiveNoLines)
{
    TDataGridLines lines;
    lines.Add() = FullLine(1);
    QByteArray good;
    lines.SaveToClipboard(QStringLiteral("A"), &good);
    // The changed name has the same length, so all length bytes still fit and only the name can
    // cause the refusal.
    QByteArray otherClass = good;
    otherClass.replace("TDataGridLinesWrapper", "TDataGridLinesWrappeX");
    QByteArray deep("TPF0\x15TDataGridLinesWrapper\x00\x0D" "DataGridLines", 4 + 1 + 21 + 2 + 13);
    deep.append(QByteArray(10000, '\x01'));
    const QByteArray bad[] = {QByteArray(), good.left(good.size() - 3), QByteArray("garbage"), otherClass, deep,
                              QByteArray(1, '\0')};
    for (const QByteArray& b : bad) {
        TDataGridLines back;
        back.Add();
        back.LoadFromClipboard(QStringLiteral("A"), &b);
        // The line added beforehand may stay or go, but nothing from a bad stream may be added to
        // it.
        EXPECT_LE(back.Count(), 1);
        TDataGridLines fresh;
        EXPECT_FALSE(fresh.LoadFromStream(b));
        // A stream cut three bytes short must not leave a partly read line behind either.
        EXPECT_EQ(fresh.Count(), 0);
    }
}

TEST(DataGridLines, ClipboardCarriesBlockAndText)
{
    // Overrides GetText to supply the plain text that other programs get, next to the block for
    // this grid.
    struct TextLines : TDataGridLines {
        QString GetText() const override { return QStringLiteral("Zeilen"); }
    } lines;
    lines.Add() = FullLine(3);
    lines.SaveToClipboard(QStringLiteral("A"));
    EXPECT_TRUE(ClipboardHasDataGridLines());
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), QStringLiteral("Zeilen"));
    TDataGridLines back;
    back.LoadFromClipboard(QStringLiteral("A"));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0), FullLine(3));

    // A 3-byte block and garbage paste nothing and say so once.
    QStringList said;
    SetMessageBoxHook([&said](const TMessageBoxRequest& r) {
        said << r.text;
        return TMessageBoxAnswer{};
    });
    // The first block is shorter than its length field. The second has a readable length of 5, but
    // its content is no line stream, so it fails one step later.
    for (const QByteArray& block : {QByteArray("\x01\x00\x00", 3), QByteArray("\x05\x00\x00\x00" "garbage", 11)}) {
        said.clear();
        // Not deleted here, since the clipboard takes ownership of it.
        auto* m = new QMimeData;
        m->setData(kDataGridLinesMimeType, block);
        QGuiApplication::clipboard()->setMimeData(m);
        TDataGridLines none;
        none.LoadFromClipboard(QStringLiteral("A"));
        EXPECT_EQ(none.Count(), 0);
        ASSERT_EQ(said.size(), 1) << said.join("|").toStdString();
        EXPECT_TRUE(said[0].contains("Die Zeilen in der Zwischenablage konnten nicht gelesen werden")) << said[0].toStdString();
    }
    // The hook refers to the local list of texts, so it has to be removed before the test returns.
    SetMessageBoxHook({});
}

}   // namespace
