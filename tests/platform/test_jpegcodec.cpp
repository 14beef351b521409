// Tests that JPEG pictures decode, whole and scaled, to the library's own pixels, and that
// pictures with more scans than real ones are refused.
#include <gtest/gtest.h>

#include "platform/imagereading.h"
#include "platform/jpegcodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "support/progressivejpeg.h"
#include "support/testsupport.h"

namespace {

// A picture with detail: a gradient crossed by dark lines.
QImage Detailed(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(20, 20, 20));
    for (int i = 0; i < w; i += 37)
        p.drawLine(i, 0, w - i, h);
    return img;
}

// libjpeg-turbo's own decode at scale/8 into 32-bit pixels (B, G, R, 255).
std::vector<unsigned char> LibraryDecode(const QByteArray& jpeg, unsigned scale, int& width, int& height)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = scale;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    width = int(info.output_width);
    height = int(info.output_height);
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + size_t(width) * 4 * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

} // namespace

// Small pictures and ones large enough for large pages (odd sizes too), whole and
// scaled: every row as the library itself decodes it.
TEST(JpegCodec, DecodedPixelsAreTheLibrarys)
{
    const struct {
        int width, height;
        QSize target;    // none: the whole picture
        unsigned scale;  // the scale/8 it decodes at
    } cases[] = {
        {64, 48, {}, 8},
        {1024, 1024, {}, 8},
        {2401, 1803, {}, 8},
        {2401, 1803, {1200, 1200}, 4},
    };
    QByteArray jpeg;
    QSize encoded;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.target.width());
        if (encoded != QSize(c.width, c.height)) {
            encoded = QSize(c.width, c.height);
            jpeg = EncodeJpeg(Detailed(c.width, c.height), 90);
        }
        QImage image;
        ASSERT_EQ(c.target.isValid() ? DecodeJpegScaled(jpeg, image, c.target) : DecodeJpeg(jpeg, image),
                  TJpegDecode::Ok);
        int width = 0, height = 0;
        const std::vector<unsigned char> expected = LibraryDecode(jpeg, c.scale, width, height);
        ASSERT_EQ(image.size(), QSize(width, height));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < height; ++y)
            differing += std::memcmp(image.constScanLine(y), expected.data() + size_t(width) * 4 * y,
                                     size_t(width) * 4) != 0;
        EXPECT_EQ(differing, 0);
    }
}

// Progressive pictures: a real one decodes; repeated scans up to the limit decode,
// more are refused as damage on both decoders (each scan is a pass over every block:
// 2,000 scans of 7000 x 7000 took seconds); scan headers inside a comment do not count.
// Within the scan limit, pixels × scans above the work limit are refused before any
// decoding (256 scans of 7000 x 7000 took seconds as well).
TEST(JpegCodec, PicturesWithMoreScansThanRealOnesAreRefused)
{
    QByteArray progressive;
    {
        QBuffer buf(&progressive);
        buf.open(QIODevice::WriteOnly);
        QImageWriter writer(&buf, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(Detailed(300, 200)));
    }
    // a comment of scan headers before the picture's own
    QByteArray comment;
    for (int i = 0; i < 400; ++i)
        comment += QByteArray("\xFF\xDA\x00\x08", 4);
    QByteArray commented = EncodeJpeg(Detailed(64, 48), 90);
    commented.insert(2, QByteArray("\xFF\xFE", 2) + char((comment.size() + 2) >> 8) +
                            char((comment.size() + 2) & 0xFF) + comment);
    const struct {
        const char* name;
        QByteArray bytes;
        int scans;
        TJpegDecode result;
    } cases[] = {
        {"written progressive", progressive, -1, TJpegDecode::Ok},
        {"baseline with scan headers in a comment", commented, 1, TJpegDecode::Ok},
        {"the limit", progressivejpeg::Make(64, 64, kMaxJpegScans - 1), kMaxJpegScans, TJpegDecode::Ok},
        {"one above", progressivejpeg::Make(64, 64, kMaxJpegScans), kMaxJpegScans + 1, TJpegDecode::Invalid},
        {"2,000 scans of 7000 x 7000", progressivejpeg::Make(7000, 7000, 2000), kMaxJpegScans + 1,
         TJpegDecode::Invalid},
        // pixels × scans: 5 million pixels take 160 scans, 49 million not the 256 of the scan limit
        {"pixels × scans at the work limit", progressivejpeg::Make(2000, 2500, 159), 160, TJpegDecode::Ok},
        {"one scan more", progressivejpeg::Make(2000, 2500, 160), 161, TJpegDecode::TooLarge},
        {"7000 x 7000 at the scan limit", progressivejpeg::Make(7000, 7000, kMaxJpegScans - 1), kMaxJpegScans,
         TJpegDecode::TooLarge},
        // data that end before the end of image: refused before libjpeg takes memory for every block
        {"7000 x 7000 ending in its first scan (fuzzer)",
         testsupport::ReadFile(testsupport::FixturePath("fuzz/picture/jpeg-7000-ending-in-its-first-scan.jpg")), 1,
         TJpegDecode::Invalid},
        {"7000 x 7000 ending in its third scan", progressivejpeg::Make(7000, 7000, 3).left(95842 + 100), 3,
         TJpegDecode::Invalid},
        {"ending after its last scan", progressivejpeg::Make(64, 64, 3).chopped(2), 4, TJpegDecode::Invalid},
        {"baseline ending after its scan", EncodeJpeg(Detailed(64, 48), 90).chopped(2), 1, TJpegDecode::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scans >= 0)
            EXPECT_EQ(CountJpegScans(c.bytes), c.scans);
        else
            EXPECT_GT(CountJpegScans(c.bytes), 2);
        const qint64 work = JpegDecodeWork(c.bytes);
        if (c.scans >= 0 && c.scans <= kMaxJpegScans)
            EXPECT_EQ(work, qint64(ImageHeaderSize(c.bytes).width()) * ImageHeaderSize(c.bytes).height() * c.scans);
        // a decode takes on the work it reads from the header, a refused one none
        const qint64 before = PictureWorkDone();
        QImage whole, scaled;
        EXPECT_EQ(DecodeJpeg(c.bytes, whole), c.result);
        EXPECT_EQ(DecodeJpegScaled(c.bytes, scaled, QSize(32, 32)), c.result);
        EXPECT_EQ(whole.isNull(), c.result != TJpegDecode::Ok);
        EXPECT_EQ(scaled.isNull(), c.result != TJpegDecode::Ok);
        EXPECT_EQ(PictureWorkDone() - before, c.result == TJpegDecode::Ok ? 2 * work : 0);
        EXPECT_LE(PictureWorkDone() - before, 2 * kMaxJpegWork);
    }
}

// A picture damaged in its first scan (the data stop, then the end of image): the
// tolerant decode fills the rest and shows it; the strict one refuses it; drawn smaller
// it is decoded once, at the scale.
TEST(JpegCodec, ADamagedPictureCostsOneDecode)
{
    const QByteArray damaged =
        testsupport::ReadFile(testsupport::FixturePath("fuzz/picture/jpeg-7000-ending-in-its-first-scan.jpg")) +
        QByteArray("\xFF\xD9", 2);
    QImage whole, scaled;
    ASSERT_EQ(DecodeJpeg(damaged, whole), TJpegDecode::Ok);
    EXPECT_EQ(whole.size(), QSize(7000, 7000));
    EXPECT_EQ(DecodeJpegScaled(damaged, scaled, QSize(700, 700)), TJpegDecode::Invalid);
    EXPECT_TRUE(scaled.isNull());

    // drawn smaller it is decoded once, at the scale, and shows as the whole decode does
    const qint64 before = PictureWorkDone();
    const QImage drawn = DecodePictureAt(damaged, QSize(700, 700));
    EXPECT_EQ(drawn.size(), QSize(700, 700));
    EXPECT_EQ(PictureWorkDone() - before, JpegDecodeWork(damaged));
    EXPECT_EQ(drawn.pixel(350, 350), whole.pixel(3500, 3500));
}
