// The data-aware grid over a dataset, its options, draw events and marks.
#pragma once
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/dbtypes.h"
#include "tablegrids/customgrid.h"
#include "tablegrids/gridcolumns.h"

class QMenu;
class QTimer;
class QKeyEvent;
class TDBClipPopup;
class TDBGridInplaceEdit;
class TI_MessageWindow;
class TImageList;
class TGridDataLink;
class TI_CustomDBGrid;
namespace db { class DataSet; class DataSource; class Field; }

enum TDBGridOption {
    dgEditing = 0, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect, dgMarker, dgTitleClicked,
    dgUserRowHeight, dgRowSizing, dgHighlightRow, dgFlatButtons, dgCompleteLines, dgAutoSize
};
// A set of options; bit n is option n.
using TDBGridOptions = quint32;
constexpr TDBGridOptions Opt(TDBGridOption o) { return 1u << unsigned(o); }
constexpr bool HasOpt(TDBGridOptions s, TDBGridOption o) { return (s & Opt(o)) != 0; }
constexpr TDBGridOptions kDefaultDBGridOptions = Opt(dgEditing) | Opt(dgTitles) | Opt(dgIndicator)
    | Opt(dgColumnResize) | Opt(dgColLines) | Opt(dgRowLines) | Opt(dgTabs) | Opt(dgConfirmDelete)
    | Opt(dgCancelOnExit);

// What the owner-draw events paint with: the painter and the colours the grid
// writes the cell text in.
struct TGridCanvas {
    QPainter* Painter = nullptr;
    QFont Font;
    TColor FontColor = tcolor::clWindowText;
    TColor BrushColor = tcolor::clWindow;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TDBGridClickEvent = std::function<void(dbgrids::TColumn* Column)>;
using TMovedEvent = std::function<void(QObject* Sender, int FromIndex, int ToIndex)>;
using TDrawDataCellEvent = std::function<void(QObject* Sender, const QRect& Rect, db::Field* Field,
                                              TGridDrawState State)>;
using TDrawColumnCellEvent = std::function<void(QObject* Sender, const QRect& Rect, int DataCol,
                                                dbgrids::TColumn* Column, TGridDrawState State)>;
using TDrawColumn = std::function<void(db::DataSet* DataSet, TGridCanvas& ACanvas, dbgrids::TColumn* Column)>;
using TDrawColumn2 = std::function<void(db::DataSet* DataSet, TGridCanvas& ACanvas, dbgrids::TColumn* Column,
                                        const QRect& ARect, TGridDrawState State)>;
using TDrawTextFormat = std::function<void(db::Field* Field, QString& Text)>;
using TDrawRichText = std::function<void(TGridCanvas& ACanvas, db::Field* Field, const QRect& ARect,
                                         QString& Text, bool& Draw, TGridDrawState AState)>;
using TDrawSlideText = std::function<void(QObject* Sender, TGridCanvas& ACanvas, db::Field* Field,
                                          const QRect& ARect, const QString& AText, TGridDrawState AState,
                                          bool IsTopText, const QRect& OrgRect)>;
using TDBGridDrawCompleteEvent = std::function<void(QObject* Sender, TGridCanvas& Canvas, const QRect& ARect,
                                                    bool Selected, int ARow, bool& DefaultDrawing)>;
using TDBGridUpdMessageEvent = std::function<void(QObject* Sender, TGridCanvas& Canvas, const QRect& ARect,
                                                  const QString& UpdateMessage)>;
using TBeforeHint = std::function<void(db::Field* Field, QString& Text)>;
using TDBGridCommentEvent = std::function<void(QObject* Sender, int Mode, dbgrids::TColumn* Column)>;
using TGetBookMarkString = std::function<void(QString& Text)>;
using TDBGridClipEvent = std::function<void(QObject* Sender, int X, int Y, bool& Show)>;
using TGridEditorLocate = std::function<void(db::DataSet* DataSet, const QString& KeyFields,
                                             const QVariant& KeyValues, int Options, bool& Locate,
                                             QString& ASearchcaption)>;
using TGridEditorGetConvert = std::function<void(db::DataSet* DataSet, QStringList& ShowValues,
                                                 QStringList& KeyValues, db::Field* SelectedField)>;
using TDragTextEvent = std::function<void(QString& Text)>;
using TDoubleClickEvent2 = std::function<void(int X, int Y)>;
using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                       int X, int Y)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
using TMouseWheelUpDownEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift,
                                                  QPoint MousePos, bool& Handled)>;

// The marks of a grid: a bookmark and a caption per marked row.
class TBookmarkList {
public:
    explicit TBookmarkList(TI_CustomDBGrid* grid) : grid_(grid) {}
    int Count() const { return int(bookmarks_.size()); }
    db::Bookmark Items(int index) const { return bookmarks_.at(size_t(index)); }
    const QStringList& Captions() const { return captions_; }
    // The last mark comparing equal to `bookmark` (index 0 when none), cached.
    bool Find(const db::Bookmark& bookmark, int& index);
    void Clear();
    bool CurrentRowSelected();
    void SetCurrentRowSelected(bool value);
    bool LinkActive() const { return linkActive_; }
    void SetLinkActive(bool value);
    // Deletes the marked records, last mark first; a mark whose record is gone
    // stops it with an error and stays with the earlier ones.
    void Delete();

private:
    db::Bookmark CurrentRow() const;
    void ClearCache() { cacheIndex_ = -1; }
    TI_CustomDBGrid* grid_;
    std::vector<db::Bookmark> bookmarks_;
    QStringList captions_;
    bool linkActive_ = false;
    db::Bookmark cacheBookmark_;
    int cacheIndex_ = -1;
    bool cacheFound_ = false;
};

// Takes over the selection look of a grid; the grid keeps a non-owning pointer.
class TAbstractRubberHandler : public QObject {
public:
    TAbstractRubberHandler(QObject* AOwner, TI_CustomDBGrid* Grid, int Option);
    virtual void FocusChanged() = 0;
    virtual void MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
    virtual void MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
    virtual bool MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) = 0;
    virtual void KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) = 0;
    virtual void DrawCell(QObject* Sender, dbgrids::TColumn* Column, bool Focused, bool Selected,
                          db::DataSet* DataSet, TGridCanvas& Canvas) = 0;
    virtual void VisitRecords(int RecordNumber, const std::function<void(db::DataSet*)>& Callback) = 0;
    virtual void SelectAll() = 0;
    virtual void ClearSelection(bool Repaint) = 0;
    virtual bool CanStart(int X, int Y, bool Shift) = 0;
    virtual bool IsActive() = 0;
    virtual void Paint(QObject* Sender, QPainter& Canvas) = 0;
};

// The data-aware grid: shows a dataset's records as rows through a data link
// that buffers exactly the visible rows.
class TI_CustomDBGrid : public TI_CustomGrid {
public:
    explicit TI_CustomDBGrid(QWidget* parent = nullptr);
    ~TI_CustomDBGrid() override;

    // --- properties
    dbgrids::TDBGridColumns* Columns() { return columns_.get(); }
    void SetColumns(const dbgrids::TDBGridColumns& value);
    db::DataSource* DataSource() const;
    void SetDataSource(db::DataSource* source);
    TGridDataLink* DataLink() const { return dataLink_.get(); }
    bool DefaultDrawing = true;
    int DefaultRowHeight() const { return TI_CustomGrid::DefaultRowHeight(); }
    void SetDefaultRowHeight(int value);
    int FrozenCols() const;
    void SetFrozenCols(int value);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions value);
    QMenu* PopupTitle = nullptr;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    const dbgrids::TGridFont& TitleFont() const { return titleFont_; }
    void SetTitleFont(const dbgrids::TGridFont& font);
    const dbgrids::TGridFont& GridFont() const { return font_; }
    void SetGridFont(const dbgrids::TGridFont& font);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TColor GetFixedColor() const { return FixedColor(); }
    void SetFixedColor(TColor c);
    bool AutoSearch = false;
    bool FirstCharUpperAdress = false;
    bool UseCustomizeDialog = false;
    QString LayoutKey;

    // --- events
    TDBGridClickEvent OnCellClick, OnTitleClick;
    TNotifyEvent OnColEnter, OnColExit;
    TMovedEvent OnColumnMoved;
    TDrawDataCellEvent OnDrawDataCell;
    TDrawColumnCellEvent OnDrawColumnCell;
    TDrawColumn OnDrawColumn;
    TDrawColumn2 OnDrawColumn2;
    TDrawTextFormat OnDrawTextFormat;
    TDrawRichText OnDrawRichText;
    TDrawSlideText OnDrawSlideText;
    TDBGridDrawCompleteEvent OnDrawCompleteLine;
    TDBGridUpdMessageEvent OnPaintEmptyMessage;
    TBeforeHint OnBeforeHint;
    TDBGridCommentEvent OnColumnComment;
    TGetBookMarkString OnGetBookMarkString;
    TDBGridClipEvent OnClipClick;
    TNotifyEvent OnClipButtonClick;
    TGridEditorLocate OnLocate;
    TGridEditorGetConvert OnEditorGetConvert;
    TDragTextEvent OnGetDragText;
    TDoubleClickEvent2 OnDoubleClick2;
    TNotifyEvent OnAfterCustomizeDialog, OnAfterEndLayout, OnEditButtonClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TKeyEvent OnKeyDown;
    TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;

    // --- input (keys, mouse, marks, search)
    // Options of the search's locate; case-insensitive and partial at first.
    int SearchLocateOptions = 0;
    // How long the search balloon stays without a key, in milliseconds.
    int SearchBalloonDelay = 5000;
    void IncrementalSearch(QChar Key, const QString& InitialText = QString());
    void CloseSearchBalloon();
    TI_MessageWindow* SearchBalloon() const;
    bool SearchTimerActive() const;
    // Step of the timed scrolling while the mouse is held beyond the data rows, in milliseconds.
    int AutoScrollInterval = 60;
    bool AutoScrollActive() const;
    // One step of it: to the record above the first row on the screen, or below the last.
    void TimedScroll(bool up);
    // Column whose comment was reported last; -1 when none.
    int CommentColumn() const { return commentColumn_; }
    // The grid column the last search keystroke of any grid was typed in (-1 at start).
    static int LastSearchColumn;
    void CustomizeColumns();
    void ShowMarksPopup();
    void CloseMarksPopup();
    TDBClipPopup* MarksPopup() const;
    // Entry 0 clears the marks, entry n goes to the n-th mark.
    virtual void MarkChosen(int Entry);
    // Deletes the marked records, or the current one, after the question.
    void DeleteRecords();

    // --- editing in the cell
    TDBGridInplaceEdit* InplaceEditor() const;
    bool EditorMode() const { return editorMode_; }
    bool EditorVisible() const;
    void ShowEditor();
    void HideEditor();
    bool CanEditShow() const;
    // False for read-only cells; else the dataset goes into editing and the
    // answer is whether it is editing now.
    bool CanEditModify();
    bool CanEditAcceptKey(QChar key);
    int GetEditLimit();
    QString GetEditText();
    // Kept as the grid's edit text; it reaches the field when the link writes.
    void SetEditText(const QString& text);
    virtual void EditButtonClick();
    // Leaving the grid: an unchanged insert is cancelled (dgCancelOnExit), else the edit written.
    void LeaveGrid();

    // --- presets
    int PixelsPerInch = 0;                      // of the grid's screen when 0
    int GridPixelsPerInch() const;
    void SetImageColumn(int Width, const QString& FieldName);
    bool IsSlideColumn(const dbgrids::TColumn* Column, bool WithImageColumn) const;
    // Every visible column the same width.
    void FitColumnsToWidth();
    // The image column no wider than a row is high.
    void FitImageColumn();
    // "size factor", such as "9 1": fonts and row height scaled to the screen.
    const QString& AdjustGrid() const { return adjustGrid_; }
    void SetAdjustGrid(const QString& value);
    const QString& GlobalFontName() const { return globalFontName_; }
    void SetGlobalFontName(const QString& name);
    // Keeps the current record at its screen row across a refresh.
    void SaveRowPosition();
    void RestoreRowPosition();

    // --- operations
    db::Field* GetSelectedField();
    QRect GetCellRect(int col, int row) const { return CellRect(col, row); }
    int TitleOffset() const { return titleOffset_; }
    int IndicatorOffset() const { return indicatorOffset_; }
    int SelectedIndex() const;                  // column-list index of the current column, -1 none
    const std::vector<dbgrids::TColumn*>& VisibleColumns() const { return visibleColumns_; }
    TBookmarkList* SelectedRows() { return &marks_; }
    bool HasContent() const;
    bool InLayoutLock() const { return layoutLock_ > 0; }
    bool ColumnsAreDefault() const;
    bool IsLoading() const { return loading_; }
    void BeginLayout();
    void EndLayout();
    void BeginUpdateLock() { ++updateLock_; }
    void EndUpdateLock();
    void SetShowRecordNumbers(bool value);
    bool ShowRecordNumbers() const { return showRecordNumbers_; }
    void SetShowMarksButton(bool value) { showMarksButton_ = value; InvalidateGrid(); }
    bool ShowMarksButton() const { return showMarksButton_; }
    bool ListSelectionColor = false;
    int SlideFontIncrement = 0;
    int SlideMargin = 0;
    int SlideRowHeight = 0;
    QStringList SlideFieldNames;
    int ImageColumnWidth = 0;
    QString ImageFieldName;
    int PressedTitleColumn = -1;
    bool ClipPopupOpen = false;
    TAbstractRubberHandler* RubberHandler() const { return rubber_.data(); }
    void SetRubberHandler(TAbstractRubberHandler* handler) { rubber_ = handler; }
    // The data row whose cell is being painted; -1 outside cell painting.
    int PaintedDataRow() const { return paintedDataRow_; }
    // Counts the inner layouts (for checks of deferred layouts).
    int LayoutRuns() const { return layoutRuns_; }
    // The text of a column for the painted row (algorithm of the cell text).
    QString ColumnText(dbgrids::TColumn* column);
    // Answers a freed field of the dataset: dropped from its columns, layout deferred.
    void FieldFreed(db::Field* field);
    // The indicator list (11 pictures).
    const TImageList& IndicatorImages() const { return *indicators_; }
    // Hint text and whether to show it for a viewport point (empty: no hint).
    QString CellHint(QPoint pos, QRect* cellRect = nullptr);
    // What the indicator of a data row shows with record numbers; red for the "+" rows.
    QString IndicatorText(int dataRow, bool* red = nullptr);
    // The picture of a dragged row; exposed for checks.
    QImage DragRowPicture(int row);

    // --- virtual operations of the data-aware grid
    virtual void DefineFieldMap();
    virtual bool HighlightCell(int DataCol, int DataRow, const QString& Text, TGridDrawState State);
    virtual void LayoutChanged();
    virtual void LinkActive(bool Value);
    virtual void DoColumnComment(int Mode, dbgrids::TColumn* Column);
    virtual void Scroll(int Distance);
    virtual void SetColumnAttributes();

    // Overrides of the base.
    void DrawColumnTitle(QPainter& canvas, int columnIndex, int level, const QRect& rect, bool pressed,
                         bool buffered, bool paint, QSize& size) override;
    int DragImageFrameStyle() override;
    int DataColumnOf(int gridCol) override { return gridCol - indicatorOffset_; }
    void BuildDragImage(int col, int row, std::unique_ptr<TImageList>& images) override;
    bool TakesPartInAutoSize(int col) override;
    bool CanMoveColumnTo(int col) override;
    bool CanSizeColumn(int col) const override;
    int SizingColumnAt(QPoint p) const override;
    void FocusCell(int col, int row) override;

    // --- called by the data link
    void DataChanged();
    void EditingChanged();
    void RecordChanged(db::Field* field);
    void LinkLayoutChanged();
    void UpdateData();

    // Row count, current row and scroll bar brought up to date.
    void UpdateRowCount();
    void UpdateActive();
    void UpdateScrollBar();

protected:
    void Paint(QPainter& painter) override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void TopLeftChanged() override;
    void ColWidthsChanged() override;
    void VerticalScrollAction(int action) override;
    bool IsFlatLook() const override { return HasOpt(options_, dgFlatButtons); }
    void TitleClicked(Qt::KeyboardModifiers shift, int col) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TGridDataLink;
    friend class TBookmarkList;
    void InternalLayout();
    void MeasureHeights();
    void DeferLayout();
    void BuildVisibleColumns();
    int CellFrameStyle() const;
    bool GridFocused() const;
    bool RowMarked(int dataRow);
    void PaintEmpty(QPainter& painter);
    void DrawIndicatorCell(QPainter& painter, int col, int row, QRect rect, TGridDrawState state, int frameStyle);
    void DrawDataCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    void DrawMarkerCell(QPainter& painter, int dataRow, const QRect& cellRect, bool frozen, int frameStyle);
    void DrawSlideRow(TGridCanvas& canvas, db::Field* field, const QRect& rect, const QString& text,
                      TGridDrawState state);
    void PaintCompleteLines(QPainter& painter);
    void WriteCellText(TGridCanvas& canvas, const QRect& rect, const QString& text, Qt::Alignment alignment);
    int FirstVisibleColumnIndex() const;
    // Input helpers.
    void KeyDown(QKeyEvent* event);
    void KeyPress(QKeyEvent* event);
    void SelectColumn(int col, int direction);
    void TabStep(bool back);
    void RecordStep(bool down);
    void MoveTo(const std::function<void(db::DataSet*)>& move, bool clearMarks);
    bool CanEditData() const;
    void ShowSearchBalloon(const QString& text);
    // The search dialog the form names for the column; true when the search ends there.
    bool SearchDialog(QChar& Key, QString& found);
    QVariant SearchValue(db::Field* field, const QString& text) const;
    bool EditorOnInput() const;
    void ShowEditorChar(QKeyEvent* event);
    void WriteAndHideEditor();
    void UpdateEditor(bool reload);

    std::unique_ptr<dbgrids::TDBGridColumns> columns_;
    std::unique_ptr<TGridDataLink> dataLink_;
    std::unique_ptr<TImageList> indicators_;
    TBookmarkList marks_{this};
    std::vector<dbgrids::TColumn*> visibleColumns_;
    TImageList* images_ = nullptr;
    TDBGridOptions options_ = 0;
    bool readOnly_ = false;
    dbgrids::TGridFont titleFont_, font_;
    TColor color_ = tcolor::clWindow;
    int titleOffset_ = 1, indicatorOffset_ = 1;
    int updateLock_ = 0, layoutLock_ = 0;
    bool inLayout_ = false;
    bool layoutPending_ = false;
    bool loading_ = false;
    bool destroying_ = false;
    int frozenCols_ = 0;
    int selectedRow_ = -1;
    bool showRecordNumbers_ = false;
    bool showMarksButton_ = true;
    QString editText_;
    QPointer<TDBGridInplaceEdit> inplace_;
    bool editorMode_ = false;
    QPoint editCell_{-1, -1};
    int sizedColumn_ = -1;
    int layoutRuns_ = 0;
    int lastHintCol_ = -1, lastHintRow_ = -1;
    int lastColumnsRight_ = 0;
    QPointer<TAbstractRubberHandler> rubber_;
    int paintedDataRow_ = -1;
    bool inRowCount_ = false;               // the window's size is being set
    int recordCount_ = -1;                  // of the dataset, read at changes, not at scrolls
    int barMin_ = -1, barMax_ = -1, barPage_ = -1, barValue_ = -1;
    QPointer<TI_MessageWindow> balloon_;
    QTimer* searchTimer_ = nullptr;
    QTimer* scrollTimer_ = nullptr;
    bool mouseSelecting_ = false;           // left button held since a press on a data cell
    bool scrollUp_ = false;
    void StopMouseSelecting();
    QPointer<TDBClipPopup> marksPopup_;
    int titleUnderPointer_ = -1;
    int commentColumn_ = -1;
    bool columnMoveByDrag_ = false;
    QString searchText_;
    struct TSavedRow {
        int row = -1;
        db::Bookmark bookmark;
    };
    bool SavedPositionValid(const db::Bookmark& bookmark);
    TSavedRow savedPrior_, savedCurrent_;
    QString adjustGrid_, globalFontName_;
    int wheelRest_ = 0;
};

// The published grid.
class TI_DBGrid : public TI_CustomDBGrid {
public:
    using TI_CustomDBGrid::TI_CustomDBGrid;
};

// Makes the grid a read-only list with slide rows, record numbers and an image column.
void SetupReadOnlyListGrid(TI_CustomDBGrid* Grid, bool WithTitles, const QString& AdjustText,
                           const QStringList& SlideNames, const QString& ImageField, int ImageWidth,
                           const TDrawSlideText& OnDrawSlideText);
