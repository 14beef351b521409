// The string grid's cell store, its errors, row objects and the long-text seams.
#pragma once
#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/apperrors.h"

class QPainter;
class QWidget;
class TStringGridModel;

// ---- errors of the grid (base EGridError in foundation/apperrors.h) ----

// Counts, indexes and line operations that the grid refuses.
class EInvalidGridOperation : public EGridError {
public:
    using EGridError::EGridError;
};
// A negative index of the sparse cell store: "Der Index der Liste überschreitet das Maximum (%d)".
class EListError : public EGridError {
public:
    using EGridError::EGridError;
};
// A foreign object where the row object belongs: "Ungültige Typumwandlung".
class EInvalidCast : public EGridError {
public:
    using EGridError::EGridError;
};

// Base of every object a cell can carry (not owned by the grid unless said).
class TCellObject {
public:
    virtual ~TCellObject() = default;
};

// ---- long texts of grid rows ----

// Abstract long-text data of a row; the long-text subsystem supplies the file-based kind.
class TCustomL2Data {
public:
    TCustomL2Data() = default;
    virtual ~TCustomL2Data() = default;
    virtual void Clear() {}
    virtual bool HasData() const { return false; }
    virtual void LoadFromFile(const QString& fileName) { (void)fileName; }
    virtual QString CopyToTempFile() { return {}; }
    virtual QString CopyToFile(const QString& name) { (void)name; return {}; }
    virtual QString GetFileName() const { return {}; }
    virtual void Assign(const TCustomL2Data* source) { (void)source; }
    virtual void DeleteTempFile() {}
};
// The class of a grid's long-text data: its virtual constructor.
using TL2DataClass = std::function<std::unique_ptr<TCustomL2Data>()>;

// The row object: the row's second text line and its long-text data, both owned.
class TLongTextObject2 : public TCellObject {
public:
    TLongTextObject2(TStringGridModel* grid, const TL2DataClass& dataClass);
    ~TLongTextObject2() override;

    TStringGridModel* Grid() const { return grid_; }
    TCustomL2Data* Data() const { return data_.get(); }
    QStringList& SecondLine() { return secondLine_; }
    const QStringList& SecondLine() const { return secondLine_; }
    // The lines joined, each ended by CR LF.
    QString SecondLineText() const;
    // Split at CR LF, CR or LF.
    void SetSecondLineText(const QString& text);

    void Assign(const TLongTextObject2& source);
    // The data only; the second line stays.
    void Clear();

private:
    TStringGridModel* grid_;
    std::unique_ptr<TCustomL2Data> data_;
    QStringList secondLine_;
};

// The long-text service of a grid (icon drawing, printable text, order folders); the
// long-text subsystem derives it. Owned by the grid once installed.
class TCustomExternalLongDraw {
public:
    virtual ~TCustomExternalLongDraw() = default;
    virtual void DrawIcon(QWidget* window, int imageIndex, bool disabled, const QRect& rect) = 0;
    virtual void DrawIconOnCanvas(QPainter* canvas, int imageIndex, bool disabled, const QRect& rect) = 0;
    virtual int IconHeight() = 0;
    virtual int IconWidth() = 0;
    virtual void GetPlainText(TLongTextObject2* holder, QString& text, bool plainText) = 0;
    virtual char16_t GetColSpanMode(TLongTextObject2* holder) = 0;
    virtual void SaveToFolder(TStringGridModel* grid, const QString& base, const QString& name) = 0;
    virtual void LoadFromFolder(TStringGridModel* grid, const QString& base, const QString& name) = 0;

    QFont Font;               // for plain text turned into rich text
    bool AsRichText = false;  // deliver second lines as rich text
};

// A long-text editor: its construction performs the whole edit; the caller frees it at once.
class TExternalCustomEditor {
public:
    virtual ~TExternalCustomEditor() = default;
};
// The editor class: (editor parameter passed through unchanged, class name, read only,
// row object, row, grid).
using TExternalEditorClass = std::function<std::unique_ptr<TExternalCustomEditor>(
    const std::any& param, const QString& editorClassName, bool readOnly, TLongTextObject2* rowText, int row,
    TStringGridModel* grid)>;
// A hover preview: shown by its construction; freed at once.
class TLongTextHover {
public:
    virtual ~TLongTextHover() = default;
};
using TLongTextHoverClass =
    std::function<std::unique_ptr<TLongTextHover>(TStringGridModel* grid, const QRect& screenRect, TLongTextObject2* rowText)>;
using TLongTextEvent = std::function<void(TCustomL2Data* data)>;

// ---- the grid's view ----

// What the widget does for the model: repaints, editor refreshes, focus. A model without
// a view (detached cell stores, tests) simply has nothing to repaint.
class IGridView {
public:
    virtual ~IGridView() = default;
    virtual void InvalidateCell(int col, int row) = 0;
    virtual void InvalidateRow(int row) = 0;
    virtual void InvalidateGrid() = 0;
    virtual void InvalidateEditor() = 0;
    virtual void ShowEditor() = 0;
    virtual void HideEditor() = 0;
    // Posts a set-focus request; unless noSetFocus, also takes the focus at once.
    virtual void FocusGrid(bool noSetFocus) = 0;
    // A view that moves the current cell itself (scrolling, editor, anchor) answers true
    // and gets every move of the model's FocusCell, already inside the data cells.
    virtual bool OwnsCurrentCell() const { return false; }
    virtual bool FocusCurrent(int col, int row, bool secondLine) { (void)col, (void)row, (void)secondLine; return false; }
};

// ---- options ----

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0, goFixedHorzLine = 1u << 1, goVertLine = 1u << 2, goHorzLine = 1u << 3,
    goDrawFocusSelected = 1u << 4, goRowSizing = 1u << 5, goColSizing = 1u << 6, goRowMoving = 1u << 7,
    goColMoving = 1u << 8, goEditing = 1u << 9, goTabs = 1u << 10, goRowSelect = 1u << 11,
    goAlwaysShowEditor = 1u << 12, goThumbTracking = 1u << 13,
};
using TGridOptions = unsigned;
constexpr TGridOptions kDefaultGridOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;

// Counts and indexes at or above this raise "Gitter zu groß für Operation".
constexpr int kMaxGridExtent = 134217726;
constexpr int kMaxRowHeight = 300;

// ---- the sparse cell store ----

struct TGridCell {
    QString text;
    TCellObject* object = nullptr;
};

// A directory of fixed-size sections, each allocated on first write.
template <class T>
class TSparseList {
public:
    explicit TSparseList(int quantum) : quantum_(quantum) {}
    int Quantum() const { return quantum_; }
    const T* Find(int index) const;
    T& Ensure(int index);
    // Moves the entry `from` to `to`; the entries between shift by one.
    void Move(int from, int to);
    // Drops every entry at or above `count`.
    void Truncate(int count);
    void Clear() { sections_.clear(); }
    // Highest index that may hold an entry, plus one.
    int Extent() const { return int(sections_.size()) * quantum_; }
    template <class F> void ForEach(F&& f);

private:
    int quantum_;
    std::vector<std::unique_ptr<T[]>> sections_;
};

class T_StringGridStrings;

// Text and objects of a grid's cells, the second text lines (column -2) and the row
// objects, with the grid's counts, extents, options and current cell. No widget: the
// line grid shows and edits it through IGridView.
class TStringGridModel {
public:
    TStringGridModel();
    virtual ~TStringGridModel();
    TStringGridModel(const TStringGridModel&) = delete;
    TStringGridModel& operator=(const TStringGridModel&) = delete;

    void SetView(IGridView* view) { view_ = view; }
    IGridView* View() const { return view_; }

    // ---- counts and extents ----
    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    virtual void SetRowCount(int value);
    void SetColCount(int value);
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    void SetFixedRows(int value);
    void SetFixedCols(int value);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int value);
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int value);
    int RowHeights(int row) const;
    // Clamped to [DefaultRowHeight, 300]; fires OnUserHeigth.
    void SetRowHeight(int row, int height);
    int ColWidths(int col) const;
    virtual void SetColWidth(int col, int width);
    void MoveRow(int from, int to);
    void MoveColumn(int from, int to);

    // ---- second lines and options ----
    bool SecondLine() const { return secondLine_; }
    void SetSecondLine(bool value);
    bool UseSecondLine() const { return useSecondLine_; }
    void SetUseSecondLine(bool value) { useSecondLine_ = value; }
    bool SecondReadOnly() const { return secondReadOnly_; }
    void SetSecondReadOnly(bool value) { secondReadOnly_ = value; }
    int LeftStartSecond() const { return leftStartSecond_; }
    int RightEndSecond() const { return rightEndSecond_; }
    void SetLeftStartSecond(int value) { leftStartSecond_ = value; }
    void SetRightEndSecond(int value) { rightEndSecond_ = value; }
    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool SuppressCellEvents = false;

    // ---- current cell ----
    int Col() const { return col_; }
    int Row() const { return row_; }
    bool InSecondLine() const { return inSecondLine_; }
    // Asks OnSelectCell first; false when refused or outside the data cells.
    bool FocusCell(int col, int row, bool secondLine = false);
    void SetCol(int col) { FocusCell(col, row_); }
    void SetRow(int row) { FocusCell(col_, row); }
    virtual bool SelectCell(int col, int row);
    // The view's move: sets the current triple, asks nothing.
    void SetCurrentCell(int col, int row, bool secondLine);

    // ---- cells ----
    QString Cells(int col, int row) const;
    void SetCell(int col, int row, const QString& value) { SetCells(col, row, value); }
    virtual void SetCells(int col, int row, const QString& value);
    TCellObject* Objects(int col, int row) const;
    void SetObject(int col, int row, TCellObject* object);
    // The row object of `row`, created when missing.
    TLongTextObject2* GetRowLongText(int row);
    T_StringGridStrings& Rows(int row);
    T_StringGridStrings& Cols(int col);
    QString GetEditText(bool secondLine, int col, int row);
    bool SetEditText(bool secondLine, int col, int row, const QString& value);
    void Update(int col, int row);
    bool Updating() const { return updating_; }

    // ---- long-text hooks ----
    TL2DataClass GetL2DataClass() const;
    void SetL2DataClass(TL2DataClass cls) { dataClass_ = std::move(cls); }
    TCustomExternalLongDraw* LongDraw() const { return longDraw_.get(); }
    void SetLongDraw(std::unique_ptr<TCustomExternalLongDraw> drawer) { longDraw_ = std::move(drawer); }
    TExternalEditorClass EditorClass;
    TLongTextHoverClass HoverClass;
    TLongTextEvent OnLongText;
    std::any EditorParam;
    QString LongTextEditorClassName;   // one-shot
    QString TakeLongTextEditorClass();
    // The event, else the editor class (then the focus comes back), else nothing.
    void OpenLongText(TCustomL2Data* data);
    void FocusGrid(bool noSetFocus);

    // ---- events ----
    std::function<void(TStringGridModel*)> OnUserHeigth;
    std::function<void(TStringGridModel*, int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void(TStringGridModel*, int col, int row, QString& value)> OnGetEditText;
    std::function<void(TStringGridModel*, int col, int row, const QString& value)> OnSetEditText;
    std::function<void(TStringGridModel*, int from, int to)> OnColumnMoved;
    std::function<void(TStringGridModel*, int from, int to)> OnRowMoved;
    std::function<void(TStringGridModel*, int col, int row, const QString& fieldName)> OnAfterCellWrite;
    std::function<void(TStringGridModel*, int col, int row, const QString& fieldName, bool equal)> OnAfterCellEdit;
    std::function<void(TStringGridModel*)> OnAfterCellInput;

    // The update state of the Rows/Cols wrappers.
    void SetUpdateState(bool updating);

protected:
    // Hooks of the line grid.
    virtual void BeforeSetCell(int col, int row, QString& value) { (void)col, (void)row, (void)value; }
    virtual void AfterCellWrite(int col, int row, const QString& fieldName);
    virtual void ColumnMoved(int from, int to);
    virtual void RowMoved(int from, int to);
    virtual void CountsChanged() {}
    void Invalidate();
    void InvalidateRow(int row);
    // Frees a row object that leaves the grid (its data's temp file first).
    void FreeRowObject(TLongTextObject2* obj);
    // Empties the second line and the long-text data of a row, keeping its row object.
    void ResetRowLongText(int row);
    // Moves row `from` with its cells, row object and (with `heights`) height to `to`;
    // the rows between shift by one. No events.
    void MoveRowContent(int from, int to, bool heights);
    // Empties cells from `firstCol`, the second line and the long-text data; with
    // `height` the row gets the default height. No events.
    void ClearRowContent(int row, int firstCol, bool height);
    // Every data row emptied as above.
    void ClearAllRows();
    bool constructed_ = false;
    bool updating_ = false;          // the line grid's update bracket
    bool stringsUpdating_ = false;   // update state of a Rows/Cols wrapper
    bool needsRepaint_ = false;

private:
    friend class T_StringGridStrings;
    void ClearCell(int col, int row);
    using RowCells = TSparseList<TGridCell>;
    const TGridCell* FindCell(int col, int row) const;
    TGridCell& EnsureCell(int col, int row);
    void CheckCellIndex(int col, int row) const;
    void ResizeCounts(int newCols, int newRows);
    void DropStale(int cols, int rows);
    void PullCurrentInside();
    // Sets a fixed count below `count`; the current cell goes to the first scrolling cell.
    void SetFixed(int& fixed, int value, int count, const QString& tooMany);
    TLongTextObject2* RowObject(int row) const;   // raises on a foreign object

    IGridView* view_ = nullptr;
    int rowCount_ = 5, colCount_ = 5, fixedRows_ = 1, fixedCols_ = 1;
    int defaultRowHeight_ = 24, defaultColWidth_ = 64;
    std::vector<int> rowHeights_, colWidths_;
    bool secondLine_ = false, useSecondLine_ = true, secondReadOnly_ = false, readOnly_ = false;
    int leftStartSecond_ = 0, rightEndSecond_ = 0;
    TGridOptions options_ = kDefaultGridOptions;
    int col_ = 1, row_ = 1;
    bool inSecondLine_ = false;
    int editUpdate_ = 0;

    std::vector<std::unique_ptr<TLongTextObject2>> rowObjects_;
    TL2DataClass dataClass_;
    std::unique_ptr<TCustomExternalLongDraw> longDraw_;
    TSparseList<std::unique_ptr<RowCells>> cells_;
    int cellQuantum_;
    std::unordered_map<int, std::unique_ptr<T_StringGridStrings>> rowWrappers_, colWrappers_;
};

// One row or one column of a string grid as a string list.
class T_StringGridStrings {
public:
    T_StringGridStrings(TStringGridModel* grid, int index, bool isRow) : grid_(grid), index_(index), isRow_(isRow) {}
    int Count() const;
    QString Get(int i) const;
    void Put(int i, const QString& text);
    TCellObject* GetObject(int i) const;
    void PutObject(int i, TCellObject* object);
    // Writes into the first empty cell; -1 when none.
    int Add(const QString& text);
    [[noreturn]] void Insert(int i, const QString& text);
    [[noreturn]] void Delete(int i);
    // Empties every cell and frees the row objects found there.
    void Clear();
    void Assign(const QStringList& texts);
    void Assign(const T_StringGridStrings& source);
    void BeginUpdate();
    void EndUpdate();

private:
    int col(int i) const { return isRow_ ? i : index_; }
    int row(int i) const { return isRow_ ? index_ : i; }
    TStringGridModel* grid_;
    int index_;
    bool isRow_;
    int updateCount_ = 0;
};
