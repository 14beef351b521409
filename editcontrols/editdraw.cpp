// Drawing of edits: text, edges, gradients, bitmaps, tagged text, drop arrows, dates.
#include "editcontrols/editdraw.h"

#include <QApplication>
#include <QDrag>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/formatsettings.h"
#include "foundation/glyphs.h"

// Paints the parts of edit controls through a QPainter and checks or completes the dates and
// numbers typed into them. Text goes through one set of DT_ format bits, which is translated to Qt
// flags in a single place so that measuring and drawing agree. Tagged text is read once by a
// renderer that collects characters into runs and flushes a run before a tag changes font, colour
// or position. The drop markers are small windows kept in a struct owned by the caller; they must
// be created before an update can show them. The number checks share one scanner, and both it and
// the date code take separators from the global format settings.
TColor GradientStartColor = tcolor::clWhite;
TColor GradientEndColor = tcolor::clSilver;

namespace {
// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// DrawGradient relies on this for both colours and band positions.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// Limits to half the int range, so that adding two clamped values, as QRect does with left and
// width, cannot overflow.
int ClampInt(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN / 2, INT_MAX / 2)); }

// Where bits conflict, the first one tested wins: centre over right, vertical centre over bottom,
// single line over word break. Vertical alignment counts only together with DT_SINGLELINE; other
// text starts at the top. DT_NOPREFIX works in reverse: its absence turns mnemonic handling on.
int QtTextFlags(unsigned format)
{
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    return flags;
}

// The text as shown: "&&" becomes "&", a single "&" marks the next character.
QString StripMnemonic(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Skipping the marker and then appending whatever follows handles both cases at once:
        // "&File" gives "File" and "a&&b" gives "a&b". A lone "&" at the very end has nothing to
        // mark and is dropped.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        out += text[i];
    }
    return out;
}

// Width and height of one line of text: its advance and the font's height.
QSize LineExtent(const QFontMetrics& fm, const QString& text, unsigned format)
{
    const QString shown = (format & DT_NOPREFIX) ? text : StripMnemonic(text);
    return QSize(fm.horizontalAdvance(shown), fm.height());
}

// Returns a rectangle at the top left of `rect` with the size the text needs. Word-broken text
// wraps at the width of `rect`; otherwise that width is ignored, and text with line feeds takes
// its widest line and one font height per line.
QRect Measure(const QFontMetrics& fm, const QString& text, const QRect& rect, unsigned format)
{
    const int flags = QtTextFlags(format);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        // The height is practically unlimited so that wrapping alone decides the result, and a
        // width below 1 is raised to 1. Alignment is removed because only the size is used.
        const QRect r = fm.boundingRect(QRect(rect.left(), rect.top(), std::max(1, rect.width()), INT_MAX / 4),
                                        flags & ~int(Qt::AlignVertical_Mask) & ~int(Qt::AlignHorizontal_Mask),
                                        text);
        return QRect(rect.left(), rect.top(), r.width(), r.height());
    }
    if (!text.contains(QLatin1Char('\n')))
        return QRect(rect.topLeft(), LineExtent(fm, text, format));
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, LineExtent(fm, line, format).width());
    return QRect(rect.left(), rect.top(), width, int(lines.size()) * fm.height());
}

QColor SysColor(TColor c) { return ToQColor(c); }

// Both ends are included: x1 = 3 and x2 = 5 fill three pixels. Reversed ends draw nothing, which
// lets callers pass the sides of very small rectangles unchecked.
void HLine(QPainter& p, int x1, int x2, int y, const QColor& c)
{
    if (x2 >= x1)
        p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), c);
}
void VLine(QPainter& p, int x, int y1, int y2, const QColor& c)
{
    if (y2 >= y1)
        p.fillRect(QRect(x, y1, 1, y2 - y1 + 1), c);
}

// A key given as $FFFFFF means the colour of the corner pixel.
QRgb KeyPixel(const QImage& img, TColor key, bool bottomLeft)
{
    // The corner pixel keeps its alpha, while a named key colour comes back opaque.
    // DrawTransparentBitmap uses that difference to recognise a picture that already has
    // transparency.
    if (key == tcolor::clWhite && !img.isNull())
        return img.pixel(0, bottomLeft ? img.height() - 1 : 0);
    return ToQColor(key).rgb();
}

QImage Argb(const QImage& img) { return img.convertToFormat(QImage::Format_ARGB32); }
}

// With DT_CALCRECT nothing is painted: `rect` is replaced by the measured one. Otherwise `rect`
// stays as it is and the result is the height of the text drawn.
int DrawTextRect(QPainter& painter, const QString& text, QRect& rect, unsigned format)
{
    const QFontMetrics fm = painter.fontMetrics();
    if (format & DT_CALCRECT) {
        rect = Measure(fm, text, rect, format);
        return rect.height();
    }
    const int flags = QtTextFlags(format);
    QString shown = text;
    // Only text without line feeds is shortened. The mnemonic flag is passed on so that a "&" that
    // will not be shown does not count towards the width.
    if ((format & DT_END_ELLIPSIS) && !text.contains(QLatin1Char('\n')))
        shown = fm.elidedText(text, Qt::ElideRight, std::max(0, rect.width()), flags & Qt::TextShowMnemonic);
    QRect bounds;
    painter.drawText(rect, flags, shown, &bounds);
    return bounds.height();
}

// Draws up to two one-pixel rings, the outer one first. If both the raised and the sunken bit of a
// ring are set, raised wins. With both rings and all four sides, a 10 by 10 rectangle gets a 10 by
// 10 ring and an 8 by 8 ring inside it.
void DrawEdge(QPainter& painter, const QRect& rect, unsigned edge, unsigned sides)
{
    using namespace tcolor;
    struct Ring { TColor lt, rb; };
    Ring rings[2];
    int count = 0;
    if (edge & BDR_RAISEDOUTER)
        rings[count++] = {cl3DLight, cl3DDkShadow};
    else if (edge & BDR_SUNKENOUTER)
        rings[count++] = {clBtnShadow, clBtnHighlight};
    if (edge & BDR_RAISEDINNER)
        rings[count++] = {clBtnHighlight, clBtnShadow};
    else if (edge & BDR_SUNKENINNER)
        rings[count++] = {cl3DDkShadow, cl3DLight};
    QRect r = rect;
    for (int i = 0; i < count; ++i) {
        if (r.width() <= 0 || r.height() <= 0)
            break;
        const QColor lt = SysColor(rings[i].lt), rb = SysColor(rings[i].rb);
        // Left and top stop one pixel short of their far ends, because the right and bottom lines
        // own the corners where the two colours meet.
        if (sides & BF_LEFT)
            VLine(painter, r.left(), r.top(), r.bottom() - 1, lt);
        if (sides & BF_TOP)
            HLine(painter, r.left(), r.right() - 1, r.top(), lt);
        if (sides & BF_RIGHT)
            VLine(painter, r.right(), r.top(), r.bottom(), rb);
        if (sides & BF_BOTTOM)
            HLine(painter, r.left(), r.right(), r.bottom(), rb);
        // Only the sides that were drawn move inwards, so the second ring still reaches the full
        // edge on a side that is left open.
        r.adjust((sides & BF_LEFT) ? 1 : 0, (sides & BF_TOP) ? 1 : 0, (sides & BF_RIGHT) ? -1 : 0,
                 (sides & BF_BOTTOM) ? -1 : 0);
    }
}

// ---- Drop markers ----------------------------------------------------------

TArrowWindow::TArrowWindow(QWidget* grid, int kind)
    : QWidget(grid, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), kind_(kind)
{
    // The marker appears during a drag, so it must neither take the activation nor receive the
    // mouse events meant for the grid.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPolygon shape = Shape(kind);
    resize(shape.boundingRect().size() + QSize(1, 1));
    // The mask cuts the window to the arrow's outline, which is why paintEvent can simply fill the
    // whole rectangle.
    setMask(QRegion(shape, Qt::WindingFill));
    hide();
}

// Kind 0 points up, 1 down, 2 right, and any other value left. UpdateDropArrows depends on where
// the tips lie: x = 5 for the vertical arrows and y = 5 for the horizontal ones. Changing a
// polygon means changing the offsets there too.
QPolygon TArrowWindow::Shape(int kind)
{
    switch (kind) {
    case 0: return QPolygon({{5, 0}, {10, 5}, {7, 5}, {7, 9}, {3, 9}, {3, 5}, {0, 5}});
    case 1: return QPolygon({{3, 0}, {7, 0}, {7, 4}, {9, 4}, {5, 8}, {1, 4}, {3, 4}});
    case 2: return QPolygon({{0, 3}, {0, 7}, {4, 7}, {4, 10}, {8, 5}, {4, 0}, {4, 3}});
    default: return QPolygon({{0, 5}, {4, 10}, {4, 7}, {8, 7}, {8, 3}, {4, 3}, {4, 0}});
    }
}

void TArrowWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(tcolor::clRed));
}

// Fills only the empty slots, so it can be called again. The grid becomes the parent of the new
// windows and therefore deletes them; windows that already exist keep the parent they were created
// with.
void CreateDropArrows(TDropArrows& arrows, QWidget* grid)
{
    arrows.Grid = grid;
    for (int kind = 0; kind < 4; ++kind)
        if (!arrows.Arrows[kind])
            arrows.Arrows[kind] = new TArrowWindow(grid, kind);
}

// Works as a toggle: when the markers are shown, a call hides them and does nothing more;
// otherwise it places them if there is a valid target. Moving the markers to another cell
// therefore takes two calls, one with the old state and one with the new.
void UpdateDropArrows(TDropArrows& a)
{
    // Line rectangle in screen coordinates, right and bottom exclusive.
    int l = 0, t = 0, r = 0, b = 0;
    if (a.Grid) {
        const QPoint origin = a.Grid->mapToGlobal(a.CellRect.topLeft());
        const int cl = origin.x(), ct = origin.y();
        const int cr = cl + a.CellRect.width(), cb = ct + a.CellRect.height();
        // An item dragged forward ends up behind its target, so the marker goes to the far side.
        // Dragging column 2 onto 5 marks the right edge of 5, and dragging 5 onto 2 marks the left
        // edge of 2. An origin of 0 does not count as a forward move; `After` forces the far side.
        const bool far = (a.Origin > 0 && a.Origin < a.Target) || a.After;
        if (a.Direction == 2) {
            const int x = far ? cr : cl;
            l = x - 4; t = ct - 8; r = x + 4; b = cb + 8;
        } else if (a.Direction == 1) {
            const int y = far ? ct + (cb - ct) / 2 : cb - (cb - ct) / 2;
            l = cl - 8; t = y - 4; r = cr + 8; b = y + 4;
        }
        // The extra pixel lines the arrow tips up with the marked position. For a column edge at x
        // = 200, l is 196 and becomes 195, and the tip at offset 5 in the polygon lands on 200.
        --l; --t; ++r; ++b;
    }
    // QRect takes inclusive corners, hence the 1 taken off the exclusive right and bottom. Without
    // a grid the rectangle is empty and intersects nothing.
    const QRect line(QPoint(l, t), QPoint(r - 1, b - 1));
    // The drag image needs hiding only while it overlaps the markers. Otherwise the flag is
    // cleared in the caller's struct, which skips both callbacks here and in later calls until a
    // caller sets it again.
    if (a.HideDragImage && a.DragImages && a.DragImages->Dragging) {
        const QRect image(a.DragImages->Position - a.DragImages->HotSpot, a.DragImages->Size);
        if (!image.intersects(line))
            a.HideDragImage = false;
    }
    // Must come before the windows are moved, with the matching show callback after them, so that
    // the image is off the screen while what lies under it changes.
    if (a.HideDragImage && a.OnHideDragImage)
        a.OnHideDragImage();
    auto arrow = [&](int kind) -> TArrowWindow* { return a.Arrows[kind].data(); };
    if (a.Shown) {
        for (int kind = 0; kind < 4; ++kind)
            if (arrow(kind))
                arrow(kind)->hide();
        a.Shown = false;
    } else if (a.Direction != 0 && a.Target != a.Origin && a.Target >= 0) {
        auto place = [&](int kind, int x, int y) {
            if (TArrowWindow* w = arrow(kind)) {
                w->move(x, y);
                w->show();
                w->raise();
            }
        };
        auto hide = [&](int kind) {
            if (TArrowWindow* w = arrow(kind))
                w->hide();
        };
        // For rows the right-pointing arrow stands at the left end of the line and the
        // left-pointing one at the right end, both pointing inwards. For columns the down arrow is
        // at the top and the up arrow at the bottom. The other pair is hidden in case it was used
        // before.
        if (a.Direction == 1) {
            place(2, l, t);
            place(3, r - 10, t);
            hide(0);
            hide(1);
        } else {
            place(1, l, t);
            place(0, l, b - 10);
            hide(2);
            hide(3);
        }
        a.Shown = true;
    }
    if (a.HideDragImage && a.OnShowDragImage)
        a.OnShowDragImage();
}

// ---- Drawing -----------------------------------------------------------------

void DrawGradient(QPainter& painter, TColor startColor, TColor endColor, bool horizontal, const QRect& rect,
                  int bands)
{
    if (rect.isEmpty())
        return;
    // A band count of zero or less would divide by zero below, so it is treated as one band,
    // filled with the start colour.
    bands = std::max(1, bands);
    const TColor s = ColorToRGB(startColor), e = ColorToRGB(endColor);
    const int size = horizontal ? rect.width() : rect.height();
    painter.save();
    // Intersecting keeps the caller's own clip in force and cuts off the part of the last band
    // that runs past the rectangle.
    painter.setClipRect(rect, Qt::IntersectClip);
    for (int n = 0; n < bands; ++n) {
        // Band n takes the start colour plus n steps of 1/bands, so the last band stops one step
        // short of the end colour. Four bands from 0 to 255 give 0, 64, 128 and 191.
        auto channel = [&](int a, int b) { return std::clamp(RoundEven(a + double(n) * (b - a) / bands), 0, 255); };
        const QColor c(channel(TColorRed(s), TColorRed(e)), channel(TColorGreen(s), TColorGreen(e)),
                       channel(TColorBlue(s), TColorBlue(e)));
        const int start = RoundEven(double(n) * size / bands);
        // One extra pixel makes neighbouring bands overlap, so rounding leaves no gap. With size
        // 10 and 4 bands the starts are 0, 2, 5 and 8 and each band is 3 pixels long; the next
        // band paints over the overlap.
        const int extent = RoundEven(double(size) / bands) + 1;
        if (horizontal)
            painter.fillRect(QRect(rect.left() + start, rect.top(), extent, rect.height()), c);
        else
            painter.fillRect(QRect(rect.left(), rect.top() + start, rect.width(), extent), c);
    }
    painter.restore();
}

// State 0 is the raised look and any other state the pressed one, except in style 2, which looks
// the same in both. A style outside 0 to 3 draws no frame.
void DrawButtonFrame(QPainter& painter, const QRect& rect, int style, TColor color, int state)
{
    switch (style) {
    case 0:
        if (state == 0) {
            DrawEdge(painter, rect, BDR_RAISEDINNER, BF_RECT);
        } else {
            // The two calls make up a single one-pixel ring: a light right and bottom edge from
            // the inner style, and a shadow left and top edge from the outer one.
            DrawEdge(painter, rect, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
            DrawEdge(painter, rect, BDR_SUNKENOUTER, BF_TOPLEFT);
        }
        break;
    case 1:
        DrawEdge(painter, rect, state == 0 ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        break;
    case 2: {
        const QColor frame = ToQColor(color);
        HLine(painter, rect.left(), rect.right(), rect.top(), frame);
        HLine(painter, rect.left(), rect.right(), rect.bottom(), frame);
        VLine(painter, rect.left(), rect.top(), rect.bottom(), frame);
        VLine(painter, rect.right(), rect.top(), rect.bottom(), frame);
        // Shadow just outside: below, right and above.
        const QColor shade = ToQColor(ColorToRGB(color) == tcolor::clSilver ? tcolor::clGray : tcolor::clSilver);
        // Here r and b lie one past the rectangle, so the shadow falls outside it. A 20 by 20
        // rectangle at (10, 10) has its frame on 10 to 29 and its shadow on x = 30, y = 30 and y =
        // 9. The caller must have that extra pixel free and repaint it when the button changes.
        const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
        HLine(painter, l, r - 1, b, shade);
        VLine(painter, r, t, b, shade);
        HLine(painter, l + 1, r, t - 1, shade);
        break;
    }
    case 3:
        DrawEdge(painter, rect.adjusted(1, 1, -1, -1), state == 0 ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        break;
    default:
        break;
    }
}

// Drawing the same frame twice restores the picture, because XOR undoes itself: a channel of 0x20
// becomes 0xB9 and then 0x20 again. Pass no old rectangle for the first frame and no new one to
// erase the last.
void DrawXorFrame(QPainter& painter, const std::optional<QRect>& oldRect, const std::optional<QRect>& newRect,
                  int width)
{
    auto ring = [width](const QRect& r) {
        return QRegion(r).subtracted(QRegion(r.adjusted(width, width, -width, -width)));
    };
    QRegion region;
    if (oldRect)
        region = ring(*oldRect);
    // Pixels that belong to both rings drop out, since they would be inverted twice. A frame that
    // has not moved leaves an empty region and nothing is painted.
    if (newRect)
        region = region.xored(ring(*newRect));
    if (region.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const QRect& r : region)
        painter.fillRect(r, QColor(0x99, 0x99, 0x99));
    painter.restore();
}

// Works on a copy and assigns `dest` last, so source and destination may be the same image. The
// result is ARGB32 with the source's alpha kept; an effect number without a case copies the
// colours unchanged. The key colour matters to effect 5 alone.
void ApplyBitmapEffect(const QImage& source, QImage& dest, int effect, TColor keyColor)
{
    if (source.isNull()) {
        dest = QImage();
        return;
    }
    const QImage src = Argb(source);
    const QRgb key = KeyPixel(src, keyColor, false);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = in[x];
            int r = qRed(p), g = qGreen(p), b = qBlue(p);
            switch (effect) {
            case 0:
                if (r < 175)
                    r = g = b = 120;
                break;
            case 1:
                r /= 2;
                g /= 2;
                // Only the two extremes of blue are remapped, 0 to 66 and 255 to 189; values
                // between them stay, while red and green are halved.
                b = b == 0 ? 66 : b == 255 ? 189 : b;
                break;
            case 3:
                r = 255 - r;
                g = 255 - g;
                b = 255 - b;
                break;
            case 5:
                // Recolours every second pixel in a checkerboard, using the parity of x + y. A
                // pixel that equals the key in even one channel is left alone, which keeps the
                // background clear.
                if (r != qRed(key) && g != qGreen(key) && b != qBlue(key) && (x + y) % 2 == 0) {
                    r = 8;
                    g = 36;
                    b = 107;
                }
                break;
            default:
                break;
            }
            o[x] = qRgba(r, g, b, qAlpha(p));
        }
    }
    dest = out;
}

// `percent` is the share of the colour or of the second picture; the rest comes from the source,
// whose alpha is kept. At 25 percent, 200 mixed into 100 gives (5000 + 7500) / 100 = 125. A null
// second picture means blending with the plain colour.
void BlendBitmap(const QImage& source, const QImage* second, QImage& dest, TColor color, int percent)
{
    if (source.isNull()) {
        dest = QImage();
        return;
    }
    const QImage src = Argb(source);
    const QImage sec = second && !second->isNull() ? Argb(*second) : QImage();
    // Two pictures of different size are cut to their common area, so neither scan line is read
    // past its end.
    const QSize size = sec.isNull() ? src.size() : src.size().boundedTo(sec.size());
    const QColor c = ToQColor(color);
    const QRgb key = sec.isNull() ? 0 : KeyPixel(sec, color, false);
    QImage out(size, QImage::Format_ARGB32);
    auto mix = [percent](int a, int b) { return std::clamp((a * percent + b * (100 - percent)) / 100, 0, 255); };
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        const QRgb* in2 = sec.isNull() ? nullptr : reinterpret_cast<const QRgb*>(sec.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb s = in[x];
            if (!in2) {
                o[x] = qRgba(mix(c.red(), qRed(s)), mix(c.green(), qGreen(s)), mix(c.blue(), qBlue(s)), qAlpha(s));
            } else if ((in2[x] | 0xFF000000u) == (key | 0xFF000000u)) {
                // Where the second picture shows its key colour it counts as transparent, so the
                // source pixel stays unblended. Alpha is forced on in both values of the
                // comparison, so only the colours decide.
                o[x] = s;
            } else {
                const QRgb t = in2[x];
                o[x] = qRgba(mix(qRed(t), qRed(s)), mix(qGreen(t), qGreen(s)), mix(qBlue(t), qBlue(s)), qAlpha(s));
            }
        }
    }
    dest = out;
}

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, TColor keyColor, bool stretch)
{
    if (bitmap.isNull())
        return;
    const QRgb key = KeyPixel(bitmap, keyColor, true);
    // An alpha of 0 in the key pixel means the picture brings its own transparency and is drawn as
    // it is. Otherwise the key colour is masked out first.
    const QImage shown = qAlpha(key) == 0 ? bitmap : MaskedOnColor(bitmap, key);
    if (stretch)
        painter.drawImage(rect, shown);
    else
        painter.drawImage(rect.topLeft(), shown);
}

void DrawBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, bool transparent, bool stretch)
{
    if (bitmap.isNull())
        return;
    if (transparent)
        DrawTransparentBitmap(painter, bitmap, rect, tcolor::clWhite, stretch);
    else if (stretch)
        painter.drawImage(rect, bitmap);
    else
        painter.drawImage(rect.topLeft(), bitmap);
}

// ---- Tagged-text renderer ----------------------------------------------------

namespace {
// Bounds one offset tag, so that the 64-bit positions stay far from overflow even when a text
// holds many of them.
constexpr qint64 kMaxOffset = 1000000;
constexpr int kMinFontSize = 1, kMaxFontSize = 1000;

qreal FontPointSize(const QFont& f)
{
    if (f.pointSizeF() > 0)
        return f.pointSizeF();
    // A font set in pixels reports no point size, so it is converted at 96 dots per inch: 16
    // pixels give 12 points. The size tag needs points for its relative steps.
    return f.pixelSize() > 0 ? f.pixelSize() * 72.0 / 96.0 : 9.0;
}

// Metrics of the fonts used last; building them is the renderer's main cost.
QFontMetrics CachedMetrics(const QFont& font, const QPaintDevice* device)
{
    struct Entry {
        QFont font;
        int dpi;
        QFontMetrics metrics;
    };
    constexpr size_t kEntries = 16;
    // Each thread has its own cache, so no lock is needed. The resolution is part of the key
    // because the same font measures differently on a printer and on a screen.
    thread_local std::vector<Entry> cache;
    thread_local size_t next = 0;
    const int dpi = device ? device->logicalDpiY() : 0;
    for (const Entry& e : cache)
        if (e.dpi == dpi && e.font == font)
            return e.metrics;
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    if (cache.size() < kEntries) {
        cache.push_back({font, dpi, metrics});
    } else {
        // Once the 16 entries are in use they are replaced in turn, oldest first, however recently
        // one was used.
        cache[next] = {font, dpi, metrics};
        next = (next + 1) % kEntries;
    }
    return metrics;
}

// Runs in two modes over the same parser: measuring only, or drawing as well. It sets font, pen
// and background mode on the caller's painter and does not put them back, so a caller that needs
// the old ones saves the painter around the call.
class TagRenderer {
public:
    TagRenderer(QPainter& p, const QRect& rect, bool draw, unsigned format, const TImageList* images)
        : p_(p), draw_(draw), format_(format), images_(images), font_(p.font()), fm_(CachedMetrics(font_, p.device())),
          startFamily_(font_.family()), startSize_(FontPointSize(font_))
    {
        left_ = rect.left();
        top_ = rect.top();
        // When measuring, the right and bottom edges are practically infinite, so no run or
        // picture is left out for lack of room.
        right_ = draw ? qint64(rect.left()) + rect.width() : INT_MAX;
        bottom_ = draw ? qint64(rect.top()) + rect.height() : INT_MAX;
        x_ = left_;
        lineTop_ = top_;
        textColor_ = p.pen().color();
        // These formats need Qt to place, wrap or shorten the text. Without them Flush may use its
        // faster path.
        plain_ = !(format & (DT_WORDBREAK | DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_END_ELLIPSIS
                             | DT_EXPANDTABS));
        p.setBackgroundMode(Qt::TransparentMode);
    }

    QSize Run(const QString& text);

private:
    void AddChar(QChar c)
    {
        // The first character of a line adds the height of the font in force at that moment; a
        // larger font later in the line does not add to it. A line without characters gets no
        // height, so "a", two line feeds and "b" measure two lines, not three. A picture that has
        // set the line height suppresses the addition.
        if (!lineHasChar_) {
            lineHasChar_ = true;
            if (!pictureHeight_)
                lineHeight_ += WgHeight();
        }
        run_ += c;
    }
    int WgHeight()
    {
        if (wgHeight_ < 0)
            wgHeight_ = fm_.height();   // the height of "Wg"
        return wgHeight_;
    }
    // Keeps the font, its metrics, the cached height and the painter in step. Flush must run
    // first, because a waiting run would otherwise be drawn in the new font.
    void SetFont(const QFont& f)
    {
        font_ = f;
        fm_ = CachedMetrics(font_, p_.device());
        wgHeight_ = -1;
        p_.setFont(font_);
    }
    int RunWidth(const QString& run) const { return LineExtent(fm_, run, format_).width(); }
    void Flush();
    void BreakLine();
    // Reads "{a}" or "{a,b}" at i (the brace); returns the index after it.
    int ReadArgs(const QString& t, int i, QString& a, QString& b) const;
    void SizeTag(const QString& arg);
    void OffsetTag(QChar kind, const QString& arg);
    void PictureTag(QChar variant, const QString& arg, const QString& arg2);
    // The rest of the current line up to the right and bottom edges. Width and height never go
    // below 0, even when an offset tag has moved the position past an edge.
    QRect Area() const
    {
        return QRect(ClampInt(x_), ClampInt(lineTop_), ClampInt(std::max<qint64>(0, right_ - x_)),
                     ClampInt(std::max<qint64>(0, bottom_ - lineTop_)));
    }

    QPainter& p_;
    bool draw_;
    unsigned format_;
    const TImageList* images_;
    // Must stay declared before the metrics and the two start values, because members are
    // initialised in declaration order and those read this font.
    QFont font_;
    QFontMetrics fm_;
    QString startFamily_;
    qreal startSize_;
    QColor textColor_;
    bool plain_ = true;
    qint64 left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    qint64 x_ = 0, lineTop_ = 0, lineHeight_ = 0, lineWidth_ = 0, maxWidth_ = 0, totalHeight_ = 0;
    bool lineHasChar_ = false, pictureHeight_ = false;
    int wgHeight_ = -1;
    QString run_;
};

// Writes out the collected characters at the current position and advances by their width. Each
// change of font, pen or position has to be preceded by this call.
void TagRenderer::Flush()
{
    if (run_.isEmpty())
        return;
    qint64 width = 0;
    if (!draw_) {
        if (format_ & DT_WORDBREAK) {
            const QRect r = Measure(fm_, run_, QRect(0, 0, INT_MAX / 4, 0), format_ | DT_CALCRECT);
            width = r.width();
            lineHeight_ = r.height();
        } else {
            width = RunWidth(run_);
        }
    } else if (x_ < right_) {
        const QRect area = Area();
        // A "&" that would be read as a mnemonic needs the slow path, since the text layout would
        // show it literally.
        const bool fast = plain_ && ((format_ & DT_NOPREFIX) || !run_.contains(QLatin1Char('&')));
        if (fast) {
            // One shaping serves measuring and drawing.
            QTextLayout layout(run_, font_, p_.device());
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            width = qRound(line.horizontalAdvance());
            const bool fits = x_ + width <= right_ && lineTop_ + fm_.height() <= bottom_;
            // The layout places the line by its own ascent, which can exceed the font's when a
            // fallback font is involved. With ascents of 12 for the font and 14 for the line, the
            // origin moves up by 2, so runs on one line share a baseline.
            const QPointF origin(area.left(), area.top() + fm_.ascent() - line.ascent());
            if (fits || (format_ & DT_NOCLIP)) {
                layout.draw(&p_, origin);
            } else {
                // Clipped to the area, as the run's rectangle clips it.
                p_.save();
                // Intersecting respects a clip the painter already has; without one, the area
                // becomes the clip.
                p_.setClipRect(area, p_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
                layout.draw(&p_, origin);
                p_.restore();
            }
        } else {
            width = Measure(fm_, run_, area, format_ | DT_CALCRECT).width();
            QRect r = area;
            DrawTextRect(p_, run_, r, format_);
        }
    }
    // A run right of the area is neither drawn nor measured.
    x_ += width;
    lineWidth_ += width;
    run_.clear();
}

void TagRenderer::BreakLine()
{
    // The run still belongs to the old line and needs its position, so it is flushed before
    // anything is reset.
    Flush();
    totalHeight_ += lineHeight_;
    maxWidth_ = std::max(maxWidth_, lineWidth_);
    x_ = left_;
    lineTop_ = top_ + totalHeight_;
    lineHeight_ = 0;
    lineWidth_ = 0;
    lineHasChar_ = false;
    pictureHeight_ = false;
}

// Parses "{12,40}x" at index 0 into "12" and "40" and returns 7, the index of the "x". Only the
// first comma separates; later ones become part of `b`. Without a comma `b` is left untouched, and
// a missing closing brace takes the text to its end.
int TagRenderer::ReadArgs(const QString& t, int i, QString& a, QString& b) const
{
    const int n = int(t.size());
    int j = i + 1;
    while (j < n && t[j] != QLatin1Char('}') && t[j] != QLatin1Char(','))
        ++j;
    a = t.mid(i + 1, j - i - 1);
    if (j < n && t[j] == QLatin1Char(',')) {
        const int k0 = j + 1;
        int k = k0;
        while (k < n && t[k] != QLatin1Char('}'))
            ++k;
        b = t.mid(k0, k - k0);
        j = k;
    }
    return j < n ? j + 1 : n;
}

// A leading "0" returns to the size at the start of the text, a sign makes the number relative,
// and a plain number is absolute. At 10 points "+2" gives 12 and "-20" is limited to 1. An empty
// or unreadable argument leaves the font as it is.
void TagRenderer::SizeTag(const QString& arg)
{
    const QString s = arg.trimmed();
    if (s.isEmpty())
        return;
    qreal size = FontPointSize(font_);
    bool ok = false;
    if (s[0] == QLatin1Char('0')) {
        size = startSize_;
    } else if (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) {
        const qint64 step = s.mid(1).toLongLong(&ok);
        if (!ok)
            return;
        size = s[0] == QLatin1Char('+') ? size + std::min<qint64>(step, kMaxFontSize)
                                         : size - std::min<qint64>(step, kMaxFontSize);
    } else {
        const qint64 v = s.toLongLong(&ok);
        if (!ok)
            return;
        size = qreal(std::min<qint64>(v, kMaxFontSize));
    }
    QFont f = font_;
    f.setPointSizeF(std::clamp<qreal>(size, kMinFontSize, kMaxFontSize));
    SetFont(f);
}

void TagRenderer::OffsetTag(QChar kind, const QString& arg)
{
    bool ok = false;
    qint64 n = arg.trimmed().toLongLong(&ok);
    // An argument that is not a number is taken as sample text: its width in the current font is
    // the distance for "w" and "W", and the font height for "h" and "H".
    if (!ok) {
        const QSize s = LineExtent(fm_, arg, DT_NOPREFIX);
        n = (kind == QLatin1Char('w') || kind == QLatin1Char('W')) ? s.width() : s.height();
    }
    n = std::clamp(n, -kMaxOffset, kMaxOffset);
    switch (kind.unicode()) {
    // Position and line size change together, so the measured result includes the shift and a
    // vertical offset also pushes down the lines that follow. Capital letters move the other way.
    case 'w': x_ += n; lineWidth_ += n; break;
    case 'W': x_ -= n; lineWidth_ -= n; break;
    case 'h': lineTop_ += n; lineHeight_ += n; break;
    case 'H': lineTop_ -= n; lineHeight_ -= n; break;
    default: break;
    }
}

// With an image list, a name that starts with a digit is an index into it; other names, and digits
// without a list, go to LoadGlyph. If no picture is found the tag takes no room at all.
void TagRenderer::PictureTag(QChar variant, const QString& arg, const QString& arg2)
{
    const QString name = arg.trimmed();
    QImage picture;
    if (images_ && !name.isEmpty() && name[0].isDigit()) {
        bool ok = false;
        const int index = name.toInt(&ok);
        if (ok)
            picture = images_->Image(index);
    } else if (!name.isEmpty()) {
        picture = LoadGlyph(name);
    }
    if (picture.isNull())
        return;
    // The picture on the canvas's brush colour, as the scratch bitmap holds it.
    QImage scratch(picture.size(), QImage::Format_ARGB32);
    // Filling with an opaque colour first turns transparent parts into background, which the
    // effects below can process as ordinary pixels. The keyed drawing at the end removes the
    // colour of the bottom left pixel again.
    const QColor brush = p_.brush().style() == Qt::NoBrush ? p_.background().color() : p_.brush().color();
    scratch.fill(QColor(brush.red(), brush.green(), brush.blue()));
    {
        QPainter sp(&scratch);
        sp.drawImage(0, 0, picture);
    }
    QImage shown = scratch;
    switch (variant.unicode()) {
    case 'd': {
        bool ok = false;
        int percent = arg2.trimmed().toInt(&ok);
        if (!ok)
            percent = 50;
        // Fades the picture towards its own top left pixel, normally the background; a higher
        // percentage fades more, and 50 applies when the argument is no number.
        BlendBitmap(scratch, nullptr, shown, FromQColor(scratch.pixelColor(0, 0)), std::clamp(percent, 0, 100));
        break;
    }
    case 'h': ApplyBitmapEffect(scratch, shown, 5, tcolor::clWhite); break;
    case 'n': ApplyBitmapEffect(scratch, shown, 3, tcolor::clWhite); break;
    case 's': ApplyBitmapEffect(scratch, shown, 1, tcolor::clWhite); break;
    case 'p':
        // Only this variant makes the line taller. A picture 24 high followed by text 15 high
        // gives a line of 24, because the flag stops AddChar from adding the 15 on top.
        if (shown.height() > lineHeight_) {
            lineHeight_ = shown.height();
            pictureHeight_ = true;
        }
        break;
    default: break;
    }
    if (draw_ && x_ < right_)
        DrawTransparentBitmap(p_, shown, QRect(ClampInt(x_), ClampInt(lineTop_), shown.width(), shown.height()),
                              tcolor::clWhite, false);
    x_ += shown.width();
    lineWidth_ += shown.width();
}

QSize TagRenderer::Run(const QString& input)
{
    // Text ends at the first null character, and anything behind it is ignored.
    const int nul = int(input.indexOf(QChar(0)));
    const QString t = nul >= 0 ? input.left(nul) : input;
    const int n = int(t.size());
    bool tagsOn = true;
    p_.setPen(textColor_);
    int i = 0;
    while (i < n) {
        const QChar c = t[i];
        if (c == QLatin1Char('\n')) {
            BreakLine();
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r')) {
            // A carriage return breaks only a line that has characters. After it, the line feed of
            // a CR LF pair ends an empty line of height 0, so the pair counts as one break.
            if (lineHasChar_)
                BreakLine();
            ++i;
            continue;
        }
        if (c != QLatin1Char('/') || i + 1 >= n) {
            AddChar(c);
            ++i;
            continue;
        }
        const QChar d = t[i + 1];
        const QChar e = i + 2 < n ? t[i + 2] : QChar();
        const QChar f = i + 3 < n ? t[i + 3] : QChar();
        // Between "/{" and "/}" tags are shown literally, and only "/}" is still recognised. The
        // run is flushed there, but no style is changed.
        if (!tagsOn) {
            if (d == QLatin1Char('}')) {
                Flush();
                tagsOn = true;
                i += 2;
            } else {
                AddChar(c);
                ++i;
            }
            continue;
        }
        QString a, b;
        switch (d.unicode()) {
        case '{':
            Flush();
            tagsOn = false;
            i += 2;
            break;
        case '}':
            Flush();
            i += 2;
            break;
        case '#':
            BreakLine();
            i += 2;
            break;
        case 'b':
        case 'u': {
            Flush();
            // "/b" switches on and "/b0" off, and the "0" is consumed. Text that should begin with
            // a zero right after "/b" is therefore read as the switch-off form.
            const bool off = e == QLatin1Char('0');
            QFont font = font_;
            if (d == QLatin1Char('b'))
                font.setBold(!off);
            else
                font.setUnderline(!off);
            SetFont(font);
            i += off ? 3 : 2;
            break;
        }
        case 's':
            Flush();
            if (e == QLatin1Char('{')) {
                i = ReadArgs(t, i + 2, a, b);
                SizeTag(a);
            } else {
                const bool off = e == QLatin1Char('0');
                QFont font = font_;
                font.setStrikeOut(!off);
                SetFont(font);
                i += off ? 3 : 2;
            }
            break;
        case 'i':
            Flush();
            if (e == QLatin1Char('0')) {
                QFont font = font_;
                font.setItalic(false);
                SetFont(font);
                // A variant letter counts as a picture tag only with a brace behind it. In
                // "/ihello" the "h" is followed by "e", so the tag is plain italic and "hello" is
                // shown in full.
                i += 3;
            } else if (QStringLiteral("dhmnps").contains(e) && f == QLatin1Char('{')) {
                i = ReadArgs(t, i + 3, a, b);
                PictureTag(e, a, b);
            } else {
                QFont font = font_;
                font.setItalic(true);
                SetFont(font);
                i += 2;
            }
            break;
        case 'f':
            if (e == QLatin1Char('0')) {
                Flush();
                QFont font = font_;
                font.setFamily(startFamily_);
                SetFont(font);
                i += 3;
            } else if (e == QLatin1Char('{')) {
                Flush();
                i = ReadArgs(t, i + 2, a, b);
                if (!a.trimmed().isEmpty()) {
                    QFont font = font_;
                    font.setFamily(a.trimmed());
                    SetFont(font);
                }
            } else {
                AddChar(c);
                AddChar(d);
                i += 2;
            }
            break;
        case 'c':
        case 'l':
            if (e == QLatin1Char('{')) {
                Flush();
                i = ReadArgs(t, i + 2, a, b);
                TColor color = 0;
                // A colour that cannot be read has no effect, but the tag is still consumed and
                // does not appear in the text.
                if (TryStringToColor(a, color)) {
                    if (d == QLatin1Char('c')) {
                        textColor_ = ToQColor(color);
                        p_.setPen(textColor_);
                    } else if (draw_) {
                        p_.setPen(ToQColor(color));
                        const int y = ClampInt(lineTop_);
                        // The rule runs along the top of the line from the current position to the
                        // right edge. It moves nothing and takes no room, so measuring can leave
                        // it out. The pen is set back for the text that follows.
                        p_.drawLine(ClampInt(x_), y, ClampInt(std::max(x_, right_ - 1)), y);
                        p_.setPen(textColor_);
                    }
                }
            } else {
                AddChar(c);
                AddChar(d);
                i += 2;
            }
            break;
        case 'o':
            if (QStringLiteral("wWhH").contains(e) && !e.isNull() && f == QLatin1Char('{')) {
                Flush();
                i = ReadArgs(t, i + 3, a, b);
                OffsetTag(e, a);
            } else {
                AddChar(c);
                AddChar(d);
                i += 2;
            }
            break;
        default:
            AddChar(c);
            // An unknown letter is shown together with its slash. Any other character is left for
            // the next round, since it may mean something itself: in "//b" the first slash is text
            // and "/b" is still a tag.
            if (d.isLetter()) {
                AddChar(d);
                i += 2;
            } else {
                ++i;
            }
            break;
        }
    }
    Flush();
    // The last line has no break of its own, so its height and width are added here.
    totalHeight_ += lineHeight_;
    maxWidth_ = std::max(maxWidth_, lineWidth_);
    // The width returned includes the left edge of the rectangle: with left = 10 and a widest line
    // of 50 it is 60. The height does not include the top.
    return QSize(ClampInt(left_ + maxWidth_), ClampInt(totalHeight_));
}
}

void DrawTaggedText(QPainter& painter, const QString& text, const QRect& rect, bool draw, unsigned format,
                    const TImageList* images, QSize& size)
{
    // A null string reports size 0 by 0. An empty but non-null one goes through the renderer and
    // reports the left edge as its width.
    if (text.isNull()) {
        size = QSize(0, 0);
        return;
    }
    TagRenderer renderer(painter, rect, draw, format, images);
    size = renderer.Run(text);
}

// ---- Dates -------------------------------------------------------------------

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero days for an impossible month makes any check of a day against the result fail.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

void FormatDateValue(QString& text, int kind, TDateTime value)
{
    // Zero stands for "no date" and gives an empty text.
    if (value == 0) {
        text.clear();
        return;
    }
    text = FormatDateTime(kind == 1 ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : QStringLiteral("dd/mm/yyyy"), value);
}

// Reads day, month, year and optionally hour, minute and second, and writes them with the global
// separators. With "." as the separator, "5.3.24" becomes "05.03.2024". On failure `result` keeps
// its old value.
bool NormalizeDateText(const QString& text, QString& result, int kind)
{
    // Digit groups; any run of other characters separates them.
    constexpr qint64 kCap = 1000000000;
    qint64 parts[6] = {0, 0, 0, 0, 0, 0};
    bool followed[6] = {false, false, false, false, false, false};
    int groups = 0;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        // isDigit also accepts digits of other scripts, but the arithmetic below works only for
        // ASCII, so the others count as separators.
        if (!text[i].isDigit() || text[i].unicode() > 127) {
            if (groups > 0)
                followed[std::min(groups, 6) - 1] = true;
            ++i;
            continue;
        }
        qint64 v = 0;
        while (i < n && text[i].isDigit() && text[i].unicode() <= 127) {
            // The cap keeps a long row of digits from overflowing; such a value is then refused as
            // a day or month.
            v = std::min(kCap, v * 10 + (text[i].unicode() - '0'));
            ++i;
        }
        if (groups == 6) {
            if (i < n)
                return false;   // a seventh group with more after it
            break;              // a seventh group at the very end is ignored
        }
        parts[groups++] = v;
    }
    if (groups < 3 || !followed[0] || !followed[1])
        return false;
    const qint64 day = parts[0], month = parts[1];
    qint64 year = parts[2];
    if (month < 1 || month > 12)
        return false;
    // Leap years repeat every 400 years, so the remainder is enough. The test also holds for a
    // short year before it is expanded: 24 is checked as 424, a leap year just like 2024.
    if (day < 1 || day > DaysInMonth(int(year % 400 + 400), int(month)))
        return false;
    // Years 0 to 49 fall in 2000 to 2049, 50 to 99 in 1950 to 1999, and three-digit years get 2000
    // added, so 124 becomes 2124.
    if (year < 50)
        year += 2000;
    else if (year < 100)
        year += 1900;
    else if (year < 1000)
        year += 2000;
    const FormatSettings& fs = GlobalFormat();
    auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString out = two(day) + fs.dateSeparator + two(month) + fs.dateSeparator + QString::number(year);
    if (kind == 1)
        out += QLatin1Char(' ') + two(parts[3]) + fs.timeSeparator + two(parts[4]) + fs.timeSeparator + two(parts[5]);
    result = out;
    return true;
}

// ---- Numbers -----------------------------------------------------------------

namespace {
// Kind 0 is no number, 1 a whole number within 2147483647, 3 a number with an exponent, 2 one with
// more fraction digits than the currency decimals, and 4 the remaining ones, including larger
// whole numbers. Signs are not part of `length`.
struct NumberScan {
    int kind = 0;
    int intDigits = 0, fracDigits = 0, expDigits = 0;
    bool separator = false, exponent = false, negativeExponent = false;
    int decimals = 0, length = 0;
};

// Walks through integer part, fraction and exponent, moving only forwards; anything out of place
// returns an empty scan of kind 0. Thousands separators are not accepted, so they have to be
// removed beforehand.
NumberScan Scan(const QString& text)
{
    constexpr int kMaxDigits = 30;
    const FormatSettings& fs = GlobalFormat();
    NumberScan s;
    enum Part { Int, Frac, Exp } part = Int;
    int partStart = 0;          // index where the current part began
    int partDigits = 0;         // digits read in the current part
    QString intText;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++partDigits;
            int& count = part == Int ? s.intDigits : part == Frac ? s.fracDigits : s.expDigits;
            // Digits beyond the thirtieth of a part are accepted but no longer counted or stored.
            // `partDigits` goes on counting, because it only has to tell whether the part has
            // digits at all.
            if (count < kMaxDigits) {
                ++count;
                if (part == Int)
                    intText += c;
            }
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            // A sign may stand only at the start of the integer part or directly after the "E".
            if (i != partStart || part == Frac)
                return {};
            if (part == Exp && c == QLatin1Char('-'))
                s.negativeExponent = true;
        } else if (c == fs.decimalSeparator) {
            if (part != Int)
                return {};
            s.separator = true;
            part = Frac;
            partStart = i + 1;
            partDigits = 0;
        } else if (c == QLatin1Char('E') || c == QLatin1Char('e')) {
            if (part == Exp || partDigits == 0)
                return {};
            s.exponent = true;
            part = Exp;
            partStart = i + 1;
            partDigits = 0;
        } else {
            return {};
        }
    }
    // Refuses texts such as "+", a lone separator or "5E". Digits on one side of the separator are
    // enough, so with a comma both ",5" and "5," pass.
    if (s.intDigits + s.fracDigits == 0 || (s.exponent && s.expDigits == 0))
        return {};
    bool isInt = false;
    if (!s.separator && !s.exponent) {
        bool ok = false;
        const qint64 v = intText.toLongLong(&ok);
        // Leading zeros count towards the ten digits, and the sign is not considered, so
        // -2147483648 is of kind 4.
        isInt = ok && intText.size() <= 10 && v <= 2147483647LL;
    }
    s.decimals = s.fracDigits;
    if (s.exponent) {
        s.kind = 3;
        s.length = s.intDigits + (s.fracDigits > 0 ? 1 + s.fracDigits : 0) + s.expDigits;
        s.decimals = s.negativeExponent ? s.decimals + s.expDigits : std::max(0, s.decimals - s.expDigits);
    } else if (isInt) {
        s.kind = 1;
        s.length = s.intDigits;
        s.decimals = 0;
    } else {
        s.kind = s.fracDigits > fs.currencyDecimals ? 2 : 4;
        // One place is always counted for the separator, even in a large whole number that has
        // none. "12,50" has length 5, and 2147483648 has 11.
        s.length = s.intDigits + 1 + s.fracDigits;
    }
    return s;
}

// Appends zeros and never removes digits: with two decimals "12" becomes "12,00" and "12,5"
// becomes "12,50". Zero or negative decimals leave the text unchanged.
void PadFraction(QString& text, const NumberScan& s, int decimals)
{
    if (decimals <= 0)
        return;
    // a whole number of any size (kind 1 holds 32 bits only) gets the separator first
    if (!s.separator)
        text += GlobalFormat().decimalSeparator + QString(decimals, QLatin1Char('0'));
    else if (s.fracDigits < decimals)
        text += QString(decimals - s.fracDigits, QLatin1Char('0'));
}
}

int ScanNumberText(const QString& text, int& decimals, int& length)
{
    const NumberScan s = Scan(text);
    // Both output values keep their previous contents when the text is no number.
    if (s.kind != 0) {
        decimals = s.decimals;
        length = s.length;
    }
    return s.kind;
}

bool IsIntegerText(const QString& text)
{
    return Scan(text).kind == 1;
}

bool IsNumberText(const QString& text)
{
    return Scan(text).kind != 0;
}

bool IsDecimalText(const QString& text, int maxDecimals)
{
    const NumberScan s = Scan(text);
    // The limit applies only to kind 2; -1 lifts it. Numbers with an exponent are refused.
    return s.kind == 1 || s.kind == 4 || (s.kind == 2 && (maxDecimals == -1 || maxDecimals >= s.fracDigits));
}

bool CheckIntegerText(const QString& text, int maxLength)
{
    const NumberScan s = Scan(text);
    // The length is compared with the digits alone, so "-123" fits a limit of 3.
    return s.kind == 1 && (maxLength == -1 || s.intDigits <= maxLength);
}

// A limit of -1 means no limit. Text within the limits is padded to `decimals`; text with too many
// fraction digits is cut, not rounded, so "2,99" with one decimal becomes "2,9". When the result
// is false the text is unchanged.
bool FitFloatText(QString& text, int decimals, int maxLength)
{
    const NumberScan s = Scan(text);
    const bool valid = s.kind != 0 && (maxLength == -1 || maxLength >= s.length)
                       && (decimals == -1 || decimals >= s.decimals);
    if (valid) {
        // Numbers with an exponent are not padded, because zeros appended to "1,5E3" would land in
        // the exponent.
        if (s.kind == 1 || s.kind == 2 || s.kind == 4)
            PadFraction(text, s, decimals);
        return true;
    }
    if ((s.kind == 2 || s.kind == 4) && decimals >= 0 && s.fracDigits > decimals) {
        // Cut after `decimals` fraction digits, also below the currency decimals
        // ("3,14" with one decimal is "3,1", never the normalised zero).
        const int sep = int(text.indexOf(GlobalFormat().decimalSeparator));
        text = text.left(sep + 1 + decimals);
        return true;
    }
    return false;
}

bool FitCurrencyText(QString& text, int maxDecimals, int maxLength)
{
    const NumberScan s = Scan(text);
    const bool kindOk = s.kind == 1 || s.kind == 4 || (s.kind == 2 && (maxDecimals == -1 || maxDecimals >= s.fracDigits));
    if (!kindOk || (maxLength != -1 && maxLength < s.length))
        return false;
    // Kind 2 already has more fraction digits than the currency decimals, so there is nothing to
    // pad.
    if (s.kind != 2)
        PadFraction(text, s, GlobalFormat().currencyDecimals);
    return true;
}

// Turns "1.234.567,89" into "1234567,89" when the points sit correctly, and otherwise returns
// false without touching the text. Text without a point passes unexamined, so the caller still has
// to check that it is a number.
bool DropThousandsPoints(QString& text)
{
    const QChar point = GlobalFormat().thousandSeparator;
    const QChar comma = GlobalFormat().decimalSeparator;
    if (!text.contains(point))
        return true;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype end = text.indexOf(comma);
    if (end < 0)
        end = text.size();
    int group = 0;
    bool first = true;
    for (qsizetype k = i; k < end; ++k) {
        if (text[k] == point) {
            // The first group may have one to three digits, each later one exactly three.
            if ((first && (group < 1 || group > 3)) || (!first && group != 3))
                return false;
            first = false;
            group = 0;
        } else if (text[k].unicode() >= '0' && text[k].unicode() <= '9') {
            ++group;
        } else {
            return false;
        }
    }
    // The last group has no point after it to trigger the check above, so it is tested here:
    // "12.34" fails with a group of 2. A point behind the decimal separator is refused as well.
    if (group != 3 || text.indexOf(point, end) >= 0)
        return false;
    text.remove(point);
    return true;
}

QString ShownRefusedText(const QString& text)
{
    // Line breaks and repeated spaces shrink to single spaces, so the text fits a one-line
    // message. Longer text keeps 40 characters plus the ellipsis.
    QString shown = text.simplified();
    if (shown.size() > 40)
        shown = shown.left(40) + QStringLiteral("…");
    return shown;
}

// ---- Metrics and placement -----------------------------------------------------

int GetTextHeight(const QFont& font, const QString& text, QPainter* canvas)
{
    // A canvas takes precedence, and the `font` argument is then ignored. The height depends on
    // the font alone, not on the text.
    const QFontMetrics fm(canvas ? canvas->font() : font);
    return LineExtent(fm, text, DT_NOPREFIX).height();
}

int GetTextWidth(const QFont& font, const QString& text, QPainter* canvas)
{
    const QFontMetrics fm(canvas ? canvas->font() : font);
    return LineExtent(fm, text, DT_NOPREFIX).width();
}

int GetMaxCharWidth(QWidget* window, const QFont& font)
{
    return window ? QFontMetrics(font, window).maxWidth() : QFontMetrics(font).maxWidth();
}

int GetFontHeight(QWidget* window, const QFont& font)
{
    return window ? QFontMetrics(font, window).height() : QFontMetrics(font).height();
}

int KeepOnDesktop(QPoint& pos, int width, int height, QPoint shift)
{
    QRect desk;
    for (QScreen* screen : QGuiApplication::screens())
        desk |= screen->geometry();
    return KeepInRect(pos, width, height, shift, desk);
}

// The result has bit 1 set when the box was moved up and bit 2 when it was moved left; corrections
// at the left or top edge are not reported. With a desk 1000 wide from 0, x = 950, width 100 and a
// shift of 5 give 1000 - 100 - 5 = 895 and the result 2.
int KeepInRect(QPoint& pos, int width, int height, QPoint shift, const QRect& desk)
{
    if (desk.isNull())
        return 0;
    pos.setX(std::max(pos.x(), desk.left()));
    pos.setY(std::max(pos.y(), desk.top()));
    // Calculated from the size because QRect's own right and bottom lie one pixel less far out.
    const int right = desk.left() + desk.width(), bottom = desk.top() + desk.height();
    int flags = 0;
    if (pos.y() + height > bottom) {
        pos.setY(bottom - height - shift.y());
        flags |= 1;
    }
    if (pos.x() + width > right) {
        pos.setX(right - width - shift.x());
        flags |= 2;
    }
    return flags;
}

bool AnyControlDragging()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->property("dragging").toBool())
            return true;
        // Qt makes the drag source the parent of its QDrag, so a direct child of that type marks a
        // widget with a drag under way. The property test before it covers controls that report
        // dragging themselves.
        if (!w->findChildren<QDrag*>(Qt::FindDirectChildrenOnly).isEmpty())
            return true;
    }
    return false;
}
