// The list search dialog of the grids: making and showing it, and type-ahead.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include "editcontrols/dcedit.h"
#include "tablegrids/gridfinders.h"

namespace {

QStringList TenThousandItems()
{
    QStringList items;
    items.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        items << QStringLiteral("  Preisgruppe %1 Lagerartikel  ").arg(i, 5, 10, QLatin1Char('0'));
    return items;
}

// A list dialog of 10,000 items created, filled, laid out and shown, then freed.
void BM_ListFinderShow10000(benchmark::State& state)
{
    const QStringList items = TenThousandItems();
    for (auto _ : state) {
        TFGridFinderListClass dialog;
        dialog.CellPosition = QPoint(100, 100);
        dialog.Items = items;
        dialog.Values = items;
        dialog.FieldName = QStringLiteral("GRUP");
        dialog.SetStartKey(QChar('p'));
        dialog.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.ListBox->currentRow());
        dialog.hide();
    }
}
BENCHMARK(BM_ListFinderShow10000)->Unit(benchmark::kMillisecond);

// One keystroke in the search edit that finds its item only by containment
// near the end of 10,000 items.
void BM_ListFinderTypeAhead10000(benchmark::State& state)
{
    TFGridFinderListClass dialog;
    dialog.Items = TenThousandItems();
    dialog.FieldName = QStringLiteral("GRUP");
    dialog.show();
    QApplication::processEvents();
    dialog.DCF->setText(QStringLiteral("9998 LAGE"));
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("R"));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    for (auto _ : state) {
        QApplication::sendEvent(dialog.DCF, &typed);
        benchmark::DoNotOptimize(dialog.ListBox->currentRow());
        state.PauseTiming();
        QApplication::sendEvent(dialog.DCF, &back);
        state.ResumeTiming();
    }
    dialog.hide();
}
BENCHMARK(BM_ListFinderTypeAhead10000)->Unit(benchmark::kMicrosecond);

} // namespace
