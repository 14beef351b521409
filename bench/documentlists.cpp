// Rubber-band selection in a grid, the revision list filling and the PDF history.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "documents/printing/pdfhistory.h"
#include "documents/printing/revisionlist.h"
#include "documents/printing/rubberhandler.h"
#include "platform/db/memtable.h"
#include "tablegrids/griddatalink.h"

namespace {

// 10,000 records, about 40 rows visible, the handler attached.
struct BigGrid {
    // The members hand their addresses down the line: the source gets the table, the grid gets the
    // source and the handler gets the grid. C++ destroys members in reverse order, so the owner
    // goes first and the table last. Keep this order when adding a member.
    db::MemTable table{QList<db::FieldDef>{{"NAME", db::FieldType::String, 30, false}}};
    db::DataSource source{&table};
    TI_DBGrid grid;
    QObject owner;
    TRubberHandler* handler;
    BigGrid()
    {
        table.Open();
        table.DisableControls();
        for (int i = 0; i < 10000; ++i) {
            table.Append();
            table.Fields(0)->SetAsString(QStringLiteral("Zeile %1").arg(i));
            table.Post();
        }
        table.EnableControls();
        // The appends leave the cursor on the last record; going back to the first makes the grid
        // start at record 1.
        table.First();
        // Without a title row, grid row 0 is already the first data row, which BM_FinishA40RowBand
        // relies on.
        grid.SetOptions((kDefaultDBGridOptions & ~Opt(dgTitles) & ~Opt(dgEditing)) | Opt(dgRowSelect));
        grid.SetDataSource(&source);
        handler = new TRubberHandler(&owner, &grid, 0);
        grid.resize(400, 40 * grid.DefaultRowHeight() + 4);
        grid.show();
        // Lets the show and resize events run, so the row count and cell rectangles the benchmarks
        // read are settled.
        QApplication::processEvents();
    }
};

void BM_RepaintWith2000Selected(benchmark::State& state)
{
    BigGrid g;
    // Selects 5, 10, up to 10000, spread over the whole table. The next loop adds the odd numbers
    // 1 to 39, so 24 of the first 40 records are selected: 20 odd ones and 10, 20, 30, 40.
    for (int i = 1; i <= 2000; ++i)
        g.handler->Selection.Add(i * 5);
    for (int i = 1; i <= 40; i += 2)
        g.handler->Selection.Add(i);
    QImage image(g.grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        g.grid.render(&image);
    state.counters["rows"] = g.grid.DataLink()->RecordCount();
}
BENCHMARK(BM_RepaintWith2000Selected)->Unit(benchmark::kMillisecond);

void BM_FinishA40RowBand(benchmark::State& state)
{
    BigGrid g;
    // The data link counts the records it holds for the visible rows, not the 10,000 of the table,
    // so rows - 1 is the last row on screen.
    const int rows = g.grid.DataLink()->RecordCount();
    const QPoint top = g.grid.CellRect(1, 0).center();
    const QPoint bottom = g.grid.CellRect(1, rows - 1).center();
    for (auto _ : state) {
        g.handler->MouseDown(&g.grid, Qt::LeftButton, Qt::NoModifier, top.x(), top.y());
        // No mouse move is sent between press and release, so the band's end is set by hand.
        g.handler->Current = bottom;
        g.handler->MouseUp(&g.grid, Qt::LeftButton, Qt::NoModifier, bottom.x(), bottom.y());
    }
    state.counters["selected"] = g.handler->Selection.Count();
}
BENCHMARK(BM_FinishA40RowBand)->Unit(benchmark::kMillisecond);

void BM_SelectAll10000(benchmark::State& state)
{
    BigGrid g;
    for (auto _ : state)
        g.handler->SelectAll();
}
BENCHMARK(BM_SelectAll10000)->Unit(benchmark::kMillisecond);

struct Files {
    QTemporaryDir dir;
    QStringList paths;
    explicit Files(int n)
    {
        // Each QFile closes when its pass ends, so the five bytes are on disk before the paths are
        // used. The temporary folder takes all of them with it when the struct is destroyed.
        for (int i = 0; i < n; ++i) {
            QFile f(dir.filePath(QStringLiteral("doc%1.pdf").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write("%PDF\n");
            paths << f.fileName();
        }
    }
};

void BM_RevisionFilling1000(benchmark::State& state)
{
    Files files(1000);
    // One window serves all iterations, so from the second one on the list is filled again over
    // its earlier content.
    TOrdersRevsions window;
    for (auto _ : state)
        window.LoadFiles(files.paths, files.dir.path());
}
BENCHMARK(BM_RevisionFilling1000)->Unit(benchmark::kMillisecond);

void BM_PDFHistory2000Lines(benchmark::State& state)
{
    Files files(1000);
    QDir().mkpath(files.dir.filePath("PDFHistory"));
    QFile index(files.dir.filePath("PDFHistory/PDFHistory-1.txt"));
    index.open(QIODevice::WriteOnly);
    // Every path occurs twice, with different values: doc0.pdf gets 45000,5 at i = 0 and 46000,5
    // at i = 1000.
    for (int i = 0; i < 2000; ++i)
        index.write((files.paths[i % 1000] + QStringLiteral("=%1,5\r\n").arg(45000 + i)).toUtf8());
    // Must come before the loop, as buffered lines reach the disk only on closing.
    index.close();
    QStringList target;
    for (auto _ : state) {
        ShowPDFHistory(1, files.dir.path(), &target, nullptr);
        QApplication::processEvents();
        // Closing is untimed, yet needed in each pass so that the next call opens the history
        // anew.
        state.PauseTiming();
        ClosePDFHistory();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PDFHistory2000Lines)->Unit(benchmark::kMillisecond);

} // namespace
