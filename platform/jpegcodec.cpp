// JPEG encoding and decoding through libjpeg-turbo, with size limits and scaling.
#include "platform/jpegcodec.h"

#include <QImage>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/heap.h"
#include "platform/imagereading.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr) {}

} // namespace

bool IsJpegBytes(const QByteArray& bytes)
{
    return bytes.size() >= 4 && quint8(bytes.at(0)) == 0xFF && quint8(bytes.at(1)) == 0xD8 &&
           quint8(bytes.at(2)) == 0xFF;
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        return QByteArray();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

namespace {

struct DecodeErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool endedEarly = false;
    bool strict = false;     // every warning counts as damage
};

void OnDecodeError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<DecodeErrors*>(info->err)->jump, 1);
}

// Called for every row of blocks while the scans are read: a scan beyond the
// limit ends the decode as damage.
void OnDecodeProgress(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        info->err->error_exit(info);
}

// Warnings are ignored except the one of data that end before the picture does. A
// warning that counts as damage ends the decode at once: a progressive picture would
// otherwise read all its scans into memory for every block before the damage shows.
void OnDecodeMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<DecodeErrors*>(info->err);
    if (level < 0 && (errors->strict || errors->base.msg_code == JWRN_JPEG_EOF)) {
        errors->endedEarly = true;
        info->err->error_exit(info);
    }
}


// The header: false when it does not read. No C++ object lives across the jump.
bool ReadJpegHeader(jpeg_decompress_struct& info, DecodeErrors& errors)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_read_header(&info, TRUE);
    return true;
}

// The scan lines into the image's rows; CMYK goes through `row` (4 bytes a pixel).
bool ReadJpegLines(jpeg_decompress_struct& info, DecodeErrors& errors, unsigned char* bits, qsizetype stride,
                   bool cmyk, unsigned char* row)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height && !errors.endedEarly) {
        auto* line = reinterpret_cast<QRgb*>(bits + stride * qsizetype(info.output_scanline));
        JSAMPROW target = cmyk ? row : reinterpret_cast<JSAMPROW>(line);
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted.
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const unsigned char* p = row + x * 4;
                const int k = p[3];
                line[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            }
        }
    }
    if (errors.endedEarly)
        return false;
    jpeg_finish_decompress(&info);
    return !errors.endedEarly;
}

struct JpegMarkers {
    int scans = 0;
    bool ended = false;   // the end of image marker reached
};

// The markers walked from the start of image: scans counted until they are above
// `stopAbove`, and whether the end of image comes before the data end.
JpegMarkers WalkJpegMarkers(const QByteArray& bytes, int stopAbove)
{
    JpegMarkers walk;
    int& scans = walk.scans;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype at = 2;   // after the start of image
    while (at + 1 < n) {
        const auto* mark = static_cast<const unsigned char*>(std::memchr(p + at, 0xFF, size_t(n - at)));
        if (!mark)
            break;
        at = mark - p;
        if (at + 1 >= n)
            break;
        const unsigned char code = p[at + 1];
        if (code == 0xFF) {   // fill byte before a marker
            ++at;
            continue;
        }
        // a stuffed zero or a restart inside scan data, TEM, or a marker without length
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
            at += 2;
            continue;
        }
        if (code == 0xD9) {   // end of image
            walk.ended = true;
            break;
        }
        if (at + 3 >= n)
            break;
        if (code == 0xDA && ++scans > stopAbove)
            break;
        // the segment's length covers its header; scan data after a scan header is walked byte by byte
        at += 2 + ((qsizetype(p[at + 2]) << 8) | p[at + 3]);
    }
    return walk;
}

} // namespace

int CountJpegScans(const QByteArray& bytes, int stopAbove)
{
    return WalkJpegMarkers(bytes, stopAbove).scans;
}

qint64 JpegDecodeWork(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return 0;
    jpeg_decompress_struct info{};
    DecodeErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnDecodeError;
    errors.base.emit_message = OnDecodeMessage;
    errors.base.output_message = OnMessage;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    const bool read = ReadJpegHeader(info, errors);
    const qint64 pixels = read ? qint64(info.image_width) * qint64(info.image_height) : 0;
    jpeg_destroy_decompress(&info);
    // the count stops above the scan limit: such a picture does not decode at all
    return pixels > 0 ? pixels * std::max(1, CountJpegScans(bytes, kMaxJpegScans)) : 0;
}

namespace {

TJpegDecode Decode(const QByteArray& bytes, QImage& image, qint64 maxPixels, QSize target, bool strict)
{
    image = QImage();
    if (bytes.size() < 4)
        return TJpegDecode::Invalid;
    jpeg_decompress_struct info{};
    DecodeErrors errors{};
    errors.strict = strict;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnDecodeError;
    errors.base.emit_message = OnDecodeMessage;
    errors.base.output_message = OnMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnDecodeProgress;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    struct Destroy {
        jpeg_decompress_struct& i;
        ~Destroy() { jpeg_destroy_decompress(&i); }
    } destroy{info};
    if (!ReadJpegHeader(info, errors))
        return TJpegDecode::Invalid;
    // Too many scans are refused here at once; the progress check holds the limit while decoding.
    // Data that end before the end of image end the decode as damage once libjpeg reaches
    // their end, after it took the coefficient memory of every block: refused here first.
    const JpegMarkers markers = WalkJpegMarkers(bytes, kMaxJpegScans);
    const int scans = markers.scans;
    if (scans > kMaxJpegScans || !markers.ended)
        return TJpegDecode::Invalid;
    info.progress = &progress;
    if (info.image_width == 0 || info.image_height == 0)
        return TJpegDecode::Invalid;
    const qint64 pixels = qint64(info.image_width) * qint64(info.image_height);
    const qint64 work = pixels * std::max(1, scans);
    if (pixels > maxPixels || info.image_width > 65500 || info.image_height > 65500 || work > kMaxJpegWork)
        return TJpegDecode::TooLarge;
    CountPictureWork(work);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    info.scale_num = info.scale_denom = 1;
    if (target.width() > 0 && target.height() > 0) {
        // the smallest of the scales 1/8 .. 8/8 that is not below the fitted size
        const double fit = std::min(double(target.width()) / info.image_width,
                                    double(target.height()) / info.image_height);
        unsigned m = 1;
        while (m < 8 && m < fit * 8)
            ++m;
        info.scale_num = m;
        info.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&info);
    QImage out(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out.isNull())
        return TJpegDecode::TooLarge;
    // Every pixel is written once: large pages spare a page fault for each 4 KB.
    UseLargePages(out.bits(), size_t(out.sizeInBytes()));
    std::vector<unsigned char> row(cmyk ? size_t(info.image_width) * 4 : 0);
    if (!ReadJpegLines(info, errors, out.bits(), out.bytesPerLine(), cmyk, row.data()))
        return TJpegDecode::Invalid;
    image = out;
    return TJpegDecode::Ok;
}

} // namespace

TJpegDecode DecodeJpeg(const QByteArray& bytes, QImage& image, qint64 maxPixels, QSize target)
{
    return Decode(bytes, image, maxPixels, target, false);
}

TJpegDecode DecodeJpegScaled(const QByteArray& bytes, QImage& image, QSize target, qint64 maxPixels)
{
    return Decode(bytes, image, maxPixels, target, true);
}
