// The line grid without its widget: columns by field name, line codes and operations.
#pragma once
#include "editcontrols/editdatatype.h"
#include "foundation/messagebox.h"
#include "foundation/orderhelpers.h"
#include "partlines/gridcells.h"
#include "platform/colors.h"

#include <QFont>
#include <QPoint>
#include <QStringList>

class QMenu;
class TDataGridModel;
class TI_InplaceComboEdit;
namespace db {
class DataSet;
}

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
enum TColumnFormat { cfString, cfNumber, cfDate, cfdblocate, cfcombo, cfcheck };
enum TDataGridOption : unsigned { dgoAppendRow = 1, dgoInsertRow = 2, dgoDeleteRow = 4 };
using TDataGridOptions = unsigned;

// The properties a column layout may carry; IsStored tells which ones it does.
enum class TColumnProperty {
    EditMask, MaxLength, LimitToList, Alignment, ButtonStyle, Format, Color, DropDownRows, Font, PickList,
    PopupMenu, ReadOnly, Title, DisplayMask, Width, FieldName, CheckField, NumericDigits, NumericKind,
    NumericPrecision, ButtonExists, Intern, Streaming, InternalCol,
};
enum class TTitleProperty { Alignment, Caption, Font };

class TColumn;

// The title of a column; unassigned values follow the grid (caption: empty).
class TColumnTitle {
public:
    explicit TColumnTitle(TColumn* column) : column_(column) {}
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment value);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);
    QFont Font() const;
    void SetFont(const QFont& value);
    // The colour of the title font (assigning it assigns the font).
    TColor FontColor() const { return fontAssigned_ ? fontColor_ : tcolor::clWindowText; }
    void SetFontColor(TColor value);
    bool IsStored(TTitleProperty p) const;
    void RestoreDefaults();
    void Assign(const TColumnTitle& source);

private:
    TColumn* column_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QString caption_;
    QFont font_;
    TColor fontColor_ = tcolor::clWindowText;
    bool alignmentAssigned_ = false, captionAssigned_ = false, fontAssigned_ = false;
};

class TDataGridColumns;

// One column of the line grid, found by its FieldName.
class TColumn {
public:
    explicit TColumn(TDataGridColumns* collection);
    ~TColumn();
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    TDataGridColumns* Collection() const { return collection_; }
    TDataGridModel* Grid() const;
    int Index() const;

    QString EditMask;
    int MaxLength = 0;
    bool LimitToList = true;
    TColumnButtonStyle ButtonStyle = cbsAuto;
    unsigned DropDownRows = 7;
    QMenu* PopupMenu = nullptr;
    QString DisplayMask;
    bool CheckField = false;
    int NumericDigits = 2;
    TEditDataType_ NumericKind = deCurrency;
    int NumericPrecision = 2;
    bool ButtonExists = true;
    bool Intern = false;
    bool Streaming = false;

    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment value);
    TColumnFormat Format() const { return format_; }
    void SetFormat(TColumnFormat value);   // clears DisplayMask
    TColor Color() const;
    void SetColor(TColor value);
    QFont Font() const;
    void SetFont(const QFont& value);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    QStringList& PickList() { return pickList_; }
    const QStringList& PickList() const { return pickList_; }
    TColumnTitle& Title() { return title_; }
    const TColumnTitle& Title() const { return title_; }
    // 0..9 become 10; -1 hides the column.
    int Width() const;
    void SetWidth(int value);
    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& value);   // blank: "TColumn-" + InternalCol
    int InternalCol() const { return internalCol_; }
    bool AlignmentAssigned() const { return alignmentAssigned_; }
    bool ColorAssigned() const { return colorAssigned_; }
    bool FontAssigned() const { return fontAssigned_; }
    bool ReadOnlyAssigned() const { return readOnlyAssigned_; }

    bool IsStored(TColumnProperty p) const;
    void RestoreDefaults();
    void Assign(const TColumn& source);

private:
    void Changed();
    TDataGridColumns* collection_;
    TColumnTitle title_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    TColumnFormat format_ = cfString;
    TColor color_ = tcolor::clWindow;
    QFont font_;
    bool readOnly_ = false;
    bool alignmentAssigned_ = false, colorAssigned_ = false, fontAssigned_ = false, readOnlyAssigned_ = false;
    QStringList pickList_;
    int width_ = 10;
    QString fieldName_;
    int internalCol_ = 0;
};

// The columns of a line grid; their count is kept equal to the grid's ColCount.
class TDataGridColumns {
public:
    explicit TDataGridColumns(TDataGridModel* grid) : grid_(grid) {}
    ~TDataGridColumns();
    TDataGridModel* Grid() const { return grid_; }
    int Count() const { return int(items_.size()); }
    TColumn* Items(int index) const { return items_.at(size_t(index)).get(); }
    TColumn* operator[](int index) const { return Items(index); }
    TColumn* Add();
    void Delete(int index);
    void Clear();
    // Moves the item; the grid's columns are not touched.
    void Move(int from, int to);
    // Replaces the items by copies of the source's.
    void Assign(const TDataGridColumns& source);
    int IndexOf(const TColumn* column) const;
    // Refreshes the grid's view after a column changed.
    void Update(TColumn* column);

private:
    friend class TDataGridModel;
    TDataGridModel* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
};

// The field-name columns of a line grid (-1 for what the grid lacks).
struct TLineColumnIndexes {
    int SecondLineCol = -2;
    int Stueck = -1, Einheit = -1, Bezeichnung1 = -1, Bezeichnung2 = -1, BestellNummer = -1, Seriennummer = -1,
        Artikelnummer = -1, Einzelbetrag = -1, Steuer = -1, SummeBetrag = -1, intern = -1, ID_Artikel = -1,
        benutzer = -1, Pos = -1, Rabatt = -1;
};

// Line-type code of column 0 for lines without a price of their own: "-", "a" or U+0081.
bool IsNoPriceCode(QStringView code);
constexpr char16_t kLineCode129 = 0x81;
// The column-0 text without the blanks that pad it ("*  " becomes "*", "   " empty).
QString CodeWithoutPadding(const QString& code);

// The line grid without its widget: columns found by field name, line codes, line
// operations and the hooks that drive line amounts and totals. The widget shows and
// edits it; the part-list engine and the documents use it as a cell store.
class TDataGridModel : public TStringGridModel, public IOrderLineSource {
public:
    TDataGridModel();
    ~TDataGridModel() override;
    // A grid without owner for off-screen use: no column fit, no editor, painting locked.
    static std::unique_ptr<TDataGridModel> CreateDetached();

    TDataGridColumns& Columns() { return *columns_; }
    const TDataGridColumns& Columns() const { return *columns_; }
    void SetColumns(const TDataGridColumns& source) { columns_->Assign(source); }

    TDataGridOptions DataGridOptions = 0;
    int RowCountMin() const { return rowCountMin_; }
    void SetRowCountMin(int value);
    int SelectedIndex() const { return Col(); }
    void SetSelectedIndex(int value) { SetCol(value); }
    // The dataset handed to the external editor; the owner clears it before freeing it.
    db::DataSet* EditorDataSet = nullptr;
    bool FullColumnsStreaming = false;
    int MaxSecondHeight() const { return maxSecondHeight_; }
    void SetMaxSecondHeight(int value);   // clamped to 50..100
    // Scaling command "size factor"; remembered and applied by the widget.
    QString AdjustGrid;
    QString GlobalFontName() const { return globalFontName_; }
    void SetGlobalFontName(const QString& name);
    TFontStyles SubtotalStyle = fsBold;   // font style of "t" and "-" lines
    QFont Font;
    TColor Color = tcolor::clWindow;
    bool AdjustingColumns = false;
    bool PaintLocked() const { return paintLocked_; }
    void SetPaintLocked(bool locked);
    // While columns load from a layout: widths stay in the columns.
    bool UseStoredWidths = false;
    int ColumnUpdateCount = 0;
    bool Loading = false;
    void Loaded();

    // ---- events ----
    std::function<void(TDataGridModel*)> OnAfterloading, BeforeInsert, AfterInsert, BeforeDelete;
    std::function<void(TDataGridModel*, int col, int row, QString& value, const QString& fieldName)> OnBeforeSetcell;
    std::function<void(TDataGridModel*, int col, int row, QString& value)> OnGetEditMask;
    std::function<void(TDataGridModel*, int col, int row, const QString& text, db::DataSet* dataSet)> OnAppendRecord;
    std::function<void(TDataGridModel*, TDataGridColumns& columns)> OnChangeColumnsLayout;
    std::function<void(const QString& text, const QString& fieldName, int col, int row, QPoint screenPoint,
                       std::function<void(int col, int row, const QString& text, db::DataSet* dataSet)> appendRecord,
                       db::DataSet* editorDataSet)>
        OnExternalDBGridEditor;
    // asked for a cell on any line other than a plain, article or detail line
    std::function<void(int col, int row, bool& force)> OnForceFormatThisCell;
    std::function<void(TDataGridModel*, int col, int row, TI_InplaceComboEdit* editor)> OnBeforeComboEditorSettings;

    // ---- cells by field name ----
    int IndexOfFieldName(QStringView name) const;
    QString FieldCell(const QString& fieldName, int row) const;
    void SetFieldCell(const QString& fieldName, int row, const QString& value);
    QString ColumnFieldName(int col) const;
    // The edit mask of a cell: the column's EditMask, then OnGetEditMask.
    QString GetEditMask(int col, int row);

    // ---- line codes ----
    QString GetLineType(int row) const;
    void SetLineType(int row, const QString& code);
    int GetLineKind(int row) const;   // 1: "-", "a", U+0081; 2: "t"
    bool IsUnpricedLine(int row) const;
    bool IsDetailLine(int row) const;
    void ClearLineFlags(int row, bool all);
    int GetArticleID(int row) const;
    void SetArticleID(int row, int id);
    bool HasArticle(int row) const;
    void MarkArticleLine(const QString& fieldName, int row);
    QString GetUserValue(int row, const QString& name) const;
    static QString GetTextValue(const QString& text, const QString& name);
    static void SetTextValue(QString& text, const QString& name, const QString& value);

    // ---- updates and line operations ----
    void BeginUpdate();
    void EndUpdate(bool selectFirst = false);
    void AppendLine();
    void InsertLine(int row, bool refocus);
    void DeleteLine(int row, bool refocus);
    void RemoveLine(int row, bool keepHeights);
    void ClearLines();
    void UpdateSecondLineSpan();
    // The end of an in-place edit (`equal`: the text did not change).
    void AfterCellEdit(int col, int row, bool equal);

    // IOrderLineSource
    int RowCount() const override { return TStringGridModel::RowCount(); }
    QString LineCode(int row) const override;
    QString FieldText(int row, const QString& fieldName) const override;

protected:
    void BeforeSetCell(int col, int row, QString& value) override;
    void AfterCellWrite(int col, int row, const QString& fieldName) override;
    void ColumnMoved(int from, int to) override;
    void CountsChanged() override;
    virtual void RowCountMinChanged() {}

private:
    friend class TDataGridColumns;
    friend class TColumn;
    void SyncColumns();
    void ShiftDown(int row);
    void RemoveRow(int row, bool heights);

    std::unique_ptr<TDataGridColumns> columns_;
    int rowCountMin_ = 0;
    int maxSecondHeight_ = 100;
    QString globalFontName_;
    bool paintLocked_ = false;
};

void GetLineColumnIndexes(const TDataGridModel& grid, TLineColumnIndexes& out);
