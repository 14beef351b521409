// The flat speed button, check box, panel and edit, and the focus mark of buttons.
#pragma once
#include <QLineEdit>
#include <QWidget>

#include "uikit/flatbutton.h"

class QAction;

// The keyboard focus mark: a dotted frame in the text colour, inside the control's edge
// or round the given rectangle (a check box's caption).
void DrawFocusMark(QPainter& painter, const QWidget* control, const QRect& around = QRect());

// The flat speed button: a tool button painted onto its parent, with a clipped
// rounded outline. It takes the focus only as a tab stop (by Tab, never by a click).
class TFlatSpeedButton : public TFlatButtonBase {
    Q_OBJECT
public:
    explicit TFlatSpeedButton(QWidget* parent = nullptr);
    ~TFlatSpeedButton() override;

    // A tab stop shows the focus mark while it has the focus; Space or Enter presses it.
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::TabFocus : Qt::NoFocus); }

    // Kept within 0..100; a change also grows the button by one pixel each way.
    void SetRound(int v) override;
    // Gives the form the modal result, then OnClick, or without one the linked action.
    void Click() override;

    // The linked action: caption, enabled and visible state follow it, and an
    // empty glyph becomes the action's icon drawn on $FF00FF.
    QAction* Action() const { return action_; }
    void SetAction(QAction* action);

    static TFlatHoverTracker& ClassTracker();

protected:
    TFlatHoverTracker& Tracker() const override { return ClassTracker(); }
    bool KeepsHotWhileFocused() const override { return false; }
    bool TakesFocusOnPress() const override { return false; }
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ActionChanged();

    QPointer<QAction> action_;
    QMetaObject::Connection actionConnection_;
};

enum TCheckBoxLayout { checkboxLeft, checkboxRight };

// The flat check box: an 11 x 11 box with a drawn check mark and a word-wrapped caption.
class TFlatCheckBox : public QWidget, public TFlatColorProperties, public TFlatHoverable {
    Q_OBJECT
public:
    explicit TFlatCheckBox(QWidget* parent = nullptr);
    ~TFlatCheckBox() override;

    bool Checked() const { return checked_; }
    // A new value fires OnClick, redraws and fires OnCheckBoxState.
    void SetChecked(bool v);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    TCheckBoxLayout Layout() const { return layout_; }
    void SetLayout(TCheckBoxLayout l) { layout_ = l; update(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; update(); }
    TColor ColorCheck() const { return colorCheck_; }
    void SetColorCheck(TColor c) { colorCheck_ = c; update(); }
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); }

    bool Hot() const { return hot_; }
    bool Pressed() const { return pressed_; }
    bool Focused() const { return focused_; }
    // The box rectangle in client coordinates.
    QRect BoxRect() const;

    TNotifyEvent OnClick;
    std::function<void(QObject* sender, bool value)> OnCheckBoxState;

    void HoverLeave() override;
    bool PointerInside() const override { return pointerInside_; }
    static TFlatHoverTracker& ClassTracker();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void HoverEnter();

    bool checked_ = false;
    QString caption_;
    TCheckBoxLayout layout_ = checkboxLeft;
    bool transparent_ = false;
    TColor colorCheck_ = 0x000000;
    bool hot_ = false, pressed_ = false, focused_ = false, pointerInside_ = false;
    int shortcutId_ = 0;
};

// The flat panel: a fill (or the parent's image) with a one-pixel 3-D frame and a one-line caption.
class TFlatPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFlatPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { caption_ = c; update(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; update(); }
    TColor Color() const { return color_; }
    // Clears ParentColor; the panel's children see the colour as their parent's.
    void SetColor(TColor c);
    // While set (from creation) the panel takes its parent's colour.
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    TColor ColorHighLight() const { return colorHighLight_; }
    void SetColorHighLight(TColor c) { colorHighLight_ = c; update(); }
    TColor ColorShadow() const { return colorShadow_; }
    void SetColorShadow(TColor c) { colorShadow_ = c; update(); }
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment a) { alignment_ = a; update(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QString caption_;
    bool transparent_ = false, parentColor_ = true;
    TColor color_ = tcolor::clBtnFace, colorHighLight_ = 0x8396A0, colorShadow_ = 0x8396A0;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
};

// The flat edit: a 3-pixel frame of its own, flat while idle, light while focused.
class TCustomFlatEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomFlatEdit(QWidget* parent = nullptr);

    TColor ColorFocused() const { return colors_.focused; }
    void SetColorFocused(TColor c) { colors_.focused = c; UpdateLook(); }
    TColor ColorBorder() const { return colors_.border; }
    void SetColorBorder(TColor c) { colors_.border = c; UpdateLook(); }
    TColor ColorFlat() const { return colors_.base; }
    // Clears the edit's own parent-colour flag.
    void SetColorFlat(TColor c) { colors_.SetBase(c); UpdateLook(); }
    bool ParentColor() const { return colors_.parentColor; }
    void SetParentColor(bool v) { colors_.SetParentColor(this, v); UpdateLook(); }
    bool UseAdvColors() const { return colors_.useAdv; }
    void SetUseAdvColors(bool v)
    {
        if (colors_.SetUseAdvColors(this, v))
            UpdateLook();
    }
    void SetAdvColorFocused(int v) { colors_.SetPercent(colors_.advFocused, v); UpdateLook(); }
    void SetAdvColorBorder(int v) { colors_.SetPercent(colors_.advBorder, v); UpdateLook(); }

    bool Hot() const { return hot_; }
    // True while the edit shows its focused (light) look.
    bool ShowsFocusedLook() const;
    // The colour the edit is filled with now.
    TColor CurrentColor() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Follows colour changes of the parent, whose palette the edit's own hides.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateLook();
    void FitHeight();
    void WatchParent();

    TFlatColors colors_ { 0xE1EAEB, 0xFFFFFF, 0, 0x8396A0 };
    QPointer<QWidget> watchedParent_;
    bool hot_ = false;
};

class TFlatEdit : public TCustomFlatEdit {
    Q_OBJECT
public:
    using TCustomFlatEdit::TCustomFlatEdit;
};
