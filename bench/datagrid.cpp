// The line grid over 1,000 part-list lines (a third with 200-character second lines):
// full paint and paging, cursor moves; pasting and copying position lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>

#include "bench/qtbenchmain.h"
#include "partlines/datagrid.h"
#include "manager/linecopy.h"
#include "manager/linepaste.h"
#include "partlines/linetotals.h"

namespace {

// Measures the part-list grid at work: painting and moving through a shown grid, and copying or
// pasting lines on bare models. The data come from MakeColumns followed by Fill, an order that
// matters because Fill writes cells by field name. Setup puts such a model behind a visible,
// focused grid for the paint and key benchmarks, while the paste benchmarks read a byte stream
// that LinesStream copies from a filled model. Pasting changes its target, so those benchmarks
// build a new model for each pass with the timer paused.
const char* const kFields[] = {"Pos.",         "Stueck",      "Einheit",    "Bezeichnung1", "Artikelnummer",
                               "Seriennummer", "Einzelbetrag", "SummeBetrag", "ID_Artikel",  "intern",
                               "Steuer",       "benutzer",    "Rabatt"};

void MakeColumns(TDataGridModel& m)
{
    m.Columns().Clear();
    m.Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
    for (const char* f : kFields)
        m.Columns().Add()->SetFieldName(QString::fromLatin1(f));
    // Column 0 is "TColumn-1", so a field's column is its place in kFields plus one: 2 is "Stueck"
    // and 7 is "Einzelbetrag". A field inserted before them shifts these numbers.
    m.Columns()[2]->SetFormat(cfNumber);
    m.Columns()[7]->SetFormat(cfNumber);
    m.Columns()[7]->SetAlignment(Qt::AlignRight);
    m.Columns()[7]->DisplayMask = QStringLiteral("#,##0.00");
    m.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
}

// The values depend on the row number alone, so every run works on the same data. Row 21, for
// example, gets quantity 1, "Schraube M1 verzinkt", "A-10021" and "21,50".
void Fill(TDataGridModel& m, int rows, bool second)
{
    // Lines start at row 1, so 1,000 lines need 1,001 rows and the last line is row RowCount() -
    // 1.
    m.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        m.SetFieldCell(QStringLiteral("Pos."), r, QString::number(r));
        m.SetFieldCell(QStringLiteral("Stueck"), r, QString::number(r % 7 + 1));
        m.SetFieldCell(QStringLiteral("Einheit"), r, QStringLiteral("Stk"));
        m.SetFieldCell(QStringLiteral("Bezeichnung1"), r, QStringLiteral("Schraube M%1 verzinkt").arg(r % 20));
        m.SetFieldCell(QStringLiteral("Artikelnummer"), r, QStringLiteral("A-%1").arg(10000 + r));
        m.SetFieldCell(QStringLiteral("Einzelbetrag"), r, QStringLiteral("%1,50").arg(r % 90));
        m.SetFieldCell(QStringLiteral("Steuer"), r, QStringLiteral("19"));
        m.SetCells(0, r, r % 5 == 0 ? QStringLiteral("*h") : QString());
        if (second && r % 3 == 0)
            m.SetCells(-2, r, QStringLiteral("Zweite Zeile mit etwas Text ").repeated(7).left(200));
    }
}

// The member order matters: the window is destroyed before the model, and it takes its child grid
// with it, so the grid never outlives the model it points to.
struct Setup {
    TDataGridModel model;
    QWidget window;
    TDataGrid* grid;

    Setup()
    {
        MakeColumns(model);
        model.SetDefaultRowHeight(19);
        model.SetUseSecondLine(true);
        Fill(model, 1000, true);
        for (int c = 0; c < model.ColCount(); ++c)
            model.SetColWidth(c, c == 0 ? 22 : 90);
        grid = new TDataGrid(&window);
        grid->SetGridModel(&model);
        window.resize(1280, 800);
        grid->resize(1280, 800);
        ShowActiveWindow(window);
        grid->setFocus();
        grid->SetOptions(model.Options() | goEditing);
        QApplication::processEvents();
    }
};

// sendEvent delivers at once and takes no ownership, so both events can live on the stack and the
// key is handled before the function returns.
void KeyClick(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void BM_FullPaint(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        // repaint() paints before it returns, which keeps the whole paint inside the timed pass;
        // update() would only queue it.
        s.grid->InvalidateGrid();
        s.grid->viewport()->repaint();
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_PagingTopToBottom(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        s.grid->SetRow(1);
        QApplication::processEvents();
        // Ends on the last line, so each pass covers the whole grid. Handling events after every
        // key lets each page be painted instead of merged with the next.
        while (s.grid->Row() < s.model.RowCount() - 1) {
            KeyClick(QApplication::focusWidget(), Qt::Key_PageDown);
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BM_PagingTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CursorMove(benchmark::State& state)
{
    Setup s;
    s.grid->SetRow(1);
    s.grid->SetCol(4);
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Presses 0 to 499 go down and 500 to 999 go up, so the fixed 1,000 iterations make one
        // trip out and back.
        KeyClick(QApplication::focusWidget(), (i++ / 500) % 2 ? Qt::Key_Up : Qt::Key_Down);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond)->Iterations(1000);

QByteArray LinesStream(int count)
{
    TDataGridModel m;
    MakeColumns(m);
    Fill(m, count, true);
    QByteArray s;
    CopyDataGridLines(m, {}, true, false, false, &s);
    return s;
}

void BM_PasteIntoEmpty(benchmark::State& state)
{
    const QByteArray s = LinesStream(1000);
    const bool totals = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<TDataGridModel>();
        MakeColumns(*m);
        m->SetRowCount(2);
        if (totals)
            m->OnAfterCellWrite = [](TStringGridModel* g, int col, int row, const QString&) {
                // The cast holds because this hook is only set on a TDataGridModel. The check
                // below keeps the cells that the totals write back from starting another
                // calculation.
                auto* grid = static_cast<TDataGridModel*>(g);
                if (!TotalsWritingBack())
                    CalcTotals(*grid, col, row, grid->ColumnFieldName(col), 1, true, 19, 7);
            };
        state.ResumeTiming();
        TPasteOptions o;
        o.Stream = &s;
        o.TargetNet = true;
        PasteDataGridLines(*m, o);
    }
}
BENCHMARK(BM_PasteIntoEmpty)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PasteIntoLine500(benchmark::State& state)
{
    const QByteArray s = LinesStream(1000);
    for (auto _ : state) {
        state.PauseTiming();
        TDataGridModel m;
        MakeColumns(m);
        // The target has no second lines, but the pasted stream does.
        Fill(m, 1000, false);
        m.FocusCell(1, 500);
        state.ResumeTiming();
        TPasteOptions o;
        o.Stream = &s;
        o.TargetNet = true;
        PasteDataGridLines(m, o);
    }
}
BENCHMARK(BM_PasteIntoLine500)->Unit(benchmark::kMillisecond);

void BM_Copy2000RoundTrip(benchmark::State& state)
{
    TDataGridModel m;
    MakeColumns(m);
    Fill(m, 2000, true);
    for (auto _ : state) {
        // A new buffer for each pass, so every round trip copies and parses exactly the 2,000
        // lines.
        QByteArray s;
        CopyDataGridLines(m, {}, true, false, false, &s);
        TDataGridLines back;
        back.LoadFromClipboard(QString(), &s);
        benchmark::DoNotOptimize(back.Count());
    }
}
BENCHMARK(BM_Copy2000RoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
