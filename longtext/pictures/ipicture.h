// Pictures from outside: kinds, bounded decoding, a picture graphic, data addresses.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <stdexcept>

#include "platform/imagereading.h"
#include "platform/jpegcodec.h"

class QPainter;

// Bounds of pictures from outside: bytes of one picture, pixels (read from the
// header before any pixel memory), text of one data address.
inline constexpr qint64 kMaxPicturePixels = kMaxDecodedPixels;
inline constexpr qint64 kMaxDataUrlText = 90LL * 1024 * 1024;

// The texts a picture that does not load raises.
inline constexpr char kPictureNoMemory[] = "Could not allocate memory for image";
inline constexpr char kPictureEmptyStream[] = "Empty image stream created";
inline constexpr char kPictureInvalid[] = "Could not load image. Invalid format";

class EPictureError : public std::runtime_error {
public:
    explicit EPictureError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }

private:
    QString text_;
};

// Picture kinds of the signature table; 0 is unknown.
enum TImageKind { ikUnknown = 0, ikJPEG = 1, ikGIF = 2, ikBMP = 3, ikPNG = 4, ikPSD = 5, ikTIFF = 6, ikWMF = 7 };

struct TImageSignature {
    int Kind = ikUnknown;
    QString TypeName;
    QByteArray Leading;
};

// The first matching row of the signature table; kind 0 below 5 bytes.
TImageSignature DetectImageSignature(const QByteArray& firstBytes);
// The same for a file's first bytes; kind 0 when it cannot be read.
TImageSignature DetectImageSignature(const QString& fileName);

// Decodes picture bytes: JPEG through libjpeg-turbo, GIF (first frame), PNG,
// BMP and ICO through Qt with the size read first. Raises EPictureError with
// kPictureEmptyStream (no bytes), kPictureNoMemory (over the bounds) or
// kPictureInvalid (anything else, also data that end early).
QImage DecodePictureBytes(const QByteArray& bytes);
// Checks that the bytes decode as DecodePictureBytes does, a JPEG at its smallest
// scale (whole only when that shows a flaw). Raises EPictureError as it does.
void CheckPictureBytes(const QByteArray& bytes);
// The picture's size from its header only; invalid when it does not read.
QSize PictureBytesSize(const QByteArray& bytes);

// Hundredths of a millimetre to pixels at 96 pixels per inch (MulDiv, rounded).
int HimetricToPixels(int himetric);
int PixelsToHimetric(int pixels);

// A graphic over a picture file's bytes, decoded at once.
class TIPicture {
public:
    TIPicture() = default;

    // Reads the whole file; any error leaves the picture empty.
    void LoadFromFile(const QString& fileName);
    // Takes the bytes; raises EPictureError when they do not decode.
    void LoadFromStream(const QByteArray& bytes);
    void Assign(const TIPicture* source);
    void Assign(const QImage& image);
    void SaveToStream(QByteArray& out) const { out = data_; }
    QByteArray Data() const { return data_; }

    bool GetEmpty() const { return empty_; }
    int GetWidth() const;
    int GetHeight() const;
    void SetWidth(int) {}
    void SetHeight(int) {}
    // Draws the whole picture into the rectangle moved by the frame's left and top.
    void Draw(QPainter* painter, const QRect& rect) const;
    const QImage& Image() const { return picture_; }

    // GIF: frames counted once per load (0 for other data).
    int FrameCount();
    int SelectedFrame() const { return frame_; }
    QRect FrameRect() const { return QRect(frameLeft_, frameTop_, frameWidth_, frameHeight_); }
    QSize ScreenSize() const { return QSize(screenWidth_, screenHeight_); }

private:
    void MakePicture();

    QImage picture_;
    QByteArray data_;
    bool empty_ = true;
    int ppiX_ = 96, ppiY_ = 96;
    int frame_ = 0;
    int frameCount_ = -1;
    quint16 frameLeft_ = 0, frameTop_ = 0, frameWidth_ = 0, frameHeight_ = 0;
    quint16 screenWidth_ = 0, screenHeight_ = 0;
};

// GIF frame beginnings: 21 F9 04 with 2C eight bytes on and ten bytes left.
int CountGifFrames(const QByteArray& data);

// Everything from "data:image/" on; true with the payload when one of the ten prefixes follows.
bool ParseDataImageURL(const QString& text, QString& payload);
// The base64 payload's bytes (characters outside the alphabet skipped).
QByteArray DecodeBase64Payload(const QString& payload);
// The payload of a data address into a new file of our temporary folder
// (no extension); false (no file) when the text is none or too long.
bool DecodeDataImageURLToTempFile(const QString& text, QString& fileName);
// An extension-less file of a known kind becomes a copy with the kind's
// extension in our temporary folder; the input is deleted only when it is a
// file this program made there. Other files come back unchanged.
void ConvertExtensionlessPicture(const QString& fileName, QString& result);
// True for a file below our temporary folder.
bool IsOwnTempFile(const QString& fileName);
// A picture file or data address into an image; our temporary files are
// deleted afterwards. Raises EPictureError (empty text when nothing loads).
QImage LoadPictureFile(const QString& fileName);
// The same through a TIPicture, for sources named by documents.
void LoadIPictureFromSource(const QString& source, TIPicture& picture);
