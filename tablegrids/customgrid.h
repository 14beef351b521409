// The grid base: a window onto rows and columns that paints everything itself.
#pragma once
#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "editcontrols/editdraw.h"
#include "platform/colors.h"

class QPainter;
class QLabel;
class TImageList;

// Options of the grid base: the TGridOption bits of the string grid (partlines/gridcells.h).
using TGridOptions = unsigned;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Cell state handed to the cell painter.
enum TGridDrawStateItem : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

// (var Accept, var AControl, var Data, ScreenPoints)
using TDragOverEvent = std::function<void(bool& Accept, QWidget*& AControl, QString& Data, QPoint ScreenPoints)>;
using TDragOverCancelEvent = std::function<void(QWidget*& AControl)>;

// The grid base: a window onto rows and columns that paints everything itself.
// Fixed leading columns and rows, columns scrolled sideways by whole columns,
// title rows with their own heights and one height for data rows, sizing grips,
// a column drag with a picture and drop arrows, data dragging of rows, and
// fitting the columns to the width. The vertical bar is the descendant's.
class TI_CustomGrid : public QAbstractScrollArea {
public:
    explicit TI_CustomGrid(QWidget* parent = nullptr);
    ~TI_CustomGrid() override;

    // --- geometry
    int ColCount() const { return int(colWidths_.size()); }
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);      // a fixed row's own height, or a data row's
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeightBase(int height);
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int width) { defaultColWidth_ = width; }
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int col);
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    int Col() const { return col_; }
    int Row() const { return row_; }
    void SetCol(int col) { FocusCell(col, row_); }
    void SetRow(int row) { FocusCell(col_, row); }
    virtual void FocusCell(int col, int row);
    TGridOptions GridOptions() const { return gridOptions_; }
    void SetGridOptions(TGridOptions options);
    int GridLineWidth() const { return 1; }
    int VertLineWidth() const;
    int HorzLineWidth() const;

    // Cell rectangle in viewport coordinates (empty when not visible) and the cell
    // under a viewport point ((-1, -1) outside the cells).
    QRect CellRect(int col, int row) const;
    QPoint MouseCoord(int x, int y) const;
    // Rows of data that fit (partly shown rows not counted), at least 1.
    int VisibleRowCount() const;
    int VisibleColCount() const;           // scrollable columns fully shown
    int FixedWidth() const;                 // width of the fixed columns with their lines
    int FixedHeight() const;                // height of the fixed rows with their lines
    int ColumnsRight() const;               // x after the last visible column's line
    int RowsBottom() const;
    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateCol(int col);
    void InvalidateGrid();
    // Moves a column; the descendant's ColumnMoved follows.
    void MoveColumn(int fromIndex, int toIndex);

    // --- auto-size and updating
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updateFlag_; }
    void SetAutoSizeOption(bool on);
    bool AutoSizeOption() const { return autoSize_; }
    void SetScrollBars(TScrollStyle value);
    TScrollStyle RequestedScrollBars() const { return requestedBars_; }
    TScrollStyle ScrollBars() const { return bars_; }

    // Pieces of Text at CR LF, or at a line-break tag followed at once by a tag;
    // each right-aligned or (Alignment 2) centred in Rect.
    static void DrawMultiLineTitle(QPainter& canvas, const QRect& rect, const QString& text, QSize& size,
                                   bool ellipsis, bool paint, int alignment);

    // --- data dragging
    bool DataDraggingEnabled = false;
    TDragOverEvent OnDragOverData;
    TDragOverEvent OnDragDropData;
    TDragOverCancelEvent OnDragOverCancel;

    enum class DragState { None, Platform, Column, Data };
    DragState CurrentDragState() const { return dragState_; }
    bool DataDragAccept() const { return accept_; }

    // --- virtual operations
    virtual bool CanMoveColumnTo(int col) { (void)col; return true; }
    virtual bool CanSizeColumn(int col) const { (void)col; return true; }
    virtual void DrawColumnTitle(QPainter& canvas, int columnIndex, int level, const QRect& rect, bool pressed,
                                 bool buffered, bool paint, QSize& size);
    virtual int DragImageFrameStyle() { return 0; }
    virtual int DataColumnOf(int gridCol) = 0;
    virtual void TitleClicked(Qt::KeyboardModifiers shift, int col) { (void)shift; (void)col; }
    virtual void AutoSizeColumns(int col, bool after);
    virtual int GetColumnWidth(int col) { return ColWidths(col); }
    virtual void BuildDragImage(int col, int row, std::unique_ptr<TImageList>& images);
    virtual void SetColumnWidth(int col, int width) { SetColWidths(col, width); }
    virtual bool TakesPartInAutoSize(int col) { return col > fixedCols_; }

protected:
    // Painting of the whole surface; the default paints every visible cell.
    virtual void Paint(QPainter& painter);
    virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    virtual void ColumnMoved(int fromIndex, int toIndex) { (void)fromIndex; (void)toIndex; }
    virtual void ColWidthsChanged() {}
    virtual void RowHeightsChanged() {}
    virtual void TopLeftChanged() {}
    virtual void VerticalScrollAction(int action) { (void)action; }
    virtual bool IsFlatLook() const { return false; }
    TColor FixedColor() const { return fixedColor_; }
    // Scrolls the data rows by `rows` (positive: contents move up) by moving pixels.
    void ScrollDataRows(int rows);
    void UpdateHorizontalBar();
    void ApplyScrollBars();

    // Column whose right border is within 3 px, or -1.
    virtual int SizingColumnAt(QPoint p) const;
    static constexpr int kGripZone = 3;
    void StartColumnDrag(int col, QPoint pos);
    bool GridSizing() const { return sizingCol_ >= 0; }
    // Pointer travel (either axis) beyond which a pressed title starts a column move.
    static constexpr int kColumnMoveDistance = 5;
    QPoint mouseDownPoint_{-1, -1};
    TColor fixedColor_ = tcolor::clBtnFace;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ColumnDragMove(QPoint pos);
    void EndDrag(bool apply);
    // Focus loss, hiding: a column move goes to its last target, a data drag drops nothing.
    void CancelDrag();
    // Esc: the drag ends and nothing moves.
    void EscapeDrag();
    void CaptureDragInput();
    void StartDataDrag(QPoint pos);
    void DataDragMove(QPoint pos);
    void ShowDragPicture(const TImageList& images, QPoint hotSpot, QPoint screenPos);
    void MoveDragPicture(QPoint screenPos);
    void ScrollOneColumn(int direction);
    int LastFullyVisibleCol() const;
    int MaxLeftCol() const;
    // Width of a column with its line; a hidden column (width below 0) takes nothing.
    int ColExtent(int c) const;

    std::vector<int> colWidths_;
    std::vector<int> fixedRowHeights_;
    int rowCount_ = 0;
    int fixedCols_ = 0, fixedRows_ = 0;
    int defaultRowHeight_ = 18, defaultColWidth_ = 64;
    int leftCol_ = 0, topRow_ = 0, col_ = 0, row_ = 0;
    TGridOptions gridOptions_ = 0;

    bool autoSize_ = false;
    TScrollStyle requestedBars_ = TScrollStyle::ssBoth;
    TScrollStyle bars_ = TScrollStyle::ssBoth;
    bool updateFlag_ = false;
    int updateCount_ = 0;

    DragState dragState_ = DragState::None;
    std::unique_ptr<TImageList> dragImages_;
    QPointer<QLabel> dragWindow_;
    QPoint dragHotSpot_;
    int sourceCol_ = -1, targetCol_ = -1;
    int pressedTitleCol_ = -1;              // title pressed with column moving on; the move waits for travel
    bool targetTitle_ = false;
    TDropArrows arrows_;
    bool dataDragStarted_ = false;
    bool accept_ = false;
    QString data_;
    QPointer<QWidget> aControl_;
    int sizingCol_ = -1;
    int sizingStartX_ = 0, sizingStartWidth_ = 0;
};
