// The form-family edits: checks on leaving, masks, choice buttons and data dragging.
#include "editcontrols/dcedit.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "editcontrols/editbuttons.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/onelinetext.h"
#include "uikit/formbase.h"
#include "foundation/glyphs.h"
#include "uikit/skins.h"

namespace {

// The edit that refused an exit and is taking the focus back: the widget that
// briefly held the focus neither checks its own exit nor counts as entered.
QPointer<QWidget> g_returningTo;

// Window activation, pop-up and menu bar changes are left out, so opening a list or switching to
// another program neither runs the exit check nor fires OnEnter and OnExit. A plain setFocus()
// carries OtherFocusReason and therefore counts as a real move.
bool IsExitReason(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

// A null widget gives false, so callers may pass the result of a lookup directly.
bool CanTakeFocus(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The control under a screen point, looking through windows that let input
// pass (the drag picture, balloons).
QWidget* ControlAt(QPoint global)
{
    QWidget* w = QApplication::widgetAt(global);
    if (w && !(w->window()->windowFlags() & Qt::WindowTransparentForInput))
        return w;
    QWidget* found = nullptr;
    // The list of top-level widgets carries no stacking order. Where several windows contain the
    // point, the active one ends the search; without an active one the last match stays.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || (top->windowFlags() & Qt::WindowTransparentForInput) ||
            !top->frameGeometry().contains(global))
            continue;
        QWidget* child = top->childAt(top->mapFromGlobal(global));
        // childAt gives null over the bare area of a window, and the window itself is then the
        // answer.
        found = child ? child : top;
        if (top->isActiveWindow())
            break;
    }
    return found;
}

} // namespace

// Not null only from a refused exit until the focus is back in that edit.
QWidget* EditTakingFocusBack() { return g_returningTo; }

// ---- Edit base ---------------------------------------------------------------------

TDCCustomEdit::TDCCustomEdit(QWidget* parent, TEditFamily family) : QLineEdit(parent), family_(family)
{
    CanEmpty = true;
    // textChanged comes for typing and for setText alike, so OnChange also fires for changes made
    // by the program unless they are wrapped in BeginUpdate and EndUpdate.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    FireEvent(OnCreated, this);
}

TDCCustomEdit::~TDCCustomEdit()
{
    // The balloon belongs to the whole family, so it is hidden only when it currently stands for
    // this edit; it must not outlive the edit it points to.
    if (TEditBalloon::CurrentEdit(family_) == this)
        TEditBalloon::Hide(family_);
    FireEvent(OnDestroyed, this);
}

void TDCCustomEdit::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    Qt::Alignment a = alignment == taRightJustify ? Qt::AlignRight : alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    setAlignment(a | Qt::AlignVCenter);   // Qt mirrors left and right for right-to-left reading
    UpdateEditRect();
}

void TDCCustomEdit::SetReadOnly(bool value)
{
    setReadOnly(value);
    update();
}

void TDCCustomEdit::SetColor(TColor color)
{
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ToQColor(color));
    setPalette(pal);
    update();
}

// Inside an update block the change is only recorded in textChanged_, and EndUpdate reports it.
// Outside a block the flag is set too, which does no harm because the outermost BeginUpdate clears
// it.
void TDCCustomEdit::Change()
{
    if (updateCount_ == 0)
        FireEvent(OnChange, this);
    textChanged_ = true;
}

// Calls nest and need one EndUpdate each. Only the outermost call clears the change flag, while
// fireChange is taken from the latest call, so an inner BeginUpdate(false) also silences the end
// of the outer block.
void TDCCustomEdit::BeginUpdate(bool fireChange)
{
    if (updateCount_ == 0)
        textChanged_ = false;
    ++updateCount_;
    fireChange_ = fireChange;
}

// Two nested BeginUpdate(true) calls, three text changes and two EndUpdate calls give a single
// OnChange, at the second EndUpdate. A surplus call returns without driving the counter negative.
void TDCCustomEdit::EndUpdate()
{
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0 && textChanged_) {
        // The counter is already 0 here, so Change fires the event. It also sets textChanged_
        // again, which is why the flag is cleared after this call and not before.
        if (fireChange_)
            Change();
        textChanged_ = false;
    }
}

// For an empty field the hint starts blank, and if OnGetErrorHint leaves it blank,
// ErrorHintRequest shows no balloon. For other codes the hint keeps what a derived class or an
// earlier call put there.
void TDCCustomEdit::GetErrorHint()
{
    if (ErrorCode == EditErrorCodes::Empty)
        ErrorHint.clear();
    FireEvent(OnGetErrorHint, this, ErrorCode, ErrorHint);
}

void TDCCustomEdit::ShowError(TMessageWindowBase* balloon)
{
    FireEvent(OnShowError, balloon);
}

void TDCCustomEdit::CloseUp(quint8, bool) {}

// Decides whether the edit keeps the focus. Derived classes run their own checks first and then
// call this with their verdict. The order is own check, OnKillFocus, the general permission to
// leave invalid fields, and last the removal of the balloon when the edit may go.
void TDCCustomEdit::DoKillFocus(bool& stay)
{
    // When a derived class has already set stay, this block is skipped, so that its ErrorCode (a
    // mask mismatch, say) is not overwritten with 0 or Empty.
    if (CanModify() && !stay) {
        if (CanEmpty)
            ErrorCode = 0;
        else if (text().trimmed().isEmpty()) {
            stay = true;
            ErrorCode = EditErrorCodes::Empty;
        } else {
            ErrorCode = 0;
        }
    }
    FireEvent(OnKillFocus, this, stay);
    // Comes after the event, so that the permission to leave also overrules a refusal made by the
    // OnKillFocus handler.
    if (stay && LeaveInvalidAllowed(this))
        stay = false;
    if (!stay)
        ErrorHintRequest(0, 0);
}

// With show 0 the family's balloon is hidden; with another value the balloon is shown for this
// edit. An errorCode of 0 keeps the code the last exit check left in ErrorCode. A blank hint shows
// nothing and leaves ErrorShown as it was.
void TDCCustomEdit::ErrorHintRequest(int show, int errorCode)
{
    if (show == 0) {
        if (TEditBalloon::Balloon(family_)) {
            TEditBalloon::Hide(family_);
            ErrorShown = false;
        }
        return;
    }
    // An open pop-up is closed before the hint is fetched, so list and balloon are not up
    // together.
    CloseUp(0, true);
    if (errorCode != 0)
        ErrorCode = errorCode;
    GetErrorHint();
    if (ErrorHint.trimmed().isEmpty())
        return;
    TEditBalloon::Show(family_, this, ErrorHint, GetHintTime(), [this](TMessageWindowBase* b) { ShowError(b); });
    ErrorShown = true;
}

// Returns true when the edit may lose the focus. Hidden edits always pass, as the user could not
// correct them. The code is reset first, so after a refusal ErrorCode describes this check and not
// an earlier one.
bool TDCCustomEdit::CheckExit()
{
    if (!isVisible())
        return true;
    ErrorCode = 0;
    bool stay = false;
    DoKillFocus(stay);
    // Set after DoKillFocus, which may clear the flag while hiding the balloon. The choice edit
    // reads it in focusOutEvent to keep its hot frame while the focus is on its way back.
    ErrorShown = stay;
    if (stay)
        return false;
    deselect();
    // The caret goes behind the first character, or to 0 in an empty field: "abc" gives 1, an
    // empty text gives 0.
    setCursorPosition(std::min<int>(1, int(text().size())));
    return true;
}

void TDCCustomEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (g_returningTo && g_returningTo != this)
        return;   // only passing through while an invalid edit takes the focus back
    // The refused exit never counted as leaving, so the return does not count as entering: no
    // OnEnter, and the selection stays as it was.
    if (g_returningTo == this) {
        g_returningTo = nullptr;
        return;
    }
    if (!IsExitReason(event->reason()))
        return;
    // With the mouse the press itself decides about caret and selection; every other way in
    // selects the whole text.
    if (event->reason() == Qt::MouseFocusReason)
        activatedByMouse_ = true;
    else
        selectAll();
    activatedByMouse_ = false;
    FireEvent(OnEnter, this);
}

void TDCCustomEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Qt has already moved the focus when this event arrives, so focusWidget() is the widget that
    // gains it. Without one, or with one in another window, the edit is not being left and nothing
    // is checked.
    QWidget* next = QApplication::focusWidget();
    if (!IsExitReason(event->reason()) || !next || next == this || next->window() != window())
        return;
    // This widget held the focus only while another edit is taking it back, so its own content is
    // not checked; otherwise two invalid fields could pass the focus back and forth.
    if (g_returningTo && g_returningTo != this)
        return;
    if (CheckExit()) {
        FireEvent(OnExit, this);
        return;
    }
    // An edit hidden or disabled in the meantime cannot get the focus back, so the refusal stays
    // without effect on the focus.
    if (!CanTakeFocus(this)) {
        // the grid family asks for its balloon all the same
        if (family_ == TEditFamily::Grid)
            PostErrorHint(this, 1, 0);
        return;
    }
    // Must be set before the next widget gets its focus-in event, which follows this one, so that
    // the widget knows it is only being passed through.
    g_returningTo = this;
    QPointer<TDCCustomEdit> guard(this);
    // The focus change is still under way here, so the way back waits for the event loop. The
    // guard covers an edit deleted before the timer runs.
    QTimer::singleShot(0, this, [guard] {
        if (!guard)
            return;
        guard->setFocus(Qt::OtherFocusReason);
        // Normally focusInEvent has cleared the pointer during setFocus. When the focus did not
        // arrive, it is cleared here, since otherwise all edits would go on skipping their enter
        // and exit handling.
        if (g_returningTo == guard)
            g_returningTo = nullptr;
    });
    PostErrorHint(this, 1, 0);
}

void TDCCustomEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
}

void TDCCustomEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // A new parent stands for the edit's window made anew: in the form family
    // that frees the family's balloon, whichever edit it belongs to; the grid
    // family's balloon goes only with its edit.
    if (event->type() == QEvent::ParentChange && family_ == TEditFamily::Form && TEditBalloon::Balloon(family_))
        TEditBalloon::Hide(family_);
}

// Does nothing when the edit stands in a window that is not a TForm.
void TDCCustomEdit::SendDialogKey(int key)
{
    if (auto* form = dynamic_cast<TForm*>(window()))
        form->DialogKey(key);
}

// ---- Mask edit -------------------------------------------------------------------------

TDCCustomMaskEdit::TDCCustomMaskEdit(QWidget* parent, TEditFamily family) : TDCCustomEdit(parent, family)
{
    // Emptying a masked field from anywhere brings the fixed characters of the mask back.
    // RefillLiterals calls setText, which emits this signal again, and refilling_ stops that
    // second round.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty() && IsMasked() && !refilling_)
            RefillLiterals();
    });
}

TDCCustomMaskEdit::~TDCCustomMaskEdit()
{
    if (mask_.Count > 0)
        ClearMask(mask_);
}

// Only an empty field is filled at once. Text already present stays as it is and meets the new
// mask at the next edit or exit check.
void TDCCustomMaskEdit::SetEditMask(const QString& mask)
{
    editMask_ = mask;
    CompileMask(mask, mask_);
    if (text().isEmpty())
        RefillLiterals();
}

// Adds the literals the mask places at the current text and leaves the caret where it was, so that
// typing goes on from the same position. The positions AppendMaskLiterals works on are separate
// copies for that reason.
void TDCCustomMaskEdit::RefillLiterals()
{
    QString t = text();
    int c1 = cursorPosition(), c2 = c1;
    const int caret = c1;
    AppendMaskLiterals(t, mask_, 0, c1, c2);
    // setText would drop the undo history and move the caret even for an equal text, so it is
    // avoided when nothing was added.
    if (t == text())
        return;
    refilling_ = true;
    setText(t);
    setCursorPosition(caret);
    refilling_ = false;
}

// The flag holds back the refill that clear() would trigger through textChanged, so the literals
// are added once, by the explicit call.
void TDCCustomMaskEdit::ResetMask()
{
    refilling_ = true;
    clear();
    refilling_ = false;
    RefillLiterals();
}

void TDCCustomMaskEdit::GetErrorHint()
{
    // Filled in before the base call, so that an OnGetErrorHint handler already finds the mask in
    // the hint and can extend or replace it.
    if (ErrorCode == EditErrorCodes::MaskMismatch)
        ErrorHint = QStringLiteral("%1 %2").arg(QString(), editMask_);
    TDCCustomEdit::GetErrorHint();
}

// Runs before the base check and hands its verdict on. A blank field is an error only when
// CanEmpty is off, and a blank field that may stay empty is not held against the mask.
void TDCCustomMaskEdit::DoKillFocus(bool& stay)
{
    if (!stay && CanModify()) {
        const bool blank = text().trimmed().isEmpty();
        if (!CanEmpty && blank) {
            stay = true;
            ErrorCode = EditErrorCodes::Empty;
        } else if (!blank && IsMasked()) {
            QString t = text();
            int end = 0;
            // A negative result means the text does not fit and the exit is refused. Otherwise
            // ApplyMask may have altered its copy, and the altered text is written back before the
            // edit is left.
            if (ApplyMask(t, mask_, true, end) < 0) {
                stay = true;
                ErrorCode = EditErrorCodes::MaskMismatch;
            } else if (t != text()) {
                setText(t);
            }
        }
    }
    TDCCustomEdit::DoKillFocus(stay);
}

// Replaces the selection, or inserts at the caret when nothing is selected. If the mask does not
// take the insertion, then text, caret and selection stay untouched.
void TDCCustomMaskEdit::MaskInsert(const QString& inserted)
{
    QString t = text();
    int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    int selEnd = selStart + (hasSelectedText() ? int(selectedText().size()) : 0);
    if (InsertMaskText(t, inserted, mask_, selEnd, selStart)) {
        setText(t);
        setCursorPosition(std::min<int>(selStart, int(t.size())));
    }
}

// A single character is passed as equal start and end: with the caret at 5, Backspace gives 4 and
// 4, Delete gives 5 and 5. A selection of three characters from 5 gives 5 and 8. Backspace at the
// start and Delete at the end of the text do nothing.
void TDCCustomMaskEdit::MaskDelete(bool backspace)
{
    QString t = text();
    int start = 0, end = 0;
    if (hasSelectedText()) {
        start = selectionStart();
        end = start + int(selectedText().size());
    } else if (backspace) {
        if (cursorPosition() == 0)
            return;
        start = end = cursorPosition() - 1;
    } else {
        start = end = cursorPosition();
        if (start >= t.size())
            return;
    }
    const bool single = backspace && !hasSelectedText();
    const int r = DeleteMaskRange(t, mask_, start, end);
    int c1 = start, c2 = start;
    AppendMaskLiterals(t, mask_, r, c1, c2);
    int caret = start;
    // Only a Backspace without selection also trims literals, so repeated presses can get past the
    // fixed characters. If trimming shortened the text, the caret goes to r - 1; otherwise it
    // stays where the deleted character was.
    if (single) {
        const qsizetype before = t.size();
        TrimMaskLiterals(t, mask_, r);
        caret = t.size() < before ? r - 1 : std::min<int>(start, int(t.size()));
    }
    // The automatic refill is held back and done by hand afterwards, so that the caret is set
    // last, on the final text.
    refilling_ = true;
    setText(t);
    refilling_ = false;
    if (t.isEmpty())
        RefillLiterals();
    // The clamp is needed because r - 1 is -1 when r is 0, and because the refill may have changed
    // the length.
    setCursorPosition(std::clamp(caret, 0, int(text().size())));
}

namespace {
// Text from another control or program that the field takes: one line, as a paste takes it.
// `refused`: text it does not take because it has several lines or cells.
bool ForeignText(const QLineEdit* edit, const QDropEvent* event, bool* refused = nullptr)
{
    // On this early return `refused` is left alone, so callers must set it to false beforehand. A
    // drag from the edit itself is not foreign and is left to QLineEdit.
    if (event->source() == edit || edit->isReadOnly() || !event->mimeData()->hasText())
        return false;
    bool several = false;
    OneLineText(event->mimeData()->text(), several);
    if (refused)
        *refused = several;
    return !several;
}
} // namespace

// A text the field does not take is refused while it is dragged, not only when dropped: a source
// that moves its data decides by that answer whether to delete it.
void TDCCustomMaskEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() == this) {
        TDCCustomEdit::dragEnterEvent(event);
    } else if (ForeignText(this, event)) {
        // The drop counts as a copy even when the source offers a move, so the source keeps its
        // text.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TDCCustomMaskEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this) {
        TDCCustomEdit::dragMoveEvent(event);
        return;
    }
    if (!ForeignText(this, event)) {
        event->ignore();
        return;
    }
    // The caret follows the pointer and shows where the text would go in.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TDCCustomMaskEdit::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        TDCCustomEdit::dropEvent(event);
        return;
    }
    bool refused = false;
    if (!ForeignText(this, event, &refused)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        // Only text with several lines or cells gets a message; a read-only field or data without
        // text is refused silently.
        if (refused)
            TellRefusedText(this, OneLineFieldRefusal());
        return;
    }
    setFocus(Qt::OtherFocusReason);
    // Taking the focus with OtherFocusReason selects the whole text in focusInEvent. Without this
    // line the paste would replace the field's content instead of inserting at the drop point.
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    PasteOneLine(this, event->mimeData()->text(), OneLineFieldRefusal());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// In a writable masked field every change by key runs through MaskInsert or MaskDelete, because
// QLineEdit itself does not know this mask. Without a mask, or when read-only, the normal handling
// applies.
void TDCCustomMaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (!IsMasked() || isReadOnly()) {
        TDCCustomEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (event == QKeySequence::Cut) {
        if (hasSelectedText()) {
            QApplication::clipboard()->setText(selectedText());
            MaskDelete(false);
        }
        // Accepted even without a selection, so the key does not travel on to the parent.
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        MaskInsert(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        // Delete takes an error balloon away at once; Backspace leaves it up.
        if (key == Qt::Key_Delete)
            ErrorHintRequest(0, 0);
        MaskDelete(key == Qt::Key_Backspace);
        event->accept();
        return;
    }
    const QString t = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Only plain printable text is inserted through the mask. Arrow keys and combinations such as
    // Ctrl+C fall through to the base class.
    if (!command && !t.isEmpty() && t[0].isPrint()) {
        MaskInsert(t);
        event->accept();
        return;
    }
    TDCCustomEdit::keyPressEvent(event);
}

bool TDCCustomMaskEdit::event(QEvent* event)
{
    return TDCCustomEdit::event(event);
}

// ---- Choice edit --------------------------------------------------------------------------

TDCCustomChoiceEdit::TDCCustomChoiceEdit(QWidget* parent, TEditFamily family) : TDCParentEdit(parent, family)
{
    // Qt's own frame is off because PaintFrame draws the border in the chosen draw style.
    setFrame(false);
    // Moves must arrive without a pressed button too, for the hot frame, the button's hover state
    // and the cursor shape.
    setMouseTracking(true);
    if (family == TEditFamily::Grid)
        WatchRightClicks();
    // CreateButton needs a parent; an edit built without one gets its button when the parent
    // change arrives.
    if (parentWidget())
        CreateButton(choiceStyle_);
}

void TDCCustomChoiceEdit::WatchOutsidePress(bool watch)
{
    if (watch)
        InstallPopupFilter(cancelFilter_, this);
    else
        RemovePopupFilter(cancelFilter_);
}

// Ends whatever still reaches outside the edit: the filter for outside presses, and the mouse grab
// with the drag picture. Hiding comes before the button is freed, as it can still send focus and
// leave events to this class's handlers.
TDCCustomChoiceEdit::~TDCCustomChoiceEdit()
{
    WatchOutsidePress(false);
    if (dragging_)
        EndDataDrag();
    hide();
    FreeButton();
}

void TDCCustomChoiceEdit::FreeButton()
{
    button_.reset();
}

// A read-only edit still counts as modifiable while its button is enabled, because a value can
// come in through the button. The exit checks therefore apply to it as well.
bool TDCCustomChoiceEdit::CanModify() const
{
    return !isReadOnly() || (buttonExist_ && button_ && button_->Enabled());
}

void TDCCustomChoiceEdit::SetButtonChoiceStyle(TChoiceBtnStyle style)
{
    if (style == choiceStyle_)
        return;
    choiceStyle_ = style;
    if (parentWidget())
        CreateButton(style);
    UpdateEditRect();
}

void TDCCustomChoiceEdit::SetDrawStyle(TControlStyle style)
{
    drawStyle_ = style;
    CreateButton(choiceStyle_);
    UpdateEditRect();
    update();
}

// A width of its own exists only in the custom style, as CreateButton uses 16 for the others, so a
// new width switches the style. Passing the stored width again returns early and leaves the style
// alone.
void TDCCustomChoiceEdit::SetChoiceButtonWidth(int width)
{
    if (width == choiceButtonWidth_)
        return;
    choiceStyle_ = btsCustom;
    choiceButtonWidth_ = width;
    CreateButton(choiceStyle_);
    UpdateEditRect();
    update();
}

void TDCCustomChoiceEdit::SetButtonExist(bool value)
{
    if (value == buttonExist_)
        return;
    // The flag must be set first: CreateButton does nothing while buttonExist_ is false.
    buttonExist_ = value;
    if (value)
        CreateButton(choiceStyle_);
    else
        FreeButton();
    UpdateEditRect();
    update();
}

// buttonStyle_ may still hold the style of a freed button, so without a button the normal style is
// reported.
TEventStyle TDCCustomChoiceEdit::ButtonStyle() const
{
    return button_ ? buttonStyle_ : esNormal;
}

void TDCCustomChoiceEdit::SetButtonStyle(TEventStyle style)
{
    if (!button_)
        return;   // kept in the button: without one the value is dropped
    buttonStyle_ = style;
    button_->Invalidate();
}

QImage TDCCustomChoiceEdit::Glyph() const
{
    return button_ ? button_->Glyph() : QImage();
}

// The button becomes 6 pixels wider than the picture: a glyph of 20 gives 26, a null image gives
// 16.
void TDCCustomChoiceEdit::SetGlyph(const QImage& glyph)
{
    customGlyph_ = glyph;
    choiceStyle_ = btsCustom;
    choiceButtonWidth_ = glyph.isNull() ? 16 : glyph.width() + 6;
    CreateButton(choiceStyle_);
    // CreateButton passes on only a non-null picture, so this call is what removes the old one
    // when the glyph is null.
    if (button_)
        button_->SetGlyph(glyph);
    UpdateEditRect();
}

void TDCCustomChoiceEdit::SetCheckGlyph(const QImage& glyph)
{
    checkGlyph_ = glyph;
    UpdateEditRect();
    update();
}

void TDCCustomChoiceEdit::SetShowCheckBox(bool show)
{
    showCheckBox_ = show;
    UpdateEditRect();
    update();
}

void TDCCustomChoiceEdit::SetEmptyText(const QString& text)
{
    emptyText_ = text;
    update();
}

// Keeps the text near the same pixel size at every resolution, with one point added below 8: 96
// dpi gives 8, 120 dpi gives 6.4, rounded to 6 and raised to 7, 72 dpi gives 11. A resolution of 0
// or less is taken as 96.
int TDCCustomChoiceEdit::EmptyTextPointSize(double dpi)
{
    int size = int(std::lround(8.0 * 96.0 / (dpi > 0 ? dpi : 96.0)));
    if (size < 8)
        ++size;
    return size;
}

// Makes the button if there is none, and otherwise only restyles and places it. It runs on each
// resize, so it must be repeatable and must keep the button's enabled state. It does nothing
// without a parent or with buttonExist_ off.
void TDCCustomChoiceEdit::CreateButton(TChoiceBtnStyle style)
{
    if (!parentWidget() || !buttonExist_)
        return;
    const int clientHeight = drawStyle_ == fsNone ? height() : drawStyle_ == fsSingle ? height() - 6 : height() - 4;
    // A new button starts from the value SetButtonEnabled stored; an existing one keeps its own
    // current state.
    bool wasEnabled = buttonEnabled_;
    if (!button_) {
        button_ = std::make_unique<TI_EditButton>(this);
        button_->Gradient = GradientButton || Family() == TEditFamily::Grid;
        button_->SetBounds(0, 2, clientHeight, clientHeight + 2);
        button_->Color = tcolor::clBtnFace;
        // ButtonClick is looked up at click time, so overrides in derived classes are reached.
        button_->OnClick = [this](TI_EditButton* b) { ButtonClick(b); };
    } else {
        wasEnabled = button_->Enabled();
    }
    button_->SetEnabled(isEnabled() && wasEnabled);
    int width = 16;
    switch (style) {
    case btsForm: button_->SetGlyph(LoadGlyph(FamilyResource(Family(), QStringLiteral("FLATCHOICE")))); break;
    case btsCombo: button_->SetGlyph(LoadGlyph(FamilyResource(Family(), QStringLiteral("BTNCOMBO")))); break;
    case btsEllipsis: button_->SetGlyph(LoadGlyph(FamilyResource(Family(), QStringLiteral("BTNELLIPSIS")))); break;
    case btsCustom:
        if (!customGlyph_.isNull())
            button_->SetGlyph(customGlyph_);
        width = choiceButtonWidth_;
        break;
    }
    // For an edit of 120 by 24 and a 16 wide button, the normal style gives left 102, top 2 and
    // height 20. fsSingle starts from 18 and gets 2 back, so it matches. fsNone has no border to
    // spare and gives left 104, top 0 and height 24.
    int left = this->width() - width - 2, top = 2, h = clientHeight;
    button_->SetStyle(drawStyle_ == fsFlat ? 2 : 0);
    if (drawStyle_ == fsNone) {
        top -= 2;
        left += 2;
    } else if (drawStyle_ == fsSingle) {
        h += 2;
    }
    button_->SetBounds(left, top, width, std::max(0, h));
    if (button_->Width() > 0)
        button_->Invalidate();
    update();
}

// The check glyph is dropped when the edit is too narrow to leave GetMinWidth for text and button.
// Layout, hit test and painting all ask here, so they agree.
bool TDCCustomChoiceEdit::HasCheckGlyph() const
{
    return showCheckBox_ && !checkGlyph_.isNull() && width() - checkGlyph_.width() >= GetMinWidth();
}

// Room for one widest character, the button and 7 pixels: 12 + 16 + 7 = 35. The const_cast is
// there only because GetMaxCharWidth takes a non-const widget.
int TDCCustomChoiceEdit::GetMinWidth() const
{
    return GetMaxCharWidth(const_cast<TDCCustomChoiceEdit*>(this), font()) + (button_ ? button_->Width() : 0) + 7;
}

void TDCCustomChoiceEdit::GetMargins(int& left, int& right)
{
    left = 0;
    if (HasCheckGlyph()) {
        const int widest = GetMaxCharWidth(this, font());
        // A narrow glyph still gets the room of the widest character: glyph 13 with widest 16
        // gives 21, glyph 20 gives 22.
        left = checkGlyph_.width() < widest ? widest + 5 : checkGlyph_.width() + 2;
    }
    const int frame = drawStyle_ == fsNone ? 0 : 4;
    // A side effect to know about: an edit narrower than its button loses the button here. The
    // next resize makes it again through CreateButton, before the margins are asked for. Callers
    // must look at button_ again afterwards.
    if (button_ && width() < button_->Width())
        FreeButton();
    right = frame + (button_ ? button_->Width() : 0) + (Alignment() != taLeftJustify ? 4 : 0);
}

// Turns the margins into Qt text margins and into editRect_. With the normal style, a 16 wide
// button, no check glyph and left alignment, right is 20, so the text margins are 2 and 18 and
// editRect_ ends at width - 21. Needed after any change of style, font, glyph, alignment or size.
void TDCCustomChoiceEdit::UpdateEditRect()
{
    int left = 0, right = 0;
    GetMargins(left, right);
    int top = 0, extra = 0;
    if (drawStyle_ == fsNone) {
        top = 1;
        extra = 2;
    } else if (drawStyle_ == fsSingle) {
        top = -1;
        extra = -1;
    }
    if (HasCheckGlyph())
        extra = 0;
    const int client = drawStyle_ == fsNone ? 0 : 2;
    setTextMargins(std::max(0, client + left + extra), std::max(0, top), std::max(0, right - client), 0);
    editRect_ = QRect(QPoint(left + extra, top), QPoint(width() - right - 1, height()));
    // Called on every layout update, and button_ may be null at this point, so overrides must
    // stand both.
    InitButton();
}

// Only x is tested, so the whole strip at the right edge counts, the 2 pixels of border included:
// in a 120 wide edit with a 16 wide button it starts at 102.
bool TDCCustomChoiceEdit::OverButton(QPoint pos) const
{
    return button_ && button_->Visible() && pos.x() >= width() - button_->Width() - 2;
}

bool TDCCustomChoiceEdit::OverCheckGlyph(QPoint pos) const
{
    return HasCheckGlyph() && pos.x() < checkGlyph_.width();
}

void TDCCustomChoiceEdit::CloseUp(quint8 state, bool perform)
{
    const auto close = [&] {
        ClosePopup();
        TDCParentEdit::CloseUp(state, perform);
        update();
    };
    if (Family() != TEditFamily::Grid) {
        close();
    } else {
        try {
            close();
        } catch (const std::exception&) {
            // the grid family ignores errors while closing its pop-up; the grid takes the value by its own write
        }
    }
    // Reached also after a swallowed error in the grid family, so the button does not stay drawn
    // as pressed.
    if (button_)
        button_->ResetState();
}

// Mouse press for combo-like edits. In the list style the whole text area acts as the button; in
// the others a click that brings the focus selects all, and later clicks place the caret.
void TDCCustomChoiceEdit::ComboMousePress(QMouseEvent* event, bool listStyle)
{
    const QPoint pos = event->position().toPoint();
    if (listStyle && event->button() == Qt::LeftButton && !OverButton(pos) && !OverCheckGlyph(pos)) {
        FocusOnClick();
        event->accept();
        // The list opens only if the focus really arrived.
        if (hasFocus() && Button() && Button()->Enabled())
            Button()->Click();
        return;
    }
    const bool focusing = !hasFocus();
    // The qualified call keeps a derived mousePressEvent from being entered again out of this
    // helper.
    TDCCustomChoiceEdit::mousePressEvent(event);
    // Comes after the base press, which places the caret and would undo an earlier selection.
    if (focusing && hasFocus() && !listStyle && !OverButton(pos) && !OverCheckGlyph(pos))
        selectAll();
}

void TDCCustomChoiceEdit::FocusOnClick()
{
    if (!hasFocus() && (Family() != TEditFamily::Grid || CanTakeFocus(this)))
        setFocus(Qt::MouseFocusReason);
}

// Locks the button and the click on the check glyph; typing in the field is governed by
// setReadOnly alone.
void TDCCustomChoiceEdit::SetChoiceReadOnly(bool value)
{
    if (value == choiceReadOnly_)
        return;
    choiceReadOnly_ = value;
    if (button_)
        button_->SetEnabled(!value);
    update();
}

void TDCCustomChoiceEdit::SetButtonEnabled(bool value)
{
    // Remembered even without a button, for the one CreateButton makes later.
    buttonEnabled_ = value;
    if (button_ && button_->Enabled() != value)
        button_->SetEnabled(value);
}

void TDCCustomChoiceEdit::MoveCaretToEnd()
{
    deselect();
    setCursorPosition(int(text().size()));
}

// The argument is not looked at, so all callers get the same result. Button styles other than
// esDropDown do not open this way.
void TDCCustomChoiceEdit::DropDown(int)
{
    if (button_ && button_->Enabled() && ButtonStyle() == esDropDown)
        button_->Click();
}

// Without a sender in the esDropDown style, ButtonClick goes through DropDown to the real button,
// whose OnClick leads back into an override that calls this with a sender. That inner call opens
// or closes the pop-up, so the outer one has to stop, or it would toggle the pop-up back.
void TDCCustomChoiceEdit::TogglePopupOnButton(TI_EditButton* sender, const std::function<void(bool)>& popup)
{
    const bool fromButton = sender || ButtonStyle() != esDropDown;
    // The click handlers run foreign code that may delete the edit.
    QPointer<TDCCustomChoiceEdit> guard(this);
    TDCCustomChoiceEdit::ButtonClick(sender);
    if (!guard || !fromButton)
        return;   // the pressed button came back here already
    if (IsDroppedDown())
        CloseUp(0, true);
    else
        popup(true);
}

// A real click, or any style but esDropDown, fires the event. A call without sender in the
// esDropDown style is turned into a press of the button, which comes back here with the button as
// sender.
void TDCCustomChoiceEdit::ButtonClick(TI_EditButton* sender)
{
    if (sender || ButtonStyle() != esDropDown) {
        ErrorHintRequest(0, 0);
        FireEvent(OnButtonClick, this);
    } else {
        DropDown(3);
    }
}

void TDCCustomChoiceEdit::CheckClick(QObject*)
{
    ErrorHintRequest(0, 0);
    FocusOnClick();
    // The event is held back when the edit could not get the focus.
    if (hasFocus())
        FireEvent(OnCheckClick, this);
}

void TDCCustomChoiceEdit::DoKillFocus(bool& stay)
{
    if (!stay && CanModify() && !CanEmpty && text().trimmed().isEmpty()) {
        stay = true;
        ErrorCode = EditErrorCodes::Empty;
    }
    TDCParentEdit::DoKillFocus(stay);
}

// Walks the window's tab order in a circle from source to the next suitable control, lets
// OnSelectNext change or veto the choice, and then moves the focus. Nothing happens when no other
// control fits.
void TDCCustomChoiceEdit::SelectNext(QWidget* source, bool forward, quint16 charCode, bool tabStopOnly)
{
    QWidget* owner = window();
    if (!owner || owner == this)
        return;
    const QList<QWidget*> list = TabOrderList(owner);
    const int n = int(list.size());
    if (n == 0)
        return;
    int start = int(list.indexOf(source));
    // A source outside the list starts so that the first step lands on the first control going
    // forward, (n - 1 + 1) % n = 0, or on the last going backward, (0 + n - 1) % n = n - 1.
    if (start < 0)
        start = forward ? n - 1 : 0;
    QWidget* found = nullptr;
    for (int i = (start + (forward ? 1 : n - 1)) % n; i != start; i = (i + (forward ? 1 : n - 1)) % n) {
        QWidget* c = list[i];
        if (!CanTakeFocus(c) || c->focusProxy())
            continue;
        // With tabStopOnly, controls that Tab does not reach are passed over; without it, only
        // children of this edit qualify.
        if (tabStopOnly ? !(c->focusPolicy() & Qt::TabFocus) : !isAncestorOf(c))
            continue;
        // Read-only choice edits are skipped, so Enter leads to the next field that can be filled
        // in.
        if (auto* edit = qobject_cast<TDCCustomChoiceEdit*>(c); edit && edit->isReadOnly())
            continue;
        found = c;
        break;
    }
    if (!found)
        return;
    QWidget* src = source;
    QWidget* dest = found;
    bool accept = true;
    if (!FireEvent(OnSelectNext, src, dest, charCode, accept))
        return;
    // The Tab reasons make the move count as a real exit and entry, so the checks run and the new
    // field selects its text.
    if (accept && dest)
        dest->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TDCCustomChoiceEdit::SetHot(bool hot)
{
    if (hot == hot_)
        return;
    hot_ = hot;
    if (button_)
        button_->Invalidate();
    if (drawStyle_ == fsFlat)
        update();
}

void TDCCustomChoiceEdit::PaintEmptyText(QPainter& painter)
{
    // A handler replaces the built-in hint text completely.
    if (OnEmptyPaint) {
        FireEvent(OnEmptyPaint, this);
        return;
    }
    if (emptyText_.isEmpty())
        return;
    QFont f = font();
    f.setPointSize(EmptyTextPointSize(logicalDpiY()));
    painter.save();
    painter.setFont(f);
    painter.setPen(QColor(128, 128, 128));
    const QFontMetrics fm(f);
    // With a border and no check glyph the text starts at 4; with a 13 wide glyph at 13 + 16 + 2 =
    // 31.
    const int x = (checkGlyph_.isNull() ? 2 : checkGlyph_.width() + 16) + (drawStyle_ == fsNone ? 0 : 2);
    const int y = (height() - fm.height()) / 2 - 3 + (drawStyle_ == fsNone ? 0 : 2);
    const int right = button_ ? button_->Left() : width();
    painter.drawText(QRect(x, y, std::max(0, right - x), fm.height()), Qt::AlignLeft | Qt::TextSingleLine, emptyText_);
    painter.restore();
}

void TDCCustomChoiceEdit::PaintFrame(QPainter& painter, bool drawBorder)
{
    const QColor face = palette().color(QPalette::Base);
    const int cw = drawStyle_ == fsNone ? width() : width() - 4;
    const int ch = drawStyle_ == fsNone ? height() : height() - 4;
    if (HasCheckGlyph()) {
        QImage buffer(checkGlyph_.width() + 2, std::max(1, ch), QImage::Format_ARGB32_Premultiplied);
        buffer.fill(face);
        {
            QPainter bp(&buffer);
            const int gh = checkGlyph_.height();
            // A glyph taller than the client area starts at the top and is cut off below.
            const int y = gh < ch ? (ch - gh) / 2 : 0;
            bp.drawImage(QRect(1, y, buffer.width() - 2, gh), checkGlyph_);
        }
        if (!isEnabled()) {
            QImage grey;
            ApplyBitmapEffect(buffer, grey, 0, tcolor::clWhite);
            buffer = grey;
        }
        const int ox = (width() - cw) / 2, oy = (height() - ch) / 2;
        painter.drawImage(QPoint(ox, oy), buffer, QRect(0, 0, buffer.width(), std::min(buffer.height(), height() - oy)));
    }
    PaintExtra(painter);
    if (!drawBorder)
        return;
    painter.save();
    QRegion clip(rect());
    // The border must not be painted over the button, so its rectangle is taken out of the clip
    // region.
    if (button_ && button_->Visible())
        clip -= QRegion(button_->BoundsRect());
    painter.setClipRegion(clip);
    const QRect r = rect();
    const QColor btnFace = ToQColor(tcolor::clBtnFace);
    switch (drawStyle_) {
    case fcsNormal:
        DrawEdge(painter, r, BDR_SUNKENOUTER, BF_RECT);
        DrawEdge(painter, r.adjusted(1, 1, -1, -1), BDR_SUNKENINNER, BF_RECT);
        break;
    case fsFlat:
        // The sunken frame appears only while hot or focused. At rest the flat style falls through
        // to the thin border of fsSingle.
        if (hot_ || hasFocus()) {
            DrawEdge(painter, r, BDR_SUNKENOUTER, BF_RECT);
            const QRect inner = r.adjusted(1, 1, -1, -1);
            painter.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), btnFace);
            painter.fillRect(QRect(inner.left(), inner.top(), inner.width(), 1), btnFace);
            DrawEdge(painter, inner, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
            if (button_)
                painter.fillRect(QRect(button_->Left() - 1, 2, 1, height() - 4), btnFace);
            break;
        }
        [[fallthrough]];
    case fsSingle:
        // Paints over the line that the hot state draws beside the button.
        if (drawStyle_ == fsFlat && button_)
            painter.fillRect(QRect(button_->Left() - 1, 2, 1, height() - 4), face);
        DrawEdge(painter, r, BDR_SUNKENOUTER, BF_TOPLEFT);
        DrawEdge(painter, r, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
        painter.setPen(face);
        painter.setBrush(Qt::NoBrush);
        // These two rectangles fill the inner border pixels with the field colour, so no gap shows
        // between the thin border and the text area.
        painter.drawRect(r.adjusted(1, 1, -2, -2));
        painter.drawRect(r.adjusted(2, 2, -3, -3));
        break;
    case fsNone:
        break;
    }
    painter.restore();
}

void TDCCustomChoiceEdit::paintEvent(QPaintEvent* event)
{
    // QLineEdit paints background and text first; hint text, check glyph and border go on top and
    // would be lost the other way round.
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    if (text().isEmpty())
        PaintEmptyText(painter);
    PaintFrame(painter, true);
}

void TDCCustomChoiceEdit::resizeEvent(QResizeEvent* event)
{
    TDCParentEdit::resizeEvent(event);
    // The button comes first, because the margins computed next depend on its width.
    if (buttonExist_)
        CreateButton(choiceStyle_);
    UpdateEditRect();
}

void TDCCustomChoiceEdit::changeEvent(QEvent* event)
{
    TDCParentEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (button_) {
            button_->SetEnabled(isEnabled());
            button_->Invalidate();
        }
        update();
        break;
    case QEvent::FontChange:
        UpdateEditRect();
        break;
    case QEvent::ParentChange:
        if (parentWidget() && !button_)
            CreateButton(choiceStyle_);
        UpdateEditRect();
        break;
    default:
        break;
    }
}

bool TDCCustomChoiceEdit::event(QEvent* event)
{
    // The base class handles the event before the button is made, so that button and margins are
    // set up on the new parent.
    if (event->type() == QEvent::ParentChange && parentWidget() && !button_) {
        const bool r = TDCParentEdit::event(event);
        CreateButton(choiceStyle_);
        UpdateEditRect();
        return r;
    }
    return TDCParentEdit::event(event);
}

void TDCCustomChoiceEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // While a balloon with buttons is up, Enter and Escape only close it and do not reach the
    // form.
    if ((IsEnterKey(key) || key == Qt::Key_Escape) && TEditBalloon::ShownWithButtons(Family())) {
        ErrorHintRequest(0, 0);
        event->accept();
        return;
    }
    // With Alt held the event may carry no text, so the letter is taken from the key code; Qt's
    // codes for A to Z equal the capital letters.
    const QChar typed = !event->text().isEmpty() ? event->text()[0]
                        : key >= Qt::Key_A && key <= Qt::Key_Z ? QChar(char16_t(key)) : QChar();
    if ((mods & Qt::AltModifier) && !typed.isNull() && TEditBalloon::ClickAccelerator(Family(), this, typed)) {
        event->accept();
        return;
    }
    // The grid family opens with F2 whatever the modifiers.
    if (key == GetDropDownKey() &&
        (Family() == TEditFamily::Grid || !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))) {
        DropDown(1);
        event->accept();
        return;
    }
    if (IsEnterKey(key)) {
        event->accept();
        if (MultiLine) {
            // the grid family's multi-line edit breaks the line
            if (Family() == TEditFamily::Grid && !isReadOnly())
                insert(QStringLiteral("\r\n"));
            return;
        }
        QPointer<TDCCustomChoiceEdit> guard(this);
        SelectNext(this, !(mods & Qt::ShiftModifier), 13, true);
        // The focus has already moved on when the form hears of the key. Handlers run by
        // SelectNext may have deleted the edit, hence the guard.
        if (guard)
            SendDialogKey(key);
        return;
    }
    if (key == Qt::Key_Escape) {
        event->accept();
        // Escape takes back typing where it can and, in a single-line edit, still goes on to the
        // form.
        if (isUndoAvailable() && !isReadOnly())
            undo();
        if (!MultiLine)
            SendDialogKey(key);
        return;
    }
    QPointer<TDCCustomChoiceEdit> guard(this);
    TDCParentEdit::keyPressEvent(event);
    // For the remaining keys the edit acts first. OnSelectNext then gets the key with no
    // destination, so the focus moves only if the handler names a control.
    if (!guard || !OnSelectNext)
        return;
    QWidget* source = this;
    QWidget* dest = nullptr;
    bool accept = true;
    if (!FireEvent(OnSelectNext, source, dest, quint16(VirtualKeyCode(key)), accept))
        return;
    if (accept && dest && CanTakeFocus(dest))
        dest->setFocus(Qt::OtherFocusReason);
}

// The press is offered in a fixed order: check glyph, button, start of a possible data drag, text.
// The first three keep it from QLineEdit, so caret and selection stay as they are.
void TDCCustomChoiceEdit::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        TDCParentEdit::mousePressEvent(event);
        return;
    }
    buttonPressed_ = true;
    if (OverCheckGlyph(pos)) {
        FocusOnClick();
        if (hasFocus() && !choiceReadOnly_)
            CheckClick(this);
        event->accept();
        return;
    }
    if (OverButton(pos)) {
        FocusOnClick();
        QPointer<TDCCustomChoiceEdit> guard(this);
        if (button_ && guard)
            button_->MouseEvent(pos.x(), pos.y(), false, true);
        event->accept();
        return;
    }
    // QLineEdit would clear the selection on this press, so it is held back until it is clear
    // whether a drag follows. mouseMoveEvent starts the drag; mouseReleaseEvent delivers the press
    // late if none came.
    if (DataDraggingEnabled && hasSelectedText() && !dragging_) {
        dragPending_ = true;
        dragStart_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    TDCParentEdit::mousePressEvent(event);
}

void TDCCustomChoiceEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && OverCheckGlyph(pos)) {
        // The second press of a quick double click counts as another click, so fast clicking on
        // the check glyph loses none.
        mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton && OverButton(pos)) {
        if (button_)
            button_->MouseEvent(pos.x(), pos.y(), false, true);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && hasFocus() && button_ && button_->Enabled() &&
        ButtonStyle() == esDropDown) {
        // A set mark lets one double click through to the text, where it selects a word, and is
        // used up by that.
        if (dblClickMarked_) {
            dblClickMarked_ = false;
        } else {
            event->accept();
            DropDown(3);
            return;
        }
    }
    TDCParentEdit::mouseDoubleClickEvent(event);
}

void TDCCustomChoiceEdit::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        buttonPressed_ = false;
        if (dragging_) {
            DropData(event->globalPosition().toPoint());
            event->accept();
            return;
        }
        if (dragPending_) {
            // No drag came of it: the press goes to the text after all.
            dragPending_ = false;
            QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                              event->globalPosition(), Qt::LeftButton, Qt::LeftButton, event->modifiers());
            // Goes straight to the base class, since this class's own handler would see the
            // selection and hold the press back again. The release passed on below completes the
            // click.
            TDCParentEdit::mousePressEvent(&press);
        }
        // A pressed button hears of the release wherever it happens, or it would stay down.
        if (button_ && (button_->Pressed || OverButton(pos))) {
            QPointer<TDCCustomChoiceEdit> guard(this);
            button_->MouseEvent(pos.x(), pos.y(), false, false);
            // The release can trigger the click, whose handler may delete the edit.
            if (!guard)
                return;
            if (OverButton(pos)) {
                event->accept();
                return;
            }
        }
    }
    TDCParentEdit::mouseReleaseEvent(event);
}

void TDCCustomChoiceEdit::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    if (dragPending_ && !dragging_) {
        // The release went elsewhere, so the pending drag is dropped.
        if (!(event->buttons() & Qt::LeftButton)) {
            dragPending_ = false;
        } else if ((global - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            StartDataDrag(global);
            event->accept();
            return;
        } else {
            // Until the start distance is reached the move is swallowed; otherwise QLineEdit would
            // change the selection about to be dragged.
            event->accept();
            return;
        }
    }
    if (dragging_) {
        MoveDataDrag(global);
        event->accept();
        return;
    }
    if (drawStyle_ == fsFlat)
        SetHot(true);
    if (button_)
        button_->MouseEvent(pos.x(), pos.y(), true, event->buttons() & Qt::LeftButton);
    if (OverButton(pos) || OverCheckGlyph(pos))
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::IBeamCursor);
    if (!OverButton(pos))
        TDCParentEdit::mouseMoveEvent(event);
}

void TDCCustomChoiceEdit::enterEvent(QEnterEvent* event)
{
    TDCParentEdit::enterEvent(event);
    if (AnyControlDragging())
        return;
    // The button was released outside the edit, so the pressed look is put right when the pointer
    // returns.
    if (buttonPressed_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        buttonPressed_ = false;
        if (button_)
            button_->ResetState();
    }
    if (drawStyle_ == fsFlat)
        SetHot(true);
}

void TDCCustomChoiceEdit::leaveEvent(QEvent* event)
{
    TDCParentEdit::leaveEvent(event);
    if (AnyControlDragging())
        return;
    // The point (-1, -1) lies outside the button and ends its hover state.
    if (button_)
        button_->MouseEvent(-1, -1, true, false);
    if (!hasFocus())
        SetHot(false);
}

void TDCCustomChoiceEdit::focusInEvent(QFocusEvent* event)
{
    TDCParentEdit::focusInEvent(event);
    if (drawStyle_ == fsFlat)
        SetHot(true);
}

void TDCCustomChoiceEdit::focusOutEvent(QFocusEvent* event)
{
    dragPending_ = false;
    QWidget* next = QApplication::focusWidget();
    const bool bounce = event->reason() == Qt::ActiveWindowFocusReason && PopupActivationChange(this);
    // The pop-up stays when the focus went into it, when the activation change comes from the
    // pop-up itself, while it is tracking, or when AcceptPopupOnLeave has dealt with it.
    if (!bounce && !IsFocusInPopup(next) && !PopupTracking(Family()) && !AcceptPopupOnLeave())
        CloseUp(0, true);
    // Runs after the pop-up is closed, because the exit check in here has to see the text that
    // closing may have written.
    TDCParentEdit::focusOutEvent(event);
    if (!hasFocus() && drawStyle_ == fsFlat && !ErrorShown)
        SetHot(false);
}

// ---- Data dragging ----------------------------------------------------------------------

void TDCCustomChoiceEdit::StartDataDrag(QPoint globalPos)
{
    dragPending_ = false;
    const QString text = selectedText();
    if (text.isEmpty())
        return;
    // The picture is 27 pixels wider than the text but at most 200: a text of 60 gives 87, and
    // longer ones are cut with an ellipsis.
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(text) + 27, 200);
    QImage picture(width, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(ToQColor(tcolor::clBtnFace));
    {
        QPainter p(&picture);
        p.setFont(font());
        DrawEdge(p, picture.rect(), BDR_RAISEDINNER, BF_RECT);
        p.setPen(ToQColor(tcolor::clBtnText));
        QSize size;
        DrawTaggedText(p, text, QRect(5, 2, width - 10, 16), true, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER,
                       nullptr, size);
    }
    dragText_ = text;
    dragging_ = true;
    setProperty("dragging", true);
    dragPicture_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    dragPicture_->setAttribute(Qt::WA_ShowWithoutActivating);
    dragPicture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragPicture_->setPixmap(QPixmap::fromImage(picture));
    dragPicture_->resize(picture.size());
    // From here all mouse events come to this edit, also those over other controls and windows.
    grabMouse();
    // Called before show(), so the picture appears at the pointer, and target and cursor are right
    // even if the mouse does not move again.
    MoveDataDrag(globalPos);
    dragPicture_->show();
}

// Two kinds of target are tracked side by side: another writable choice edit with
// DataDraggingEnabled, served by DropData itself, and whatever the OnDragOverData handler accepts.
// Each move decides anew.
void TDCCustomChoiceEdit::MoveDataDrag(QPoint globalPos)
{
    if (dragPicture_)
        dragPicture_->move(globalPos - QPoint(2, 8));
    QWidget* under = ControlAt(globalPos);
    auto* edit = qobject_cast<TDCCustomChoiceEdit*>(under);
    const bool builtIn = edit && edit != this && edit->DataDraggingEnabled && !edit->isReadOnly();
    dragTarget_ = builtIn ? edit : nullptr;
    setCursor(builtIn ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!OnDragOverData) {
        dragAccept_ = false;
        return;
    }
    QWidget* previous = dragEventControl_;
    QWidget* control = under;
    bool accept = true;
    QString data = dragText_;
    FireEvent(OnDragOverData, accept, control, data, globalPos);
    // The handler may have replaced control, so the comparison uses the value after the event. The
    // control just left gets its cancel before the new one is remembered.
    if (control != previous && previous)
        FireEvent(OnDragOverCancel, previous);
    dragEventControl_ = control;
    dragAccept_ = accept;
    if (accept) {
        setCursor(Qt::PointingHandCursor);
    } else {
        FireEvent(OnDragOverCancel, control);
        // A refusal by the handler does not rule out the built-in drop, so the cursor still shows
        // when that one is possible.
        setCursor(builtIn ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void TDCCustomChoiceEdit::DropData(QPoint globalPos)
{
    // The dragged text replaces the target's whole content; it is not inserted at the pointer.
    if (dragTarget_)
        dragTarget_->setText(dragText_);
    // Copied because EndDataDrag clears the event control. Ending the drag first also releases the
    // mouse before OnDragDropData runs.
    QWidget* control = dragEventControl_;
    const bool accept = dragAccept_;
    const QString data = dragText_;
    EndDataDrag();
    if (drawStyle_ == fsFlat)
        SetHot(true);
    if (accept && OnDragDropData) {
        bool a = true;
        QString d = data;
        FireEvent(OnDragDropData, a, control, d, globalPos);
    }
    dragAccept_ = false;
    // Sent after a successful drop too, so a handler can always remove its highlighting here.
    FireEvent(OnDragOverCancel, control);
    unsetCursor();
}

void TDCCustomChoiceEdit::EndDataDrag()
{
    // The grab may already have gone to another widget, and only the edit's own may be released.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    dragPicture_.reset();
    dragging_ = false;
    dragPending_ = false;
    setProperty("dragging", false);
    dragTarget_ = nullptr;
    dragEventControl_ = nullptr;
}

// ---- Skins ------------------------------------------------------------------------------------

namespace {
// The skin table names DrawStyle, Visible and Color for the edit classes.
bool SetChoiceEditSkin(QObject* object, TSkinProperty property, int value)
{
    auto* edit = qobject_cast<TDCCustomChoiceEdit*>(object);
    if (!edit)
        return false;
    switch (property) {
    case TSkinProperty::DrawStyle:
        // Checked before the cast, so a number outside this range never becomes a draw style;
        // false tells the caller that nothing was applied.
        if (value < fcsNormal || value > fsSingle)
            return false;
        edit->SetDrawStyle(TControlStyle(value));
        return true;
    case TSkinProperty::Visible:
        edit->setVisible(value != 0);
        return true;
    case TSkinProperty::Color:
        edit->SetColor(TColor(value));
        return true;
    default:
        return false;
    }
}

// The constant exists for its initialiser, which registers the adapter during program start,
// before any edit is made.
const bool g_skinRegistered = [] {
    RegisterSkinAdapter(QStringLiteral("TDCCustomChoiceEdit"), SetChoiceEditSkin);
    return true;
}();
} // namespace

// ---- Free routines ----------------------------------------------------------------------------

void IgnoreKeyWhenDroppedDown(int& key, bool enterToo)
{
    // Sets Escape, and Enter when enterToo is set, to 0 while the focused choice edit has its
    // pop-up open, so the caller finds no key to act on. Other keys pass unchanged.
    if (key != Qt::Key_Escape && !(enterToo && IsEnterKey(key)))
        return;
    if (auto* edit = qobject_cast<TDCCustomChoiceEdit*>(QApplication::focusWidget()); edit && edit->IsDroppedDown())
        key = 0;
}
