// Fitting a picture into a box, and sharpening it.
#include "longtext/pictures/picturefit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/resample.h"
#include "platform/jpegcodec.h"

// Computes the size a picture takes in a box, scales it to that size and sharpens pictures in
// memory or on disk. FitPictureToBox takes its size from FitSize, resamples and then optionally
// passes the result through Sharpen. SharpenFile puts the same filter between decoding a file and
// replacing it.
QSize FitSize(int width, int height, int maxWidth, int maxHeight)
{
    // The default QSize is invalid, which FitPictureToBox tests before it resamples.
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0)
        return {};
    // A ratio above 1 means that the side is too long for the box. For 1000 x 333 in 300 x 300 the
    // ratios are 3.33 and 1.11, so the width becomes 300 and the height 99.9 is cut to 99.
    const double rx = double(width) / maxWidth, ry = double(height) / maxHeight;
    const bool shrinks = rx > 1 || ry > 1;
    auto side = [shrinks](double v) { return std::max(1, int(shrinks ? std::trunc(v) : std::nearbyint(v))); };
    if (rx > ry)
        return {maxWidth, side(height / rx)};
    return {side(width / ry), maxHeight};
}

QImage FitPictureToBox(const QImage& image, int maxWidth, int maxHeight, bool sharpen, bool* sharpened)
{
    if (sharpened)
        *sharpened = false;
    const QSize size = FitSize(image.width(), image.height(), maxWidth, maxHeight);
    if (!size.isValid())
        return {};
    QImage fitted = ResampleImage(image, size.width(), size.height(), sfLanczos);
    if (sharpen) {
        fitted = Sharpen(fitted);
        if (sharpened)
            *sharpened = true;
    }
    return fitted;
}

QImage Sharpen(const QImage& image)
{
    if (image.width() < 3 || image.height() < 3)
        return image;
    const QImage in = image.convertToFormat(QImage::Format_ARGB32);
    // Reading from one image and writing to another keeps sharpened pixels out of their
    // neighbours' sums; the copy also supplies the border.
    QImage out = in.copy();
    const int w = in.width(), h = in.height();
    for (int y = 1; y < h - 1; ++y) {
        const auto* up = reinterpret_cast<const QRgb*>(in.constScanLine(y - 1));
        const auto* mid = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        const auto* down = reinterpret_cast<const QRgb*>(in.constScanLine(y + 1));
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 1; x < w - 1; ++x) {
            int rgb[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int shift = 16 - 8 * ch;
                auto v = [shift](QRgb p) { return int((p >> shift) & 0xFF); };
                const int around = v(up[x - 1]) + v(up[x]) + v(up[x + 1]) + v(mid[x - 1]) + v(mid[x + 1]) +
                                   v(down[x - 1]) + v(down[x]) + v(down[x + 1]);
                // The weights add up to 8, so flat areas keep their value. A centre of 100 among
                // neighbours of 90 gives 1600 - 720 = 880, and 110 after the division.
                const int sum = 16 * v(mid[x]) - around;
                rgb[ch] = std::clamp(sum / 8, 0, 255);   // C++ division truncates towards zero
            }
            target[x] = qRgba(rgb[0], rgb[1], rgb[2], 255);
        }
    }
    return out.convertToFormat(image.format());
}

bool TG32Sharper::SharpenFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureBytes)
        return false;
    const QByteArray bytes = f.readAll();
    // Closed before the same file is replaced, which an open handle can prevent on Windows.
    f.close();
    QImage image;
    try {
        image = DecodePictureBytes(bytes);
    } catch (const EPictureError&) {
        // not a picture that can be read: refused, as the callers take an empty result
        return false;
    }
    const QImage sharp = Sharpen(image);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // QSaveFile replaces the original only on commit, so a failure before that leaves it as it
    // was.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // JPEG is recognised by content, whatever the suffix. Otherwise the suffix decides: bmp is
    // written as BMP, anything else as PNG.
    if (IsJpegBytes(bytes)) {
        out.write(EncodeJpeg(sharp, 100));
    } else if (!sharp.save(&out, suffix == QLatin1String("bmp") ? "BMP" : "PNG")) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
