// Controls that show their parent's background, and the transparent check box.
#pragma once
#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/colors.h"

// A control that can show its parent's background through itself: the
// parent's image behind it is captured once and reused until it moves or resizes.
class TsTransControl : public QWidget {
    Q_OBJECT
public:
    explicit TsTransControl(QWidget* parent = nullptr);
    bool Transparent() const { return transparent_; }
    bool NeedCapture() const { return needCapture_; }
    // How many times the parent's image has been captured.
    int CaptureCount() const { return captures_; }

protected:
    // Stores the flag and nothing more; a caller must also set needCapture_ and request a repaint,
    // as SetTransparentMode does.
    void SetTransparentFlag(bool v) { transparent_ = v; }
    // Captures the parent's image when transparent and needed; true when it did.
    bool CaptureBackground();
    // A null image until the first capture. It is current only after CaptureBackground has run,
    // and it keeps its old content when the control becomes opaque.
    const QImage& Background() const { return background_; }
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Starts true so that the first transparent paint captures. Derived classes set it when the
    // parent's look changes, because this class itself notices only moves and resizes.
    bool needCapture_ = true;

private:
    bool transparent_ = false;
    int captures_ = 0;
    QImage background_;
};

// Box and caption with alignment, style, focus frame and auto size.
class TsBWCCControl : public TsTransControl {
    Q_OBJECT
public:
    // Serves both the box side and the caption text. For the box only taRightJustify makes a
    // difference; taCenter behaves like taLeftJustify there.
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    enum TVerticalAlignment { vaTop, vaBottom, vaCenter };
    enum TTransparentMode { tmOpaque, tmSemiTransparent, tmTransparent };
    enum TBWCCStyle { bwsRaised, bwsSunken };

    explicit TsBWCCControl(QWidget* parent = nullptr);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TAlignment TextAlignment() const { return textAlignment_; }
    void SetTextAlignment(TAlignment a);
    TVerticalAlignment VerticalAlignment() const { return verticalAlignment_; }
    void SetVerticalAlignment(TVerticalAlignment a);
    TBWCCStyle Style() const { return style_; }
    void SetStyle(TBWCCStyle s);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode m);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool ButtonLike() const { return buttonLike_; }
    void SetButtonLike(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool FocusFrame() const { return focusFrame_; }
    void SetFocusFrame(bool v);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TColor CheckColor() const { return checkColor_; }
    // The colour affects just the mark, so no new capture or size is needed, only a repaint.
    void SetCheckColor(TColor c) { checkColor_ = c; update(); }

    bool Pressed() const { return pressed_; }
    bool MouseOver() const { return mouseOver_; }
    bool Focused() const { return focused_; }
    QRect BoxRect() const;

    // Each handler may be left empty and is tested before the call. OnClick comes from Toggle, so
    // setting the state from code does not fire it.
    std::function<void(QObject* sender)> OnClick, OnMouseEnter, OnMouseLeave;

protected:
    // Called from paintEvent before the caption is drawn, with the same painter. An implementation
    // must leave no brush set, or the focus frame would be filled.
    virtual void DrawBox(QPainter& p, const QRect& box) = 0;
    // Reached from a left-button release inside the control, the release of Space and the
    // caption's mnemonic. Overrides must perform the state change and the notification themselves.
    virtual void Toggle() = 0;
    void RunAutoSize();
    void DrawCaptionText(QPainter& p);
    // Set textOnly_ or boxOnly_ just before calling this; with neither set, the whole control is
    // invalidated.
    void Repaint();

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

    TAlignment alignment_ = taLeftJustify, textAlignment_ = taLeftJustify;
    TVerticalAlignment verticalAlignment_ = vaCenter;
    TBWCCStyle style_ = bwsRaised;
    TTransparentMode transparentMode_ = tmOpaque;
    bool autoSize_ = false, buttonLike_ = true, wordWrap_ = false, focusFrame_ = false;
    QString caption_;
    // color_ fills the whole control in opaque mode and also serves as the face colour of the box
    // in the other modes.
    TColor color_ = tcolor::clBtnFace, checkColor_ = 0;
    // pressed_ means "drawn as pressed", so it goes false while a held mouse button is dragged
    // outside. textOnly_ and boxOnly_ are one-shot requests that Repaint clears.
    bool pressed_ = false, mouseOver_ = false, focused_ = false, textOnly_ = false, boxOnly_ = false;
    // Holds the result of the last GrabMnemonic call; SetCaption passes it back in when the
    // caption changes.
    int shortcutId_ = 0;
};

// The three-state check logic and the box drawing.
class TsCustomCheckBox : public TsBWCCControl {
    Q_OBJECT
public:
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

    explicit TsCustomCheckBox(QWidget* parent = nullptr);

    // A grayed box counts as not checked, so code that must tell three states apart needs State().
    bool Checked() const { return state_ == cbChecked; }
    // Changes the state without firing OnClick.
    void SetChecked(bool v);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return allowGrayed_; }
    // Governs Toggle alone: SetState(cbGrayed) works without it, and clearing it leaves a grayed
    // box grayed until the next change.
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }

protected:
    // Hook for derived classes to lock the box. Returning false blocks changes from code as well
    // as from the user, and may be asked twice during one Toggle, so it should have no side
    // effects.
    virtual bool MayChangeState() { return true; }
    void DrawBox(QPainter& p, const QRect& box) override;
    void Toggle() override;

private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
};

// The check box of the dialogs.
class TsCheckBox : public TsCustomCheckBox {
    Q_OBJECT
public:
    using TsCustomCheckBox::TsCustomCheckBox;
};
