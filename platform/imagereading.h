// Qt's picture readers under one process-wide allocation limit, and sizes read from headers.
#pragma once
#include <QByteArray>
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
