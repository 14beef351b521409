// Qt's picture readers under one process-wide allocation limit, sizes read from headers,
// pictures decoded at the size they are needed.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

// Qt's image readers refuse a picture whose pixels would take more than one limit,
// a setting of the whole process. Every reader of ours checks the picture's size from
// its header against its own bound, and sets this one limit before it reads, so what
// one step reads never depends on a limit another step left behind. It holds the
// largest picture taken (50 million pixels) at 8 bytes a pixel (16 bits a channel).
inline constexpr int kImageReaderLimitMb = 382;
void UseImageReaderLimit();

// The picture's size from its header, without decoding it and whatever limit is
// set; invalid when the bytes are no picture Qt reads.
QSize ImageHeaderSize(const QByteArray& bytes);

// The most bytes of one picture taken from outside.
inline constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;
// The most pixels a picture may have to be decoded (from its header, before any pixel memory).
inline constexpr qint64 kMaxDecodedPixels = 50000000;

// The picture bytes decoded at `size` (pixels; at most the picture's own size,
// never above it; the own size when `size` is empty): JPEG scaled while libjpeg
// decodes it (what libjpeg refuses, also a JPEG of more than kMaxJpegScans scans,
// goes to no other reader), other kinds through Qt's reader under the process's
// limit, mono and palette pictures shrunk a band at a time. Null when the bytes do
// not decode or the picture is above kMaxDecodedPixels.
QImage DecodePictureAt(const QByteArray& bytes, QSize size);

// The picture shrunk to `size` smoothly; pictures of fewer than 32 bits a pixel a band
// of rows at a time, never through a 32-bit copy of the whole.
QImage ShrinkPicture(const QImage& source, QSize size);
