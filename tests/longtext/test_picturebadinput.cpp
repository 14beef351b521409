// Tests of pictures from bad input: lying headers, files, data addresses, junk settings.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>

#include "foundation/fileutils.h"
#include "foundation/formsetup.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "fuzz/roundtrip_pictures.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturedialogs.h"
#include "longtext/pictures/resample.h"
#include "picturetestkit.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

using namespace widgetkit;
using namespace picturetestkit;

namespace {

// Feeds the picture code damaged, lying or junk input and checks that it fails in the agreed way:
// EPictureError with a fixed text, an empty picture, an unchanged document, no leftover file, or a
// default in place of a junk setting. The small builders write GIF and BMP bytes by hand, because
// the size a header claims has to differ from the pixels present. RaisedText turns a decode into a
// string that can be compared, TempFiles shows what is left on disk, and RecordSetUp notes forms
// in g_setUp. HookReset and PrivateTempFolder come first in the tests that use them, so they
// outlive the editors and dialogs made after them.
QString RaisedText(const QByteArray& bytes)
{
    // EPictureError is the one type turned into text; an exception of another type leaves the
    // function and fails the calling test.
    try {
        DecodePictureBytes(bytes);
    } catch (const EPictureError& e) {
        return e.Text();
    }
    // A decode that succeeds gets a word of its own, so a row that was expected to fail shows
    // "decoded" in the message and not an empty string.
    return QStringLiteral("decoded");
}

// Overwrites two bytes in place, low byte first, so at + 1 must already lie inside the array. 258
// is 0x0102 and is stored as 02 01.
void PutLe16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void PutLe32(QByteArray& b, int at, qint32 v)
{
    // The cast to quint32 makes the shift of a negative number plain: -5 is FFFFFFFB and is stored
    // as FB FF FF FF.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((quint32(v) >> (8 * i)) & 0xFF);
}

// A one-pixel GIF whose screen and image descriptor claim the size.
QByteArray TinyGif(int w = 1, int h = 1)
{
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end.
    QByteArray b("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                 "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                 35);
    // The screen size follows the 6-byte signature, at 6 and 8. The image descriptor begins at 19,
    // after 7 bytes of screen descriptor and a table of two colours, and its size follows one
    // marker byte and four bytes of position, at 24 and 26. The pixel data still holds one pixel,
    // whatever w and h say.
    PutLe16(b, 6, w);
    PutLe16(b, 8, h);
    PutLe16(b, 24, w);
    PutLe16(b, 26, h);
    return b;
}

// A w x h GIF, the top half red and the rest blue; a clear code before every
// 126 pixels keeps the codes 8 bits wide, so each pixel is one byte.
QByteArray StripedGif(int w, int h)
{
    QByteArray b("GIF89a");
    auto le16 = [&b](int v) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    };
    le16(w);
    le16(h);
    b += QByteArray("\xF6\x00\x00", 3);   // a global table of 128 colours
    for (int i = 0; i < 128; ++i)
        b += QByteArray(i == 1 ? "\xFF\x00\x00" : i == 2 ? "\x00\x00\xFF" : "\x00\x00\x00", 3);
    b += char(0x2C);
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    b += char(0);
    b += char(7);   // code size: clear 128, end 129
    QByteArray codes;
    for (int i = 0; i < w * h; ++i) {
        // After a clear code the first pixel adds no entry to the decoder's table and the next 125
        // fill 130 to 254. The table therefore stays below 256 entries, where the codes would grow
        // to 9 bits and no longer be whole bytes.
        if (i % 126 == 0)
            codes += char(128);
        // i / w is the row. With 40 x 40, pixel 799 lies in row 19 and is red, pixel 800 starts
        // row 20 and is blue.
        codes += char(i / w < h / 2 ? 1 : 2);
    }
    codes += char(129);
    // The codes go out in blocks of at most 255 bytes, with the length in front. 40 x 40 gives
    // 1600 pixels, 13 clear codes and one end code, 1614 bytes in all: six full blocks and one of
    // 84.
    for (int i = 0; i < codes.size(); i += 255) {
        b += char(std::min<qsizetype>(255, codes.size() - i));
        b += codes.mid(i, 255);
    }
    // A zero length ends the blocks and 3B ends the file. The row "gif without its last block end"
    // below cuts off just these two bytes.
    b += QByteArray("\x00\x3B", 2);
    return b;
}

// A real BMP whose header claims another size.
QByteArray LyingBmp(qint32 w, qint32 h)
{
    QByteArray b = EncodedPicture(4, 4, "BMP", Qt::blue);
    // The BMP file header takes 14 bytes and the next header begins with its own 4-byte size, so
    // width and height are the 32-bit values at 18 and 22. The pixel data remains that of 4 x 4.
    PutLe32(b, 18, w);
    PutLe32(b, 22, h);
    return b;
}

// Lists the files directly in the temp folder, without those in subfolders. An empty list proves
// something because the calling test works in a private temp folder.
QStringList TempFiles()
{
    return QDir(GetProgramTempFolder()).entryList(QDir::Files);
}

// Every form made while it is set up, with the placement it asked for.
QStringList g_setUp;
void RecordSetUp(QWidget* form, bool place)
{
    // The name is that of the run-time class, so a TRotateDlg set up with placement is noted as
    // "TRotateDlg+". The list grows until a test clears it.
    g_setUp << QString::fromLatin1(form->metaObject()->className()) + (place ? QStringLiteral("+") : QString());
}

} // namespace

TEST(PictureBadInput, BytesAndLyingHeaders)
{
    const QByteArray png = EncodedPicture(9, 9, "PNG", Qt::red);
    const QByteArray gif = TinyGif();
    // The hand-made GIFs have to decode when left whole; otherwise the refusals of their cut
    // versions would prove nothing.
    ASSERT_EQ(DecodePictureBytes(gif).size(), QSize(1, 1));
    const QByteArray striped = StripedGif(40, 40);
    const QImage whole = DecodePictureBytes(striped);
    ASSERT_EQ(whole.size(), QSize(40, 40));
    // Pixel (20, 35) is number 1420 and lies several data blocks into the file, so its blue shows
    // that the blocks were joined correctly.
    EXPECT_EQ(whole.pixel(20, 35), qRgb(0, 0, 255));
    const QByteArray bmp = EncodedPicture(9, 9, "BMP", Qt::red);
    struct Row {
        const char* what;
        QByteArray bytes;
        const char* text;
    };
    // The claimed size is answered before the missing data: 65535 x 65535 gives kPictureNoMemory
    // although the pixels are missing too, while 100000 x 1 is small enough and gives
    // kPictureInvalid. "gif cut" keeps 23 of 35 bytes and so ends inside the image descriptor.
    const Row rows[] = {
        {"0 bytes", QByteArray(), kPictureEmptyStream},
        {"4 bytes", QByteArray("GIF8", 4), kPictureInvalid},
        {"20 bytes", png.left(20), kPictureInvalid},
        {"gif cut", gif.left(gif.size() - 12), kPictureInvalid},
        {"bmp cut", bmp.left(bmp.size() / 2), kPictureInvalid},
        {"gif cut in its pixels", striped.left(striped.size() * 6 / 10), kPictureInvalid},
        {"gif without its last block end", striped.left(striped.size() - 2), kPictureInvalid},
        {"gif trailer before a frame", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14), kPictureInvalid},
        {"gif 65535 x 65535", TinyGif(65535, 65535), kPictureNoMemory},
        {"bmp 100000 x 100000", LyingBmp(100000, 100000), kPictureNoMemory},
        {"bmp 100000 x 1 without pixels", LyingBmp(100000, 1), kPictureInvalid},
        {"bmp negative width", LyingBmp(-5, 4), kPictureInvalid},
        {"wmf", QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0'), kPictureInvalid},
        {"psd", QByteArray("8BPS\x00\x01", 6) + QByteArray(40, '\0'), kPictureInvalid},
        {"tiff", QByteArray("II*\x00\x08\x00\x00\x00", 8) + QByteArray(40, '\0'), kPictureInvalid},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RaisedText(r.bytes), QString::fromLatin1(r.text)) << r.what;

    // A GIF full of frame markers: counted in one pass, no frame decodes.
    QByteArray markers = QByteArray("GIF89a\x04\x00\x04\x00\x00\x00\x00", 13);
    // 8 bytes of graphic control block and 10 bytes of image descriptor claiming 65535 x 65535,
    // with no pixel data behind them. 200000 of these make about 3.6 MB.
    const QByteArray frame("\x21\xF9\x04\x00\x00\x00\x00\x00\x2C\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00", 18);
    for (int i = 0; i < 200000; ++i)
        markers += frame;
    EXPECT_EQ(CountGifFrames(markers), 200000);
    TIPicture marked;
    // The load throws, yet the frame count and the frame rectangle can be read afterwards. The
    // width stays 0 because no frame was decoded.
    EXPECT_THROW(marked.LoadFromStream(markers), EPictureError);
    EXPECT_EQ(marked.FrameCount(), 200000);
    EXPECT_EQ(marked.FrameRect(), QRect(0, 0, 0xFFFF, 0xFFFF));
    EXPECT_EQ(marked.GetWidth(), 0);

    // Nothing of a refused picture reaches the document.
    TL2Document doc;
    QTextCursor c(&doc);
    for (const Row& r : rows)
        EXPECT_THROW(InsertDocumentPicture(c, r.bytes), EPictureError) << r.what;
    EXPECT_THROW(InsertDocumentPicture(c, markers), EPictureError);
    // isEmpty would notice a stray placeholder character in the text, the walk below a picture
    // item; a refused insert must leave neither.
    EXPECT_TRUE(doc.isEmpty());
    int pictures = 0;
    ForEachPictureItem(&doc, [&](const TPictureItem&) {
        ++pictures;
        return true;
    });
    EXPECT_EQ(pictures, 0);
}

// Pictures the fuzzer found: each keeps its round trip; a JPEG refused as damaged is
// refused with the text of damage before any decoding work.
TEST(PictureBadInput, FuzzRegressionInputs)
{
    for (const char* folder : {"fuzz/picture", "../../fuzz/seeds/picture"}) {
        const QDir dir(testsupport::FixturePath(folder));
        const QStringList files = dir.entryList(QDir::Files);
        // A wrong path gives an empty list, and the loop would then pass without testing a single
        // file.
        EXPECT_FALSE(files.isEmpty()) << folder;
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            const QByteArray bytes = testsupport::ReadFile(dir.filePath(name));
            EXPECT_EQ(roundtrip::Picture(bytes).toStdString(), "");
            if (!IsJpegBytes(bytes))
                continue;
            // The decode runs inside the condition below, between two readings of the counter, so
            // work done by earlier decodes does not matter.
            const qint64 before = PictureWorkDone();
            if (RaisedText(bytes) == QString::fromLatin1(kPictureInvalid))
                EXPECT_EQ(PictureWorkDone(), before);
        }
    }
}

TEST(PictureBadInput, FilesAndDataAddressesLeaveNoFile)
{
    PrivateTempFolder temp;
    // Stands for a folder of the user's, where a failed load must not delete anything.
    testsupport::TempFolder user;
    const QByteArray png = EncodedPicture(6, 4, "PNG", Qt::red);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Extension-less files of our own folder go after the attempt; the user's stay.
    for (const Row& r : {Row{"empty", QByteArray()}, Row{"four", png.left(4)}, Row{"twenty", png.left(20)},
                         Row{"psd", QByteArray("8BPS\x00\x01", 6) + QByteArray(40, '\0')}}) {
        const QString own = GetUniqueTempName();
        CreateFileExclusive(own, r.bytes);
        EXPECT_THROW(LoadPictureFile(own), EPictureError) << r.name;
        TIPicture p;
        // This call shows failure by leaving p empty and must not throw. The attempt before it may
        // already have removed the file, and the result has to be the same.
        LoadIPictureFromSource(own, p);
        EXPECT_TRUE(p.GetEmpty()) << r.name;
        DeleteFileIfExists(own);
        EXPECT_TRUE(TempFiles().isEmpty()) << r.name;

        const QString users = testsupport::WriteFile(user.file(QString::fromLatin1(r.name)), r.bytes);
        EXPECT_THROW(LoadPictureFile(users), EPictureError) << r.name;
        p.LoadFromFile(users);
        EXPECT_TRUE(p.GetEmpty()) << r.name;
        EXPECT_TRUE(QFileInfo::exists(users)) << r.name;
        EXPECT_TRUE(TempFiles().isEmpty()) << r.name;
    }
    // A downloaded PNG cut short loads nothing and its file goes.
    const QString cut = GetUniqueTempName();
    CreateFileExclusive(cut, png.left(png.size() - 10));
    // No DeleteFileIfExists follows here, so the removal checked next is the work of
    // LoadPictureFile itself.
    EXPECT_THROW(LoadPictureFile(cut), EPictureError);
    EXPECT_FALSE(QFileInfo::exists(cut));
    EXPECT_TRUE(TempFiles().isEmpty());

    // Data addresses: bad characters, nothing left after skipping them, 100 MB of text.
    const QString b64 = QString::fromLatin1(png.toBase64());
    QString noisy;
    // Puts a control character, a space, a percent sign and a tab after characters 0, 7, 14 and so
    // on. The decoder has to skip them, since the picture must still come out as 6 x 4.
    for (int i = 0; i < b64.size(); ++i)
        noisy += b64.at(i) + QString::fromLatin1(i % 7 == 0 ? "\x01 %\t" : "");
    EXPECT_EQ(LoadPictureFile(QStringLiteral("data:image/png;base64,") + noisy).size(), QSize(6, 4));
    EXPECT_TRUE(TempFiles().isEmpty());
    // The first text has no character of the base64 alphabet, the second has nothing after the
    // comma, and the third is valid base64 that decodes to 3753 zero bytes, which are no picture.
    for (const QString& text : {QStringLiteral("data:image/png;base64,@@@###!!!"), QStringLiteral("data:image/png;base64,"),
                                QStringLiteral("data:image/png;base64,AAAA") + QString(5000, QLatin1Char('A'))}) {
        EXPECT_THROW(LoadPictureFile(text), EPictureError);
        TIPicture p;
        LoadIPictureFromSource(text, p);
        EXPECT_TRUE(p.GetEmpty());
        EXPECT_TRUE(TempFiles().isEmpty());
    }
    // Four characters stand for three bytes, so this text would decode to 75 MB. It is refused
    // with false and an empty file name, which leaves the caller no file to delete.
    const QString huge = QStringLiteral("data:image/png;base64,") + QString(100 * 1024 * 1024, QLatin1Char('A'));
    QString file;
    EXPECT_FALSE(DecodeDataImageURLToTempFile(huge, file));
    EXPECT_TRUE(file.isEmpty());
    EXPECT_THROW(LoadPictureFile(huge), EPictureError);
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST(PictureBadInput, JunkSettings)
{
    HookReset reset;
    const QString prefix = QStringLiteral("TDefaultLongTextEditor.");
    const QString keyX = prefix + QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.X");
    const QString keyY = prefix + QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.Y");
    // Text where a number belongs reads as the default; numbers out of range are clamped.
    int x = -1, y = -1;
    UserModeWriteString(keyX, QStringLiteral("junk"));
    UserModeWriteString(keyY, QStringLiteral("1.5"));
    // x and y start at -1, outside the range of 0 to 1000, so a call that failed to set them could
    // not pass. "1.5" counts as text here, since a whole number is expected.
    ReadPictureLimits(prefix, 200, 200, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(200, 200));
    UserModeWriteInteger(keyX, 5000);
    UserModeWriteInteger(keyY, -3);
    ReadPictureLimits(prefix, 200, 200, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(1000, 0));
    UserModeWriteString(prefix + QStringLiteral("TSetupDlg.LetterEditor.Pictures.Sharpen"), QStringLiteral("vielleicht"));
    EXPECT_TRUE(ReadPictureSharpen(prefix));
    UserModeWriteInteger(prefix + QStringLiteral("TSetupDlg.LetterEditor.Tables.DefaultColWidth"), -7);
    // A number too small is raised to the lower bound of 50; it does not fall back to the default
    // width.
    EXPECT_EQ(ReadTableColWidth(prefix), 50);

    // A junk filter index opens the resize dialog on Lanczos.
    UserModeWriteString(QStringLiteral("ResizeDlg.StretchFilter"), QStringLiteral("junk"));
    // The dialog takes the stored index while it is constructed, so an unshown temporary is enough
    // to read it.
    EXPECT_EQ(TResizeDlg().FilterIndex(), sfLanczos);
    for (int junk : {-1, 5}) {
        UserModeWriteInteger(QStringLiteral("ResizeDlg.StretchFilter"), junk);
        EXPECT_EQ(TResizeDlg().FilterIndex(), sfLanczos) << junk;
    }

    // Junk stored for "Alle Bilder zuschneiden": the defaults are offered.
    UserModeWriteString(prefix + QStringLiteral("PictureShrink.w"), QStringLiteral("breit"));
    UserModeWriteInteger(prefix + QStringLiteral("PictureShrink.h"), 99999);
    TLongTextEdit editor;
    QStringList offered;
    // An offered item holds caption and preset value in one string, parted by a line break, so the
    // hook can check both without the real box.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        offered = r.items;
        return TMessageBoxAnswer{};
    });
    ShrinkAllPictures(&editor, prefix + QStringLiteral("PictureShrink."), 100, 100);
    // The two kinds of junk end differently: text gives the 100 passed in, while 99999 is a number
    // and is cut to 2000.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Breite:\r\n100"), QStringLiteral("Höhe:\r\n2000")}));
}

TEST(PictureBadInput, PictureGoneFromTheCaret)
{
    PrivateTempFolder temp;
    HookReset reset;
    // The document is "a" followed by the picture, which counts as one character between positions
    // 1 and 2. Removing it leaves "a" with the caret where the picture was.
    auto removePicture = [](TLongTextEdit& editor) {
        QTextCursor c(editor.document());
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        editor.setTextCursor(c);
    };
    // Rotate and resize: the dialog ends with OK after the picture went; nothing changes.
    {
        PictureEditor pe(EncodedPicture(40, 20, "PNG", Qt::blue));
        // The answer is set before the command, because the command does not return until its
        // dialog has closed. The picture so disappears between opening and OK.
        AnswerForm<TRotateDlg>([&](TRotateDlg* d) {
            removePicture(pe.editor);
            KeyClick(d, Qt::Key_D);
            KeyClick(d, Qt::Key_Return);
        });
        PictureRotateClick(PictureRotateCommand());
        EXPECT_EQ(pe.editor.toPlainText(), "a");
    }
    {
        PictureEditor pe(EncodedPicture(40, 20, "PNG", Qt::blue));
        AnswerForm<TResizeDlg>([&](TResizeDlg* d) {
            removePicture(pe.editor);
            d->sbScale->setValue(50);
            KeyClick(d, Qt::Key_F3);
        });
        PictureResizeClick(PictureSingleResizeCommand());
        EXPECT_EQ(pe.editor.toPlainText(), "a");
    }
    // Split: the parts are written, nothing is inserted, every file and folder goes.
    {
        PictureEditor pe(EncodedPicture(20, 2600, "PNG", Qt::blue));
        AnswerForm<TPictureSchredderDlg>([&](TPictureSchredderDlg* d) {
            removePicture(pe.editor);
            KeyClick(d, Qt::Key_Return);
            // The two files still exist while the dialog is alive; the command has to remove them
            // and their folder afterwards, as checked below.
            EXPECT_EQ(d->Files.size(), 2);
        });
        PictureSplitClick(PictureSchredderCommand());
        EXPECT_EQ(pe.editor.toPlainText(), "a");
        EXPECT_EQ(pe.editor.document()->blockCount(), 1);
        EXPECT_TRUE(SplitFolders().isEmpty());
    }
    // A picture whose bytes no longer decode opens no dialog.
    {
        PictureEditor pe(EncodedPicture(40, 20, "PNG", Qt::blue));
        // Keeps the picture's format but gives it a name under which the document holds no bytes,
        // so the item is still found and its picture is not.
        QTextImageFormat broken = pe.Item().Format;
        broken.setName(QStringLiteral("missing.png"));
        QTextCursor c(pe.editor.document());
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);
        c.setCharFormat(broken);
        pe.editor.setTextCursor(c);
        bool opened = false;
        // Answering mrCancel keeps a dialog opened by mistake from blocking the test.
        SetModalFormHook([&](TForm*) -> std::optional<int> {
            opened = true;
            return mrCancel;
        });
        PictureRotateClick();
        PictureResizeClick();
        PictureSplitClick();
        EXPECT_FALSE(opened);
    }
}

TEST(PictureBadInput, SplitPartsRoundTripThroughTheBody)
{
    PrivateTempFolder temp;
    HookReset reset;
    PictureEditor pe(EncodedPicture(24, 1500, "PNG", Qt::blue));
    QTextDocument* doc = pe.editor.document();
    AnswerForm<TPictureSchredderDlg>([](TPictureSchredderDlg* d) {
        d->SetFactor(3);
        KeyClick(d, Qt::Key_Return);
    });
    PictureSplitClick();
    // The first part stays in the paragraph of the "a", the other two get a paragraph each, and an
    // empty one follows.
    ASSERT_EQ(doc->blockCount(), 4);

    struct Seen {
        QSize size;
        QString title, link;
        int align;
        bool jpeg;
        bool operator==(const Seen&) const = default;
    };
    auto collect = [](const QTextDocument* d) {
        QList<Seen> list;
        ForEachPictureItem(d, [&](const TPictureItem& item) {
            const QByteArray bytes = PictureItemBytes(d, item);
            list << Seen{PictureBytesSize(bytes), PictureItemName(item.Format), item.Format.anchorHref(),
                         PictureVAlign(item.Format), IsJpegBytes(bytes)};
            return true;
        });
        return list;
    };
    const QList<Seen> before = collect(doc);
    // 1500 rows in three parts give 500 each. Title, link and alignment pass to the first part;
    // the others start plain on the baseline.
    const QList<Seen> expected{{{24, 500}, QStringLiteral("Bild1"), QStringLiteral("https://example.org/x"), rvvaMiddle, true},
                               {{24, 500}, QString(), QString(), rvvaBaseline, true},
                               {{24, 500}, QString(), QString(), rvvaBaseline, true}};
    EXPECT_EQ(before, expected);
    const QByteArray body = BodyBytes(doc);
    // One IMAG chunk per picture shown: the bytes of the picture that was split are not written
    // along.
    EXPECT_EQ(body.count("IMAG"), 3);
    TL2Document back;
    QBuffer buf;
    buf.setData(body);
    buf.open(QIODevice::ReadOnly);
    ASSERT_EQ(ReadBody(&buf, &back), TBodyRead::Ok);
    EXPECT_EQ(collect(&back), before);
    EXPECT_EQ(back.blockCount(), 4);
}

TEST(PictureBadInput, DialogsAreSetUpWithPlacement)
{
    g_setUp.clear();
    // Set before the dialogs are built, since they are set up during construction and are not
    // shown here.
    SetFormSetupHook(&RecordSetUp);
    {
        TSetupDlg setup;
        TRotateDlg rotate;
        TPictureSchredderDlg split;
        TResizeDlg resize;
    }
    // Cleared before the checks, so forms made by later tests do not reach g_setUp.
    ClearFormSetupHook();
    // Asks whether the name is in the list, so order and further forms do not matter. The "+"
    // makes a dialog set up without placement fail.
    for (const char* name : {"TSetupDlg+", "TRotateDlg+", "TPictureSchredderDlg+", "TResizeDlg+"})
        EXPECT_TRUE(g_setUp.contains(QLatin1String(name))) << name << " " << g_setUp.join(' ').toStdString();
}
