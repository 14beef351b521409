// Long-text table commands: insert, rows and columns, merge and split, cell attributes, grid lines.
#pragma once
#include <QPointer>
#include <QRect>
#include <functional>

#include "longtext/actions/docitems.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/tabledialogs.h"

class QTextTable;
class TRVTableSizePicker;

using TRVAInsertTableEvent = std::function<void(QObject* sender, QTextTable* table)>;

class TrvActionInsertTable : public TrvAction {
    Q_OBJECT
    Q_PROPERTY(QString SettingsPrefix MEMBER SettingsPrefix)
public:
    explicit TrvActionInsertTable(QObject* parent);
    ~TrvActionInsertTable() override;

    int RowCount = 2;
    int ColCount = 2;
    TRVTableProps Props;   // the constructor's values (BestWidth -100, BorderWidth 0, ...)
    QString ItemText;
    TRVAInsertTableEvent OnInserting;
    std::function<void(QObject* sender)> OnCloseTableSizeDialog;
    QString SettingsPrefix;

    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
    // The picker at the point; a picked cell inserts a table of one more row and column.
    Q_INVOKABLE void ShowTableSizeDialog(QObject* editor, const QRect& at);
    TRVTableSizePicker* TableSizePicker() const { return picker_; }

    // The action's values into the table, then the letter-editor settings.
    void ApplyTableSettings(QTextTable* table, int width);
    void SpreadColumnWidths(QTextTable* table, int width);
    // Makes and inserts a table, editing starts in its first cell; false when it could not be made.
    bool InsertNewTable(TLongTextEdit* editor, int rows, int columns, int width);

private:
    QPointer<TLongTextEdit> pickerEditor_;
    QPointer<TRVTableSizePicker> picker_;
};

// The look of tables the default editor makes itself.
void SetDefaultTableLook(QTextTable* table);

// Base of the commands on the table at the caret.
class TrvActionTableCell : public TrvAction {
    Q_OBJECT
public:
    using TrvAction::TrvAction;
    // True when the document was modified (the action did not edit on its own).
    virtual bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) = 0;
    virtual bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionTableRCBase : public TrvActionTableCell {
    Q_OBJECT
public:
    using TrvActionTableCell::TrvActionTableCell;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};

class TrvActionTableInsertRowsAbove : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableInsertRowsAbove(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableInsertColLeft : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableInsertColLeft(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableInsertColRight : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableInsertColRight(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableDeleteRows : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableDeleteRows(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableDeleteCols : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableDeleteCols(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableDeleteTable : public TrvActionTableCell {
    Q_OBJECT
public:
    explicit TrvActionTableDeleteTable(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableMergeCells : public TrvActionTableCell {
    Q_OBJECT
public:
    explicit TrvActionTableMergeCells(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableSplitCells : public TrvActionTableCell {
    Q_OBJECT
public:
    explicit TrvActionTableSplitCells(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableSelectTable : public TrvActionTableCell {
    Q_OBJECT
public:
    explicit TrvActionTableSelectTable(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableSelectRows : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableSelectRows(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableSelectCols : public TrvActionTableRCBase {
    Q_OBJECT
public:
    explicit TrvActionTableSelectCols(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableSelectCell : public TrvActionTableCell {
    Q_OBJECT
public:
    explicit TrvActionTableSelectCell(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};
class TrvActionTableProperties : public TrvActionTableCell {
    Q_OBJECT
public:
    explicit TrvActionTableProperties(QObject* parent);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};

class TrvActionTableInsertRowsBelow : public TrvActionTableRCBase {
    Q_OBJECT
    Q_PROPERTY(bool AllowMultiple MEMBER AllowMultiple)
public:
    explicit TrvActionTableInsertRowsBelow(QObject* parent);
    bool AllowMultiple = true;
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
};

// Commands on the selected cells one by one: mode 1 reads, 2 sets or shows, 3 hides.
class TrvActionTableMultiCellAttributes : public TrvActionTableCell {
    Q_OBJECT
public:
    using TrvActionTableCell::TrvActionTableCell;
    virtual bool ApplyToCell(QTextTable* table, int mode, int row, int col);
    void ForEachSelectedCell(TLongTextEdit* editor, QTextTable* table, int mode);
};

class TrvActionTableCellVAlign : public TrvActionTableMultiCellAttributes {
    Q_OBJECT
public:
    TrvActionTableCellVAlign(QObject* parent, int messageNumber, TRVCellVAlign align);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool ApplyToCell(QTextTable* table, int mode, int row, int col) override;

private:
    TRVCellVAlign align_;
    bool allEqual_ = true;
};

class TrvActionTableCellVAlignTop : public TrvActionTableCellVAlign {
    Q_OBJECT
public:
    explicit TrvActionTableCellVAlignTop(QObject* parent);
};
class TrvActionTableCellVAlignMiddle : public TrvActionTableCellVAlign {
    Q_OBJECT
public:
    explicit TrvActionTableCellVAlignMiddle(QObject* parent);
};
class TrvActionTableCellVAlignBottom : public TrvActionTableCellVAlign {
    Q_OBJECT
public:
    explicit TrvActionTableCellVAlignBottom(QObject* parent);
};
class TrvActionTableCellVAlignDefault : public TrvActionTableCellVAlign {
    Q_OBJECT
public:
    explicit TrvActionTableCellVAlignDefault(QObject* parent);
};

// Sides: bit 0 left, 1 top, 2 right, 3 bottom.
class TrvActionTableCellBorder : public TrvActionTableMultiCellAttributes {
    Q_OBJECT
public:
    TrvActionTableCellBorder(QObject* parent, int messageNumber, int sides, bool noBorders = false);
    bool ApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool CanApplyToTable(TLongTextEdit* editor, QTextTable* table) override;
    bool ApplyToCell(QTextTable* table, int mode, int row, int col) override;
    bool GetSide(const QList<bool>& visibleBorders) const;
    void SetSide(QTextTable* table, int row, bool value, int col);

private:
    int sides_;
    bool none_;
    bool allEqual_ = true;
};

class TrvActionTableCellLeftBorder : public TrvActionTableCellBorder {
    Q_OBJECT
public:
    explicit TrvActionTableCellLeftBorder(QObject* parent);
};
class TrvActionTableCellRightBorder : public TrvActionTableCellBorder {
    Q_OBJECT
public:
    explicit TrvActionTableCellRightBorder(QObject* parent);
};
class TrvActionTableCellTopBorder : public TrvActionTableCellBorder {
    Q_OBJECT
public:
    explicit TrvActionTableCellTopBorder(QObject* parent);
};
class TrvActionTableCellBottomBorder : public TrvActionTableCellBorder {
    Q_OBJECT
public:
    explicit TrvActionTableCellBottomBorder(QObject* parent);
};
class TrvActionTableCellAllBorders : public TrvActionTableCellBorder {
    Q_OBJECT
public:
    explicit TrvActionTableCellAllBorders(QObject* parent);
};
class TrvActionTableCellNoBorders : public TrvActionTableCellBorder {
    Q_OBJECT
public:
    explicit TrvActionTableCellNoBorders(QObject* parent);
};

// Grid lines of tables on or off in every editor (a view option).
class TrvActionTableGrid : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionTableGrid(QObject* parent);
    bool AcceptsTarget(QWidget*) const override { return true; }
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

// Table operations the commands share.
// Rows (columns) that hold no cell of their own are removed.
void RemoveEmptyRowsAndColumns(QTextTable* table);
// Splits the cell at (row, col) into columns (rows) pieces; other rows (columns) join across the new ones.
void SplitTableCell(QTextTable* table, int row, int col, int columns, int rows);
// Shows the table's stored look again (after rows or columns came or went).
void RefreshTableLook(QTextTable* table);
// Rows first..first+count-1 take the look of row `from`, cell by cell (widths included).
void CopyRowLook(QTextTable* table, int from, int first, int count);
// Paints the grid lines of the editor's tables (cells' sides without a visible border).
void PaintTableGrid(TLongTextEdit* editor, QPainter& painter);
