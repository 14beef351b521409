// Line grid columns and titles, cells by field name, line codes and line operations.
#include "partlines/datagridmodel.h"

#include "foundation/apperrors.h"
#include "foundation/strutils.h"
#include "partlines/cellnumber.h"
#include "partlines/linetotals.h"
#include "foundation/pricegroups.h"
#include "platform/numfmt.h"

namespace {

// Keeps a list of column objects in step with a cell grid's column count and lets callers reach
// cells by field name instead of by position. A change of the grid's column count runs through
// CountsChanged to SyncColumns, while adding or deleting a column resizes the grid;
// ColumnUpdateCount marks a change in progress so that neither side answers the other. Column 0
// holds each line's code and flags as plain text. Cell writes pass BeforeSetCell, which may
// correct or refuse a value, and then AfterCellWrite, which calls the owner's hook. Line
// operations are built from moving, clearing and recounting rows, bracketed by BeginUpdate and
// EndUpdate to hold back checks and hooks meant for user edits.
bool SameFieldName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    // Units are compared as they stand first and folded to upper case only where they differ, so
    // "stueck" finds "Stueck".
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperChar(a[i].unicode()) != UpperChar(b[i].unicode()))
            return false;
    return true;
}

} // namespace

QString CodeWithoutPadding(const QString& code)
{
    // Only blanks at the end go; a blank inside stays, so "* x " becomes "* x".
    qsizetype n = code.size();
    while (n > 0 && code[n - 1] == u' ')
        --n;
    return code.left(n);
}

bool IsNoPriceCode(QStringView code)
{
    // A code must be exactly one character: "-" counts, but the padded text "-  " does not. Pass
    // the result of GetLineType or CodeWithoutPadding, not raw column-0 text.
    return code.size() == 1 && (code[0] == QLatin1Char('-') || code[0] == QLatin1Char('a') ||
                                code[0].unicode() == kLineCode129);
}

// ---- title ----

void TColumnTitle::SetAlignment(Qt::Alignment value)
{
    alignment_ = value;
    alignmentAssigned_ = true;
}

void TColumnTitle::SetCaption(const QString& value)
{
    caption_ = value;
    captionAssigned_ = true;
}

QFont TColumnTitle::Font() const
{
    // Without a font of its own the title uses the grid's Font, not its column's font, so a column
    // font leaves the title as it was.
    if (fontAssigned_)
        return font_;
    const TDataGridModel* grid = column_ ? column_->Grid() : nullptr;
    return grid ? grid->Font : QFont();
}

void TColumnTitle::SetFont(const QFont& value)
{
    font_ = value;
    fontAssigned_ = true;
}

void TColumnTitle::SetFontColor(TColor value)
{
    // FontColor reports a stored colour only when the font is assigned, so the inherited font is
    // taken over first. From then on the title no longer follows changes of the grid's font.
    if (!fontAssigned_)
        SetFont(Font());
    fontColor_ = value;
}

bool TColumnTitle::IsStored(TTitleProperty p) const
{
    switch (p) {
    // An alignment that was assigned but equals the default left is not stored; caption and font
    // count as soon as they were assigned, even an empty caption.
    case TTitleProperty::Alignment: return alignmentAssigned_ && alignment_ != Qt::AlignLeft;
    case TTitleProperty::Caption: return captionAssigned_;
    case TTitleProperty::Font: return fontAssigned_;
    }
    return false;
}

void TColumnTitle::RestoreDefaults()
{
    alignment_ = Qt::AlignLeft;
    caption_.clear();
    font_ = QFont();
    fontColor_ = tcolor::clWindowText;
    alignmentAssigned_ = captionAssigned_ = fontAssigned_ = false;
}

void TColumnTitle::Assign(const TColumnTitle& source)
{
    // Starting from the defaults keeps values the source never assigned unassigned here too, so
    // they go on following this title's own grid.
    RestoreDefaults();
    if (source.alignmentAssigned_)
        SetAlignment(source.alignment_);
    if (source.captionAssigned_)
        SetCaption(source.caption_);
    if (source.fontAssigned_) {
        SetFont(source.font_);
        // The colour is copied directly because SetFont does not carry it.
        fontColor_ = source.fontColor_;
    }
}

// ---- column ----

TColumn::TColumn(TDataGridColumns* collection) : collection_(collection), title_(this)
{
    // The column is built before it enters the list, so the count excludes it. The first column
    // gets InternalCol 0 and the name "TColumn-1", the third gets 2 and "TColumn-3".
    const int count = collection ? collection->Count() : 0;
    internalCol_ = count;
    fieldName_ = QStringLiteral("TColumn-") + QString::number(count + 1);
}

TColumn::~TColumn() = default;

TDataGridModel* TColumn::Grid() const { return collection_ ? collection_->Grid() : nullptr; }

int TColumn::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TColumn::Changed()
{
    if (collection_)
        collection_->Update(this);
}

void TColumn::SetAlignment(Qt::Alignment value)
{
    alignment_ = value;
    alignmentAssigned_ = true;
    Changed();
}

void TColumn::SetFormat(TColumnFormat value)
{
    format_ = value;
    // Setting the format drops the mask, so a caller that wants both must set the format first and
    // DisplayMask after it.
    DisplayMask.clear();
    Changed();
}

TColor TColumn::Color() const
{
    // An unassigned colour is looked up at each call, so it follows later changes of the grid's
    // Color; the window colour serves a column without a grid.
    if (colorAssigned_)
        return color_;
    const TDataGridModel* grid = Grid();
    return grid ? grid->Color : tcolor::clWindow;
}

void TColumn::SetColor(TColor value)
{
    color_ = value;
    colorAssigned_ = true;
    Changed();
}

QFont TColumn::Font() const
{
    if (fontAssigned_)
        return font_;
    const TDataGridModel* grid = Grid();
    return grid ? grid->Font : QFont();
}

void TColumn::SetFont(const QFont& value)
{
    font_ = value;
    fontAssigned_ = true;
    Changed();
}

bool TColumn::ReadOnly() const
{
    // Unless assigned, the column is editable just when the grid has goEditing; a column without a
    // grid is read-only.
    if (readOnlyAssigned_)
        return readOnly_;
    const TDataGridModel* grid = Grid();
    return grid ? !(grid->Options() & goEditing) : true;
}

void TColumn::SetReadOnly(bool value)
{
    readOnly_ = value;
    readOnlyAssigned_ = true;
    Changed();
}

int TColumn::Width() const
{
    const TDataGridModel* grid = Grid();
    // The grid's live width is the valid one in normal use, so a width the user dragged is seen
    // here. The column's own width_ counts only without a grid or while UseStoredWidths is set; a
    // column the grid does not have yet reports 10.
    if (grid && !grid->UseStoredWidths) {
        const int i = Index();
        return i >= 0 && i < grid->ColCount() ? grid->ColWidths(i) : 10;
    }
    return width_;
}

void TColumn::SetWidth(int value)
{
    // Negative values pass unchanged because they mean a hidden column: 0 and 9 become 10, while
    // -1 stays -1.
    if (value >= 0 && value < 10)
        value = 10;
    width_ = value;
    TDataGridModel* grid = Grid();
    // The width goes to the grid as well, since Width reads it back from there. With
    // UseStoredWidths set it stays in width_ alone.
    if (grid && !grid->UseStoredWidths) {
        const int i = Index();
        if (i >= 0 && i < grid->ColCount())
            grid->SetColWidth(i, value);
    }
    Changed();
}

void TColumn::SetFieldName(const QString& value)
{
    // A name of nothing but blanks is replaced by one made from InternalCol, so the column can
    // still be found by name. Any other name is kept as given, with its outer blanks.
    fieldName_ = value.trimmed().isEmpty() ? QStringLiteral("TColumn-") + QString::number(internalCol_) : value;
    Changed();
}

bool TColumn::IsStored(TColumnProperty p) const
{
    // The grid supplies the defaults for colour and read-only state: an assigned value equal to
    // the grid's current one is not stored.
    const TDataGridModel* grid = Grid();
    switch (p) {
    case TColumnProperty::EditMask: return !EditMask.isEmpty();
    case TColumnProperty::MaxLength: return MaxLength != 0;
    case TColumnProperty::Alignment: return alignmentAssigned_ && alignment_ != Qt::AlignLeft;
    case TColumnProperty::ButtonStyle: return ButtonStyle != cbsAuto;
    case TColumnProperty::Format: return format_ != cfString;
    case TColumnProperty::Color: return colorAssigned_ && color_ != (grid ? grid->Color : tcolor::clWindow);
    case TColumnProperty::DropDownRows: return DropDownRows != 7;
    case TColumnProperty::Font: return fontAssigned_;
    case TColumnProperty::PickList: return !pickList_.isEmpty();
    case TColumnProperty::PopupMenu: return PopupMenu != nullptr;
    case TColumnProperty::ReadOnly:
        return readOnlyAssigned_ && readOnly_ != (grid ? !(grid->Options() & goEditing) : true);
    case TColumnProperty::DisplayMask: return !DisplayMask.isEmpty();
    case TColumnProperty::InternalCol: return false;
    default: return true;   // LimitToList, Title, Width, FieldName and the numeric and flag properties
    }
}

void TColumn::RestoreDefaults()
{
    // Clearing the flags is enough for colour, font and read-only state, because their getters
    // then fall back to the grid whatever the old values were. The format, masks, MaxLength, popup
    // menu and numeric settings are left untouched; Assign overwrites those itself.
    alignmentAssigned_ = colorAssigned_ = fontAssigned_ = readOnlyAssigned_ = false;
    alignment_ = Qt::AlignLeft;
    title_.RestoreDefaults();
    pickList_.clear();
    ButtonStyle = cbsAuto;
    SetWidth(20);
    SetFieldName(QString());
    CheckField = false;
    LimitToList = false;
    Streaming = false;
}

void TColumn::Assign(const TColumn& source)
{
    // Without this check the defaults set next would wipe the very values to be copied.
    if (&source == this)
        return;
    RestoreDefaults();
    EditMask = source.EditMask;
    MaxLength = source.MaxLength;
    LimitToList = source.LimitToList;
    if (source.alignmentAssigned_)
        SetAlignment(source.alignment_);
    ButtonStyle = source.ButtonStyle;
    // Written directly, since SetFormat would also clear DisplayMask and refresh the view.
    format_ = source.format_;
    if (source.colorAssigned_)
        SetColor(source.color_);
    DropDownRows = source.DropDownRows;
    if (source.fontAssigned_)
        SetFont(source.font_);
    pickList_ = source.pickList_;
    PopupMenu = source.PopupMenu;
    if (source.readOnlyAssigned_)
        SetReadOnly(source.readOnly_);
    title_.Assign(source.title_);
    DisplayMask = source.DisplayMask;
    // Width() is read rather than width_, so the copy gets the width the source's grid shows at
    // present.
    SetWidth(source.Width());
    SetFieldName(source.fieldName_);
    CheckField = source.CheckField;
    NumericDigits = source.NumericDigits;
    NumericKind = source.NumericKind;
    NumericPrecision = source.NumericPrecision;
    ButtonExists = source.ButtonExists;
    Intern = source.Intern;
    Streaming = source.Streaming;
}

// ---- collection ----

TDataGridColumns::~TDataGridColumns() = default;

TColumn* TDataGridColumns::Add()
{
    // The list grows before the grid does, so the grid is set to the new count. During loading or
    // an outer change only the list grows, and the grid's count must be settled by whoever began
    // that.
    items_.push_back(std::make_unique<TColumn>(this));
    TColumn* column = items_.back().get();
    if (grid_ && grid_->ColumnUpdateCount == 0 && !grid_->Loading) {
        // With the counter raised, the CountsChanged call that follows from SetColCount leaves the
        // list alone; otherwise it could add or drop columns in the middle of this change.
        ++grid_->ColumnUpdateCount;
        try {
            grid_->SetColCount(Count());
        } catch (...) {
            --grid_->ColumnUpdateCount;
            throw;
        }
        --grid_->ColumnUpdateCount;
    }
    return column;
}

void TDataGridColumns::Delete(int index)
{
    // The index is checked before anything changes, so a bad one raises EListError and leaves list
    // and grid as they were.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Der Index der Liste überschreitet das Maximum (%1)").arg(index));
    items_.erase(items_.begin() + index);
    if (grid_ && grid_->ColumnUpdateCount == 0 && !grid_->Loading) {
        ++grid_->ColumnUpdateCount;
        grid_->SetColCount(grid_->ColCount() - 1);
        --grid_->ColumnUpdateCount;
    }
}

void TDataGridColumns::Clear()
{
    // Taking the last item each time keeps the other indexes unchanged and lets the grid shrink
    // along with the list.
    while (!items_.empty())
        Delete(Count() - 1);
}

void TDataGridColumns::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target is the index after removal: moving 0 to 2 in A, B, C gives B, C, A. Only the
    // owning pointer moves, so TColumn pointers held elsewhere stay valid.
    auto item = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
}

void TDataGridColumns::Assign(const TDataGridColumns& source)
{
    if (&source == this)
        return;
    Clear();
    for (const auto& item : source.items_)
        Add()->Assign(*item);
}

int TDataGridColumns::IndexOf(const TColumn* column) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column)
            return int(i);
    return -1;
}

void TDataGridColumns::Update(TColumn*)
{
    if (grid_ && !grid_->Loading && grid_->View())
        grid_->View()->InvalidateGrid();
}

// ---- the line grid ----

TDataGridModel::TDataGridModel()
{
    SetDefaultRowHeight(17);
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goEditing);
    // The raised counter keeps SyncColumns quiet while the list is made; the call below then fills
    // it once to the grid's column count.
    ++ColumnUpdateCount;
    columns_ = std::make_unique<TDataGridColumns>(this);
    --ColumnUpdateCount;
    SyncColumns();
}

TDataGridModel::~TDataGridModel()
{
    // Keeps a count change during teardown from touching the list as it is being destroyed.
    ++ColumnUpdateCount;
    columns_.reset();
}

std::unique_ptr<TDataGridModel> TDataGridModel::CreateDetached()
{
    auto grid = std::make_unique<TDataGridModel>();
    grid->AdjustingColumns = true;
    grid->SetPaintLocked(true);
    return grid;
}

void TDataGridModel::SyncColumns()
{
    // The base grid can report counts before the list exists, hence the null check. While loading
    // or during a column change the two counts may differ for a time.
    if (!columns_ || ColumnUpdateCount > 0 || Loading)
        return;
    ++ColumnUpdateCount;
    // Works on the items directly, not through Add and Delete, which would resize the grid.
    // Surplus columns go from the end and missing ones are appended with default settings.
    while (columns_->Count() > ColCount())
        columns_->items_.pop_back();
    while (columns_->Count() < ColCount())
        columns_->items_.push_back(std::make_unique<TColumn>(columns_.get()));
    --ColumnUpdateCount;
}

void TDataGridModel::CountsChanged() { SyncColumns(); }

void TDataGridModel::ColumnMoved(int from, int to)
{
    // The column objects must move along with the cells, or field names would point at other
    // columns' data.
    columns_->Move(from, to);
    TStringGridModel::ColumnMoved(from, to);
}

void TDataGridModel::SetRowCountMin(int value)
{
    // 0 means no minimum, and negative values become 0. Raising the minimum adds rows at once;
    // lowering it removes none.
    rowCountMin_ = std::max(value, 0);
    if (rowCountMin_ > 0 && RowCount() < rowCountMin_)
        SetRowCount(rowCountMin_);
    RowCountMinChanged();
}

void TDataGridModel::SetMaxSecondHeight(int value) { maxSecondHeight_ = std::clamp(value, 50, 100); }

void TDataGridModel::SetGlobalFontName(const QString& name)
{
    if (name == globalFontName_)
        return;
    globalFontName_ = name;
    Font.setFamily(name);
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn* c = columns_->Items(i);
        // Only fonts assigned to a column or title need the new family; the rest read the grid's
        // Font, which was changed above. Size and style are kept because a copy of the old font is
        // altered.
        if (c->FontAssigned()) {
            QFont f = c->Font();
            f.setFamily(name);
            c->SetFont(f);
        }
        if (c->Title().IsStored(TTitleProperty::Font)) {
            QFont f = c->Title().Font();
            f.setFamily(name);
            c->Title().SetFont(f);
        }
    }
    Invalidate();
}

void TDataGridModel::SetPaintLocked(bool locked)
{
    paintLocked_ = locked;
    if (!locked && View())
        View()->InvalidateGrid();
}

void TDataGridModel::Loaded()
{
    // The flag must fall first, because SyncColumns does nothing while it is set. The handler then
    // finds as many columns as the grid has.
    Loading = false;
    SyncColumns();
    if (OnAfterloading)
        OnAfterloading(this);
}

// -- cells by field name --

int TDataGridModel::IndexOfFieldName(QStringView name) const
{
    const int n = columns_->Count();
    // With duplicate names the leftmost column wins, so moving columns can change which one is
    // found.
    for (int i = 0; i < n; ++i)
        if (SameFieldName(columns_->items_[size_t(i)]->FieldName(), name))
            return i;
    return -1;
}

QString TDataGridModel::FieldCell(const QString& fieldName, int row) const
{
    const int col = IndexOfFieldName(fieldName);
    // An unknown field reads as empty, just like an empty cell; use IndexOfFieldName to tell them
    // apart.
    return col < 0 ? QString() : Cells(col, row);
}

void TDataGridModel::SetFieldCell(const QString& fieldName, int row, const QString& value)
{
    const int col = IndexOfFieldName(fieldName);
    if (col >= 0)
        SetCells(col, row, value);
}

QString TDataGridModel::ColumnFieldName(int col) const
{
    return col >= 0 && col < columns_->Count() ? columns_->Items(col)->FieldName() : QString();
}

QString TDataGridModel::GetEditMask(int col, int row)
{
    QString mask = col >= 0 && col < columns_->Count() ? columns_->Items(col)->EditMask : QString();
    // The handler gets the column's mask and may replace it, also for a column index outside the
    // list, where it starts empty.
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, mask);
    return mask;
}

void TDataGridModel::BeforeSetCell(int col, int row, QString& value)
{
    if (col < 0 || col >= columns_->Count())
        return;
    const TColumn* c = columns_->Items(col);
    // A number cell holds a number or nothing; the program's own bulk writes (loading a
    // list) keep what they bring.
    if (!updating_ && c->Format() == cfNumber && row >= FixedRows() && !IsLineOfOwnText(GetLineType(row)))
        value = CheckedCellNumber(value, c->NumericKind, c->Title().Caption());
    // The hook sees the number already checked and also runs during bulk updates. The amount check
    // comes last so that it judges the value as the hook left it.
    if (OnBeforeSetcell && (c->NumericKind == deFloat || c->NumericKind == deCurrency))
        OnBeforeSetcell(this, col, row, value, c->FieldName());
    // A value that would give the line an amount outside the currency range is refused.
    if (!updating_)
        CheckLineAmountRange(*this, row, c->FieldName(), value);
}

void TDataGridModel::AfterCellWrite(int col, int row, const QString&)
{
    // Column 0 raises no hook, so a hook may set a line code through SetLineType without calling
    // itself again.
    if (col <= 0 || updating_ || !OnAfterCellWrite)
        return;
    try {
        OnAfterCellWrite(this, col, row, ColumnFieldName(col));
    } catch (const std::exception&) {
        // the cell is written either way; the hook reports what it must itself
    }
}

void TDataGridModel::AfterCellEdit(int col, int row, bool equal)
{
    if (col <= 0 || updating_ || !OnAfterCellEdit)
        return;
    try {
        OnAfterCellEdit(this, col, row, ColumnFieldName(col), equal);
    } catch (const std::exception&) {
        // the cell is written either way; the hook reports what it must itself
    }
}

// -- line codes --

QString TDataGridModel::GetLineType(int row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    const QString code = Cells(0, row);
    // A blank or control character in first place means a plain line without a code. U+0081 lies
    // above the blank and so counts as a code.
    if (code.isEmpty() || code[0].unicode() <= u' ')
        return {};
    return QString(code[0]);
}

void TDataGridModel::SetLineType(int row, const QString& code)
{
    // Codes longer than one character are ignored. Only the first character is replaced, so the
    // flags behind it survive: "*AB" set to "d" becomes "dAB", and an empty code gives " AB".
    if (code.size() > 1)
        return;
    QString text = Cells(0, row);
    if (text.isEmpty())
        text = QStringLiteral(" ");
    text[0] = code.isEmpty() ? QChar(u' ') : code[0];
    SetCells(0, row, text);
}

int TDataGridModel::GetLineKind(int row) const
{
    const QString code = GetLineType(row);
    int kind = 0;
    // The two tests exclude each other, so the result is 0, 1 or 2; IsUnpricedLine treats both 1
    // and 2 as lines without a price.
    if (IsNoPriceCode(code))
        kind |= 1;
    if (code == QLatin1String("t"))
        kind |= 2;
    return kind;
}

bool TDataGridModel::IsUnpricedLine(int row) const { return row >= 0 && GetLineKind(row) != 0; }

bool TDataGridModel::IsDetailLine(int row) const { return row >= 0 && GetLineType(row) == QLatin1String("d"); }

void TDataGridModel::ClearLineFlags(int row, bool all)
{
    QString text = Cells(0, row);
    // Padding to three characters makes position 2 exist. "*AB" becomes "*A ", and with `all`
    // "*ABC" becomes "*" and three blanks; the code in position 0 always stays.
    while (text.size() < 3)
        text += QLatin1Char(' ');
    text[2] = QLatin1Char(' ');
    if (all) {
        text[1] = QLatin1Char(' ');
        if (text.size() >= 4)
            text[3] = QLatin1Char(' ');
    }
    SetCells(0, row, text);
}

int TDataGridModel::GetArticleID(int row) const
{
    int id = -1;
    // A row out of range, a missing column and text that is not a number all give -1. A stored 0
    // or negative number is returned as it is, and HasArticle rejects it.
    if (row < 0 || row >= RowCount() || !TryStrToInt(FieldCell(QStringLiteral("ID_Artikel"), row), id))
        return -1;
    return id;
}

void TDataGridModel::SetArticleID(int row, int id)
{
    SetFieldCell(QStringLiteral("ID_Artikel"), row, QString::number(id));
}

bool TDataGridModel::HasArticle(int row) const { return GetArticleID(row) > 0; }

void TDataGridModel::MarkArticleLine(const QString& fieldName, int row)
{
    // The name is compared exactly here, unlike the column lookup. An ID of 12 marks the line "*",
    // while 0 or an empty cell blanks the code.
    if (fieldName != QLatin1String("ID_Artikel") || row < 0)
        return;
    SetLineType(row, HasArticle(row) ? QStringLiteral("*") : QString());
}

QString TDataGridModel::GetUserValue(int row, const QString& name) const
{
    // The cell holds several named values as lines of text, and the one called `name` is picked
    // out.
    return GetTextValue(FieldCell(QStringLiteral("benutzer"), row), name);
}

QString TDataGridModel::GetTextValue(const QString& text, const QString& name)
{
    TStringListEx list;
    list.Assign(TextToLines(text));
    return list.GetValue(name);
}

void TDataGridModel::SetTextValue(QString& text, const QString& name, const QString& value)
{
    // The whole text is split, changed and joined again, so the caller must write the result back
    // to its cell.
    TStringListEx list;
    list.Assign(TextToLines(text));
    list.SetValue(name, value);
    text = LinesToText(list);
}

QString TDataGridModel::LineCode(int row) const
{
    // Returns the complete column-0 text with flags and padding, whereas GetLineType gives the
    // bare code.
    return row >= 0 && row < RowCount() ? Cells(0, row) : QString();
}

QString TDataGridModel::FieldText(int row, const QString& fieldName) const
{
    return row >= 0 && row < RowCount() ? FieldCell(fieldName, row) : QString();
}

// -- updates and line operations --

void TDataGridModel::BeginUpdate()
{
    // The editor closes before the flag is set, so its pending value still goes through the number
    // and amount checks and the after-write hook.
    if (View())
        View()->HideEditor();
    // A flag, not a counter: the first EndUpdate ends the bracket however often it was begun. That
    // is why line operations remember whether they opened it themselves.
    updating_ = true;
}

void TDataGridModel::EndUpdate(bool selectFirst)
{
    if (!updating_)
        return;
    if (selectFirst)
        FocusCell(1, 1);
    updating_ = false;
    needsRepaint_ = false;
    if (View() && !paintLocked_)
        View()->InvalidateGrid();
}

void TDataGridModel::AppendLine()
{
    if (BeforeInsert)
        BeforeInsert(this);
    SetRowCount(TStringGridModel::RowCount() + 1);
    const int last = TStringGridModel::RowCount() - 1;
    InvalidateRow(last);
    SelectCell(Col(), last);
    if (AfterInsert)
        AfterInsert(this);
}

void TDataGridModel::ShiftDown(int row)
{
    const int last = TStringGridModel::RowCount() - 1;
    // The last row, which InsertLine has just added, is moved up to `row`, so the lines from there
    // on slide down by one. It is then cleared to serve as the new line.
    MoveRowContent(last, row, true);
    ClearRowContent(row, 0, true);
}

void TDataGridModel::InsertLine(int row, bool refocus)
{
    if (!(DataGridOptions & dgoAppendRow) || !(DataGridOptions & dgoInsertRow))
        return;
    // The row must already exist, since the new line goes in front of it; a line after the last
    // one comes from AppendLine.
    if (row < FixedRows() || row >= TStringGridModel::RowCount())
        throw EInvalidGridOperation(QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs"));
    // An open cell editor's value is taken (and checked) before cell events are suppressed.
    if (View() && !updating_)
        View()->HideEditor();
    if (BeforeInsert)
        BeforeInsert(this);
    // The earlier value is kept and put back, so a caller that already suppresses cell events goes
    // on doing so.
    const bool oldSuppress = SuppressCellEvents;
    SuppressCellEvents = true;
    const int col = Col();
    const bool own = !updating_;   // a running bracket stays the caller's
    try {
        SetRowCount(TStringGridModel::RowCount() + 1);
        if (own)
            BeginUpdate();
        ShiftDown(row);
        FocusCell(col, row);
        if (own)
            EndUpdate();
    } catch (...) {
        SuppressCellEvents = oldSuppress;
        // If adding the row failed, the bracket was not yet open and EndUpdate returns at once.
        if (own)
            EndUpdate();
        throw;
    }
    // Cell events are back before the grid takes the focus and AfterInsert runs, so cells filled
    // by that hook are handled as usual.
    SuppressCellEvents = oldSuppress;
    if (refocus)
        FocusGrid(true);
    if (AfterInsert)
        AfterInsert(this);
}

void TDataGridModel::RemoveRow(int row, bool heights)
{
    const int last = TStringGridModel::RowCount() - 1;
    // The doomed row travels to the end while the others close up, then it is emptied and cut off
    // by the lower count.
    MoveRowContent(row, last, heights);
    ClearRowContent(last, 0, false);
    SetRowCount(last);
}

void TDataGridModel::DeleteLine(int row, bool refocus)
{
    if (!(DataGridOptions & dgoDeleteRow))
        return;
    try {
        if (row < FixedRows() || row >= TStringGridModel::RowCount())
            throw EInvalidGridOperation(QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs"));
        // An exception from this hook ends the deletion before any line changes; it is caught
        // below and shown.
        if (BeforeDelete)
            BeforeDelete(this);
        const int col = Col();
        const int rows = TStringGridModel::RowCount();
        // The last remaining line, or one needed for RowCountMin, is emptied instead of removed.
        // With one fixed row, 2 rows stay 2; with a minimum of 10, 10 rows stay 10 but 11 become
        // 10.
        if (rows - FixedRows() <= 1 || (rowCountMin_ > 0 && rows <= rowCountMin_)) {
            ClearRowContent(row, FixedCols(), true);
        } else {
            BeginUpdate();
            try {
                RemoveRow(row, true);
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
        }
        if (View())
            View()->InvalidateEditor();
        // The focus goes to the line above, so deleting row 5 selects row 4; the first line keeps
        // its place. Row and column are then limited to what the grid still has.
        int target = row > FixedRows() ? row - 1 : row;
        target = std::min(target, TStringGridModel::RowCount() - 1);
        FocusCell(std::min(col, ColCount() - 1), target);
        if (refocus)
            FocusGrid(true);
    } catch (const std::exception& e) {
        HandleApplicationException(e);   // shown in the message box, then the deletion ends
    }
}

void TDataGridModel::RemoveLine(int row, bool keepHeights)
{
    // Meant for calls from code: unlike DeleteLine it ignores DataGridOptions, calls no
    // BeforeDelete, leaves the focus alone and passes exceptions to the caller.
    if (row < FixedRows() || row >= TStringGridModel::RowCount())
        throw EInvalidGridOperation(QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs"));
    // An open cell editor belongs to the line as it is now: its value is taken first, and it is
    // set up again afterwards on what is there then.
    const bool reopen = !updating_ && View();
    if (reopen)
        View()->HideEditor();
    const int rows = TStringGridModel::RowCount();
    if (rows - FixedRows() <= 1 || (rowCountMin_ > 0 && rows <= rowCountMin_))
        ClearRowContent(row, FixedCols(), keepHeights);
    else
        RemoveRow(row, keepHeights);
    if (reopen)
        View()->InvalidateEditor();
}

void TDataGridModel::ClearLines()
{
    const bool own = !updating_;
    if (own)
        BeginUpdate();
    // The cursor is brought to the first line before the rows shrink, so it is not left on a row
    // about to vanish.
    FocusCell(1, 1);
    ClearAllRows();
    // One empty line remains below the fixed rows.
    SetRowCount(FixedRows() + 1);
    FocusCell(1, 1);
    if (own)
        EndUpdate();
}

void TDataGridModel::UpdateSecondLineSpan()
{
    const int first = IndexOfFieldName(u"Bezeichnung1");
    SetLeftStartSecond(first);
    int lastVisible = -1;
    for (int i = columns_->Count() - 1; i >= 0; --i) {
        const TColumn* c = columns_->Items(i);
        // A negative width or a struck-out title font marks a column as hidden, so the search from
        // the right skips it.
        if (c->Width() >= 0 && !c->Title().Font().strikeOut()) {
            lastVisible = i;
            break;
        }
    }
    // The second line ends one column before the last visible one: with Bezeichnung1 at 2 and the
    // last visible column at 6 it spans 2 to 5. If that would end left of its start, as with 2 and
    // 2, the end becomes 3.
    int right = lastVisible - 1;
    if (right < first)
        right = first + 1;
    SetRightEndSecond(right);
}

void GetLineColumnIndexes(const TDataGridModel& grid, TLineColumnIndexes& out)
{
    // Not looked up by name; -2 keeps it distinct from the -1 of a missing field. The other
    // indexes are a snapshot and must be fetched again after columns are moved, renamed, added or
    // deleted.
    out.SecondLineCol = -2;
    out.Stueck = grid.IndexOfFieldName(u"Stueck");
    out.Einheit = grid.IndexOfFieldName(u"Einheit");
    out.Bezeichnung1 = grid.IndexOfFieldName(u"Bezeichnung1");
    out.Bezeichnung2 = grid.IndexOfFieldName(u"Bezeichnung2");
    out.BestellNummer = grid.IndexOfFieldName(u"BestellNummer");
    out.Seriennummer = grid.IndexOfFieldName(u"Seriennummer");
    out.Artikelnummer = grid.IndexOfFieldName(u"Artikelnummer");
    out.Einzelbetrag = grid.IndexOfFieldName(u"Einzelbetrag");
    out.Steuer = grid.IndexOfFieldName(u"Steuer");
    out.SummeBetrag = grid.IndexOfFieldName(u"SummeBetrag");
    out.intern = grid.IndexOfFieldName(u"intern");
    out.ID_Artikel = grid.IndexOfFieldName(u"ID_Artikel");
    out.benutzer = grid.IndexOfFieldName(u"benutzer");
    // The field name has a full stop at its end, unlike the member; without it the column would
    // not be found.
    out.Pos = grid.IndexOfFieldName(u"Pos.");
    out.Rabatt = grid.IndexOfFieldName(u"Rabatt");
}
