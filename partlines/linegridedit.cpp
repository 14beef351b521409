// The grid side of in-place editing: choosing, placing, hiding and live write-back.
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <exception>

#include "foundation/apperrors.h"
#include "foundation/currency.h"
#include "partlines/cellnumber.h"
#include "partlines/inplaceeditors.h"
#include "partlines/linegridbase.h"

int VerticalScrollBarExtent(const QWidget* w);

namespace {

QString EditorText(const QWidget* editor)
{
    if (auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(editor))
        return memo->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return {};
}

} // namespace

bool T_CustomGrid::CanEditShow() const
{
    return constructed_ && model_ && !adjusting_ && isVisible();
}

void T_CustomGrid::GetCellEditor(bool& secondLine, QWidget*& editor, bool& show)
{
    (void)secondLine;
    editor = nullptr;
    show = false;
}

void T_CustomGrid::AfterCellEdit(int col, int row, bool equal, const QString& fieldName)
{
    if (model_->OnAfterCellEdit)
        model_->OnAfterCellEdit(model_, col, row, fieldName, equal);
}

void T_CustomGrid::ShowEditor()
{
    if (!CanEditShow())
        return;
    HideEditor();
    bool second = secondRequest_;
    QWidget* editor = editor_;
    bool show = false;
    GetCellEditor(second, editor, show);
    if (!show || !editor)
        return;
    // A parked editor that shows again keeps its place on the screen and the focus.
    if (parked_ && parked_ != editor)
        PhysicalHide(parked_);
    parked_ = nullptr;
    editor_ = editor;
    editorMode_ = true;
    inplaceCol_ = model_->Col();
    inplaceRow_ = model_->Row();
    editorOnSecond_ = second;
    editStart_ = model_->Cells(second ? -2 : inplaceCol_, inplaceRow_);
    if (model_->ReadOnly()) {
        if (auto* line = qobject_cast<QLineEdit*>(editor_))
            line->setReadOnly(true);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor_))
            memo->setReadOnly(true);
    }
    PlaceEditor(CellRect(inplaceCol_, inplaceRow_));
    editorStart_ = EditorText(editor_);
    // A shown editor selects its whole text, caret at the end; in a read-only grid it marks
    // nothing and shows its text from the start, so the cell does not look open for typing.
    const bool mark = !model_->ReadOnly();
    if (auto* line = qobject_cast<QLineEdit*>(editor_)) {
        if (mark) {
            line->end(false);
            line->selectAll();
        } else {
            line->home(false);
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor_)) {
        if (mark)
            memo->selectAll();
        else
            memo->moveCursor(QTextCursor::Start);
    }
}

void T_CustomGrid::PlaceEditor(const QRect& rect)
{
    if (!editor_)
        return;
    if (rect.isNull() || rect.isEmpty()) {
        HideOutOfView(editor_);
        return;
    }
    QRect r = rect;
    if (editorOnSecond_)
        r = SecondLineRect(inplaceRow_, true);
    else
        r.setHeight(model_->DefaultRowHeight());
    if (r.isEmpty()) {
        HideOutOfView(editor_);
        return;
    }
    editor_->setGeometry(r);
    if (editor_ == secondEdit_)
        secondEdit_->UpdateTextRect();
    if (!editor_->isVisible())
        editor_->show();
    editor_->update();
    if (hasFocus() && editor_->isVisible()) {
        focusFromEditor_ = true;
        editor_->setFocus(Qt::OtherFocusReason);
        focusFromEditor_ = false;
    }
}

void T_CustomGrid::HideEditor() { HideEditorResult(); }

bool T_CustomGrid::HideEditorResult()
{
    if (!editor_ || inplaceCol_ < 0)
        return true;
    const int col = inplaceCol_, row = inplaceRow_;
    bool equal = true;
    std::exception_ptr refused;
    auto close = [&] {
        // The cell is done before the editor hides: what the editor writes as it loses the
        // focus (its own exit formatting) never reaches the cell.
        QWidget* editor = editor_;
        editorMode_ = false;
        inplaceCol_ = inplaceRow_ = -1;
        editorOnSecond_ = false;
        // Inside a cell move the editor waits for the next cell's choice.
        if (parking_)
            parked_ = editor;
        else
            PhysicalHide(editor);
        InvalidateRow(row);
    };
    try {
        if (editorMode_) {
            TakeEditorPopup();
            equal = UpdateText();
        }
    } catch (const ECurrencyRangeError&) {
        // The value is checked as it is taken: refused, the cell keeps its value from before.
        refused = std::current_exception();
        RestoreEditStart();
        equal = false;
    } catch (const ECellNumberError&) {
        refused = std::current_exception();
        RestoreEditStart();
        equal = false;
    } catch (...) {
        close();
        throw;
    }
    close();
    AfterCellEdit(col, row, equal, QString());
    if (refused) {
        // refused as the focus went elsewhere (a click on a button): what that click does waits
        QWidget* focus = QApplication::focusWidget();
        refusedLast_ = focus && focus != this && !IsOwnEditor(focus);
        // Said once the move it belongs to is done, so no key of it reaches the message.
        QTimer::singleShot(0, this, [this, refused] {
            try {
                std::rethrow_exception(refused);
            } catch (const std::exception& e) {
                HandleApplicationException(e);
            }
            // the button was let go while the message stood: its click is gone with it
            if (QApplication::mouseButtons() == Qt::NoButton)
                refusedLast_ = false;
        });
        return false;
    }
    return true;
}

bool T_CustomGrid::TakeEditorText()
{
    if (!editor_ || !editorMode_ || inplaceCol_ < 0)
        return true;
    try {
        TakeEditorPopup();
        UpdateText();
        return true;
    } catch (const ECurrencyRangeError&) {
        // refused: closing the editor below writes the value from before back and says why
    } catch (const ECellNumberError&) {
        // as above
    }
    return HideEditorResult();
}

void T_CustomGrid::PhysicalHide(QWidget* editor)
{
    // Also while a message holds the keys: the window gives them back to its last focus, which
    // must be the grid then, not the next button in the tab order.
    QWidget* last = editor->window()->focusWidget();
    if (editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget()) || last == editor ||
        editor->isAncestorOf(last)) {
        focusFromEditor_ = true;
        setFocus(Qt::OtherFocusReason);
        focusFromEditor_ = false;
    }
    editor->hide();
    editor->setGeometry(-1000, editor->y(), editor->width(), 0);
}

void T_CustomGrid::HideOutOfView(QWidget* editor)
{
    // The keys stay with the grid (a page key scrolls the cell away before the cursor moves);
    // a focused widget that hides would hand them to the next control of the window.
    if (editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget())) {
        focusFromEditor_ = true;
        setFocus(Qt::OtherFocusReason);
        focusFromEditor_ = false;
    }
    editor->hide();
}

void T_CustomGrid::EndParking()
{
    parking_ = false;
    QWidget* parked = parked_;
    parked_ = nullptr;
    if (parked && (parked != editor_ || inplaceCol_ < 0))
        PhysicalHide(parked);
}

void T_CustomGrid::TakeEditorPopup()
{
    // a number typed into the cell's calculator is the cell's value when the cell is taken
    if (auto* choice = qobject_cast<TDCCustomChoiceEdit*>(editor_); choice && choice->IsDroppedDown())
        choice->AcceptPopupOnLeave();
}

bool T_CustomGrid::UpdateText()
{
    if (!editor_ || inplaceCol_ < 0 || inplaceRow_ >= model_->RowCount() || inplaceCol_ >= model_->ColCount())
        return true;
    const QString typed = EditorText(editor_);
    // a text left as the editor showed it takes nothing: the cell keeps its own ("42,2" is not
    // rewritten as the editor's "42,20", which would count as a change the user never made)
    if (typed == editorStart_ && model_->Cells(editorOnSecond_ ? -2 : inplaceCol_, inplaceRow_) == editStart_)
        return true;
    return model_->SetEditText(editorOnSecond_, inplaceCol_, inplaceRow_, typed);
}

void T_CustomGrid::RestoreEditStart()
{
    if (!editor_ || inplaceCol_ < 0 || inplaceRow_ >= model_->RowCount() || inplaceCol_ >= model_->ColCount())
        return;
    try {
        model_->SetEditText(editorOnSecond_, inplaceCol_, inplaceRow_, editStart_);
    } catch (const std::exception&) {
        // only called while a refused value's own message is shown; writing back the earlier text is what is left to try
    }
}

bool T_CustomGrid::CancelEdit()
{
    if (!editor_ || !editorMode_ || inplaceCol_ < 0 || editorOnSecond_ || inplaceRow_ >= model_->RowCount() ||
        inplaceCol_ >= model_->ColCount())
        return false;
    if (EditorDroppedDown())
        return false;
    const QString typed = EditorText(editor_);
    if (typed == editorStart_ && model_->Cells(inplaceCol_, inplaceRow_) == editStart_)
        return false;
    // The editor shows its text from the start again without writing it: the cell gets its
    // own text from then, not the editor's formatted one.
    {
        const QSignalBlocker quiet(editor_);
        if (auto* line = qobject_cast<QLineEdit*>(editor_))
            line->setText(editorStart_);
    }
    model_->SetEditText(false, inplaceCol_, inplaceRow_, editStart_);
    editorMode_ = false;   // closing takes nothing from the editor
    HideEditor();
    if (model_->OnAfterCellInput)
        model_->OnAfterCellInput(model_);
    return true;
}

bool T_CustomGrid::EditorDroppedDown() const
{
    auto* choice = qobject_cast<TDCCustomChoiceEdit*>(editor_);
    return choice && inplaceCol_ >= 0 && choice->IsDroppedDown();
}

bool T_CustomGrid::EscapeInEditor(QObject* receiver)
{
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w || (w != this && !isAncestorOf(w) && !IsOwnEditor(w)))
        return false;
    // The second-line memo leaves its line as its own Esc does; the window never sees it.
    if (editorOnSecond_ && editor_ == secondEdit_ && secondEdit_->isVisible() &&
        (w == secondEdit_ || secondEdit_->isAncestorOf(w))) {
        RunGuarded([&] { LeaveSecondLine(secondEdit_->toPlainText().isEmpty()); });
        return true;
    }
    bool cancelled = false;
    RunGuarded([&] { cancelled = CancelEdit(); });
    return cancelled;
}

void T_CustomGrid::ShowEditorChar(QChar ch)
{
    if (!CanEditAcceptKey(ch))
        return;
    if (inplaceCol_ < 0)
        ShowEditor();
    if (!editor_ || inplaceCol_ < 0 || !editor_->isVisible())
        return;
    const int key = ch == QChar(8) ? int(Qt::Key_Backspace) : int(ch.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch == QChar(8) ? QString() : QString(ch));
    QApplication::sendEvent(editor_, &press);
}

void T_CustomGrid::InvalidateEditor()
{
    inplaceCol_ = inplaceRow_ = -1;
    editorOnSecond_ = false;
    ShowEditor();
}

void T_CustomGrid::SetEditorMode(bool value)
{
    if (!value) {
        HideEditor();
        return;
    }
    ShowEditor();
    if (auto* choice = qobject_cast<TDCCustomChoiceEdit*>(editor_); choice && inplaceCol_ >= 0)
        choice->MoveCaretToEnd();
}

void T_CustomGrid::EditorChanged(QWidget* source)
{
    if (!model_ || !editorMode_ || source != editor_ || inplaceCol_ < 0)
        return;
    try {
        UpdateText();
    } catch (const ECurrencyRangeError&) {
        // Never checked per key: the editor keeps what is typed so far, the cell its value from
        // before, until the value is taken.
        RestoreEditStart();
    } catch (const ECellNumberError&) {
        RestoreEditStart();   // as above
    }
    if (model_->OnAfterCellInput)
        model_->OnAfterCellInput(model_);
    if (editorOnSecond_ && source == secondEdit_ && secondEdit_->toPlainText().isEmpty()) {
        secondRequest_ = false;
        SetCol(secondEntryCol_);
        if (inplaceCol_ < 0)
            ShowEditor();
    }
}

void T_CustomGrid::ComboChosen()
{
    if (!model_ || !editorMode_ || editor_ != comboEdit_ || inplaceCol_ < 0)
        return;
    UpdateText();
    if (model_->OnAfterCellInput)
        model_->OnAfterCellInput(model_);
}

bool T_CustomGrid::OpenSecondLine(bool longText)
{
    if (!model_->UseSecondLine() || (longText && model_->ReadOnly()))
        return false;
    const QFontMetrics fm(SecondFont);
    const int need = fm.boundingRect(QStringLiteral("9")).height() + 5 + model_->DefaultRowHeight();
    if (model_->RowHeights(model_->Row()) < need)
        model_->SetRowHeight(model_->Row(), need);
    secondRequest_ = true;
    secondEntryCol_ = model_->Col();
    ShowEditor();
    if (longText && editor_ == secondEdit_ && inplaceCol_ >= 0)
        model_->OpenLongText(model_->GetRowLongText(model_->Row())->Data());
    return true;
}

void T_CustomGrid::LeaveSecondLine(bool resetHeight)
{
    if (resetHeight)
        model_->SetRowHeight(model_->Row(), model_->DefaultRowHeight());
    secondRequest_ = false;
    SetCol(secondEntryCol_);
    if (inplaceCol_ < 0)
        ShowEditor();
}
