// Keys, mouse, marks and the incremental search of the data-aware grid.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "foundation/apperrors.h"
#include "editcontrols/dbclippopup.h"
#include "editcontrols/editdraw.h"
#include "editcontrols/messagewindow.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "partlines/gridcells.h"
#include "platform/db/dataset.h"
#include "tablegrids/colselector.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "tablegrids/gridfinders.h"
#include "tablegrids/inputstep.h"

using dbgrids::TColumn;

// Turns key presses, mouse events and the wheel into moves of the dataset cursor, column changes,
// row marks and a type-ahead search. Qt events enter through the protected handlers, which pass
// key input to KeyDown and then KeyPress. Work on the dataset mostly runs inside InputStep, often
// between BeginUpdateLock and EndUpdateLock. A text being edited is written with UpdateData before
// the column or the clicked row changes. The search lives as long as its balloon: the timer,
// Escape or a change of column closes it, and the next character starts a new text.
// LastSearchColumn is static, so all grids share it.
int TI_CustomDBGrid::LastSearchColumn = -1;

namespace {

// Longest piece of clipboard text, in characters, that a Ctrl key hands to the search.
constexpr int kMaxClipboardSearch = 20;
// Captions beyond this count are left out of the popup; their marks stay in the list.
constexpr int kMaxMarksInPopup = 20;

} // namespace

// ---------------------------------------------------------------------------
// Marks

void TBookmarkList::Delete()
{
    db::DataSet* ds = grid_->DataLink()->dataSet();
    if (!linkActive_ || !ds)
        throw db::DbError(db::ErrorKind::WrongState,
                          QStringLiteral("Operation bei geschlossener Datenmenge nicht ausführbar"));
    // Each way out below has to undo this with EnableControls, the exception path included, or the
    // attached controls would stay cut off from the dataset.
    ds->DisableControls();
    try {
        while (!bookmarks_.empty()) {
            if (!ds->GotoBookmark(bookmarks_.back()))
                throw db::DbError(db::ErrorKind::WrongState,
                                  QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht."));
            ds->Delete();
            // bookmarks_ and captions_ run in parallel, so both lose their last entry together.
            // The cache is cleared each time because the set of marks has changed.
            bookmarks_.pop_back();
            captions_.removeLast();
            ClearCache();
        }
    } catch (...) {
        ClearCache();
        ds->EnableControls();
        grid_->InvalidateGrid();
        throw;
    }
    ds->EnableControls();
    grid_->InvalidateGrid();
}

// Deletes the marked records, or the current one if nothing is marked. Does nothing on a read-only
// grid or on a closed or empty dataset. With dgConfirmDelete the user is asked first, and the
// plural question appears from two marks on.
void TI_CustomDBGrid::DeleteRecords()
{
    db::DataSet* ds = dataLink_->dataSet();
    if (readOnly_ || !ds || !ds->Active() || ds->IsEmpty())
        return;
    if (HasOpt(options_, dgConfirmDelete)
        && !SBAskYesNo(marks_.Count() < 2 ? QStringLiteral("Datensatz löschen?")
                                          : QStringLiteral("Alle markierten Datensätze löschen?")))
        return;
    InputStep([&] {
        if (marks_.Count() > 0)
            marks_.Delete();
        else
            ds->Delete();
    });
}

TDBClipPopup* TI_CustomDBGrid::MarksPopup() const { return marksPopup_.data(); }

// Opens the list of marks below the top left cell. The popup is created on the first call and
// reused later, with its position and captions set anew each time. An OnClipClick handler can
// prevent the display by clearing show.
void TI_CustomDBGrid::ShowMarksPopup()
{
    ClipPopupOpen = true;
    const QRect corner = CellRect(0, 0);
    if (!marksPopup_) {
        marksPopup_ = new TDBClipPopup(viewport(), corner);
        // Turns the name of the button into an entry number for MarkChosen. "#Goto0" gives 1 and
        // "#Goto3" gives 4, the mark with index 3. Another name leaves 0, which clears the marks.
        marksPopup_->OnButtonClick = [this](TI_EditButton* button) {
            const QString name = button->Name;
            int entry = 0;
            if (name.startsWith(QLatin1String("#Goto")))
                entry = name.mid(5).toInt() + 1;
            MarkChosen(entry);
        };
    }
    marksPopup_->AnchorRect = QRect(corner.left(), corner.bottom() + 1, corner.width(), 0);
    marksPopup_->Fill(marks_.Captions().mid(0, kMaxMarksInPopup));
    bool show = true;
    const QPoint at = viewport()->mapToGlobal(QPoint(corner.left(), corner.bottom() + 1));
    if (OnClipClick)
        OnClipClick(marksPopup_, at.x(), at.y(), show);
    // ClipPopupOpen was already set at the top, so a refused popup has to go through
    // CloseMarksPopup. Otherwise KeyDown would keep sending the keys to a list that isn't on the
    // screen.
    if (!show) {
        CloseMarksPopup();
        return;
    }
    InvalidateCell(0, 0);
    marksPopup_->Popup();
}

void TI_CustomDBGrid::CloseMarksPopup()
{
    const bool wasOpen = ClipPopupOpen;
    // The flag goes down before CloseUp, so a call that comes back here during the closing finds
    // the popup already marked as closed and doesn't repaint the corner a second time.
    ClipPopupOpen = false;
    if (marksPopup_ && marksPopup_->isVisible())
        marksPopup_->CloseUp();
    PressedTitleColumn = -1;
    if (wasOpen)
        InvalidateCell(0, 0);
}

// Carries out a choice from the marks popup: entry 0 clears all marks, entry n goes to the mark
// with index n - 1. Entries past the last mark are ignored, and so is a bookmark that is no longer
// valid. Exceptions are shown here and don't reach the popup's button.
void TI_CustomDBGrid::MarkChosen(int Entry)
{
    CloseMarksPopup();
    if (OnClipButtonClick)
        OnClipButtonClick(marksPopup_);
    try {
        if (Entry == 0) {
            marks_.Clear();
        } else if (Entry - 1 < marks_.Count()) {
            db::DataSet* ds = dataLink_->dataSet();
            const db::Bookmark b = marks_.Items(Entry - 1);
            if (ds && ds->BookmarkValid(b))
                ds->GotoBookmark(b);
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// ---------------------------------------------------------------------------
// Moving

bool TI_CustomDBGrid::CanEditData() const
{
    db::DataSet* ds = dataLink_->dataSet();
    return ds && ds->Active() && !readOnly_ && HasOpt(options_, dgEditing);
}

// Runs a cursor move as one input step. The marks are cleared first if clearMarks is set and the
// grid allows multiple selection. Callers that must keep the marks, such as TimedScroll, pass
// false.
void TI_CustomDBGrid::MoveTo(const std::function<void(db::DataSet*)>& move, bool clearMarks)
{
    db::DataSet* ds = dataLink_->dataSet();
    if (!ds)
        return;
    InputStep([&] {
        if (clearMarks && HasOpt(options_, dgMultiSelect))
            marks_.Clear();
        move(ds);
    });
}

// Moves one record up or down for the arrow keys and the wheel. An inserted record without changes
// is cancelled instead of posted when the user steps up from it, or in either direction at the end
// of the set. Stepping down past the last record appends a new one if the grid may edit.
void TI_CustomDBGrid::RecordStep(bool down)
{
    db::DataSet* ds = dataLink_->dataSet();
    if (!ds || !ds->Active())
        return;
    BeginUpdateLock();
    InputStep([&] {
        // Only an untouched new record counts here. Once a value has been entered, Modified is
        // true and the step goes on to the normal move. The returns below leave only the lambda,
        // so EndUpdateLock still runs.
        const bool insertedUnchanged = ds->State() == db::DataSetState::Insert && !ds->Modified();
        if (insertedUnchanged && ds->Eof()) {
            ds->Cancel();
            return;
        }
        if (insertedUnchanged && !down) {
            ds->Cancel();
            return;
        }
        if (HasOpt(options_, dgMultiSelect))
            marks_.Clear();
        // to the row drawn next to it, as a click there (another workstation may have changed the
        // set under the rows shown); past the rows drawn, on in the set
        const db::RecordPtr next = ds->State() == db::DataSetState::Browse
                                       ? dataLink_->RowRecord(dataLink_->ActiveRecord() + (down ? 1 : -1))
                                       : nullptr;
        if (next) {
            ds->MoveToShown(next, down ? 1 : -1);
        } else if (down) {
            ds->Next();
            // Without the test for Insert, a step down from a new record at the end could append
            // another one on top of it.
            if (ds->Eof() && CanEditData() && ds->State() != db::DataSetState::Insert)
                ds->Append();
        } else {
            ds->Prior();
        }
    });
    EndUpdateLock();
}

// Makes col the current column. The column is first clamped to the data columns; with a direction
// of 1 or -1, columns of zero width are then skipped that way, and if none is left the current
// column stays. With direction 0 no column is skipped. A modified cell is written first, even if
// the column turns out to be the same.
void TI_CustomDBGrid::SelectColumn(int col, int direction)
{
    InputStep([&] {
        if (dataLink_->Active() && dataLink_->Modified())
            UpdateData();
    });
    const int first = FixedCols(), last = ColCount() - 1;
    if (last < first)
        return;
    col = std::clamp(col, first, last);
    if (direction != 0) {
        // With columns 1 to 5 and column 3 hidden, a step right from 2 asks for 3 and lands on 4.
        // If 5 were hidden, a step right from 4 would run to 6 and return without a change.
        while (col >= first && col <= last && ColWidths(col) <= 0)
            col += direction;
        if (col < first || col > last)
            return;
    }
    if (col == Col())
        return;
    // Keeps OnColExit from being called again when its handler changes the column itself. Being
    // static, the flag covers all grids at once.
    static bool inColExit = false;
    if (OnColExit && !inColExit) {
        const int before = Col();
        inColExit = true;
        OnColExit(this);
        inColExit = false;
        // The handler has already moved to another column, and that choice wins over the requested
        // one.
        if (Col() != before)
            return;
    }
    if (!HasOpt(options_, dgAlwaysShowEditor))
        HideEditor();
    FocusCell(col, Row());
    if (OnColEnter)
        OnColEnter(this);
}

// Goes to the next or previous column that is visible and has TabStop, moving on to the
// neighbouring record at the end of a row. At the end or start of the set col is left outside the
// valid range, so no column is selected.
void TI_CustomDBGrid::TabStep(bool back)
{
    db::DataSet* ds = dataLink_->dataSet();
    const int first = FixedCols(), last = ColCount() - 1;
    if (!ds || last < first)
        return;
    const int start = Col();
    int col = start;
    BeginUpdateLock();
    InputStep([&] {
        // The bound ends the loop even if no column qualifies. Tabbing forward from column 3 of 1
        // to 3 gives 4, so the cursor goes to the next record and col becomes 1. If the walk comes
        // back to start, it ends there, which leaves the column unchanged on the new record.
        for (int guard = 0; guard <= ColCount() + 1; ++guard) {
            col += back ? -1 : 1;
            if (col > last) {
                ds->Next();
                if (ds->Eof())
                    break;
                col = first;
            } else if (col < first) {
                ds->Prior();
                if (ds->Bof())
                    break;
                col = last;
            }
            if (col == start)
                break;
            // Columns_ doesn't count the indicator columns, so the offset is taken off first. A
            // grid column without an entry there is accepted by its width alone.
            const TColumn* c = col - indicatorOffset_ < columns_->Count() ? columns_->Items(col - indicatorOffset_)
                                                                           : nullptr;
            if (ColWidths(col) > 0 && (!c || c->TabStop))
                break;
        }
    });
    EndUpdateLock();
    if (col >= first && col <= last)
        SelectColumn(col, 0);
}

// ---------------------------------------------------------------------------
// Keys

void TI_CustomDBGrid::KeyDown(QKeyEvent* event)
{
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        CloseSearchBalloon();
    // While the marks popup is open it gets the keys, and the grid's cursor doesn't move. Escape
    // closes it.
    if (ClipPopupOpen) {
        if (key == Qt::Key_Escape)
            CloseMarksPopup();
        else if (marksPopup_)
            QApplication::sendEvent(marksPopup_, event);
        return;
    }
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        // A handler that sets the key to 0 has dealt with it, and KeyDown stops here.
        if (key == 0)
            return;
    }
    db::DataSet* ds = dataLink_->dataSet();
    if (!dataLink_->Active() || !ds)
        return;
    // In a right-to-left layout the arrows are swapped once here, so the code below can treat Left
    // as the previous column and Right as the next.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl && key == Qt::Key_Left)
        key = Qt::Key_Right;
    else if (rtl && key == Qt::Key_Right)
        key = Qt::Key_Left;
    const int firstCol = FixedCols(), lastCol = ColCount() - 1;
    const bool rowSelect = HasOpt(options_, dgRowSelect);
    const int visible = VisibleRowCount();
    if (shift & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            // Goes to the first row drawn, not to the start of the set: with the cursor in row 4
            // it moves by -4. The Down case is its mirror: with 10 rows and the cursor in row 4,
            // 10 - 1 - 4 moves by 5 to row 9, the last one.
            MoveTo([&](db::DataSet* d) { d->MoveBy(-dataLink_->ActiveRecord()); }, true);
            break;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            MoveTo([&](db::DataSet* d) { d->MoveBy(dataLink_->RecordCount() - 1 - dataLink_->ActiveRecord()); },
                   true);
            break;
        case Qt::Key_Home: MoveTo([](db::DataSet* d) { d->First(); }, true); break;
        case Qt::Key_End: MoveTo([](db::DataSet* d) { d->Last(); }, true); break;
        case Qt::Key_Left: SelectColumn(firstCol, 1); break;
        // Starts at the last column and searches to the left, so a hidden last column gives way to
        // the nearest visible one. Ctrl+Left does the same from the first column to the right.
        case Qt::Key_Right: SelectColumn(lastCol, -1); break;
        case Qt::Key_Delete: DeleteRecords(); break;
        default: break;
        }
    } else {
        switch (key) {
        case Qt::Key_F2: ShowEditor(); break;
        case Qt::Key_Up: RecordStep(false); break;
        case Qt::Key_Down: RecordStep(true); break;
        case Qt::Key_Left:
            if (rowSelect)
                RecordStep(false);
            else
                SelectColumn(Col() - 1, -1);
            break;
        case Qt::Key_Right:
            if (rowSelect)
                RecordStep(true);
            else
                SelectColumn(Col() + 1, 1);
            break;
        case Qt::Key_Home:
            if (rowSelect || columns_->Count() == 1)
                MoveTo([](db::DataSet* d) { d->First(); }, true);
            else
                SelectColumn(firstCol, 1);
            break;
        case Qt::Key_End:
            if (rowSelect || columns_->Count() == 1)
                MoveTo([](db::DataSet* d) { d->Last(); }, true);
            else
                SelectColumn(lastCol, -1);
            break;
        case Qt::Key_PageUp: MoveTo([&](db::DataSet* d) { d->MoveBy(-visible); }, true); break;
        case Qt::Key_PageDown: MoveTo([&](db::DataSet* d) { d->MoveBy(visible); }, true); break;
        case Qt::Key_Insert:
            if (CanEditData()) {
                if (HasOpt(options_, dgMultiSelect))
                    marks_.Clear();
                InputStep([&] { ds->Insert(); });
            }
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(shift & Qt::AltModifier))
                TabStep(key == Qt::Key_Backtab || (shift & Qt::ShiftModifier));
            break;
        case Qt::Key_Escape:
            InputStep([&] {
                if (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert)
                    ds->Cancel();
            });
            // Drops the pending change of the cell after the cancel, so a later UpdateData has
            // nothing to write. UpdateEditor then reloads the editor before it is hidden.
            dataLink_->Modified(false);
            if (HasOpt(options_, dgMultiSelect))
                marks_.Clear();
            UpdateEditor(true);
            if (!HasOpt(options_, dgAlwaysShowEditor))
                HideEditor();
            break;
        default: break;
        }
    }
    if (rubber_) {
        // The rubber gets a copy, so what it does to the key has no effect here. With
        // right-to-left layout it sees the swapped arrow.
        int k = key;
        rubber_->KeyDown(this, k, shift);
    }
}

// Handles the character of a key after KeyDown has handled the key itself. It opens or closes the
// editor and, with AutoSearch, feeds the incremental search. Keys that give no character end here.
void TI_CustomDBGrid::KeyPress(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    QChar ch;
    switch (event->key()) {
    case Qt::Key_Backspace: ch = QChar(8); break;
    case Qt::Key_Escape: ch = QChar(27); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: ch = QChar(13); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: ch = QChar(9); break;
    default:
        // Ctrl+C gives 3 and Ctrl+V gives 22. Ctrl+M gives 13 and is therefore treated below like
        // Enter.
        if (ctrl && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            ch = QChar(event->key() - Qt::Key_A + 1);           // the control character of the letter
        else if (!event->text().isEmpty())
            ch = event->text().at(0);
        break;
    }
    if (ch.isNull())
        return;
    // Enter writes a modified cell and then toggles the editor: it is hidden if open, and shown if
    // the grid allows editing on input. With dgAlwaysShowEditor there is nothing to toggle.
    if (ch.unicode() == 13 && !HasOpt(options_, dgAlwaysShowEditor)) {
        if (dataLink_->Modified())
            InputStep([&] { UpdateData(); });
        if (editorMode_)
            HideEditor();
        else if (EditorOnInput())
            ShowEditor();
    } else if ((ch.unicode() == 8 || ch >= QChar(u' ')) && !ctrl && !editorMode_ && EditorOnInput()) {
        ShowEditorChar(event);
    }
    if (!AutoSearch)
        return;
    // A search text belongs to one column. After a change of column the balloon is closed, so the
    // character starts a new text.
    if (Col() != LastSearchColumn)
        CloseSearchBalloon();
    LastSearchColumn = Col();
    if (ctrl && (event->key() == Qt::Key_C || event->key() == Qt::Key_A))
        return;
    QString initial;
    // With Ctrl the search doesn't take the key's character but the trimmed start of the clipboard
    // text. An empty clipboard leaves a running search as it is.
    if (ctrl) {
        const QClipboard* clip = QGuiApplication::clipboard();
        initial = (clip ? clip->text() : QString()).trimmed().left(kMaxClipboardSearch);
        if (initial.isEmpty())
            return;
    }
    IncrementalSearch(ch, initial);
}

// Entry for all keys of the grid. During a column or data drag only the base class sees them.
void TI_CustomDBGrid::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (!HasContent())
        return;
    if (CurrentDragState() == DragState::Column || CurrentDragState() == DragState::Data) {
        TI_CustomGrid::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // first offered to the base, which ends a drag with it
        TI_CustomGrid::keyPressEvent(event);
        event->accept();
    }
    // Remembered before KeyDown, because Escape there closes the popup and clears the flag.
    // Without the copy, the same Escape would go on to KeyPress and into the search.
    const bool wasPopup = ClipPopupOpen;
    KeyDown(event);
    if (!wasPopup)
        KeyPress(event);
}

// ---------------------------------------------------------------------------
// Search

TI_MessageWindow* TI_CustomDBGrid::SearchBalloon() const { return balloon_.data(); }

bool TI_CustomDBGrid::SearchTimerActive() const { return searchTimer_ && searchTimer_->isActive(); }

// Ends the search. balloon_ is set to null at once although deleteLater frees the window only
// later, because IncrementalSearch takes a non-null balloon as the sign that searchText_ still
// counts.
void TI_CustomDBGrid::CloseSearchBalloon()
{
    if (searchTimer_)
        searchTimer_->stop();
    if (balloon_) {
        balloon_->hide();
        balloon_->deleteLater();
        balloon_ = nullptr;
    }
}

// Converts the typed text into a value that fits the field's type for Locate. An invalid QVariant
// means the text doesn't fit yet, or the type can't be searched, and the caller then skips the
// lookup. A text that isn't a known truth value throws instead.
QVariant TI_CustomDBGrid::SearchValue(db::Field* field, const QString& text) const
{
    using db::FieldType;
    switch (field->DataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
        // Turns "meier" into "Meier" and keeps at most 51 characters, the first one and 50 more.
        if (FirstCharUpperAdress && !text.isEmpty())
            return QVariant(text.left(1).toUpper() + text.mid(1, 50));
        return QVariant(text);
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Largeint:
        if (IsIntegerText(text))
            return QVariant(text.toLongLong());
        return {};
    case FieldType::Boolean: {
        if (text.isEmpty())
            return QVariant(false);
        const QString t = text.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("ja"))
            return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("nein"))
            return QVariant(false);
        throw db::DbError(db::ErrorKind::WrongState,
                          QStringLiteral("\"%1\" ist kein gültiger Wahrheitswert").arg(text));
    }
    case FieldType::Float:
        if (IsNumberText(text))
            return QVariant(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        return {};
    case FieldType::Currency:
        if (IsDecimalText(text, 2))
            return QVariant(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        return {};
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        QString normal;
        if (NormalizeDateText(text, normal, 0))
            return QVariant(text);
        return {};
    }
    default: return {};
    }
}

// Shows the search text at the middle of the current cell. The window is made anew for each
// search, while the timer is created once and restarted with each call, so the delay runs from the
// last key.
void TI_CustomDBGrid::ShowSearchBalloon(const QString& text)
{
    if (!balloon_) {
        balloon_ = new TI_MessageWindow(this);
        balloon_->SetShape(2);
        balloon_->SetAutoHide(true);
        balloon_->SetHideDelay(SearchBalloonDelay);
        balloon_->SetMessageKind(0);
    }
    const QRect cell = CellRect(Col(), Row());
    const QPoint at = viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 2, cell.top() + 17));
    // Escaped so that typed characters such as "<" appear as themselves and aren't read as markup.
    balloon_->SetText(text.toHtmlEscaped());
    balloon_->SetBounds(at.x(), at.y(), 0, 0);
    balloon_->Popup();
    balloon_->update();
    if (!searchTimer_) {
        searchTimer_ = new QTimer(this);
        searchTimer_->setSingleShot(true);
        connect(searchTimer_, &QTimer::timeout, this, [this] { CloseSearchBalloon(); });
    }
    searchTimer_->start(SearchBalloonDelay);
}

// Offers the key to a finder window that OnEditorGetConvert names for the field. True means the
// search is finished, by Escape or because OnLocate left locate set. False lets IncrementalSearch
// go on, with found as the text if the finder returned a value.
bool TI_CustomDBGrid::SearchDialog(QChar& Key, QString& found)
{
    db::Field* selected = GetSelectedField();
    if (!selected || !OnEditorGetConvert)
        return false;
    db::DataSet* ds = dataLink_->dataSet();
    try {
        QStringList show, keys;
        OnEditorGetConvert(ds, show, keys, selected);
        // An entry may itself hold several lines, so joining and splitting gives one line per
        // element. "A\nB" and "C" become A, B and C. The first line of show is the finder's class
        // name; the first line of keys, if there are any, is the field to search in.
        show = show.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
        if (show.isEmpty() || (show.size() == 1 && show.front().isEmpty()))
            return false;
        // An empty list stays empty. Splitting an empty string would give one empty line, and
        // takeFirst would then return that as the key field instead of the selected field's name.
        keys = keys.isEmpty() ? QStringList() : keys.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
        for (QStringList* lines : {&show, &keys})
            for (QString& l : *lines)
                if (l.endsWith(QLatin1Char('\r')))
                    l.chop(1);
        const QString keyField = keys.isEmpty() ? selected->FieldName() : keys.takeFirst();
        const QString className = show.takeFirst();
        if (!FindClass(className))
            return false;
        CloseSearchBalloon();
        TGridFinderSearch search;
        search.Position = viewport()->mapToGlobal(CellRect(Col(), Row()).topLeft());
        search.Items = show;
        search.Values = keys;
        search.FieldName = selected->FieldName();
        // A space only opens the finder, so it isn't passed on as a first character.
        // mousePressEvent uses this for the right button.
        search.Key = Key == QLatin1Char(' ') ? QChar() : Key;
        if (!RunGridFinder(className, search))
            return false;
        Key = search.Key;
        found = search.ResultValue;
        if (Key.unicode() == 27) {
            CloseSearchBalloon();
            return true;
        }
        if (!keyField.isEmpty() && OnLocate) {
            bool locate = true;
            QString caption = search.ResultText;
            OnLocate(ds, keyField, found, SearchLocateOptions, locate, caption);
            if (locate)
                return true;
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    return false;
}

// Adds a key to the search text, looks for the text in the selected column and shows it in the
// balloon. Tab and Enter leave a running search untouched, Escape ends it, and a finder gets the
// first chance at the rest.
void TI_CustomDBGrid::IncrementalSearch(QChar Key, const QString& InitialText)
{
    db::DataSet* ds = dataLink_->dataSet();
    if (Key.unicode() == 0 || Key.unicode() == 9 || Key.unicode() == 13 || !ds)
        return;
    if (searchTimer_)
        searchTimer_->stop();
    if (Key.unicode() == 27) {
        CloseSearchBalloon();
        return;
    }
    QString found;
    if (SearchDialog(Key, found))
        return;
    const ushort k = Key.unicode();
    db::Field* selected = GetSelectedField();
    QString text;
    if (!found.isEmpty()) {
        CloseSearchBalloon();
        text = found;
    } else {
        // Without a balloon the old searchText_ is out of date and counts as empty. With "Me"
        // shown, "i" gives "Mei" and Backspace gives "M"; one more Backspace empties the text and
        // ends the search. Characters with codes 33 to 41 add nothing and end it as well.
        const QString plain = balloon_ ? searchText_ : QString();
        if (!InitialText.isEmpty())
            text = InitialText;
        else if (k == 8)
            text = plain.left(plain.size() - 1);
        else if (k == 32 || k >= 42)
            text = plain + Key;
        if (text.isEmpty()) {
            CloseSearchBalloon();
            searchText_.clear();
            return;
        }
    }
    const QString before = balloon_ ? searchText_ : QString();
    try {
        // With whole rows selected there is no search column, so only OnLocate is asked, with an
        // empty field name, and the dataset's own Locate isn't used.
        if (HasOpt(options_, dgRowSelect)) {
            if (OnLocate) {
                bool locate = false;
                QString cap = text;
                OnLocate(ds, QString(), text, 0, locate, cap);
            }
        } else if (selected) {
            const QVariant value = SearchValue(selected, text);
            if (value.isValid()) {
                bool locate = false;
                QString cap = text;
                if (OnLocate)
                    OnLocate(ds, selected->FieldName(), value, SearchLocateOptions, locate, cap);
                // The handler sets locate to show that it has done the search itself. The result
                // of Locate isn't looked at, so a text without a match stays in the balloon.
                if (!locate)
                    ds->Locate(selected->FieldName(), value, SearchLocateOptions);
            }
        }
    } catch (const std::exception& e) {
        // Takes back the character that caused the error, so the search goes on with the last text
        // that was accepted.
        text = before;
        ShowExceptionMessage(e);
    }
    searchText_ = text;
    if (text.isEmpty()) {
        CloseSearchBalloon();
        return;
    }
    ShowSearchBalloon(text);
}

// ---------------------------------------------------------------------------
// Mouse

void TI_CustomDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!HasContent())
        return;
    const QPoint p = event->position().toPoint();
    const QPoint cell = MouseCoord(p.x(), p.y());
    if (event->button() == Qt::LeftButton && cell.x() >= indicatorOffset_ && cell.y() >= titleOffset_) {
        if (OnDoubleClick2)
            OnDoubleClick2(p.x(), p.y());
        if (OnDblClick)
            OnDblClick(this);
        return;
    }
    // Qt sends a double-click event in place of the second press. Outside the data cells it is
    // handled as a normal press, so quick clicks on a title or the corner all count.
    mousePressEvent(event);
}

// Sorts a press by its place: the corner opens or closes the marks popup, a column edge starts
// sizing, a title is pressed, and a data cell becomes current. The order of the tests matters,
// because a column edge also lies in the title row and must not count as a press on the title.
void TI_CustomDBGrid::mousePressEvent(QMouseEvent* event)
{
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    if (!HasContent())
        return;
    const QPoint p = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers shift = event->modifiers();
    QPoint cell = MouseCoord(p.x(), p.y());
    if (p.x() < 1 || p.y() < 1)
        cell = QPoint(0, 0);
    columnMoveByDrag_ = false;
    const bool titleRow = cell.y() >= 0 && cell.y() < titleOffset_;
    const bool grip = SizingColumnAt(p) >= 0;
    if (HasOpt(options_, dgTitleClicked) && button == Qt::LeftButton && titleRow && !grip && dataLink_->Active()
        && cell.x() >= indicatorOffset_)
        PressedTitleColumn = cell.x();
    if (button == Qt::LeftButton && cell == QPoint(0, 0) && HasOpt(options_, dgMarker) && showMarksButton_
        && titleOffset_ > 0) {
        mouseDownPoint_ = p;
        if (ClipPopupOpen)
            CloseMarksPopup();
        else
            ShowMarksPopup();
        return;
    }
    if (ClipPopupOpen)
        CloseMarksPopup();
    if (grip) {
        WriteAndHideEditor();
        TI_CustomGrid::mousePressEvent(event);
        return;
    }
    if (cell.x() < 0 || cell.y() < 0) {
        TI_CustomGrid::mousePressEvent(event);
        return;
    }
    if (titleRow) {
        WriteAndHideEditor();
        const bool fixedImage = ImageColumnWidth > 0 && cell.x() == indicatorOffset_;
        if ((HasOpt(options_, dgTitleClicked) || fixedImage) && button == Qt::LeftButton
            && cell.x() >= indicatorOffset_) {
            const TGridOptions saved = GridOptions();
            // Column moving is switched off just for the base class's press, so a simple click on
            // a title doesn't start a move. mouseMoveEvent starts the drag itself once the pointer
            // has gone far enough.
            SetGridOptions(saved & ~TGridOptions(goColMoving));
            TI_CustomGrid::mousePressEvent(event);
            SetGridOptions(saved);
        } else {
            TI_CustomGrid::mousePressEvent(event);
        }
        InvalidateCell(cell.x(), cell.y());
        return;
    }
    if (cell.x() < indicatorOffset_ - (HasOpt(options_, dgMarker) ? 1 : 0)) {
        TI_CustomGrid::mousePressEvent(event);
    }
    bool ownRaised = false;
    if (dataLink_->Active()) {
        db::DataSet* ds = dataLink_->dataSet();
        // Taken before the cursor moves, since Row and Col change below. Only a click on the cell
        // that was already current opens the editor; the first click just selects it.
        const bool wasCurrent = cell.y() == Row() && cell.x() == Col();
        const bool alwaysEditor = HasOpt(options_, dgAlwaysShowEditor);
        if (!alwaysEditor)
            WriteAndHideEditor();
        BeginUpdateLock();
        // A false result from InputStep means the write or the move didn't go through. The marks,
        // the drag selection and the editor are then left alone.
        ownRaised = !InputStep([&] {
            if (dataLink_->Modified())
                UpdateData();
            // to the record drawn in the row, also where the set changed under the rows shown
            const int delta = cell.y() - Row();
            if (delta != 0)
                ds->MoveToShown(dataLink_->RowRecord(cell.y() - titleOffset_), delta);
        });
        if (cell.x() >= indicatorOffset_)
            SelectColumn(cell.x(), 0);
        if (!ownRaised && HasOpt(options_, dgMultiSelect)) {
            InputStep([&] {
                // Ctrl toggles the clicked row and keeps the other marks; a plain click leaves
                // this row as the only one marked.
                if (shift & Qt::ControlModifier) {
                    marks_.SetCurrentRowSelected(!marks_.CurrentRowSelected());
                } else {
                    marks_.Clear();
                    marks_.SetCurrentRowSelected(true);
                }
            });
        }
        if (!ownRaised && HasOpt(options_, dgMarker) && button == Qt::LeftButton && cell.x() == indicatorOffset_ - 1) {
            InputStep([&] { marks_.SetCurrentRowSelected(!marks_.CurrentRowSelected()); });
            InvalidateCell(cell.x(), Row());
        }
        EndUpdateLock();
        TI_CustomGrid::mousePressEvent(event);
        mouseSelecting_ = !ownRaised && button == Qt::LeftButton && cell.y() >= titleOffset_;
        if (!ownRaised && button == Qt::LeftButton && (wasCurrent || alwaysEditor) && EditorOnInput())
            ShowEditor();
        else
            UpdateEditor(false);
    }
    if (OnMouseDown)
        OnMouseDown(this, button, shift, p.x(), p.y());
    if (rubber_)
        rubber_->MouseDown(this, button, shift, p.x(), p.y());
    if (button == Qt::RightButton && OnEditorGetConvert && dataLink_->Active()) {
        QStringList show, keys;
        try {
            OnEditorGetConvert(dataLink_->dataSet(), show, keys, GetSelectedField());
        } catch (const std::exception& e) {
            show.clear();
            ShowExceptionMessage(e);
        }
        // The space makes SearchDialog open the finder without a first character.
        if (!show.isEmpty())
            IncrementalSearch(QLatin1Char(' '));
    }
}

void TI_CustomDBGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!HasContent())
        return;
    const QPoint p = event->position().toPoint();
    const QPoint cell = MouseCoord(p.x(), p.y());
    if (cell.x() != lastHintCol_ || cell.y() != lastHintRow_) {
        QToolTip::hideText();
        lastHintCol_ = lastHintRow_ = -1;
    }
    lastHintCol_ = cell.x();
    lastHintRow_ = cell.y();
    const int oldTitle = titleUnderPointer_;
    titleUnderPointer_ = cell.y() == 0 && titleOffset_ > 0 ? cell.x() : -1;
    // A pressed title turns into a column drag once the pointer has moved more than 5 pixels in
    // either direction with the left button held: 5 is still a click, 6 is a drag. The image
    // column can't be dragged.
    if (CurrentDragState() == DragState::None && PressedTitleColumn >= 0 && titleUnderPointer_ == PressedTitleColumn
        && PressedTitleColumn >= FixedCols() && !(ImageColumnWidth > 0 && PressedTitleColumn == indicatorOffset_)
        && (event->buttons() & Qt::LeftButton) && mouseDownPoint_.x() >= 0
        && (std::abs(p.x() - mouseDownPoint_.x()) > 5 || std::abs(p.y() - mouseDownPoint_.y()) > 5)) {
        StartColumnDrag(PressedTitleColumn, mouseDownPoint_);
        if (CurrentDragState() != DragState::None)
            return;
    }
    if (CurrentDragState() == DragState::Column) {
        TI_CustomGrid::mouseMoveEvent(event);
        return;
    }
    TI_CustomGrid::mouseMoveEvent(event);
    if (mouseSelecting_ && (event->buttons() & Qt::LeftButton) && CurrentDragState() == DragState::None) {
        // held above or below the data rows: the timer steps the records
        const bool above = p.y() < FixedHeight(), below = p.y() >= viewport()->height();
        if (!above && !below) {
            if (scrollTimer_)
                scrollTimer_->stop();
        } else {
            // The timer's handler reads this when it fires, so the direction can change without
            // restarting the timer.
            scrollUp_ = above;
            if (!scrollTimer_) {
                scrollTimer_ = new QTimer(this);
                connect(scrollTimer_, &QTimer::timeout, this, [this] {
                    if (mouseSelecting_ && CurrentDragState() == DragState::None)
                        TimedScroll(scrollUp_);
                    else
                        StopMouseSelecting();
                });
            }
            // Started only if it is idle. Restarting it with each mouse move would push the next
            // step back for as long as the pointer keeps moving.
            if (!scrollTimer_->isActive())
                scrollTimer_->start(AutoScrollInterval);
        }
    } else if (mouseSelecting_) {
        StopMouseSelecting();
    }
    if (rubber_ && CurrentDragState() != DragState::Column)
        rubber_->MouseMove(this, event->modifiers(), p.x(), p.y());
    // Repaints the pressed title only when the pointer crosses its border, that is, when it was
    // over it before and isn't now, or the other way round.
    if (PressedTitleColumn >= 0 && (oldTitle == PressedTitleColumn) != (titleUnderPointer_ == PressedTitleColumn))
        InvalidateCell(PressedTitleColumn, 0);
    const int dataCol = cell.x() - indicatorOffset_;
    if (cell.y() >= 0 && cell.y() < titleOffset_ && dataCol >= 0 && dataCol < columns_->Count())
        DoColumnComment(160, columns_->Items(dataCol));
    else
        DoColumnComment(161, nullptr);
}

void TI_CustomDBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!HasContent())
        return;
    const QPoint p = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const QPoint cell = MouseCoord(p.x(), p.y());
    // Drag and sizing state are read before the base class handles the release, since that can end
    // both. They decide below whether the release still counts as a click.
    const DragState before = CurrentDragState();
    const bool sizing = GridSizing();
    const bool overPressed = PressedTitleColumn >= 0 && cell.y() == 0 && cell.x() == PressedTitleColumn;
    StopMouseSelecting();
    TI_CustomGrid::mouseReleaseEvent(event);
    if (rubber_)
        rubber_->MouseUp(this, button, event->modifiers(), p.x(), p.y());
    if (button == Qt::LeftButton && PressedTitleColumn >= 0) {
        const int pressed = PressedTitleColumn;
        PressedTitleColumn = -1;
        InvalidateCell(pressed, 0);
    }
    // Read after the base class's release, so a column move completed by it is included and
    // doesn't also count as a click on the title.
    const bool moved = columnMoveByDrag_;
    columnMoveByDrag_ = false;
    if (sizing)
        return;
    const int dataCol = cell.x() - indicatorOffset_;
    // no click after a column move or a row drag
    if (cell.x() < 0 || cell.y() < 0 || dataCol < 0 || dataCol >= columns_->Count() || moved
        || before != DragState::None)
        return;
    if (button == Qt::LeftButton) {
        if (overPressed)
            TitleClicked(event->modifiers(), cell.x());
        else if (OnCellClick)
            OnCellClick(columns_->Items(SelectedIndex() >= 0 ? SelectedIndex() : dataCol));
    } else if (button == Qt::RightButton) {
        if (cell.y() < titleOffset_ && UseCustomizeDialog) {
            CustomizeColumns();
            return;
        }
        // the column's own menu, else on a title the titles' menu
        QMenu* menu = columns_->Items(dataCol)->PopupMenu();
        if (!menu && cell.y() < titleOffset_)
            menu = PopupTitle;
        if (menu)
            menu->popup(viewport()->mapToGlobal(p));
    }
}

bool TI_CustomDBGrid::AutoScrollActive() const { return scrollTimer_ && scrollTimer_->isActive(); }

void TI_CustomDBGrid::StopMouseSelecting()
{
    mouseSelecting_ = false;
    if (scrollTimer_)
        scrollTimer_->stop();
}

// One step of scrolling while the mouse is held outside the data rows. The distance reaches one
// record past the drawn rows: with 10 rows and the cursor in row 4 it is -5 upwards and 6
// downwards. The marks are kept.
void TI_CustomDBGrid::TimedScroll(bool up)
{
    db::DataSet* ds = dataLink_->dataSet();
    if (!HasContent() || !dataLink_->Active() || !ds)
        return;
    const int active = dataLink_->ActiveRecord();
    const int distance = up ? -active - 1 : dataLink_->RecordCount() - active;
    MoveTo([distance](db::DataSet* d) { d->MoveBy(distance); }, false);
}

// Updates the index styles after a click on a title and then calls OnTitleClick. A column that
// isn't indexed only triggers the event. With Shift the other columns keep their styles, so
// several can be marked at once.
void TI_CustomDBGrid::TitleClicked(Qt::KeyboardModifiers shift, int col)
{
    const int index = col - indicatorOffset_;
    if (index < 0 || index >= columns_->Count())
        return;
    TColumn* column = columns_->Items(index);
    if (column->Indexed()) {
        column->SetIndexStyle(dbgrids::idxDescending);
        InvalidateCell(col, 0);
        if (!(shift & Qt::ShiftModifier)) {
            for (int i = 0; i < columns_->Count(); ++i) {
                TColumn* other = columns_->Items(i);
                if (i != index && other->Indexed() && other->IndexStyle() != dbgrids::idxNone) {
                    other->SetIndexStyle(dbgrids::idxNone);
                    InvalidateCell(i + indicatorOffset_, 0);
                }
            }
        }
    }
    if (OnTitleClick)
        OnTitleClick(column);
}

void TI_CustomDBGrid::CustomizeColumns()
{
    OpenColumnChooser(this, LayoutKey, false);
    UpdateScrollBar();
    InvalidateGrid();
    if (OnAfterCustomizeDialog)
        OnAfterCustomizeDialog(this);
}

// Turns wheel movement into record steps. Every full 120 units make one step, and the rest is kept
// for the next event: three events of 50 add up to 150, giving one step up and a rest of 30. The
// event is accepted even if the grid has no content.
void TI_CustomDBGrid::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!HasContent())
        return;
    wheelRest_ += event->angleDelta().y();
    const QPoint p = event->position().toPoint();
    while (std::abs(wheelRest_) >= 120) {
        const bool down = wheelRest_ < 0;
        wheelRest_ += down ? 120 : -120;
        bool handled = false;
        if (down && OnMouseWheelDown)
            OnMouseWheelDown(this, event->modifiers(), p, handled);
        else if (!down && OnMouseWheelUp)
            OnMouseWheelUp(this, event->modifiers(), p, handled);
        if (handled || CurrentDragState() != DragState::None || !dataLink_->Active()
            || !viewport()->rect().contains(p))
            continue;
        RecordStep(down);
    }
}
