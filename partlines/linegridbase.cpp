// The line grid's base widget: extents, cell geometry, scrolling, painting and keys.
#include "partlines/linegridbase.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include "foundation/apperrors.h"
#include "partlines/inplaceeditors.h"

namespace {

// Text of the EInvalidGridOperation that SetTabStops and MoveColRow throw for an index outside the
// grid's counts.
const QString kIndexError = QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs");
// Top of the scroll bar's range. The bar does not count rows: UpdateScrollBar maps the first
// scrolling row in proportion onto 0 to 127, and ScrollBarAction maps a slider position back.
constexpr int kScrollTop = 127;
constexpr int kMaxDrawnChars = 4096;

} // namespace

int VerticalScrollBarExtent(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

// ---- construction ----

T_CustomGrid::T_CustomGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // With this attribute Qt does not erase the viewport before a paint, so paintEvent has to
    // cover every pixel of the area it is given. Paint does this either with one background fill
    // or, when the cells paint their own background, by filling the gaps around them.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setRange(0, 0);
    // actionTriggered comes before the bar takes over its new value, so ScrollBarAction works from
    // the action and sliderPosition, not from value().
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { ScrollBarAction(action); });
    // SliderNoAction reaches the default branch of ScrollBarAction. That applies the final slider
    // position after a drag whose moves were skipped because goThumbTracking is off.
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { ScrollBarAction(QAbstractSlider::SliderNoAction); });
    hoverTimer_ = new QTimer(this);
    hoverTimer_->setSingleShot(true);
    connect(hoverTimer_, &QTimer::timeout, this, [this] { RunGuarded([this] { ShowLongTextHover(); }); });

    // One editor of each kind is made here and kept for the grid's whole life. editor_ is a
    // separate pointer, and the code here takes it to be null while none of them is in use.
    secondEdit_ = new TI_InplaceSecondEdit(this);
    choiceEdit_ = new TI_InplaceChoiceEdit(this);
    gridEdit_ = new TI_InplaceGridEdit(this);
    comboEdit_ = new TI_InplaceComboEdit(this);
    floatEdit_ = new TI_InplaceFloatEdit(this);
    for (QWidget* e : {static_cast<QWidget*>(secondEdit_), static_cast<QWidget*>(choiceEdit_),
                       static_cast<QWidget*>(gridEdit_), static_cast<QWidget*>(comboEdit_),
                       static_cast<QWidget*>(floatEdit_)}) {
        // As children of the viewport the editors share the coordinates of CellRect, which is what
        // PlaceEditor is given.
        e->setParent(viewport());
        e->hide();
        // Parks the editor far left of the visible area with no height.
        e->setGeometry(-1000, 0, 10, 0);
    }
    resize(5 * 64, 5 * 24);
}

T_CustomGrid::~T_CustomGrid()
{
    // Cleared first, so that events arriving during the teardown find no editor to place, to ask
    // for focus or to hide.
    editor_ = nullptr;
    delete dragWindow_.data();
    if (model_ && model_->View() == this)
        model_->SetView(nullptr);
    // The editors go while the grid is whole; without a model they call nothing back.
    model_ = nullptr;
    // The editors are children of the viewport, which the base class destroys only after this
    // destructor and the grid's members are done. Deleting them here keeps them from outliving the
    // grid they belong to.
    delete secondEdit_;
    delete choiceEdit_;
    delete gridEdit_;
    delete comboEdit_;
    delete floatEdit_;
}

// Binds the grid to a model, or unbinds it when model is null. The view state is reset to the
// first scrolling cell, and the model's current cell becomes the anchor. The grid does not delete
// the old model.
void T_CustomGrid::SetModel(TStringGridModel* model)
{
    // The old model is released only if it still names this grid as its view; by now it may have
    // been given to another one, whose link must stay.
    if (model_ && model_->View() == this)
        model_->SetView(nullptr);
    model_ = model;
    // The Invalidate methods do nothing while this is false, so a grid without a model ignores
    // them.
    constructed_ = model_ != nullptr;
    if (!model_)
        return;
    model_->SetView(this);
    topLeft_ = {model_->FixedCols(), model_->FixedRows(), false};
    anchor_ = Current();
    // An empty list means that each column is a tab stop, see TabStops.
    tabStops_.clear();
    // InvalidateGrid compares the model's counts with these to notice that rows or columns were
    // added or removed, so they must match the new model from the start.
    knownCols_ = model_->ColCount();
    knownRows_ = model_->RowCount();
    UpdateScrollBar();
    UpdateArea(viewport()->rect());
}

// ---- geometry ----

int T_CustomGrid::ColExtent(int col) const
{
    const int w = model_->ColWidths(col);
    // A negative width marks a hidden column, which takes no room and no grid line. A width of 0
    // still takes its line: with a line width of 1 the extent is 1.
    return w < 0 ? 0 : w + gridLineWidth_;
}

int T_CustomGrid::RowExtent(int row) const { return model_->RowHeights(row) + gridLineWidth_; }

// The walks along one axis: `fixed` leading cells, then the scrolling ones from `first`.
namespace {

template <class Extent>
int AxisStart(int index, int fixed, int first, int count, int limit, Extent extent)
{
    // Answers the pixel where cell index begins, or -1 when it is out of range, scrolled away or
    // beyond limit. Example with extents of 20, fixed = 1 and first = 3: index 4 lies behind fixed
    // cell 0 and cell 3, so it starts at 40, and index 2 gives -1.
    if (index < 0 || index >= count)
        return -1;
    int at = 0;
    if (index < fixed) {
        for (int i = 0; i < index; ++i)
            at += extent(i);
        return at;
    }
    if (index < first)
        return -1;
    for (int i = 0; i < fixed; ++i)
        at += extent(i);
    for (int i = first; i < index; ++i) {
        at += extent(i);
        // Stops at the edge of the view, so a far index in a long grid costs no more steps than
        // there are cells on screen.
        if (at >= limit)
            return -1;
    }
    return at < limit ? at : -1;
}

// The largest first scrolling index whose cells up to the last still fit into `avail`.
template <class Extent>
int AxisMaxFirst(int fixed, int count, int avail, Extent extent)
{
    // Walks back from the end while the cells fit. With fixed = 1, count = 10, avail = 100 and
    // extents of 30, cells 9, 8 and 7 use 90 and cell 6 would make 120, so the answer is 7.
    int used = 0, first = count;
    while (first > fixed) {
        used += extent(first - 1);
        if (used > avail)
            break;
        --first;
    }
    // When not even the last cell fits, first is still count and the clamp turns it into the last
    // index. std::clamp needs fixed <= count - 1, so at least one scrolling cell must exist.
    return std::clamp(first, fixed, count - 1);
}

// The last cell from `first` that ends inside `limit`, starting at `start`.
template <class Extent>
int AxisLastFull(int first, int count, int start, int limit, Extent extent)
{
    // last begins one before first, so the answer is first - 1 when no cell fits whole and
    // VisibleRowCount and VisibleColCount come out as 0. With first = 3, start = 20, limit = 90
    // and extents of 30, cells 3 and 4 end at 50 and 80, cell 5 at 110, so the answer is 4.
    int at = start, last = first - 1;
    for (int i = first; i < count; ++i) {
        at += extent(i);
        if (at > limit)
            break;
        last = i;
    }
    return last;
}

// The first scrolling index that shows `index` with the least movement from `first`.
template <class Extent>
int AxisFirstShowing(int index, int first, int fixed, int avail, Extent extent)
{
    // Fixed cells are on screen at any scroll position, so they ask for no movement.
    if (index < fixed)
        return first;
    if (index < first)
        return index;
    // Collects cells backwards from index until avail is full; f ends as the smallest first index
    // that still shows index whole. For index 9, avail 100 and extents of 30 that is 7.
    int used = 0, f = index + 1;
    while (f > fixed && used + extent(f - 1) <= avail)
        used += extent(--f);
    // If index is already visible, f is not above first and first stays. If the cell alone is
    // larger than avail, f is still index + 1, and the min puts the cell itself at the start of
    // the view.
    return std::max(first, std::min(f, index));
}

} // namespace

int T_CustomGrid::FixedWidth() const
{
    int w = 0;
    for (int c = 0; c < model_->FixedCols(); ++c)
        w += ColExtent(c);
    return w;
}

int T_CustomGrid::FixedHeight() const
{
    int h = 0;
    for (int r = 0; r < model_->FixedRows(); ++r)
        h += RowExtent(r);
    return h;
}

int T_CustomGrid::ColLeft(int col) const
{
    return AxisStart(col, model_->FixedCols(), topLeft_.Col, model_->ColCount(), viewport()->width(),
                     [this](int c) { return ColExtent(c); });
}

int T_CustomGrid::RowTop(int row) const
{
    return AxisStart(row, model_->FixedRows(), topLeft_.Row, model_->RowCount(), viewport()->height(),
                     [this](int r) { return RowExtent(r); });
}

QRect T_CustomGrid::CellRect(int col, int row) const
{
    // The max keeps a negative column away from the model's widths; ColLeft then answers -1 for it
    // and the rectangle is empty. Callers test isNull() for hidden, scrolled away and out of range
    // cells alike.
    if (!model_ || model_->ColWidths(std::max(col, 0)) < 0)
        return {};
    const int x = ColLeft(col), y = RowTop(row);
    if (x < 0 || y < 0)
        return {};
    // The cell without its grid line, which lies just right of and below this rectangle. The last
    // visible cell may reach past the viewport.
    return QRect(x, y, model_->ColWidths(col), model_->RowHeights(row));
}

QRect T_CustomGrid::BoxRect(int left, int top, int right, int bottom) const
{
    // Uniting with a null rectangle changes nothing, so hidden or scrolled away cells drop out and
    // the box covers the visible part of the range.
    QRect box;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            box |= CellRect(c, r);
    return box;
}

QPoint T_CustomGrid::MouseToCell(int x, int y) const
{
    if (!model_ || x < 0 || y < 0)
        return {-1, -1};
    // Walks the cells in the order they are painted: the fixed ones, then those from first on.
    // With a fixed column of 20 and scrolling ones of 50 from column 3, x = 75 is past 20 and 70
    // and falls into column 4. A grid line counts to the cell before it, and a hidden column with
    // extent 0 is passed over.
    auto find = [](int pos, int fixed, int first, int count, int limit, auto extent) {
        int at = 0;
        for (int i = 0; i < fixed; ++i) {
            const int e = extent(i);
            if (pos < at + e)
                return i;
            at += e;
        }
        for (int i = first; i < count && at < limit; ++i) {
            const int e = extent(i);
            if (pos < at + e)
                return i;
            at += e;
        }
        return -1;
    };
    const int col = find(x, model_->FixedCols(), topLeft_.Col, model_->ColCount(), viewport()->width(),
                         [this](int c) { return ColExtent(c); });
    const int row = find(y, model_->FixedRows(), topLeft_.Row, model_->RowCount(), viewport()->height(),
                         [this](int r) { return RowExtent(r); });
    if (col < 0 || row < 0)
        return {-1, -1};
    return {col, row};
}

// The band under the normal line of a row, from column LeftStartSecond to RightEndSecond. It is
// empty unless both end columns are visible. For a cell top of 100, a default height of 18 and a
// row height of 40 it runs from 119 up to, but not including, 140.
QRect T_CustomGrid::SecondLineRect(int row, bool withScrollBar) const
{
    const QRect first = CellRect(model_->LeftStartSecond(), row);
    const QRect last = CellRect(model_->RightEndSecond(), row);
    if (first.isNull() || last.isNull())
        return {};
    const int left = first.left() - 1;
    int right = last.left() + last.width() + 1;   // exclusive
    // InvalidateCell asks for this wider area; Paint takes the band without it.
    if (withScrollBar)
        right += VerticalScrollBarExtent(this);
    const int top = first.top() + model_->DefaultRowHeight() + 1;
    const int bottom = first.top() + first.height();   // exclusive
    return QRect(left, top, right - left, bottom - top);
}

// The parts of the row's lower half beside the band: on the left from column 1 through column
// LeftStartSecond, on the right from the end of RightEndSecond to the last visible column. A part
// stays null when a column it needs is not visible.
void T_CustomGrid::SecondLineMargins(int row, QRect& leftPart, QRect& rightPart) const
{
    leftPart = rightPart = QRect();
    const int top = RowTop(row);
    if (top < 0)
        return;
    const int t = top + model_->DefaultRowHeight();
    const int b = top + model_->RowHeights(row);
    const int l1 = ColLeft(1);
    const QRect ls = CellRect(model_->LeftStartSecond(), row);
    // A QRect made of two points includes both of them, hence the - 1 on the right and bottom
    // edges.
    if (l1 >= 0 && !ls.isNull())
        leftPart = QRect(QPoint(l1, t), QPoint(ls.left() + ls.width() - 1, b - 1));
    const QRect re = CellRect(model_->RightEndSecond(), row);
    int lastRight = -1;
    // Goes backwards from the last column to the first one with a rectangle, skipping hidden
    // columns and those beyond the right edge.
    for (int c = model_->ColCount() - 1; c >= 0 && lastRight < 0; --c)
        if (const QRect r = CellRect(c, row); !r.isNull())
            lastRight = r.left() + r.width();
    if (!re.isNull() && lastRight >= 0)
        rightPart = QRect(QPoint(re.left() + re.width(), t), QPoint(lastRight - 1, b - 1));
}

void T_CustomGrid::InvalidateCell(bool secondLine, int col, int row)
{
    if (!model_ || !constructed_)
        return;
    if (secondLine) {
        QRect l, r;
        SecondLineMargins(row, l, r);
        // Null parts vanish in the union, so a row without a visible band or margins asks for no
        // paint.
        UpdateArea(SecondLineRect(row, true) | l | r);
        return;
    }
    // A negative column stands for the whole row.
    if (col < 0) {
        InvalidateRow(row);
        return;
    }
    const QRect r = CellRect(col, row);
    // The rectangle grows by the line width, as CellRect leaves out the lines that belong to the
    // cell.
    if (!r.isNull())
        UpdateArea(r.adjusted(0, 0, gridLineWidth_, gridLineWidth_));
}

void T_CustomGrid::InvalidateRow(int row)
{
    if (!model_ || !constructed_)
        return;
    const int y = RowTop(row);
    if (y >= 0)
        UpdateArea(QRect(0, y, viewport()->width(), RowExtent(row)));
}

void T_CustomGrid::InvalidateCol(int col)
{
    if (!model_ || !constructed_)
        return;
    const int x = ColLeft(col);
    if (x >= 0)
        UpdateArea(QRect(x, 0, ColExtent(col), viewport()->height()));
}

void T_CustomGrid::InvalidateGrid()
{
    if (!model_ || !constructed_)
        return;
    // Counts or extents may have changed: keep the view inside and the editor over its cell.
    if (model_->ColCount() != knownCols_ || model_->RowCount() != knownRows_) {
        const int oldCols = knownCols_, oldRows = knownRows_;
        // The known counts are renewed before SizeChanged, so an InvalidateGrid called from within
        // it does not report the same change again.
        knownCols_ = model_->ColCount();
        knownRows_ = model_->RowCount();
        SizeChanged(oldCols, oldRows);
    }
    ClampTopLeft();
    UpdateScrollBar();
    // The editor is moved only while its cell still exists; after rows or columns were removed its
    // coordinates may lie outside the counts.
    if (editor_ && inplaceCol_ >= 0 && inplaceRow_ < model_->RowCount() && inplaceCol_ < model_->ColCount())
        PlaceEditor(CellRect(inplaceCol_, inplaceRow_));
    UpdateArea(viewport()->rect());
}

int T_CustomGrid::MaxTopRow() const
{
    return AxisMaxFirst(model_->FixedRows(), model_->RowCount(), viewport()->height() - FixedHeight(),
                        [this](int r) { return RowExtent(r); });
}

int T_CustomGrid::MaxLeftCol() const
{
    return AxisMaxFirst(model_->FixedCols(), model_->ColCount(), viewport()->width() - FixedWidth(),
                        [this](int c) { return ColExtent(c); });
}

int T_CustomGrid::LastFullRow() const
{
    return AxisLastFull(topLeft_.Row, model_->RowCount(), FixedHeight(), viewport()->height(),
                        [this](int r) { return RowExtent(r); });
}

int T_CustomGrid::LastFullCol() const
{
    return AxisLastFull(topLeft_.Col, model_->ColCount(), FixedWidth(), viewport()->width(),
                        [this](int c) { return ColExtent(c); });
}

int T_CustomGrid::VisibleRowCount() const { return std::max(0, LastFullRow() - topLeft_.Row + 1); }

int T_CustomGrid::VisibleColCount() const { return std::max(0, LastFullCol() - topLeft_.Col + 1); }

// ---- top-left and scroll bar ----

void T_CustomGrid::ClampTopLeft()
{
    topLeft_.Col = std::clamp(topLeft_.Col, model_->FixedCols(), MaxLeftCol());
    topLeft_.Row = std::clamp(topLeft_.Row, model_->FixedRows(), MaxTopRow());
}

// Scrolls to the given first cell, kept between the fixed cells and the last position that still
// fills the view. An unchanged position returns early, without a repaint and without
// TopLeftChanged.
void T_CustomGrid::SetTopLeft(int col, int row)
{
    col = std::clamp(col, model_->FixedCols(), MaxLeftCol());
    row = std::clamp(row, model_->FixedRows(), MaxTopRow());
    if (col == topLeft_.Col && row == topLeft_.Row)
        return;
    const int oldRow = topLeft_.Row;
    const bool onlyRows = col == topLeft_.Col;
    topLeft_.Col = col;
    topLeft_.Row = row;
    // Rows scrolled by a few move their pixels; the rest is painted anew.
    const int fixedH = FixedHeight();
    const QRect area(0, fixedH, viewport()->width(), viewport()->height() - fixedH);
    int dy = 0;
    // Pixels can be moved only if the columns stay. dy becomes the height of the rows passed: from
    // row 3 to row 5 with extents of 20 it is -40, so the contents move up. For jumps of eight
    // rows or more dy stays 0 and the viewport is painted whole.
    if (onlyRows && std::abs(row - oldRow) < 8) {
        for (int r = std::min(row, oldRow); r < std::max(row, oldRow); ++r)
            dy += RowExtent(r);
        if (row > oldRow)
            dy = -dy;
    }
    // When the shift is as large as the scrolling area, no shown pixel could be kept.
    if (dy != 0 && std::abs(dy) < area.height())
        ScrollRows(dy, area);
    else
        UpdateArea(viewport()->rect());
    // paintEvent draws a dotted sizing line over the cells while a size is being dragged. Moved
    // pixels would carry a copy of it along, so the whole viewport is painted again.
    if (gridState_ != TGridState::gsNormal)
        viewport()->update();
    UpdateScrollBar();
    TopLeftChanged();
}

void T_CustomGrid::SetTopRow(int row) { SetTopLeft(topLeft_.Col, row); }

void T_CustomGrid::UpdateScrollBar()
{
    // Nothing is set while the grid is hidden; showEvent calls this again.
    if (!model_ || !isVisible())
        return;
    const int fixed = model_->FixedRows();
    const int maxTop = MaxTopRow();
    QScrollBar* bar = verticalScrollBar();
    // Keeps the bar's change signals from reaching its listeners while range and value are being
    // set.
    const QSignalBlocker block(bar);
    if (maxTop > fixed) {
        bar->setRange(0, kScrollTop);
        bar->setPageStep(8);
        // With one fixed row and maxTop = 11, a first row of 6 gives 5 * 127 / 10 = 63. The outer
        // test keeps the divisor above zero.
        bar->setValue((topLeft_.Row - fixed) * kScrollTop / (maxTop - fixed));
    } else {
        bar->setRange(0, 0);
        bar->setValue(0);
    }
}

void T_CustomGrid::ScrollBarAction(int action)
{
    if (!model_)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int fixed = model_->FixedRows();
    const int maxTop = MaxTopRow();
    // Steps and pages count from the real first row, not from the bar: its 128 positions are
    // rounded and cannot stand for each row of a long grid. Values outside the range are clamped
    // by SetTopLeft.
    int top = topLeft_.Row;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: ++top; break;
    case QAbstractSlider::SliderSingleStepSub: --top; break;
    case QAbstractSlider::SliderPageStepAdd: top += std::max(1, VisibleRowCount()); break;
    case QAbstractSlider::SliderPageStepSub: top -= std::max(1, VisibleRowCount()); break;
    case QAbstractSlider::SliderToMinimum: top = fixed; break;
    case QAbstractSlider::SliderToMaximum: top = maxTop; break;
    case QAbstractSlider::SliderMove:
        // Without goThumbTracking the view stays still during the drag and follows on
        // sliderReleased.
        if (!(model_->Options() & goThumbTracking))
            return;
        [[fallthrough]];
    default:
        // The reverse of UpdateScrollBar, rounded down: with fixed = 1 and maxTop = 11, position
        // 64 gives 1 + 640 / 127 = 6, and position 127 gives exactly 11.
        top = fixed + (maxTop - fixed) * bar->sliderPosition() / kScrollTop;
        break;
    }
    HideEditor();
    SetTopLeft(topLeft_.Col, top);
    // SetTopLeft returns early when the row did not change, so the bar is set here once more;
    // otherwise the slider could stay between two rows.
    UpdateScrollBar();
}

// Empty because SetTopLeft moves or repaints the rows itself; the base version would update the
// whole viewport each time the bar's value changes.
void T_CustomGrid::scrollContentsBy(int, int) {}

void T_CustomGrid::ScrollToCurrent()
{
    const int top = AxisFirstShowing(model_->Row(), topLeft_.Row, model_->FixedRows(),
                                     viewport()->height() - FixedHeight(), [this](int r) { return RowExtent(r); });
    const int left = AxisFirstShowing(model_->Col(), topLeft_.Col, model_->FixedCols(),
                                      viewport()->width() - FixedWidth(), [this](int c) { return ColExtent(c); });
    SetTopLeft(left, top);
}

// ---- options and states ----

void T_CustomGrid::SetRowHeight(int row, int height) { model_->SetRowHeight(row, height); }

// Takes the same way as a user's move: OnRowChangeQuery or SelectCell may refuse it, an index
// outside the grid throws, and Click runs at the end. SetRow does the same.
void T_CustomGrid::SetCol(int col) { FocusCell(false, col, model_->Row(), true); }

void T_CustomGrid::SetRow(int row) { FocusCell(false, model_->Col(), row, true); }

void T_CustomGrid::SetGridLineWidth(int width)
{
    gridLineWidth_ = std::max(0, width);
    InvalidateGrid();
}

void T_CustomGrid::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    setFrameShape(style == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

bool T_CustomGrid::TabStops(int col) const
{
    // Columns beyond the stored list count as tab stops, so the list needs to exist only once
    // SetTabStops has been called.
    return col < 0 || size_t(col) >= tabStops_.size() || tabStops_[size_t(col)];
}

void T_CustomGrid::SetTabStops(int col, bool value)
{
    if (col < 0 || col >= model_->ColCount())
        throw EInvalidGridOperation(kIndexError);
    if (tabStops_.size() < size_t(model_->ColCount()))
        tabStops_.resize(size_t(model_->ColCount()), 1);
    tabStops_[size_t(col)] = value;
}

void T_CustomGrid::SetOptions(TGridOptions options)
{
    model_->SetOptions(options);
    // Row selection needs the current cell in the first scrolling column and the anchor in the
    // last one. MoveColRow sets both here without scrolling, and it asks OnRowChangeQuery and
    // reports OnRowChanged as for other moves.
    if (model_->Options() & goRowSelect)
        MoveColRow(false, model_->Col(), model_->Row(), true, false);
    UpdateArea(viewport()->rect());
}

void T_CustomGrid::SetReadOnly(bool value)
{
    model_->SetReadOnly(value);
    TGridOptions o = model_->Options();
    if (value) {
        HideEditor();
        o &= ~TGridOptions(goRowSizing | goColSizing | goRowMoving | goColMoving);
    } else {
        // Sizing and column moving return only if SetUserLayout allowed them, whereas row moving
        // returns in either case. userLayout_ remembers that choice while the grid is read-only.
        if (userLayout_)
            o |= goColMoving | goColSizing | goRowSizing;
        o |= goRowMoving;
    }
    SetOptions(o);
}

void T_CustomGrid::SetUserLayout(bool value)
{
    userLayout_ = value;
    const TGridOptions layout = goRowSizing | goColSizing | goColMoving;
    SetOptions(value ? model_->Options() | layout : model_->Options() & ~layout);
}

void T_CustomGrid::SetColWidth(int col, int width) { model_->SetColWidth(col, width); }

void T_CustomGrid::SetRowCount(int value) { model_->SetRowCount(value); }

void T_CustomGrid::DeleteColumn(int col)
{
    // The column goes to the end first, so that cutting the count by one drops this column and the
    // others keep their order. DeleteRow works the same way.
    MoveColumn(col, model_->ColCount() - 1);
    model_->SetColCount(model_->ColCount() - 1);
}

void T_CustomGrid::DeleteRow(int row)
{
    MoveRow(row, model_->RowCount() - 1);
    SetRowCount(model_->RowCount() - 1);
}

bool T_CustomGrid::SelectCell(bool secondLine, int col, int row)
{
    (void)secondLine;
    return model_->SelectCell(col, row);
}

void T_CustomGrid::TopLeftChanged()
{
    // The editor does not scroll with the cells, so it is put over its cell again. If that cell
    // has scrolled out, CellRect hands PlaceEditor an empty rectangle.
    if (editor_ && inplaceCol_ >= 0)
        PlaceEditor(CellRect(inplaceCol_, inplaceRow_));
}

void T_CustomGrid::ColWidthsChanged()
{
    UpdateScrollBar();
    InvalidateGrid();
    ShowEditor();
}

void T_CustomGrid::RowHeightsChanged()
{
    if (model_->OnUserHeigth)
        model_->OnUserHeigth(model_);
    UpdateScrollBar();
    if (editor_ && inplaceCol_ >= 0)
        PlaceEditor(CellRect(model_->Col(), model_->Row()));
}

// ---- selection ----

void T_CustomGrid::FocusCell(bool secondLine, int col, int row, bool moveAnchor)
{
    // Calls can nest, as a handler run by the move may focus another cell. Only the outermost call
    // finds parking_ unset, and it alone runs EndParking, on the normal way as well as on an
    // exception.
    const bool outer = !parking_;
    parking_ = true;
    try {
        MoveColRow(secondLine, col, row, moveAnchor, true);
        ShowEditor();
    } catch (...) {
        if (outer)
            EndParking();
        throw;
    }
    if (outer)
        EndParking();
    // Runs after a refused move too, but not after an exception.
    Click();
}

bool T_CustomGrid::FocusCurrent(int col, int row, bool secondLine)
{
    FocusCell(secondLine, col, row, true);
    // MoveColRow returns silently when a move is refused, so success is read from where the model
    // stands afterwards.
    return model_->Col() == col && model_->Row() == row;
}

// The one place here that changes the current cell. OnRowChangeQuery is asked first, even for a
// move within the row and before the indexes are checked; then come the range check, which throws,
// and SelectCell, which may refuse. Until then nothing has been changed.
void T_CustomGrid::MoveColRow(bool secondLine, int col, int row, bool moveAnchor, bool show)
{
    const int oldRow = model_->Row();
    if (OnRowChangeQuery && !OnRowChangeQuery(this, oldRow, row))
        return;
    if (col < 0 || row < 0 || col >= model_->ColCount() || row >= model_->RowCount())
        throw EInvalidGridOperation(kIndexError);
    if (!SelectCell(secondLine, col, row))
        return;
    const TGridCoord old = Current();
    const bool rowSelect = model_->Options() & goRowSelect;
    model_->SetCurrentCell(col, row, secondLine && !rowSelect);
    HideEditor();
    // With goRowSelect the current cell is put in the first scrolling column; together with the
    // anchor in the last column it spans the row.
    if (rowSelect)
        model_->SetCurrentCell(model_->FixedCols(), row, false);
    if (moveAnchor) {
        anchor_ = Current();
        if (rowSelect)
            anchor_.Col = model_->ColCount() - 1;
    }
    // ScrollToCurrent reads the model's current cell, so it has to follow the changes above.
    if (show)
        ScrollToCurrent();
    if (rowSelect) {
        InvalidateRow(old.Row);
        InvalidateRow(row);
    }
    // The second line and the normal cell are separate areas, and InvalidateCell covers one of
    // them per call, so both are asked for at the old and at the new place.
    InvalidateCell(old.Second, old.Col, old.Row);
    InvalidateCell(false, old.Col, old.Row);
    const TGridCoord now = Current();
    InvalidateCell(now.Second, now.Col, now.Row);
    // OnRowChanged below also follows a move within one row; both row numbers are then equal.
    InvalidateCell(false, now.Col, now.Row);
    if (OnRowChanged)
        OnRowChanged(this, oldRow, model_->Row());
}

// ---- keys ----

void T_CustomGrid::TabMove(bool forward)
{
    const int fc = model_->FixedCols(), fr = model_->FixedRows();
    const int cols = model_->ColCount(), rows = model_->RowCount();
    int col = model_->Col(), row = model_->Row();
    const int startCol = col;
    // Steps cell by cell and wraps at the ends: with one fixed row and column, 4 columns and 3
    // rows, forward from column 3, row 2 leads to column 1, row 1. Coming back to the starting
    // column ends the search, so a grid without tab stops moves by one row and does not loop
    // forever.
    do {
        if (forward) {
            if (++col >= cols) {
                col = fc;
                if (++row >= rows)
                    row = fr;
            }
        } else if (--col < fc) {
            col = cols - 1;
            if (--row < fr)
                row = rows - 1;
        }
    } while (!TabStops(col) && col != startCol);
    FocusCell(model_->InSecondLine(), col, row, true);
}

// Turns a key into a new current cell and a new first cell. The switch only calculates and may
// leave the grid's range; the clamps below it bring the values back. key is set to 0 when the grid
// refuses it or when Escape ends a drag.
void T_CustomGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (!model_ || key == 0)
        return;
    if (!CanGridAcceptKey(key, shift)) {
        key = 0;
        return;
    }
    if (dragState_ != TGridDragState::None) {
        if (key == Qt::Key_Escape) {
            CancelDrag();
            key = 0;
        }
        // During a drag the other keys do nothing, so the cell being dragged does not change
        // underneath.
        return;
    }
    if (isRightToLeft()) {
        if (key == Qt::Key_Left)
            key = Qt::Key_Right;
        else if (key == Qt::Key_Right)
            key = Qt::Key_Left;
    }
    const bool ctrl = shift & Qt::ControlModifier;
    const bool rowSelect = model_->Options() & goRowSelect;
    const int pageRows = std::max(1, VisibleRowCount());
    const int pageCols = std::max(1, VisibleColCount());
    int col = model_->Col(), row = model_->Row();
    int left = topLeft_.Col, top = topLeft_.Row;
    bool repaintAll = false;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (shift & Qt::AltModifier)
            return;
        TabMove(key == Qt::Key_Tab && !(shift & Qt::ShiftModifier));
        return;
    case Qt::Key_Up:
        // With Ctrl the view scrolls by a row while the current cell stays where it is.
        ctrl ? --top : --row;
        break;
    case Qt::Key_Down:
        ctrl ? ++top : ++row;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        if (ctrl && !rowSelect) {
            col += pageCols;
            left += pageCols;
        } else {
            // With row selection there is no column to move to, so Right and Enter go down a row,
            // and Left goes up.
            rowSelect ? ++row : ++col;
        }
        break;
    case Qt::Key_Left:
        if (ctrl && !rowSelect) {
            col -= pageCols;
            left -= pageCols;
        } else {
            rowSelect ? --row : --col;
        }
        break;
    case Qt::Key_PageDown:
        if (ctrl) {
            row = LastFullRow();
        } else {
            // Row and first row move together, so the current cell keeps its place on screen. With
            // 10 full rows, first row 1 and current row 3 become 11 and 13.
            row += pageRows;
            top += pageRows;
            repaintAll = true;
        }
        break;
    case Qt::Key_PageUp:
        if (ctrl) {
            // Ctrl+PageUp goes to the first scrolling row on screen and Ctrl+PageDown to the last
            // one that is fully visible; neither scrolls by a page.
            row = top;
        } else {
            row -= pageRows;
            top -= pageRows;
            repaintAll = true;
        }
        break;
    case Qt::Key_Home:
        if (ctrl) {
            col = model_->FixedCols();
            row = model_->FixedRows();
            repaintAll = isRightToLeft();
        } else {
            rowSelect ? row = model_->FixedRows() : col = model_->FixedCols();
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            col = model_->ColCount() - 1;
            row = model_->RowCount() - 1;
            repaintAll = isRightToLeft();
        } else {
            rowSelect ? row = model_->RowCount() - 1 : col = model_->ColCount() - 1;
        }
        break;
    case Qt::Key_F2:
        SetEditorMode(true);
        return;
    default:
        return;
    }
    left = std::clamp(left, model_->FixedCols(), MaxLeftCol());
    top = std::clamp(top, model_->FixedRows(), MaxTopRow());
    col = std::clamp(col, model_->FixedCols(), model_->ColCount() - 1);
    row = std::clamp(row, model_->FixedRows(), model_->RowCount() - 1);
    // The view is moved before the cell. MoveColRow then scrolls only if the cell is still out of
    // sight, and a page step keeps its offset.
    if (left != topLeft_.Col || top != topLeft_.Row)
        SetTopLeft(left, top);
    if (col != model_->Col() || row != model_->Row())
        FocusCell(model_->InSecondLine(), col, row, true);
    if (repaintAll)
        UpdateArea(viewport()->rect());
}

void T_CustomGrid::KeyPress(QChar& ch)
{
    if (OnKeyPress)
        OnKeyPress(this, ch);
}

void T_CustomGrid::KeyUp(int& key, Qt::KeyboardModifiers shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

bool T_CustomGrid::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && model_) {
        auto* k = static_cast<QKeyEvent*>(event);
        // QWidget::event would use Tab to move the focus to the next widget before keyPressEvent
        // sees it. With goTabs the key goes straight to the grid.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (model_->Options() & goTabs)) {
            keyPressEvent(k);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void T_CustomGrid::keyPressEvent(QKeyEvent* event)
{
    refusedLast_ = false;   // the user works in the grid again
    if (!model_) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Keys of the number pad carry an extra modifier; without it they are treated like the main
    // ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Without goEditing a dialog keeps Enter for its default button.
    if (enter && !(model_->Options() & goEditing) && qobject_cast<QDialog*>(window())) {
        event->ignore();
        return;
    }
    event->accept();
    RunGuarded([&] {
        if (OnKeyDown)
            OnKeyDown(this, key, mods);
        KeyDown(key, mods);
        const QString text = event->text();
        // Only single characters typed without Ctrl or Alt go on to KeyPress.
        if (text.size() != 1 || (mods & (Qt::ControlModifier | Qt::AltModifier)))
            return;
        QChar ch = text[0];
        const bool backspace = ch == QChar(8);
        // Backspace passes as character 8, so it can start an edit; Tab, Enter, Escape and the
        // other control characters are held back.
        if (!backspace && ch.unicode() < 32)
            return;
        KeyPress(ch);
        // KeyPress gets the character by reference; setting it to null swallows it, and no editor
        // opens.
        if (ch.isNull())
            return;
        if ((model_->Options() & goEditing) && !(model_->Options() & goRowSelect))
            ShowEditorChar(ch);
    });
}

void T_CustomGrid::keyReleaseEvent(QKeyEvent* event)
{
    int key = event->key();
    RunGuarded([&] { KeyUp(key, event->modifiers()); });
}

// ---- painting ----

void T_CustomGrid::UpdateArea(const QRect& rect)
{
    // pendingPaint_ keeps what was asked for since the last paint, because ScrollRows has to know
    // which of the pixels it moves are out of date. paintEvent empties it.
    pendingPaint_ += rect;
    viewport()->update(rect);
}

void T_CustomGrid::ScrollRows(int dy, const QRect& area)
{
    // The shown pixels move and only the uncovered band is painted anew; areas still waiting
    // for their paint are painted at both places, wherever the window system left them.
    const QRegion moved = (pendingPaint_ & area).translated(0, dy) & area;
    viewport()->scroll(0, dy, area);
    if (!moved.isEmpty()) {
        pendingPaint_ += moved;
        viewport()->update(moved);
    }
}

void T_CustomGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    if (!model_) {
        p.fillRect(event->rect(), ToQColor(Color));
        return;
    }
    // Emptied before the cells are drawn, so an UpdateArea made by a drawing handler stays noted
    // for the next paint.
    pendingPaint_ = QRegion();
    // Rect by rect: a region clip would take every fill through the slow span path, and a
    // bounding rect of far-apart pieces (a cell and a scrolled-in band) would repaint it all.
    for (const QRect& r : event->region()) {
        p.save();
        p.setClipRect(r);
        p.setFont(font());
        Paint(p, r);
        p.restore();
    }
    if (gridState_ != TGridState::gsNormal) {
        QPen pen(ToQColor(tcolor::clNavy), 1, Qt::DotLine);
        p.setPen(pen);
        if (gridState_ == TGridState::gsColSizing)
            p.drawLine(sizingPos_, 0, sizingPos_, viewport()->height());
        else
            p.drawLine(0, sizingPos_, viewport()->width(), sizingPos_);
    }
}

void T_CustomGrid::Paint(QPainter& canvas, const QRect& area)
{
    const QColor background = ToQColor(Color);
    // Decides who clears the ground. If the cells do not paint their own, the area is filled once
    // here; otherwise the line gaps, the strip right of the last column and the part below the
    // last row are filled one by one further down.
    const bool opaqueCells = CellsPaintBackground();
    if (!opaqueCells)
        canvas.fillRect(area, background);
    const TGridOptions o = model_->Options();
    const int fr = model_->FixedRows(), fc = model_->FixedCols();
    const TGridCoord cur = Current();
    const bool focused = hasFocus() || (editor_ && editor_->hasFocus());
    const QColor lineColor = ToQColor(tcolor::clBtnShadow);
    const int w = viewport()->width(), h = viewport()->height();
    // Draws one row at height y. Rows and columns that do not touch area, lines included, are
    // skipped, so a small repaint calls DrawCell for few cells.
    auto paintRow = [&](int row, int y) {
        const int rh = model_->RowHeights(row);
        if (y > area.bottom() || y + rh + gridLineWidth_ <= area.top())
            return;
        auto paintCol = [&](int col, int x) {
            const int cw = model_->ColWidths(col);
            if (cw < 0 || x > area.right() || x + cw + gridLineWidth_ <= area.left())
                return;
            const QRect r(x, y, cw, rh);
            const bool fixed = row < fr || col < fc;
            TGridDrawState_ state = fixed ? TGridDrawState_(gdsFixed) : 0u;
            // With goRowSelect each scrolling cell of the current row is drawn as selected, but
            // only the one in the current column gets the focus state. Fixed cells get neither.
            if (!fixed && (row == cur.Row && (col == cur.Col || (o & goRowSelect))))
                state |= gdsSelected | (focused && col == cur.Col ? TGridDrawState_(gdsFocused) : 0u);
            if (DefaultDrawing && fixed && !opaqueCells)
                canvas.fillRect(r, ToQColor(FixedColor));
            DrawCell(canvas, col, row, r, state);
            if (gridLineWidth_ > 0) {
                const bool vert = fixed ? (o & goFixedVertLine) : (o & goVertLine);
                const bool horz = fixed ? (o & goFixedHorzLine) : (o & goHorzLine);
                // Where no line is wanted, its pixels still need the background, as nothing has
                // cleared them when the cells paint their own.
                if (vert || opaqueCells)
                    canvas.fillRect(QRect(x + cw, y, gridLineWidth_, rh + gridLineWidth_), vert ? lineColor : background);
                if (horz || opaqueCells)
                    canvas.fillRect(QRect(x, y + rh, cw + gridLineWidth_, gridLineWidth_), horz ? lineColor : background);
            }
        };
        int x = 0;
        for (int c = 0; c < fc && x < w; ++c) {
            paintCol(c, x);
            x += ColExtent(c);
        }
        for (int c = topLeft_.Col; c < model_->ColCount() && x < w; ++c) {
            paintCol(c, x);
            x += ColExtent(c);
        }
        if (opaqueCells && x < w)
            canvas.fillRect(QRect(x, y, w - x, std::max(0, RowExtent(row))), background);
        // Comes after the row's cells, as the band lies over their lower part. DrawCell receives
        // column -2 as the mark for the second line, so drawing handlers must expect that index.
        if (model_->UseSecondLine() && row >= fr && rh > model_->DefaultRowHeight()) {
            const QRect s = SecondLineRect(row, false);
            if (!s.isNull() && s.intersects(area)) {
                canvas.fillRect(s, ToQColor(Color));
                DrawCell(canvas, -2, row, s, 0);
            }
        }
    };
    int y = 0;
    for (int r = 0; r < fr && y < h; ++r) {
        paintRow(r, y);
        y += RowExtent(r);
    }
    for (int r = topLeft_.Row; r < model_->RowCount() && y < h; ++r) {
        paintRow(r, y);
        y += RowExtent(r);
    }
    if (opaqueCells && y < h)
        canvas.fillRect(QRect(0, y, w, h - y), background);
    // Drawn last, over the finished cells, and left out while an editor covers one. The - 1 keeps
    // the frame inside the cell, because drawRect with a pen of width 1 reaches one pixel further
    // right and down.
    if (focused && !(editor_ && inplaceCol_ >= 0) && cur.Col >= fc && cur.Row >= fr) {
        const QRect f = CellRect(cur.Col, cur.Row);
        if (!f.isNull()) {
            canvas.setPen(QPen(ToQColor(tcolor::clWindowText), 1, Qt::DotLine));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawRect(f.adjusted(0, 0, -1, -1));
        }
    }
}

void T_CustomGrid::DrawColumnDragImage(QPainter&, int, const QRect&) {}

void T_CustomGrid::DrawRowDragImage(QPainter&, int, const QRect&) {}

// ---- focus ----

bool T_CustomGrid::IsOwnEditor(const QWidget* w) const
{
    // Climbs the parents, since the focus may sit in a child widget inside an editor.
    for (; w; w = w->parentWidget())
        if (w == secondEdit_ || w == choiceEdit_ || w == gridEdit_ || w == comboEdit_ || w == floatEdit_)
            return true;
    return false;
}

void T_CustomGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!model_ || focusFromEditor_)
        return;
    InvalidateCell(false, model_->Col(), model_->Row());
    RunGuarded([this] { ShowEditor(); });
}

void T_CustomGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (!model_)
        return;
    QWidget* now = QApplication::focusWidget();
    // Moving into one of the grid's own editors does not count as leaving: Paint still shows the
    // grid as focused, and hiding the editor here would close it as soon as it is entered.
    if (IsOwnEditor(now))
        return;
    CancelDrag();
    InvalidateCell(false, model_->Col(), model_->Row());
    if (!(model_->Options() & goAlwaysShowEditor))
        RunGuarded([this] { HideEditor(); });
}

void T_CustomGrid::EditorFocusLeft(QWidget* newFocus)
{
    // A null newFocus means that no widget took the focus, and the editor stays open.
    if (!newFocus || newFocus == this || IsOwnEditor(newFocus) || !model_)
        return;
    CancelDrag();
    // The popup of a choice editor belongs to the edit in progress, so a focus change into it does
    // not close the editor.
    if (auto* choice = qobject_cast<TDCCustomChoiceEdit*>(editor_); choice && choice->IsFocusInPopup(newFocus))
        return;
    if (!(model_->Options() & goAlwaysShowEditor))
        RunGuarded([this] { HideEditor(); });
}

void T_CustomGrid::FocusGrid(bool noSetFocus)
{
    // The queued call runs from the event loop, when the grid may be gone; the QPointer is then
    // null. It takes the focus once more after the current events are done, unless an own editor
    // holds it by then. noSetFocus leaves out only the immediate call below.
    QPointer<T_CustomGrid> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible() && !self->IsOwnEditor(QApplication::focusWidget()))
                self->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    if (!noSetFocus && isVisible())
        setFocus(Qt::OtherFocusReason);
}

void T_CustomGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!model_)
        return;
    // A larger view may show more rows than are left below the first one, so the first cell is
    // pulled back to fill it. No UpdateArea is needed, as Qt repaints a resized viewport.
    ClampTopLeft();
    UpdateScrollBar();
    if (editor_ && inplaceCol_ >= 0)
        PlaceEditor(CellRect(inplaceCol_, inplaceRow_));
}

void T_CustomGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange)
        UpdateArea(viewport()->rect());
}

void T_CustomGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Makes up for the calls that UpdateScrollBar skipped while the grid was hidden.
    if (model_)
        UpdateScrollBar();
}

bool T_CustomGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        // a cell too narrow for its text shows it whole in a hint
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint cell = MouseToCell(help->pos().x(), help->pos().y());
        // A point outside the cells gives -1 and thus an empty text, which closes a hint that is
        // still open.
        const QString text = cell.x() >= 0 && cell.y() >= 0 ? CutCellText(cell.x(), cell.y()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), CellRect(cell.x(), cell.y()));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- T_DrawGrid / T_StringGrid ----

QString T_DrawGrid::GetEditMask(int col, int row)
{
    QString value;
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, value);
    return value;
}

void T_DrawGrid::DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state)
{
    if (!OnDrawCell)
        return;
    QRect r = rect;
    if (isRightToLeft())
        r.moveLeft(viewport()->width() - rect.right() - 1);
    // The painter is lent to the handler through canvas_ for the length of this call. It belongs
    // to paintEvent, so the pointer is cleared afterwards.
    canvas_ = &canvas;
    RunGuarded([&] { OnDrawCell(this, col, row, r, state); });
    canvas_ = nullptr;
}

void T_DrawGrid::TopLeftChanged()
{
    T_CustomGrid::TopLeftChanged();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void T_DrawGrid::Click()
{
    if (OnClick)
        OnClick(this);
}

void T_DrawGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void T_DrawGrid::MouseDown(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event);
}

void T_DrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    T_CustomGrid::mouseMoveEvent(event);
    if (OnMouseMove)
        RunGuarded([&] { OnMouseMove(this, event); });
}

void T_DrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    T_CustomGrid::mouseReleaseEvent(event);
    if (OnMouseUp)
        RunGuarded([&] { OnMouseUp(this, event); });
}

void T_DrawGrid::focusInEvent(QFocusEvent* event)
{
    // Read before the base handler runs, so that OnEnter is judged by how the focus arrived. A
    // return from an own editor is not reported.
    const bool fromEditor = FocusFromEditor();
    T_CustomGrid::focusInEvent(event);
    if (OnEnter && !fromEditor)
        RunGuarded([this] { OnEnter(this); });
}

void T_DrawGrid::focusOutEvent(QFocusEvent* event)
{
    T_CustomGrid::focusOutEvent(event);
    // The counterpart to OnEnter: going into an own editor is no exit, so for the handlers the
    // grid and its editors act as one control.
    if (OnExit && !IsOwnEditor(QApplication::focusWidget()))
        RunGuarded([this] { OnExit(this); });
}

void T_StringGrid::DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state)
{
    if (DefaultDrawing) {
        // No cell shows more than a screenful; a huge text is not laid out whole.
        const QString text = Model()->Cells(col, row).left(kMaxDrawnChars);
        if (!text.isEmpty()) {
            canvas.save();
            // Intersecting keeps the clip that paintEvent set for the rectangle being painted;
            // replacing it would let text run over parts that are not repainted.
            canvas.setClipRect(rect, Qt::IntersectClip);
            canvas.setPen(palette().color(QPalette::Text));
            canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            canvas.restore();
        }
    }
    // The handler of OnDrawCell comes after the default text and so can draw over it.
    T_DrawGrid::DrawCell(canvas, col, row, rect, state);
}
