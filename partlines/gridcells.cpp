// The string grid's cell store: sparse cells, extents, row objects and the current cell.
#include "partlines/gridcells.h"

#include "foundation/pricegroups.h"

namespace {

const QString kIndexError = QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs");

[[noreturn]] void GridError(const QString& message) { throw EInvalidGridOperation(message); }
[[noreturn]] void ListIndexError(int index)
{
    throw EListError(QStringLiteral("Der Index der Liste überschreitet das Maximum (%1)").arg(index));
}

// Grows or shrinks an extent array (empty = every entry has the default).
void ChangeExtent(std::vector<int>& extents, int count, int def)
{
    // Both checks come before the resize, so a refused count leaves the array untouched. An empty
    // array stays empty, since ExtentAt already reads its entries as the default.
    if (count < 0)
        GridError(QStringLiteral("Zu viele Zeilen oder Spalten gelöscht"));
    if (count >= kMaxGridExtent)
        GridError(QStringLiteral("Gitter zu groß für Operation"));
    if (!extents.empty())
        extents.resize(size_t(count), def);
}

int ExtentAt(const std::vector<int>& extents, int index, int def)
{
    // An index outside the array gets the default, which also covers the empty array.
    if (index < 0 || size_t(index) >= extents.size())
        return def;
    return extents[size_t(index)];
}

// Moves entry `from` to `to` of an extent array; entries between shift by one.
void MoveExtent(std::vector<int>& extents, int from, int to)
{
    if (extents.empty() || from == to)
        return;
    const size_t hi = size_t(std::max(from, to));
    if (hi >= extents.size())
        return;
    // The value is saved before the shift overwrites its slot. With [10, 20, 30, 40], from 1 to 3,
    // the entries 30 and 40 step down and 20 lands last: [10, 30, 40, 20]. The other direction
    // needs move_backward, because a forward move would overwrite entries not yet read.
    const int v = extents[size_t(from)];
    if (from < to)
        std::move(extents.begin() + from + 1, extents.begin() + to + 1, extents.begin() + from);
    else
        std::move_backward(extents.begin() + to, extents.begin() + from, extents.begin() + from + 1);
    extents[size_t(to)] = v;
}

} // namespace

// ---- sparse list ----

template <class T>
const T* TSparseList<T>::Find(int index) const
{
    // Looks up without allocating; null means a negative index or a section that does not exist. A
    // non-null result can still be a default entry, because sections are allocated whole. With a
    // quantum of 16, index 35 is slot 3 of section 2.
    if (index < 0)
        return nullptr;
    const size_t s = size_t(index / quantum_);
    if (s >= sections_.size() || !sections_[s])
        return nullptr;
    return &sections_[s][size_t(index % quantum_)];
}

// The index must not be negative. References stay valid when the directory grows, because growth
// moves the section pointers and not the sections themselves; Move relies on this.
template <class T>
T& TSparseList<T>::Ensure(int index)
{
    const size_t s = size_t(index / quantum_);
    if (s >= sections_.size())
        sections_.resize(s + 1);
    if (!sections_[s])
        sections_[s] = std::make_unique<T[]>(size_t(quantum_));
    return sections_[s][size_t(index % quantum_)];
}

// Takes the entry out, shifts the neighbours one step towards the gap and puts it back at `to`.
// Going through Ensure allocates sections in the range even where nothing was stored. Entries are
// moved, not copied, since the row store holds unique_ptr entries.
template <class T>
void TSparseList<T>::Move(int from, int to)
{
    if (from == to || from < 0 || to < 0)
        return;
    T item = std::move(Ensure(from));
    if (from < to)
        for (int i = from; i < to; ++i)
            Ensure(i) = std::move(Ensure(i + 1));
    else
        for (int i = from; i > to; --i)
            Ensure(i) = std::move(Ensure(i - 1));
    Ensure(to) = std::move(item);
}

// Sections past the count are released, and the last one kept is reset from the count onwards.
// With a quantum of 16 and a count of 20, two sections stay and slots 4 to 15 of the second
// (indexes 20 to 31) are reset. Without that, old entries would reappear when the count grows
// again.
template <class T>
void TSparseList<T>::Truncate(int count)
{
    count = std::max(count, 0);
    const size_t keep = size_t((count + quantum_ - 1) / quantum_);
    if (keep < sections_.size())
        sections_.resize(keep);
    if (count % quantum_ && keep > 0 && keep <= sections_.size() && sections_[keep - 1])
        for (int i = count % quantum_; i < quantum_; ++i)
            sections_[keep - 1][size_t(i)] = T();
}

// Visits the unwritten slots of allocated sections too, so the callback has to cope with default
// entries such as a null row.
template <class T>
template <class F>
void TSparseList<T>::ForEach(F&& f)
{
    for (size_t s = 0; s < sections_.size(); ++s)
        if (sections_[s])
            for (int i = 0; i < quantum_; ++i)
                f(int(s) * quantum_ + i, sections_[s][size_t(i)]);
}

// ---- errors ----

// ---- row objects ----

TLongTextObject2::TLongTextObject2(TStringGridModel* grid, const TL2DataClass& dataClass)
    : grid_(grid), data_(dataClass ? dataClass() : nullptr)
{
    // Keeps data_ non-null even when no class is given or the class returns nothing; Assign and
    // Clear dereference it without a check.
    if (!data_)
        data_ = std::make_unique<TCustomL2Data>();
}

TLongTextObject2::~TLongTextObject2() = default;

QString TLongTextObject2::SecondLineText() const { return LinesToText(secondLine_); }

void TLongTextObject2::SetSecondLineText(const QString& text) { secondLine_ = TextToLines(text); }

void TLongTextObject2::Assign(const TLongTextObject2& source)
{
    // The target keeps its own grid_ and its own data object, which is asked to take over the
    // source's data.
    secondLine_ = source.secondLine_;
    data_->Assign(source.data_.get());
}

void TLongTextObject2::Clear() { data_->Clear(); }

// ---- the model ----

TStringGridModel::TStringGridModel()
    : cells_(rowCount_ > 256 ? 256 : 16), cellQuantum_(colCount_ > 512 ? 256 : 16)
{
    // The section sizes above come from the initial counts of 5, so both are 16, and later count
    // changes leave them alone. Reading the counts there works because they are declared before
    // cells_ and so are initialised first.
    rowObjects_.reserve(100);
    constructed_ = true;
}

TStringGridModel::~TStringGridModel()
{
    // Temp files are deleted while the row objects still exist, and a failure with one does not
    // keep the next from being tried.
    for (auto& obj : rowObjects_) {
        try {
            obj->Data()->DeleteTempFile();
        } catch (...) {
            // a destructor never throws; a temp file left behind goes with the program's temp folder
        }
    }
    rowObjects_.clear();
}

void TStringGridModel::Invalidate()
{
    if (!constructed_)
        return;
    // Inside an update bracket the request is just noted. SetUpdateState turns it into a single
    // repaint once the wrapper's bracket closes and updating_ is off.
    if (updating_ || stringsUpdating_) {
        needsRepaint_ = true;
        return;
    }
    if (view_)
        view_->InvalidateGrid();
}

void TStringGridModel::InvalidateRow(int row)
{
    if (constructed_ && view_ && !updating_)
        view_->InvalidateRow(row);
}

// -- counts --

void TStringGridModel::SetRowCount(int value)
{
    if (value >= kMaxGridExtent)
        GridError(QStringLiteral("Gitter zu groß für Operation"));
    // With at least 2 rows, the cut to newRows - 1 in ResizeCounts cannot push the fixed count
    // below 1.
    value = std::max(value, 2);
    if (value == rowCount_)
        return;
    ResizeCounts(colCount_, value);
}

void TStringGridModel::SetColCount(int value)
{
    if (value >= kMaxGridExtent)
        GridError(QStringLiteral("Gitter zu groß für Operation"));
    value = std::max(value, 2);
    if (value == colCount_)
        return;
    ResizeCounts(value, rowCount_);
}

// Counts, fixed counts and extents are saved first, so an exception from the try block puts them
// back before it is passed on. CountsChanged and OnUserHeigth run after that block, so an
// exception from them leaves the new counts in place.
void TStringGridModel::ResizeCounts(int newCols, int newRows)
{
    const int oldCols = colCount_, oldRows = rowCount_, oldFixedCols = fixedCols_, oldFixedRows = fixedRows_;
    const std::vector<int> oldHeights = rowHeights_, oldWidths = colWidths_;
    try {
        // Leaves at least one scrolling column and row: with 3 fixed columns and a new count of 3,
        // 2 stay fixed. PullCurrentInside depends on this, as std::clamp needs a lower bound that
        // is not above the upper one.
        if (fixedCols_ >= newCols)
            fixedCols_ = newCols - 1;
        if (fixedRows_ >= newRows)
            fixedRows_ = newRows - 1;
        ChangeExtent(colWidths_, newCols, defaultColWidth_);
        ChangeExtent(rowHeights_, newRows, defaultRowHeight_);
        colCount_ = newCols;
        rowCount_ = newRows;
        DropStale(newCols, newRows);
        PullCurrentInside();
    } catch (...) {
        colCount_ = oldCols;
        rowCount_ = oldRows;
        fixedCols_ = oldFixedCols;
        fixedRows_ = oldFixedRows;
        rowHeights_ = oldHeights;
        colWidths_ = oldWidths;
        Invalidate();
        throw;
    }
    CountsChanged();
    Invalidate();
    if (newRows != oldRows && constructed_ && OnUserHeigth)
        OnUserHeigth(this);
}

// Row objects are found through column 0, so they have to be freed before Truncate drops the cells
// that point to them. Cutting columns spares column 0, since the count is at least 2, and so the
// remaining rows keep their objects.
void TStringGridModel::DropStale(int cols, int rows)
{
    // Rows beyond the count lose cells, second lines and long texts.
    for (int r = rows; r < cells_.Extent(); ++r) {
        const auto* rc = cells_.Find(r);
        if (!rc || !*rc)
            continue;
        if (const TGridCell* c = (*rc)->Find(0))
            if (auto* obj = dynamic_cast<TLongTextObject2*>(c->object))
                FreeRowObject(obj);
    }
    cells_.Truncate(rows);
    cells_.ForEach([&](int, std::unique_ptr<RowCells>& rc) {
        if (rc)
            rc->Truncate(cols);
    });
    // References handed out earlier by Rows and Cols end here if their index lies past the new
    // counts.
    for (auto it = rowWrappers_.begin(); it != rowWrappers_.end();)
        it = it->first >= rows ? rowWrappers_.erase(it) : std::next(it);
    for (auto it = colWrappers_.begin(); it != colWrappers_.end();)
        it = it->first >= cols ? colWrappers_.erase(it) : std::next(it);
}

void TStringGridModel::PullCurrentInside()
{
    // Moves the current cell directly, without asking OnSelectCell or the view.
    col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
}

// `fixed` refers to fixedRows_ or fixedCols_ itself, so it must be assigned before col_ and row_
// are taken from those fields. The value has to lie between 0 and count - 1, which leaves a
// scrolling cell to stand on. The jump there does not ask OnSelectCell.
void TStringGridModel::SetFixed(int& fixed, int value, int count, const QString& tooMany)
{
    if (value < 0)
        GridError(kIndexError);
    if (value >= count)
        GridError(tooMany);
    fixed = value;
    col_ = fixedCols_;
    row_ = fixedRows_;
    inSecondLine_ = false;
    Invalidate();
}

void TStringGridModel::SetFixedRows(int value)
{
    SetFixed(fixedRows_, value, rowCount_, QStringLiteral("Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"));
}

void TStringGridModel::SetFixedCols(int value)
{
    SetFixed(fixedCols_, value, colCount_,
             QStringLiteral("Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"));
}

void TStringGridModel::SetDefaultRowHeight(int value)
{
    // Emptying the array makes the rows read the new default through ExtentAt, so heights set one
    // by one are lost.
    defaultRowHeight_ = value;
    rowHeights_.clear();
    Invalidate();
}

void TStringGridModel::SetDefaultColWidth(int value)
{
    defaultColWidth_ = value;
    colWidths_.clear();
    Invalidate();
}

int TStringGridModel::RowHeights(int row) const { return ExtentAt(rowHeights_, row, defaultRowHeight_); }

void TStringGridModel::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount_)
        GridError(kIndexError);
    // With the default of 24, a request for 10 gives 24 and one for 500 gives 300. The comparison
    // below uses the clamped value, so a request without effect neither creates the array nor
    // fires the event.
    height = std::min(std::max(height, defaultRowHeight_), kMaxRowHeight);
    if (height == RowHeights(row))
        return;
    // The array is created at the first height that differs from the default; from then on
    // ChangeExtent keeps its size in step with the row count.
    if (rowHeights_.empty())
        rowHeights_.assign(size_t(rowCount_), defaultRowHeight_);
    rowHeights_[size_t(row)] = height;
    Invalidate();
    if (constructed_ && OnUserHeigth)
        OnUserHeigth(this);
}

int TStringGridModel::ColWidths(int col) const { return ExtentAt(colWidths_, col, defaultColWidth_); }

void TStringGridModel::SetColWidth(int col, int width)
{
    if (col < 0 || col >= colCount_)
        GridError(kIndexError);
    // Unlike heights, widths are taken here as given, without limits and without an event.
    if (width == ColWidths(col))
        return;
    if (colWidths_.empty())
        colWidths_.assign(size_t(colCount_), defaultColWidth_);
    colWidths_[size_t(col)] = width;
    Invalidate();
}

void TStringGridModel::MoveRow(int from, int to)
{
    // Both indexes are checked before anything moves, so heights and cells cannot get out of step
    // through a refused call.
    if (from < 0 || from >= rowCount_ || to < 0 || to >= rowCount_)
        GridError(kIndexError);
    if (from == to)
        return;
    MoveExtent(rowHeights_, from, to);
    RowMoved(from, to);
}

void TStringGridModel::MoveColumn(int from, int to)
{
    if (from < 0 || from >= colCount_ || to < 0 || to >= colCount_)
        GridError(kIndexError);
    if (from == to)
        return;
    MoveExtent(colWidths_, from, to);
    ColumnMoved(from, to);
}

void TStringGridModel::ColumnMoved(int from, int to)
{
    // Cells are stored by row, so a column move repeats the shift inside each row that has
    // storage.
    cells_.ForEach([&](int, std::unique_ptr<RowCells>& rc) {
        if (rc)
            rc->Move(from, to);
    });
    Invalidate();
    if (OnColumnMoved)
        OnColumnMoved(this, from, to);
}

void TStringGridModel::RowMoved(int from, int to)
{
    // The shift moves row pointers; a row object travels along because it hangs on the row's
    // column 0 cell.
    cells_.Move(from, to);
    Invalidate();
    if (OnRowMoved)
        OnRowMoved(this, from, to);
}

// -- second lines and options --

void TStringGridModel::SetSecondLine(bool value)
{
    if (value == secondLine_)
        return;
    secondLine_ = value;
    // Row 0 keeps its height. With the default of 24 the other rows become 48, or return to 24,
    // and heights set singly are overridden.
    for (int r = 1; r < rowCount_; ++r)
        SetRowHeight(r, (value ? 2 : 1) * defaultRowHeight_);
}

void TStringGridModel::SetOptions(TGridOptions value)
{
    // Row selection and a permanently shown editor exclude each other, and row selection wins when
    // both are requested.
    if (value & goRowSelect)
        value &= ~TGridOptions(goAlwaysShowEditor);
    options_ = value;
    if (view_ && constructed_) {
        if (value & goAlwaysShowEditor)
            view_->ShowEditor();
        else
            view_->HideEditor();
    }
    if (value & goRowSelect)
        inSecondLine_ = false;
    Invalidate();
}

// -- current cell --

bool TStringGridModel::SelectCell(int col, int row)
{
    // Without a handler the cell may be selected; a handler refuses by setting the flag to false.
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

bool TStringGridModel::FocusCell(int col, int row, bool secondLine)
{
    // Fixed cells and cells outside the grid are refused before anyone is asked. A view that owns
    // the current cell then decides: its answer is returned, and SelectCell is not called here.
    if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_)
        return false;
    if (view_ && view_->OwnsCurrentCell())
        return view_->FocusCurrent(col, row, secondLine);
    if (!SelectCell(col, row))
        return false;
    col_ = col;
    row_ = row;
    inSecondLine_ = secondLine && !(options_ & goRowSelect);
    return true;
}

void TStringGridModel::SetCurrentCell(int col, int row, bool secondLine)
{
    col_ = col;
    row_ = row;
    inSecondLine_ = secondLine;
}

// -- cells --

void TStringGridModel::CheckCellIndex(int col, int row) const
{
    // Columns -1 and -2 pass, because SetCells gives both a meaning. Values that are too low raise
    // EListError, values at or above the counts EInvalidGridOperation.
    if (row < 0)
        ListIndexError(row);
    if (col < -2)
        ListIndexError(col);
    if (row >= rowCount_ || col >= colCount_)
        GridError(kIndexError);
}

// The reading path: row first, then column, with nothing allocated. Callers treat null as an empty
// cell.
const TGridCell* TStringGridModel::FindCell(int col, int row) const
{
    const auto* rc = cells_.Find(row);
    if (!rc || !*rc)
        return nullptr;
    return (*rc)->Find(col);
}

// The writing path, which creates storage as needed. It checks no index, so callers run
// CheckCellIndex first.
TGridCell& TStringGridModel::EnsureCell(int col, int row)
{
    auto& rc = cells_.Ensure(row);
    if (!rc)
        rc = std::make_unique<RowCells>(cellQuantum_);
    return rc->Ensure(col);
}

TLongTextObject2* TStringGridModel::RowObject(int row) const
{
    const TGridCell* c = FindCell(0, row);
    if (!c || !c->object)
        return nullptr;
    // Without the throw below, SetCells and GetRowLongText would take a foreign object for a
    // missing one and overwrite its pointer.
    auto* obj = dynamic_cast<TLongTextObject2*>(c->object);
    if (!obj)
        throw EInvalidCast(QStringLiteral("Ungültige Typumwandlung"));
    return obj;
}

QString TStringGridModel::Cells(int col, int row) const
{
    if (row < 0)
        ListIndexError(row);
    // Column -1 reads as empty and ignores writes; column -2 is the row's second line. Positions
    // past the counts are not refused here and read as empty text when nothing is stored.
    if (col == -1)
        return {};
    if (col == -2) {
        const TGridCell* c = FindCell(0, row);
        // Reading tolerates a foreign object in column 0 and answers with empty text, where
        // RowObject would throw.
        const auto* obj = c ? dynamic_cast<const TLongTextObject2*>(c->object) : nullptr;
        if (!obj)
            return {};
        QString text = obj->SecondLineText();
        // SecondLineText ends each line with CR LF, so one pair is cut: the lines A and B come
        // back as A, CR LF, B.
        if (text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
        return text;
    }
    if (col < 0)
        ListIndexError(col);
    const TGridCell* c = FindCell(col, row);
    return c ? c->text : QString();
}

void TStringGridModel::SetCells(int col, int row, const QString& value)
{
    if (col == -1)
        return;
    CheckCellIndex(col, row);
    if (col == -2) {
        // A row object is created even for an empty value. rowObjects_ owns it, while the column 0
        // cell holds a plain pointer.
        TLongTextObject2* obj = RowObject(row);
        if (!obj) {
            rowObjects_.push_back(std::make_unique<TLongTextObject2>(this, GetL2DataClass()));
            obj = rowObjects_.back().get();
        }
        if (useSecondLine_)
            obj->SetSecondLineText(value);
        // A row without second-line text goes back to the default height; a non-empty text does
        // not enlarge the row here.
        if (value.isEmpty() || !useSecondLine_)
            SetRowHeight(row, defaultRowHeight_);
        EnsureCell(0, row).object = obj;
        InvalidateRow(row);
    } else {
        // Works on a copy, so that BeforeSetCell can change the text before it is stored.
        // SuppressCellEvents skips this hook and AfterCellWrite, but not the repaint.
        QString v = value;
        if (!SuppressCellEvents)
            BeforeSetCell(col, row, v);
        EnsureCell(col, row).text = std::move(v);
        Update(col, row);
    }
    if (!SuppressCellEvents)
        AfterCellWrite(col, row, QString());
}

void TStringGridModel::AfterCellWrite(int col, int row, const QString& fieldName)
{
    if (OnAfterCellWrite)
        OnAfterCellWrite(this, col, row, fieldName);
}

TCellObject* TStringGridModel::Objects(int col, int row) const
{
    if (row < 0)
        ListIndexError(row);
    if (col < 0)
        ListIndexError(col);
    const TGridCell* c = FindCell(col, row);
    return c ? c->object : nullptr;
}

void TStringGridModel::SetObject(int col, int row, TCellObject* object)
{
    // CheckCellIndex would let -1 and -2 pass, and EnsureCell must not get a negative column.
    if (col < 0)
        ListIndexError(col);
    CheckCellIndex(col, row);
    EnsureCell(col, row).object = object;
    Update(col, row);
}

void TStringGridModel::ClearCell(int col, int row)
{
    // Checking with Find first means that clearing an unused cell allocates nothing; Ensure then
    // merely gives write access. The cell is reset right after its row object is freed, because
    // its pointer dangles until then.
    const auto* rc = cells_.Find(row);
    if (!rc || !*rc || !(*rc)->Find(col))
        return;
    TGridCell& c = (*rc)->Ensure(col);
    if (auto* obj = dynamic_cast<TLongTextObject2*>(c.object))
        FreeRowObject(obj);
    c = TGridCell();
}

TLongTextObject2* TStringGridModel::GetRowLongText(int row)
{
    CheckCellIndex(0, row);
    if (TLongTextObject2* obj = RowObject(row))
        return obj;
    // The pointer stays good when the vector grows, since the objects live on the heap behind
    // unique_ptr. Creating one here neither changes the row height nor repaints.
    rowObjects_.push_back(std::make_unique<TLongTextObject2>(this, GetL2DataClass()));
    TLongTextObject2* obj = rowObjects_.back().get();
    EnsureCell(0, row).object = obj;
    return obj;
}

// Searches by address and leaves an object alone that is not in rowObjects_. The temp file goes
// first, while the data still exists. Callers have to drop the cell's pointer themselves, as
// ClearCell and DropStale do.
void TStringGridModel::FreeRowObject(TLongTextObject2* obj)
{
    for (auto it = rowObjects_.begin(); it != rowObjects_.end(); ++it) {
        if (it->get() != obj)
            continue;
        try {
            obj->Data()->DeleteTempFile();
        } catch (const std::exception&) {
            // a temp file left behind goes with the program's temp folder; the row is removed all the same
        }
        rowObjects_.erase(it);
        return;
    }
}

T_StringGridStrings& TStringGridModel::Rows(int row)
{
    if (row < 0)
        ListIndexError(row);
    // A wrapper is made on first request and then reused, so its update counter lasts between
    // calls. Being behind a unique_ptr, it stays in place when the map rehashes.
    auto& w = rowWrappers_[row];
    if (!w)
        w = std::make_unique<T_StringGridStrings>(this, row, true);
    return *w;
}

T_StringGridStrings& TStringGridModel::Cols(int col)
{
    if (col < 0)
        ListIndexError(col);
    auto& w = colWrappers_[col];
    if (!w)
        w = std::make_unique<T_StringGridStrings>(this, col, false);
    return *w;
}

QString TStringGridModel::GetEditText(bool secondLine, int col, int row)
{
    // The event gets the real column even for the second line. Its change affects the returned
    // text, not the stored cell.
    QString value = Cells(secondLine ? -2 : col, row);
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

bool TStringGridModel::SetEditText(bool secondLine, int col, int row, const QString& value)
{
    bool equal = true;
    // While this counter is above zero, Update leaves the editor alone, so text written from the
    // editor does not refresh it in turn. The catch block keeps the counter balanced; otherwise
    // the editor would miss later changes.
    ++editUpdate_;
    try {
        const int c = secondLine ? -2 : col;
        equal = Cells(c, row) == value;
        if (!equal)
            SetCells(c, row, value);
    } catch (...) {
        --editUpdate_;
        throw;
    }
    --editUpdate_;
    // Fires even when the text was equal and nothing was written; the return value tells the two
    // cases apart.
    if (OnSetEditText)
        OnSetEditText(this, col, row, value);
    return equal;
}

void TStringGridModel::Update(int col, int row)
{
    if (!constructed_)
        return;
    if (updating_ || stringsUpdating_) {
        needsRepaint_ = true;
        return;
    }
    if (!view_)
        return;
    view_->InvalidateCell(col, row);
    if (col == col_ && row == row_ && editUpdate_ == 0)
        view_->InvalidateEditor();
}

void TStringGridModel::SetUpdateState(bool updating)
{
    stringsUpdating_ = updating;
    // If updating_ is still set, needsRepaint_ stays on, so the pending repaint is not lost.
    if (!updating && needsRepaint_ && !updating_) {
        needsRepaint_ = false;
        Invalidate();
    }
}

// -- row content for the line operations --

void TStringGridModel::MoveRowContent(int from, int to, bool heights)
{
    // Goes to the store directly instead of through RowMoved, so neither a repaint nor OnRowMoved
    // follows.
    cells_.Move(from, to);
    if (heights)
        MoveExtent(rowHeights_, from, to);
}

void TStringGridModel::ResetRowLongText(int row)
{
    if (TLongTextObject2* obj = RowObject(row)) {
        obj->SecondLine().clear();
        obj->Clear();
    }
}

void TStringGridModel::ClearRowContent(int row, int firstCol, bool height)
{
    if (auto* rc = cells_.Find(row); rc && *rc) {
        for (int c = std::max(firstCol, 0); c < colCount_; ++c) {
            if (!(*rc)->Find(c))
                continue;
            TGridCell& cell = (*rc)->Ensure(c);
            cell.text.clear();
            // Column 0 keeps its object, because the row object hangs there. ResetRowLongText
            // empties it instead of freeing it, so pointers to it stay valid.
            if (c > 0)
                cell.object = nullptr;
        }
    }
    ResetRowLongText(row);
    if (height && row < rowCount_)
        SetRowHeight(row, defaultRowHeight_);
}

void TStringGridModel::ClearAllRows()
{
    // Storage can reach past rowCount_, because sections are allocated whole: 5 rows in sections
    // of 16 give an extent of 16.
    for (int r = fixedRows_; r < std::max(rowCount_, cells_.Extent()); ++r)
        if (const auto* rc = cells_.Find(r); rc && *rc)
            ClearRowContent(r, 0, false);
    // Heights are written directly, since SetRowHeight would repaint and raise OnUserHeigth for
    // each changed row.
    if (!rowHeights_.empty())
        for (int r = fixedRows_; r < rowCount_; ++r)
            rowHeights_[size_t(r)] = defaultRowHeight_;
}

// -- long texts --

TL2DataClass TStringGridModel::GetL2DataClass() const
{
    // Callers get a usable factory either way; the fallback makes data whose methods do nothing.
    if (dataClass_)
        return dataClass_;
    return [] { return std::make_unique<TCustomL2Data>(); };
}

QString TStringGridModel::TakeLongTextEditorClass()
{
    // Reading empties the field, so a name set for one edit does not carry over to the next.
    QString name = LongTextEditorClassName;
    LongTextEditorClassName.clear();
    return name;
}

void TStringGridModel::OpenLongText(TCustomL2Data* data)
{
    if (OnLongText) {
        OnLongText(data);
        return;
    }
    if (!EditorClass)
        return;
    // The editor gets the current row's object, created if missing, while `data` goes to the event
    // alone.
    TLongTextObject2* rowText = row_ >= 0 && row_ < rowCount_ ? GetRowLongText(row_) : nullptr;
    EditorClass(EditorParam, QString(), readOnly_, rowText, row_, this).reset();
    FocusGrid(false);
}

void TStringGridModel::FocusGrid(bool noSetFocus)
{
    if (!view_)
        return;
    try {
        view_->FocusGrid(noSetFocus);
    } catch (const std::exception&) {
        // focusing the view is a courtesy; the model's state is unchanged either way
    }
}

// ---- rows and columns as string lists ----

int T_StringGridStrings::Count() const { return isRow_ ? grid_->ColCount() : grid_->RowCount(); }

QString T_StringGridStrings::Get(int i) const { return grid_->Cells(col(i), row(i)); }

void T_StringGridStrings::Put(int i, const QString& text) { grid_->SetCells(col(i), row(i), text); }

TCellObject* T_StringGridStrings::GetObject(int i) const { return grid_->Objects(col(i), row(i)); }

void T_StringGridStrings::PutObject(int i, TCellObject* object) { grid_->SetObject(col(i), row(i), object); }

int T_StringGridStrings::Add(const QString& text)
{
    // Starts at index 0, so empty fixed cells are filled too. The list cannot grow, as its length
    // is the grid's row or column count.
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (Get(i).isEmpty()) {
            Put(i, text);
            return i;
        }
    }
    return -1;
}

void T_StringGridStrings::Insert(int, const QString&)
{
    throw EInvalidGridOperation(QStringLiteral("Es können keine Zeilen des 'Grids' gelöscht oder eingefügt werden"));
}

void T_StringGridStrings::Delete(int)
{
    throw EInvalidGridOperation(QStringLiteral("Es können keine Zeilen des 'Grids' gelöscht oder eingefügt werden"));
}

void T_StringGridStrings::Clear()
{
    const int n = Count();
    // ClearCell does not repaint, so a single Invalidate follows for the whole list.
    for (int i = 0; i < n; ++i)
        grid_->ClearCell(col(i), row(i));
    grid_->Invalidate();
}

void T_StringGridStrings::Assign(const QStringList& texts)
{
    // The bracket merges the repaints of the single Put calls into one. Surplus texts are dropped,
    // and 3 texts put into 5 cells leave the last 2 as they were. On an exception the bracket is
    // closed first, or the grid would stay in its update state and hold back repaints.
    BeginUpdate();
    try {
        const int n = std::min(int(texts.size()), Count());
        for (int i = 0; i < n; ++i)
            Put(i, texts[i]);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void T_StringGridStrings::Assign(const T_StringGridStrings& source)
{
    BeginUpdate();
    try {
        const int n = std::min(source.Count(), Count());
        for (int i = 0; i < n; ++i) {
            Put(i, source.Get(i));
            PutObject(i, source.GetObject(i));
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void T_StringGridStrings::BeginUpdate()
{
    // Nested calls on one wrapper are counted, and the outermost pair switches the grid's state.
    if (updateCount_++ == 0)
        grid_->SetUpdateState(true);
}

void T_StringGridStrings::EndUpdate()
{
    // The test for a positive count ignores an EndUpdate without its BeginUpdate, so the counter
    // cannot go negative.
    if (updateCount_ > 0 && --updateCount_ == 0)
        grid_->SetUpdateState(false);
}
