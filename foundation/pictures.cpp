// Fitting a picture into a box, in colour or grey.
#include "foundation/pictures.h"

#include <QPainter>
#include <cmath>

namespace {

// Scales an image into a box and can turn it grey on the way. Grey images are 8-bit indexed with a
// palette in which entry i is grey level i, so a pixel byte is index and brightness at once. The
// fitted size is worked out first, then the picture is drawn at that size into a 24-bit image.
inline uchar GreyOf(int red, int green, int blue)
{
    // The weights add up to 256, so white gives 65280 >> 8 = 255 and the result fits a byte.
    return static_cast<uchar>((77 * red + 151 * green + 28 * blue) >> 8);
}

QImage GreyTarget(const QSize& size)
{
    QImage grey(size, QImage::Format_Indexed8);
    if (grey.isNull())
        return grey;
    QList<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, i, i);
    grey.setColorTable(palette);
    return grey;
}

// The box size of a graphic by the fitting rule; an invalid size for none.
QSize FittedSize(const QSize& size, int maxHeight, int maxWidth, bool enlarge)
{
    // The larger ratio decides which side fills the box. 300 x 200 in 100 x 100 gives f = 3 and g
    // = 2, so the width is 100 and the height 66.67, cut to 66. Enlarging 30 x 20 into the same
    // box rounds 66.67 to 67.
    const double f = double(size.width()) / maxWidth;
    const double g = double(size.height()) / maxHeight;
    const bool tooLarge = f > 1 || g > 1;
    if (!tooLarge && !enlarge)
        return size;
    auto divided = [tooLarge](double value) {
        return tooLarge ? static_cast<int>(value) : static_cast<int>(std::nearbyint(value));
    };
    if (f > g)
        return QSize(maxWidth, divided(size.height() / f));
    return QSize(divided(size.width() / g), maxHeight);
}

} // namespace

QImage ToGrayImage(const QImage& source)
{
    if (source.isNull())
        return {};
    const int depth = source.depth();
    QImage grey;
    if (depth == 8 && source.format() == QImage::Format_Indexed8) {
        grey = GreyTarget(source.size());
        if (grey.isNull())
            return {};
        // Zeroed, because a colour table may be shorter than 256 entries; pixels beyond its end
        // come out black.
        uchar map[256] = {};
        const QList<QRgb> table = source.colorTable();
        for (int i = 0; i < table.size() && i < 256; ++i)
            map[i] = GreyOf(qRed(table[i]), qGreen(table[i]), qBlue(table[i]));
        for (int y = 0; y < source.height(); ++y) {
            const uchar* in = source.constScanLine(y);
            uchar* out = grey.scanLine(y);
            for (int x = 0; x < source.width(); ++x)
                out[x] = map[in[x]];
        }
        return grey;
    }
    if (depth == 24 || depth == 32) {
        const QImage rgb = source.format() == QImage::Format_RGB888 ? source
                                                                   : source.convertToFormat(QImage::Format_RGB888);
        grey = GreyTarget(source.size());
        if (rgb.isNull() || grey.isNull())
            return {};
        for (int y = 0; y < rgb.height(); ++y) {
            // Fetched anew for each row, since scan lines are padded and do not follow each other
            // without gaps.
            const uchar* in = rgb.constScanLine(y);
            uchar* out = grey.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x, in += 3)
                out[x] = GreyOf(in[0], in[1], in[2]);
        }
        return grey;
    }
    return {};
}

void FitPictureGray(const QImage& graphic, QImage& picture, int maxHeight, int maxWidth, bool gray, bool enlarge)
{
    // Must come before FittedSize, which divides by both box sides.
    if (graphic.isNull() || graphic.width() <= 0 || graphic.height() <= 0 || maxHeight <= 0 || maxWidth <= 0)
        return;
    QImage source = graphic;
    if (gray) {
        // Converted to 24 bits first, so ToGrayImage takes its per-pixel branch whatever the depth
        // of the graphic.
        const QImage drawn = graphic.convertToFormat(QImage::Format_RGB888);
        const QImage grey = ToGrayImage(drawn);
        if (!grey.isNull())
            source = grey;
    }
    const QSize size = FittedSize(source.size(), maxHeight, maxWidth, enlarge);
    // A very thin graphic can shrink to nothing: 1000 x 1 in 100 x 100 gives a height of 0.1, cut
    // to 0.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    QImage result(size, QImage::Format_RGB888);
    if (result.isNull())
        return;
    if (size == source.size()) {
        result = source.convertToFormat(QImage::Format_RGB888);
    } else {
        // A new image has undefined pixels, and white is what shows through transparent parts of
        // the source.
        result.fill(Qt::white);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), source);
    }
    // Assigned only at the end, so the early returns leave the caller's picture untouched.
    picture = result;
}
