// Mouse, sizing, column fitting, row and column dragging, wheel and the long-text hover.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "foundation/apperrors.h"
#include "foundation/strutils.h"
#include "partlines/inplaceeditors.h"
#include "partlines/linegridbase.h"

// Fits column widths to the viewport and turns mouse events into sizing, selecting, editing,
// dragging and hovering on the grid. A press first looks for a grid line to size, then for a cell,
// and the state it leaves in gridState_ or dragState_ decides what later moves and the release do.
// While sizing, only sizingPos_ follows the pointer, and the model gets the new size on release. A
// drag likewise collects a target in movePos_ and moves the row or column when it ends. The column
// fit is a free function working on plain numbers, and the method of the same name feeds it from
// the grid and writes the changes back.
int VerticalScrollBarExtent(const QWidget* w);

namespace {

// Smallest width the fit gives a column it may adjust, and the average that must remain to the
// right when a column is dragged wider. The dragged column itself is not held to it.
constexpr int kMinColumnWidth = 15;
// Full width of the zone around a grid line: halved, it gives 3 pixels on either side.
constexpr int kSizingZone = 7;
constexpr int kDragMargin = 11;
constexpr int kRowPictureWidth = 250;

} // namespace

// ---- column fit ----

std::vector<int> AdjustColumnWidths(const TColumnFitInput& in, int index, bool rightSide)
{
    std::vector<int> w = in.Widths;
    const int n = int(w.size());
    if (n == 0)
        return w;
    // Without a valid index no column takes up the remainder. With rightSide set, -1 makes the
    // adjustable range start right after the fixed columns' limit, and without it nothing is
    // adjustable.
    if (index >= n)
        index = -1;
    // Two separate marks: adjustable columns still share the space, while a cleared untouched flag
    // means the width was changed and must reach the result even after the column left the
    // sharing.
    std::vector<char> adjustable(static_cast<size_t>(n), 0), untouched(static_cast<size_t>(n), 1);
    for (int c = 0; c < n; ++c)
        adjustable[size_t(c)] = (rightSide ? c > index : c < index) && c > in.FixedCols && w[size_t(c)] != -1;
    // Room for a hidden scroll bar is reserved in advance, so its later appearance does not make
    // the columns too wide. A visible one already lies outside the client width.
    const int client = in.ClientWidth - (in.ScrollBarShown ? 0 : in.ScrollBarWidth);
    auto available = [&] {
        int a = client;
        for (int c = 0; c < n; ++c) {
            if (!adjustable[size_t(c)])
                a -= std::max(0, w[size_t(c)]);
            // A line is charged for each column, hidden ones included.
            a -= in.LineWidth;
        }
        return a;
    };
    auto adjustableTotal = [&] {
        int t = 0;
        for (int c = 0; c < n; ++c)
            if (adjustable[size_t(c)])
                t += w[size_t(c)];
        return t;
    };
    int avail = available();
    // The columns that keep their width already overfill the client area, so the others drop to
    // the minimum and the index column takes what is left. With client 200, lines of 1, one fixed
    // column, index 1, rightSide set and widths 20, 300, 60, 60, avail is -124; the last two
    // become 15 and the index column 200 - 4 - 20 - 30 = 146.
    if (avail < 0 && index != -1) {
        int rest = client - in.LineWidth * n;
        for (int c = 0; c < n; ++c) {
            if (adjustable[size_t(c)])
                w[size_t(c)] = kMinColumnWidth;
            if (c != index)
                rest -= std::max(0, w[size_t(c)]);
        }
        w[size_t(index)] = rest;
        untouched[size_t(index)] = 0;
    } else {
        int total = adjustableTotal();
        // A single pixel of difference goes to the last adjustable column instead of rescaling
        // them all.
        if (std::abs(total - avail) == 1) {
            for (int c = n - 1; c >= 0; --c)
                if (adjustable[size_t(c)]) {
                    w[size_t(c)] += avail - total;
                    break;
                }
            total = avail;
        }
        // Shares the space in proportion to the old widths. A restart takes one column out of the
        // adjustable set, so the loop ends at the latest when none is left and total is 0.
        while (total > 0 && total != avail) {
            int remAvail = avail, remTotal = total;
            bool restart = false;
            for (int c = 0; c < n && !restart; ++c) {
                if (!adjustable[size_t(c)])
                    continue;
                const int old = w[size_t(c)];
                // Scaling against what remains, not against the full totals, keeps rounding from
                // adding up: for the last adjustable column old equals remTotal, so it gets
                // exactly remAvail. Widths 30, 60, 60 into 100 give 20 (30*100/150), 40
                // (60*80/120) and 40.
                const int nw = remTotal > 0 ? MulDiv(old, remAvail, remTotal) : 0;
                // A column that would fall below the minimum is pinned there and counts as fixed
                // from now on, which changes both the space and the total for the others. Hence
                // the pass starts over.
                if (nw < kMinColumnWidth) {
                    w[size_t(c)] = kMinColumnWidth;
                    adjustable[size_t(c)] = 0;
                    untouched[size_t(c)] = 0;
                    restart = true;
                    break;
                }
                w[size_t(c)] = nw;
                remAvail -= nw;
                remTotal -= old;
            }
            if (restart) {
                // Widths set in the pass so far stand; the next pass starts from them.
                avail = available();
                total = adjustableTotal();
                continue;
            }
            total = adjustableTotal();
            break;
        }
        // Reached with a difference when no adjustable column is left to absorb it, for example
        // when index is the last column or all the others were pinned. The index column then
        // closes the gap.
        if (avail != total && index != -1) {
            w[size_t(index)] += avail - total;
            untouched[size_t(index)] = 0;
        }
    }
    std::vector<int> out = in.Widths;
    for (int c = 0; c < n; ++c)
        if (adjustable[size_t(c)] || !untouched[size_t(c)])
            out[size_t(c)] = w[size_t(c)];
    return out;
}

void T_CustomGrid::AdjustColumnWidths(int index, bool rightSide)
{
    // The editor is closed even when the call then returns early.
    HideEditor();
    // adjusting_ stops a fit from starting inside another one, since setting widths below could
    // lead back here.
    if (adjusting_ || IsLoading())
        return;
    adjusting_ = true;
    try {
        TColumnFitInput in;
        for (int c = 0; c < model_->ColCount(); ++c)
            in.Widths.push_back(model_->ColWidths(c));
        in.FixedCols = model_->FixedCols();
        in.ClientWidth = viewport()->width();
        in.ScrollBarWidth = VerticalScrollBarExtent(this);
        in.ScrollBarShown = verticalScrollBar()->isVisible();
        in.LineWidth = gridLineWidth_;
        // The leading :: is needed because the member of the same name hides the free function.
        const std::vector<int> out = ::AdjustColumnWidths(in, index, rightSide);
        for (int c = 0; c < int(out.size()); ++c)
            if (out[size_t(c)] != in.Widths[size_t(c)])
                SetColWidth(c, out[size_t(c)]);
    } catch (...) {
        // Without this reset an exception would leave the flag up and block later fits.
        adjusting_ = false;
        throw;
    }
    adjusting_ = false;
    // Reported once for the whole fit, after the flag is down.
    ColWidthsChanged();
}

// ---- sizing ----

void T_CustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs)
{
    // Callers must look at state first: sizingPos and sizingOfs are written only when a line is
    // hit.
    state = TGridState::gsNormal;
    index = -1;
    const TGridOptions o = model_->Options();
    if (!(o & (goRowSizing | goColSizing)))
        return;
    // Lines of 7 pixels or more are grabbed across their own thickness, thinner ones within 3
    // pixels.
    const int half = gridLineWidth_ >= kSizingZone ? gridLineWidth_ / 2 : kSizingZone / 2;
    const int fixedH = FixedHeight(), fixedW = FixedWidth();
    // Walks the cells as they lie on screen, adding up extents from 0: the fixed ones first, then
    // a jump to the first scrolled-in one. With 1 fixed column and column 5 leftmost it visits 0,
    // 5, 6 and so on until the viewport edge. The first line near enough wins.
    auto hit = [&](int pos, int fixed, int first, int count, int limit, auto extent, auto size) {
        int at = 0;
        for (int i = 0; i < count && at < limit; ++i) {
            if (i == fixed)
                i = first;
            if (i >= count)
                break;
            const int e = extent(i);
            // Hidden cells take no space and their line cannot be grabbed.
            if (e <= 0)
                continue;
            const int line = at + size(i);   // the grid line after the cell
            if (std::abs(pos - line) <= half)
                return std::pair{i, line};
            at += e;
        }
        return std::pair{-1, 0};
    };
    if ((o & goColSizing) && y >= 0 && y < fixedH) {
        auto [c, line] = hit(x, model_->FixedCols(), topLeft_.Col, model_->ColCount(), viewport()->width(),
                             [this](int i) { return ColExtent(i); }, [this](int i) { return model_->ColWidths(i); });
        if (c >= 0) {
            state = TGridState::gsColSizing;
            index = c;
            sizingPos = line;
            // Distance from pointer to line, added again on each move so the line does not jump on
            // the press. Line at 120, press at 118: the offset is 2, and moving to 150 puts the
            // line at 152.
            sizingOfs = line - x;
        }
        return;
    }
    if ((o & goRowSizing) && x >= 0 && x < fixedW && y >= fixedH) {
        auto [r, line] = hit(y, model_->FixedRows(), topLeft_.Row, model_->RowCount(), viewport()->height(),
                             [this](int i) { return RowExtent(i); }, [this](int i) { return model_->RowHeights(i); });
        // The lower line of the last fixed row can be hit from just below the fixed area, but
        // fixed rows are not sized.
        if (r >= model_->FixedRows()) {
            state = TGridState::gsRowSizing;
            index = r;
            sizingPos = line;
            sizingOfs = line - y;
        }
    }
}

void T_CustomGrid::SizingLine(int pos)
{
    // Only the strips of the old and the new line are painted again.
    const QRect all = viewport()->rect();
    auto strip = [&](int at) {
        // The direction comes from gridState_, so the press has to set that before its first call
        // here.
        return gridState_ == TGridState::gsColSizing ? QRect(at - 1, 0, 3, all.height()) : QRect(0, at - 1, all.width(), 3);
    };
    viewport()->update(strip(sizingPos_));
    sizingPos_ = pos;
    viewport()->update(strip(sizingPos_));
}

void T_CustomGrid::EndSizing(QPoint pos)
{
    const TGridState state = gridState_;
    // Cleared before the repaint and before any early return, so sizing is over however this ends.
    gridState_ = TGridState::gsNormal;
    viewport()->update();
    if (state == TGridState::gsColSizing) {
        const int left = ColLeft(sizingIndex_);
        const int width = sizingPos_ - left;
        // Nothing is changed when the column has no position on screen or was dragged down to 1
        // pixel or less.
        if (left < 0 || width <= 1)
            return;
        if (pos.x() > mouseDownX_) {
            // What the columns right of the sized one would keep on average.
            const int growth = width - model_->ColWidths(sizingIndex_);
            int sum = 0, count = 0;
            for (int c = sizingIndex_ + 1; c < model_->ColCount(); ++c)
                if (model_->ColWidths(c) >= 0) {
                    sum += model_->ColWidths(c);
                    ++count;
                }
            // Refuses the whole change if the columns to the right would average under the
            // minimum. Three columns of 40 sum to 120: growing by 60 leaves 20 each and is
            // accepted, growing by 90 leaves 10 and is dropped.
            if (count > 0 && MulDiv(sum - growth, 1, count) < kMinColumnWidth)
                return;
        }
        SetColWidth(sizingIndex_, width);
        // The columns to the right then take up or give back the difference, with the sized column
        // as the one that absorbs a remainder.
        AdjustColumnWidths(sizingIndex_, true);
    } else if (state == TGridState::gsRowSizing) {
        const int top = RowTop(sizingIndex_);
        const int height = sizingPos_ - top;
        if (top >= 0 && height > 1)
            model_->SetRowHeight(sizingIndex_, height);
    }
}

// ---- mouse ----

bool T_CustomGrid::InSecondLineAt(int x, int y, int& row) const
{
    (void)x;
    // row is in and out: a negative value means no cell lies under the point, and it may come back
    // as the last row. With a default height of 20, a line of 1 and a last row of height 20 at
    // 100, y from 121 to 140 counts as its second line, so a click there can open one that is not
    // shown yet.
    if (row < 0) {
        // Within a first-line height below the last row: that row.
        const int last = model_->RowCount() - 1;
        const int top = RowTop(last);
        if (top < 0 || last < model_->FixedRows() || y < top + model_->RowHeights(last) ||
            y >= top + model_->RowHeights(last) + gridLineWidth_ + model_->DefaultRowHeight())
            return false;
        row = last;
    }
    if (row < model_->FixedRows())
        return false;
    return y > RowTop(row) + model_->DefaultRowHeight();
}

void T_CustomGrid::mousePressEvent(QMouseEvent* event)
{
    if (!model_)
        return;
    refusedLast_ = false;   // the user works in the grid again
    const QPoint pos = event->position().toPoint();
    RunGuarded([&] {
        HideEditor();
        if (focusPolicy() != Qt::NoFocus && !hasFocus()) {
            // The flag is up only around setFocus, because the focus handlers can run inside that
            // call.
            focusFromEditor_ = true;
            setFocus(Qt::MouseFocusReason);
            focusFromEditor_ = false;
        }
        mouseDownX_ = pos.x();
        secondClick_ = false;
        if (event->button() == Qt::LeftButton) {
            TGridState state;
            int index = -1, sizePos = 0, sizeOfs = 0;
            CalcSizingState(pos.x(), pos.y(), state, index, sizePos, sizeOfs);
            if (state != TGridState::gsNormal) {
                gridState_ = state;
                sizingIndex_ = index;
                sizingOfs_ = sizeOfs;
                SizingLine(sizePos);
                // Leaves only the lambda; MouseDownEvent below still runs for a press that starts
                // sizing.
                return;
            }
            QPoint cell = MouseToCell(pos.x(), pos.y());
            int row = cell.y();
            int col = cell.x();
            const bool second = InSecondLineAt(pos.x(), pos.y(), row);
            // Below the last row there is no cell to give a column, so it is looked up at the same
            // x on the top edge of the row just found.
            if (second && cell.y() < 0)
                col = MouseToCell(pos.x(), RowTop(row)).x();
            if (second && col >= 0) {
                // Makes room for the second line before the move there and before the editor is
                // shown.
                if (model_->RowHeights(row) < 2 * model_->DefaultRowHeight())
                    model_->SetRowHeight(row, 2 * model_->DefaultRowHeight());
                // Must be read before MoveColRow changes the current column.
                secondEntryCol_ = model_->Col();
                secondClick_ = true;
            }
            secondRequest_ = secondClick_;
            const TGridOptions o = model_->Options();
            if (col >= 0 && row >= 0) {
                // Fixed columns beside data rows are the handles for dragging rows, and fixed rows
                // above scrolling columns those for dragging columns. Either takes effect only if
                // its option is set.
                if (col < model_->FixedCols() && row >= model_->FixedRows()) {
                    if (o & goRowMoving) {
                        SetRow(row);
                        BeginRowDrag(row, pos);
                    }
                } else if (row < model_->FixedRows() && col >= model_->FixedCols()) {
                    if (o & goColMoving)
                        BeginColumnDrag(col, pos);
                } else if (o & goEditing) {
                    const TGridCoord cur = Current();
                    if (cur.Col != col || cur.Row != row || cur.Second != secondClick_)
                        MoveColRow(secondClick_, col, row, true, true);
                    // Needed even when the cell was already current, because the press closed the
                    // editor at the start.
                    ShowEditor();
                    Click();
                    if (editor_ == secondEdit_ && inplaceCol_ >= 0 && secondEdit_->isVisible()) {
                        // The caret goes where the user clicked, nothing selected.
                        QWidget* text = secondEdit_->viewport();
                        secondEdit_->setTextCursor(
                            secondEdit_->cursorForPosition(text->mapFromGlobal(viewport()->mapToGlobal(pos))));
                    }
                    if (editor_ == secondEdit_ && inplaceCol_ >= 0) {
                        const int iconRow = LongTextIconRowAt(pos.x(), pos.y());
                        if (iconRow > 0)
                            model_->OpenLongText(model_->GetRowLongText(iconRow)->Data());
                    }
                }
            }
        }
    });
    // Runs for each button and whatever the press did above, with its own error handling.
    MouseDownEvent(event);
    if (secondClick_)
        InvalidateGrid();
}

void T_CustomGrid::MouseDownEvent(QMouseEvent* event)
{
    // Qt does not support exceptions leaving an event handler, so they are shown here instead.
    try {
        MouseDown(event);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void T_CustomGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        RunGuarded([this] { DblClick(); });
        return;
    }
    // Qt sends a double click in place of the second press, so for other buttons it is handled as
    // an ordinary press.
    mousePressEvent(event);
}

void T_CustomGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!model_)
        return;
    const QPoint pos = event->position().toPoint();
    RunGuarded([&] {
        // A running drag comes first, then sizing; cursor and hover are looked at only when
        // neither is active and no button is held.
        if (dragState_ != TGridDragState::None) {
            DragMove(pos);
            return;
        }
        if (gridState_ != TGridState::gsNormal) {
            SizingLine(gridState_ == TGridState::gsColSizing ? pos.x() + sizingOfs_ : pos.y() + sizingOfs_);
            return;
        }
        if (event->buttons() != Qt::NoButton)
            return;
        TGridState state;
        int index = -1, sizePos = 0, sizeOfs = 0;
        CalcSizingState(pos.x(), pos.y(), state, index, sizePos, sizeOfs);
        if (state == TGridState::gsColSizing)
            viewport()->setCursor(Qt::SplitHCursor);
        else if (state == TGridState::gsRowSizing)
            viewport()->setCursor(Qt::SplitVCursor);
        else if (StartLongTextHover(this, pos.x(), pos.y(), QApplication::startDragTime()))
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    });
}

void T_CustomGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!model_)
        return;
    const QPoint pos = event->position().toPoint();
    RunGuarded([&] {
        try {
            if (dragState_ != TGridDragState::None)
                EndDrag(true);
            else if (gridState_ == TGridState::gsNormal) {
                if (inplaceCol_ < 0)
                    ShowEditor();
            } else {
                EndSizing(pos);
            }
        } catch (...) {
            // Sizing must not continue after a failed release, so the state is reset on this path
            // too.
            gridState_ = TGridState::gsNormal;
            throw;
        }
        gridState_ = TGridState::gsNormal;
    });
    // secondClick_ lasts only from press to release, and the repaint removes what was drawn for
    // it.
    if (secondClick_) {
        secondClick_ = false;
        InvalidateGrid();
    }
}

void T_CustomGrid::wheelEvent(QWheelEvent* event)
{
    // Accepted even when no row changes, so a parent widget does not scroll at the ends of the
    // grid.
    event->accept();
    const int delta = event->angleDelta().y();
    RunGuarded([&] { WheelRow(delta); });
}

void T_CustomGrid::WheelRow(int delta)
{
    if (!model_ || delta == 0)
        return;
    HideEditor();
    const int row = model_->Row();
    // One row per event, whatever the size of delta, and never into the fixed rows or past the
    // last one.
    if (delta < 0 && row < model_->RowCount() - 1)
        SetRow(row + 1);
    else if (delta > 0 && row > model_->FixedRows())
        SetRow(row - 1);
    ShowEditor();
}

// ---- moving rows and columns ----

namespace {

// Index `i` after moving `from` to `to`.
int Shifted(int i, int from, int to)
{
    // Moving 2 to 5 maps 2 to 5, and 3, 4, 5 to 2, 3, 4; moving 5 to 2 maps 5 to 2, and 2, 3, 4 to
    // 3, 4, 5. Indexes outside that range stay.
    if (i == from)
        return to;
    if (from < to && i > from && i <= to)
        return i - 1;
    if (from > to && i >= to && i < from)
        return i + 1;
    return i;
}

} // namespace

void T_CustomGrid::MoveRow(int from, int to)
{
    if (from == to)
        return;
    model_->MoveRow(from, to);
    const TGridCoord cur = Current();
    // Current cell, anchor and open editor are renumbered with the same mapping, so each stays
    // with the row it belonged to.
    model_->SetCurrentCell(cur.Col, Shifted(cur.Row, from, to), cur.Second);
    anchor_.Row = Shifted(anchor_.Row, from, to);
    if (inplaceRow_ >= 0)
        inplaceRow_ = Shifted(inplaceRow_, from, to);
    RowMoved(from, to);
    RowHeightsChanged();
    MoveColRow(model_->InSecondLine(), model_->Col(), model_->Row(), true, true);
    ShowEditor();
    // Focus is taken back unless one of the grid's own editors holds it.
    if (isVisible() && focusPolicy() != Qt::NoFocus && !IsOwnEditor(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void T_CustomGrid::MoveColumn(int from, int to)
{
    if (from == to)
        return;
    model_->MoveColumn(from, to);
    if (!tabStops_.empty()) {
        // Columns without an entry yet count as tab stops. An empty list is left empty.
        tabStops_.resize(size_t(model_->ColCount()), 1);
        const char v = tabStops_[size_t(from)];
        tabStops_.erase(tabStops_.begin() + from);
        // After the erase, to is already the final position: 1, 0, 1, 1 with from 1 and to 3
        // becomes 1, 1, 1 and then 1, 1, 1, 0.
        tabStops_.insert(tabStops_.begin() + to, v);
    }
    const TGridCoord cur = Current();
    model_->SetCurrentCell(Shifted(cur.Col, from, to), cur.Row, cur.Second);
    anchor_.Col = Shifted(anchor_.Col, from, to);
    if (inplaceCol_ >= 0)
        inplaceCol_ = Shifted(inplaceCol_, from, to);
    UpdateArea(viewport()->rect());
    ColumnMoved(from, to);
    ColWidthsChanged();
}

void T_CustomGrid::ShowDragWindow(const QImage& picture, QPoint hotSpot, QPoint pos)
{
    if (!dragWindow_) {
        dragWindow_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The window sits under the pointer, so it must let mouse events through and must not take
        // activation from the grid.
        dragWindow_->setAttribute(Qt::WA_TransparentForMouseEvents);
        dragWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    dragWindow_->setPixmap(QPixmap::fromImage(picture));
    dragWindow_->resize(picture.size());
    dragHotSpot_ = hotSpot;
    dragWindow_->move(viewport()->mapToGlobal(pos) - dragHotSpot_);
    dragWindow_->show();
}

void T_CustomGrid::StartDrag(TGridDragState state, int index, const QImage& picture, QPoint hotSpot, QPoint pos)
{
    // Source and target start out equal, which EndDrag treats as no move, so a plain click on a
    // handle changes nothing.
    moveIndex_ = movePos_ = index;
    CreateDropArrows(arrows_, viewport());
    arrows_.Direction = state == TGridDragState::Row ? 1 : 2;
    arrows_.Origin = arrows_.Target = index;
    dragState_ = state;
    ShowDragWindow(picture, hotSpot, pos);
}

void T_CustomGrid::BeginRowDrag(int row, QPoint pos)
{
    QToolTip::hideText();
    // An image of zero height would be null and could not be painted on.
    const int h = std::max(1, model_->DefaultRowHeight());
    QImage picture(kRowPictureWidth, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(ToQColor(Color));
    QPainter p(&picture);
    DrawRowDragImage(p, row, picture.rect());
    // Painting has to be finished before the image is handed on.
    p.end();
    StartDrag(TGridDragState::Row, row, picture, QPoint(pos.x() - std::max(0, ColLeft(0)), h / 2), pos);
}

void T_CustomGrid::BeginColumnDrag(int col, QPoint pos)
{
    QToolTip::hideText();
    const QRect cell = CellRect(col, 0);
    QImage picture(std::max(1, model_->ColWidths(col)), std::max(1, model_->RowHeights(0)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(ToQColor(FixedColor));
    QPainter p(&picture);
    DrawColumnDragImage(p, col, picture.rect());
    p.end();
    StartDrag(TGridDragState::Column, col, picture, pos - cell.topLeft(), pos);
}

void T_CustomGrid::DragMove(QPoint pos)
{
    if (dragWindow_)
        dragWindow_->move(viewport()->mapToGlobal(pos) - dragHotSpot_);
    if (arrows_.Shown)
        UpdateDropArrows(arrows_);
    // Along: the axis the row or column moves on; across: the other one.
    const bool rows = dragState_ == TGridDragState::Row;
    // Clamped so that a pointer slightly outside the left or top edge still finds the first cell.
    const QPoint cell = MouseToCell(std::max(0, pos.x()), std::max(0, pos.y()));
    const int along = rows ? pos.y() : pos.x(), across = rows ? pos.x() : pos.y();
    const int acrossCell = rows ? cell.x() : cell.y(), alongCell = rows ? cell.y() : cell.x();
    const bool acrossOk = acrossCell == 0 || (rows && acrossCell == 1);
    const int fixed = rows ? model_->FixedRows() : model_->FixedCols();
    const int count = rows ? model_->RowCount() : model_->ColCount();
    auto first = [&] { return rows ? topLeft_.Row : topLeft_.Col; };
    auto lastFull = [&] { return rows ? LastFullRow() : LastFullCol(); };
    auto scrollTo = [&](int f) { rows ? SetTopLeft(topLeft_.Col, f) : SetTopLeft(f, topLeft_.Row); };
    int target = -1;
    // The pointer must stay near the handles: for rows, over column 0 or 1 or at most 11 pixels
    // left of the grid. At x = -5 a drop is possible, at x = -12 or over column 2 it is not.
    if (across < -kDragMargin || (!acrossOk && across >= 0)) {
        target = -1;
    } else if (along < (rows ? FixedHeight() : FixedWidth())) {
        // Over the fixed area each move scrolls back by one and targets the row or column that
        // comes into view. Once fully scrolled back there is no target.
        if (first() > fixed) {
            scrollTo(first() - 1);
            target = first();
        }
    } else {
        const int last = lastFull();
        const int start = rows ? RowTop(last) : ColLeft(last);
        const int lastEnd = last >= 0 && start >= 0 ? start + (rows ? RowExtent(last) : ColExtent(last)) : 0;
        // Past the last fully visible cell the grid scrolls on by one, unless that cell is the
        // final one. In that case the empty space behind it still targets it.
        if (along >= lastEnd && last < count - 1) {
            scrollTo(first() + 1);
            target = lastFull();
        } else {
            target = alongCell >= 0 ? alongCell : last;
        }
    }
    movePos_ = target;
    arrows_.Target = target;
    // Moving towards the end closes the gap at the source, so the item lands behind the target;
    // moving back, it lands before it. This matches Shifted.
    arrows_.After = target > moveIndex_;
    if (target >= 0 && target != moveIndex_) {
        arrows_.CellRect = rows ? BoxRect(0, target, 1, target) : CellRect(target, 0);
        if (!arrows_.CellRect.isNull())
            UpdateDropArrows(arrows_);
    }
}

void T_CustomGrid::EndDrag(bool drop)
{
    const TGridDragState was = dragState_;
    // The state is cleared and the indexes are copied before anything moves, so handlers called by
    // the move no longer see a drag.
    dragState_ = TGridDragState::None;
    if (dragWindow_)
        dragWindow_->hide();
    if (arrows_.Shown)
        UpdateDropArrows(arrows_);
    const int from = moveIndex_, to = movePos_;
    moveIndex_ = movePos_ = -1;
    if (!drop || to < 0 || to == from || from < 0)
        return;
    try {
        // Drops among the fixed rows or columns are ignored.
        if (was == TGridDragState::Row && to >= model_->FixedRows())
            MoveRow(from, to);
        else if (was == TGridDragState::Column && to >= model_->FixedCols())
            MoveColumn(from, to);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void T_CustomGrid::CancelDrag()
{
    if (dragState_ != TGridDragState::None)
        EndDrag(false);
}

// ---- long-text icon ----

QRect& T_CustomGrid::HoverRect()
{
    // One rectangle, in screen coordinates, shared by all grids: the last icon looked at sets it.
    static QRect rect;
    return rect;
}

int T_CustomGrid::LongTextIconRowAt(int x, int y)
{
    TCustomExternalLongDraw* drawer = model_ ? model_->LongDraw() : nullptr;
    if (!drawer)
        return -1;
    const int row = MouseToCell(x, y).y();
    if (row < 0)
        return -1;
    QRect icon = SecondLineRect(row, true);
    if (icon.isNull())
        return -1;
    icon.setWidth(drawer->IconWidth());
    // Written before the hit test, so it changes even when the point misses the icon or the row
    // has no text.
    HoverRect() = QRect(viewport()->mapToGlobal(icon.topLeft()), icon.size());
    auto* obj = dynamic_cast<TLongTextObject2*>(model_->Objects(0, row));
    if (obj && obj->Data()->HasData() && icon.contains(x, y))
        return row;
    return -1;
}

bool T_CustomGrid::StartLongTextHover(QWidget* control, int x, int y, int hoverTime)
{
    (void)control;
    if (hoverGuard_)
        return false;
    hoverRow_ = LongTextIconRowAt(x, y);
    // Row 0 never has a hover. Storing a row of 0 or less also disarms a timer that is still
    // running, because ShowLongTextHover checks it again.
    if (hoverRow_ <= 0)
        return false;
    hoverTimer_->start(hoverTime);
    return true;
}

void T_CustomGrid::ShowLongTextHover()
{
    // Rows may have gone while the timer ran, so the row is checked against the current count.
    if (hoverGuard_ || hoverRow_ <= 0 || !model_->HoverClass || hoverRow_ >= model_->RowCount())
        return;
    hoverGuard_ = true;
    try {
        // The returned object is released at once, so the hover lasts only as long as this call.
        // Meanwhile hoverGuard_ keeps mouse moves from starting another.
        model_->HoverClass(model_, HoverRect(), model_->GetRowLongText(hoverRow_)).reset();
    } catch (...) {
        hoverGuard_ = false;
        throw;
    }
    hoverGuard_ = false;
}
