// Tests of article pictures by kind, JPEG scaling, the article windows, grid text helpers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include "uikit/channels.h"
#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "manager/articlewindows.h"
#include "manager/orderprofit.h"
#include "partlines/article.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/jpegcodec.h"
#include "support/progressivejpeg.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/gridtexthelpers.h"
#include "uikit/flatcontrols.h"

namespace {

QByteArray ImageBytes(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Coloured(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

// A JPEG header that claims a picture of width × height (SOF0 patched).
QByteArray LyingJpeg(int width, int height)
{
    QByteArray bytes = EncodeJpeg(Coloured(16, 16), 80);
    // FF C0 starts the frame header of a baseline JPEG. Two bytes of length and one of precision
    // follow, so height is at offsets 5 and 6 and width at 7 and 8, high byte first. Without the
    // marker the picture is returned unchanged.
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return bytes;
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

struct PictureCase {
    const char* name;
    QByteArray bytes;
    // The stored kind of picture: 1 for a bitmap, 2 for a JPEG. The other values used in the cases
    // must end in an error.
    int kind;
    QString caption;   // the panel's caption afterwards
    QSize shown;       // the picture's size (empty: none)
};

} // namespace

TEST(ArticlePictures, LoadPictureStreamByKind)
{
    // Has to come before any picture is loaded. Kinds 3 and 4 still fail after it, so it doesn't
    // cover metafiles and icons.
    RegisterArticleGraphicClasses();
    const QByteArray jpeg = EncodeJpeg(Coloured(400, 200), 90);
    QByteArray truncated = jpeg.left(jpeg.size() / 2);
    QByteArray random(3000, '\0');
    // Mixed bytes from a fixed formula, so that a failure can be repeated exactly.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) & 0xFF);
    // The 400 x 200 JPEG shrinks to a quarter, 100 x 50, to fit the label, while the 40 x 20
    // bitmap keeps its size. A PNG under kind 1 fails because the kind, not the content, picks the
    // decoder. The 2,000 scans and the claimed 65535 x 65535, over four billion pixels, must be
    // turned down instead of decoded at great cost.
    const std::vector<PictureCase> cases = {
        {"jpeg fitted, not enlarged", jpeg, 2, "", QSize(100, 50)},
        {"bitmap", ImageBytes(Coloured(40, 20), "BMP"), 1, "", QSize(40, 20)},
        {"png stored as bitmap", ImageBytes(Coloured(40, 20), "PNG"), 1, "Fehler", QSize()},
        {"truncated jpeg", truncated, 2, "Fehler", QSize()},
        {"progressive jpeg with 2,000 scans", progressivejpeg::Make(7000, 7000, 2000), 2, "Fehler", QSize()},
        {"header of 65535 x 65535", LyingJpeg(65535, 65535), 2, "Fehler", QSize()},
        {"random bytes as jpeg", random, 2, "Fehler", QSize()},
        {"random bytes as bitmap", random, 1, "Fehler", QSize()},
        {"metafile not registered", jpeg, 3, "Fehler", QSize()},
        {"icon not registered", jpeg, 4, "Fehler", QSize()},
        {"kind 0 with bytes", jpeg, 0, "Fehler", QSize()},
        {"kind 9", jpeg, 9, "Fehler", QSize()},
        {"kind -1", jpeg, -1, "Fehler", QSize()},
        {"no bytes", QByteArray(), 2, "Kein Bild", QSize()},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFlatPanel panel;
        // A caption and a picture from before show that both are replaced: success empties the
        // caption, and failure also removes the old picture.
        panel.SetCaption("alt");
        QLabel image(&panel);
        image.resize(100, 100);
        image.setPixmap(QPixmap::fromImage(Coloured(10, 10)));   // earlier picture goes first
        LoadPictureStream(image, &panel, c.bytes, c.kind);
        EXPECT_EQ(panel.Caption(), c.caption);
        if (c.shown.isEmpty())
            EXPECT_TRUE(image.pixmap().isNull());
        else
            EXPECT_EQ(image.pixmap().size(), c.shown);
    }
}

TEST(ArticlePictures, JpegDecodedAtTheSmallestScaleNotBelowTheTarget)
{
    // The decoder can shrink in steps of an eighth. For 100 x 100, 1/8 gives 200 x 150, which is
    // enough. For 300 x 300 that would be too small, and 2/8 gives 400 x 300, which covers both
    // sides. A target larger than the picture, or an empty one, gives the full size.
    const QByteArray jpeg = EncodeJpeg(Coloured(1600, 1200), 85);
    const struct {
        QSize target;
        QSize decoded;
    } cases[] = {
        {QSize(100, 100), QSize(200, 150)},    // 1/8
        {QSize(300, 300), QSize(400, 300)},    // 2/8
        {QSize(2000, 2000), QSize(1600, 1200)},
        {QSize(), QSize(1600, 1200)},
    };
    for (const auto& c : cases) {
        QImage image;
        ASSERT_EQ(DecodeJpegScaled(jpeg, image, c.target), TJpegDecode::Ok);
        EXPECT_EQ(image.size(), c.decoded) << c.target.width();
    }
}

TEST(ArticleWindows, PurchasePriceHistoryAndDocumentsWithoutHostWindows)
{
    QStringList messages;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        messages << r.text;
        // A default answer does not accept, so it stands for "Nein" in the questions below.
        return TMessageBoxAnswer{};
    });
    // Id 0 means that no stored article is behind the line, and the user is told so. With id 5
    // there is no such message.
    ShowPurchasePriceHistory(0, nullptr, "x");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("kein angelegter")) << messages[0].toStdString();
    ShowPurchasePriceHistory(5, nullptr, "x");   // no window registered: nothing
    EXPECT_EQ(messages.size(), 1);

    QTemporaryDir dir;
    db::DbConnection conn;
    conn.Open(dir.path());
    conn.CreateTable(suitetables::ArtikelMainDef());
    db::SqlTable table(&conn, "ARTIKELMAIN");
    table.Open();
    table.Append();
    // The article has no picture, which is what leads to the question below.
    table.FieldByName("BZK")->SetAsString("Ohne Bild");
    table.Post();
    // the picture window asks first: no picture, "Nein"
    OpenArticleDocuments(false, nullptr, table, dir.path(), false);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains("Produktbild vorhanden")) << messages[1].toStdString();
    OpenArticleDocuments(true, nullptr, table, dir.path(), false);   // no documents window: nothing
    EXPECT_EQ(messages.size(), 2);
    // The hook holds a reference to the local list of messages, so it has to be removed before the
    // function returns.
    SetMessageBoxHook({});
}

TEST(GridTextHelpers, MemoSummaryAndStyledColumns)
{
    db::MemTable table{QList<db::FieldDef>{{"MEM", db::FieldType::Memo, 0, false}}};
    table.Open();
    // The short text is the first line, with ".." only if more text follows; a line break at the
    // end doesn't count. An empty memo gives "Keine". The long text drops blank lines and ends
    // each remaining line with CRLF, so "eins", a blank line and "zwei" become two lines.
    const struct {
        const char* memo;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {"", "Keine", ""},
        {"eins", "eins", "eins\r\n"},
        {"eins\r\n\r\nzwei", "eins..", "eins\r\nzwei\r\n"},
        {"eins\r\n", "eins", "eins\r\n"},
    };
    for (const auto& c : cases) {
        table.Append();
        table.FieldByName("MEM")->SetAsString(c.memo);
        table.Post();
        // Old content shows that the text is replaced and not appended to. The second call
        // likewise starts from the short text of the first.
        QString text = "alt";
        GetMemoFieldSummary(table.FieldByName("MEM"), true, text);
        EXPECT_EQ(text, c.shortText) << c.memo;
        GetMemoFieldSummary(table.FieldByName("MEM"), false, text);
        EXPECT_EQ(text, c.longText) << c.memo;
    }

    TI_DBGrid grid;
    // The last two arguments arrive as Visible and Indexed: this column is hidden but indexed.
    dbgrids::TColumn* col = AddStyledGridColumn(true, *grid.Columns(), "ARTN", "Art.nummer", 85, false, true);
    ASSERT_EQ(grid.Columns()->Count(), 1);
    EXPECT_EQ(col->FieldName(), "ARTN");
    EXPECT_EQ(col->Title()->Caption(), "Art.nummer");
    EXPECT_EQ(col->Title()->Color(), TColor(0xFF8080));
    EXPECT_EQ(col->Title()->Font().Color, tcolor::clWhite);
    EXPECT_EQ(col->RawWidth(), 85);
    EXPECT_FALSE(col->Visible());
    EXPECT_TRUE(col->Indexed());
}
