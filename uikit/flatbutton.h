// Flat control colours, hover tracking, tab order helpers and the flat button.
#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/colors.h"
#include "uikit/flatdraw.h"

class QMenu;
class QPainter;
class QTimer;

// Fired before a keyboard focus move; the handler may redirect the move
// (DestControl) or refuse it (Accept := false).
using TSelectNext = std::function<void(QWidget*& sourceControl, QWidget*& destControl, quint16 charCode, bool& accept)>;
using TNotifyEvent = std::function<void(QObject* sender)>;

// The window colour of the control's parent, or the fallback without a parent.
TColor ParentWindowColor(const QWidget* w, TColor fallback);

// The colours of a flat control: a base colour (Color, or ColorFlat of the
// edit) that follows the parent's while ParentColor is set, and the focused,
// down and border colours, which while UseAdvColors is on are the base
// lightened (focused) or darkened (down, border) by their percentages.
// The setters store and recompute; the control repaints.
class TFlatColors {
public:
    TFlatColors(TColor base, TColor focused, TColor down, TColor border)
        : base(base), focused(focused), down(down), border(border) {}

    TColor base, focused, down, border;
    bool parentColor = true, useAdv = false;
    int advFocused = 10, advDown = 10, advBorder = 50;
    // The edit has no down colour.
    bool hasDown = true;

    // A base set directly clears ParentColor and derives nothing.
    void SetBase(TColor c) { base = c; parentColor = false; }
    // Turning ParentColor on copies the parent's colour into the base.
    void SetParentColor(const QWidget* control, bool v);
    // Answers whether the value changed; ParentColor follows it.
    bool SetUseAdvColors(const QWidget* control, bool v);
    // Percentages are kept within 0..100.
    void SetPercent(int& percent, int v);
    // The parent's (or the system's) colour changed: with UseAdvColors
    // ParentColor is set again first; the base follows the parent.
    void ParentColorChanged(const QWidget* control);
    void Derive();
};

// The published colour properties of the flat button, speed button and check
// box over their TFlatColors; every setter repaints the control.
class TFlatColorProperties {
public:
    TFlatColorProperties(QWidget* control, const TFlatColors& colors) : colors_(colors), control_(control) {}

    TColor Color() const { return colors_.base; }
    void SetColor(TColor c) { colors_.SetBase(c); control_->update(); }
    TColor ColorFocused() const { return colors_.focused; }
    void SetColorFocused(TColor c) { colors_.focused = c; control_->update(); }
    TColor ColorDown() const { return colors_.down; }
    void SetColorDown(TColor c) { colors_.down = c; control_->update(); }
    TColor ColorBorder() const { return colors_.border; }
    void SetColorBorder(TColor c) { colors_.border = c; control_->update(); }
    bool ParentColor() const { return colors_.parentColor; }
    void SetParentColor(bool v) { colors_.SetParentColor(control_, v); control_->update(); }

    int AdvColorFocused() const { return colors_.advFocused; }
    void SetAdvColorFocused(int v) { colors_.SetPercent(colors_.advFocused, v); control_->update(); }
    int AdvColorDown() const { return colors_.advDown; }
    void SetAdvColorDown(int v) { colors_.SetPercent(colors_.advDown, v); control_->update(); }
    int AdvColorBorder() const { return colors_.advBorder; }
    void SetAdvColorBorder(int v) { colors_.SetPercent(colors_.advBorder, v); control_->update(); }
    bool UseAdvColors() const { return colors_.useAdv; }
    void SetUseAdvColors(bool v)
    {
        if (colors_.SetUseAdvColors(control_, v))
            control_->update();
    }

protected:
    TFlatColors colors_;

private:
    QWidget* control_;
};

// Draws a caption; a disabled one is embossed: first one pixel right and down
// in the button-highlight colour, then in place in the button-shadow colour.
void DrawEmbossedText(QPainter& p, const QRect& r, int flags, const QString& text, bool enabled, const QColor& pen);

// Registers the caption's accelerator (Alt + the character after "&") as a
// shortcut of the control, replacing the one registered before; answers its id (0: none).
int GrabMnemonic(QWidget* w, int oldId, const QString& caption);
// The event is the accelerator registered under the id.
bool IsAcceleratorEvent(const QEvent* e, int id);

// The Windows virtual key code of a key event (13 Enter, 8 Backspace, 32 Space,
// 37..40 arrows, '0'..'9', 'A'..'Z'); 0 for keys without one.
quint16 VirtualKeyCode(int qtKey);

// The controls below the owner that the Tab key visits, in tab order.
QList<QWidget*> TabOrderList(const QWidget* owner);
// The control can take the focus and is a tab stop.
bool IsTabStopControl(const QWidget* w);
// The next (or previous) tab stop after the control within its owner,
// wrapping round; the control itself when nothing else qualifies.
QWidget* FindNextTabStop(QWidget* control, bool forward);

// Hover tracking shared by all controls of one class: one 100 ms timer that
// un-hots the hovered control once the pointer has left it.
class TFlatHoverable {
public:
    virtual ~TFlatHoverable() = default;
    virtual void HoverLeave() = 0;
    virtual bool PointerInside() const = 0;
};

class TFlatHoverTracker {
public:
    void AddInstance();
    void RemoveInstance(TFlatHoverable* control);
    TFlatHoverable* Hovered() const { return hovered_; }
    // The pointer came over the control: the hovered one before gets its
    // leave handling; then, only while the application has an active window,
    // the control becomes the hovered one. Answers whether it did.
    bool Enter(TFlatHoverable* control);
    // Makes the control the hovered one and starts the timer.
    void Track(TFlatHoverable* control);
    // Ends tracking when the control is the hovered one.
    void Stop(TFlatHoverable* control);
    bool TimerActive() const;
    int Instances() const { return count_; }

private:
    QTimer* timer_ = nullptr;
    TFlatHoverable* hovered_ = nullptr;
    int count_ = 0;
};

enum TTransparentMode { tmAlways, tmNotFocused, tmNone };
enum TFlatButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// What the flat button and the flat speed button share: colours, glyph,
// layout, the radio group and hover tracking.
class TFlatButtonBase : public QWidget, public TFlatColorProperties, public TFlatHoverable {
    Q_OBJECT
public:
    explicit TFlatButtonBase(QWidget* parent = nullptr);
    ~TFlatButtonBase() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    TColor ColorHighLight() const { return colorHighLight_; }
    void SetColorHighLight(TColor c) { colorHighLight_ = c; update(); }
    TColor ColorShadow() const { return colorShadow_; }
    void SetColorShadow(TColor c) { colorShadow_ = c; update(); }

    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode m) { transparentMode_ = m; update(); }

    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    bool Down() const { return down_; }
    void SetDown(bool v);

    QImage Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout l) { layout_ = l; update(); }
    int Margin() const { return margin_; }
    void SetMargin(int v);
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { spacing_ = v; update(); }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    int Round() const { return round_; }
    virtual void SetRound(int v);

    // Run-time state.
    TFlatButtonState State() const { return state_; }
    bool MouseInControl() const { return mouseInControl_; }
    bool Dragging() const { return dragging_; }
    QPoint GlyphPos() const { return glyphPos_; }
    QRect TextBounds() const { return textBounds_; }

    virtual void Click() = 0;

    TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;

    void HoverLeave() override { LeaveHandling(); }
    bool PointerInside() const override { return pointerInside_; }

protected:
    virtual TFlatHoverTracker& Tracker() const = 0;
    // Leave handling: un-hot unless focused (the speed button always un-hots).
    virtual void LeaveHandling();
    virtual bool KeepsHotWhileFocused() const { return true; }
    virtual bool TakesFocusOnPress() const { return true; }
    bool HasFocusFlag() const { return hasFocus_; }

    void RefreshState();
    void UpdateHot();
    void HoverEnter();
    // Fill colour of the background for the state; false: no fill.
    bool FillColor(TColor& c) const;
    void DrawGlyph(QPainter& p);
    void DrawFrame(QPainter& p, bool defaultFrame);
    void NotifyGroup();
    void ButtonPressed(int group, TFlatButtonBase* sender);
    static bool InsideForClick(const QWidget* w, QPoint pos);
    // The accelerator of the caption, registered as a shortcut.
    void RegisterAccelerator();
    void AcceleratorPressed();
    void SetParentForm(int modalResult);

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

    QString caption_;
    TColor colorHighLight_ = 0xFFFFFF, colorShadow_ = 0x000000;
    TTransparentMode transparentMode_ = tmNone;
    bool allowAllUp_ = false;
    int groupIndex_ = 0;
    bool down_ = false;
    QImage glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphTop;
    int margin_ = -1, spacing_ = 4, modalResult_ = 0, round_ = 0;

    TFlatButtonState state_ = bsUp;
    bool mouseInControl_ = false, hasFocus_ = false, dragging_ = false, pointerInside_ = false;
    QPoint glyphPos_;
    QRect textBounds_;
    int shortcutId_ = 0;
};

// The push button of the dialogs: flat, with rounded outline, key label,
// "<br>" captions, pop-up menu, cancellable click and its own keyboard navigation.
class TFlatButton : public TFlatButtonBase {
    Q_OBJECT
public:
    explicit TFlatButton(QWidget* parent = nullptr);
    ~TFlatButton() override;

    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; update(); }
    QString VKKey() const { return vkKey_; }
    void SetVKKey(const QString& k) { vkKey_ = k; repaint(); }
    void SetRound(int v) override;
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); }
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* menu);
    bool HasRegion() const { return regionSet_; }

    void Click() override;
    // Moves the focus to the next (or previous) tab stop of the owner.
    void SelectNext(bool forward, quint16 charCode);

    std::function<void(QObject* sender, bool& clicked)> OnBeforeClick;
    TSelectNext OnSelectNext;
    std::function<void(QObject* sender, bool& accept)> OnUp, OnDown;
    std::function<void(QObject* sender, bool right)> OnLeftRightKeyPressed;
    std::function<void(QObject* sender, quint16 key)> OnAlpha;

    static TFlatHoverTracker& ClassTracker();

protected:
    TFlatHoverTracker& Tracker() const override { return ClassTracker(); }
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void UpdateRegion();
    void OtherKey(quint16 code);

    bool default_ = false;
    QString vkKey_;
    bool spacePressed_ = false;
    QPointer<QMenu> popupMenu_;
    bool regionSet_ = false;
};
