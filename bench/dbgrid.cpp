// Data-aware grid on the demo folder of 100,000 articles (tools/demodata, kept in
// the build folder as bench-data-100k): "ArtikelMain" on its "ARTN" index with
// default columns in a 1280 x 800 grid on the offscreen platform. First paint
// (open, link, layout, fill the window, paint all), one page down from the bottom
// row, one row at the bottom edge (window moved by one, viewport scrolled,
// the uncovered row painted), and one keystroke of the incremental search in
// the "MATCH0" column on its "MATCH0" order.
#include <benchmark/benchmark.h>

#include "bench/qtbenchmain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "tablegrids/dbgrid.h"

namespace {

QString g_folder;

db::DbConnection& Connection()
{
    static db::DbConnection conn;
    if (!conn.IsConnected())
        conn.Open(g_folder);
    return conn;
}

TI_DBGrid& Grid()
{
    static TI_DBGrid* grid = [] {
        auto* g = new TI_DBGrid;
        g->resize(1280, 800);
        g->show();
        QApplication::processEvents();
        return g;
    }();
    return *grid;
}

void WarmFonts()
{
    QImage img(200, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.drawText(10, 20, "Warm 0123456789 äöü");
}

void BM_GridFirstPaint(benchmark::State& state)
{
    WarmFonts();
    TI_DBGrid& g = Grid();
    for (auto _ : state) {
        db::SqlTable t(&Connection(), "ArtikelMain");
        t.SetIndexName("ARTN");
        t.Open();
        db::DataSource s(&t);
        g.SetDataSource(&s);
        g.viewport()->repaint();
        g.SetDataSource(nullptr);
    }
}
BENCHMARK(BM_GridFirstPaint)->Unit(benchmark::kMillisecond);

// The article table linked to the grid, its current record on the bottom row.
struct AtBottom {
    db::SqlTable table{&Connection(), "ArtikelMain"};
    db::DataSource source;
    int visible = 0;
    AtBottom()
    {
        table.SetIndexName("ARTN");
        table.Open();
        source.SetDataSet(&table);
        Grid().SetDataSource(&source);
        visible = Grid().VisibleRowCount();
        Restart();
    }
    ~AtBottom() { Grid().SetDataSource(nullptr); }
    void Restart()
    {
        table.First();
        table.MoveBy(visible - 1);
        Grid().viewport()->repaint();
        QApplication::processEvents();
    }
};

// Steps from the bottom row until the end, then starts again at the top (not timed).
template <typename Step>
void RunFromBottom(benchmark::State& state, AtBottom& b, Step step)
{
    for (auto _ : state) {
        if (b.table.Eof()) {
            state.PauseTiming();
            b.Restart();
            state.ResumeTiming();
        }
        step();
    }
}

void BM_GridPageDown(benchmark::State& state)
{
    AtBottom b;
    RunFromBottom(state, b, [&] {
        b.table.MoveBy(b.visible);
        Grid().viewport()->repaint();
    });
    state.counters["rows"] = b.visible;
}
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMillisecond);

void BM_GridRowAtBottom(benchmark::State& state)
{
    AtBottom b;
    RunFromBottom(state, b, [&] {
        b.table.Next();
        QApplication::processEvents();
    });
}
BENCHMARK(BM_GridRowAtBottom)->Unit(benchmark::kMillisecond);

// Typing three letters into the "MATCH0" column of a grid on "ArtikelMain" in its
// "MATCH0" order (case-insensitive), from the first record: one keystroke per
// iteration (locate, window, scroll bar, balloon, repaint); the start is not timed.
void BM_GridSearchKeystroke(benchmark::State& state)
{
    WarmFonts();
    db::SqlTable table(&Connection(), "ArtikelMain");
    table.SetIndexName("MATCH0");
    table.Open();
    db::DataSource source(&table);
    TI_DBGrid& g = Grid();
    g.AutoSearch = true;
    g.SetDataSource(&source);
    for (int i = 0; i < g.Columns()->Count(); ++i)
        if (g.Columns()->Items(i)->FieldName() == "MATCH0")
            g.FocusCell(i + g.IndicatorOffset(), g.Row());
    const QString letters = QStringLiteral("sch");
    int n = 0;
    for (auto _ : state) {
        if (n % 3 == 0) {
            state.PauseTiming();
            g.CloseSearchBalloon();
            table.First();
            g.viewport()->repaint();
            state.ResumeTiming();
        }
        g.IncrementalSearch(letters[n % 3]);
        g.viewport()->repaint();
        ++n;
    }
    state.counters["found"] = table.FieldByName("MATCH0")->AsString().startsWith(letters, Qt::CaseInsensitive);
    g.CloseSearchBalloon();
    g.AutoSearch = false;
    g.SetDataSource(nullptr);
}
BENCHMARK(BM_GridSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

const bool kSteps = SetBenchSteps([] {
    const QString build = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath();
    g_folder = qEnvironmentVariable("PARTLIST_BENCH_DATA", build + "/bench-data-100k");
    if (!QFileInfo::exists(g_folder + "/tramvik.db")) {
        const QString tool = build + "/tools/demodata";
        std::printf("making the demo folder %s (100,000 articles)...\n", qPrintable(g_folder));
        if (QProcess::execute(tool, {g_folder, "--articles", "100000", "--partlists", "200"}) != 0) {
            std::fprintf(stderr, "demodata failed\n");
            return 1;
        }
    }
    return -1;
});
