// The grid base: geometry, scrolling, painting, sizing, column moves and drags.
#include "tablegrids/customgrid.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "foundation/apperrors.h"
#include "foundation/strutils.h"
#include "partlines/gridcells.h"
#include "foundation/glyphs.h"

namespace {

// The floor for automatic sizing only: AutoSizeColumns pins a column here when its share would be
// smaller. Sizing by mouse goes down to 1 pixel.
constexpr int kMinColumnWidth = 15;
// Pixels above the viewport's top edge that still count as over the titles during a column drag,
// so a pointer that slips slightly upwards keeps its target.
constexpr int kTitleBand = 11;

int ScrollBarExtent(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

} // namespace

TI_CustomGrid::TI_CustomGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    gridOptions_ = kDefaultGridOptions;
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Qt does not erase the viewport before a paint event, so what shows is only what the painting
    // code draws.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(1);
    // Vertical scrolling does not run through scrollContentsBy, which ignores dy. The bar's user
    // actions go to VerticalScrollAction instead; actionTriggered is not emitted when code calls
    // setValue.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        VerticalScrollAction(action);
    });
    // The counts come before the fixed counts, because SetFixedCols and SetFixedRows clamp to one
    // less than the current count. The other way round they would clamp against the old counts.
    SetColCount(5);
    SetRowCount(5);
    SetFixedCols(1);
    SetFixedRows(1);
}

TI_CustomGrid::~TI_CustomGrid()
{
    // The drag picture is a top-level window without a parent, so no Qt parent deletes it.
    // Deleting a null pointer is harmless when no drag ever ran.
    delete dragWindow_.data();
}

// ---------------------------------------------------------------------------
// Geometry

void TI_CustomGrid::SetColCount(int count)
{
    // Existing widths are kept and new columns get the default. fixedCols_ is clamped first, since
    // the bounds of leftCol_ and col_ come from it. Shrinking to 3 columns with 5 fixed gives
    // fixedCols_ 2 and puts leftCol_ and col_ at 2; with no columns all three become 0.
    count = std::max(0, count);
    colWidths_.resize(size_t(count), defaultColWidth_);
    fixedCols_ = std::min(fixedCols_, std::max(0, count - 1));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, count - 1));
    col_ = std::clamp(col_, std::min(fixedCols_, std::max(0, count - 1)), std::max(0, count - 1));
    UpdateHorizontalBar();
    viewport()->update();
}

void TI_CustomGrid::SetRowCount(int count)
{
    count = std::max(0, count);
    if (count == rowCount_)
        return;
    rowCount_ = count;
    fixedRows_ = std::min(fixedRows_, std::max(0, count - 1));
    if (row_ >= count)
        row_ = std::max(fixedRows_, count - 1);
    viewport()->update();
}

void TI_CustomGrid::SetFixedCols(int count)
{
    // At least one column stays scrollable when there are columns at all: asking for 9 fixed
    // columns out of 5 gives 4.
    count = std::clamp(count, 0, std::max(0, ColCount() - 1));
    fixedCols_ = count;
    if (leftCol_ < fixedCols_)
        leftCol_ = fixedCols_;
    if (col_ < fixedCols_)
        col_ = std::min(fixedCols_, std::max(0, ColCount() - 1));
    UpdateHorizontalBar();
    viewport()->update();
}

void TI_CustomGrid::SetFixedRows(int count)
{
    count = std::clamp(count, 0, std::max(0, rowCount_ - 1));
    fixedRows_ = count;
    fixedRowHeights_.resize(size_t(count), defaultRowHeight_);
    // The data area goes back to its first row on each call, even when the count is unchanged.
    topRow_ = fixedRows_;
    if (row_ < fixedRows_)
        row_ = fixedRows_;
    viewport()->update();
}

int TI_CustomGrid::VertLineWidth() const { return (gridOptions_ & goVertLine) ? 1 : 0; }

int TI_CustomGrid::HorzLineWidth() const { return (gridOptions_ & goHorzLine) ? 1 : 0; }

// The pixels a column takes up on screen, with its grid line. A negative width means no room at
// all and no line: width 60 with lines on takes 61, width 0 still takes 1 for the line, and -1
// takes 0. All horizontal positions are sums of this value, so drawing and hit testing agree.
int TI_CustomGrid::ColExtent(int c) const
{
    const int w = ColWidths(c);
    const bool line = c < fixedCols_ ? (gridOptions_ & goFixedVertLine) : (gridOptions_ & goVertLine);
    return w < 0 ? 0 : w + (line ? 1 : 0);
}

int TI_CustomGrid::ColWidths(int col) const
{
    return col >= 0 && col < ColCount() ? colWidths_[size_t(col)] : defaultColWidth_;
}

void TI_CustomGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount())
        return;
    // -1 is the lowest value let through, because ColExtent and Paint treat a negative width as a
    // column that is not there, while 0 still leaves its line.
    width = std::clamp(width, -1, 100000);
    if (colWidths_[size_t(col)] == width)
        return;
    colWidths_[size_t(col)] = width;
    UpdateHorizontalBar();
    viewport()->update();
}

int TI_CustomGrid::RowHeights(int row) const
{
    if (row >= 0 && row < fixedRows_ && row < int(fixedRowHeights_.size()))
        return fixedRowHeights_[size_t(row)];
    return defaultRowHeight_;
}

void TI_CustomGrid::SetRowHeights(int row, int height)
{
    height = std::clamp(height, 0, 10000);
    if (row >= 0 && row < fixedRows_) {
        if (int(fixedRowHeights_.size()) <= row)
            fixedRowHeights_.resize(size_t(row + 1), defaultRowHeight_);
        fixedRowHeights_[size_t(row)] = height;
    } else {
        // Data rows have no heights of their own: setting any one of them changes the common
        // height of all. Only fixed rows are stored singly.
        defaultRowHeight_ = height;
    }
    viewport()->update();
}

void TI_CustomGrid::SetDefaultRowHeightBase(int height)
{
    height = std::clamp(height, 1, 10000);
    if (height == defaultRowHeight_)
        return;
    defaultRowHeight_ = height;
    viewport()->update();
}

int TI_CustomGrid::MaxLeftCol() const
{
    // the smallest left column from which the rest fits
    const int room = viewport()->width() - FixedWidth();
    // Adds extents from the last column backwards until they exceed the room. With room 200 and
    // four columns of 61 the sums are 61, 122, 183, 244, so the third column from the end is the
    // answer. If even the last column is too wide, the loop stops at once and the last column
    // itself remains.
    int used = 0, maxLeft = ColCount() - 1;
    for (int c = ColCount() - 1; c >= fixedCols_; --c) {
        used += ColExtent(c);
        if (used > room)
            break;
        maxLeft = c;
    }
    return std::max(maxLeft, fixedCols_);
}

// The limit is the last column, not MaxLeftCol, so code can scroll further than the bar's range
// reaches. TopLeftChanged is called only when the column really changes, after leftCol_ and the
// bar are up to date.
void TI_CustomGrid::SetLeftCol(int col)
{
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, ColCount() - 1));
    if (col == leftCol_)
        return;
    leftCol_ = col;
    UpdateHorizontalBar();
    viewport()->update();
    TopLeftChanged();
}

void TI_CustomGrid::SetTopRow(int row)
{
    row = std::clamp(row, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
    if (row == topRow_)
        return;
    topRow_ = row;
    viewport()->update();
    TopLeftChanged();
}

// Moves the current cell and repaints the old and new places, without scrolling the new cell into
// view. The range starts at 0, so fixed cells are accepted too. With goRowSelect the highlight
// spans the row, hence the two row repaints.
void TI_CustomGrid::FocusCell(int col, int row)
{
    col = std::clamp(col, 0, std::max(0, ColCount() - 1));
    row = std::clamp(row, 0, std::max(0, rowCount_ - 1));
    if (col == col_ && row == row_)
        return;
    const int oldRow = row_, oldCol = col_;
    col_ = col;
    row_ = row;
    InvalidateCell(oldCol, oldRow);
    InvalidateCell(col_, row_);
    if (gridOptions_ & goRowSelect) {
        InvalidateRow(oldRow);
        InvalidateRow(row_);
    }
}

void TI_CustomGrid::SetGridOptions(TGridOptions options)
{
    if (options == gridOptions_)
        return;
    gridOptions_ = options;
    UpdateHorizontalBar();
    viewport()->update();
}

int TI_CustomGrid::FixedWidth() const
{
    int w = 0;
    for (int c = 0; c < fixedCols_; ++c)
        w += ColExtent(c);
    return w;
}

int TI_CustomGrid::FixedHeight() const
{
    int h = 0;
    for (int r = 0; r < fixedRows_; ++r)
        h += RowHeights(r) + ((gridOptions_ & goFixedHorzLine) ? 1 : 0);
    return h;
}

// The right edge of the last column that shows at least in part. It can lie beyond the viewport,
// since the loop stops only after adding the column that crosses the edge.
int TI_CustomGrid::ColumnsRight() const
{
    int x = FixedWidth();
    for (int c = leftCol_; c < ColCount(); ++c) {
        x += ColExtent(c);
        if (x >= viewport()->width())
            break;
    }
    return x;
}

// The bottom of the last row, counted from topRow_ whether or not it fits the viewport. With a
// fixed height of 18, 10 rows, topRow_ 4 and a step of 18 it is 18 + 6 * 18 = 126.
int TI_CustomGrid::RowsBottom() const
{
    return FixedHeight() + (rowCount_ - topRow_) * (defaultRowHeight_ + HorzLineWidth());
}

// The cell's rectangle without its grid lines, or a null one when the cell does not exist, is
// scrolled under the fixed part or starts beyond the viewport. With 12 pixels of fixed columns,
// leftCol_ 3 and extents of 61, column 5 starts at 12 + 2 * 61 = 134. A column of width 0 in a row
// with some height gives an empty but not null rectangle, so callers choose between isNull (not on
// screen) and isEmpty (nothing to repaint).
QRect TI_CustomGrid::CellRect(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= rowCount_)
        return {};
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_))
        return {};
    int x = 0;
    if (col < fixedCols_) {
        for (int c = 0; c < col; ++c)
            x += ColExtent(c);
    } else {
        x = FixedWidth();
        for (int c = leftCol_; c < col; ++c) {
            x += ColExtent(c);
            if (x > viewport()->width())
                return {};
        }
    }
    int y = 0;
    if (row < fixedRows_) {
        for (int r = 0; r < row; ++r)
            y += RowHeights(r) + ((gridOptions_ & goFixedHorzLine) ? 1 : 0);
    } else {
        y = FixedHeight() + (row - topRow_) * (defaultRowHeight_ + HorzLineWidth());
    }
    if (x > viewport()->width() || y > viewport()->height())
        return {};
    return QRect(x, y, std::max(0, ColWidths(col)), RowHeights(row));
}

// The reverse of CellRect. A grid line belongs to the cell on its left or above it, because the
// extents include the line. If either direction misses, both results are -1, so callers need to
// test only one of them.
QPoint TI_CustomGrid::MouseCoord(int x, int y) const
{
    int col = -1, row = -1;
    if (x >= 0) {
        int left = 0;
        for (int c = 0; c < fixedCols_ && col < 0; ++c) {
            left += ColExtent(c);
            if (x < left)
                col = c;
        }
        for (int c = leftCol_; c < ColCount() && col < 0; ++c) {
            left += ColExtent(c);
            if (x < left)
                col = c;
        }
    }
    if (y >= 0) {
        int top = 0;
        for (int r = 0; r < fixedRows_ && row < 0; ++r) {
            top += RowHeights(r) + ((gridOptions_ & goFixedHorzLine) ? 1 : 0);
            if (y < top)
                row = r;
        }
        if (row < 0) {
            const int step = defaultRowHeight_ + HorzLineWidth();
            // Data rows share one height, so a division finds the row: with top 18, step 18,
            // topRow_ 4 and y 60 it is 4 + 42 / 18 = 6. The max keeps a row height of 0 without
            // lines from dividing by zero.
            const int r = topRow_ + (y - top) / std::max(1, step);
            if (r < rowCount_)
                row = r;
        }
    }
    if (col < 0 || row < 0)
        return {-1, -1};
    return {col, row};
}

// Whole data rows that fit, at least 1. It depends on the viewport's height alone, so it can
// exceed the rows that exist.
int TI_CustomGrid::VisibleRowCount() const
{
    const int step = std::max(1, defaultRowHeight_ + HorzLineWidth());
    return std::max(1, (viewport()->height() - FixedHeight()) / step);
}

// Counts the columns from leftCol_ that fit with their lines. It is 0 when the first one is
// already too wide; LastFullyVisibleCol then falls back to leftCol_.
int TI_CustomGrid::VisibleColCount() const
{
    int x = FixedWidth(), n = 0;
    for (int c = leftCol_; c < ColCount(); ++c) {
        x += ColExtent(c);
        if (x > viewport()->width())
            break;
        ++n;
    }
    return n;
}

int TI_CustomGrid::LastFullyVisibleCol() const
{
    return std::max(leftCol_, leftCol_ + VisibleColCount() - 1);
}

void TI_CustomGrid::InvalidateCell(int col, int row)
{
    const QRect r = CellRect(col, row);
    // One pixel more on each side takes in the grid lines around the cell, which CellRect leaves
    // out.
    if (!r.isEmpty())
        viewport()->update(r.adjusted(-1, -1, 1, 1));
}

void TI_CustomGrid::InvalidateRow(int row)
{
    // Column 0 serves only to find the row's top and height; the repaint covers the full width.
    const QRect r = CellRect(0, row);
    if (!r.isEmpty())
        viewport()->update(QRect(0, r.top() - 1, viewport()->width(), r.height() + 2));
}

void TI_CustomGrid::InvalidateCol(int col)
{
    const QRect r = CellRect(col, 0);
    if (!r.isEmpty())
        viewport()->update(QRect(r.left() - 1, 0, r.width() + 2, viewport()->height()));
}

void TI_CustomGrid::InvalidateGrid() { viewport()->update(); }

void TI_CustomGrid::MoveColumn(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= ColCount() || toIndex >= ColCount())
        return;
    const int w = colWidths_[size_t(fromIndex)];
    // toIndex is the place the column has afterwards, so no correction is needed when moving
    // right. Widths A B C D with 0 to 2 become B C D, then B C A D. ColumnMoved runs when the
    // widths are already in the new order.
    colWidths_.erase(colWidths_.begin() + fromIndex);
    colWidths_.insert(colWidths_.begin() + toIndex, w);
    ColumnMoved(fromIndex, toIndex);
    viewport()->update();
}

// The bar counts columns, not pixels, and its 0 stands for the first scrollable column. With 1
// fixed column, MaxLeftCol 7 and leftCol_ 3 the range is 0 to 6 and the value 2. It must run after
// any change to widths, lines, fixed columns or viewport width.
void TI_CustomGrid::UpdateHorizontalBar()
{
    QScrollBar* bar = horizontalScrollBar();
    const int maxLeft = MaxLeftCol();
    // Without the blocker the new range or value would come back through scrollContentsBy into
    // SetLeftCol and could change leftCol_ in the middle of the update.
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, maxLeft - fixedCols_));
    bar->setPageStep(1);
    bar->setValue(leftCol_ - fixedCols_);
}

void TI_CustomGrid::scrollContentsBy(int dx, int dy)
{
    (void)dy;
    // dx only tells that the bar moved; the new column is read from the bar's value, which counts
    // from the first scrollable column.
    if (dx != 0)
        SetLeftCol(fixedCols_ + horizontalScrollBar()->value());
}

// Moves the pixels of the data rows, upwards for a positive count, and has only the uncovered
// parts drawn again. topRow_ is not touched here, so the caller must keep it in step with the
// scroll.
void TI_CustomGrid::ScrollDataRows(int rows)
{
    const int step = defaultRowHeight_ + HorzLineWidth();
    const int top = FixedHeight();
    const QRect area(0, top, viewport()->width(), viewport()->height() - top);
    if (rows == 0 || area.isEmpty())
        return;
    // When more rows move than are visible, no pixels can be reused and everything is painted.
    if (std::abs(rows) > VisibleRowCount()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(0, -rows * step, area);
    // the strip below the last whole row moves with the pixels: the rows that come into it, or
    // are moved over it, are drawn again
    const int whole = top + (VisibleRowCount() - std::max(rows, 0)) * step;
    // With step 18, top 18 and height 200, ten whole rows fit. Scrolling by 1 repaints from 18 + 9
    // * 18 = 180 down, which is the new row and the partial one; scrolling by -1 repaints from
    // 198, while scroll itself exposes the strip at the top.
    viewport()->update(QRect(0, whole, area.width(), area.bottom() + 1 - whole));
}

// ---------------------------------------------------------------------------
// Updating, auto-size, scroll bars

void TI_CustomGrid::BeginUpdate()
{
    // Calls nest: updateFlag_ stays up until the last matching EndUpdate, and AutoSizeColumns
    // returns at once while it is up. An EndUpdate too many leaves the count at 0.
    updateFlag_ = true;
    ++updateCount_;
}

void TI_CustomGrid::EndUpdate()
{
    if (updateCount_ > 0)
        --updateCount_;
    if (updateCount_ == 0)
        updateFlag_ = false;
}

void TI_CustomGrid::SetAutoSizeOption(bool on)
{
    if (autoSize_ == on)
        return;
    autoSize_ = on;
    ApplyScrollBars();
}

void TI_CustomGrid::SetScrollBars(TScrollStyle value)
{
    requestedBars_ = value;
    ApplyScrollBars();
}

// Derives the bars in use from requestedBars_, which is never altered here, so switching auto-size
// off brings the requested bars back. While auto-size is on, the columns are fitted to the width
// and the horizontal bar is dropped: ssBoth becomes ssVertical.
void TI_CustomGrid::ApplyScrollBars()
{
    TScrollStyle v = requestedBars_;
    if (autoSize_) {
        if (v == TScrollStyle::ssHorizontal)
            v = TScrollStyle::ssNone;
        else if (v == TScrollStyle::ssBoth)
            v = TScrollStyle::ssVertical;
    }
    bars_ = v;
    const bool h = v == TScrollStyle::ssHorizontal || v == TScrollStyle::ssBoth;
    const bool vert = v == TScrollStyle::ssVertical || v == TScrollStyle::ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Fits the columns to the viewport width. With col below 0 and after set, all columns that take
// part are adjustable; otherwise only those to the right of col (after) or to its left. Adjustable
// columns share the room in proportion to their widths, and col takes up what they cannot. Does
// nothing during an update or with auto-size off.
void TI_CustomGrid::AutoSizeColumns(int col, bool after)
{
    if (updateFlag_ || !autoSize_)
        return;
    // Keeps a nested call to AutoSizeColumns from starting a second pass while the widths are
    // being set below.
    BeginUpdate();
    struct Entry { int width; bool adjustable; bool keep; };
    const int n = ColCount();
    std::vector<Entry> e(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const bool side = col < 0 ? after : (after ? c > col : c < col);
        e[size_t(c)] = {std::max(0, ColWidths(c)), side && TakesPartInAutoSize(c), true};
    }
    const int extent = viewport()->width();
    const int line = VertLineWidth();
    // The width that cannot be shared out: columns that are not adjustable, plus the line of every
    // column. It is computed anew in each pass, as pinned columns join it.
    auto fixedPart = [&] {
        int w = 0;
        for (int c = 0; c < n; ++c) {
            if (!e[size_t(c)].adjustable)
                w += e[size_t(c)].width;
            w += line;
        }
        return w;
    };
    int room = 0, total = 0;
    bool colTook = false;
    for (;;) {
        room = extent - fixedPart();
        // The other columns alone overflow the viewport, so the adjustable ones shrink to the
        // minimum and col gets the rest. Viewport 300, lines of 1, col 400 wide and two adjustable
        // columns: 300 - 1 - 16 - 16 = 267.
        if (room < 0 && col >= 0 && col < n) {
            int r = extent;
            for (int c = 0; c < n; ++c) {
                if (c == col)
                    { r -= line; continue; }
                if (e[size_t(c)].adjustable)
                    e[size_t(c)].width = kMinColumnWidth;
                r -= e[size_t(c)].width + line;
            }
            e[size_t(col)].width = std::max(0, r);
            // Clearing keep marks a column that is not adjustable but still has a new width to be
            // written at the end.
            e[size_t(col)].keep = false;
            colTook = true;
            break;
        }
        total = 0;
        for (const Entry& x : e)
            if (x.adjustable)
                total += x.width;
        if (total == 0 || total == room)
            break;
        // A difference of one pixel is not worth another pass. If col is given, it takes the pixel
        // below.
        if (std::abs(total - room) == 1)
            break;
        int remRoom = room, remTotal = total;
        bool again = false;
        for (int c = 0; c < n; ++c) {
            Entry& x = e[size_t(c)];
            if (!x.adjustable)
                continue;
            const int old = x.width;
            // Dividing what is left by the old widths that are left makes the last column take the
            // exact remainder, so no rounding gap stays. Widths 100, 50, 50 with room 300: 150,
            // then 50 * 150 / 100 = 75, then 75.
            const int w = remTotal > 0 ? MulDiv(old, remRoom, remTotal) : 0;
            if (w < kMinColumnWidth) {
                // A share that is too small is pinned and the pass starts again with less room.
                // Widths 180 and 20 with room 100: 90, then 10, which is pinned to 15; the next
                // pass gives the first column 85. Each retry pins one more column, so the loop
                // ends.
                x.width = kMinColumnWidth;
                x.adjustable = false;
                x.keep = false;
                again = true;
                break;
            }
            x.width = w;
            remRoom -= w;
            remTotal -= old;
        }
        if (!again) {
            total = room;
            break;
        }
    }
    if (!colTook && total != room && col >= 0 && col < n) {
        // Reached when no column could be scaled or one pixel is over: col grows or shrinks by the
        // difference.
        e[size_t(col)].width = std::max(0, e[size_t(col)].width + room - total);
        e[size_t(col)].keep = false;
    }
    // final fit
    int over = extent;
    for (const Entry& x : e)
        over -= std::max(0, x.width);
    if (over < 0) {
        int widest = -1;
        for (int c = 0; c < n; ++c) {
            const Entry& x = e[size_t(c)];
            // Only columns this run may change can give up the excess. Among equal widths the
            // rightmost is taken, and it is left alone if the cut would bring it to the minimum or
            // below.
            if ((x.adjustable || !x.keep) && (widest < 0 || x.width >= e[size_t(widest)].width))
                widest = c;
        }
        if (widest >= 0 && e[size_t(widest)].width + over > kMinColumnWidth)
            e[size_t(widest)].width += over;
    }
    for (int c = 0; c < n; ++c)
        if (e[size_t(c)].adjustable || !e[size_t(c)].keep)
            SetColumnWidth(c, e[size_t(c)].width);
    EndUpdate();
    ColWidthsChanged();
}

// ---------------------------------------------------------------------------
// Painting

void TI_CustomGrid::DrawColumnTitle(QPainter&, int, int, const QRect&, bool, bool, bool, QSize&) {}

// Leaves the image list null, and StartDataDrag then starts nothing; a grid that wants data drags
// has to supply a picture.
void TI_CustomGrid::BuildDragImage(int, int, std::unique_ptr<TImageList>&) {}

void TI_CustomGrid::DrawCell(QPainter& painter, int, int, const QRect& rect, TGridDrawState state)
{
    painter.fillRect(rect, ToQColor((state & gdFixed) ? fixedColor_ : tcolor::clWindow));
}

void TI_CustomGrid::Paint(QPainter& painter)
{
    const int vw = viewport()->width(), vh = viewport()->height();
    const QColor fixedLine = ToQColor(tcolor::clGray), line = ToQColor(tcolor::clSilver);
    auto paintRow = [&](int row) {
        const QRect r0 = CellRect(0, row);
        // Without fixed columns, column 0 is off screen once the grid is scrolled sideways, so the
        // first scrolled column is asked as well before the row is given up.
        if (r0.isNull() && row >= fixedRows_ && CellRect(leftCol_, row).isNull())
            return;
        for (int c = 0; c < ColCount(); ++c) {
            if ((c >= fixedCols_ && c < leftCol_) || ColWidths(c) < 0)
                continue;
            const QRect r = CellRect(c, row);
            if (r.isNull())
                continue;
            if (r.left() > vw)
                break;
            // The cell is widened by a pixel for this test because its grid lines lie outside its
            // rectangle and may be the only part to be repainted.
            if (!painter.clipRegion().isEmpty() && !painter.clipRegion().intersects(r.adjusted(-1, -1, 1, 1)))
                continue;
            TGridDrawState st = 0;
            if (c < fixedCols_ || row < fixedRows_)
                st |= gdFixed;
            else if ((c == col_ || (gridOptions_ & goRowSelect)) && row == row_)
                st |= gdSelected | (hasFocus() ? unsigned(gdFocused) : 0u);
            DrawCell(painter, c, row, r, st);
            const bool fixedCell = (st & gdFixed) != 0;
            const bool vl = fixedCell ? (gridOptions_ & goFixedVertLine) : (gridOptions_ & goVertLine);
            const bool hl = fixedCell ? (gridOptions_ & goFixedHorzLine) : (gridOptions_ & goHorzLine);
            painter.setPen(fixedCell ? fixedLine : line);
            if (vl)
                painter.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + (hl ? 1 : 0));
            if (hl)
                painter.drawLine(r.left(), r.bottom() + 1, r.right() + (vl ? 1 : 0), r.bottom() + 1);
        }
    };
    for (int r = 0; r < fixedRows_; ++r)
        paintRow(r);
    for (int r = topRow_; r < rowCount_; ++r) {
        const QRect rr = CellRect(0, r);
        // Rows are placed downwards, so the first one without a rectangle ends the loop.
        if (rr.isNull() && CellRect(leftCol_, r).isNull())
            break;
        paintRow(r);
    }
    (void)vh;
}

void TI_CustomGrid::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    Paint(painter);
}

// ---------------------------------------------------------------------------
// Mouse, keys, focus

bool TI_CustomGrid::viewportEvent(QEvent* event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

int TI_CustomGrid::SizingColumnAt(QPoint p) const
{
    if (!(gridOptions_ & goColSizing) || p.y() < 0 || p.y() >= FixedHeight())
        return -1;
    for (int c = 0; c < ColCount(); ++c) {
        const QRect r = CellRect(c, 0);
        if (r.isNull())
            continue;
        const int border = r.right() + 1;
        // The first border within reach decides: if that column may not be sized, the answer is -1
        // and the next border is not tried. Borders of fixed columns are passed over.
        if (std::abs(p.x() - border) <= kGripZone && c >= fixedCols_)
            return CanSizeColumn(c) ? c : -1;
    }
    return -1;
}

void TI_CustomGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        mouseDownPoint_ = p;
        pressedTitleCol_ = -1;
    }
    if (dragState_ != DragState::None || event->button() != Qt::LeftButton)
        return;
    // The grip is tested before the title, so a press near a border sizes the column and cannot
    // begin a column move.
    if (int c = SizingColumnAt(p); c >= 0) {
        sizingCol_ = c;
        sizingStartX_ = p.x();
        sizingStartWidth_ = ColWidths(c);
        return;
    }
    // The press only marks the title; the move starts when the pointer travels (mouseMoveEvent).
    const QPoint cell = MouseCoord(p.x(), p.y());
    if ((gridOptions_ & goColMoving) && cell.y() >= 0 && cell.y() < fixedRows_ && cell.x() >= fixedCols_)
        pressedTitleCol_ = cell.x();
}

void TI_CustomGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (sizingCol_ >= 0) {
        // The width is worked out from the press, not from the last move, so clamping does not add
        // up: pressed at 200 with width 80, a pointer at 170 gives 50.
        SetColWidths(sizingCol_, std::max(1, sizingStartWidth_ + p.x() - sizingStartX_));
        return;
    }
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    switch (dragState_) {
    case DragState::Column:
        if (!leftHeld) {
            // the release went elsewhere: end as a release does
            EndDrag(true);
            return;
        }
        ColumnDragMove(p);
        return;
    case DragState::Data:
        if (!leftHeld) {
            CancelDrag();
            return;
        }
        DataDragMove(p);
        return;
    case DragState::Platform:
        return;
    case DragState::None:
        break;
    }
    const bool pressHeld = mouseDownPoint_.x() >= 0 && leftHeld;
    const int dx = std::abs(p.x() - mouseDownPoint_.x()), dy = std::abs(p.y() - mouseDownPoint_.y());
    if (pressedTitleCol_ >= 0) {
        if (!leftHeld) {
            pressedTitleCol_ = -1;
        } else if (dx > kColumnMoveDistance || dy > kColumnMoveDistance) {
            const int col = pressedTitleCol_;
            pressedTitleCol_ = -1;
            // The drag starts from the press point, so the picture hangs where the title was
            // gripped, and is then moved at once to the present position.
            StartColumnDrag(col, mouseDownPoint_);
            ColumnDragMove(p);
            return;
        }
    }
    viewport()->setCursor(SizingColumnAt(p) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    // rows are dragged from data cells, never from a title
    const bool pressedOnTitle = MouseCoord(mouseDownPoint_.x(), mouseDownPoint_.y()).y() < fixedRows_;
    if (!dataDragStarted_ && DataDraggingEnabled && pressHeld && !pressedOnTitle
        && !(event->modifiers() & Qt::ControlModifier) && (dx > 3 || dy > 3))
        StartDataDrag(p);
}

void TI_CustomGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (sizingCol_ >= 0) {
        sizingCol_ = -1;
        ColWidthsChanged();
        if (autoSize_)
            AutoSizeColumns(-1, true);
        return;
    }
    pressedTitleCol_ = -1;
    if (dragState_ == DragState::Column) {
        EndDrag(true);
        return;
    }
    if (dragState_ == DragState::Data) {
        const bool acc = accept_;
        // The drag is ended before the drop handler runs, so the handler works without the mouse
        // grab, the key filter and the picture. OnDragOverCancel follows whether or not the drop
        // was accepted.
        EndDrag(false);
        QWidget* c = aControl_.data();
        if (acc && OnDragDropData)
            OnDragDropData(accept_, c, data_, viewport()->mapToGlobal(p));
        accept_ = false;
        dataDragStarted_ = false;
        if (OnDragOverCancel)
            OnDragOverCancel(c);
        aControl_ = c;
        viewport()->unsetCursor();
        return;
    }
    mouseDownPoint_ = {-1, -1};
}

void TI_CustomGrid::keyPressEvent(QKeyEvent* event)
{
    if (dragState_ == DragState::Column || dragState_ == DragState::Data) {
        if (event->key() == Qt::Key_Escape)
            EscapeDrag();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TI_CustomGrid::EscapeDrag()
{
    // EndDrag sets sourceCol_ to -1, so the column to repaint is remembered first.
    const int src = sourceCol_;
    targetCol_ = -1;
    EndDrag(false);
    accept_ = false;
    dataDragStarted_ = false;
    viewport()->unsetCursor();
    InvalidateCell(src, 0);
}

// Ends whatever is running when the grid loses focus or is hidden. A column drag ends like a
// release and still moves the column to its current target; a data drag ends without a drop. Only
// Esc, through EscapeDrag, abandons a column move.
void TI_CustomGrid::CancelDrag()
{
    if (dragState_ == DragState::Column) {
        EndDrag(true);
    } else if (dragState_ == DragState::Data) {
        EndDrag(false);
        accept_ = false;
        dataDragStarted_ = false;
        viewport()->unsetCursor();
    }
    pressedTitleCol_ = -1;
    sizingCol_ = -1;
}

void TI_CustomGrid::focusOutEvent(QFocusEvent* event)
{
    CancelDrag();
    QAbstractScrollArea::focusOutEvent(event);
}

void TI_CustomGrid::hideEvent(QHideEvent* event)
{
    CancelDrag();
    QAbstractScrollArea::hideEvent(event);
}

// While a drag runs every key of the application comes here first: Esc ends
// the drag, the others are swallowed (no window's own key handling sees them).
bool TI_CustomGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (dragState_ == DragState::Column || dragState_ == DragState::Data) {
        switch (event->type()) {
        // Accepting the override stops Qt from firing a shortcut for the key; it then arrives as
        // an ordinary KeyPress and is dealt with below.
        case QEvent::ShortcutOverride:
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                EscapeDrag();
            return true;
        case QEvent::KeyRelease:
            return true;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TI_CustomGrid::CaptureDragInput()
{
    // the viewport receives the grid's mouse events; a grab on the scroll area would lose them
    viewport()->grabMouse();
    // The filter on the application catches keys whatever window has the focus. EndDrag removes it
    // and releases the mouse, so each capture has to end there.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void TI_CustomGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The bar's range depends on how many columns fit the viewport's width.
    UpdateHorizontalBar();
}

// ---------------------------------------------------------------------------
// Column drag

void TI_CustomGrid::ShowDragPicture(const TImageList& images, QPoint hotSpot, QPoint screenPos)
{
    if (!dragWindow_) {
        dragWindow_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        dragWindow_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Activating the picture could take the focus from the grid, and focusOutEvent ends a
        // running drag.
        dragWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    dragWindow_->setPixmap(QPixmap::fromImage(images.Image(0)));
    dragWindow_->resize(images.Width(), images.Height());
    dragHotSpot_ = hotSpot;
    // Placed before it is shown, and after the hot spot is stored, so it does not flash up at the
    // place of the previous drag.
    MoveDragPicture(screenPos);
    dragWindow_->show();
}

void TI_CustomGrid::MoveDragPicture(QPoint screenPos)
{
    if (dragWindow_)
        dragWindow_->move(screenPos - dragHotSpot_);
}

void TI_CustomGrid::StartColumnDrag(int col, QPoint pos)
{
    QToolTip::hideText();
    // With target and source equal, a release before any real move changes nothing.
    sourceCol_ = targetCol_ = col;
    const QRect cell = CellRect(col, 0);
    // At least one pixel each way, as a QImage of size 0 is null and cannot be painted on.
    const int w = std::max(1, ColWidths(col)), h = std::max(1, RowHeights(0));
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(ToQColor(fixedColor_));
    {
        // The inner block ends the painter before the picture is handed to the image list.
        QPainter p(&picture);
        QSize size;
        DrawColumnTitle(p, DataColumnOf(col), 0, QRect(0, 0, w, h), false, true, true, size);
        DrawButtonFrame(p, QRect(0, 0, w, h), DragImageFrameStyle(), tcolor::clBtnShadow, 0);
    }
    dragImages_ = std::make_unique<TImageList>(w, h);
    dragImages_->Add(picture, tcolor::clNone);
    CreateDropArrows(arrows_, viewport());
    arrows_.Direction = 2;
    arrows_.Origin = DataColumnOf(col);
    arrows_.Target = arrows_.Origin;
    // Set before the input is captured, since eventFilter acts only while a drag state is set.
    dragState_ = DragState::Column;
    CaptureDragInput();
    // The offset of the press within the title becomes the hot spot: a press at (150, 9) on a cell
    // starting at (134, 0) gives (16, 9).
    ShowDragPicture(*dragImages_, pos - cell.topLeft(), viewport()->mapToGlobal(pos));
}

void TI_CustomGrid::ScrollOneColumn(int direction)
{
    if (dragWindow_)
        dragWindow_->hide();
    SetLeftCol(leftCol_ + direction);
    // repaint draws at once, unlike update, so the columns stand in their new places before the
    // picture comes back.
    viewport()->repaint();
    if (dragWindow_)
        dragWindow_->show();
}

// Follows the pointer: finds the target column, scrolls one column at an edge and puts the drop
// arrows at the target. Scrolling depends on further mouse moves; no timer drives it.
void TI_CustomGrid::ColumnDragMove(QPoint pos)
{
    MoveDragPicture(viewport()->mapToGlobal(pos));
    const bool overTitle = pos.y() >= -kTitleBand && pos.y() < FixedHeight();
    auto hideArrows = [&] {
        if (arrows_.Shown)
            UpdateDropArrows(arrows_);
    };
    if (!overTitle) {
        hideArrows();
        // No target: EndDrag moves only to a column at or after fixedCols_, so a release away from
        // the titles leaves the order as it is.
        targetCol_ = -1;
        return;
    }
    const int edge = ScrollBarExtent(this);
    const int cellRight = viewport()->width();
    int target;
    const bool inEdge = pos.x() >= cellRight - edge;
    if (inEdge)
        target = LastFullyVisibleCol();
    else if (pos.x() < FixedWidth())
        target = leftCol_;
    else {
        // Row 0 is asked for rather than the pointer's own y, which may lie above the viewport.
        // Right of the last column, the last one is the target.
        target = MouseCoord(pos.x(), 0).x();
        if (target < 0)
            target = ColCount() - 1;
    }
    // every move at an edge scrolls one column, until the last (or first) one shows
    if (pos.x() < FixedWidth() && leftCol_ > fixedCols_) {
        ScrollOneColumn(-1);
        target = leftCol_;
    } else if (target == LastFullyVisibleCol() && target < ColCount() - 1
               && pos.x() > CellRect(target, 0).right()) {
        ScrollOneColumn(1);
        target = LastFullyVisibleCol();
    } else if (target == targetCol_ && inEdge && ColWidths(target) > cellRight - FixedWidth()
               && target < ColCount() - 1) {
        ScrollOneColumn(1);
        target = leftCol_;
    }
    targetCol_ = target;
    // The arrows are taken down while arrows_ still holds the old target and rectangle; only then
    // are the fields changed.
    hideArrows();
    arrows_.Target = DataColumnOf(targetCol_);
    arrows_.Origin = DataColumnOf(sourceCol_);
    arrows_.CellRect = CellRect(targetCol_, 0);
    arrows_.After = false;
    if (targetCol_ != sourceCol_ && !arrows_.CellRect.isNull())
        UpdateDropArrows(arrows_);
}

// The common end of both kinds of drag: it takes down picture, arrows, grab and key filter, then
// moves the column if asked. accept_ and dataDragStarted_ are left to the callers.
void TI_CustomGrid::EndDrag(bool apply)
{
    const DragState was = dragState_;
    // Cleared before anything else, so that a CancelDrag set off by the steps below finds no drag
    // and does not end it twice.
    dragState_ = DragState::None;
    if (dragWindow_)
        dragWindow_->hide();
    dragImages_.reset();
    if (arrows_.Shown)
        UpdateDropArrows(arrows_);
    if (QWidget::mouseGrabber() == viewport())
        viewport()->releaseMouse();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (was == DragState::Column && apply && targetCol_ >= fixedCols_ && targetCol_ != sourceCol_) {
        // The move runs after the input is released. An exception is shown here because it must
        // not travel out through Qt's event handling.
        try {
            if (CanMoveColumnTo(targetCol_))
                MoveColumn(sourceCol_, targetCol_);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
    if (was == DragState::Column)
        InvalidateCell(sourceCol_, 0);
    sourceCol_ = targetCol_ = -1;
}

// ---------------------------------------------------------------------------
// Data drag

void TI_CustomGrid::StartDataDrag(QPoint pos)
{
    // The row dragged is the one pressed on; the pointer has already travelled more than 3 pixels
    // and may be over another.
    const QPoint start = mouseDownPoint_.x() >= 0 ? mouseDownPoint_ : pos;
    const QPoint cell = MouseCoord(start.x(), start.y());
    QToolTip::hideText();
    std::unique_ptr<TImageList> images;
    BuildDragImage(cell.x(), cell.y(), images);
    // Without a picture no state is set, so the grid stays out of drag mode and the next move with
    // the button held tries again.
    if (!images || images->Count() == 0)
        return;
    dragImages_ = std::move(images);
    dataDragStarted_ = true;
    accept_ = false;
    dragState_ = DragState::Data;
    CaptureDragInput();
    ShowDragPicture(*dragImages_, QPoint(2, 8), viewport()->mapToGlobal(pos));
}

void TI_CustomGrid::DataDragMove(QPoint pos)
{
    QToolTip::hideText();
    const QPoint screen = viewport()->mapToGlobal(pos);
    MoveDragPicture(screen);
    if (!OnDragOverData) {
        accept_ = false;
        return;
    }
    QWidget* previous = aControl_.data();
    QWidget* control = previous;
    OnDragOverData(accept_, control, data_, screen);
    aControl_ = control;
    // When the handler names another control, the one left behind is told, so that it can drop any
    // mark it shows.
    if (control != previous && OnDragOverCancel)
        OnDragOverCancel(previous);
    if (accept_) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        if (OnDragOverCancel) {
            QWidget* c = aControl_.data();
            OnDragOverCancel(c);
        }
        viewport()->unsetCursor();
    }
}

// ---------------------------------------------------------------------------
// Multi-line titles

void TI_CustomGrid::DrawMultiLineTitle(QPainter& canvas, const QRect& rect, const QString& text, QSize& size,
                                       bool ellipsis, bool paint, int alignment)
{
    // pieces at CR LF, or at "#/" (a line-break tag followed at once by a tag)
    QStringList pieces;
    // With ab/#/cd the # is at 3: the piece is ab, and the next one starts at 4 and keeps its
    // slash, giving /cd. The text after the last break is always added, so an empty title still
    // gives one piece.
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            pieces << text.mid(start, i - start);
            start = i + 2;
            ++i;
        } else if (text[i] == u'#' && i + 1 < text.size() && text[i + 1] == u'/' && i > 0 && text[i - 1] == u'/') {
            pieces << text.mid(start, i - 1 - start);   // without the "/#"
            start = i + 1;                               // the following tag begins the next piece
        }
    }
    pieces << text.mid(start);
    const unsigned format = DT_NOPREFIX | (ellipsis ? DT_END_ELLIPSIS : 0u);
    int y = rect.top();
    size = QSize(0, 0);
    for (const QString& piece : pieces) {
        QSize ps;
        // This first call only measures. The width is needed to place the piece and the height to
        // step down to the next one.
        DrawTaggedText(canvas, piece, rect, false, format, nullptr, ps);
        // Alignment 2 centres, any other value sets the piece to the right: 40 pixels in a width
        // of 100 start at 30 or at 60. A piece wider than the rectangle starts at its left edge.
        int left = alignment == 2 ? (rect.left() + rect.right() + 1 - ps.width()) / 2 : rect.right() + 1 - ps.width();
        left = std::max(left, rect.left());
        if (paint) {
            QSize drawn;
            DrawTaggedText(canvas, piece, QRect(left, y, rect.right() + 1 - left, rect.bottom() + 1 - y), true,
                           format, nullptr, drawn);
        }
        y += ps.height();
        // size ends as the widest piece by the sum of the heights, also when paint is false, so a
        // caller can measure a title without drawing it.
        size.setWidth(std::max(size.width(), ps.width()));
        size.setHeight(size.height() + ps.height());
    }
}
