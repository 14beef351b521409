// A grid of text cells, and the "Symbol einfügen" dialog built on it.
#pragma once
#include <QHeaderView>
#include <QTableWidget>
#include <functional>

#include "uikit/formbase.h"

class TFlatPanel;
class TFlatSpeedButton;

// A grid of text cells.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    int DefaultColWidth() const { return horizontalHeader()->defaultSectionSize(); }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }
    void SetDefaultRowHeight(int h);
    int GridLineWidth() const { return showGrid() ? 1 : 0; }
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    std::function<void(QKeyEvent* e)> OnKeyDown;
    std::function<void()> OnDblClick;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// Receives the chosen symbol and the opener's value.
using TSymbolCallback = std::function<void(const QString& symbol, void* userData)>;

// "Symbol einfügen": a grid of special characters; "&Fertig" hands the current one over.
class TSymbolDlg : public TForm {
    Q_OBJECT
public:
    explicit TSymbolDlg(QWidget* owner = nullptr);

    TStringGrid* Grid = nullptr;
    TFlatPanel* Panel2 = nullptr;
    TFlatPanel* Panel3 = nullptr;
    TFlatSpeedButton* FCancel = nullptr;
    TFlatSpeedButton* fok = nullptr;
    TSymbolCallback Callback;
    void* UserData = nullptr;

    // The cells of a symbol text: one character each, "(" to ")" one cell without them.
    static QStringList SplitSymbols(const QString& text);
    // Columns for a symbol text: the rounded-up square root of its Windows-1252 length.
    static int ColumnsFor(const QString& text);
    // Whether a cell text has a character to show: not only controls, unassigned codes or blanks.
    static bool Drawable(const QString& cell);
    static QString DefaultSymbols();

    void FormCreate();
    void FormShow() override;
    void FormKeyDown(QKeyEvent* e);
    void GridDrawCell(QPainter& p, int col, int row, const QRect& rect, bool selected, bool focused);
    void GridKeyDown(QKeyEvent* e);
    void GridDblClick();
    void fokClick();
    void FCancelClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Shows the dialog modally; each confirm hands one symbol to the callback.
int RunSymbolDialog(TSymbolCallback callback, void* userData);
