// Tests that JPEG pictures decode, whole and scaled, to the library's own pixels.
#include <gtest/gtest.h>

#include "platform/jpegcodec.h"

#include <QImage>
#include <QPainter>
#include <cstring>
#include <vector>

#include <jpeglib.h>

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
