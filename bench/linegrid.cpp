// The line grid's base widget over a 1,000-line model: moving down with the editor
// following, a typed character in a numeric cell with totals, and the geometry.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWindow>

#include "bench/qtbenchmain.h"
#include "partlines/datagridmodel.h"
#include "partlines/inplaceeditors.h"
#include "partlines/linegridbase.h"
#include "partlines/linetotals.h"

namespace {

// Supplies the in-place editor for the grid: the number edit in the column floatCol and the choice
// edit in the others, each loaded with the text of the current cell.
class BenchGrid : public T_StringGrid {
public:
    using T_StringGrid::T_StringGrid;
    int floatCol = 2;

protected:
    void GetCellEditor(bool&, QWidget*& editor, bool& show) override
    {
        show = true;
        const QString text = Model()->Cells(Model()->Col(), Model()->Row());
        if (Model()->Col() == floatCol) {
            // While Typed() is false the edit first gets a Help key press. sendEvent returns only
            // after the key is handled, so this is over before the cell's text is set.
            if (!FloatEdit()->Typed()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Help, Qt::NoModifier);
                QApplication::sendEvent(FloatEdit(), &key);
            }
            FloatEdit()->setText(text);
            editor = FloatEdit();
        } else {
            ChoiceEdit()->setText(text);
            editor = ChoiceEdit();
        }
    }
};

// Sends press and release straight to the widget, past the window system. Both are handled when
// the function returns, but events posted meanwhile still need processEvents.
void KeyClick(QWidget* w, Qt::Key key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Members are destroyed in reverse order: the window goes first and takes its child, the grid,
// with it, so the grid never outlives the model it points to.
struct GridSetup {
    TDataGridModel model;
    QWidget window;
    BenchGrid* grid;

    GridSetup()
    {
        model.Columns().Clear();
        // This column takes index 0, so the named fields start at 1: "Pos." is 1, "Stueck" 2 and
        // "Bezeichnung1" 4.
        model.Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
        for (const char* f : {"Pos.", "Stueck", "Einheit", "Bezeichnung1", "Artikelnummer", "Seriennummer",
                              "Einzelbetrag", "SummeBetrag", "ID_Artikel", "intern", "Steuer"})
            model.Columns().Add()->SetFieldName(QString::fromLatin1(f));
        model.SetDefaultRowHeight(19);
        // Row 0 is the heading, which leaves the rows 1 to 1000 for the lines.
        model.SetRowCount(1001);
        for (int r = 1; r <= 1000; ++r) {
            model.SetFieldCell(QStringLiteral("Pos."), r, QString::number(r));
            model.SetFieldCell(QStringLiteral("Stueck"), r, QString::number(r % 7 + 1));
            model.SetFieldCell(QStringLiteral("Einheit"), r, QStringLiteral("Stk"));
            model.SetFieldCell(QStringLiteral("Bezeichnung1"), r, QStringLiteral("Schraube M%1 verzinkt").arg(r % 20));
            model.SetFieldCell(QStringLiteral("Artikelnummer"), r, QStringLiteral("A-%1").arg(10000 + r));
            model.SetFieldCell(QStringLiteral("Einzelbetrag"), r, QStringLiteral("%1,50").arg(r % 90));
            // Every third line is twice as high, so a row's position can't be had by multiplying.
            // The rows 1 to 899 include 299 tall ones and take 1198 x 19 = 22762 pixels.
            if (r % 3 == 0)
                model.SetRowHeight(r, 38);
        }
        for (int c = 0; c < model.ColCount(); ++c)
            model.SetColWidth(c, 100);
        grid = new BenchGrid(&window);
        grid->SetModel(&model);
        grid->floatCol = model.IndexOfFieldName(u"Stueck");
        window.resize(1280, 800);
        grid->resize(1280, 800);
        ShowActiveWindow(window);
        grid->setFocus();
        // Editing is switched on last, when model, size and focus are in place. The events are
        // then processed so that the benchmarks find a settled window.
        grid->SetOptions(model.Options() | goEditing);
        QApplication::processEvents();
    }
};

void BM_DownWithEditor(benchmark::State& state)
{
    GridSetup s;
    for (auto _ : state) {
        // Each iteration starts at the top again. From row 1 the 999th key press reaches row 1000,
        // the last one.
        s.grid->SetRow(1);
        s.grid->SetCol(4);
        QApplication::processEvents();
        for (int i = 0; i < 1000; ++i) {
            // The focus widget is asked for anew before each key, as the editor that follows the
            // cell can be another widget or have been placed again.
            KeyClick(QApplication::focusWidget(), Qt::Key_Down);
            QApplication::processEvents();
        }
    }
    // The inverted rate is the measured time in seconds divided by the moves: 3 iterations in 0.6
    // seconds make 0.6 / 3000 = 0.0002, shown as 200u.
    state.counters["per_move_us"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DownWithEditor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypedCharacterWithTotals(benchmark::State& state)
{
    GridSetup s;
    int writes = 0;
    // The totals are cell writes too and would come back into this handler. TotalsWritingBack()
    // stops them from starting another calculation.
    s.model.OnAfterCellWrite = [&writes](TStringGridModel* g, int col, int row, const QString&) {
        ++writes;
        auto* grid = static_cast<TDataGridModel*>(g);
        if (!TotalsWritingBack())
            CalcTotals(*grid, col, row, grid->ColumnFieldName(col), 1, true, 19, 7);
    };
    s.grid->SetRow(500);
    s.grid->SetCol(s.grid->floatCol);
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    int i = 0;
    for (auto _ : state) {
        // The digits 3 and 5 take turns, beginning with 3. The counter already stands at the next
        // number when the test for every sixth key is made below.
        const bool odd = i++ % 2;
        KeyClick(editor, odd ? Qt::Key_5 : Qt::Key_3, odd ? QStringLiteral("5") : QStringLiteral("3"));
        QApplication::processEvents();
        if (i % 6 == 0) {
            // the amount stays within its range: the six digits go again, untimed
            state.PauseTiming();
            for (int k = 0; k < 6; ++k)
                KeyClick(editor, Qt::Key_Backspace, QString());
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    // every typed digit was written back
    if (writes < i)
        state.SkipWithError("typed digits were not written back");
}
BENCHMARK(BM_TypedCharacterWithTotals)->Unit(benchmark::kMicrosecond);

void BM_GeometryAtRow900(benchmark::State& state)
{
    GridSetup s;
    s.grid->SetRow(900);
    // The middle of this rectangle is the point that MouseToCell has to turn back into a cell, so
    // the loop measures both directions.
    const QRect cell = s.grid->CellRect(5, 900);
    for (auto _ : state) {
        const QRect r = s.grid->CellRect(5, 900);
        const QPoint p = s.grid->MouseToCell(cell.center().x(), cell.center().y());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_GeometryAtRow900)->Unit(benchmark::kMicrosecond);

} // namespace
