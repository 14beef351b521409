// The line grid's base widget over a string-grid model, and the column fit.
#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QRect>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "editcontrols/editdraw.h"
#include "partlines/gridcells.h"
#include "platform/colors.h"
#include "uikit/formbase.h"

class QLabel;
class QPainter;
class QTimer;
class TCustomInplaceSecondEdit;
class TI_InplaceSecondEdit;
class TI_InplaceChoiceEdit;
class TI_InplaceGridEdit;
class TI_InplaceComboEdit;
class TI_InplaceFloatEdit;

enum TGridDrawStateItem_ : unsigned { gdsSelected = 1, gdsFocused = 2, gdsFixed = 4 };
using TGridDrawState_ = unsigned;
enum class TGridState : quint8 { gsNormal, gsRowSizing, gsColSizing };
enum class TGridDragState : quint8 { None, Row, Column };

// A cell triple: column, row and whether the focus is on the row's second line.
struct TGridCoord {
    int Col = 0;
    int Row = 0;
    bool Second = false;
    bool operator==(const TGridCoord&) const = default;
};

// The widths of `AdjustColumnWidths`: what the grid gives the column fit.
struct TColumnFitInput {
    std::vector<int> Widths;
    int FixedCols = 1;
    int ClientWidth = 0;
    int ScrollBarWidth = 0;      // subtracted when the scroll bar is hidden
    bool ScrollBarShown = true;
    int LineWidth = 1;
};
// Fits the columns after (rightSide) or before `index` (-1: none given) to the client width;
// answers the new widths (unchanged entries kept).
std::vector<int> AdjustColumnWidths(const TColumnFitInput& in, int index, bool rightSide);

// The line grid's base widget: a view of a string-grid model it never owns. It paints
// the model's cells, moves the current cell (possibly onto a row's second text line),
// reacts to keys, mouse and wheel, sizes, moves and fits rows and columns, and edits
// cells in place with five editors that write every change into the cell at once.
class T_CustomGrid : public QAbstractScrollArea, public IGridView {
    Q_OBJECT
public:
    explicit T_CustomGrid(QWidget* parent = nullptr);
    ~T_CustomGrid() override;

    void SetModel(TStringGridModel* model);
    TStringGridModel* Model() const { return model_; }

    // ---- the model's counts and extents, for convenience ----
    int ColCount() const { return model_->ColCount(); }
    int RowCount() const { return model_->RowCount(); }
    int FixedCols() const { return model_->FixedCols(); }
    int FixedRows() const { return model_->FixedRows(); }
    int DefaultRowHeight() const { return model_->DefaultRowHeight(); }
    int ColWidths(int col) const { return model_->ColWidths(col); }
    int RowHeights(int row) const { return model_->RowHeights(row); }
    void SetRowHeight(int row, int height);

    // ---- view state ----
    int Col() const { return model_->Col(); }
    int Row() const { return model_->Row(); }
    void SetCol(int col);
    void SetRow(int row);
    TGridCoord Current() const { return {model_->Col(), model_->Row(), model_->InSecondLine()}; }
    TGridCoord Anchor() const { return anchor_; }
    TGridCoord TopLeft() const { return topLeft_; }
    int LeftCol() const { return topLeft_.Col; }
    int TopRow() const { return topLeft_.Row; }
    void SetTopRow(int row);
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);
    TColor FixedColor = tcolor::clBtnFace;
    TColor Color = tcolor::clWindow;
    bool DefaultDrawing = true;
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    int VisibleColCount() const;
    int VisibleRowCount() const;
    // Tab stops per column (default true); they move with their columns.
    bool TabStops(int col) const;
    void SetTabStops(int col, bool value);
    TGridOptions Options() const { return model_->Options(); }
    void SetOptions(TGridOptions options);
    bool ReadOnly() const { return model_->ReadOnly(); }
    virtual void SetReadOnly(bool value);
    bool UserLayout() const { return userLayout_; }
    void SetUserLayout(bool value);
    QFont SecondFont;
    int SecondLineEntryCol() const { return secondEntryCol_; }
    TGridState GridState() const { return gridState_; }
    TGridDragState DragState() const { return dragState_; }
    bool EditorMode() const { return editorMode_; }
    void SetEditorMode(bool value);
    QWidget* Editor() const { return editor_; }
    int InplaceCol() const { return inplaceCol_; }
    int InplaceRow() const { return inplaceRow_; }
    bool EditorOnSecondLine() const { return editorOnSecond_; }
    bool SecondLineRequest() const { return secondRequest_; }
    void SetSecondLineRequest(bool value) { secondRequest_ = value; }
    bool Constructed() const { return constructed_; }

    // ---- hooks (unset in the program) ----
    std::function<bool(T_CustomGrid*, int oldRow, int newRow)> OnRowChangeQuery;
    std::function<void(T_CustomGrid*, int oldRow, int row)> OnRowChanged;
    std::function<void(QObject* sender)> OnEditorDblClick;
    std::function<void(QObject* sender, Qt::KeyboardModifiers shift)> OnSecondF2;

    // ---- the five editors, owned ----
    TI_InplaceSecondEdit* SecondEdit() const { return secondEdit_; }
    TI_InplaceChoiceEdit* ChoiceEdit() const { return choiceEdit_; }
    TI_InplaceGridEdit* GridEdit() const { return gridEdit_; }
    TI_InplaceComboEdit* ComboEdit() const { return comboEdit_; }
    TI_InplaceFloatEdit* FloatEdit() const { return floatEdit_; }

    // ---- geometry: one routine for painting and hit tests ----
    QRect CellRect(int col, int row) const;
    QRect BoxRect(int left, int top, int right, int bottom) const;
    // (column, row) under a viewport point; (-1, -1) unless both are found.
    QPoint MouseToCell(int x, int y) const;
    QRect SecondLineRect(int row, bool withScrollBar) const;
    void SecondLineMargins(int row, QRect& leftPart, QRect& rightPart) const;
    void InvalidateCell(bool secondLine, int col, int row);
    void InvalidateRow(int row) override;
    void InvalidateCol(int col);
    void InvalidateGrid() override;
    // The largest top row that still fills the client area.
    int MaxTopRow() const;
    int MaxLeftCol() const;

    // ---- selection ----
    void FocusCell(bool secondLine, int col, int row, bool moveAnchor);
    void MoveColRow(bool secondLine, int col, int row, bool moveAnchor, bool show);
    // Runs the grid's key handling (also for keys the editors pass on).
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    // The grid's key-press handling: with goEditing, Backspace and characters from 32 up open the editor.
    virtual void KeyPress(QChar& ch);
    void KeyUp(int& key, Qt::KeyboardModifiers shift);
    std::function<void(QObject*, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject*, QChar& key)> OnKeyPress;
    std::function<void(QObject*, int& key, Qt::KeyboardModifiers shift)> OnKeyUp;

    // ---- sizing, fitting and moving ----
    void AdjustColumnWidths(int index, bool rightSide);
    void MoveColumn(int from, int to);
    void MoveRow(int from, int to);
    virtual void DeleteColumn(int col);
    virtual void DeleteRow(int row);
    virtual void SetColWidth(int col, int width);
    virtual void SetRowCount(int value);
    // Ends a running row or column drag without drop.
    void CancelDrag();

    // ---- editing ----
    void ShowEditor() override;
    void HideEditor() override;
    bool HideEditorResult();
    // True once after a cell refused its editor's value with the focus outside the grid (a
    // click on a button) and the grid had no key or click since: what the click does waits.
    bool TakeRefusal() { return std::exchange(refusedLast_, false); }
    // The open editor's text taken into its cell before a key moves on; false when the cell
    // refused it: the editor is closed, the cell keeps its value, the cursor stays on it and
    // the message follows.
    bool TakeEditorText();
    void ShowEditorChar(QChar ch);
    void InvalidateEditor() override;
    bool UpdateText();
    // The editor's open pop-up hands its value to the editor (a calculator's number).
    void TakeEditorPopup();
    // Writes the cell's text from when its editor opened back (the editor keeps what was typed).
    void RestoreEditStart();
    // Esc in an open first-line editor: when its text or the cell changed since the edit
    // began, the cell gets its text from then back and the editor closes; true then.
    bool CancelEdit();
    // Esc seen first by a window's key preview: CancelEdit when the key goes to this grid or
    // its editor, or the second-line memo's leaving of its line when the key goes to the memo;
    // true when the key was used. Errors are shown, never passed on.
    bool EscapeInEditor(QObject* receiver);
    // The open editor's pick list or calculator is open (it takes Esc itself).
    bool EditorDroppedDown() const;
    // The change notification of the editors (EN_CHANGE) and the combo's choice (command 10017).
    void EditorChanged(QWidget* source);
    void ComboChosen();
    // Opens the row's second line (F4 / F8 in the editors); false when the key stays.
    bool OpenSecondLine(bool longText);
    // The second-line memo's return to the first line.
    void LeaveSecondLine(bool resetHeight);
    // Places the current editor over a cell rectangle.
    void PlaceEditor(const QRect& rect);
    virtual void GetEditorDisplayFormat(QString& format) { (void)format; }
    virtual void GetCellEditor(bool& secondLine, QWidget*& editor, bool& show);
    virtual void AfterCellEdit(int col, int row, bool equal, const QString& fieldName);
    virtual bool CanEditShow() const;
    virtual bool CanEditModify() const { return canEditModify_; }
    virtual bool CanEditAcceptKey(QChar key) const { (void)key; return true; }
    virtual bool CanGridAcceptKey(int key, Qt::KeyboardModifiers shift) const { (void)key, (void)shift; return true; }
    virtual QString GetEditMask(int col, int row) { (void)col, (void)row; return {}; }
    QString GetEditText(bool secondLine, int col, int row) { return model_->GetEditText(secondLine, col, row); }
    bool SetEditText(bool secondLine, int col, int row, const QString& value)
    {
        return model_->SetEditText(secondLine, col, row, value);
    }
    void FocusGrid(bool noSetFocus) override;

    // ---- long-text icon and hover ----
    int LongTextIconRowAt(int x, int y);
    bool StartLongTextHover(QWidget* control, int x, int y, int hoverTime);
    void ShowLongTextHover();
    int HoverRow() const { return hoverRow_; }
    static QRect& HoverRect();

    // IGridView
    void InvalidateCell(int col, int row) override { InvalidateCell(false, col, row); }
    bool OwnsCurrentCell() const override { return true; }
    bool FocusCurrent(int col, int row, bool secondLine) override;

protected:
    // The virtual operations, in their order.
    virtual void DrawColumnDragImage(QPainter& canvas, int col, const QRect& rect);
    virtual void DrawRowDragImage(QPainter& canvas, int row, const QRect& rect);
    virtual void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs);
    virtual void DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state) = 0;
    virtual bool SelectCell(bool secondLine, int col, int row);
    virtual void ColumnMoved(int from, int to) { (void)from, (void)to; }
    virtual void RowMoved(int from, int to) { (void)from, (void)to; }
    virtual void TopLeftChanged();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void SizeChanged(int oldColCount, int oldRowCount) { (void)oldColCount, (void)oldRowCount; }
    virtual void BeginColumnDrag(int col, QPoint pos);
    virtual void BeginRowDrag(int row, QPoint pos);
    // Paints every visible cell, the grid lines and the second lines.
    virtual void Paint(QPainter& canvas, const QRect& area);
    // Whether DrawCell now covers every cell rectangle, so only the space around the cells is filled.
    virtual bool CellsPaintBackground() const { return false; }
    // The whole text of a cell that shows it cut, for the hint over it; empty when it shows whole.
    virtual QString CutCellText(int col, int row) const { (void)col, (void)row; return {}; }
    virtual void Click() {}
    virtual void DblClick() {}
    // The inherited mouse-down event; its errors are swallowed.
    virtual void MouseDown(QMouseEvent* event) { (void)event; }
    // While the form loads no column fit runs.
    virtual bool IsLoading() const { return false; }
    // The focus comes or goes between the grid and its own editor.
    bool FocusFromEditor() const { return focusFromEditor_; }

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

public:
    // The editors' exit: the focus left the grid and its editors.
    void EditorFocusLeft(QWidget* newFocus);
    // The wheel of an editor or the grid: one row on, the editor again.
    void WheelRow(int delta);
    bool IsOwnEditor(const QWidget* w) const;

private:
    friend class TLineGridAccess;
    // Start of `index` along an axis (-1 when not shown) and the visible extent.
    int ColLeft(int col) const;
    int RowTop(int row) const;
    int ColExtent(int col) const;
    int RowExtent(int row) const;
    int FixedWidth() const;
    int FixedHeight() const;
    int LastFullRow() const;
    int LastFullCol() const;
    void ClampTopLeft();
    void SetTopLeft(int col, int row);
    void ScrollToCurrent();
    void UpdateScrollBar();
    void ScrollBarAction(int action);
    void TabMove(bool forward);
    void SizingLine(int pos);
    void EndSizing(QPoint pos);
    void DragMove(QPoint pos);
    void EndDrag(bool drop);
    void ShowDragWindow(const QImage& picture, QPoint hotSpot, QPoint pos);
    void StartDrag(TGridDragState state, int index, const QImage& picture, QPoint hotSpot, QPoint pos);
    bool InSecondLineAt(int x, int y, int& row) const;
    // Marks a viewport area for painting.
    void UpdateArea(const QRect& rect);
    // Moves the shown rows of `area` by dy pixels.
    void ScrollRows(int dy, const QRect& area);
    void MouseDownEvent(QMouseEvent* event);
    // Hides an editor for good (the grid takes its focus).
    void PhysicalHide(QWidget* editor);
    // Hides an editor whose cell is scrolled out of view (the grid keeps the keys).
    void HideOutOfView(QWidget* editor);
    // Ends a cell move: a parked editor that was not chosen again is hidden.
    void EndParking();

    TStringGridModel* model_ = nullptr;
    TGridCoord anchor_{1, 1, false}, topLeft_{1, 1, false};
    int gridLineWidth_ = 1;
    TFormBorderStyle borderStyle_ = bsSingle;
    bool userLayout_ = false;
    bool canEditModify_ = true;
    int secondEntryCol_ = 1;
    QWidget* editor_ = nullptr;
    bool editorMode_ = false;
    int inplaceCol_ = -1, inplaceRow_ = -1;
    bool editorOnSecond_ = false, secondRequest_ = false;
    // The cell's text when its editor opened: what a value refused on taking leaves.
    QString editStart_;
    // The editor's text when it opened (a number may show formatted).
    QString editorStart_;
    bool constructed_ = false;
    bool adjusting_ = false;
    bool refusedLast_ = false;
    bool focusFromEditor_ = false;
    std::vector<char> tabStops_;
    int knownCols_ = 0, knownRows_ = 0;
    bool parking_ = false;
    QWidget* parked_ = nullptr;   // the counts SizeChanged last saw
    int mouseDownX_ = 0;
    bool secondClick_ = false;
    // sizing
    TGridState gridState_ = TGridState::gsNormal;
    int sizingIndex_ = -1, sizingPos_ = 0, sizingOfs_ = 0;
    // moving
    int moveIndex_ = -1, movePos_ = -1;
    TGridDragState dragState_ = TGridDragState::None;
    QPointer<QLabel> dragWindow_;
    QRegion pendingPaint_;   // marked since the last paint
    QPoint dragHotSpot_;
    TDropArrows arrows_;
    // hover
    int hoverRow_ = -1;
    bool hoverGuard_ = false;
    QTimer* hoverTimer_ = nullptr;
    bool inWheel_ = false;

    TI_InplaceSecondEdit* secondEdit_ = nullptr;
    TI_InplaceChoiceEdit* choiceEdit_ = nullptr;
    TI_InplaceGridEdit* gridEdit_ = nullptr;
    TI_InplaceComboEdit* comboEdit_ = nullptr;
    TI_InplaceFloatEdit* floatEdit_ = nullptr;
};

// Publishes the events; cell drawing is the OnDrawCell event's.
class T_DrawGrid : public T_CustomGrid {
    Q_OBJECT
public:
    explicit T_DrawGrid(QWidget* parent = nullptr) : T_CustomGrid(parent) {}

    std::function<void(QObject*, int col, int row, const QRect& rect, TGridDrawState_ state)> OnDrawCell;
    std::function<void(QObject*, int col, int row, QString& value)> OnGetEditMask;
    std::function<void(QObject*)> OnTopLeftChanged, OnClick, OnDblClick, OnEnter, OnExit;
    std::function<void(QObject*, QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
    // The painter of the running OnDrawCell.
    QPainter* Canvas() const { return canvas_; }

    QString GetEditMask(int col, int row) override;

protected:
    void DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state) override;
    void TopLeftChanged() override;
    void Click() override;
    void DblClick() override;
    void MouseDown(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPainter* canvas_ = nullptr;
};

// Writes each cell's text (with DefaultDrawing) before the draw event; rows and
// columns move through the model.
class T_StringGrid : public T_DrawGrid {
    Q_OBJECT
public:
    explicit T_StringGrid(QWidget* parent = nullptr) : T_DrawGrid(parent) {}

protected:
    void DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state) override;
};
