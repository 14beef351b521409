// The flat speed button, check box, panel and edit.
#include "uikit/flatcontrols.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

#include "foundation/apperrors.h"
#include "uikit/skins.h"

// Paints and drives a speed button, a check box, a panel and a line edit in a flat style, and lets
// skins recolour the check box and the panel. Event handlers update state flags and colours and
// ask for a repaint, and paintEvent derives fill, frame and focus mark from them. The speed button
// and the check box share one hover tracker per class, which must be told when a control comes,
// goes or stops being hot. Palette and parent changes refresh the stored colours of controls that
// follow their parent. The skin adapters register themselves during static initialisation.
void DrawFocusMark(QPainter& painter, const QWidget* control, const QRect& around)
{
    painter.save();
    // The speed button still has its rounded clip path set here, which would cut off the corners
    // of the mark.
    painter.setClipping(false);
    painter.setPen(QPen(control->palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the rectangle's size, hence the extra -1 at right
    // and bottom: a control 100 wide gets a mark on columns 1 to 98.
    painter.drawRect(around.isValid() ? around.adjusted(0, 0, -1, -1) : control->rect().adjusted(1, 1, -2, -2));
    painter.restore();
}

// ---------- TFlatSpeedButton ----------

TFlatHoverTracker& TFlatSpeedButton::ClassTracker()
{
    // One tracker for all speed buttons, created on first use, so it exists before the first
    // constructor registers with it.
    static TFlatHoverTracker tracker;
    return tracker;
}

TFlatSpeedButton::TFlatSpeedButton(QWidget* parent) : TFlatButtonBase(parent)
{
    setFocusPolicy(Qt::NoFocus);
    ClassTracker().AddInstance();
}

// The tracker keeps a plain pointer to the hovered control, so a dying button has to sign off.
TFlatSpeedButton::~TFlatSpeedButton() { ClassTracker().RemoveInstance(this); }

void TFlatSpeedButton::SetRound(int v)
{
    v = qBound(0, v, 100);
    // Compares after clamping, because each real change enlarges the button: 150 and then 100 both
    // mean 100, and only the first call grows it.
    if (v == round_)
        return;
    round_ = v;
    resize(width() + 1, height() + 1);
    repaint();
}

void TFlatSpeedButton::Click()
{
    SetParentForm(modalResult_);
    if (OnClick)
        RunGuarded([this] { OnClick(this); });
    else if (action_)
        RunGuarded([this] { action_->trigger(); });
}

// Links an action, or unlinks with null. Unlinking keeps the caption, glyph and states last taken
// over, since ActionChanged returns at once without an action.
void TFlatSpeedButton::SetAction(QAction* action)
{
    if (action_ == action)
        return;
    // The old action must stop calling ActionChanged before the new one is connected; on the first
    // call the connection is empty and this does nothing.
    QObject::disconnect(actionConnection_);
    action_ = action;
    if (action)
        actionConnection_ = connect(action, &QAction::changed, this, &TFlatSpeedButton::ActionChanged);
    ActionChanged();
}

void TFlatSpeedButton::ActionChanged()
{
    if (!action_)
        return;
    SetCaption(action_->text());
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
    const QIcon icon = action_->icon();
    // Only an empty glyph is filled, so a glyph set earlier, including one made here from a
    // previous icon, stays when the action changes again.
    if (glyph_.isNull() && !icon.isNull()) {
        const QList<QSize> sizes = icon.availableSizes();
        // An icon that lists no sizes is drawn at 16 x 16.
        const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.first();
        // The format has no alpha channel, so the transparent parts of the icon end up in the fill
        // colour.
        QImage glyph(size, QImage::Format_RGB32);
        glyph.fill(QColor(255, 0, 255));
        QPainter p(&glyph);
        icon.paint(&p, QRect(QPoint(0, 0), size));
        // Painting has to be finished before the image is handed on.
        p.end();
        SetGlyph(glyph);
    }
}

void TFlatSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    const QPoint offset = state_ == bsDown || state_ == bsExclusive ? QPoint(1, 1) : QPoint(0, 0);
    CalcButtonLayout(font(), rect(), offset, caption_, layout_, margin_, spacing_, numGlyphs_, glyph_,
                     glyphPos_, textBounds_);
    RefreshState();
    if (round_ > 0) {
        QPainterPath path;
        // The corner radius is half of Round, so 20 gives 10 pixels. The clip applies to the fill,
        // glyph and caption drawn below.
        path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), round_ / 2.0, round_ / 2.0);
        p.setClipPath(path);
    }
    TColor fill = 0;
    // Without a fill colour the background is left as it is.
    if (FillColor(fill))
        p.fillRect(rect(), ToQColor(fill));
    if (round_ == 0)
        DrawFrame(p, false);
    DrawGlyph(p);
    if (!caption_.isEmpty())
        DrawEmbossedText(p, textBounds_, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption_,
                    isEnabled(), palette().color(QPalette::ButtonText));
    if (hasFocus())
        DrawFocusMark(p, this);
}

void TFlatSpeedButton::keyPressEvent(QKeyEvent* e)
{
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad's Enter carries the keypad modifier, so that one is let through; with Shift, Ctrl
    // or Alt the key goes to the base class.
    if (press && !(e->modifiers() & ~Qt::KeypadModifier)) {
        e->accept();
        // Repeats of a held key are swallowed, so holding it presses the button once.
        if (!e->isAutoRepeat())
            AcceleratorPressed();
        return;
    }
    TFlatButtonBase::keyPressEvent(e);
}

void TFlatSpeedButton::focusInEvent(QFocusEvent* e)
{
    update();
    TFlatButtonBase::focusInEvent(e);
}

void TFlatSpeedButton::focusOutEvent(QFocusEvent* e)
{
    update();
    TFlatButtonBase::focusOutEvent(e);
}

// ---------- TFlatCheckBox ----------

TFlatHoverTracker& TFlatCheckBox::ClassTracker()
{
    static TFlatHoverTracker tracker;
    return tracker;
}

// Starts with the parent's window colour as base; the base colour given here serves as the
// fallback without a parent.
TFlatCheckBox::TFlatCheckBox(QWidget* parent)
    : QWidget(parent), TFlatColorProperties(this, TFlatColors(0xE1EAEB, 0xFFFFFF, 0xC5D6D9, 0x8396A0))
{
    resize(121, 17);
    setFocusPolicy(Qt::StrongFocus);   // a tab stop: Space checks it
    colors_.base = ParentWindowColor(this, colors_.base);
    ClassTracker().AddInstance();
}

TFlatCheckBox::~TFlatCheckBox() { ClassTracker().RemoveInstance(this); }

// Fires the handlers for changes made in code as well as by the user. The new value is stored
// first, so a handler that reads Checked sees it, and setting the same value again ends here
// without another round of events.
void TFlatCheckBox::SetChecked(bool v)
{
    if (v == checked_)
        return;
    checked_ = v;
    if (OnClick)
        RunGuarded([this] { OnClick(this); });
    update(BoxRect());
    if (OnCheckBoxState)
        RunGuarded([this, v] { OnCheckBoxState(this, v); });
}

void TFlatCheckBox::SetCaption(const QString& c)
{
    caption_ = c;
    // The id is kept so that the next caption can replace this accelerator.
    shortcutId_ = GrabMnemonic(this, shortcutId_, c);
    update();
}

QRect TFlatCheckBox::BoxRect() const
{
    // Leaves one pixel free at the outer edge: at width 121 the right-hand box covers columns 109
    // to 119.
    return layout_ == checkboxLeft ? QRect(1, 3, 11, 11) : QRect(width() - 12, 3, 11, 11);
}

void TFlatCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (transparent_)
        DrawParentImage(this, p);
    const QRect box = BoxRect();
    TColor fill = colors_.base;
    // Pressed wins over focused and hot, as a pressed box is normally both of these too.
    if (pressed_)
        fill = colors_.down;
    else if (focused_ || hot_)
        fill = colors_.focused;
    p.fillRect(box, ToQColor(fill));
    if (checked_) {
        const QColor c = ToQColor(isEnabled() ? colorCheck_ : tcolor::clBtnShadow);
        // Six one-pixel lines, end points excluded.
        static const int lines[6][4] = { { 2, 4, 6, 8 }, { 2, 5, 5, 8 }, { 2, 6, 5, 9 },
                                         { 8, 2, 4, 6 }, { 8, 3, 4, 7 }, { 8, 4, 5, 7 } };
        for (const auto& l : lines) {
            const int dx = l[2] > l[0] ? 1 : -1;
            const int dy = l[3] > l[1] ? 1 : -1;
            // The lines are exact diagonals, so x and y reach their ends in the same step: { 2, 4,
            // 6, 8 } sets (2,4), (3,5), (4,6) and (5,7).
            for (int x = l[0], y = l[1]; x != l[2] && y != l[3]; x += dx, y += dy)
                p.fillRect(box.x() + x, box.y() + y, 1, 1, c);
        }
    }
    p.setPen(ToQColor(colors_.border));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setFont(font());
    // Keeps four pixels between box and caption on either side: at width 121 the caption takes
    // columns 16 to 119, or 1 to 104 with the box at the right.
    const QRect r = layout_ == checkboxLeft ? QRect(QPoint(16, 1), QPoint(width() - 2, height() - 2))
                                            : QRect(QPoint(1, 1), QPoint(width() - 17, height() - 2));
    const int flags = Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignTop
        | (layout_ == checkboxLeft ? Qt::AlignLeft : Qt::AlignRight);
    DrawEmbossedText(p, r, flags, caption_, isEnabled(), palette().color(QPalette::WindowText));
    if (focused_) {
        // Round the caption as drawn, one pixel out; without a caption round the box.
        const QRect text = p.fontMetrics().boundingRect(r, flags, caption_);
        const QRect mark = caption_.isEmpty() ? box.adjusted(-1, -1, 1, 1) : text.adjusted(-2, 0, 2, 1) & rect();
        DrawFocusMark(p, this, mark);
    }
}

// Becomes hot only if the tracker accepts the control, which it refuses while the application has
// no active window.
void TFlatCheckBox::HoverEnter()
{
    if (ClassTracker().Enter(this)) {
        hot_ = true;
        update(BoxRect());
    }
}

// Called by the tracker once the pointer is gone. A pressed box is skipped without ending the
// tracking, since the release still needs hot_. A focused box stays hot but is no longer tracked;
// focusOutEvent clears it.
void TFlatCheckBox::HoverLeave()
{
    if (!isEnabled() || !hot_ || pressed_)
        return;
    if (!focused_)
        hot_ = false;
    ClassTracker().Stop(this);
    update(BoxRect());
}

void TFlatCheckBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    // The pointer is over the box when it is pressed.
    hot_ = true;
    // From here hot_ decides whether the release toggles: dragging out clears it, and dragging
    // back in sets it again through HoverEnter.
    pressed_ = true;
    update(BoxRect());
}

void TFlatCheckBox::mouseMoveEvent(QMouseEvent* e)
{
    const bool inside = rect().contains(e->position().toPoint());
    if (inside)
        HoverEnter();
    else if (hot_ && pressed_) {
        // While the mouse is captured no leave notice arrives; outside means no longer hot.
        hot_ = false;
        update(BoxRect());
    }
}

void TFlatCheckBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Also passes on a release whose press was cancelled by disabling the control in between.
    if (e->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(e);
    // Cleared before SetChecked, so its handlers already see the box as released.
    pressed_ = false;
    if (!rect().contains(e->position().toPoint()))
        hot_ = false;
    if (hot_)
        SetChecked(!checked_);
    update(BoxRect());
}

void TFlatCheckBox::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && focused_) {
        // A held Space toggles once; its repeats are accepted but ignored.
        if (!e->isAutoRepeat())
            SetChecked(!checked_);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFlatCheckBox::enterEvent(QEnterEvent* e)
{
    pointerInside_ = true;
    HoverEnter();
    QWidget::enterEvent(e);
}

// Only notes that the pointer left. The hot look goes when the tracker's timer finds PointerInside
// false and calls HoverLeave.
void TFlatCheckBox::leaveEvent(QEvent* e)
{
    pointerInside_ = false;
    QWidget::leaveEvent(e);
}

void TFlatCheckBox::focusInEvent(QFocusEvent* e)
{
    focused_ = true;
    update();   // the box and the focus mark round the caption
    QWidget::focusInEvent(e);
}

void TFlatCheckBox::focusOutEvent(QFocusEvent* e)
{
    // Drops the hot look even with the pointer still over the control; a later enter or move event
    // can bring it back.
    hot_ = false;
    focused_ = false;
    ClassTracker().Stop(this);
    update();
    QWidget::focusOutEvent(e);
}

void TFlatCheckBox::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // Must be cleared here, because HoverLeave returns early for a disabled control and
            // would leave it hot.
            hot_ = false;
            pressed_ = false;
            ClassTracker().Stop(this);
        }
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
        colors_.ParentColorChanged(this);
        update();
        break;
    case QEvent::LayoutDirectionChange:
        // Overrides a layout chosen through SetLayout whenever the direction changes.
        layout_ = layoutDirection() == Qt::RightToLeft ? checkboxRight : checkboxLeft;
        update();
        break;
    default: break;
    }
    QWidget::changeEvent(e);
}

bool TFlatCheckBox::event(QEvent* e)
{
    // The shortcut counts as handled even if the control is disabled or takes no focus; then it
    // just does not toggle. Otherwise the focus moves first, so the click handlers run with the
    // box focused.
    if (IsAcceleratorEvent(e, shortcutId_)) {
        if (isEnabled() && focusPolicy() != Qt::NoFocus) {
            setFocus(Qt::ShortcutFocusReason);
            SetChecked(!checked_);
        }
        return true;
    }
    return QWidget::event(e);
}

// ---------- TFlatPanel ----------

TFlatPanel::TFlatPanel(QWidget* parent) : QWidget(parent)
{
    resize(185, 41);
    color_ = ParentWindowColor(this, color_);
}

void TFlatPanel::SetColor(TColor c)
{
    color_ = c;
    // Must come before setPalette, which can send a PaletteChange to this panel; with the flag
    // still set, changeEvent would replace the new colour by the parent's.
    parentColor_ = false;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(c));
    setPalette(pal);
    update();
}

void TFlatPanel::SetParentColor(bool v)
{
    parentColor_ = v;
    // Turning it off keeps the current colour and merely stops following the parent.
    if (!v)
        return;
    // Without a colour of its own the panel's palette follows the parent's again.
    setPalette(QPalette());
    color_ = ParentWindowColor(this, color_);
    update();
}

void TFlatPanel::changeEvent(QEvent* e)
{
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) && parentColor_) {
        color_ = ParentWindowColor(this, color_);
        update();
    }
    QWidget::changeEvent(e);
}

void TFlatPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (transparent_)
        DrawParentImage(this, p);
    else
        p.fillRect(rect(), ToQColor(color_));
    QRect r = rect();
    Frame3D(p, r, colorHighLight_, colorShadow_, 1);
    if (caption_.isEmpty())
        return;
    p.setFont(font());
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic
        | (alignment_ & Qt::AlignHorizontal_Mask ? int(alignment_ & Qt::AlignHorizontal_Mask) : int(Qt::AlignHCenter));
    DrawEmbossedText(p, rect(), flags, caption_, isEnabled(), palette().color(QPalette::WindowText));
}

// ---------- TCustomFlatEdit ----------

TCustomFlatEdit::TCustomFlatEdit(QWidget* parent) : QLineEdit(parent)
{
    colors_.hasDown = false;
    setFrame(false);
    setTextMargins(3, 0, 3, 0);
    setAutoFillBackground(true);
    colors_.base = ParentWindowColor(this, colors_.base);
    WatchParent();
    resize(121, 19);
    FitHeight();
    UpdateLook();
}

void TCustomFlatEdit::FitHeight()
{
    // Text height plus three pixels of frame above and below: a font 13 pixels high gives 19.
    setFixedHeight(QFontMetrics(font()).height() + 6);
}

void TCustomFlatEdit::WatchParent()
{
    // Without this a former parent would go on sending its events here after a move. The pointer
    // turns null by itself if that parent is destroyed.
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_)
        watchedParent_->installEventFilter(this);
}

bool TCustomFlatEdit::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == watchedParent_ && e->type() == QEvent::PaletteChange) {
        colors_.ParentColorChanged(this);
        UpdateLook();
    }
    // The event is only observed and still reaches the parent.
    return QLineEdit::eventFilter(watched, e);
}

bool TCustomFlatEdit::ShowsFocusedLook() const
{
    if (hasFocus())
        return true;
    // Only one flat edit shows the hot look while another flat edit has the focus.
    return hot_ && !qobject_cast<TCustomFlatEdit*>(QApplication::focusWidget());
}

TColor TCustomFlatEdit::CurrentColor() const { return ShowsFocusedLook() ? colors_.focused : colors_.base; }

void TCustomFlatEdit::UpdateLook()
{
    QPalette pal = palette();
    const QColor c = ToQColor(CurrentColor());
    // The palette is set only when a colour really differs, since setting it sends change events
    // and makes the style work again.
    if (pal.color(QPalette::Base) != c || pal.color(QPalette::Window) != c) {
        pal.setColor(QPalette::Base, c);
        pal.setColor(QPalette::Window, c);
        setPalette(pal);
    }
    update();
}

void TCustomFlatEdit::paintEvent(QPaintEvent* e)
{
    // The text comes first, so the frame covers whatever reaches into the outer three pixels: one
    // in the border colour, two in the current fill.
    QLineEdit::paintEvent(e);
    QPainter p(this);
    QRect r = rect();
    const TColor inner = CurrentColor();
    Frame3D(p, r, colors_.border, colors_.border, 1);
    Frame3D(p, r, inner, inner, 2);
}

void TCustomFlatEdit::enterEvent(QEnterEvent* e)
{
    // An edit does not light up under the pointer while the application is in the background.
    if (QApplication::activeWindow()) {
        hot_ = true;
        UpdateLook();
    }
    QLineEdit::enterEvent(e);
}

void TCustomFlatEdit::leaveEvent(QEvent* e)
{
    hot_ = false;
    UpdateLook();
    QLineEdit::leaveEvent(e);
}

void TCustomFlatEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    UpdateLook();
}

void TCustomFlatEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    UpdateLook();
}

void TCustomFlatEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // PaletteChange is not handled here: UpdateLook causes it itself, and the parent's colour
    // changes come in through eventFilter.
    switch (e->type()) {
    case QEvent::FontChange: FitHeight(); break;
    case QEvent::EnabledChange: UpdateLook(); break;
    case QEvent::ParentChange:
        WatchParent();
        colors_.ParentColorChanged(this);
        UpdateLook();
        break;
    default: break;
    }
}

// ---------- skins ----------

namespace {
// Answers false for another class or a property the check box does not take. A skin colour goes
// through SetColor, so the check box stops following its parent.
bool SetFlatCheckBoxSkin(QObject* obj, TSkinProperty p, int v)
{
    auto* c = qobject_cast<TFlatCheckBox*>(obj);
    if (!c)
        return false;
    if (p == TSkinProperty::Visible)
        c->setVisible(v != 0);
    else if (p == TSkinProperty::Color)
        c->SetColor(v);
    else
        return false;
    return true;
}

// As for the check box, with the two frame colours in addition. Setting Color also changes the
// panel's palette, which its children inherit.
bool SetFlatPanelSkin(QObject* obj, TSkinProperty p, int v)
{
    auto* panel = qobject_cast<TFlatPanel*>(obj);
    if (!panel)
        return false;
    switch (p) {
    case TSkinProperty::Visible: panel->setVisible(v != 0); return true;
    case TSkinProperty::Color: panel->SetColor(v); return true;
    case TSkinProperty::ColorHighLight: panel->SetColorHighLight(v); return true;
    case TSkinProperty::ColorShadow: panel->SetColorShadow(v); return true;
    default: return false;
    }
}

// Runs while the program's static objects are set up. The order between source files is not fixed
// then, so RegisterSkinAdapter must not depend on another file's statics being ready.
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("TFlatCheckBox"), SetFlatCheckBoxSkin);
    RegisterSkinAdapter(QStringLiteral("TFlatPanel"), SetFlatPanelSkin);
    return true;
}();
}
