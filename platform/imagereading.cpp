// Qt's picture readers under one process-wide allocation limit, and sizes read from headers.
#include "platform/imagereading.h"

#include <QBuffer>
#include <QImageReader>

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
