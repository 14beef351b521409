// Flat control colours, hover tracking, focus moves and the flat buttons.
#include "uikit/flatbutton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcutEvent>
#include <QTimer>

#include "foundation/apperrors.h"
#include "uikit/formbase.h"
#include "uikit/skins.h"

// ---------- colours ----------

TColor ParentWindowColor(const QWidget* w, TColor fallback)
{
    return w->parentWidget() ? FromQColor(w->parentWidget()->palette().color(QPalette::Window)) : fallback;
}

void TFlatColors::SetParentColor(const QWidget* control, bool v)
{
    parentColor = v;
    if (v)
        base = ParentWindowColor(control, base);
}

// Returns whether anything changed. The parent colour is taken over before Derive because the
// derived shades start from base. Switching off leaves the last derived shades in place, as Derive
// then returns at once.
bool TFlatColors::SetUseAdvColors(const QWidget* control, bool v)
{
    if (useAdv == v)
        return false;
    useAdv = v;
    SetParentColor(control, v);
    Derive();
    return true;
}

void TFlatColors::SetPercent(int& percent, int v)
{
    percent = qBound(0, v, 100);
    Derive();
}

void TFlatColors::ParentColorChanged(const QWidget* control)
{
    if (useAdv)
        parentColor = true;
    if (parentColor)
        base = ParentWindowColor(control, base);
    Derive();
}

void TFlatColors::Derive()
{
    if (!useAdv)
        return;
    focused = CalcAdvancedColor(base, focused, advFocused, TAdvColorKind::Lighten);
    if (hasDown)
        down = CalcAdvancedColor(base, down, advDown, TAdvColorKind::Darken);
    border = CalcAdvancedColor(base, border, advBorder, TAdvColorKind::Darken);
}

void DrawEmbossedText(QPainter& p, const QRect& r, int flags, const QString& text, bool enabled, const QColor& pen)
{
    if (enabled) {
        p.setPen(pen);
        p.drawText(r, flags, text);
        return;
    }
    // Disabled text is drawn twice: a light copy one pixel right and down, then the dark one over
    // it. In the other order the highlight would cover the dark strokes.
    p.setPen(ToQColor(tcolor::clBtnHighlight));
    p.drawText(r.translated(1, 1), flags, text);
    p.setPen(ToQColor(tcolor::clBtnShadow));
    p.drawText(r, flags, text);
}

// ---------- keyboard helpers ----------

int GrabMnemonic(QWidget* w, int oldId, const QString& caption)
{
    // The old grab is released first, or the former letter would still trigger the widget. "&Save"
    // grabs Alt+S; a caption without a mnemonic gives 0, which IsAcceleratorEvent treats as no
    // shortcut.
    if (oldId != 0)
        w->releaseShortcut(oldId);
    const QKeySequence seq = QKeySequence::mnemonic(caption);
    return seq.isEmpty() ? 0 : w->grabShortcut(seq);
}

bool IsAcceleratorEvent(const QEvent* e, int id)
{
    return id != 0 && e->type() == QEvent::Shortcut && static_cast<const QShortcutEvent*>(e)->shortcutId() == id;
}

// Maps Qt keys to Windows virtual key codes, by offset within the digit, letter and function key
// blocks: Qt::Key_C is two past Qt::Key_A and gives 0x43, Qt::Key_F5 gives 0x74. Unmapped keys
// return 0.
quint16 VirtualKeyCode(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint16(0x30 + key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint16(0x41 + key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(0x70 + key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

QList<QWidget*> TabOrderList(const QWidget* owner)
{
    QList<QWidget*> list;
    if (!owner)
        return list;
    QWidget* start = const_cast<QWidget*>(owner);
    // The focus chain is a ring, so the walk ends when it is back at the owner. It can also hold
    // widgets outside the owner, hence the ancestor test.
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (owner->isAncestorOf(w) && !list.contains(w))
            list << w;
    return list;
}

bool IsTabStopControl(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

QWidget* FindNextTabStop(QWidget* control, bool forward)
{
    if (!control)
        return nullptr;
    const QList<QWidget*> list = TabOrderList(control->window());
    if (list.isEmpty())
        return nullptr;
    const int n = int(list.size());
    int start = int(list.indexOf(control));
    // For a control outside the list, the start is chosen so that the first step lands on the
    // proper end: with four entries, forward starts at 3 and steps to 0, backward starts at 0 and
    // steps to 3.
    if (start < 0)
        start = forward ? n - 1 : 0;
    int i = start;
    // The start position is tested last, so a control that is the sole tab stop gets itself back;
    // null means there is no stop at all.
    do {
        i = forward ? (i + 1) % n : (i - 1 + n) % n;
        if (IsTabStopControl(list.at(i)))
            return list.at(i);
    } while (i != start);
    return nullptr;
}

// ---------- hover tracking ----------

void TFlatHoverTracker::AddInstance()
{
    // The timer is shared and exists while at least one instance is registered. Every 100 ms it
    // checks whether the pointer is still inside the hovered control and, if not, calls
    // HoverLeave.
    if (count_++ == 0) {
        timer_ = new QTimer;
        timer_->setInterval(100);
        QObject::connect(timer_, &QTimer::timeout, [this] {
            if (hovered_ && !hovered_->PointerInside())
                hovered_->HoverLeave();
        });
    }
}

void TFlatHoverTracker::RemoveInstance(TFlatHoverable* control)
{
    // Stop comes first so that hovered_ does not keep pointing at a control that is being
    // destroyed.
    Stop(control);
    if (--count_ == 0) {
        delete timer_;
        timer_ = nullptr;
    }
}

bool TFlatHoverTracker::Enter(TFlatHoverable* control)
{
    if (hovered_ == control)
        return false;
    // The former control is told to leave before the active window is checked, so it is notified
    // even when the new one is then refused because no window of the application is active.
    if (hovered_)
        hovered_->HoverLeave();
    if (!QApplication::activeWindow())
        return false;
    Track(control);
    return true;
}

void TFlatHoverTracker::Track(TFlatHoverable* control)
{
    if (timer_)
        timer_->stop();
    hovered_ = control;
    if (timer_)
        timer_->start();
}

void TFlatHoverTracker::Stop(TFlatHoverable* control)
{
    // A leave that arrives late from a former control must not end the hover of the current one.
    if (hovered_ != control)
        return;
    if (timer_)
        timer_->stop();
    hovered_ = nullptr;
}

bool TFlatHoverTracker::TimerActive() const { return timer_ && timer_->isActive(); }

// ---------- shared button behaviour ----------

TFlatButtonBase::TFlatButtonBase(QWidget* parent)
    : QWidget(parent), TFlatColorProperties(this, TFlatColors(0xE1EAEB, 0xE1EAEB, 0xC5D6D9, 0x8396A0))
{
    resize(25, 25);
    colors_.base = ParentWindowColor(this, colors_.base);
}

TFlatButtonBase::~TFlatButtonBase() = default;

void TFlatButtonBase::SetCaption(const QString& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    RegisterAccelerator();
    update();
}

void TFlatButtonBase::SetAllowAllUp(bool v)
{
    allowAllUp_ = v;
    NotifyGroup();
}

void TFlatButtonBase::SetGroupIndex(int v)
{
    groupIndex_ = v;
    NotifyGroup();
}

// Group index 0 means no group, and such a button cannot latch. A latched button whose allowAllUp_
// is false ignores a request to go up; it is released through ButtonPressed when a sibling goes
// down.
void TFlatButtonBase::SetDown(bool v)
{
    if (groupIndex_ == 0)
        v = false;
    if (v == down_ || (down_ && !allowAllUp_))
        return;
    down_ = v;
    if (v) {
        const bool wasUp = state_ == bsUp;
        state_ = bsExclusive;
        if (wasUp)
            update();
        NotifyGroup();
    } else {
        state_ = bsUp;
        repaint();
    }
}

void TFlatButtonBase::NotifyGroup()
{
    if (groupIndex_ == 0 || !parentWidget())
        return;
    for (QObject* o : parentWidget()->children())
        if (auto* b = qobject_cast<TFlatButtonBase*>(o))
            if (b != this)
                b->ButtonPressed(groupIndex_, this);
}

// With A and B in group 1 and A down, pressing B makes A find sender->down_ and its own down_ both
// true, so A goes up. allowAllUp_ is copied on each such call, which spreads the setting through
// the group.
void TFlatButtonBase::ButtonPressed(int group, TFlatButtonBase* sender)
{
    if (group != groupIndex_ || sender == this)
        return;
    if (sender->down_ && down_) {
        down_ = false;
        state_ = bsUp;
        update();
    }
    allowAllUp_ = sender->allowAllUp_;
}

void TFlatButtonBase::SetGlyph(const QImage& glyph)
{
    glyph_ = glyph;
    // A strip of square images sets its own count: 64 by 16 gives 4, while 80 by 16 gives 5, which
    // is over the limit and falls back to 1. If the width is no multiple of the height, the
    // previous count stays.
    if (!glyph_.isNull() && glyph_.height() > 0 && glyph_.width() % glyph_.height() == 0) {
        const int n = glyph_.width() / glyph_.height();
        numGlyphs_ = n > 4 || n < 1 ? 1 : n;
    }
    update();
}

void TFlatButtonBase::SetNumGlyphs(int n)
{
    numGlyphs_ = qBound(1, n, 4);
    update();
}

void TFlatButtonBase::SetMargin(int v)
{
    if (v < -1)
        return;
    margin_ = v;
    update();
}

void TFlatButtonBase::SetRound(int v)
{
    round_ = qBound(0, v, 100);
    update();
}

void TFlatButtonBase::RefreshState()
{
    if (!isEnabled()) {
        state_ = bsDisabled;
        dragging_ = false;
    } else if (state_ == bsDisabled) {
        state_ = down_ && groupIndex_ != 0 ? bsExclusive : bsUp;
    }
}

bool TFlatButtonBase::InsideForClick(const QWidget* w, QPoint pos)
{
    // The pixel row just below the client area still counts as inside.
    return pos.x() >= 0 && pos.x() < w->width() && pos.y() >= 0 && pos.y() <= w->height();
}

void TFlatButtonBase::HoverEnter()
{
    if (Tracker().Enter(this)) {
        mouseInControl_ = true;
        update();
    }
}

void TFlatButtonBase::LeaveHandling()
{
    // While a drag runs the button stays hot, so a pointer that slips out with the mouse button
    // held does not end the highlight.
    if (!isEnabled() || !mouseInControl_ || dragging_)
        return;
    if (!(KeepsHotWhileFocused() && hasFocus_))
        mouseInControl_ = false;
    Tracker().Stop(this);
    update();
}

void TFlatButtonBase::UpdateHot()
{
    if (!isEnabled())
        return;
    if (pointerInside_) {
        if (!mouseInControl_) {
            mouseInControl_ = true;
            update();
        }
    } else {
        LeaveHandling();
    }
}

void TFlatButtonBase::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(e);
        return;
    }
    if (!down_) {
        state_ = bsDown;
        update();
    }
    dragging_ = true;
    if (TakesFocusOnPress())
        setFocus(Qt::MouseFocusReason);
}

void TFlatButtonBase::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (rect().contains(pos))
        HoverEnter();
    if (dragging_) {
        // During a drag the look follows the pointer: outside the button it shows up, back inside
        // it shows pressed again. That tells the user whether letting go will click.
        const TFlatButtonState s = down_ ? bsExclusive : (InsideForClick(this, pos) ? bsDown : bsUp);
        if (s != state_) {
            state_ = s;
            update();
        }
    }
}

void TFlatButtonBase::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Cleared before the rest because LeaveHandling does nothing while dragging_ is set.
    dragging_ = false;
    const bool click = InsideForClick(this, e->position().toPoint());
    if (groupIndex_ == 0) {
        state_ = bsUp;
        mouseInControl_ = false;
        if (click)
            update();
    } else if (click) {
        SetDown(!down_);
    } else {
        if (down_)
            state_ = bsExclusive;
        repaint();
    }
    if (click)
        Click();
    else
        LeaveHandling();
    // The ungrouped branch has cleared mouseInControl_, so the highlight is taken up again here if
    // the pointer is still over the button.
    UpdateHot();
}

void TFlatButtonBase::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends a double click in place of the second press, so it is handled as a press first;
    // otherwise fast clicking would lose every other click.
    mousePressEvent(e);
    if (e->button() == Qt::LeftButton && down_ && OnDblClick)
        RunGuarded([this] { OnDblClick(this); });
}

void TFlatButtonBase::enterEvent(QEnterEvent* e)
{
    pointerInside_ = true;
    if (OnMouseEnter)
        RunGuarded([this] { OnMouseEnter(this); });
    HoverEnter();
    QWidget::enterEvent(e);
}

void TFlatButtonBase::leaveEvent(QEvent* e)
{
    // The highlight is not dropped here; the tracker's timer calls HoverLeave once PointerInside
    // reports false.
    pointerInside_ = false;
    if (OnMouseLeave)
        RunGuarded([this] { OnMouseLeave(this); });
    QWidget::leaveEvent(e);
}

void TFlatButtonBase::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // LeaveHandling returns early for a disabled widget, so the hover state and the
            // tracking have to be ended here.
            mouseInControl_ = false;
            state_ = bsDisabled;
            Tracker().Stop(this);
        }
        RefreshState();
        UpdateHot();
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
        colors_.ParentColorChanged(this);
        update();
        break;
    case QEvent::FontChange: update(); break;
    default: break;
    }
    QWidget::changeEvent(e);
}

void TFlatButtonBase::RegisterAccelerator()
{
    shortcutId_ = GrabMnemonic(this, shortcutId_, caption_);
}

void TFlatButtonBase::AcceleratorPressed()
{
    if (!isEnabled() || isHidden())
        return;
    if (groupIndex_ != 0)
        SetDown(true);
    Click();
}

bool TFlatButtonBase::event(QEvent* e)
{
    if (IsAcceleratorEvent(e, shortcutId_)) {
        AcceleratorPressed();
        return true;
    }
    return QWidget::event(e);
}

void TFlatButtonBase::SetParentForm(int modalResult)
{
    if (!parentWidget())
        return;
    if (auto* form = qobject_cast<TForm*>(window()))
        form->SetModalResult(modalResult);
}

// Returns false if no background is to be filled; c is then untouched and paintEvent draws the
// parent's image instead. With tmNotFocused that holds until the button is hot. In the other cases
// state and highlight pick the colour.
bool TFlatButtonBase::FillColor(TColor& c) const
{
    const bool hot = mouseInControl_;
    switch (transparentMode_) {
    case tmAlways: return false;
    case tmNotFocused:
        if (!hot)
            return false;
        switch (state_) {
        case bsUp: c = colors_.focused; break;
        case bsDisabled: c = colors_.base; break;
        case bsDown: c = colors_.down; break;
        case bsExclusive: c = colors_.focused; break;
        }
        return true;
    case tmNone:
        switch (state_) {
        case bsUp: c = hot ? colors_.focused : colors_.base; break;
        case bsDisabled: c = colors_.base; break;
        case bsDown: c = colors_.down; break;
        case bsExclusive: c = hot ? colors_.focused : colors_.down; break;
        }
        return true;
    }
    return false;
}

void TFlatButtonBase::DrawFrame(QPainter& p, bool defaultFrame)
{
    QRect r = rect();
    // Highlight and shadow change places between the hot and the pressed look, which turns a
    // raised edge into a sunken one.
    if ((state_ == bsUp && mouseInControl_))
        Frame3D(p, r, colorHighLight_, colorShadow_, 1);
    else if (state_ == bsDown || state_ == bsExclusive)
        Frame3D(p, r, colorShadow_, colorHighLight_, 1);
    else if (state_ == bsUp && defaultFrame)
        Frame3D(p, r, colors_.border, colors_.border, 2);
    else
        Frame3D(p, r, colors_.border, colors_.border, 1);
}

void TFlatButtonBase::DrawGlyph(QPainter& p)
{
    if (glyph_.isNull() || numGlyphs_ < 1)
        return;
    const int w = glyph_.width() / numGlyphs_;
    if (w <= 0)
        return;
    // Images in the strip stand in the order up, disabled, down, exclusive, and a missing one
    // falls back to another. A 64 by 16 strip of four shown as exclusive takes index 3, from x =
    // 48; with three images, exclusive borrows the down image at index 2.
    int index = 0;
    switch (state_) {
    case bsUp: index = 0; break;
    case bsDisabled: index = numGlyphs_ >= 2 ? 1 : 0; break;
    case bsDown: index = numGlyphs_ >= 3 ? 2 : 0; break;
    case bsExclusive: index = numGlyphs_ >= 4 ? 3 : (numGlyphs_ == 3 ? 2 : 0); break;
    }
    QImage image = glyph_.copy(index * w, 0, w, glyph_.height());
    // The strip's bottom-left pixel is the transparent colour; a greyed image has its own.
    QRgb mask = glyph_.pixel(0, glyph_.height() - 1);
    if (numGlyphs_ == 1 && state_ == bsDisabled) {
        image = CreateDisabledGlyph(image);
        mask = image.pixel(0, image.height() - 1);
    }
    // The scan lines are read as QRgb below, which needs 32-bit pixels. The comparison leaves out
    // alpha and matches on colour alone; a match is set to 0, which is fully transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (mask & 0xFFFFFF))
                line[x] = 0;
    }
    p.drawImage(glyphPos_, image);
}

// ---------- TFlatButton ----------

TFlatHoverTracker& TFlatButton::ClassTracker()
{
    static TFlatHoverTracker tracker;
    return tracker;
}

TFlatButton::TFlatButton(QWidget* parent) : TFlatButtonBase(parent)
{
    // a tab stop, so that every window can be worked by keyboard alone
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    ClassTracker().AddInstance();
}

TFlatButton::~TFlatButton() { ClassTracker().RemoveInstance(this); }

QMenu* TFlatButton::PopupMenu() const { return popupMenu_; }
void TFlatButton::SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

void TFlatButton::SetRound(int v)
{
    v = qBound(0, v, 100);
    if (v == round_)
        return;
    round_ = v;
    UpdateRegion();
    update();
}

void TFlatButton::UpdateRegion()
{
    // The corner radius is half of round_, so 20 gives 10 pixels. The mask also keeps mouse input
    // off the cut corners. regionSet_ makes sure that clearMask runs only after a mask was set
    // here.
    if (round_ > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width(), height()), round_ / 2.0, round_ / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        regionSet_ = true;
    } else if (regionSet_) {
        clearMask();
        regionSet_ = false;
    }
}

void TFlatButton::resizeEvent(QResizeEvent* e)
{
    UpdateRegion();
    QWidget::resizeEvent(e);
}

void TFlatButton::Click()
{
    if (!isEnabled() || isHidden())
        return;
    // The order matters: OnBeforeClick can stop everything after it by clearing clicked or by
    // failing, and the form's modal result is already set when OnClick runs. The menu opens last,
    // at the button's lower edge.
    if (OnBeforeClick) {
        bool clicked = true;
        if (!RunGuarded([&] { OnBeforeClick(this, clicked); }) || !clicked)
            return;
    }
    SetParentForm(modalResult_);
    if (OnClick)
        RunGuarded([this] { OnClick(this); });
    if (popupMenu_)
        popupMenu_->popup(mapToGlobal(QPoint(0, height())));
}

void TFlatButton::SelectNext(bool forward, quint16 charCode)
{
    if (!window() || window() == this)
        return;
    QWidget* dest = FindNextTabStop(this, forward);
    if (!dest)
        return;
    QWidget* source = this;
    bool accept = true;
    if (OnSelectNext && !RunGuarded([&] { OnSelectNext(source, dest, charCode, accept); }))
        return;
    if (accept && dest)
        dest->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TFlatButton::OtherKey(quint16 code)
{
    QWidget* source = nullptr;
    QWidget* dest = nullptr;
    bool accept = true;
    if (OnSelectNext && !RunGuarded([&] { OnSelectNext(source, dest, code, accept); }))
        return;
    // dest starts as null, so the focus moves only if the handler names a target. That target is
    // checked because it need not come from the tab order.
    if (accept && dest && dest->isEnabled() && dest->isVisible() && dest->focusPolicy() != Qt::NoFocus)
        dest->setFocus(Qt::OtherFocusReason);
}

void TFlatButton::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const quint16 code = VirtualKeyCode(key);
    // Ahead of dialog navigation: arrows never move the focus away.
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (OnLeftRightKeyPressed)
            RunGuarded([&] { OnLeftRightKeyPressed(this, key == Qt::Key_Right); });
        e->accept();
        return;
    }
    if ((key == Qt::Key_Up && OnUp) || (key == Qt::Key_Down && OnDown)) {
        bool accept = true;
        RunGuarded([&] { (key == Qt::Key_Up ? OnUp : OnDown)(this, accept); });
        if (!accept) {
            e->accept();
            return;
        }
    }
    // VirtualKeyCode yields nothing between 0x39 and 0x41, so this range is exactly the digits and
    // the letters A to Z.
    if (code >= 0x30 && code <= 0x5A && OnAlpha)
        RunGuarded([&] { OnAlpha(this, code); });
    switch (key) {
    case Qt::Key_Space:
        // Holding the key sends repeated presses; without this test a grouped button could toggle
        // on each of them. The click itself waits for the release in keyReleaseEvent.
        if (!e->isAutoRepeat()) {
            spacePressed_ = true;
            if (groupIndex_ == 0)
                state_ = bsDown;
            else
                SetDown(!down_);
            update();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SelectNext(!(e->modifiers() & Qt::ShiftModifier), code);
        e->accept();
        return;
    case Qt::Key_Backspace:
        SelectNext(false, code);
        OtherKey(8);
        e->accept();
        return;
    case Qt::Key_Escape:
        // QWidget ignores the event, which passes Escape up to the parent, so a dialog can react
        // to it.
        QWidget::keyPressEvent(e);
        return;
    default: break;
    }
    OtherKey(code);
    QWidget::keyPressEvent(e);
}

void TFlatButton::keyReleaseEvent(QKeyEvent* e)
{
    // A release whose press went elsewhere (e.g. to a box that closed on it) clicks nothing.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && spacePressed_) {
        spacePressed_ = false;
        if (groupIndex_ == 0)
            state_ = bsUp;
        Click();
        repaint();
    }
    e->accept();
}

void TFlatButton::focusInEvent(QFocusEvent* e)
{
    if (isEnabled()) {
        hasFocus_ = true;
        mouseInControl_ = true;
        update();
    }
    QWidget::focusInEvent(e);
}

void TFlatButton::focusOutEvent(QFocusEvent* e)
{
    // Both flags go before LeaveHandling: with hasFocus_ still set it could keep the button hot.
    // Clearing spacePressed_ keeps a later Space release from clicking.
    hasFocus_ = false;
    spacePressed_ = false;
    LeaveHandling();
    QWidget::focusOutEvent(e);
}

void TFlatButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    const QPoint offset = state_ == bsDown || state_ == bsExclusive ? QPoint(1, 1) : QPoint(0, 0);
    // Fills glyphPos_ and textBounds_, which DrawGlyph and the caption below rely on, so it has to
    // run before both. The offset moves the content by one pixel while the button is pressed or
    // latched.
    CalcButtonLayout(font(), rect(), offset, caption_, layout_, margin_, spacing_, numGlyphs_, glyph_,
                     glyphPos_, textBounds_);
    RefreshState();
    TColor fill = 0;
    if (FillColor(fill))
        p.fillRect(rect(), ToQColor(fill));
    else
        DrawParentImage(this, p);
    if (round_ == 0)
        DrawFrame(p, default_);
    DrawGlyph(p);
    if (!vkKey_.isEmpty()) {
        QPoint d;
        switch (layout_) {
        // The shift moves the centre of the centred text: at width 100 it is 10 - 50 = -40, which
        // puts the key label around x = 10.
        case blGlyphLeft: d = QPoint(10 - width() / 2, 0); break;
        case blGlyphRight: d = QPoint(30, 20); break;
        case blGlyphTop: d = QPoint(14, -20); break;
        case blGlyphBottom: d = QPoint(-20, 20); break;
        }
        QRect r = rect().translated(d);
        r.setTop(1);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(11);
        p.save();
        p.setFont(f);
        p.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, vkKey_);
        p.restore();
    }
    if (!caption_.isEmpty()) {
        const QString text = ReplaceBrTags(caption_);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
        const QFontMetrics fm(font());
        QString shown = text;
        // Ampersands are left out of the measurement because mnemonic markers are not drawn. Only
        // a single word on a single line is shortened with an ellipsis; text with a space can wrap
        // instead.
        if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) > textBounds_.width()
            && !text.contains(QLatin1Char(' ')))
            shown = fm.elidedText(text, Qt::ElideRight, textBounds_.width(), Qt::TextShowMnemonic);
        DrawEmbossedText(p, textBounds_, flags, shown, isEnabled(), palette().color(QPalette::ButtonText));
    }
}

// ---------- skin ----------

namespace {
// Returns whether the property was taken. Refused are objects of another class, properties not
// listed here, margins above 1000 and spacings outside -1 to 1000.
bool SetFlatButtonSkin(QObject* obj, TSkinProperty p, int v)
{
    auto* b = qobject_cast<TFlatButtonBase*>(obj);
    if (!b)
        return false;
    switch (p) {
    case TSkinProperty::Visible: b->setVisible(v != 0); return true;
    case TSkinProperty::Color: b->SetColor(v); return true;
    case TSkinProperty::ColorDown: b->SetColorDown(v); return true;
    case TSkinProperty::ColorFocused: b->SetColorFocused(v); return true;
    case TSkinProperty::ColorBorder: b->SetColorBorder(v); return true;
    case TSkinProperty::ColorHighLight: b->SetColorHighLight(v); return true;
    case TSkinProperty::ColorShadow: b->SetColorShadow(v); return true;
    case TSkinProperty::Round: b->SetRound(v); return true;
    case TSkinProperty::Margin:
        if (v > 1000)
            return false;
        b->SetMargin(v);
        return true;
    case TSkinProperty::Spacing:
        if (v < -1 || v > 1000)
            return false;
        b->SetSpacing(v);
        return true;
    default: return false;
    }
}

// Evaluated for its side effect during static initialisation, so RegisterSkinAdapter must already
// work at that point. The setter casts to the base class and therefore serves derived buttons too.
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("TFlatButtonBase"), SetFlatButtonSkin);
    return true;
}();
}
