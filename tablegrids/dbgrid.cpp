// The data-aware grid: marks, columns, data link notices, layout and scrolling.
#include "tablegrids/dbgrid.h"
#include "tablegrids/dbgridedit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "editcontrols/popupwindow.h"
#include "foundation/messagebox.h"
#include "partlines/gridcells.h"
#include "platform/db/dataset.h"
#include "tablegrids/griddatalink.h"
#include "tablegrids/inputstep.h"
#include "foundation/glyphs.h"

using dbgrids::TColumn;

namespace {

// The order matters: the constructor loads these by position, so a picture's place here is its
// index in indicators_, and the first five take a white mask while the rest take their corner
// pixel's colour.
const char* const kIndicatorNames[] = {"I_DBGARROW", "I_DBEDIT", "I_DBINSERT", "I_DBMULTIDOT", "I_DBMULTIARROW",
                                       "I_DBCHECK", "I_DBMAIN", "I_DBINDEXASC", "I_DBINDEXDESC", "I_DBINDEXNONE",
                                       "I_HDCHECK"};

} // namespace

// The shared off-screen picture of the painting code, counted by live grids.
void AcquireGridBitmap();
void ReleaseGridBitmap();

// ---------------------------------------------------------------------------
// TBookmarkList

bool TBookmarkList::Find(const db::Bookmark& bookmark, int& index)
{
    // One answer is remembered, misses included, so repeated questions about the same bookmark
    // skip the loop. A negative cacheIndex_ means nothing is remembered, so code that changes
    // bookmarks_ must also call ClearCache.
    if (cacheIndex_ >= 0 && bookmark == cacheBookmark_) {
        index = cacheIndex_;
        return cacheFound_;
    }
    db::DataSet* ds = grid_->DataLink()->dataSet();
    index = 0;
    bool found = false;
    // The loop does not stop at a hit, so with equal entries the last one is reported. On a miss
    // index stays 0, which is a valid-looking position: callers must go by the returned flag.
    for (int i = 0; i < Count(); ++i) {
        // With a dataset attached, the dataset decides whether two bookmarks mean the same record;
        // plain equality serves when there is none.
        const bool equal = ds ? ds->CompareBookmarks(bookmarks_[size_t(i)], bookmark) == 0
                              : bookmarks_[size_t(i)] == bookmark;
        if (equal) {
            index = i;
            found = true;
        }
    }
    cacheBookmark_ = bookmark;
    cacheIndex_ = index;
    cacheFound_ = found;
    return found;
}

void TBookmarkList::Clear()
{
    // An empty list returns before the repaint, so clearing it repeatedly costs nothing.
    if (bookmarks_.empty())
        return;
    bookmarks_.clear();
    captions_.clear();
    ClearCache();
    grid_->InvalidateGrid();
}

db::Bookmark TBookmarkList::CurrentRow() const
{
    // Throws while the link is inactive, and so do CurrentRowSelected and SetCurrentRowSelected,
    // which start here. With an active link but no dataset the result is an empty bookmark
    // instead.
    if (!linkActive_)
        throw db::DbError(db::ErrorKind::WrongState,
                          QStringLiteral("Operation bei geschlossener Datenmenge nicht ausführbar"));
    db::DataSet* ds = grid_->DataLink()->dataSet();
    return ds ? ds->GetBookmark() : db::Bookmark{};
}

bool TBookmarkList::CurrentRowSelected()
{
    const db::Bookmark b = CurrentRow();
    int index = 0;
    return b.isValid() && Find(b, index);
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    const db::Bookmark b = CurrentRow();
    int index = 0;
    // Find also delivers the position that the erase below uses. Leaving when the state already
    // matches prevents a double entry and means the erase runs just after a hit.
    if (!b.isValid() || Find(b, index) == value)
        return;
    if (value) {
        QString caption = QStringLiteral("Merker");
        if (grid_->OnGetBookMarkString)
            grid_->OnGetBookMarkString(caption);
        // bookmarks_ and captions_ run in parallel: entry i of one belongs to entry i of the
        // other, so both are extended and shortened together.
        bookmarks_.push_back(b);
        captions_ << caption;
    } else {
        bookmarks_.erase(bookmarks_.begin() + index);
        captions_.removeAt(index);
    }
    ClearCache();
    grid_->InvalidateRow(grid_->Row());
}

void TBookmarkList::SetLinkActive(bool value)
{
    // Marks are dropped on opening as well as on closing, so none is carried over from one active
    // period of the link to the next.
    Clear();
    linkActive_ = value;
}

// ---------------------------------------------------------------------------
// TAbstractRubberHandler

TAbstractRubberHandler::TAbstractRubberHandler(QObject* AOwner, TI_CustomDBGrid* Grid, int Option)
    : QObject(AOwner)
{
    (void)Option;
    if (Grid)
        Grid->SetRubberHandler(this);
}

// ---------------------------------------------------------------------------
// Construction

TI_CustomDBGrid::TI_CustomDBGrid(QWidget* parent) : TI_CustomGrid(parent)
{
    // Counterpart of ReleaseGridBitmap in the destructor; the two calls must stay paired for the
    // count of live grids to come out right.
    AcquireGridBitmap();
    indicators_ = std::make_unique<TImageList>();
    for (int i = 0; i < 11; ++i) {
        const QImage img = LoadGlyph(QString::fromLatin1(kIndicatorNames[i]));
        if (img.isNull()) {
            // A missing picture is replaced by a blank one of the list's size, at least 1 by 1,
            // because leaving it out would shift the index of each later picture.
            indicators_->Add(QImage(std::max(1, indicators_->Width()), std::max(1, indicators_->Height()),
                                    QImage::Format_ARGB32_Premultiplied));
            continue;
        }
        const TColor mask = i < 5 ? tcolor::clWhite : FromQColor(QColor(img.pixel(0, 0)));
        indicators_->Add(img.convertToFormat(QImage::Format_ARGB32), mask);
    }
    // Fonts, columns and data link must exist before SetOptions below, since that call can run a
    // full layout, which measures with the fonts and walks columns_ and dataLink_.
    font_.Font = font();
    font_.Color = tcolor::clWindowText;
    titleFont_ = font_;
    columns_ = std::make_unique<dbgrids::TDBGridColumns>(this);
    dataLink_ = std::make_unique<TGridDataLink>(this);
    SetGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving
                   | goEditing | goTabs);
    SetRowCount(2);
    SetColCount(2);
    // SetOptions returns at once when the value equals options_, so starting from 0 makes the
    // default options count as a change and be applied.
    options_ = 0;
    SetOptions(kDefaultDBGridOptions);
    SlideRowHeight = TI_CustomGrid::DefaultRowHeight();
    SearchLocateOptions = db::loCaseInsensitive | db::loPartialKey;
    LayoutChanged();
}

TI_CustomDBGrid::~TI_CustomDBGrid()
{
    // From here on InternalLayout returns at once, so notices raised while the grid is taken apart
    // cannot start a new layout.
    destroying_ = true;
    delete inplace_.data();
    // The link is detached while columns_ is still alive, because notices such as LinkActive walk
    // the columns. Resetting columns_ first would leave them a null pointer.
    dataLink_->SetDataSource(nullptr);
    columns_.reset();
    ReleaseGridBitmap();
}

// ---------------------------------------------------------------------------
// Properties

void TI_CustomDBGrid::SetColumns(const dbgrids::TDBGridColumns& value) { columns_->Assign(value); }

db::DataSource* TI_CustomDBGrid::DataSource() const { return dataLink_->dataSource(); }

void TI_CustomDBGrid::SetDataSource(db::DataSource* source)
{
    if (source == dataLink_->dataSource())
        return;
    // The marks are bookmarks of the old source's dataset, so they go before the link is switched
    // over.
    marks_.Clear();
    dataLink_->SetDataSource(source);
}

void TI_CustomDBGrid::SetDefaultRowHeight(int value)
{
    // With a slide font increment the given value is just the base part, kept in SlideRowHeight.
    // The row grows by the height of the enlarged first column's font plus two margins: base 18,
    // font height 20 and margin 2 give 18 + 20 + 4 = 42.
    if (SlideFontIncrement > 0 && columns_->Count() > 0) {
        SlideRowHeight = value;
        QFont f = columns_->Items(0)->Font().Font;
        f.setPointSizeF(std::max(1.0, f.pointSizeF() + SlideFontIncrement));
        value += QFontMetrics(f).height() + 2 * SlideMargin;
    }
    SetDefaultRowHeightBase(value);
    // A new row height changes how many rows fit, so the row count is taken again unless an update
    // is running.
    if (!IsUpdating())
        UpdateRowCount();
}

int TI_CustomDBGrid::FrozenCols() const
{
    // While the link is active the count is derived from the grid's fixed columns, less the
    // indicator and marker columns; otherwise the stored wish is returned.
    return dataLink_->Active() ? FixedCols() - indicatorOffset_ : frozenCols_;
}

void TI_CustomDBGrid::SetFrozenCols(int value)
{
    // From here value counts grid columns, including the indicator and marker columns. With an
    // offset of 1, asking for 2 frozen columns gives 3 fixed ones.
    value = std::max(0, value) + indicatorOffset_;
    if (dataLink_->Active() && !loading_ && ColCount() - indicatorOffset_ >= 2) {
        // At least one column stays scrollable: with 4 grid columns, a request for 5 fixed ones
        // ends at 3, and frozenCols_ is then set to what was really reached.
        SetFixedCols(std::min(value, ColCount() - 1));
        for (int c = indicatorOffset_; c < FixedCols(); ++c)
            if (c - indicatorOffset_ < columns_->Count())
                columns_->Items(c - indicatorOffset_)->TabStop = false;
        frozenCols_ = FixedCols() - indicatorOffset_;
    } else {
        // The wish is just stored here; SetColumnAttributes passes it in again during a layout,
        // when the link may be active.
        frozenCols_ = value - indicatorOffset_;
    }
}

void TI_CustomDBGrid::SetImages(TImageList* images)
{
    images_ = images;
    InvalidateGrid();
}

void TI_CustomDBGrid::SetReadOnly(bool value)
{
    // Each column's TabStop depends on whether it can be edited, so the attributes are worked out
    // again.
    readOnly_ = value;
    SetColumnAttributes();
}

void TI_CustomDBGrid::SetTitleFont(const dbgrids::TGridFont& font)
{
    titleFont_ = font;
    if (HasOpt(options_, dgTitles))
        LayoutChanged();
}

void TI_CustomDBGrid::SetGridFont(const dbgrids::TGridFont& font)
{
    font_ = font;
    // Unlike LayoutChanged, this bracket does not test updateLock_, so the new font is laid out
    // even when just that lock is held. Inside an open layout bracket it merely nests.
    BeginLayout();
    EndLayout();
}

void TI_CustomDBGrid::SetColor(TColor c)
{
    color_ = c;
    InvalidateGrid();
}

void TI_CustomDBGrid::SetFixedColor(TColor c)
{
    fixedColor_ = c;
    InvalidateGrid();
}

void TI_CustomDBGrid::SetShowRecordNumbers(bool value)
{
    showRecordNumbers_ = value;
    SetOptions(value ? options_ | Opt(dgIndicator) : options_ & ~Opt(dgIndicator));
    InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Options

void TI_CustomDBGrid::SetOptions(TDBGridOptions value)
{
    // Tested again after the rules below, because a value that differs on entry can be reduced to
    // the current options, and then nothing has to be done.
    if (value == options_)
        return;
    // The rules depend on their order: dgHighlightRow removes dgRowSelect before dgRowSelect is
    // looked at, so a value holding both keeps its editing options. dgMultiSelect likewise pushes
    // out dgMarker.
    if (HasOpt(value, dgHighlightRow))
        value &= ~Opt(dgRowSelect);
    if (HasOpt(value, dgMultiSelect))
        value &= ~Opt(dgMarker);
    TGridOptions g = 0;
    if (HasOpt(value, dgColLines))
        g |= goVertLine | goFixedVertLine;
    if (HasOpt(value, dgRowLines))
        g |= goHorzLine | goFixedHorzLine;
    if (HasOpt(value, dgColumnResize))
        g |= goColSizing | goColMoving;
    if (HasOpt(value, dgTabs))
        g |= goTabs;
    if (HasOpt(value, dgRowSelect)) {
        // Selecting whole rows excludes editing. Both editing options are removed before they are
        // tested below, so neither goEditing nor goAlwaysShowEditor is passed on.
        g |= goRowSelect;
        value &= ~(Opt(dgEditing) | Opt(dgAlwaysShowEditor));
    }
    if (HasOpt(value, dgEditing))
        g |= goEditing;
    if (HasOpt(value, dgAlwaysShowEditor))
        g |= goAlwaysShowEditor;
    if (HasOpt(value, dgRowSizing)) {
        g |= goRowSizing;
        // Row sizing implies a user row height, which keeps MeasureHeights from replacing the
        // sized height with one taken from the font.
        value |= Opt(dgUserRowHeight);
    }
    // Must come after the line options above, which may have set these two bits; flat buttons win
    // over dgColLines and dgRowLines for the fixed cells.
    if (HasOpt(value, dgFlatButtons))
        g &= ~(goFixedVertLine | goFixedHorzLine);
    if (value == options_)
        return;
    const TDBGridOptions old = options_;
    if (HasOpt(old, dgMultiSelect) && !HasOpt(value, dgMultiSelect))
        marks_.Clear();
    SetGridOptions(g);
    // Stored before LayoutChanged below, because the layout reads options_ and not the local
    // value. The old value is kept in a local for the comparison.
    options_ = value;
    SetAutoSizeOption(HasOpt(value, dgAutoSize));
    const TDBGridOptions layoutOptions = Opt(dgEditing) | Opt(dgAlwaysShowEditor) | Opt(dgTitles)
        | Opt(dgIndicator) | Opt(dgColLines) | Opt(dgRowLines) | Opt(dgRowSelect) | Opt(dgAlwaysShowSelection)
        | Opt(dgMarker) | Opt(dgTitleClicked) | Opt(dgHighlightRow) | Opt(dgCompleteLines);
    // Exclusive or leaves the bits that differ, so an option switched off asks for a layout just
    // like one switched on.
    const TDBGridOptions changed = old ^ value;
    if (changed & layoutOptions)
        LayoutChanged();
    if (changed & (Opt(dgFlatButtons) | Opt(dgAutoSize))) {
        BeginUpdate();
        if (HasOpt(changed, dgAutoSize) && RequestedScrollBars() == TScrollStyle::ssBoth)
            SetScrollBars(TScrollStyle::ssBoth);
        setFrameShape(HasOpt(value, dgFlatButtons) ? QFrame::NoFrame : QFrame::StyledPanel);
        EndUpdate();
        if (HasOpt(changed, dgAutoSize))
            LayoutChanged();
    }
}

// ---------------------------------------------------------------------------
// Layout

void TI_CustomDBGrid::BeginLayout()
{
    // Raises both locks. Calls may nest; just the outermost one opens the update of the columns,
    // and each needs its own EndLayout.
    ++updateLock_;
    if (layoutLock_ == 0)
        columns_->BeginUpdate();
    ++layoutLock_;
}

void TI_CustomDBGrid::EndLayout()
{
    if (layoutLock_ <= 0)
        return;
    try {
        // Just the outermost bracket lays out, and it does so with layoutLock_ still at 1, so a
        // LayoutChanged call made from inside returns at once instead of recursing.
        if (layoutLock_ == 1)
            InternalLayout();
    } catch (const std::exception&) {
        // laying out the columns reads no data; the columns stay as they were and the update must end below
    }
    if (layoutLock_ == 1)
        columns_->EndUpdate();
    --layoutLock_;
    EndUpdateLock();
}

void TI_CustomDBGrid::EndUpdateLock()
{
    if (updateLock_ > 0)
        --updateLock_;
    // The event waits until both locks are down, so its handler sees a finished layout and may
    // itself ask for another.
    if (updateLock_ == 0 && layoutLock_ == 0 && OnAfterEndLayout)
        OnAfterEndLayout(this);
}

void TI_CustomDBGrid::LayoutChanged()
{
    // A request made under a lock is dropped, not queued. Code that needs a layout later has to
    // use DeferLayout.
    if (updateLock_ != 0 || layoutLock_ != 0)
        return;
    BeginLayout();
    EndLayout();
}

void TI_CustomDBGrid::DeferLayout()
{
    // Several requests within one pass of the event loop end in one layout. InternalLayout clears
    // the flag too, so a layout that ran in the meantime leaves the timer nothing to do.
    if (layoutPending_)
        return;
    layoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!layoutPending_)
            return;
        layoutPending_ = false;
        // Still locked when the timer fires: the request is queued anew, because LayoutChanged
        // would drop it.
        if (updateLock_ != 0 || layoutLock_ != 0)
            DeferLayout();
        else
            LayoutChanged();
    });
}

void TI_CustomDBGrid::FieldFreed(db::Field* field)
{
    // Opens the bracket just for its locks. EndLayout is avoided on purpose of the steps below,
    // since its InternalLayout asks the columns for their fields again. A null field drops the
    // fields of all columns.
    BeginLayout();
    for (int i = 0; i < columns_->Count(); ++i)
        if (!field || columns_->Items(i)->Field() == field)
            columns_->Items(i)->DropField();
    // the layout bracket ends without the inner layout; one queued layout follows
    --layoutLock_;
    if (layoutLock_ == 0)
        columns_->EndUpdate();
    EndUpdateLock();
    DeferLayout();
}

bool TI_CustomDBGrid::ColumnsAreDefault() const
{
    return columns_->State() == dbgrids::TDBGridColumnsState::csDefault;
}

void TI_CustomDBGrid::DefineFieldMap()
{
    db::DataSet* ds = dataLink_->dataSet();
    // Stored columns decide by their own names and order which fields are mapped. Default columns
    // work the other way round: the dataset's visible fields are mapped in dataset order, and
    // InternalLayout then fits the columns to them.
    if (!ColumnsAreDefault()) {
        dataLink_->SetSparseMap(true);
        for (int i = 0; i < columns_->Count(); ++i)
            dataLink_->AddMapping(columns_->Items(i)->FieldName());
    } else if (ds) {
        dataLink_->SetSparseMap(false);
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                dataLink_->AddMapping(ds->Fields(i)->FieldName());
    }
}

void TI_CustomDBGrid::BuildVisibleColumns()
{
    visibleColumns_.clear();
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Showing())
            visibleColumns_.push_back(columns_->Items(i));
}

void TI_CustomDBGrid::InternalLayout()
{
    if (loading_ || destroying_)
        return;
    // This run satisfies a waiting DeferLayout as well.
    layoutPending_ = false;
    ++layoutRuns_;
    // stored and default columns mixed: the default ones go
    bool anyStored = false, anyDefault = false;
    for (int i = 0; i < columns_->Count(); ++i)
        (columns_->Items(i)->IsStored() ? anyStored : anyDefault) = true;
    // Counting down keeps the indexes still to be visited valid while entries are deleted.
    if (anyStored && anyDefault)
        for (int i = columns_->Count() - 1; i >= 0; --i)
            if (!columns_->Items(i)->IsStored())
                columns_->Delete(i);
    // Grid column = column index + indicatorOffset_, with an offset of 0, 1 or 2. It is set before
    // the steps below because they convert with it.
    indicatorOffset_ = (HasOpt(options_, dgIndicator) ? 1 : 0) + (HasOpt(options_, dgMarker) ? 1 : 0);
    dataLink_->ClearMapping();
    const bool active = dataLink_->Active();
    if (active)
        DefineFieldMap();
    db::DataSet* ds = dataLink_->dataSet();
    if (!ColumnsAreDefault()) {
        for (int i = 0; i < columns_->Count(); ++i) {
            columns_->Items(i)->DropField();
            columns_->Items(i)->Field();
        }
    } else {
        // default columns follow the mapped fields
        for (int i = columns_->Count() - 1; i >= 0; --i) {
            TColumn* c = columns_->Items(i);
            c->DropField();
            bool mapped = false;
            if (active && ds)
                for (int m = 0; m < dataLink_->FieldCount() && !mapped; ++m)
                    mapped = dataLink_->Fields(m)
                        && dataLink_->Fields(m)->FieldName().compare(c->FieldName(), Qt::CaseInsensitive) == 0;
            if (!mapped)
                columns_->Delete(i);
        }
        // Puts the columns in the order of the mapped fields. With fields A, B, C and columns B,
        // A: A moves from 1 to 0, B then already stands at 1, and C is added at the end as 2. The
        // minimum keeps the target inside the list when earlier mappings had no field and were
        // skipped.
        for (int m = 0; m < dataLink_->FieldCount(); ++m) {
            db::Field* f = dataLink_->Fields(m);
            if (!f)
                continue;
            int found = -1;
            for (int i = 0; i < columns_->Count() && found < 0; ++i)
                if (columns_->Items(i)->FieldName().compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                    found = i;
            if (found >= 0) {
                columns_->Move(found, std::min(m, columns_->Count() - 1));
                columns_->Items(std::min(m, columns_->Count() - 1))->SetField(f);
            } else {
                TColumn* c = columns_->AddDefault();
                c->SetField(f);
                columns_->Move(columns_->Count() - 1, std::min(m, columns_->Count() - 1));
                // A tag of -1 hides the column just when it is created here; a column found again
                // keeps its visibility.
                if (f->Tag() == -1)
                    c->SetVisible(false);
            }
        }
        // With neither columns nor fields, one default column remains so that the grid has a data
        // column to show.
        if (columns_->Count() == 0 && dataLink_->FieldCount() == 0)
            columns_->AddDefault();
    }
    BuildVisibleColumns();
    titleOffset_ = HasOpt(options_, dgTitles) ? 1 : 0;
    // Leaves room for the title row and one data row before the title row is made fixed.
    SetRowCount(std::max(RowCount(), titleOffset_ + 1));
    SetColCount(columns_->Count() + indicatorOffset_);
    // Frozen columns are left out for now; SetColumnAttributes adds them through SetFrozenCols
    // once the widths are set.
    SetFixedCols(indicatorOffset_);
    SetFixedRows(titleOffset_);
    // The heights come first because UpdateRowCount asks how many rows fit, and UpdateActive
    // follows it because the active record needs an existing row to focus.
    MeasureHeights();
    SetColumnAttributes();
    UpdateRowCount();
    UpdateActive();
    InvalidateGrid();
    if (HasOpt(options_, dgAutoSize)) {
        if (sizedColumn_ >= 0)
            AutoSizeColumns(sizedColumn_, sizedColumn_ < ColCount() - 1);
        else
            AutoSizeColumns(-1, true);
        // Takes the fitted widths back into the columns, so the next layout starts from them.
        // Hidden columns are passed over, as their grid width is the marker -1.
        for (int i = 0; i < columns_->Count(); ++i)
            if (columns_->Items(i)->Showing())
                columns_->Items(i)->SetWidth(ColWidths(i + indicatorOffset_));
    }
}

void TI_CustomDBGrid::MeasureHeights()
{
    if (!HasOpt(options_, dgUserRowHeight)) {
        // Text height plus 3, and 1 more for the row line: a font height of 16 gives 20 with row
        // lines and 19 without.
        const int h = QFontMetrics(font_.Font).height() + 3 + (HasOpt(options_, dgRowLines) ? 1 : 0);
        SetDefaultRowHeightBase(h);
    }
    if (titleOffset_ > 0) {
        // The picture is never shown; measuring tagged text needs a painter, and each title may
        // have its own font.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scratch);
        int title = 0;
        for (int i = 0; i < columns_->Count(); ++i) {
            TColumn* c = columns_->Items(i);
            p.setFont(c->Title()->Font().Font);
            QSize size;
            const QString caption = c->Title()->Caption().left(10000);
            DrawTaggedText(p, caption, QRect(0, 0, 500, 10000), false, DT_NOPREFIX, images_, size);
            // The highest title sets the height of the title row. Text 13 high gives 17; an image
            // 16 high in the same title gives 19, so 19 counts.
            int h = size.height() + (caption.isEmpty() ? 0 : 4);
            if (images_ && c->ItemIndex() != -1)
                h = std::max(h, images_->Height() + 3);
            title = std::max(title, h);
        }
        if (title == 0)
            title = QFontMetrics(titleFont_.Font).height() + 4;
        SetRowHeights(0, title);
    }
}

void TI_CustomDBGrid::SetColumnAttributes()
{
    const bool active = dataLink_->Active();
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn* c = columns_->Items(i);
        db::Field* f = c->Field();
        // Recomputed for each column from scratch, which is why SetFrozenCols comes last in this
        // method: it clears TabStop again for the frozen columns.
        c->TabStop = c->Showing() && !c->ReadOnly() && active && f && !f->Calculated() && !f->ReadOnly();
        // Hidden columns keep their grid position and get width -1, so the fixed offset between
        // column index and grid column holds.
        if (i + indicatorOffset_ < ColCount())
            SetColWidths(i + indicatorOffset_, c->Showing() ? c->Width() : -1);
    }
    // g moves on just for a column that exists, so the marker column is 1 next to an indicator and
    // 0 without one.
    int g = 0;
    if (HasOpt(options_, dgIndicator) && g < ColCount())
        SetColWidths(g++, 12);
    if (HasOpt(options_, dgMarker) && g < ColCount())
        SetColWidths(g++, 14);
    SetFrozenCols(frozenCols_);
}

// ---------------------------------------------------------------------------
// Following the dataset

void TI_CustomDBGrid::UpdateRowCount()
{
    // Changing the buffer count can bring notices that lead back here; the flag stops that
    // recursion. It is lowered after the try block, so a caught exception does not leave it set.
    if (inRowCount_)
        return;
    inRowCount_ = true;
    const int old = RowCount();
    db::DataSet* ds = dataLink_->dataSet();
    try {
        if (dataLink_->Active() && ds && !ds->IsEmpty()) {
            // The link is told how many rows fit before it is asked for its count. If 10 rows fit,
            // 3 records are reported and titles are on, the grid gets 4 rows.
            dataLink_->SetBufferCount(VisibleRowCount());
            SetRowCount(dataLink_->RecordCount() + titleOffset_);
        } else {
            SetRowCount(titleOffset_ + 1);
        }
    } catch (const std::exception&) {
        // a notice from inside the dataset's own step, which reports the error: one empty row till then
        SetRowCount(titleOffset_ + 1);
    }
    inRowCount_ = false;
    if (RowCount() != old)
        InvalidateGrid();
}

void TI_CustomDBGrid::UpdateActive()
{
    db::DataSet* ds = dataLink_->dataSet();
    if (!dataLink_->Active() || !ds)
        return;
    // Record positions in the link start at 0 below the titles: active record 3 with a title row
    // is grid row 4.
    const int newRow = dataLink_->ActiveRecord() + titleOffset_;
    if (newRow != Row()) {
        const int oldRow = Row();
        try {
            // The column is raised to the first one that is not fixed, so following the dataset
            // does not put the focus on an indicator or frozen column.
            FocusCell(std::max(Col(), FixedCols()), newRow);
        } catch (const std::exception&) {
            // a notice from inside the dataset's own step, which reports the error; the marker stays on the old row
        }
        InvalidateRow(oldRow);
        InvalidateRow(newRow);
    }
}

void TI_CustomDBGrid::UpdateScrollBar()
{
    db::DataSet* ds = dataLink_->dataSet();
    // Without record numbers the bar has five positions, 0 to 4: 0 at the start, 4 at the end, 2
    // in between. Sequenced datasets use 1 up to the record count instead.
    int mn = 0, mx = 4, page = 0, value = 0;
    if (dataLink_->Active() && ds) {
        if (ds->IsSequenced() && dataLink_->FirstRecNo() > 0) {
            mn = 1;
            // -1 means not yet counted. LinkActive and DataChanged reset it, so plain scrolling
            // does not ask the dataset for its count each time.
            if (recordCount_ < 0) {
                try {
                    recordCount_ = ds->RecordCount();
                } catch (const std::exception&) {
                    // the scroll bar only; the step that reads the records reports the error
                    recordCount_ = 1;
                }
            }
            mx = std::max(1, recordCount_);
            page = VisibleRowCount();
            const db::DataSetState st = ds->State();
            // In other states, such as Insert, the thumb stays where it was.
            value = barValue_;
            if (st == db::DataSetState::Browse || st == db::DataSetState::Edit)
                value = dataLink_->RowRecNo(dataLink_->ActiveRecord());
        } else {
            value = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
        }
    }
    // The bar* fields mirror what the bar was last given; VerticalScrollAction reads barMin_ and
    // barMax_ to interpret the thumb.
    if (mn == barMin_ && mx == barMax_ && page == barPage_ && value == barValue_)
        return;
    barMin_ = mn;
    barMax_ = mx;
    barPage_ = page;
    barValue_ = value;
    QScrollBar* bar = verticalScrollBar();
    // Keeps the values set here from being signalled as if the user had scrolled, which would move
    // the dataset again.
    const QSignalBlocker block(bar);
    bar->setRange(mn, mx);
    bar->setPageStep(std::max(1, page));
    bar->setSingleStep(1);
    bar->setValue(value);
}

void TI_CustomDBGrid::VerticalScrollAction(int action)
{
    db::DataSet* ds = dataLink_->dataSet();
    if (!HasContent() || !dataLink_->Active() || !ds)
        return;
    QScrollBar* bar = verticalScrollBar();
    InputStep([&] {
        // Leaving a new record that was not filled in cancels it instead of stepping on from it.
        // Upwards this applies just when the dataset is at its end; elsewhere Prior is called.
        const bool insertedUnchanged = ds->State() == db::DataSetState::Insert && !ds->Modified();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            if (insertedUnchanged)
                ds->Cancel();
            else
                ds->Next();
            break;
        case QAbstractSlider::SliderSingleStepSub:
            if (insertedUnchanged && ds->Eof())
                ds->Cancel();
            else
                ds->Prior();
            break;
        case QAbstractSlider::SliderPageStepAdd: ds->MoveBy(VisibleRowCount()); break;
        case QAbstractSlider::SliderPageStepSub: ds->MoveBy(-VisibleRowCount()); break;
        case QAbstractSlider::SliderToMinimum: ds->First(); break;
        case QAbstractSlider::SliderToMaximum: ds->Last(); break;
        case QAbstractSlider::SliderMove:
            // barMin_ is 1 just when UpdateScrollBar gave the bar record numbers, so the thumb
            // position can serve as one. The ends go through First and Last.
            if (ds->IsSequenced() && barMin_ == 1) {
                const int pos = bar->sliderPosition();
                if (pos <= 1)
                    ds->First();
                else if (pos >= barMax_)
                    ds->Last();
                else
                    ds->SetRecNo(pos);
            } else {
                // Five-position bar: 0 and 4 jump to the ends, 1 and 3 move a page back or ahead,
                // and 2 moves nothing.
                const int pos = bar->sliderPosition();
                if (pos <= 0)
                    ds->First();
                else if (pos >= 4)
                    ds->Last();
                else if (pos == 1)
                    ds->MoveBy(-VisibleRowCount());
                else if (pos == 3)
                    ds->MoveBy(VisibleRowCount());
            }
            break;
        default: break;
        }
    });
    UpdateScrollBar();
    // UpdateScrollBar returns early when its values are unchanged, so the thumb is put back here.
    // Dragged to 3 in the middle of the data, it returns to 2.
    bar->setSliderPosition(barValue_);
}

void TI_CustomDBGrid::LinkActive(bool Value)
{
    marks_.SetLinkActive(Value);
    if (!Value)
        HideEditor();
    recordCount_ = -1;
    // The old fields are let go before the layout, which binds the columns anew.
    for (int i = 0; i < columns_->Count(); ++i)
        columns_->Items(i)->DropField();
    LayoutChanged();
    UpdateScrollBar();
}

void TI_CustomDBGrid::DataChanged()
{
    recordCount_ = -1;
    // The row count comes first: UpdateActive focuses a row that must already exist.
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    InvalidateGrid();
    UpdateEditor(true);
}

void TI_CustomDBGrid::Scroll(int Distance)
{
    const int oldRow = Row();
    // A record below the last grid row means the row count is out of date, so it is renewed before
    // the row is focused.
    if (dataLink_->ActiveRecord() + titleOffset_ >= RowCount())
        UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    if (Distance != 0)
        UpdateEditor(true);
    if (Distance == 0)
        return;
    const int visible = VisibleRowCount();
    // Moving pixels pays off just while some old rows stay in view; larger steps, or ones under a
    // lock, repaint everything.
    if (std::abs(Distance) > visible || updateLock_ > 0) {
        InvalidateGrid();
        return;
    }
    ScrollDataRows(Distance);
    // The old focus row was moved along with the pixels. With the focus on row 10 and a distance
    // of 1, its picture is now at row 9, so rows 9 and 10 are repainted.
    InvalidateRow(oldRow - Distance);
    InvalidateRow(Row());
    if (showRecordNumbers_) {
        InvalidateCell(0, titleOffset_);
        InvalidateCell(0, RowCount() - 1);
    }
}

void TI_CustomDBGrid::EditingChanged()
{
    if (HasOpt(options_, dgIndicator))
        InvalidateCell(0, Row());
}

void TI_CustomDBGrid::RecordChanged(db::Field* field)
{
    // When the link reports a modification, the editor is left alone so that text being typed is
    // not replaced.
    if (!dataLink_->Modified())
        UpdateEditor(true);
    // No field means that the whole record may have changed.
    if (!field) {
        InvalidateGrid();
        return;
    }
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Field() == field)
            InvalidateCol(i + indicatorOffset_);
}

void TI_CustomDBGrid::LinkLayoutChanged()
{
    db::DataSet* ds = dataLink_->dataSet();
    for (int i = 0; i < columns_->Count(); ++i)
        columns_->Items(i)->DropField();
    // The fields are dropped at once even here, so none stays in use until the queued layout runs.
    if (ds && ds->ControlsDisabled()) {
        DeferLayout();
        return;
    }
    inLayout_ = true;
    LayoutChanged();
    inLayout_ = false;
}

void TI_CustomDBGrid::UpdateData()
{
    if (db::Field* f = GetSelectedField())
        f->SetText(editText_);
}

// ---------------------------------------------------------------------------
// Queries

int TI_CustomDBGrid::SelectedIndex() const
{
    // -1 stands for the indicator and marker columns and for positions past the last column.
    const int i = Col() - indicatorOffset_;
    return i >= 0 && i < columns_->Count() ? i : -1;
}

db::Field* TI_CustomDBGrid::GetSelectedField()
{
    const int i = SelectedIndex();
    return i >= 0 ? columns_->Items(i)->Field() : nullptr;
}

bool TI_CustomDBGrid::HasContent() const
{
    return columns_->Count() > 0 && dataLink_->dataSource() && dataLink_->dataSet();
}

bool TI_CustomDBGrid::TakesPartInAutoSize(int col)
{
    if (!TI_CustomGrid::TakesPartInAutoSize(col) || columns_->Count() == 0)
        return false;
    const int i = col - indicatorOffset_;
    if (i < 0 || i >= columns_->Count())
        return false;
    TColumn* c = columns_->Items(i);
    return c->Showing() && c->Resize();
}

bool TI_CustomDBGrid::CanMoveColumnTo(int col)
{
    // the image column keeps the first data position
    return col >= FixedCols() && col < ColCount() && !(ImageColumnWidth > 0 && col == indicatorOffset_);
}

bool TI_CustomDBGrid::CanSizeColumn(int col) const
{
    const int i = col - indicatorOffset_;
    // Positions outside columns_, such as the indicator, are not restricted here.
    return i < 0 || i >= columns_->Count() || columns_->Items(i)->Resize();
}

int TI_CustomDBGrid::SizingColumnAt(QPoint p) const
{
    const int c = TI_CustomGrid::SizingColumnAt(p);
    // The base class's answer stands unless no scrollable column is fully visible and the pointer
    // is in the title row with sizing allowed.
    if (c >= 0 || FixedCols() == 0 || LeftCol() >= ColCount() || VisibleColCount() > 0
        || !(GridOptions() & goColSizing) || p.y() < 0 || p.y() >= FixedHeight())
        return c;
    // the scrolled-in column alone reaches past the area: the grip before it sizes it
    const int border = CellRect(FixedCols() - 1, 0).right() + 1;
    // The grip reaches 3 px to both sides of the last fixed column's border: with the border at
    // 120, x from 117 to 123 counts.
    if (std::abs(p.x() - border) > kGripZone)
        return -1;
    return CanSizeColumn(LeftCol()) ? LeftCol() : -1;
}

void TI_CustomDBGrid::ColumnMoved(int fromIndex, int toIndex)
{
    const int from = fromIndex - indicatorOffset_, to = toIndex - indicatorOffset_;
    if (from < 0 || to < 0 || from >= columns_->Count() || to >= columns_->Count())
        return;
    columnMoveByDrag_ = true;
    // The bracket holds back layouts while the column changes place; EndLayout then runs one, and
    // the event below reports positions without the indicator offset.
    BeginLayout();
    columns_->Items(from)->SetIndex(to);
    EndLayout();
    if (OnColumnMoved)
        OnColumnMoved(this, from, to);
}

void TI_CustomDBGrid::ColWidthsChanged()
{
    if (IsUpdating() || !(dataLink_->Active() || !ColumnsAreDefault()))
        return;
    // The widths must reach the columns before EndLayout, because the layout sets the grid widths
    // from them. When this is called during a layout, the bracket merely nests and starts no
    // second one.
    BeginLayout();
    for (int i = 0; i < columns_->Count() && i + indicatorOffset_ < ColCount(); ++i)
        if (columns_->Items(i)->Showing())
            columns_->Items(i)->SetWidth(ColWidths(i + indicatorOffset_));
    EndLayout();
    UpdateEditor(false);
}

bool TI_CustomDBGrid::HighlightCell(int DataCol, int DataRow, const QString& Text, TGridDrawState State)
{
    (void)Text;
    // With multiple selection just the marks decide; the focused cell is not highlighted for being
    // focused.
    if (HasOpt(options_, dgMultiSelect))
        return RowMarked(DataRow);
    (void)DataCol;
    return (State & gdSelected) && (GridFocused() || HasOpt(options_, dgAlwaysShowSelection))
        && (updateLock_ == 0 || HasOpt(options_, dgRowSelect));
}

void TI_CustomDBGrid::DoColumnComment(int Mode, TColumn* Column)
{
    commentColumn_ = Mode == 160 && Column ? Column->Index() : -1;
    if (OnColumnComment)
        OnColumnComment(this, Mode, Column);
}

bool TI_CustomDBGrid::GridFocused() const
{
    // The in-place editor counts as part of the grid, so the highlight stays while a cell is being
    // edited.
    return hasFocus() || viewport()->hasFocus() || (inplace_ && inplace_->hasFocus());
}

void TI_CustomDBGrid::FocusCell(int col, int row)
{
    TI_CustomGrid::FocusCell(col, row);
    UpdateEditor(false);
}

void TI_CustomDBGrid::TopLeftChanged() { UpdateEditor(false); }

bool TI_CustomDBGrid::RowMarked(int dataRow)
{
    if (!HasOpt(options_, dgMultiSelect) || marks_.Count() == 0)
        return false;
    // Row to record to bookmark: a row without a record, or with a negative id, counts as
    // unmarked.
    const db::RecordPtr r = dataLink_->RowRecord(dataRow);
    if (!r || r->id < 0)
        return false;
    int index = 0;
    return marks_.Find(db::Bookmark{r->id}, index);
}

// ---------------------------------------------------------------------------
// Events of the window

void TI_CustomDBGrid::resizeEvent(QResizeEvent* event)
{
    // The base class adapts first, since the row count and page size below depend on the new area.
    TI_CustomGrid::resizeEvent(event);
    if (HasOpt(options_, dgAutoSize))
        AutoSizeColumns(-1, true);
    if (!IsUpdating()) {
        UpdateRowCount();
        UpdateActive();
        UpdateScrollBar();
    }
    InvalidateGrid();
    UpdateEditor(false);
}

void TI_CustomDBGrid::showEvent(QShowEvent* event)
{
    TI_CustomGrid::showEvent(event);
    ++updateLock_;
    --updateLock_;
    LayoutChanged();
    UpdateScrollBar();
}

void TI_CustomDBGrid::focusInEvent(QFocusEvent* event)
{
    TI_CustomGrid::focusInEvent(event);
    // back on a column that can be seen
    if (!inplace_ && dataLink_->Active() && SelectedIndex() >= 0 && ColWidths(Col()) <= 0)
        SelectColumn(Col(), 1);
    if (HasOpt(options_, dgAlwaysShowEditor) && !EditorVisible())
        ShowEditor();
    InvalidateRow(Row());
    if (rubber_)
        rubber_->FocusChanged();
}

void TI_CustomDBGrid::focusOutEvent(QFocusEvent* event)
{
    TI_CustomGrid::focusOutEvent(event);
    CloseMarksPopup();
    // Focus that goes to the grid's own editor has not left the grid, so LeaveGrid and the closing
    // steps below are skipped.
    if (inplace_ && QApplication::focusWidget() == inplace_) {
        InvalidateRow(Row());
        return;
    }
    CloseSearchBalloon();
    StopMouseSelecting();
    LeaveGrid();
    DoColumnComment(161, nullptr);
    InvalidateRow(Row());
    if (rubber_)
        rubber_->FocusChanged();
}

void TI_CustomDBGrid::changeEvent(QEvent* event)
{
    TI_CustomGrid::changeEvent(event);
    // the application deactivated: the marks pop-up closes (cancel mode)
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !PopupActivationChange(this)) {
        CloseMarksPopup();
        StopMouseSelecting();
    }
    if (event->type() == QEvent::FontChange) {
        // Just the font is replaced in both; their colours stay. The layout then measures row and
        // title heights anew.
        font_.Font = font();
        titleFont_.Font = font();
        LayoutChanged();
    }
}
