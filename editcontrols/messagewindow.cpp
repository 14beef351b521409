// The balloon window: layout, shapes, pointer, buttons, painting and the hide timer.
#include "editcontrols/messagewindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "editcontrols/errorhint.h"
#include "foundation/glyphs.h"

namespace {
// Builds the mask for the rounded shapes. `radius` is the full width of the corner ellipse, so it
// is halved: 16 gives corners of 8 pixels. An empty rectangle gives an empty region.
QRegion RoundedRegion(const QRect& r, int radius)
{
    if (r.isEmpty())
        return QRegion();
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius / 2.0, radius / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The outline PaintBalloon fills and strokes. It has to keep the same geometry as ShapeRegion,
// whose mask clips whatever is painted outside it.
QPainterPath ShapePath(int shape, int flags, int w, int h, int radius, int pointer)
{
    QPainterPath path;
    if (shape == 0) {
        path.addRect(0, 0, w, h);
        return path;
    }
    const bool pointerUp = shape == 2 && (flags == 0 || flags == 2);
    const QRectF body = shape == 1 ? QRectF(0, 0, w, h)
                        : pointerUp ? QRectF(0, pointer, w, h - pointer)
                                    : QRectF(0, 0, w, h - pointer);
    // One pixel less at the right and bottom, because the pen draws on the outline itself: at w =
    // 100 the right edge lands in column 99, the last one in the image.
    path.addRoundedRect(body.adjusted(0, 0, -1, -1), radius / 2.0, radius / 2.0);
    if (pointerUp) {
        QPolygonF tri;
        if (flags == 0)
            tri << QPointF(8, pointer) << QPointF(8, 0) << QPointF(8 + pointer, pointer);
        else
            tri << QPointF(w - 8, pointer) << QPointF(w - 8, 0) << QPointF(w - pointer - 8, pointer);
        QPainterPath p;
        p.addPolygon(tri);
        p.closeSubpath();
        // United into one contour, so the stroke draws no line between body and pointer. With
        // flags 0 and a pointer of 10 the triangle is (8,10), (8,0), (18,10), its tip at the top
        // edge.
        path = path.united(p);
    }
    return path;
}
}

// The buttons have to exist before the calls at the end, since both UpdateInputTransparency and
// Layout ask for their count.
TMessageWindowBase::TMessageWindowBase(QWidget* owner, TEditFamily family)
    : TPopupWindowBase(owner, family), buttons_(std::make_unique<TI_EditButtons>(this)), timer_(new QTimer(this))
{
    buttons_->DefaultAnchoring = 0;
    buttons_->SetDefaultColor(tcolor::clBtnFace);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { HideTimerEnded(); });
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    UpdateInputTransparency();
    Layout();
}

TMessageWindowBase::~TMessageWindowBase()
{
    timer_->stop();
    buttons_.reset();
}

void TMessageWindowBase::SetText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    Layout();
}

// Layout finishes the change: it hides the glyph again for kind 0 and loads the glyph for kind 1.
// Setting the current kind again leaves a glyph hidden by SetShowGlyph hidden.
void TMessageWindowBase::SetMessageKind(int kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    showGlyph_ = true;
    Layout();
}

void TMessageWindowBase::SetGlyph(const QImage& glyph)
{
    if (glyph == glyph_)
        return;
    glyph_ = glyph;
    const bool show = !glyph.isNull();
    if (show != showGlyph_) {
        showGlyph_ = show;
        Layout();
    }
}

void TMessageWindowBase::SetShowGlyph(bool show)
{
    if (show == showGlyph_)
        return;
    showGlyph_ = show;
    Layout();
}

void TMessageWindowBase::SetShape(int shape)
{
    // Closes the window first, which also stops the hide timer; a caller that wants the new shape
    // on screen calls Popup again. Values outside 0 to 2 are clamped, so 5 becomes 2.
    CloseUp();
    shape_ = std::clamp(shape, 0, 2);
    Layout();
}

bool TMessageWindowBase::HideTimerActive() const
{
    return timer_->isActive();
}

// Used for measuring and for painting alike, so the size from Layout fits the text drawn later.
QFont TMessageWindowBase::TextFont() const
{
    QFont f = font();
    if (Family() == TEditFamily::Grid)
        f.setPointSize(8);
    return f;
}

namespace {

// Wider than this a text goes on in the next line (less on a narrow desktop).
constexpr int kMaxTextWidth = 420;

int MeasuredWidth(QPainter& p, const QString& line)
{
    QSize size;
    DrawTaggedText(p, line, QRect(0, 0, 1, 1), false, DT_END_ELLIPSIS, nullptr, size);
    return size.width();
}

// The text with a line break before each word that would reach beyond `maxWidth`; a
// single word wider than that stays whole.
QString WrappedText(QPainter& p, const QString& text, int maxWidth)
{
    QStringList out;
    // Existing line breaks stay, and an empty line stays empty; each line is wrapped on its own.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            const QString longer = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // With a limit of 420, a line of 300 followed by a word of 200 is put out and the word
            // starts the next line. The check for an empty line keeps an overwide first word from
            // putting out a blank line.
            if (!current.isEmpty() && MeasuredWidth(p, longer) > maxWidth) {
                out << current;
                current = word;
            } else {
                current = longer;
            }
        }
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Measures text, glyph and buttons, adds the room the shape needs and resizes the window. Each
// setter that changes one of these inputs has to end up here.
void TMessageWindowBase::Layout()
{
    // A throwaway image to measure on, because Layout also runs outside paint events, where a
    // widget can't be painted on.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    p.setFont(TextFont());
    QSize measured;
    // The wrapped text is kept apart from text_, so each layout wraps the original again and old
    // breaks don't pile up.
    shown_ = text_;
    DrawTaggedText(p, shown_, QRect(0, 0, width(), height()), false, DT_END_ELLIPSIS, nullptr, measured);
    const QRect area = DesktopRect();
    // A desktop 400 wide gives 360, one 1920 wide gives 420.
    const int maxWidth = area.isNull() ? kMaxTextWidth : std::min(kMaxTextWidth, area.width() - 40);
    if (measured.width() > maxWidth) {
        // a long text wraps, so the balloon stays on the screen whole
        shown_ = WrappedText(p, text_, maxWidth);
        DrawTaggedText(p, shown_, QRect(0, 0, width(), height()), false, DT_END_ELLIPSIS, nullptr, measured);
    }
    p.end();
    int tw = measured.width() + 2;
    int th = measured.height();
    if (buttons_->Count() > 0) {
        const QRect b = buttons_->BoundsRect();
        th += b.height() + 5;
        tw = std::max(tw, b.width());
    }
    const int mw = TextMargins.left() + TextMargins.right(), mh = TextMargins.top() + TextMargins.bottom();
    int w = 0, h = 0;
    if (kind_ == 0 || kind_ == 1)
        color_ = 0xEFFFFF;
    if (kind_ == 0)
        showGlyph_ = false;
    // Loaded at each layout, so for kind 1 this replaces an image given to SetGlyph.
    if (kind_ == 1)
        glyph_ = LoadGlyph(FamilyResource(Family(), QStringLiteral("MV_INVALIDVALUE")));
    if (kind_ != 0 && showGlyph_ && !glyph_.isNull()) {
        w = glyph_.width() + tw + mw + GlyphGap;
        h = std::max(th, glyph_.height()) + mh;
    } else {
        w = tw + mw;
        h = th + mh;
    }
    // Room for the frame. The rounded shapes inset the text by CornerRadius - 3, counted here for
    // both sides: a radius of 16 adds 26. Shape 2 adds PointerHeight whichever side the pointer is
    // on, so Placed needs no new layout.
    switch (shape_) {
    case 0:
        w += 2;
        h += 2;
        break;
    case 1:
        w += 2 * CornerRadius - 6;
        h += 2 * CornerRadius - 6;
        break;
    default:
        w += 2 * CornerRadius - 6;
        h += 2 * CornerRadius + PointerHeight - 6;
        break;
    }
    // Never larger than the desktop: the text is cut by the ellipsis rule.
    const QRect desk = DesktopRect();
    if (!desk.isNull()) {
        w = std::min(w, desk.width());
        h = std::min(h, desk.height());
    }
    resize(std::max(w, 1), std::max(h, 1));
    // Needed besides resizeEvent: a new shape may come out at the same size, and then no resize
    // event arrives.
    ApplyRegion();
    update();
}

// The same shape as ShapePath in whole pixels, for the window mask; change both together.
QRegion TMessageWindowBase::ShapeRegion() const
{
    const int w = width(), h = height();
    if (shape_ == 0)
        return QRegion(rect());
    if (shape_ == 1)
        return RoundedRegion(QRect(0, 0, w, h), CornerRadius);
    const int flags = PlacementFlags;
    const int p = PointerHeight;
    if (flags == 0 || flags == 2) {
        QPolygon tri;
        if (flags == 0)
            tri << QPoint(8, p) << QPoint(8, 0) << QPoint(8 + p, p);
        else
            tri << QPoint(w - 8, p) << QPoint(w - 8, 0) << QPoint(w - p - 8, p);
        return RoundedRegion(QRect(0, p, w, h - p), CornerRadius) | QRegion(tri);
    }
    return RoundedRegion(QRect(0, 0, w, h - p), CornerRadius);
}

void TMessageWindowBase::ApplyRegion()
{
    if (shape_ == 0)
        clearMask();
    else
        setMask(ShapeRegion());
}

// Without buttons the balloon lets mouse input through to whatever lies below. The attribute does
// this within Qt, the window flag at the window system.
void TMessageWindowBase::UpdateInputTransparency()
{
    const bool transparent = buttons_->Count() == 0;
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    if (bool(windowFlags() & Qt::WindowTransparentForInput) != transparent) {
        // Changing a window flag hides the window, so a visible one is shown again; the comparison
        // above avoids this when nothing changes.
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowTransparentForInput, transparent);
        if (visible)
            show();
    }
}

void TMessageWindowBase::Popup()
{
    // Done before showing, as buttons may have been added or removed since the last time.
    UpdateInputTransparency();
    TPopupWindowBase::Popup();
    if (autoHide_)
        StartHideTimer(hideDelay_);
}

void TMessageWindowBase::CloseUp()
{
    timer_->stop();
    TPopupWindowBase::CloseUp();
}

// Takes the side chosen by the caller once the window is positioned. The size stays, only mask and
// picture change.
void TMessageWindowBase::Placed(int flags)
{
    if (flags != PlacementFlags) {
        PlacementFlags = flags;
        ApplyRegion();
        update();
    }
}

void TMessageWindowBase::StartHideTimer(int delay)
{
    timer_->stop();
    // A balloon with buttons gets no timer and stays until something else closes it. A negative
    // delay counts as 0 and fires on the next pass of the event loop.
    if (buttons_->Count() == 0)
        timer_->start(std::max(0, delay));
}

void TMessageWindowBase::HideTimerEnded()
{
    QWidget* owner = Owner;
    // An owner that handles error hints is told by PostErrorHint, and the window does not close
    // itself here. Other owners get a plain CloseUp.
    if (owner && dynamic_cast<TErrorHintTarget*>(owner)) {
        PostErrorHint(owner, 0, 0);
        return;
    }
    CloseUp();
    if (Family() == TEditFamily::Grid && owner)
        owner->update();
}

// Renders the whole balloon into work_ and answers a reference to it, which the next call
// overwrites.
const QImage& TMessageWindowBase::PaintBalloon()
{
    work_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; this also leaves the area outside the shape transparent.
    work_.fill(Qt::transparent);
    QPainter p(&work_);
    const QColor face = ToQColor(color_);
    if (shape_ == 0) {
        p.fillRect(rect(), face);
        DrawEdge(p, rect(), BDR_SUNKENOUTER, BF_TOPLEFT);
        DrawEdge(p, rect(), BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
    } else {
        // Hard edges, to match the mask, which can only show or hide whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPainterPath path = ShapePath(shape_, PlacementFlags, width(), height(), CornerRadius, PointerHeight);
        p.fillPath(path, face);
        p.setPen(ToQColor(tcolor::clBtnShadow));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setFont(TextFont());
    p.setPen(ToQColor(tcolor::clInfoText));
    QPoint origin;
    if (shape_ == 0) {
        origin = QPoint(TextMargins.left(), TextMargins.top());
    } else {
        // With a radius of 16 and a left margin of 4 the text starts at 16 + 2 - 3 = 15. A pointer
        // on top moves it down by PointerHeight.
        origin = QPoint(CornerRadius + TextMargins.left() / 2 - 3, CornerRadius + TextMargins.top() / 2 - 3);
        if (shape_ == 2 && (PlacementFlags == 0 || PlacementFlags == 2))
            origin.ry() += PointerHeight;
    }
    if (showGlyph_ && !glyph_.isNull()) {
        p.drawImage(origin, glyph_);
        origin.rx() += glyph_.width() + GlyphGap;
    }
    QSize drawn;
    DrawTaggedText(p, shown_, QRect(origin, QPoint(width() - 1, height() - 1)), true, DT_END_ELLIPSIS | DT_WORDBREAK,
                   nullptr, drawn);
    return work_;
}

void TMessageWindowBase::paintEvent(QPaintEvent*)
{
    const QImage& image = PaintBalloon();
    QPainter p(this);
    p.drawImage(0, 0, image);
}

void TMessageWindowBase::leaveEvent(QEvent* event)
{
    // Reports a point just outside the window, so no button lies under the pointer any more.
    buttons_->Dispatch(mapToGlobal(QPoint(-1, -1)), true);
    TPopupWindowBase::leaveEvent(event);
}

void TMessageWindowBase::changeEvent(QEvent* event)
{
    TPopupWindowBase::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Layout();
}

// The mask depends on the size, so a resize from outside Layout, as by SetBounds, needs a new one;
// the old mask would cut the balloon at its former edges.
void TMessageWindowBase::resizeEvent(QResizeEvent* event)
{
    TPopupWindowBase::resizeEvent(event);
    ApplyRegion();
}
