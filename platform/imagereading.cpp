// Qt's picture readers under one process-wide allocation limit, sizes read from headers,
// pictures decoded at the size they are needed.
#include "platform/imagereading.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/jpegcodec.h"

// Smooth scaling converts the whole picture to 32 bits first (200 MB for a 7000 x 7000
// mono picture); pictures of fewer bits a pixel are shrunk a band of rows at a time.
QImage ShrinkPicture(const QImage& source, QSize size)
{
    if (source.depth() >= 32)
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const qint64 sw = source.width(), sh = source.height();
    // about 4 MB of source rows converted at a time
    const qint64 perBand = std::max<qint64>(1, (4LL << 20) / (sw * 4) * size.height() / sh);
    for (int ty = 0; ty < size.height();) {
        const int next = int(std::min<qint64>(size.height(), ty + perBand));
        const int sy = int(ty * sh / size.height());
        const int syEnd = std::max(sy + 1, int(next * sh / size.height()));
        const QImage band = source.copy(0, sy, int(sw), syEnd - sy)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(size.width(), next - ty, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = ty; y < next; ++y)
            std::memcpy(out.scanLine(y), band.constScanLine(y - ty), size_t(size.width()) * 4);
        ty = next;
    }
    return out;
}

namespace {

// Qt's reader scales 32-bit pictures while it reads them; others go through a 32-bit
// copy of the whole picture there.
bool ReaderScalesWell(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

namespace {

std::atomic<qint64> workDone{0};

} // namespace

qint64 PictureWorkDone()
{
    return workDone.load();
}

void CountPictureWork(qint64 work)
{
    workDone += work;
}

qint64 PictureDecodeWork(const QByteArray& bytes)
{
    if (IsJpegBytes(bytes))
        return JpegDecodeWork(bytes);
    const QSize size = ImageHeaderSize(bytes);
    return size.isValid() ? qint64(size.width()) * size.height() * kWholeReadPasses : 0;
}

bool TPictureReadingBudget::Take(const QByteArray& bytes)
{
    const qint64 work = PictureDecodeWork(bytes);
    if (work > kMaxJpegWork) {
        ++costly_;
        return false;
    }
    if (refused_ > 0 || work > budget_ - spent_) {
        ++refused_;
        return false;
    }
    spent_ += work;
    return true;
}

void UseImageReaderLimit()
{
    if (QImageReader::allocationLimit() != kImageReaderLimitMb)
        QImageReader::setAllocationLimit(kImageReaderLimitMb);
}

QSize ImageHeaderSize(const QByteArray& bytes)
{
    QByteArray copy = bytes;   // shares the data; QBuffer wants a non-const array
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return QImageReader(&buf).size();
}

QImage DecodePictureAt(const QByteArray& bytes, QSize size)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty() || qint64(own.width()) * own.height() > kMaxDecodedPixels)
        return QImage();
    size = size.isValid() && !size.isEmpty() ? size.boundedTo(own) : own;
    QImage image;
    if (IsJpegBytes(bytes)) {
        // libjpeg decodes at the eighth at or above the size, once, a picture with warnings
        // as its whole decode takes it. What libjpeg refuses is damaged: no other reader gets it.
        if (DecodeJpeg(bytes, image, kMaxJpegPixels, size) != TJpegDecode::Ok)
            return QImage();
    } else {
        if (size != own && reader.supportsOption(QImageIOHandler::ScaledSize) && ReaderScalesWell(reader.imageFormat()))
            reader.setScaledSize(size);
        UseImageReaderLimit();
        CountPictureWork(qint64(own.width()) * own.height() * kWholeReadPasses);
        if (!reader.read(&image))
            return QImage();
    }
    if (!image.isNull() && image.size() != size)
        image = ShrinkPicture(image, size);
    return image;
}
