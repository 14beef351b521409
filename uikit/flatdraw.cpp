// HSL colour arithmetic, frames, parent backgrounds, button layout and disabled glyphs.
#include "uikit/flatdraw.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// Nearest integer, halves to even.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// Rounds before clamping, so 0.5 gives 127.5 and then 128; the clamp catches values that
// arithmetic pushes slightly outside 0..1.
int Channel(double v) { return std::clamp(RoundEven(v * 255.0), 0, 255); }

// Gives one channel's level from its position on the hue circle, where m1 is the lowest and m2 the
// highest level. HSLtoRGB shifts a hue in 0..1 by at most a third, so a single wrap by 1 brings it
// back into range.
double HueValue(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    // The level climbs from m1 to m2 over the first sixth of the circle, holds m2 up to one half,
    // falls back by two thirds and stays at m1 for the rest.
    if (6 * h < 1)
        return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    return m1;
}
}

void RGBtoHSL(TColor color, double& h, double& s, double& l)
{
    const TColor rgb = ColorToRGB(color);
    const double r = TColorRed(rgb) / 255.0, g = TColorGreen(rgb) / 255.0, b = TColorBlue(rgb) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    // Greys have no hue, and leaving here keeps the divisions below from dividing by zero: d is 0
    // for each grey, and black and white would also zero a saturation divisor.
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    const double d = mx - mn;
    // The spread is divided by the widest spread possible at this lightness, which keeps s within
    // 0..1. At l = 0.5 both divisors are 1, so the two branches meet.
    s = l >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The exact comparison works because mx is a copy of one of the three values. Only the red
    // branch can go negative: magenta (255, 0, 255) gives -1, then -1/6, and the final wrap makes
    // it 5/6.
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h /= 6;
    if (h < 0)
        h += 1;
}

TColor HSLtoRGB(double h, double s, double l)
{
    if (s == 0) {
        const int v = Channel(l);
        return RGBToTColor(v, v, v);
    }
    // m2 and m1 lie equally far above and below l. With h = 0, s = 1 and l = 0.5 they are 1 and 0,
    // and sampling the circle a third apart gives red 255, green 0 and blue 0.
    const double m2 = l > 0.5 ? l + s - l * s : l * (1 + s);
    const double m1 = 2 * l - m2;
    return RGBToTColor(Channel(HueValue(m1, m2, h + 1.0 / 3.0)), Channel(HueValue(m1, m2, h)),
                       Channel(HueValue(m1, m2, h - 1.0 / 3.0)));
}

void RGBtoHSLRange(TColor color, int& h, int& s, int& l)
{
    double hr = 0, sr = 0, lr = 0;
    RGBtoHSL(color, hr, sr, lr);
    // Hue is scaled by 239 and the others by 240, and HSLRangeToRGB must divide by the same
    // numbers. Orange (255, 128, 0) becomes 20, 240, 120.
    h = RoundEven(hr * (kHSLRange - 1));
    s = RoundEven(sr * kHSLRange);
    l = RoundEven(lr * kHSLRange);
}

TColor HSLRangeToRGB(int h, int s, int l)
{
    return HSLtoRGB(h / double(kHSLRange - 1), s / double(kHSLRange), l / double(kHSLRange));
}

TColor CalcAdvancedColor(TColor base, TColor fallback, int percent, TAdvColorKind kind)
{
    if (percent == 0)
        return fallback;
    int h = 0, s = 0, l = 0;
    RGBtoHSLRange(ColorToRGB(base), h, s, l);
    // Both kinds start from the raised value, and percent counts steps of the 0..240 scale. Grey
    // 128 has l = 120, raised to 130: Lighten by 20 gives 150 and grey 159, Darken by 20 gives 110
    // and grey 117.
    l += 10;
    // Lightening never lowers the luminance: the cap is the top of the scale.
    if (kind == TAdvColorKind::Lighten)
        l = std::min(kHSLRange, l + percent);
    else
        l = std::max(0, l - percent);
    return HSLRangeToRGB(h, s, l);
}

void Frame3D(QPainter& painter, QRect& rect, TColor topColor, TColor bottomColor, int width)
{
    const QColor top = ToQColor(topColor), bottom = ToQColor(bottomColor);
    // Exclusive right/bottom edges, pulled in by one pixel.
    int left = rect.left(), t = rect.top();
    int right = rect.left() + rect.width() - 1, btm = rect.top() + rect.height() - 1;
    for (int i = 0; i < width; ++i) {
        // Stops once the rings have met in the middle, so a frame thicker than half the rectangle
        // does not paint inverted edges.
        if (right < left || btm < t)
            break;
        // Bottom-left to top-left to top-right (end point excluded).
        painter.fillRect(QRect(QPoint(left, t), QPoint(left, btm)), top);
        if (right > left)
            painter.fillRect(QRect(QPoint(left, t), QPoint(right - 1, t)), top);
        // Top-right to bottom-right to one left of bottom-left (end point excluded).
        if (btm > t)
            painter.fillRect(QRect(QPoint(right, t), QPoint(right, btm - 1)), bottom);
        // Painted last, so the bottom-left corner pixel, first filled with the top colour, ends in
        // the bottom colour. The order of the fills matters here.
        painter.fillRect(QRect(QPoint(left, btm), QPoint(right, btm)), bottom);
        ++left;
        ++t;
        --right;
        --btm;
    }
    // Shrinks by the full width even if the loop stopped early. A 20x10 rectangle with width 2
    // leaves 16x6; a 3x3 one leaves an invalid QRect.
    rect = QRect(QPoint(rect.left() + width, rect.top() + width),
                 QPoint(rect.right() - width, rect.bottom() - width));
}

void DrawParentImage(QWidget* control, QPainter& painter)
{
    if (!control || !control->parentWidget())
        return;
    QWidget* parent = control->parentWidget();
    try {
        painter.save();
        // This is in the parent's coordinates; subtracting the control's position turns it into
        // the painter's. A 50x20 control at (-5, 10) in a large enough parent has (0, 10) 45x20
        // behind it, drawn from (5, 0).
        const QRect behind = control->geometry().intersected(parent->rect());
        if (!behind.isEmpty()) {
            painter.setClipRect(QRect(behind.topLeft() - control->pos(), behind.size()), Qt::IntersectClip);
            // Without the DrawChildren flag the parent's children are left out, and so is this
            // control, which would otherwise be asked to paint itself again.
            parent->render(&painter, behind.topLeft() - control->pos(), QRegion(behind),
                           QWidget::DrawWindowBackground);
        }
        painter.restore();
    } catch (const std::exception&) {
        // while painting, where no box may open: the background behind stays undrawn
        painter.restore();
    }
}

QString ReplaceBrTags(const QString& caption)
{
    QString text = caption;
    // Only the exact four-character tag is replaced. CalcButtonLayout measures the replaced text,
    // so the caption has to be drawn with the same replacement to fit its bounds.
    text.replace(QLatin1String("<br>"), QLatin1String("\n"), Qt::CaseInsensitive);
    return text;
}

void CalcButtonLayout(const QFont& font, const QRect& client, QPoint offset, const QString& caption,
                      TButtonLayout layout, int margin, int spacing, int numGlyphs, const QImage& glyph,
                      QPoint& glyphPos, QRect& textBounds)
{
    const QPoint clientSize(client.width(), client.height());
    QPoint glyphSize(0, 0);
    // The image is a strip of numGlyphs pictures side by side, so one picture's width counts; max
    // keeps a count of 0 from dividing by zero.
    if (!glyph.isNull())
        glyphSize = QPoint(glyph.width() / std::max(1, numGlyphs), glyph.height());

    QPoint textSize(0, 0);
    textBounds = QRect(0, 0, 0, 0);
    if (!caption.isEmpty()) {
        const QFontMetrics fm(font);
        // The zero height is no limit: the result grows downward with the wrapped lines, while the
        // client width sets where they wrap.
        const QRect measured =
            fm.boundingRect(QRect(0, 0, client.width(), 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                            ReplaceBrTags(caption));
        textSize = QPoint(measured.width(), measured.height());
        textBounds = QRect(0, 0, textSize.x(), textSize.y());
    }

    QPoint textPos(0, 0);
    // Only the axis across the layout is centred here; the switch below sets the other one. An odd
    // remainder rounds up, so 5 spare pixels put 3 in front.
    if (layout == blGlyphLeft || layout == blGlyphRight) {
        glyphPos.setY((clientSize.y() - glyphSize.y() + 1) / 2);
        textPos.setY((clientSize.y() - textSize.y() + 1) / 2);
    } else {
        glyphPos.setX((clientSize.x() - glyphSize.x() + 1) / 2);
        textPos.setX((clientSize.x() - textSize.x() + 1) / 2);
    }

    // With only one of the two present there is no gap to share, and this also turns an automatic
    // spacing of -1 into 0 before the margin is worked out.
    if (textSize.x() == 0 || glyphSize.x() == 0)
        spacing = 0;

    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    const int client1 = horizontal ? clientSize.x() : clientSize.y();
    const int glyph1 = horizontal ? glyphSize.x() : glyphSize.y();
    const int text1 = horizontal ? textSize.x() : textSize.y();
    // -1 means automatic. For client 100, glyph 16 and text 40: both automatic give 14 and 14;
    // spacing 4 gives margin 20; margin 10 gives spacing 17, which centres the text in the
    // remaining space.
    if (margin == -1) {
        if (spacing == -1) {
            margin = (client1 - glyph1 - text1) / 3;
            spacing = margin;
        } else {
            margin = (client1 - (glyph1 + spacing + text1) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = ((client1 - (margin + glyph1)) - text1) / 2;
    }

    switch (layout) {
    case blGlyphLeft:
        glyphPos.setX(margin);
        textPos.setX(glyphPos.x() + glyphSize.x() + spacing);
        break;
    case blGlyphRight:
        glyphPos.setX(clientSize.x() - margin - glyphSize.x());
        textPos.setX(glyphPos.x() - spacing - textSize.x());
        break;
    case blGlyphTop:
        glyphPos.setY(margin);
        textPos.setY(glyphPos.y() + glyphSize.y() + spacing);
        break;
    case blGlyphBottom:
        glyphPos.setY(clientSize.y() - margin - glyphSize.y());
        textPos.setY(glyphPos.y() - spacing - textSize.y());
        break;
    }

    // Up to here positions count from the client's corner; this moves them into the coordinates
    // the client rectangle is given in.
    glyphPos += client.topLeft() + offset;
    textBounds.translate(textPos + client.topLeft() + QPoint(offset.x(), offset.x()));
}

void TfcBitmap::LoadFromBitmap(const QImage& source)
{
    width_ = std::max(0, source.width());
    height_ = std::max(0, source.height());
    // Five pixels take 15 bytes and are padded to 16, so rows must be reached through rowBytes_,
    // whereas alpha_ has no padding and is indexed by width_.
    rowBytes_ = (3 * width_ + 3) / 4 * 4;
    sourceFormat_ = source.format();
    bits_.fill(0, rowBytes_ * height_);
    alpha_.clear();
    if (source.isNull())
        return;
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    // Asked of the source, since the ARGB32 copy has an alpha channel in any case.
    const bool alpha = source.hasAlphaChannel();
    if (alpha)
        alpha_.fill(255, width_ * height_);
    for (int y = 0; y < height_; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        quint8* out = bits_.data() + y * rowBytes_;
        for (int x = 0; x < width_; ++x) {
            out[3 * x] = quint8(qBlue(in[x]));
            out[3 * x + 1] = quint8(qGreen(in[x]));
            out[3 * x + 2] = quint8(qRed(in[x]));
            if (alpha)
                alpha_[y * width_ + x] = quint8(qAlpha(in[x]));
        }
    }
}

QImage TfcBitmap::SaveToBitmap() const
{
    if (width_ == 0 || height_ == 0)
        return QImage();
    QImage out(width_, height_, alpha_.isEmpty() ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    for (int y = 0; y < height_; ++y) {
        const quint8* in = bits_.constData() + y * rowBytes_;
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            const int a = alpha_.isEmpty() ? 255 : alpha_[y * width_ + x];
            line[x] = qRgba(in[3 * x + 2], in[3 * x + 1], in[3 * x], a);
        }
    }
    return out;
}

void TfcBitmap::Grey()
{
    for (int y = 0; y < height_; ++y) {
        quint8* p = bits_.data() + y * rowBytes_;
        for (int x = 0; x < width_; ++x, p += 3) {
            // Each channel is divided before adding, which keeps the sum within a byte but drops
            // remainders: 200, 100, 50 gives 66 + 33 + 16 = 115.
            const quint8 v = quint8(p[0] / 3 + p[1] / 3 + p[2] / 3);
            p[0] = p[1] = p[2] = v;
        }
    }
}

void TfcBitmap::Lighten(int amount)
{
    for (int y = 0; y < height_; ++y) {
        quint8* p = bits_.data() + y * rowBytes_;
        for (int i = 0; i < 3 * width_; ++i) {
            const int c = p[i];
            // Integer steps toward the end of the range: with amount 90, 0 becomes 89, 115 becomes
            // 164 and 255 stays. The clamp matters for amounts beyond 256 either way.
            const int v = amount > 0 ? c + (255 - c) * amount / 256 : c - c * std::abs(amount) / 256;
            p[i] = quint8(std::clamp(v, 0, 255));
        }
    }
}

TColor TfcBitmap::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const quint8* p = bits_.constData() + y * rowBytes_ + 3 * x;
    return RGBToTColor(p[2], p[1], p[0]);
}

void TfcBitmap::SetPixel(int x, int y, TColor color)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    quint8* p = bits_.data() + y * rowBytes_ + 3 * x;
    // Channels are read from the colour as it stands, without ColorToRGB, and the pixel's alpha
    // stays as loaded.
    p[0] = quint8(TColorBlue(color));
    p[1] = quint8(TColorGreen(color));
    p[2] = quint8(TColorRed(color));
}

QImage CreateDisabledGlyph(const QImage& glyph)
{
    TfcBitmap bitmap;
    bitmap.LoadFromBitmap(glyph);
    // Greying first makes the lightening act on one common level, so black ends at 89. Alpha is
    // untouched, and a null glyph comes back as a null image.
    bitmap.Grey();
    bitmap.Lighten(90);
    return bitmap.SaveToBitmap();
}

bool RectsIntersect(const QRect& a, const QRect& b)
{
    return a.intersects(b);
}

int FontLineHeight(const QFont& font)
{
    const int h = QFontMetrics(font).height();
    // Dividing by 8.0 keeps the fraction for rounding: height 20 adds 2 (2.5 to even), 28 adds 4.
    return h + RoundEven(h / 8.0);
}
