// JPEG encoding and (scaled) decoding through libjpeg-turbo.
#pragma once
#include <QByteArray>
#include <QSize>

class QImage;

// JPEG encoding through libjpeg-turbo: the image as 24-bit RGB at the quality
// (1 to 100); empty for a null image or when the library reports an error.
QByteArray EncodeJpeg(const QImage& image, int quality);

// The largest JPEG the decoder takes (pixels, from the header before any pixel memory).
inline constexpr qint64 kMaxJpegPixels = 50000000;

// The most scans the decoder takes: real progressive pictures have a few dozen at most,
// each scan costs a pass over every block, so more are refused as damage.
inline constexpr int kMaxJpegScans = 256;

// The most work the decoder takes on for one picture, in pixels × scans: the largest
// picture with 16 scans, a smaller one with more (up to kMaxJpegScans).
inline constexpr qint64 kMaxJpegWork = kMaxJpegPixels * 16;

// True for JPEG bytes (their start of image and a marker).
bool IsJpegBytes(const QByteArray& bytes);

enum class TJpegDecode { Ok, Invalid, TooLarge };

// The scans of JPEG bytes, counted from their markers without decoding; the count
// stops once it is above `stopAbove`.
int CountJpegScans(const QByteArray& bytes, int stopAbove = kMaxJpegScans);

// The work of decoding JPEG bytes, pixels × scans (at least one), from the header
// and markers without decoding; 0 when the header does not read.
qint64 JpegDecodeWork(const QByteArray& bytes);

// JPEG decoding through libjpeg-turbo into a 32-bit RGB image. Data that end
// early, do not decode or hold more than kMaxJpegScans scans answer Invalid (never a
// half-grey picture); a picture above `maxPixels` or whose work is above kMaxJpegWork
// answers TooLarge before any pixel memory is taken. With a target size the picture
// is decoded scaled as DecodeJpegScaled does, its other warnings ignored as whole.
TJpegDecode DecodeJpeg(const QByteArray& bytes, QImage& image, qint64 maxPixels = kMaxJpegPixels,
                       QSize target = QSize());

// As DecodeJpeg, but any warning of the library counts as damage (Invalid), and with
// a target size the picture is decoded at the smallest scale of 1/8 .. 8/8 whose
// size is not below the target fitted with its aspect.
TJpegDecode DecodeJpegScaled(const QByteArray& bytes, QImage& image, QSize target,
                             qint64 maxPixels = kMaxJpegPixels);
