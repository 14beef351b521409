// Drawing routines shared by the flat controls.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include "platform/colors.h"

class QFont;
class QPainter;
class QWidget;

// Drawing routines shared by the flat controls: HSL colour arithmetic,
// 3-D frames, the parent's background behind transparent controls, the
// glyph/caption layout of buttons and the image of a disabled glyph.

// HSL as reals in 0..1.
void RGBtoHSL(TColor color, double& h, double& s, double& l);
TColor HSLtoRGB(double h, double s, double l);

// HSL as integers: H 0..239, S and L 0..240.
constexpr int kHSLRange = 240;
void RGBtoHSLRange(TColor color, int& h, int& s, int& l);
TColor HSLRangeToRGB(int h, int s, int l);

enum class TAdvColorKind { Lighten, Darken };

// A colour derived from `base` by moving its luminance by `percent` (0..100);
// percent 0 returns `fallback` unchanged. System colours are resolved first.
TColor CalcAdvancedColor(TColor base, TColor fallback, int percent, TAdvColorKind kind);

// A 3-D frame `width` pixels thick: top/left edges in `topColor`, bottom/right
// edges in `bottomColor`. On return `rect` is the area inside the frame.
void Frame3D(QPainter& painter, QRect& rect, TColor topColor, TColor bottomColor, int width);

// Paints the part of the parent's background that lies behind `control`
// into `painter` (whose origin is the control's top-left corner).
void DrawParentImage(QWidget* control, QPainter& painter);

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// "<br>" in any case becomes a line break.
QString ReplaceBrTags(const QString& caption);

// Places glyph and caption on a button of the client rectangle. `font` is the
// font the caption is drawn in; `offset` is (0, 0) or (1, 1) while pressed;
// `glyph` may be null. Captions wrap at the client width.
void CalcButtonLayout(const QFont& font, const QRect& client, QPoint offset, const QString& caption,
                      TButtonLayout layout, int margin, int spacing, int numGlyphs, const QImage& glyph,
                      QPoint& glyphPos, QRect& textBounds);

// A 24-bit image with the pixel operations of the flat controls. The alpha
// channel of a loaded image is kept aside and given back on saving, so
// glyphs with transparent backgrounds stay transparent.
class TfcBitmap {
public:
    void LoadFromBitmap(const QImage& source);
    QImage SaveToBitmap() const;
    // Every channel becomes blue div 3 + green div 3 + red div 3.
    void Grey();
    // amount > 0 moves every channel toward 255, amount <= 0 toward 0, by amount/256.
    void Lighten(int amount);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Bytes per row: 3 x width rounded up to a multiple of 4.
    int RowBytes() const { return rowBytes_; }
    // The pixel format of the image last loaded.
    QImage::Format SourceFormat() const { return sourceFormat_; }
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

private:
    int width_ = 0, height_ = 0, rowBytes_ = 0;
    QImage::Format sourceFormat_ = QImage::Format_RGB32;
    QVector<quint8> bits_;     // rows of blue, green, red
    QVector<quint8> alpha_;    // one byte per pixel, empty when the source was opaque
};

// The grey, lightened image of a disabled glyph (grey, then lightened by 90).
QImage CreateDisabledGlyph(const QImage& glyph);

// Small helpers of the flat combo box.
inline quint16 MinWord(quint16 a, quint16 b) { return a < b ? a : b; }
bool RectsIntersect(const QRect& a, const QRect& b);
// The font's text height plus one eighth of it, rounded.
int FontLineHeight(const QFont& font);
