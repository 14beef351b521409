// Qt's picture readers under one process-wide allocation limit, sizes read from headers,
// pictures decoded at the size they are needed.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

#include "platform/jpegcodec.h"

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

// The work of decoding picture bytes, from their header only, in pixel passes: a JPEG
// passes over its pixels once a scan; a picture Qt reads is read whole and costs about
// as much as kWholeReadPasses scans of a JPEG of its size. 0 when the bytes are no picture.
inline constexpr int kWholeReadPasses = 8;
qint64 PictureDecodeWork(const QByteArray& bytes);

// The work the decoders took on since the start of the process, in pixel passes.
qint64 PictureWorkDone();
void CountPictureWork(qint64 work);

// The most work one reading of a document (opening or pasting a text) spends on its
// pictures: two of the costliest a JPEG may be (a few seconds).
inline constexpr qint64 kMaxReadingPictureWork = 2 * kMaxJpegWork;

// The pictures of one reading: each is taken while the work of all taken so far fits
// the budget; a picture that would go over it is refused, and so is every later one,
// so that what is left out is the end of the text. A picture whose own work is above
// the limit of one (kMaxJpegWork) is refused apart and costs the budget nothing.
class TPictureReadingBudget {
public:
    explicit TPictureReadingBudget(qint64 budget = kMaxReadingPictureWork) : budget_(budget) {}
    // False when the picture is refused (counted by reason).
    bool Take(const QByteArray& bytes);
    // Pictures refused as over the budget, and as too costly alone.
    int Refused() const { return refused_; }
    int Costly() const { return costly_; }
    qint64 Spent() const { return spent_; }

private:
    qint64 budget_;
    qint64 spent_ = 0;
    int refused_ = 0;
    int costly_ = 0;
};

// The picture shrunk to `size` smoothly; pictures of fewer than 32 bits a pixel a band
// of rows at a time, never through a 32-bit copy of the whole.
QImage ShrinkPicture(const QImage& source, QSize size);
