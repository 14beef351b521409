// The line grid's in-place editors and the key table they share.
#include "partlines/inplaceeditors.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTimer>
#include <type_traits>
#include <QPainter>
#include <QScrollBar>
#include <limits>

#include "editcontrols/editvalidation.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/onelinetext.h"
#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "partlines/linegridbase.h"
#include "platform/numfmt.h"

namespace {

// Seats the text, number, combo and memo editors of a T_CustomGrid in its cells and settles
// whether the editor or the grid acts on an event. A key press in a one-line editor goes first to
// the shared key table, then to the grid's typed-character hook, and only what both leave reaches
// the editor's own handling; an open popup skips the first two. Keys that leave a cell make the
// grid take the text first, and a refused text stops the move. The memo has a key handling of its
// own. Text changes and loss of focus are reported to the grid through grid_, which must outlive
// the editors' events.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Runs the grid's key handling with the editor's key.
void ToGrid(T_CustomGrid* grid, int key, Qt::KeyboardModifiers mods)
{
    // a key that leaves the cell takes its value first; a refused one keeps the cursor in it
    switch (key) {
    // These keys can move to another cell, so the text must be taken before the grid acts;
    // otherwise the move would go ahead with a refused value. Other keys, such as Escape, Insert
    // and Delete, go on to KeyDown without taking the text.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!grid->TakeEditorText())
            return;
        break;
    default:
        break;
    }
    grid->KeyDown(key, mods);
}

// The grid's OnKeyDown; false when it cleared the key.
bool GridOnKeyDown(T_CustomGrid* grid, int& key, Qt::KeyboardModifiers mods)
{
    // The handler gets the key by reference: setting it to 0 consumes it, and a changed key is
    // seen by the caller.
    if (grid->OnKeyDown)
        grid->OnKeyDown(grid, key, mods);
    return key != 0;
}

// The grid's key-press handling for a typed character; false when it cleared it.
bool GridKeyPress(T_CustomGrid* grid, QKeyEvent* event)
{
    // Only text of exactly one UTF-16 unit is offered to the hook. Arrow keys, which carry no
    // text, and a character made of a surrogate pair, which has size 2, pass through as kept.
    const QString text = event->text();
    if (text.size() != 1)
        return true;
    // The hook works on a copy. A null character drops the key, but a replaced one is not written
    // back to the event, so the editor still inserts what was typed.
    QChar ch = text[0];
    grid->KeyPress(ch);
    return !ch.isNull();
}

} // namespace

QString OneLineCellPasteRefusal()
{
    return QStringLiteral("<b>Eine Zelle nimmt nur eine Zeile Text auf;</b> der Text in der Zwischenablage hat "
                          "mehrere Zeilen oder Spalten (etwa Zeilen einer Tabelle) und wurde nicht eingefügt.");
}

// Returns true when nothing is left for the editor to do. Branches that return early skip the
// grid's OnKeyDown at the end, while those that break still offer it the key. A move refused in
// ToGrid counts as consumed for most keys, so the cursor stays where it is.
bool InplaceKeyDown(T_CustomGrid* grid, TDCCustomChoiceEdit* edit, QKeyEvent* event)
{
    int key = event->key();
    // Keys on the number pad carry an extra modifier; without it they match the same cases as the
    // main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
    // Qt numbers Tab, Enter, Escape and Backspace far above 32, so the comparison alone would not
    // keep them out. Space is 32 itself and leaves the hint standing as well.
    if (key > 32 && key != Qt::Key_Backtab && key != Qt::Key_Backspace && !IsEnter(key) && key != Qt::Key_Escape &&
        key != Qt::Key_Tab)
        edit->HideErrorHint();
    const int len = int(edit->text().size());
    // With no selection start and end are both the caret; with one they are its two borders,
    // whichever end the caret is at.
    int start = edit->cursorPosition(), end = start;
    if (edit->hasSelectedText()) {
        start = int(edit->selectionStart());
        end = start + int(edit->selectedText().size());
    }
    // Left and Right leave the cell only from the text's edge or with everything selected. For
    // "abc", fully selected gives 0 to 3 and sets both flags; "ab" selected gives 0 to 2 and sets
    // neither, so the arrow first works within the text.
    const bool atStart = start == 0 && (start == end || end == len);
    const bool atEnd = (start == end || start == 0) && end == len;
    // Home and End move within the text first; with Shift they select and stay in it
    const bool caretAtStart = !shift && start == end && start == 0;
    const bool caretAtEnd = !shift && start == end && end == len;
    bool result = false;
    RunGuarded([&] {
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (alt)
                return;
            ToGrid(grid, key, mods);
            result = true;
            return;
        case Qt::Key_Escape:
            // The first Esc gives a changed cell its value from the edit's start back.
            if (grid->CancelEdit()) {
                result = true;
                return;
            }
            ToGrid(grid, key, mods);
            result = true;
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ToGrid(grid, key, mods);
            result = true;
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Alt with these keys is no cell move: it goes past the grid's movement to OnKeyDown
            // and then to the editor itself.
            if (alt)
                break;
            ToGrid(grid, key, mods);
            result = true;
            return;
        case Qt::Key_Left:
            if (ctrl || atStart) {
                ToGrid(grid, key, mods);
                result = true;
                return;
            }
            break;
        case Qt::Key_Right:
            if (ctrl || atEnd) {
                ToGrid(grid, key, mods);
                result = true;
                return;
            }
            break;
        case Qt::Key_Home:
            if (ctrl) {
                edit->setCursorPosition(std::min(1, len));
                result = true;
                return;
            }
            // Here the key is not marked as consumed: after the grid has handled it, OnKeyDown and
            // the editor may still see it. The same holds for End and for a plain Insert.
            if (caretAtStart)
                ToGrid(grid, key, mods);
            break;
        case Qt::Key_End:
            if (ctrl) {
                // the cell's value is taken (a refused one keeps the cursor in it), then the
                // grid moves as with no cell open: to the last line's last enterable cell
                ToGrid(grid, key, mods);
                result = true;
                return;
            }
            if (caretAtEnd)
                ToGrid(grid, key, mods);
            break;
        case Qt::Key_Insert:
            if (ctrl) {
                ToGrid(grid, key, mods);
                result = true;
                return;
            }
            // Shift+Insert pastes, so it is consumed when the cell must not be changed and
            // otherwise left to the editor.
            if (shift) {
                result = !grid->CanEditModify();
                return;
            }
            ToGrid(grid, key, mods);
            break;
        case Qt::Key_Delete:
            if (ctrl) {
                ToGrid(grid, key, mods);
                result = true;
                return;
            }
            // An unmodifiable cell swallows Delete before the editor can remove text; otherwise
            // the key goes on to OnKeyDown and the editor.
            if (!grid->CanEditModify()) {
                result = true;
                return;
            }
            break;
        case Qt::Key_F2:
            // The hook comes first and may clear or replace the key. Only if it is still F2 does
            // the caret go to the end of the text with nothing selected; F2 is consumed in either
            // case.
            if (GridOnKeyDown(grid, key, mods) && key == Qt::Key_F2) {
                edit->deselect();
                edit->end(false);
            }
            result = true;
            return;
        case Qt::Key_F4:
        case Qt::Key_F8:
            // The argument tells the grid which of the two keys it was: true for F4, false for F8.
            // If no second line is opened, the key carries on as an ordinary one.
            if (grid->OpenSecondLine(key == Qt::Key_F4)) {
                result = true;
                return;
            }
            break;
        default:
            break;
        }
        // The last word on a key that no branch consumed: the hook's clearing it keeps it from the
        // editor.
        result = !GridOnKeyDown(grid, key, mods);
    });
    return result;
}

// ---- the edit-family editors ----

template <class Base>
TInplaceFamilyEdit<Base>::TInplaceFamilyEdit(T_CustomGrid* grid) : Base(nullptr), grid_(grid)
{
    this->SetDrawStyle(fsNone);
    // A cell's text is never cut by the editor (the line grid sets column limits itself).
    this->setMaxLength(std::numeric_limits<int>::max());
    // Unlike textEdited, textChanged also fires when code sets the text, so EditorChanged must
    // cope with values the grid itself put in.
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { grid_->EditorChanged(this); }); });
}

template <class Base>
bool TInplaceFamilyEdit<Base>::event(QEvent* event)
{
    // QWidget turns Tab into a focus change inside event(), before keyPressEvent would see it, so
    // it has to be caught here. With goTabs it is sent through the virtual keyPressEvent like
    // other keys and moves between cells; without goTabs it may leave the grid.
    if (event->type() == QEvent::KeyPress && grid_->Model()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if (tab && (grid_->Options() & goTabs)) {
            keyPressEvent(k);
            return true;
        }
        // Tab leaves the grid: a value the cell refuses keeps the cursor in it
        if (tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            bool taken = true;
            RunGuarded([&] { taken = grid_->TakeEditorText(); });
            if (!taken)
                return true;
        }
    }
    return Base::event(event);
}

// The order matters: the paste check comes before the key table, an open calculator is accepted
// before Tab is handled, and the popup state is then asked again. While a popup stays open, the
// table and the grid's hook are skipped so that the keys reach the popup's owner.
template <class Base>
void TInplaceFamilyEdit<Base>::keyPressEvent(QKeyEvent* event)
{
    // The number editor takes a paste whole and checks it as a number when the cell takes it.
    if constexpr (!std::is_base_of_v<TI_CustomFloatEdit, Base>) {
        if (event->matches(QKeySequence::Paste) && !this->IsDroppedDown() && !this->isReadOnly()) {
            event->accept();
            PasteOneLine();
            return;
        }
    }
    // Tab leaves the cell also with its calculator open: the calculator's number goes with it
    if (this->IsDroppedDown() && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & Qt::AltModifier))
        this->AcceptPopupOnLeave();
    if (!this->IsDroppedDown()) {
        // A key given to the grid can close and delete this editor even when the table returns
        // false, as with a plain Insert. The guarded pointer detects that, and then only the event
        // is touched, no member.
        QPointer<QWidget> self(this);
        if (InplaceKeyDown(grid_, this, event) || !self) {
            event->accept();
            return;
        }
        bool keep = true;
        // Runs after the table, so a character the grid refuses is dropped before the editor can
        // insert it.
        RunGuarded([&] { keep = GridKeyPress(grid_, event); });
        if (!keep) {
            event->accept();
            return;
        }
    }
    OwnKeyPress(event);
    // What the editor leaves never reaches the grid a second time.
    event->accept();
}

// The leading :: picks the free function; inside the class the member of the same name would hide
// it.
template <class Base>
void TInplaceFamilyEdit<Base>::PasteOneLine()
{
    ::PasteOneLine(this, QApplication::clipboard()->text(), OneLineCellPasteRefusal());
}

// KeyUp may set the key to 0 to keep the release from the editor. While a popup is open the grid
// is not told.
template <class Base>
void TInplaceFamilyEdit<Base>::keyReleaseEvent(QKeyEvent* event)
{
    if (!this->IsDroppedDown()) {
        int key = event->key();
        RunGuarded([&] { grid_->KeyUp(key, event->modifiers()); });
        if (key == 0)
            return;
    }
    Base::keyReleaseEvent(event);
}

// The event is accepted even when no menu is shown; ignored, it would travel on to the parent
// widget and could open a menu there.
template <class Base>
void TInplaceFamilyEdit<Base>::contextMenuEvent(QContextMenuEvent* event)
{
    if (QApplication::keyboardModifiers() & Qt::ControlModifier)
        Base::contextMenuEvent(event);
    else
        event->accept();
}

// A set hook replaces the edit's own double-click handling altogether; without one the base class
// acts as usual.
template <class Base>
void TInplaceFamilyEdit<Base>::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (grid_->OnEditorDblClick) {
        RunGuarded([this] { grid_->OnEditorDblClick(this); });
        event->accept();
        return;
    }
    Base::mouseDoubleClickEvent(event);
}

// Accepted first, so that Qt does not hand the same turn to the parent too and the grid moves only
// through WheelRow.
template <class Base>
void TInplaceFamilyEdit<Base>::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    RunGuarded([&] { grid_->WheelRow(delta); });
}

template <class Base>
void TInplaceFamilyEdit<Base>::focusOutEvent(QFocusEvent* event)
{
    // The cell takes the text as it stands, before the edit's own exit rules format it (a
    // text that is no number would become 0 there).
    grid_->EditorFocusLeft(QApplication::focusWidget());
    Base::focusOutEvent(event);
}

// The template's bodies live in this source file, so each base class needs its instantiation here;
// a new one without it fails at link time. The choice and the grid editor share the first.
template class TInplaceFamilyEdit<TI_ChoiceEdit>;
template class TInplaceFamilyEdit<TI_CustomComboBox>;
template class TInplaceFamilyEdit<TI_FloatEdit>;

// A read-only grid ignores the button, so nothing it opens can change the cell.
void TI_InplaceChoiceEdit::ButtonClick(TI_EditButton* sender)
{
    if (!grid_->ReadOnly())
        TI_ChoiceEdit::ButtonClick(sender);
}

// Raises the event in place of the base class's button action. The sender is not used, which is
// why the F2 path can pass null.
void TI_InplaceGridEdit::ButtonClick(TI_EditButton*)
{
    if (!grid_->ReadOnly())
        FireEvent(OnButtonClick, this);
}

// F2 must be caught ahead of the shared table, which would only put the caret at the end. Shift+F2
// still goes there. F2 is consumed even when the read-only grid lets ButtonClick do nothing.
void TI_InplaceGridEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F2 && !(mods & Qt::ShiftModifier)) {
        event->accept();
        ButtonClick(nullptr);
        return;
    }
    TInplaceFamilyEdit::keyPressEvent(event);
}

void TI_InplaceGridEdit::OwnKeyPress(QKeyEvent* event)
{
    // F2 is the button's; the rest as an edit.
    TDCParentEdit::keyPressEvent(event);
}

// ---- combo ----

TI_InplaceComboEdit::TI_InplaceComboEdit(T_CustomGrid* grid) : TInplaceFamilyEdit(grid) {}

void TI_InplaceComboEdit::ButtonClick(TI_EditButton* sender)
{
    if (!grid_->ReadOnly())
        TI_CustomComboBox::ButtonClick(sender);
}

// The base class closes the list first, so the grid hears of the choice afterwards. State 0
// reports no choice.
void TI_InplaceComboEdit::CloseUp(quint8 state, bool perform)
{
    TI_CustomComboBox::CloseUp(state, perform);
    if (state != 0)
        RunGuarded([this] { grid_->ComboChosen(); });
}

void TI_InplaceComboEdit::SearchChar(QChar ch)
{
    if (isReadOnly())
        return;
    SearchPos = -1;
    const QStringList& items = Items();
    const QString upper = QString(ch).toUpper();
    // The character may stand anywhere in the item and case does not count: "b" finds "Abc". A
    // typed space also finds an empty item, which holds no space to compare with.
    auto matches = [&](int i) {
        return items[i].toUpper().contains(upper) || (ch == u' ' && items[i].trimmed().isEmpty());
    };
    int found = -1;
    for (int i = SearchPos + 1; i < items.size() && found < 0; ++i)
        if (matches(i))
            found = i;
    for (int i = 0; i <= SearchPos && i < items.size() && found < 0; ++i)
        if (matches(i))
            found = i;
    // With the list open, a hit closes it and reports the choice to the grid at once; with it
    // closed only the text and index are set. No hit opens a closed list and leaves an open one as
    // it is.
    if (found >= 0) {
        SearchPos = found;
        SetTextAndIndex(items[found], found, 0, -1);
        if (IsOpen()) {
            Popup(false);
            RunGuarded([this] { grid_->ComboChosen(); });
        }
    } else if (!IsOpen()) {
        Popup(true);
    }
}

bool TI_InplaceComboEdit::event(QEvent* event)
{
    // Cut, paste and clear never reach a list-only combo.
    if (!FreeText && event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->matches(QKeySequence::Cut) || k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Delete)) {
            // Accepting the override keeps a shortcut elsewhere in the window from taking the key.
            // It then arrives as a normal key press, which keyPressEvent drops.
            event->accept();
            return true;
        }
    }
    return TInplaceFamilyEdit::event(event);
}

void TI_InplaceComboEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (!FreeText) {
        const bool shiftIns = key == Qt::Key_Insert && (mods & Qt::ShiftModifier);
        const bool shiftDel = key == Qt::Key_Delete && (mods & Qt::ShiftModifier);
        // Checked before the shared table, so in a list-only combo Delete does not reach the grid
        // either, not even with Ctrl.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace || shiftIns || shiftDel ||
            event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
            event->accept();
            return;
        }
    }
    // Ctrl+T and Ctrl+Z bypass the shared table and the grid's hooks. Because of the Ctrl,
    // OwnKeyPress does not count them as typed and gives them to the combo box.
    if ((mods & Qt::ControlModifier) && (key == Qt::Key_T || key == Qt::Key_Z)) {
        OwnKeyPress(event);
        return;
    }
    TInplaceFamilyEdit::keyPressEvent(event);
}

void TI_InplaceComboEdit::OwnKeyPress(QKeyEvent* event)
{
    const QString text = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Control characters lie below 32, such as Enter's 13, and do not start a search; neither does
    // a key held with Ctrl or Alt.
    const bool typed = text.size() == 1 && text[0].unicode() >= 32 && !(mods & (Qt::ControlModifier | Qt::AltModifier));
    // Free text is typed as it comes (the combo completes a known item); only a list-only
    // combo picks an item by the typed character.
    if (!typed || FreeText) {
        TI_CustomComboBox::keyPressEvent(event);
        return;
    }
    SearchChar(text[0]);
    event->accept();
}

// An open list scrolls itself; with the list closed, or read-only, the wheel moves the grid's row
// and leaves the value alone.
void TI_InplaceComboEdit::wheelEvent(QWheelEvent* event)
{
    if (IsOpen() && !isReadOnly()) {
        TI_CustomComboBox::wheelEvent(event);
        return;
    }
    TInplaceFamilyEdit::wheelEvent(event);
}

// ---- float ----

void TI_InplaceFloatEdit::SetFloatText(double value)
{
    if (formatting_)
        return;
    QString format;
    if (DataType()->Kind() != deInteger)
        grid_->GetEditorDisplayFormat(format);
    if (format.isEmpty()) {
        TI_FloatEdit::SetFloatText(value);
        return;
    }
    formatting_ = true;
    setText(AllowEmpty && value == 0 ? QString() : FormatFloat(format, value));
    formatting_ = false;
}

void TI_InplaceFloatEdit::OwnKeyPress(QKeyEvent* event)
{
    TInplaceFamilyEdit::OwnKeyPress(event);
    // A character past the length is not taken; the edit names it in a balloon. The hides this
    // key queued before (a typed key takes an older balloon away) must not take that one too.
    const QString typed = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Grid);
    // Measured after the key was handled, so a refused character has left the text as it was. With
    // a limit of 5 and "12345" unselected, a typed "6" gives 5 - 0 + 1 = 6, over the limit, and
    // the balloon is shown again.
    if (!balloon || command || typed.isEmpty() || !typed[0].isPrint() ||
        text().size() - selectedText().size() + typed.size() <= maxLength())
        return;
    // A zero timer runs after the hides already queued. The text is copied now because the balloon
    // may be gone by then, and with this as context the call is dropped if the editor is deleted
    // first.
    QTimer::singleShot(0, this, [this, hint = balloon->Text()] {
        TEditBalloon::Show(TEditFamily::Grid, this, hint, DefaultHintTime(0), {});
    });
}

// ---- second-line memo ----

TCustomInplaceSecondEdit::TCustomInplaceSecondEdit(T_CustomGrid* grid) : QPlainTextEdit(nullptr), grid_(grid)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A plain Tab leaves the memo; event() inserts a tab character for Ctrl+Tab.
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    // Without tracking, moves arrive only while a button is held, and the hover over the icon
    // needs them without one.
    viewport()->setMouseTracking(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { RunGuarded([this] { grid_->EditorChanged(this); }); });
}

QString TCustomInplaceSecondEdit::HintText() { return QStringLiteral("Hier schreiben (F4 großer, F2 kleiner Langtext)"); }

bool TCustomInplaceSecondEdit::RowHasLongText() const
{
    TStringGridModel* m = grid_->Model();
    if (!m || !m->LongDraw() || m->Row() < 0 || m->Row() >= m->RowCount())
        return false;
    // The row's long text hangs on column 0. The cast gives null for a missing object or one of
    // another type, and both count as no long text.
    auto* obj = dynamic_cast<TLongTextObject2*>(m->Objects(0, m->Row()));
    return obj && obj->Data()->HasData();
}

// A width above 0 implies that the model and its LongDraw exist and the row is valid; painting and
// mouse handling rely on this and do not check again.
int TCustomInplaceSecondEdit::IconWidth() const
{
    return RowHasLongText() ? grid_->Model()->LongDraw()->IconWidth() : 0;
}

// The margin stays as set here while IconWidth is worked out anew on each call, so this must run
// again whenever the row or its long text changes.
void TCustomInplaceSecondEdit::UpdateTextRect()
{
    setViewportMargins(IconWidth(), 0, 0, 0);
    ensureCursorVisible();
}

bool TCustomInplaceSecondEdit::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ControlModifier)) {
            // A read-only memo consumes Ctrl+Tab as well, but inserts nothing.
            if (!isReadOnly())
                insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TCustomInplaceSecondEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool empty = toPlainText().isEmpty();
    // Starts as true, so a branch that returns has consumed its key. Only keys that break out of
    // the switch are offered to the grid's key-press hook, which then decides.
    bool done = true;
    RunGuarded([&] {
        switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            // Backspace or Delete in an already empty memo gives the second line up. Emptiness is
            // read before the key acts, so the press that removes the last character still stays
            // in the memo.
            if (empty) {
                grid_->LeaveSecondLine(true);
                return;
            }
            break;
        case Qt::Key_Escape:
        case Qt::Key_F8:
            grid_->LeaveSecondLine(empty);
            return;
        case Qt::Key_F2:
            if (grid_->OnSecondF2)
                grid_->OnSecondF2(this, event->modifiers());
            return;
        case Qt::Key_F4:
            if (!isReadOnly() && grid_->Model()) {
                TStringGridModel* m = grid_->Model();
                m->OpenLongText(m->GetRowLongText(m->Row())->Data());
            }
            return;
        default:
            break;
        }
        done = !GridKeyPress(grid_, event);
    });
    // Leaving the second line may end this editor, so only the event is touched from here on.
    if (done) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    // The text edit ignores keys it has no use for; accepting them here keeps them from reaching
    // the grid as the parent.
    event->accept();
}

void TCustomInplaceSecondEdit::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
}

// Each turn scrolls one page whatever its size: -120 goes one page down. A purely sideways turn
// has a delta of 0 and scrolls nothing, but is accepted too and so kept from the grid.
void TCustomInplaceSecondEdit::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0)
        verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderPageStepAdd
                                                     : QAbstractSlider::SliderPageStepSub);
    event->accept();
}

void TCustomInplaceSecondEdit::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    const int icon = IconWidth();
    if (toPlainText().isEmpty() && !isReadOnly()) {
        QPainter p(viewport());
        QFont f = font();
        f.setItalic(true);
        p.setFont(f);
        p.setPen(QColor(0x80, 0x80, 0x80));
        // The viewport starts after the icon margin.
        const int right = width() - icon - (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
        // With a width of 300, an icon of 20 and a scroll bar of 17, right is 263 and the hint
        // gets 259 pixels. The lower bound of 0 keeps a very narrow memo from giving a negative
        // width.
        const QRect r(4, 2, std::max(0, right - 4), viewport()->height() - 2);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(HintText(), Qt::ElideRight, r.width()));
    }
    if (icon > 0)
        grid_->Model()->LongDraw()->DrawIcon(this, 1, false, rect());
}

void TCustomInplaceSecondEdit::mouseMoveEvent(QMouseEvent* event)
{
    // The event's position counts from the viewport; adding the viewport's offset gives memo
    // coordinates, in which the icon takes up x from 0 to IconWidth() - 1.
    const QPoint pos = event->position().toPoint() + viewport()->pos();
    overIcon_ = pos.x() < IconWidth();
    // With a button held the move belongs to a text selection and goes to the base class, even
    // over the icon.
    if (overIcon_ && event->buttons() == Qt::NoButton) {
        viewport()->setCursor(Qt::PointingHandCursor);
        // The hover expects the point in the grid's viewport, so it is converted by way of screen
        // coordinates.
        const QPoint g = grid_->viewport()->mapFromGlobal(mapToGlobal(pos));
        RunGuarded([&] { grid_->StartLongTextHover(this, g.x(), g.y(), 1000); });
        return;
    }
    viewport()->setCursor(Qt::IBeamCursor);
    QPlainTextEdit::mouseMoveEvent(event);
}

void TCustomInplaceSecondEdit::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint() + viewport()->pos();
    if (event->button() == Qt::LeftButton && pos.x() < IconWidth()) {
        setFocus(Qt::MouseFocusReason);
        // Not null here: without a model IconWidth() is 0 and the test above fails for x from 0
        // up.
        TStringGridModel* m = grid_->Model();
        RunGuarded([m] { m->OpenLongText(m->GetRowLongText(m->Row())->Data()); });
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

// The base class finishes first and the grid is told last, so no member is used after the grid has
// reacted.
void TCustomInplaceSecondEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    grid_->EditorFocusLeft(QApplication::focusWidget());
}
