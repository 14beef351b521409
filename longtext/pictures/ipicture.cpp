// Pictures from outside: kinds, bounded decoding, a picture graphic, data addresses.
#include "longtext/pictures/ipicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "foundation/fileutils.h"
#include "platform/imagereading.h"
#include "platform/jpegcodec.h"

namespace {

// Turns picture bytes from files, data addresses or images in memory into a QImage, checking sizes
// and structure before pixels are decoded. DecodeOrCheck is the centre: it picks the kind by
// leading bytes, runs the BMP or GIF pre-check, hands on to the JPEG decoder or Qt's reader, and
// throws EPictureError on failure. TIPicture keeps the encoded bytes beside the decoded image and
// decodes through the same path. The two source loaders take a path or a data address, which may
// pass through temporary files; the names gathered on the way are deleted when the loader ends.
struct SignatureRow {
    int kind;
    const char* typeName;
    const char* leading;
    // Stored rather than taken with strlen, since a leading sequence may hold a zero byte: the
    // second TIFF row ends in one and would otherwise match on two bytes.
    int length;
};

// Searched from the top, first match wins. JPEG has two rows for its fourth byte, E0 and E1; a
// JPEG that goes on differently stays unknown here and is caught by IsJpegBytes in DecodeOrCheck.
constexpr SignatureRow kSignatures[] = {
    {ikGIF, "Image/GIF", "\x47\x49\x46\x38", 4},   {ikJPEG, "Image/JPEG", "\xFF\xD8\xFF\xE0", 4},
    {ikJPEG, "Image/JPEG", "\xFF\xD8\xFF\xE1", 4}, {ikPNG, "Image/PNG", "\x89\x50\x4E\x47", 4},
    {ikBMP, "Image/BMP", "\x42\x4D", 2},           {ikTIFF, "Image/TIFF", "\x49\x49\x2A", 3},
    {ikTIFF, "Image/TIFF", "\x4D\x4D\x00", 3},     {ikWMF, "Image/WMF", "\xD7\xCD\xC6\x9A", 4},
    {ikPSD, "Image/PSD", "\x38\x42\x50\x53", 4},
};

// Compared case-sensitively and in full, so a data address with extra parameters before ";base64,"
// matches none of these.
constexpr const char* kDataPrefixes[] = {
    "data:image/jpeg;base64,", "data:image\\jpeg;base64,", "data:image/jpg;base64,", "data:image\\jpg;base64,",
    "data:image/bmp;base64,",  "data:image\\bmp;base64,",  "data:image/png;base64,", "data:image\\png;base64,",
    "data:image/gif;base64,",  "data:image\\gif;base64,",
};

// Little-endian: bytes 34 12 give 0x1234. The caller must have checked that at + 1 lies inside the
// data. The quint8 casts keep a char of 0x80 or more from being sign-extended into the upper bits.
quint16 Le16(const QByteArray& d, qsizetype at)
{
    return quint16(quint8(d.at(at)) | (quint8(d.at(at + 1)) << 8));
}

qint32 Le32(const QByteArray& d, qsizetype at)
{
    // Joined as unsigned, then turned signed, so FF FF FF FF gives -1. CheckBmpHeader relies on
    // this for negative heights.
    return qint32(quint32(Le16(d, at)) | (quint32(Le16(d, at + 2)) << 16));
}

// Qt's reader fills what a BMP lacks with black and takes any size, so the
// header is checked first: the size against the bound, uncompressed pixel rows
// against the bytes there are.
void CheckBmpHeader(const QByteArray& b)
{
    const QString invalid = QString::fromLatin1(kPictureInvalid);
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, which covers the
    // reads of the short form below.
    if (b.size() < 26)
        throw EPictureError(invalid);
    const qint32 infoSize = Le32(b, 14);
    qint64 width = 0, height = 0;
    int bits = 0, compression = 0;
    // The short header stores width and height as unsigned 16-bit values and has no compression
    // field, so compression stays 0 and the row check applies.
    if (infoSize == 12) {
        width = Le16(b, 18);
        height = Le16(b, 20);
        bits = Le16(b, 24);
    } else if (infoSize >= 40 && b.size() >= 54) {
        width = Le32(b, 18);
        height = Le32(b, 22);
        bits = Le16(b, 28);
        compression = Le32(b, 30);
    } else {
        throw EPictureError(invalid);
    }
    // Height is held in 64 bits, so even the lowest 32-bit value can be negated without overflow.
    if (height < 0)
        height = -height;   // rows stored top-down
    if (width <= 0 || height <= 0 || bits <= 0 || bits > 32)
        throw EPictureError(invalid);
    // Both factors fit in 32 bits, so the 64-bit product cannot overflow. Passing this test also
    // keeps stride * height small further down.
    if (width * height > kMaxPicturePixels)
        throw EPictureError(QString::fromLatin1(kPictureNoMemory));
    // Uncompressed and bit-field rows: every row must be there.
    if (compression == 0 || compression == 3 || compression == 6) {
        // The offset is taken as unsigned; a negative one would make the sum too small and let
        // short data pass.
        const qint64 offset = quint32(Le32(b, 10));
        // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
        // words, so 12 bytes.
        const qint64 stride = (width * bits + 31) / 32 * 4;
        if (offset + stride * height > b.size())
            throw EPictureError(invalid);
    }
}

// Qt's reader hands back a GIF frame cut short filled with black, so the
// blocks up to the end of the first frame are walked first.
void CheckGifBlocks(const QByteArray& b)
{
    const EPictureError invalid(QString::fromLatin1(kPictureInvalid));
    const qsizetype n = b.size();
    // Size in bytes of a colour table, 0 when the top flag bit is clear. The low three bits give
    // the entry count: 1 means 2 << 1 = 4 entries of 3 bytes, 12 in all; 7 means 768 bytes.
    auto colorTable = [](quint8 flags) { return (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0; };
    // Moves past a chain of length-prefixed blocks up to and including its zero length byte: 03 a
    // b c 00 advances by five. A chain that runs out of data throws.
    auto skipSubBlocks = [&](qsizetype& at) {
        for (;;) {
            if (at >= n)
                throw invalid;
            const int length = quint8(b.at(at++));
            if (length == 0)
                return;
            // This may step beyond the end; the test at the top of the loop catches that before
            // the next read.
            at += length;
        }
    };
    if (n < 13)
        throw invalid;
    // 13 bytes are the 6-byte signature and version plus the 7-byte screen descriptor, whose flags
    // at offset 10 tell whether a global colour table follows.
    qsizetype at = 13 + colorTable(quint8(b.at(10)));
    for (;;) {
        if (at >= n)
            throw invalid;
        const quint8 tag = quint8(b.at(at++));
        if (tag == 0x21) {   // extension: label, then its sub-blocks
            ++at;
            skipSubBlocks(at);
        } else if (tag == 0x2C) {   // image descriptor, local table, code size, data
            if (at + 9 > n)
                throw invalid;
            // The last of the descriptor's nine bytes holds the flags of the local colour table.
            // The byte skipped next is the code size, which stands before the data blocks.
            at += 9 + colorTable(quint8(b.at(at + 8)));
            ++at;
            skipSubBlocks(at);
            // Later frames are not looked at, as only the first one is decoded.
            return;
        } else {
            throw invalid;   // the trailer or junk before any frame
        }
    }
}

bool IsIcoBytes(const QByteArray& b)
{
    return b.size() >= 6 && b.at(0) == 0 && b.at(1) == 0 && b.at(2) == 1 && b.at(3) == 0;
}

// Qt's reader for the format with the size checked first.
QImage ReadWithQt(const QByteArray& bytes, const char* format)
{
    // QBuffer wants a non-const array. The copy shares its data with the original, so no picture
    // bytes are duplicated.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    // Holds the reader to the format the caller named; otherwise content could lead it to another
    // decoder than the one the pre-checks were made for.
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw EPictureError(QString::fromLatin1(kPictureInvalid));
    // Must come before read(), which allocates the pixels. The product is made in 64 bits because
    // two int sides can overflow an int.
    if (qint64(size.width()) * size.height() > kMaxPicturePixels)
        throw EPictureError(QString::fromLatin1(kPictureNoMemory));
    QImage image;
    UseImageReaderLimit();
    CountPictureWork(qint64(size.width()) * size.height() * kWholeReadPasses);
    if (!reader.read(&image) || image.isNull())
        throw EPictureError(QString::fromLatin1(kPictureInvalid));
    return image;
}

// Computes number * numerator / denominator with a 64-bit product. The rounding holds for positive
// denominators, as used here: 100 * 2540 / 96 is 2645.83 and gives 2646.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const qint64 n = qint64(number) * numerator;
    // Rounded half away from zero, as the system routine does.
    const qint64 q = (n >= 0 ? n + denominator / 2 : n - denominator / 2) / denominator;
    return int(q);
}

// Gives an empty string instead of an exception, which IsOwnTempFile reads as "not ours", so
// nothing is deleted when the folder is unavailable.
QString PrivateTempFolder()
{
    try {
        return GetProgramTempFolder();
    } catch (const EFileError&) {
        // no temp folder: the picture is not written out, and the step that needs the file says so
        return QString();
    }
}

} // namespace

TImageSignature DetectImageSignature(const QByteArray& firstBytes)
{
    TImageSignature result;
    if (firstBytes.size() < 5)
        return result;
    for (const SignatureRow& row : kSignatures) {
        if (firstBytes.startsWith(QByteArray::fromRawData(row.leading, row.length))) {
            result.Kind = row.kind;
            result.TypeName = QString::fromLatin1(row.typeName);
            result.Leading = QByteArray(row.leading, row.length);
            return result;
        }
    }
    return result;
}

// Reads 16 bytes, more than the longest signature needs. An unreadable or empty file ends as
// unknown, not as an exception.
TImageSignature DetectImageSignature(const QString& fileName)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return DetectImageSignature(f.read(16));
}

namespace {

// `check`: a JPEG is decoded at its smallest scale, whole only when that shows a flaw.
QImage DecodeOrCheck(const QByteArray& bytes, bool check)
{
    if (bytes.isEmpty())
        throw EPictureError(QString::fromLatin1(kPictureEmptyStream));
    if (bytes.size() > kMaxPictureBytes)
        throw EPictureError(QString::fromLatin1(kPictureNoMemory));
    const int kind = DetectImageSignature(bytes).Kind;
    if (kind == ikJPEG || (kind == ikUnknown && IsJpegBytes(bytes))) {
        QImage image;
        // Anything but Ok falls through to the whole decode, whose result then decides, so a
        // failure at the small scale alone does not reject the picture. The image returned here is
        // reduced and serves only as proof that the bytes decode.
        if (check && DecodeJpegScaled(bytes, image, QSize(1, 1), kMaxPicturePixels) == TJpegDecode::Ok)
            return image;
        switch (DecodeJpeg(bytes, image, kMaxPicturePixels)) {
        case TJpegDecode::Ok:
            return image;
        case TJpegDecode::TooLarge:
            throw EPictureError(QString::fromLatin1(kPictureNoMemory));
        case TJpegDecode::Invalid:
            break;
        }
        throw EPictureError(QString::fromLatin1(kPictureInvalid));
    }
    if (kind == ikGIF) {
        CheckGifBlocks(bytes);
        return ReadWithQt(bytes, "gif");
    }
    if (kind == ikPNG)
        return ReadWithQt(bytes, "png");
    if (kind == ikBMP) {
        CheckBmpHeader(bytes);
        return ReadWithQt(bytes, "bmp");
    }
    if (kind == ikUnknown && IsIcoBytes(bytes))
        return ReadWithQt(bytes, "ico");
    // Reached by kinds the table knows but no branch decodes (TIFF, WMF, PSD) as well as by
    // unknown bytes.
    throw EPictureError(QString::fromLatin1(kPictureInvalid));
}

} // namespace

QImage DecodePictureBytes(const QByteArray& bytes)
{
    return DecodeOrCheck(bytes, false);
}

// The image is dropped; the exception is the only result.
void CheckPictureBytes(const QByteArray& bytes)
{
    DecodeOrCheck(bytes, true);
}

QSize PictureBytesSize(const QByteArray& bytes)
{
    return ImageHeaderSize(bytes);
}

// An inch is 2540 hundredths of a millimetre, so 2540 gives 96 pixels.
int HimetricToPixels(int himetric) { return MulDiv(himetric, 96, 2540); }
int PixelsToHimetric(int pixels) { return MulDiv(pixels, 2540, 96); }

// ---- TIPicture ----

void TIPicture::MakePicture()
{
    picture_ = QImage();
    frameLeft_ = frameTop_ = 0;
    screenWidth_ = screenHeight_ = 0;
    if (data_.size() > kMaxPictureBytes)
        throw EPictureError(QString::fromLatin1(kPictureNoMemory));
    if (data_.size() >= 5 && data_.startsWith("GIF8")) {
        if (data_.size() >= 10) {
            screenWidth_ = Le16(data_, 6);
            screenHeight_ = Le16(data_, 8);
        }
        // The selected frame's descriptor (frames count from 1).
        int n = 0;
        // Looks for a graphic control extension (8 bytes) directly followed by an image
        // descriptor, the same pattern CountGifFrames counts. It is a plain byte search, not a
        // walk over blocks. The bound of 18 keeps the reads up to i + 16 inside the data.
        for (qsizetype i = 0; i + 18 <= data_.size(); ++i) {
            if (quint8(data_.at(i)) == 0x21 && quint8(data_.at(i + 1)) == 0xF9 && quint8(data_.at(i + 2)) == 0x04 &&
                quint8(data_.at(i + 8)) == 0x2C) {
                if (++n == qMax(1, frame_)) {
                    // The descriptor starts at i + 8 with its 2C tag; left, top, width and height
                    // follow as 16-bit values from i + 9.
                    frameLeft_ = Le16(data_, i + 9);
                    frameTop_ = Le16(data_, i + 11);
                    frameWidth_ = Le16(data_, i + 13);
                    frameHeight_ = Le16(data_, i + 15);
                    break;
                }
            }
        }
    }
    if (data_.isEmpty())
        throw EPictureError(QString::fromLatin1(kPictureEmptyStream));
    picture_ = DecodePictureBytes(data_);
}

void TIPicture::LoadFromFile(const QString& fileName)
{
    try {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureBytes)
            throw EPictureError(QString::fromLatin1(kPictureNoMemory));
        LoadFromStream(f.readAll());
    } catch (const std::exception&) {
        // an unreadable picture loads as none; the callers take an empty picture as no picture
        picture_ = QImage();
        empty_ = true;
    }
}

// Resets the frame count to "not counted" and selects frame 1 before decoding. Unlike LoadFromFile
// it lets the EPictureError through.
void TIPicture::LoadFromStream(const QByteArray& bytes)
{
    frameCount_ = -1;
    data_ = bytes;
    empty_ = false;
    frame_ = 1;
    MakePicture();
}

// Copies the encoded bytes and decodes them anew, so this can raise as LoadFromStream does. A null
// or empty source clears the picture.
void TIPicture::Assign(const TIPicture* source)
{
    frameCount_ = -1;
    picture_ = QImage();
    if (!source || source->empty_) {
        data_.clear();
        empty_ = true;
        return;
    }
    data_ = source->data_;
    frame_ = source->frame_;
    empty_ = false;
    MakePicture();
}

// Encodes the image as PNG so that data_ holds real file bytes for Data and SaveToStream, then
// decodes them again. A null image leaves the picture empty.
void TIPicture::Assign(const QImage& image)
{
    frameCount_ = -1;
    data_.clear();
    picture_ = QImage();
    empty_ = image.isNull();
    if (empty_)
        return;
    QBuffer buf(&data_);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    frame_ = 1;
    MakePicture();
}

int TIPicture::GetWidth() const
{
    // Goes to hundredths of a millimetre and back. The finer unit loses nothing: 100 pixels become
    // 2646 and return as 100.
    return picture_.isNull() ? 0 : HimetricToPixels(PixelsToHimetric(picture_.width()));
}

int TIPicture::GetHeight() const
{
    return picture_.isNull() ? 0 : HimetricToPixels(PixelsToHimetric(picture_.height()));
}

void TIPicture::Draw(QPainter* painter, const QRect& rect) const
{
    // Both tests are needed: after a failed decode in LoadFromStream empty_ is false while
    // picture_ is null.
    if (empty_ || picture_.isNull() || !painter)
        return;
    painter->drawImage(rect.translated(frameLeft_, frameTop_), picture_);
}

int TIPicture::FrameCount()
{
    // -1 means not counted yet; the load and Assign methods set it back, so the scan runs once per
    // content.
    if (frameCount_ < 0)
        frameCount_ = CountGifFrames(data_);
    return frameCount_;
}

int CountGifFrames(const QByteArray& data)
{
    if (data.size() < 5 || !data.startsWith("GIF8"))
        return 0;
    int n = 0;
    const auto* p = reinterpret_cast<const quint8*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i + 18 <= size; ++i)
        if (p[i] == 0x21 && p[i + 1] == 0xF9 && p[i + 2] == 0x04 && p[i + 8] == 0x2C)
            ++n;
    return n;
}

// ---- data addresses and files ----

bool ParseDataImageURL(const QString& text, QString& payload)
{
    // The backslash forms of the prefixes are found as well.
    qsizetype at = text.indexOf(QLatin1String("data:image/"));
    const qsizetype back = text.indexOf(QLatin1String("data:image\\"));
    // Takes whichever form comes first in the text. If no full prefix stands at that place the
    // result is false, even when a valid address follows later.
    if (at < 0 || (back >= 0 && back < at))
        at = back;
    if (at < 0)
        return false;
    const QStringView rest = QStringView(text).mid(at);
    for (const char* prefix : kDataPrefixes) {
        const QLatin1String p(prefix);
        if (rest.startsWith(p)) {
            // The payload runs to the end of the text; it is left untouched when the function
            // returns false.
            payload = rest.mid(p.size()).toString();
            return true;
        }
    }
    return false;
}

QByteArray DecodeBase64Payload(const QString& payload)
{
    auto value = [](char16_t c) -> int {
        if (c >= u'A' && c <= u'Z')
            return c - u'A';
        if (c >= u'a' && c <= u'z')
            return c - u'a' + 26;
        if (c >= u'0' && c <= u'9')
            return c - u'0' + 52;
        if (c == u'+')
            return 62;
        if (c == u'/')
            return 63;
        // Padding gets 64, one above the largest digit value, so it fills its place in a group yet
        // stays distinct from data.
        if (c == u'=')
            return 64;
        return -1;
    };
    QByteArray out;
    out.reserve(payload.size() / 4 * 3 + 3);
    int group[4];
    int n = 0;
    for (const QChar ch : payload) {
        const int v = value(ch.unicode());
        if (v < 0)
            continue;
        // Four characters make up to three bytes: "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110,
        // the text "Man". "TQ==" stops after the first byte. A last group of fewer than four
        // characters yields nothing.
        group[n++] = v;
        if (n < 4)
            continue;
        n = 0;
        if (group[0] == 64 || group[1] == 64)
            continue;
        out.append(char((group[0] << 2) | (group[1] >> 4)));
        if (group[2] == 64)
            continue;
        out.append(char(((group[1] & 15) << 4) | (group[2] >> 2)));
        if (group[3] == 64)
            continue;
        out.append(char(((group[2] & 3) << 6) | group[3]));
    }
    return out;
}

bool DecodeDataImageURLToTempFile(const QString& text, QString& fileName)
{
    fileName.clear();
    // Bounds the text before the payload is copied and decoded; the decoded size has its own bound
    // below.
    if (text.size() > kMaxDataUrlText)
        return false;
    QString payload;
    if (!ParseDataImageURL(text, payload))
        return false;
    const QByteArray bytes = DecodeBase64Payload(payload);
    payload.clear();
    if (bytes.size() > kMaxPictureBytes)
        return false;
    try {
        const QString name = GetUniqueTempName();
        CreateFileExclusive(name, bytes);
        // Set only after the file was created, so a non-empty name means there is a file to
        // delete.
        fileName = name;
        return true;
    } catch (const EFileError&) {
        // false, as for a payload that is no picture: the picture is left out and marked as bad
        return false;
    }
}

bool IsOwnTempFile(const QString& fileName)
{
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty() || fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    // A link is refused and a missing file is not a file, so a name already deleted gives false.
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // Canonical paths resolve links and ".." in the folders. The added slash keeps a sibling such
    // as /tmp/app2 from counting as below /tmp/app. A root that does not exist is empty and
    // matches nothing.
    return !root.isEmpty() && (dir == root || dir.startsWith(root + QLatin1Char('/')));
}

// The result starts as the input name, so each early return hands back the original file.
void ConvertExtensionlessPicture(const QString& fileName, QString& result)
{
    result = fileName;
    if (!QFileInfo(fileName).suffix().isEmpty())
        return;
    const int kind = DetectImageSignature(fileName).Kind;
    // Indexed by kind, so the order must follow TImageKind from ikJPEG to ikPNG. The range test
    // below keeps the null entry and the kinds beyond the array from being used.
    static const char* const kExtensions[] = {nullptr, ".jpg", ".gif", ".bmp", ".png"};
    if (kind < ikJPEG || kind > ikPNG)
        return;
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxPictureBytes)
        return;
    const QByteArray bytes = in.readAll();
    in.close();
    try {
        const QString copy = GetUniqueTempName() + QLatin1String(kExtensions[kind]);
        CreateFileExclusive(copy, bytes);
        result = copy;
    } catch (const EFileError&) {
        // the file keeps its name without an extension, and is read by its signature all the same
        return;
    }
    // Deleted only after the copy exists, so a failed write never loses the source.
    if (IsOwnTempFile(fileName))
        DeleteFileIfExists(fileName);
}

namespace {

// Loads the file and deletes it afterwards when it is one of ours made here.
QByteArray ReadPictureSource(const QString& source, QStringList& made)
{
    QString name = source;
    if (source.contains(QLatin1String("data:image/")) || source.contains(QLatin1String("data:image\\"))) {
        QString decoded;
        if (!DecodeDataImageURLToTempFile(source, decoded))
            throw EPictureError(QString());
        // Recorded at once, so the caller's cleanup finds the file even if a later step throws.
        made << decoded;
        name = decoded;
    }
    QString converted;
    ConvertExtensionlessPicture(name, converted);
    if (converted != name)
        made << converted;
    name = converted;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw EPictureError(QString());
    if (f.size() > kMaxPictureBytes)
        throw EPictureError(QString::fromLatin1(kPictureNoMemory));
    return f.readAll();
}

// Deletes in its destructor, which also runs when loading throws. It refers to the caller's list,
// so names added after its construction are seen; the list must be declared before it to outlive
// it.
struct DeleteMade {
    QStringList& made;
    ~DeleteMade()
    {
        for (const QString& f : made)
            if (IsOwnTempFile(f))
                DeleteFileIfExists(f);
    }
};

} // namespace

QImage LoadPictureFile(const QString& fileName)
{
    QStringList made;
    DeleteMade cleanup{made};
    // The bytes are wholly in memory before decoding, so the temporary files can go as soon as
    // this returns or throws.
    return DecodePictureBytes(ReadPictureSource(fileName, made));
}

void LoadIPictureFromSource(const QString& source, TIPicture& picture)
{
    QStringList made;
    DeleteMade cleanup{made};
    try {
        picture.LoadFromStream(ReadPictureSource(source, made));
    } catch (const std::exception&) {
        // an unreadable source loads as no picture; the callers take an empty picture as no picture
        picture.Assign(static_cast<const TIPicture*>(nullptr));
    }
}
