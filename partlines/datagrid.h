// The line grid as the part-list editor's user meets it.
#pragma once
#include "partlines/datagridmodel.h"
#include "partlines/linegridbase.h"

#include <QHash>
#include <QPoint>

class TDCCustomEdit;

// The line grid as the part-list editor's user meets it: a view of a TDataGridModel
// that chooses each cell's editor by line code and column format, moves through the
// enterable columns with the line operations on its keys, and paints codes, amounts
// and second lines.
class TDataGrid : public T_StringGrid {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    void SetGridModel(TDataGridModel* model);
    TDataGridModel* GridModel() const { return grid_; }
    TColumn* Column(int col) const;

    // Unlocking paints at once.
    void SetPaintLocked(bool locked);
    // The screen's pixels per inch the fonts follow (settable for tests; 0: the screen's).
    int PixelsPerInch() const;
    void SetPixelsPerInch(int value);
    // "size factor": row height and every font scaled (remembered in the model); errors are swallowed.
    void SetAdjustGrid(const QString& value);
    // Renames every font and applies a remembered scaling again.
    void SetGlobalFontName(const QString& name);
    // A column is enterable when at least 16 pixels wide and either not read only or on a "-", "a" or U+0081 line.
    bool IsEnterable(int col, int row) const;

    // Asks OnExternalDBGridEditor (posted) for the chooser editor's text at the current cell.
    void ShowExternalEditor();
    bool ExternalEditorPending() const { return externalPending_; }

    // With goTabs, Tab and Shift+Tab go to the next (previous) enterable cell, on to the next
    // (previous) line; past the last (first) cell, and at once with Ctrl, the focus leaves the grid.
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void GetCellEditor(bool& secondLine, QWidget*& editor, bool& show) override;
    void GetEditorDisplayFormat(QString& format) override;
    QString GetEditMask(int col, int row) override;
    void AfterCellEdit(int col, int row, bool equal, const QString& fieldName) override;

    // The text a row drag shows.
    QString RowDragText(int row) const;
    // The lines as the grid shows them, for other programs: one line each (CR LF), the texts of
    // its shown columns in their order separated by tabs, its second line last when a line has one.
    QString ShownLinesText() const;
    // The row height the second line asks for (-1: keep the height).
    int SecondLineHeight(int row, bool* capped = nullptr);
    // Widens the columns `cols` to their widest shown text, the room taken from the widest
    // other columns (none below 40 pixels), so a fitted grid shows those texts whole.
    void ShowColumnsWhole(const QList<int>& cols);

protected:
    // The focus to the next (previous) control of the window outside the grid that Tab reaches.
    void LeaveByTab(bool forward);
    void DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state) override;
    void Paint(QPainter& canvas, const QRect& area) override;
    bool CellsPaintBackground() const override;
    QString CutCellText(int col, int row) const override;
    void DrawColumnDragImage(QPainter& canvas, int col, const QRect& rect) override;
    void DrawRowDragImage(QPainter& canvas, int row, const QRect& rect) override;
    bool IsLoading() const override { return grid_ && grid_->Loading; }
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetupEditor(TDCCustomEdit* edit, TColumn* column, int row, const QString& hint);
    QFont LineFont(const QFont& base, const QString& code) const;
    void DrawTitle(QPainter& canvas, TColumn* column, const QRect& rect);
    void DrawCode(QPainter& canvas, const QString& text, const QRect& rect);
    void DrawSecondLine(QPainter& canvas, int row, const QRect& rect);
    QString DisplayText(TColumn* column, int col, int row, const QString& text) const;
    void ApplySecondHeights();
    void ApplyAdjustGrid();
    void HandleExternalEditor();

    TDataGridModel* grid_ = nullptr;
    int pixelsPerInch_ = 0;
    bool numericChosen_ = false;
    bool externalPending_ = false;
    QString externalText_;
    QPoint externalPoint_;
    // Measured second-line text heights by text and width.
    QHash<QString, int> secondMeasures_;
    std::vector<std::pair<int, int>> pendingHeights_;
    bool heightsQueued_ = false;
};

// Swallows Esc while the focused control is an in-place combo edit with its list open.
bool FilterGridEscapeKey(int key);
