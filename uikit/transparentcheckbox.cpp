// Transparent controls and the check box drawn over its parent's background.
#include "uikit/transparentcheckbox.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <utility>

#include "uikit/flatbutton.h"
#include "uikit/skins.h"

namespace {
// A one-pixel line from (x0, y0) to (x1, y1), the end point excluded.
void LineExcl(QPainter& p, int x0, int y0, int x1, int y1, const QColor& c)
{
    // The vertical distance is kept negative, so err can weigh both axes in integers. From (2, 11)
    // to (10, 3), dx is 8 and dy is -8; err is back at 0 after each pass, and eight diagonal
    // pixels from (2, 11) to (9, 4) are filled.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        p.fillRect(x0, y0, 1, 1, c);
        // The doubled error is taken once, before either branch changes err, so one pass can step
        // in both directions and produce a diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

int HorizontalFlag(TsBWCCControl::TAlignment a)
{
    switch (a) {
    case TsBWCCControl::taRightJustify: return Qt::AlignRight;
    case TsBWCCControl::taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}
}

// ---------- TsTransControl ----------

TsTransControl::TsTransControl(QWidget* parent) : QWidget(parent) {}

// Renders the parent's picture into an image of the control's present size. paintEvent calls this
// before it reads Background(), and the cleared flag lets later paints reuse the image until
// something sets needCapture_ again.
bool TsTransControl::CaptureBackground()
{
    if (!transparent_ || !needCapture_)
        return false;
    background_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared first; whatever the parent drawing
    // leaves untouched then stays transparent.
    background_.fill(Qt::transparent);
    QPainter p(&background_);
    DrawParentImage(this, p);
    p.end();
    needCapture_ = false;
    ++captures_;
    return true;
}

void TsTransControl::moveEvent(QMoveEvent* e)
{
    // After a move another piece of the parent lies behind the control, so the stored image no
    // longer fits its position.
    needCapture_ = true;
    update();
    QWidget::moveEvent(e);
}

void TsTransControl::resizeEvent(QResizeEvent* e)
{
    needCapture_ = true;
    update();
    QWidget::resizeEvent(e);
}

// ---------- TsBWCCControl ----------

TsBWCCControl::TsBWCCControl(QWidget* parent) : TsTransControl(parent)
{
    resize(98, 20);
    setFocusPolicy(Qt::StrongFocus);
}

// Invalidates the caption's or the box's part only when one of them changed;
// the flags say which and are used up here, so a later paint (the first one
// after showing, an expose) draws whatever its region covers.
void TsBWCCControl::Repaint()
{
    const bool textOnly = std::exchange(textOnly_, false);
    const bool boxOnly = std::exchange(boxOnly_, false);
    if (textOnly || boxOnly) {
        const QRect box = BoxRect();
        QRect area;
        // The control is split by a 16-pixel strip on the box's side. At 98 by 20 with the box on
        // the left, the caption part covers x 16 to 97 and y 1 to 18, and the box part x 0 to 15.
        // If both flags are set, the caption part is chosen and the union below adds the box.
        if (textOnly)
            area = QRect(alignment_ == taRightJustify ? 0 : 16, 1, width() - 16, height() - 2);
        else
            area = QRect(alignment_ == taRightJustify ? width() - 16 : 0, 1, 16, height() - 2);
        update(area.united(boxOnly ? box : QRect()));
    } else {
        update();
    }
}

void TsBWCCControl::SetAlignment(TAlignment a)
{
    if (alignment_ == a)
        return;
    alignment_ = a;
    update();
}

void TsBWCCControl::SetTextAlignment(TAlignment a)
{
    if (textAlignment_ == a)
        return;
    textAlignment_ = a;
    update();
}

void TsBWCCControl::SetVerticalAlignment(TVerticalAlignment a)
{
    if (verticalAlignment_ == a)
        return;
    verticalAlignment_ = a;
    update();
}

void TsBWCCControl::SetStyle(TBWCCStyle s)
{
    if (style_ == s)
        return;
    style_ = s;
    update();
}

// There is no test for an unchanged mode, so setting the same mode again also forces a fresh
// capture. Both non-opaque modes use the captured image; they differ in DrawBox, where
// tmSemiTransparent fills the box.
void TsBWCCControl::SetTransparentMode(TTransparentMode m)
{
    transparentMode_ = m;
    SetTransparentFlag(m != tmOpaque);
    needCapture_ = true;
    update();
}

// Switching this off keeps the present size, because RunAutoSize returns at once when the flag is
// clear.
void TsBWCCControl::SetAutoSize(bool v)
{
    if (autoSize_ == v)
        return;
    autoSize_ = v;
    RunAutoSize();
}

void TsBWCCControl::SetButtonLike(bool v)
{
    if (buttonLike_ == v)
        return;
    buttonLike_ = v;
    RunAutoSize();
}

void TsBWCCControl::SetWordWrap(bool v)
{
    if (wordWrap_ == v)
        return;
    wordWrap_ = v;
    RunAutoSize();
    textOnly_ = true;
    Repaint();
}

void TsBWCCControl::SetFocusFrame(bool v)
{
    focusFrame_ = v;
    if (mouseOver_ || focused_)
        update();
}

void TsBWCCControl::SetCaption(const QString& c)
{
    if (caption_ == c)
        return;
    // The stored caption is limited to 255 characters before the mnemonic is registered, so an "&"
    // beyond that limit has no effect. The returned id replaces the old one and is what event()
    // compares against.
    caption_ = c.left(255);
    shortcutId_ = GrabMnemonic(this, shortcutId_, caption_);
    RunAutoSize();
    textOnly_ = true;
    Repaint();
}

void TsBWCCControl::SetColor(TColor c)
{
    color_ = c;
    update();
}

// Places the 12 by 12 box one pixel from the edge it is aligned to. At 98 by 20, top is 4 when
// centred and 7 at the bottom, which leaves row 19 free; on the right, left is 85 and column 97
// stays free. taCenter puts the box on the left.
QRect TsBWCCControl::BoxRect() const
{
    int top = 1;
    switch (verticalAlignment_) {
    case vaTop: top = 1; break;
    case vaBottom: top = height() - 13; break;
    case vaCenter: top = height() / 2 - 6; break;
    }
    const int left = alignment_ == taRightJustify ? width() - 13 : 1;
    return QRect(left, top, 12, 12);
}

// Fits the control to its caption. A text 50 pixels wide gives a width of 73, or 74 when
// button-like; DrawCaptionText takes 21 off again, so the text has 52 or 53 pixels. With word wrap
// the present width less 2 is the wrapping limit, so the result depends on the size before the
// call.
void TsBWCCControl::RunAutoSize()
{
    if (!autoSize_)
        return;
    const QFontMetrics fm(font());
    const QRect avail = rect().adjusted(1, 1, -1, -1);
    const int flags = Qt::TextShowMnemonic | Qt::TextExpandTabs | (wordWrap_ ? Qt::TextWordWrap : 0);
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, avail.width()), qMax(1, avail.height())), flags, caption_);
    const int w = r.width() + 23 + (buttonLike_ ? 1 : 0);
    const int h = r.height() + 2 + (buttonLike_ ? 1 : 0);
    // The right edge is read before the size changes, so a right-aligned box stays where it is and
    // the control grows or shrinks on its left.
    const int right = x() + width();
    if (alignment_ == taRightJustify)
        setGeometry(right - w, y(), w, h);
    else
        resize(w, h);
}

void TsBWCCControl::DrawCaptionText(QPainter& p)
{
    // The caption starts at 19 when the box is on the left, clear of the box's columns 1 to 12. At
    // width 98 it is 77 wide, and with the box on the right it spans 1 to 77, clear of the box at
    // 85.
    const int x0 = alignment_ == taRightJustify ? 1 : 19;
    QRect r(x0, 1, width() - 21, height() - 2);
    const int flags = (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine) | HorizontalFlag(textAlignment_)
        | Qt::TextExpandTabs | Qt::TextShowMnemonic | Qt::AlignTop;
    p.setFont(font());
    const QFontMetrics fm(font());
    QString text = caption_;
    if (!wordWrap_)
        text = fm.elidedText(caption_, Qt::ElideRight, qMax(0, r.width()), Qt::TextShowMnemonic);
    // The text is laid out from the top first and then shifted by the space left below it. With
    // height 20 and a text 14 high, bottom is 15, so vaBottom moves it by 5 and vaCenter by 2.
    // Text taller than the control gives a negative shift and moves up.
    QRect measured = fm.boundingRect(r, flags, text);
    const int bottom = measured.y() + measured.height();
    if (verticalAlignment_ == vaBottom)
        r.translate(0, height() - bottom);
    else if (verticalAlignment_ == vaCenter)
        r.translate(0, (height() - bottom) / 2);
    // Only this copy takes the pressed offset; r stays put, so the focus frame does not move with
    // the text.
    QRect drawAt = r;
    if (pressed_ && buttonLike_)
        drawAt.translate(1, 1);
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : ToQColor(tcolor::clGrayText));
    p.drawText(drawAt, flags, text);
    if (focused_ && focusFrame_) {
        QRect f = fm.boundingRect(r, flags, text);
        f.moveTop(r.y() + (f.y() - r.y()));
        f.adjust(-1, 0, 1, 0);
        // A solid frame goes under the dotted one, so the gaps between the dots show the button
        // face colour whatever the background is. The rectangle is reduced by 1 because drawRect
        // with a one-pixel pen covers one pixel more than the width and height given.
        p.setPen(ToQColor(tcolor::clBtnFace));
        p.drawRect(f.adjusted(0, 0, -1, -1));
        QPen dotted(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(dotted);
        p.drawRect(f.adjusted(0, 0, -1, -1));
    }
}

void TsBWCCControl::paintEvent(QPaintEvent* e)
{
    // The capture must come before Background() is drawn, since a move, resize or mode change
    // merely marks the image as outdated.
    CaptureBackground();
    QPainter p(this);
    if (Transparent())
        p.drawImage(0, 0, Background());
    else
        p.fillRect(rect(), ToQColor(color_));
    // Box and caption wherever the region asks for them (painting is clipped to it).
    if (e->region().intersects(BoxRect()))
        DrawBox(p, BoxRect());
    DrawCaptionText(p);
}

void TsBWCCControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    // A button-like control also shifts its caption while pressed, so it needs a full repaint;
    // otherwise the box part is enough.
    boxOnly_ = !buttonLike_;
    Repaint();
}

// While the left button is held, pressed_ follows the pointer: dragging out shows the box released
// and dragging back shows it pressed again. A repaint is requested only when that changes.
void TsBWCCControl::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) && !pressed_)
        return;
    const QPoint pos = e->position().toPoint();
    const bool inside = pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
    if (inside != pressed_) {
        pressed_ = inside;
        boxOnly_ = !buttonLike_;
        Repaint();
    }
}

void TsBWCCControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    // The pressed look is dropped before Toggle, so an OnClick handler sees Pressed() as false.
    // The release position decides the click: letting go outside the control changes nothing.
    pressed_ = false;
    if (rect().contains(e->position().toPoint()))
        Toggle();
    update();
}

void TsBWCCControl::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        // Auto-repeat presses are swallowed without a repaint. No part flag is set here, so
        // Repaint updates the whole control.
        if (!pressed_ && !e->isAutoRepeat()) {
            pressed_ = true;
            Repaint();
        }
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TsBWCCControl::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        // only the release of a press this box received toggles it
        const bool own = pressed_;
        // The flag is copied and cleared before Toggle, so OnClick runs with the control already
        // released.
        pressed_ = false;
        if (own)
            Toggle();
        update();
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TsBWCCControl::enterEvent(QEnterEvent* e)
{
    mouseOver_ = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
    QWidget::enterEvent(e);
}

void TsBWCCControl::leaveEvent(QEvent* e)
{
    mouseOver_ = false;
    if (OnMouseLeave)
        OnMouseLeave(this);
    QWidget::leaveEvent(e);
}

void TsBWCCControl::focusInEvent(QFocusEvent* e)
{
    focused_ = true;
    update();
    QWidget::focusInEvent(e);
}

void TsBWCCControl::focusOutEvent(QFocusEvent* e)
{
    focused_ = false;
    update();
    QWidget::focusOutEvent(e);
}

// Keeps size and colours in step with outside changes. A new font changes the measured caption,
// and the enabled state selects the text colour. In opaque mode a palette or parent change
// overwrites color_, including a value given through SetColor.
void TsBWCCControl::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FontChange:
        RunAutoSize();
        update();
        break;
    case QEvent::EnabledChange: update(); break;
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
        // The parent's colour changed: capture the background again, or take the colour.
        if (Transparent())
            needCapture_ = true;
        else
            color_ = ParentWindowColor(this, color_);
        update();
        break;
    default: break;
    }
    QWidget::changeEvent(e);
}

// A mnemonic toggles directly, without passing through pressed_, so no pressed look appears. A
// matching event is consumed even while the control is disabled.
bool TsBWCCControl::event(QEvent* e)
{
    if (IsAcceleratorEvent(e, shortcutId_)) {
        if (isEnabled())
            Toggle();
        return true;
    }
    return TsTransControl::event(e);
}

// ---------- TsCustomCheckBox ----------

TsCustomCheckBox::TsCustomCheckBox(QWidget* parent) : TsBWCCControl(parent) {}

void TsCustomCheckBox::SetChecked(bool v)
{
    SetState(v ? cbChecked : cbUnchecked);
}

// Setting the present state again does nothing, and a refusal by MayChangeState leaves the state
// as it was.
void TsCustomCheckBox::SetState(TCheckBoxState s)
{
    if (s == state_ || !MayChangeState())
        return;
    state_ = s;
    boxOnly_ = !buttonLike_;
    Repaint();
}

// One user action. With grayed allowed the cycle is unchecked, grayed, checked, unchecked; without
// it, grayed and unchecked both go to checked. The permission is asked first so that a refusal
// also suppresses OnClick, which otherwise runs after the new state is stored.
void TsCustomCheckBox::Toggle()
{
    if (!MayChangeState())
        return;
    if (allowGrayed_ && state_ == cbUnchecked)
        SetState(cbGrayed);
    else
        SetChecked(!Checked());
    if (OnClick)
        OnClick(this);
}

void TsCustomCheckBox::DrawBox(QPainter& p, const QRect& boxIn)
{
    QRect box = boxIn;
    const QColor face = ToQColor(color_);
    const TColor light = tcolor::clBtnHighlight, dark = tcolor::clBtnShadow;
    const TColor topLeft = style_ == bwsRaised ? light : dark;
    const TColor bottomRight = style_ == bwsRaised ? dark : light;
    // In this mode the parent shows around the caption while the box gets a solid face. With
    // tmTransparent an unpressed box keeps the parent's picture inside its frame.
    if (transparentMode_ == tmSemiTransparent)
        p.fillRect(box, face);
    if (pressed_) {
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(face);
        p.drawRect(box.translated(1, 1).adjusted(0, 0, -1, -1));
        // The brush is reset because DrawCaptionText continues with the same painter; a leftover
        // brush would make its focus rectangle fill over the caption.
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(face);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        QRect edge = box;
        Frame3D(p, edge, topLeft, bottomRight, 1);
    }
    // Here r, like b below, lies one past the box's last pixel, which suits LineExcl with its
    // excluded end point.
    const int l = box.x(), r = box.x() + box.width();
    if (state_ == cbChecked) {
        int t = box.y(), b = box.y() + box.height();
        if (style_ == bwsSunken) {
            --t;
            --b;
        }
        const QColor c = ToQColor(checkColor_);
        // The check mark is two strokes, each doubled for thickness. For a box at (0, 0), raised,
        // the short stroke fills column 2 in rows 7 to 10 and column 3 in rows 6 to 9; the long
        // one climbs from (2, 11) to (9, 4) and from (3, 11) to (10, 4).
        LineExcl(p, l + 2, t + 7, l + 2, b - 1, c);
        LineExcl(p, l + 3, t + 6, l + 3, b - 2, c);
        LineExcl(p, l + 2, b - 1, r - 2, t + 3, c);
        LineExcl(p, l + 3, b - 1, r - 1, t + 3, c);
    } else if (state_ == cbGrayed) {
        // QRect built from two points includes both corners. For a box at (0, 0) they are (2, 2)
        // and (8, 8), a 7 by 7 square.
        const QRect inner(QPoint(l + 2, box.y() + 2), QPoint(r - 3 - 1, box.y() + box.height() - 3 - 1));
        if (pressed_) {
            p.setPen(ToQColor(tcolor::clBtnFace));
            p.drawRect(inner.adjusted(0, 0, -1, -1));
        }
        p.setPen(ToQColor(topLeft));
        p.setBrush(ToQColor(checkColor_));
        p.drawRect(inner.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::NoBrush);
    }
}

// ---------- skin ----------

namespace {
// The constant exists for its initialiser, which registers the adapter during static
// initialisation. The order across source files is not fixed, so the registry must cope with calls
// before other globals are constructed.
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("TsBWCCControl"), [](QObject* obj, TSkinProperty p, int v) {
        auto* c = qobject_cast<TsBWCCControl*>(obj);
        // The cast also accepts derived classes such as TsCheckBox. Returning false reports that
        // the object or property was not handled.
        if (!c || p != TSkinProperty::Color)
            return false;
        c->SetColor(v);
        return true;
    });
    return true;
}();
}
