// The four-function calculator that numeric edits drop down, and its keys.
#pragma once
#include "editcontrols/calcengine.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "editcontrols/popupwindow.h"

class QKeyEvent;

// A calculator key: flat, its content not shifted when pressed.
class TCalcButton : public TI_EditButton {
public:
    explicit TCalcButton(QWidget* host) : TI_EditButton(host) {}
    void DrawFrame(QPainter& painter, const QRect& rect) override;
    void GetGlyphOffset(QPoint& offset) const override { offset = QPoint(); }
    void GetCaptionOffset(QPoint& offset) const override { offset = QPoint(); }
};
using TDCCalcButton = TCalcButton;
using TI_CalcButton = TCalcButton;

// The four-function calculator numeric edits drop down below themselves:
// a clip pop-up with a display, a memory indicator and drawn keys. OK finishes
// a typed operation and hands the display to the close event with state 1;
// Cancel closes it with state 0.
class TCalculatorPopup : public TClipPopupBase {
    Q_OBJECT
public:
    TCalculatorPopup(QWidget* owner, TEditFamily family);

    TCloseUpEvent OnCloseUp;
    TCalcEngine& Engine() { return engine_; }
    const QString& DisplayText() const { return engine_.Display(); }
    void SetDisplayText(const QString& text);
    bool IsError() const { return engine_.Error(); }
    void ParseDisplay() { engine_.ParseDisplay(); }
    // Before the value is taken (OK, Enter, the cell left): a typed operation is finished.
    void FinishOperation();
    int KeyWidth() const { return keyWidth_; }
    int KeyHeight() const { return keyHeight_; }
    int DisplayHeight() const { return displayHeight_; }
    int OkRowHeight() const { return okRowHeight_; }
    // The key by name, found case-insensitively; null when none.
    TCalcButton* Key(const QString& name) const;
    // The memory box shows "M".
    bool MemoryShown() const { return engine_.Memory() != 0; }

    virtual void DoCloseUp(quint8 state);
    // A key of the keyboard; true when it ran a calculator key.
    bool KeyDown(QKeyEvent* event);
    // Runs the key routine for a key.
    void KeyClick(TI_EditButton* key);

protected:
    void PaintClient(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TCalcButton* AddKey(const QString& name, const QString& caption, int code, int x, int y, int w, int h);
    bool PressKey(const QString& name);

    TCalcEngine engine_;
    int keyWidth_ = 0, keyHeight_ = 0, displayHeight_ = 0, okRowHeight_ = 0;
};

class TDCCustomCalculator : public TCalculatorPopup {
    Q_OBJECT
public:
    explicit TDCCustomCalculator(QWidget* owner) : TCalculatorPopup(owner, TEditFamily::Form) {}
};

class TI_CustomCalculator : public TCalculatorPopup {
    Q_OBJECT
public:
    explicit TI_CustomCalculator(QWidget* owner) : TCalculatorPopup(owner, TEditFamily::Grid) {}
};
