// The form-family edits: edit base, mask edit, choice edit with button and check glyph.
#pragma once
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

#include "editcontrols/editdraw.h"
#include "editcontrols/editmask.h"
#include "editcontrols/editvalidation.h"
#include "editcontrols/errorhint.h"
#include "uikit/flatbutton.h"

class TI_EditButton;
class QLabel;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Data dragging events: the handler may accept, name another control and change the data.
using TDragOverEvent = std::function<void(bool& accept, QWidget*& control, QString& data, QPoint screenPoint)>;
using TDragOverCancelEvent = std::function<void(QWidget*& control)>;

// ---- Edit base ---------------------------------------------------------------------

// The edit that refused to be left and is taking the focus back, or null: a button that a
// click focused meanwhile must not act on the refused value's behalf.
QWidget* EditTakingFocusBack();

// The base of the form-family edits: alignment, update blocks around Change,
// the check on leaving with its error balloon, and the owner side of the
// balloon requests.
class TDCCustomEdit : public QLineEdit, public TEditValidationState, public TErrorHintTarget {
    Q_OBJECT
public:
    explicit TDCCustomEdit(QWidget* parent = nullptr, TEditFamily family = TEditFamily::Form);
    ~TDCCustomEdit() override;

    TEditFamily Family() const { return family_; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool ActivatedByMouse() const { return activatedByMouse_; }
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value);
    // The fill colour (a skin may set it).
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    TNotifyEvent OnChange, OnEnter, OnExit, OnCreated, OnDestroyed;

    // Virtual operations.
    virtual bool CanModify() const { return !isReadOnly(); }
    virtual void GetErrorHint();
    virtual void UpdateEditRect() {}
    virtual void ShowError(TMessageWindowBase* balloon);
    virtual int GetHintTime() const { return DefaultHintTime(ErrorCode); }
    virtual void CloseUp(quint8 state, bool perform);
    virtual void BeginUpdate(bool fireChange);
    virtual void EndUpdate();
    // The checks on leaving, most derived class first; sets `stay` and ErrorCode.
    virtual void DoKillFocus(bool& stay);

    // The platform's change notification.
    void Change();
    int UpdateCount() const { return updateCount_; }

    // Balloon requests: show 1 (with an error code, 0 keeping the current one) or 0 hide.
    void ErrorHintRequest(int show, int errorCode) override;
    void HideErrorHint() { PostErrorHint(this, 0, 0); }
    void ShowErrorHint() { PostErrorHint(this, 1, 0); }
    // Runs the exit checks as leaving the edit does; true when it may be left.
    bool CheckExit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Asks the form with a dialog key for Enter or Esc the edit does not want.
    void SendDialogKey(int key);

private:
    TEditFamily family_;
    TColor color_ = tcolor::clWindow;
    TAlignment alignment_ = taLeftJustify;
    bool activatedByMouse_ = false;
    int updateCount_ = 0;
    bool textChanged_ = false;
    bool fireChange_ = false;
};

// ---- Mask edit -------------------------------------------------------------------------

class TDCCustomMaskEdit : public TDCCustomEdit {
    Q_OBJECT
public:
    explicit TDCCustomMaskEdit(QWidget* parent = nullptr, TEditFamily family = TEditFamily::Form);
    ~TDCCustomMaskEdit() override;

    const QString& EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    const TCompiledMask& CompiledMask() const { return mask_; }
    virtual bool IsMasked() const { return mask_.Count > 0; }
    // Clears the text and fills in the mask's leading literals.
    virtual void ResetMask();
    void GetErrorHint() override;
    void DoKillFocus(bool& stay) override;

    // Mask editing, as keys and the clipboard reach it.
    void MaskInsert(const QString& text);
    void MaskDelete(bool backspace);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    // Text dragged in from elsewhere is taken as a paste takes it, at the drop point (the field
    // asks for a copy); several lines or cells are refused already while they are dragged, so
    // a source that would move them keeps them. A drag inside the field moves its text as usual.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RefillLiterals();
    QString editMask_;
    TCompiledMask mask_;
    bool refilling_ = false;
};

class TDCParentEdit : public TDCCustomMaskEdit {
    Q_OBJECT
public:
    explicit TDCParentEdit(QWidget* parent = nullptr, TEditFamily family = TEditFamily::Form)
        : TDCCustomMaskEdit(parent, family)
    {
    }
};

// ---- Choice edit --------------------------------------------------------------------------

// An edit with an embedded button at the right, an optional check glyph at the
// left, four frame styles, a grey empty text, Enter moving the focus and data
// dragging onto other choice edits.
class TDCCustomChoiceEdit : public TDCParentEdit {
    Q_OBJECT
public:
    explicit TDCCustomChoiceEdit(QWidget* parent = nullptr, TEditFamily family = TEditFamily::Form);
    ~TDCCustomChoiceEdit() override;

    TI_EditButton* Button() const { return button_.get(); }
    TChoiceBtnStyle ButtonChoiceStyle() const { return choiceStyle_; }
    void SetButtonChoiceStyle(TChoiceBtnStyle style);
    bool ButtonExist() const { return buttonExist_; }
    int ChoiceButtonWidth() const { return choiceButtonWidth_; }
    void SetChoiceButtonWidth(int width);
    TControlStyle DrawStyle() const { return drawStyle_; }
    void SetDrawStyle(TControlStyle style);
    TEventStyle ButtonStyle() const;
    void SetButtonStyle(TEventStyle style);
    QImage Glyph() const;
    void SetGlyph(const QImage& glyph);
    const QImage& CheckGlyph() const { return checkGlyph_; }
    void SetCheckGlyph(const QImage& glyph);
    int CheckTag = 0;
    bool ShowCheckBox() const { return showCheckBox_; }
    void SetShowCheckBox(bool show);
    const QString& EmptyText() const { return emptyText_; }
    void SetEmptyText(const QString& text);
    QWidget* LinkControl() const { return linkControl_; }
    void SetLinkControl(QWidget* control) { linkControl_ = control; }
    bool MultiLine = false;
    bool GradientButton = false;
    // Typed characters and Enter go on to the edit while its pop-up is open
    // (the line grid's editors set it).
    bool PassPopupKeys = false;
    bool DataDraggingEnabled = false;
    bool Hot() const { return hot_; }
    bool ButtonPressed() const { return buttonPressed_; }
    // The size of the empty text's font in points at `dpi`.
    static int EmptyTextPointSize(double dpi);
    QRect EditRect() const { return editRect_; }

    TNotifyEvent OnButtonClick, OnCheckClick, OnEmptyPaint;
    TDragOverEvent OnDragOverData, OnDragDropData;
    TDragOverCancelEvent OnDragOverCancel;
    TSelectNext OnSelectNext;

    // Virtual operations, in their order.
    bool CanModify() const override;
    void UpdateEditRect() override;
    void CloseUp(quint8 state, bool perform) override;
    virtual void SetButtonExist(bool value);
    virtual int GetDropDownKey() const { return Qt::Key_F2; }
    virtual void SelectNext(QWidget* source, bool forward, quint16 charCode, bool tabStopOnly);
    virtual bool HasCheckGlyph() const;
    virtual void GetMargins(int& left, int& right);
    virtual void CreateButton(TChoiceBtnStyle style);
    virtual void PaintFrame(QPainter& painter, bool drawBorder);
    virtual void PaintExtra(QPainter&) {}
    virtual int GetMinWidth() const;
    virtual bool IsDroppedDown() const { return false; }
    virtual void CheckClick(QObject* sender);
    virtual void InitButton() {}
    virtual bool IsFocusInPopup(QWidget*) const { return false; }
    // Leaving the edit while its pop-up is open (a press outside, Tab, the cell taken): true
    // when the pop-up handed its value over and closed; false leaves it to the caller.
    virtual bool AcceptPopupOnLeave() { return false; }
    virtual void ShowPopup() {}
    // Closes the descendant's pop-up; CloseUp runs it.
    virtual void ClosePopup() {}
    // Sender: the button itself, or null when called from code.
    virtual void ButtonClick(TI_EditButton* sender);
    void DoKillFocus(bool& stay) override;

    // While set the button is disabled and a check-glyph click only focuses.
    bool ChoiceReadOnly() const { return choiceReadOnly_; }
    void SetChoiceReadOnly(bool value);
    void SetButtonEnabled(bool value);
    void MoveCaretToEnd();

    // Presses the drop-down button (reason 1 F2, 2 Alt+Down, 3 the button).
    void DropDown(int reason);
    bool OverButton(QPoint pos) const;
    bool OverCheckGlyph(QPoint pos) const;
    // A data drag runs.
    bool Dragging() const { return dragging_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // Set by a descendant's double click that wants the platform's double click.
    bool dblClickMarked_ = false;
    void SetHot(bool hot);
    // Focuses the edit for a click (the grid family only when it can take the focus).
    void FocusOnClick();
    // The press of a combo: in list style a left press beside the button and
    // check glyph focuses and presses the button; otherwise the base press, and
    // a press that focused a typing combo selects its text.
    void ComboMousePress(QMouseEvent* event, bool listStyle);
    // While watching (the pop-up is open), a mouse press on any widget outside
    // the edit and its pop-up closes the pop-up (CloseUp (0, true)).
    void WatchOutsidePress(bool watch);
    // The button of an edit with a pop-up: the base handling, then the pop-up
    // closes when dropped down, else `popup(true)` opens it (not when the press
    // came back here already or the edit went away).
    void TogglePopupOnButton(TI_EditButton* sender, const std::function<void(bool)>& popup);
    // Draws the empty text (or runs OnEmptyPaint).
    void PaintEmptyText(QPainter& painter);

private:
    void FreeButton();
    void StartDataDrag(QPoint globalPos);
    void MoveDataDrag(QPoint globalPos);
    void DropData(QPoint globalPos);
    void EndDataDrag();

    std::unique_ptr<TI_EditButton> button_;
    TPopupCancelFilter* cancelFilter_ = nullptr;
    TChoiceBtnStyle choiceStyle_ = btsForm;
    bool buttonExist_ = true;
    int choiceButtonWidth_ = 16;
    TControlStyle drawStyle_ = fcsNormal;
    TEventStyle buttonStyle_ = esNormal;
    QImage checkGlyph_;
    QImage customGlyph_;
    bool showCheckBox_ = true;
    bool choiceReadOnly_ = false;
    bool buttonEnabled_ = true;   // what SetButtonEnabled asked, also for a button made later
    QString emptyText_;
    QPointer<QWidget> linkControl_;
    bool hot_ = false;
    bool buttonPressed_ = false;
    QRect editRect_;
    // Data drag.
    bool dragPending_ = false;
    bool dragging_ = false;
    QPoint dragStart_;
    QString dragText_;
    bool dragAccept_ = false;
    QPointer<QLineEdit> dragTarget_;
    QPointer<QWidget> dragEventControl_;
    std::unique_ptr<QLabel> dragPicture_;
};

class TDCChoiceEdit : public TDCCustomChoiceEdit {
    Q_OBJECT
public:
    explicit TDCChoiceEdit(QWidget* parent = nullptr) : TDCCustomChoiceEdit(parent) {}
};

// For forms' key handlers: Esc (and Enter with enterToo) become 0 while the
// focused choice edit has its pop-up open.
void IgnoreKeyWhenDroppedDown(int& key, bool enterToo);
