// Tests of pictures in long texts: decoding and its limits, fitting, the resizer, picture items.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextCursor>
#include <QTextTable>
#include <zlib.h>

#include "foundation/classregistry.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "l2files.h"
#include "picturetestkit.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturefit.h"
#include "longtext/pictures/resample.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

namespace {

// Returns the text of the EPictureError that decoding raises. An empty result means decoding
// succeeded, and any other exception type passes through to the test.
QString RaisedText(const QByteArray& bytes)
{
    try {
        DecodePictureBytes(bytes);
    } catch (const EPictureError& e) {
        return e.Text();
    }
    return QString();
}

// A PNG header claiming the size; no pixel data.
QByteArray PngHeader(quint32 w, quint32 h)
{
    // A real 1 x 1 PNG supplies valid surroundings, and only the size fields are overwritten:
    // width at offset 16, height at offset 20, both big-endian. For 100000 = 0x000186A0 the loop
    // writes 00 01 86 A0, as char() keeps just the low byte of each shifted value.
    QByteArray b = EncodedPicture(1, 1, "PNG", Qt::red);
    for (int i = 0; i < 4; ++i) {
        b[16 + i] = char(w >> (24 - 8 * i));
        b[20 + i] = char(h >> (24 - 8 * i));
    }
    // The header chunk's CRC over its type and data.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(b.constData() + 12), 17);
    // The checksum covers the 4 type bytes and 13 data bytes from offset 12, so it must be
    // computed after the size is patched. Left stale, it would let a decoder refuse the header as
    // damaged instead of as too large.
    for (int i = 0; i < 4; ++i)
        b[29 + i] = char(crc >> (24 - 8 * i));
    return b;
}

// A GIF with `frames` graphic control extensions, each followed by an image descriptor.
QByteArray GifFrames(int frames)
{
    // An image library without a GIF writer yields no bytes here. The 13-byte fallback is then the
    // "GIF89a" signature plus a screen descriptor of 4 x 4 without a colour table.
    QByteArray b = EncodedPicture(4, 4, "GIF", Qt::blue);
    if (b.isEmpty()) {
        b = QByteArray("GIF89a\x04\x00\x04\x00\x00\x00\x00", 13);
    }
    // Keeps just the signature (6 bytes) and the screen descriptor (7 bytes), so any frame the
    // encoder wrote is dropped and does not add to the count.
    QByteArray out = b.left(13);
    for (int i = 0; i < frames; ++i) {
        // The lengths are passed explicitly because the blocks contain zero bytes, at which a
        // plain C string would end.
        out += QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);
        // The descriptor places the frame at left 1, top 2 with size 4 x 4, all little-endian. The
        // FrameRect check in the first test expects exactly this rectangle.
        out += QByteArray("\x2C\x01\x00\x02\x00\x04\x00\x04\x00\x00", 10);
        // Minimal image data: the code size, one sub-block of two bytes, then the zero-length
        // block that ends the frame.
        out += QByteArray("\x02\x02\x44\x01\x00", 5);
    }
    out += ';';
    return out;
}

QSize SizeOf(const QByteArray& bytes)
{
    return PictureBytesSize(bytes);
}

// Limits "TDefaultLongTextEditor." 200 x 200, registered; restored afterwards.
struct ResizerOn {
    // The registration, the defaults and the off switch are process-wide, so an instance must live
    // in a block that ends before a test expects the resizer to be absent.
    ResizerOn(int w = 200, int h = 200)
    {
        RegisterPictureResizer();
        SetPictureResizerDefaults(QStringLiteral("TDefaultLongTextEditor."), w, h);
        SetPictureResizerOff(false);
    }
    ~ResizerOn()
    {
        UnregisterPictureResizer();
        SetPictureResizerDefaults(QString(), 0, 0);
        SetPictureResizerOff(false);
    }
};

// Sends the bytes through a real insertion and reads back what the document stored. With the
// resizer registered the result may be a smaller, re-encoded picture; otherwise it equals the
// input.
QByteArray InsertedBytes(const QByteArray& bytes)
{
    TL2Document doc;
    QTextCursor c(&doc);
    const QString name = InsertDocumentPicture(c, bytes);
    return PictureBytes(&doc, name);
}

} // namespace

TEST(PictureDecoding, SignaturesAndRaisedTexts)
{
    struct Row {
        QByteArray bytes;
        int kind;
    };
    // Lengths are explicit because several signatures contain zero bytes. The two JPEG rows differ
    // only in their fourth byte, so detection must not depend on one particular application
    // marker.
    const Row rows[] = {
        {QByteArray("GIF89a.....", 11), ikGIF},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10", 6), ikJPEG},
        {QByteArray("\xFF\xD8\xFF\xE1\x00\x10", 6), ikJPEG},
        {QByteArray("\x89PNG\r\n", 6), ikPNG},
        {QByteArray("BM\x00\x00\x00\x00", 6), ikBMP},
        {QByteArray("II*\x00\x08\x00", 6), ikTIFF},
        {QByteArray("MM\x00*\x00\x08", 6), ikTIFF},
        {QByteArray("\xD7\xCD\xC6\x9A\x00\x00", 6), ikWMF},
        {QByteArray("8BPS\x00\x01", 6), ikPSD},
        {QByteArray("\x89PNG", 4), ikUnknown},   // below 5 bytes
        {QByteArray("hello world", 11), ikUnknown},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DetectImageSignature(r.bytes).Kind, r.kind) << r.bytes.toHex().toStdString();
    EXPECT_EQ(DetectImageSignature(QByteArray("\x89PNG\r\n", 6)).TypeName, "Image/PNG");

    // This picture is also the base for the truncated and the oversized JPEG below.
    const QByteArray jpeg = EncodedPicture(64, 48, "JPG", Qt::green);
    EXPECT_EQ(DecodePictureBytes(jpeg).size(), QSize(64, 48));
    EXPECT_EQ(DecodePictureBytes(EncodedPicture(7, 5, "BMP", Qt::red)).size(), QSize(7, 5));
    EXPECT_EQ(DecodePictureBytes(EncodedPicture(7, 5, "PNG", Qt::red)).size(), QSize(7, 5));

    struct Bad {
        QByteArray bytes;
        const char* text;
    };
    // Being recognised by signature is not enough: the WMF and PSD rows carry known signatures and
    // still have to fail. The last row is one byte over the limit and consists of zeros without a
    // picture signature, so its "no memory" text shows that length is judged before kind.
    const Bad bad[] = {
        {QByteArray(), kPictureEmptyStream},
        {QByteArray("\x89PNG", 4), kPictureInvalid},
        {QByteArray(20, 'x'), kPictureInvalid},
        {jpeg.left(jpeg.size() / 2), kPictureInvalid},    // ends early: no half-grey picture
        {EncodedPicture(9, 9, "PNG", Qt::red).left(60), kPictureInvalid},
        {PngHeader(100000, 100000), kPictureNoMemory},
        {QByteArray("\xD7\xCD\xC6\x9A\x00\x00\x00\x00", 8), kPictureInvalid},
        {QByteArray("8BPS\x00\x01\x00\x00\x00\x00", 10), kPictureInvalid},
        {QByteArray(kMaxPictureBytes + 1, '\0'), kPictureNoMemory},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(RaisedText(b.bytes), QString::fromLatin1(b.text)) << b.bytes.left(8).toHex().toStdString();

    // A JPEG header of 100,000 x 100,000: refused from the header.
    QByteArray bigJpeg = jpeg;
    // FF C0 starts the baseline frame header. After the marker come two length bytes and one
    // precision byte, so the height is at offset 5 and the width at offset 7.
    const qsizetype sof = bigJpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // indexOf returns -1 when the marker is absent, and the writes below would then hit unrelated
    // bytes at the start of the file.
    ASSERT_GT(sof, 0);
    // Each field has 16 bits, so 0x86A0 makes the header claim 34464 x 34464, about 1.19 billion
    // pixels, while the data behind it still belongs to a 64 x 48 picture.
    bigJpeg[sof + 5] = char(0x86), bigJpeg[sof + 6] = char(0xA0);
    bigJpeg[sof + 7] = char(0x86), bigJpeg[sof + 8] = char(0xA0);
    EXPECT_EQ(RaisedText(bigJpeg), QString::fromLatin1(kPictureNoMemory));

    // HIMETRIC units are hundredths of a millimetre: 2540 of them are 25.4 mm, one inch, which
    // makes 96 pixels at 96 dpi.
    EXPECT_EQ(HimetricToPixels(2540), 96);
    EXPECT_EQ(CountGifFrames(GifFrames(3)), 3);
    EXPECT_EQ(CountGifFrames(jpeg), 0);
    TIPicture gif;
    gif.LoadFromStream(GifFrames(3));
    EXPECT_EQ(gif.FrameCount(), 3);
    EXPECT_EQ(gif.FrameRect(), QRect(1, 2, 4, 4));
    EXPECT_FALSE(gif.GetEmpty());
    TIPicture broken;
    // The two loaders report failure differently: a stream that cannot be decoded throws, while a
    // file that cannot be loaded just leaves the picture empty with width 0.
    EXPECT_THROW(broken.LoadFromStream(QByteArray("GIF89a", 6)), EPictureError);
    broken.LoadFromFile(QStringLiteral("/nonexistent/picture.png"));
    EXPECT_TRUE(broken.GetEmpty());
    EXPECT_EQ(broken.GetWidth(), 0);
}

TEST(PictureDecoding, DataAddressesAndTemporaryFiles)
{
    // Several checks below demand that the program's temp folder holds no files at all, so nothing
    // else may put files there while this test runs.
    picturetestkit::PrivateTempFolder temp;
    const QByteArray png = EncodedPicture(5, 3, "PNG", Qt::red);
    const QString b64 = QString::fromLatin1(png.toBase64());
    QString payload;
    // The address is found even behind leading text such as an attribute and its opening quote;
    // the payload is what follows the comma.
    EXPECT_TRUE(ParseDataImageURL(QStringLiteral("x=\"data:image/png;base64,") + b64, payload));
    EXPECT_EQ(DecodeBase64Payload(payload), png);
    // Three limits of the parser: the svg+xml subtype is refused, the prefix is matched
    // case-sensitively, and a backslash is accepted in place of the slash.
    EXPECT_FALSE(ParseDataImageURL(QStringLiteral("data:image/svg+xml;base64,") + b64, payload));
    EXPECT_FALSE(ParseDataImageURL(QStringLiteral("DATA:IMAGE/png;base64,") + b64, payload));
    EXPECT_TRUE(ParseDataImageURL(QStringLiteral("data:image\\gif;base64,R0lG"), payload));
    // Wrapped at 76 with CR LF, and junk characters: the same bytes.
    QString wrapped;
    for (int i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + QStringLiteral("\r\n");
    EXPECT_EQ(DecodeBase64Payload(wrapped), png);
    // Characters outside the Base64 alphabet are skipped instead of ending the decoding: TWFu
    // gives "Man" and the three junk characters add nothing. The next two lines cover padding,
    // where one "=" leaves two bytes and two leave one.
    EXPECT_EQ(DecodeBase64Payload(QStringLiteral("TWFu\x01!!")), QByteArray("Man"));
    EXPECT_EQ(DecodeBase64Payload(QStringLiteral("TWE=")), QByteArray("Ma"));
    EXPECT_EQ(DecodeBase64Payload(QStringLiteral("TQ==")), QByteArray("M"));

    // A data address through a temporary file: loaded, the file gone.
    QString file;
    ASSERT_TRUE(DecodeDataImageURLToTempFile(QStringLiteral("data:image/png;base64,") + b64, file));
    EXPECT_TRUE(QFileInfo(file).suffix().isEmpty());
    EXPECT_EQ(testsupport::ReadFile(file), png);
    // The file from DecodeDataImageURLToTempFile belongs to the caller. LoadPictureFile, given the
    // address itself, removes its own temporary file, which the folder check after it confirms.
    DeleteFileIfExists(file);
    EXPECT_EQ(LoadPictureFile(QStringLiteral("data:image/png;base64,") + b64).size(), QSize(5, 3));
    EXPECT_TRUE(QDir(GetProgramTempFolder()).entryList(QDir::Files).isEmpty());
    // A data address over the bound makes no file.
    EXPECT_FALSE(DecodeDataImageURLToTempFile(QStringLiteral("data:image/png;base64,") +
                                                  QString(int(kMaxDataUrlText), QLatin1Char('A')),
                                              file));

    // A downloaded extension-less PNG in our folder loads and goes; a user's file stays.
    const QString downloaded = GetUniqueTempName();
    CreateFileExclusive(downloaded, png);
    EXPECT_EQ(LoadPictureFile(downloaded).size(), QSize(5, 3));
    EXPECT_FALSE(QFileInfo::exists(downloaded));
    // Besides the download itself, any converted copy made while loading must be gone too.
    EXPECT_TRUE(QDir(GetProgramTempFolder()).entryList(QDir::Files).isEmpty());

    testsupport::TempFolder user;
    // The same kind of file without an extension, but outside the program's temp folder. Loading
    // may leave no copy behind, yet must not delete the source.
    const QString own = testsupport::WriteFile(user.file(QStringLiteral("bild")), png);
    TIPicture picture;
    LoadIPictureFromSource(own, picture);
    EXPECT_EQ(picture.GetWidth(), 5);
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(QDir(GetProgramTempFolder()).entryList(QDir::Files).isEmpty());
    QString converted;
    // The conversion writes a second file with the suffix matching the detected kind. The source
    // remains, and the caller has to delete the new file.
    ConvertExtensionlessPicture(own, converted);
    EXPECT_EQ(QFileInfo(converted).suffix(), "png");
    EXPECT_TRUE(QFileInfo::exists(own));
    DeleteFileIfExists(converted);
    // Unknown kinds and names with an extension come back unchanged.
    const QString text = testsupport::WriteFile(user.file(QStringLiteral("notiz")), "hello world");
    // For an unknown kind the result is the source path itself. A caller that cleans up must
    // therefore compare the two names first, or it would delete the user's own file.
    ConvertExtensionlessPicture(text, converted);
    EXPECT_EQ(converted, text);
    EXPECT_THROW(LoadPictureFile(text), EPictureError);
    EXPECT_TRUE(QFileInfo::exists(text));

    // A 200 MB file is refused before it is read.
    QFile huge(user.file(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The first 16 bytes are a genuine PNG start and resize() extends the file without writing
    // real content. The expected text is the one for size, not the one for invalid data, although
    // the rest is no picture.
    huge.write(png.left(16));
    ASSERT_TRUE(huge.resize(200LL * 1024 * 1024));
    huge.close();
    try {
        LoadPictureFile(huge.fileName());
        // Reached only if no exception was thrown; without it a successful load would pass
        // unnoticed.
        ADD_FAILURE() << "loaded";
    } catch (const EPictureError& e) {
        EXPECT_EQ(e.Text(), QString::fromLatin1(kPictureNoMemory));
    }
    TIPicture none;
    none.LoadFromFile(huge.fileName());
    EXPECT_TRUE(none.GetEmpty());
}

TEST(PictureFit, SizesAndSharpening)
{
    struct Row {
        QSize in, box, out;
    };
    // The tighter side sets the scale, upwards as well: 400 x 300 in 800 x 800 doubles to 800 x
    // 600. For 1001 x 1000 in 1000 x 1000 the height becomes 1000 * 1000 / 1001 = 999.0. For 10000
    // x 1 in 100 x 100 it would be 0.01 and is held at 1, so that no side vanishes.
    const Row rows[] = {
        {{4000, 3000}, {800, 800}, {800, 600}}, {{3000, 4000}, {800, 800}, {600, 800}},
        {{400, 300}, {800, 800}, {800, 600}},   {{1001, 1000}, {1000, 1000}, {1000, 999}},
        {{10000, 1}, {100, 100}, {100, 1}},     {{1, 10000}, {100, 100}, {1, 100}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FitSize(r.in.width(), r.in.height(), r.box.width(), r.box.height()), r.out)
            << r.in.width() << "x" << r.in.height();
    // A zero side in the picture or in the box gives an invalid QSize, which callers have to check
    // before using the result.
    EXPECT_FALSE(FitSize(0, 10, 100, 100).isValid());
    EXPECT_FALSE(FitSize(10, 10, 0, 100).isValid());
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::gray);
    bool sharpened = false;
    // The scale is the smaller of 80/40 = 2 and 80/30 = 2.67, giving 80 x 60. The last argument
    // reports whether sharpening took place.
    const QImage grown = FitPictureToBox(small, 80, 80, true, &sharpened);
    EXPECT_EQ(grown.size(), QSize(80, 60));
    EXPECT_TRUE(sharpened);

    // Every kernel keeps a flat colour flat, growing and shrinking.
    QImage flat(50, 20, QImage::Format_RGB32);
    flat.fill(QColor(10, 120, 240));
    // The loop runs over the enum values, so it relies on sfNearest being the first filter,
    // sfMitchell the last, and no gaps between them.
    for (int f = sfNearest; f <= sfMitchell; ++f)
        for (QSize s : {QSize(25, 10), QSize(137, 61)}) {
            const QImage out = ResampleImage(flat, s.width(), s.height(), TStretchFilter(f));
            ASSERT_EQ(out.size(), s);
            EXPECT_EQ(out.pixel(s.width() / 2, s.height() / 2), flat.pixel(0, 0)) << f;
            // At the corner part of the kernel lies outside the picture. Unless the remaining
            // weights still sum to one, the colour would shift there while the centre stayed
            // right.
            EXPECT_EQ(out.pixel(0, 0), flat.pixel(0, 0)) << f;
        }

    QImage grey(5, 5, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    EXPECT_EQ(Sharpen(grey), grey);
    QImage dot(5, 5, QImage::Format_RGB32);
    dot.fill(Qt::black);
    dot.setPixel(2, 2, qRgb(255, 255, 255));
    const QImage s = Sharpen(dot);
    // Sharpening pushes the white centre above 255 and its black neighbours below 0. Both must be
    // clamped, because a wrapped value would turn white dark or black bright.
    EXPECT_EQ(s.pixel(2, 2), qRgb(255, 255, 255));
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            if (x != 2 || y != 2) {
                EXPECT_EQ(s.pixel(x, y), qRgb(0, 0, 0));
            }
    QImage tiny(2, 2, QImage::Format_RGB32);
    // In a 2 x 2 picture no pixel has neighbours on all sides, so the picture comes back
    // unchanged. The odd pixel makes it uneven; a flat one would pass even if it were filtered.
    tiny.fill(Qt::red);
    tiny.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(Sharpen(tiny), tiny);

    testsupport::TempFolder dir;
    // The lambda is called on the spot and encodes the dot picture in memory, so WriteFile
    // receives finished PNG bytes.
    const QString file = testsupport::WriteFile(dir.file(QStringLiteral("dot.png")), [&] {
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        dot.save(&buf, "PNG");
        return b;
    }());
    TG32Sharper sharper;
    EXPECT_TRUE(sharper.SharpenFile(file));
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32).pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_FALSE(sharper.SharpenFile(dir.file(QStringLiteral("none.png"))));
}

TEST(PictureResizer, InsertedPicturesAreShrunkToTheLimits)
{
    {
        ResizerOn on;
        struct Row {
            QSize in, out;
        };
        // Both limits are 200. 1200 x 600 is bound by its width, scale 1/6, giving 200 x 100; 150
        // x 250 is bound by its height, scale 0.8, giving 120 x 200.
        for (const Row& r : {Row{{1200, 600}, {200, 100}}, Row{{150, 250}, {120, 200}}}) {
            EXPECT_EQ(SizeOf(InsertedBytes(EncodedPicture(r.in.width(), r.in.height(), "PNG", Qt::red))), r.out);
        }
        // At or below the limit: the very bytes.
        for (QSize s : {QSize(100, 100), QSize(200, 100), QSize(200, 200)}) {
            const QByteArray png = EncodedPicture(s.width(), s.height(), "PNG", Qt::red);
            EXPECT_EQ(InsertedBytes(png), png);
        }
        // JPEG stays JPEG; others become PNG.
        const QByteArray jpeg = InsertedBytes(EncodedPicture(1200, 600, "JPG", Qt::red));
        EXPECT_TRUE(IsJpegBytes(jpeg));
        EXPECT_EQ(SizeOf(jpeg), QSize(200, 100));
        const QByteArray bmp = InsertedBytes(EncodedPicture(1200, 600, "BMP", Qt::red));
        EXPECT_EQ(DetectImageSignature(bmp).Kind, ikPNG);
        // Limits from the settings, written back; a stored 0 switches the resizing off.
        EXPECT_EQ(UserModeReadInteger(QStringLiteral("TDefaultLongTextEditor.TSetupDlg.LetterEditor.Pictures.Dim.X"), -1),
                  200);
        // A zero in one direction is enough to disable resizing, even though the width limit of
        // 200 still stands.
        UserModeWriteInteger(QStringLiteral("TDefaultLongTextEditor.TSetupDlg.LetterEditor.Pictures.Dim.Y"), 0);
        const QByteArray big = EncodedPicture(1200, 600, "PNG", Qt::red);
        EXPECT_EQ(InsertedBytes(big), big);
        UserModeWriteInteger(QStringLiteral("TDefaultLongTextEditor.TSetupDlg.LetterEditor.Pictures.Dim.Y"), 200);
        // The off switch works independently of registration and of the stored limits, so both
        // must be back in order before the scope checks below.
        SetPictureResizerOff(true);
        EXPECT_EQ(InsertedBytes(big), big);
        SetPictureResizerOff(false);
        {
            // The scope takes the resizer out for its lifetime and then restores the state it
            // found. The inner scope finds it already absent, so its end must not register it
            // again while the outer one is still active.
            TPictureResizerScope scope;
            EXPECT_FALSE(PictureResizerRegistered());
            {
                TPictureResizerScope inner;
                EXPECT_EQ(InsertedBytes(big), big);
            }
            EXPECT_FALSE(PictureResizerRegistered());
        }
        EXPECT_TRUE(PictureResizerRegistered());
        EXPECT_EQ(SizeOf(InsertedBytes(big)), QSize(200, 100));
    }
    // Unregistered: unchanged; a scope keeps it unregistered.
    const QByteArray big = EncodedPicture(1200, 600, "PNG", Qt::red);
    EXPECT_EQ(InsertedBytes(big), big);
    {
        TPictureResizerScope scope;
    }
    EXPECT_FALSE(PictureResizerRegistered());
    // Nothing half-inserted for bytes that are no picture.
    TL2Document doc;
    QTextCursor c(&doc);
    EXPECT_THROW(InsertDocumentPicture(c, QByteArray(20, 'x')), EPictureError);
    EXPECT_TRUE(doc.isEmpty());
}

TEST(PictureResizer, ShrinkAllPicturesAsksStoresAndShrinksCells)
{
    // The resizer is not registered in this test, so the large pictures enter the document at full
    // size.
    TLongTextEdit editor;
    QTextCursor c(editor.document());
    c.insertText(QStringLiteral("a"));
    InsertDocumentPicture(c, EncodedPicture(1200, 600, "PNG", Qt::red));
    QTextTable* table = c.insertTable(1, 2);
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    InsertDocumentPicture(cell, EncodedPicture(300, 3000, "PNG", Qt::blue));
    // insertTable leaves the cursor in the first cell. Moving to the end puts the third picture
    // behind the table, and so last in document order.
    c.movePosition(QTextCursor::End);
    QTextImageFormat stored;
    // Its 40 x 40 pixels already fit the 50 x 2000 limit, but it is shown at 100 x 100. That it
    // shrinks to 50 x 50 later proves that the shown size counts.
    stored.setName(AddDocumentPicture(editor.document(), EncodedPicture(40, 40, "PNG", Qt::green)));
    stored.setWidth(100);
    stored.setHeight(100);
    c.insertImage(stored);

    QStringList shown;
    // Stands in for the user's dialog. The hook captures locals by reference, so it has to be
    // cleared before they go out of scope.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        shown = r.items;
        TMessageBoxAnswer a;
        a.accepted = true;
        a.fields = QStringList{QStringLiteral("20"), QStringLiteral("3000")};
        return a;
    });
    ShrinkAllPictures(&editor, QStringLiteral("TDefaultLongTextEditor.PictureShrink."), 100, 100);
    SetMessageBoxHook({});
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Breite:\r\n100"), QStringLiteral("Höhe:\r\n100")}));
    // The entries are clamped before they are stored: 20 is raised to 50 and 3000 lowered to 2000.
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("TDefaultLongTextEditor.PictureShrink.w"), 0), 50);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("TDefaultLongTextEditor.PictureShrink.h"), 0), 2000);
    QList<QSize> sizes;
    ForEachPictureItem(editor.document(), [&](const TPictureItem& item) {
        sizes << QSize(int(item.Format.width()), int(item.Format.height()));
        return true;
    });
    // Within 50 x 2000 the width decides in each case: 1200 x 600 scales by 1/24 to 50 x 25, 300 x
    // 3000 by 1/6 to 50 x 500, and 100 x 100 by 1/2. The walk enters table cells in document
    // order.
    EXPECT_EQ(sizes, (QList<QSize>{{50, 25}, {50, 500}, {50, 50}}));
    // Each picture one undo step.
    editor.undo();
    sizes.clear();
    ForEachPictureItem(editor.document(), [&](const TPictureItem& item) {
        sizes << QSize(int(item.Format.width()), int(item.Format.height()));
        return true;
    });
    // One undo brings back only the last picture in the document; the first two stay shrunk.
    EXPECT_EQ(sizes, (QList<QSize>{{50, 25}, {50, 500}, {100, 100}}));

    // Non-numbers count as 100; read-only only beeps.
    SetMessageBoxHook([&](const TMessageBoxRequest&) {
        TMessageBoxAnswer a;
        a.accepted = true;
        a.fields = QStringList{QStringLiteral("abc"), QString()};
        return a;
    });
    ShrinkAllPictures(&editor, QStringLiteral("P."), 100, 100);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("P.w"), 0), 100);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("P.h"), 0), 100);
    editor.setReadOnly(true);
    bool asked = false;
    SetMessageBoxHook([&](const TMessageBoxRequest&) {
        asked = true;
        return TMessageBoxAnswer{};
    });
    ShrinkAllPictures(&editor, QStringLiteral("Q."), 100, 100);
    SetMessageBoxHook({});
    EXPECT_FALSE(asked);
    // Getting the fallback -7 back shows that a read-only editor stores no limits, besides not
    // asking for them.
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("Q.w"), -7), -7);
}

TEST(PictureItems, CurrentPictureClickReplaceAndWalk)
{
    TLongTextEdit editor;
    InstallPictureClickSelection(&editor);
    QTextCursor c(editor.document());
    c.insertText(QStringLiteral("ab"));
    // The picture takes one character position, 2, behind "ab". Position 3 is the end of that
    // block and position 4 the start of the next, which the caret rows below depend on.
    InsertDocumentPicture(c, EncodedPicture(60, 40, "PNG", Qt::red), rvvaAbsMiddle, QStringLiteral("P"));
    c.insertBlock();
    c.insertText(QStringLiteral("x"));
    // The caret: before the picture, after it at the block end, a selection of it; text is no picture.
    struct Row {
        int anchor, position;
        bool picture;
    };
    // A selection counts only if it covers exactly the picture, in either direction. From 1 to 3
    // it also includes the "b", so no picture is reported.
    for (const Row& r : {Row{2, 2, true}, Row{3, 3, true}, Row{2, 3, true}, Row{3, 2, true}, Row{1, 1, false},
                         Row{1, 3, false}, Row{4, 4, false}}) {
        QTextCursor k(editor.document());
        k.setPosition(r.anchor);
        k.setPosition(r.position, QTextCursor::KeepAnchor);
        editor.setTextCursor(k);
        const TPictureItem item = PictureAtCaret(&editor);
        EXPECT_EQ(item.IsValid(), r.picture) << r.anchor << "-" << r.position;
        if (item.IsValid()) {
            // Position is that of the picture character, even when the caret stands behind it at
            // 3.
            EXPECT_EQ(item.Position, 2);
            EXPECT_EQ(PictureItemName(item.Format), "P");
        }
    }
    // The last row left the caret at 4, where there is no picture, so this reads the alignment of
    // an invalid item: baseline, not the rvvaAbsMiddle of the picture.
    EXPECT_EQ(PictureVAlign(PictureAtCaret(&editor).Format), rvvaBaseline);

    // A click on the picture selects it.
    widgetkit::ShowOffscreen(&editor, QSize(400, 300));
    QTextCursor at(editor.document());
    at.setPosition(2);
    const QRect r = editor.cursorRect(at);
    // Puts the caret back to the start, so that the selection checked below can come only from the
    // click.
    editor.setTextCursor(QTextCursor(editor.document()));
    // The caret rectangle gives the picture's left edge and the bottom of its line. Adding 30 and
    // subtracting 20 aims at about the middle of the 60 x 40 picture.
    widgetkit::MouseClick(editor.viewport(), QPoint(r.left() + 30, r.bottom() - 20));
    EXPECT_EQ(editor.textCursor().selectionStart(), 2);
    EXPECT_EQ(editor.textCursor().selectionEnd(), 3);
    widgetkit::MouseClick(editor.viewport(), QPoint(300, 250));
    EXPECT_FALSE(editor.textCursor().hasSelection());

    // Replacing keeps name, alignment and link, clears the shown size.
    QTextCursor sel(editor.document());
    sel.setPosition(2);
    sel.setPosition(3, QTextCursor::KeepAnchor);
    // charFormat() describes the character before the cursor position. The selection must
    // therefore run from 2 to 3, ending behind the picture, to fetch its format.
    QTextImageFormat shown = sel.charFormat().toImageFormat();
    shown.setWidth(30);
    shown.setHeight(20);
    shown.setAnchor(true);
    shown.setAnchorHref(QStringLiteral("https://example.org"));
    sel.setCharFormat(shown);
    ReplacePictureAt(editor.document(), 2, EncodedPicture(9, 7, "PNG", Qt::blue));
    TPictureItem item;
    ForEachPictureItem(editor.document(), [&](const TPictureItem& i) {
        item = i;
        // Returning false ends the walk at the first picture. The item is copied out because it is
        // used after the callback has returned.
        return false;
    });
    EXPECT_EQ(PictureItemName(item.Format), "P");
    EXPECT_EQ(PictureVAlign(item.Format), rvvaAbsMiddle);
    EXPECT_EQ(item.Format.anchorHref(), "https://example.org");
    EXPECT_FALSE(item.Format.hasProperty(QTextFormat::ImageWidth));
    // With the shown size removed, the item's size comes from the new picture's own pixels.
    EXPECT_EQ(PictureItemSize(editor.document(), item), QSize(9, 7));
    // Unreadable bytes must be refused before the document is touched, so the 9 x 7 picture is
    // still in place afterwards.
    EXPECT_THROW(ReplacePictureAt(editor.document(), 2, QByteArray("junk")), EPictureError);
    EXPECT_EQ(PictureItemSize(editor.document(), item), QSize(9, 7));
    // A position that holds no picture is left alone.
    ReplacePictureAt(editor.document(), 0, EncodedPicture(9, 7, "PNG", Qt::blue));
    EXPECT_EQ(editor.document()->toPlainText().left(2), "ab");
}
