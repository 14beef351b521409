// Part lists through the engine: open (read, scale, line amounts, totals) and save a
// list of 1,000 lines; renew the prices of every list of a demo folder.
#include <benchmark/benchmark.h>

#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "benchkit.h"
#include "qtbenchmain.h"
#include "screwarticles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A folder with 1,000 articles and one set whose list holds a line for each (about 80,000 characters).
struct ListFolder {
    QTemporaryDir dir;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> articles;
    int set = 0;

    ListFolder()
    {
        conn.Open(dir.path());
        const TScrewSet screws = MakeScrewSet(conn, articles, 1000, true);
        set = screws.id;
        std::printf("list of 1000 lines, %lld characters\n", qlonglong(screws.text.size()));
    }
};

void BM_OpenPartList1000(benchmark::State& state)
{
    ListFolder f;
    qsizetype size = 0;
    for (auto _ : state) {
        auto grid = MakeGrid();
        const TOpenedPartList opened = OpenArticlePartList(f.articles.get(), f.set, *grid, 19, 7);
        size = grid->RowCount();
        benchmark::DoNotOptimize(opened.netTotal);
    }
    state.counters["rows"] = double(size - 1);
    ReleasePartListAccess();
}
BENCHMARK(BM_OpenPartList1000)->Unit(benchmark::kMillisecond);

void BM_SavePartList1000(benchmark::State& state)
{
    ListFolder f;
    auto grid = MakeGrid();
    OpenArticlePartList(f.articles.get(), f.set, *grid, 19, 7);
    int n = 0;
    for (auto _ : state) {
        grid->SetFieldCell(QStringLiteral("Stueck"), 1, QString::number(++n % 5 + 1));
        const QString answer = SaveArticlePartList(f.articles.get(), f.set, *grid, kPrintPartList);
        if (!answer.isEmpty()) {
            state.SkipWithError(qPrintable(answer));
            break;
        }
    }
    ReleasePartListAccess();
}
BENCHMARK(BM_SavePartList1000)->Unit(benchmark::kMillisecond);

// The demo folder of `lists` part lists (1,000, 10,000 or 100,000) among 100,000 articles
// (200,000 for 100,000 lists: each list belongs to an article of its own), made once in
// the build folder.
QString RenewFolder(int lists)
{
    const QString build = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath();
    const QString folder = lists == 10000
        ? qEnvironmentVariable("PARTLIST_BENCH_RENEW_DATA", build + "/bench-data-renew")
        : build + QStringLiteral("/bench-data-renew-%1k").arg(lists / 1000);
    if (!QFileInfo::exists(folder + "/tramvik.db")) {
        const int articles = std::max(100000, 2 * lists);
        std::printf("making the demo folder %s (%d articles, %d part lists)...\n", qPrintable(folder), articles, lists);
        if (QProcess::execute(build + "/tools/demodata",
                              {folder, "--articles", QString::number(articles), "--partlists", QString::number(lists)}) != 0)
            return QString();
    }
    return folder;
}

// Raises the sales price of every article that is no set by 3 %.
void RaiseLinePrices(db::DbConnection& conn)
{
    db::SqlTable all(&conn, "ArtikelMain");
    all.Open();
    conn.RunInTransaction([&] {
        for (all.First(); !all.Eof(); all.Next()) {
            if (all.FieldByName("MATCH0")->AsString() == QLatin1String("set"))
                continue;
            all.Edit();
            all.FieldByName("VKEU")->SetAsFloat(double(RoundTo2Decimals(all.FieldByName("VKEU")->AsFloat() * 1.03)));
            all.Post();
        }
    });
}

// Renewing every list of a folder of 1,000, 10,000 or 100,000 lists (the argument), every line
// article's price raised before each renewal: the time should grow with the lists. Five renewals
// (two for 100,000), each timed alone; the counters are their median, fastest and slowest. A
// renewal that stopped, walked not every list or changed nothing refuses the run.
void BM_RenewPrices(benchmark::State& state)
{
    const int size = int(state.range(0));
    const QString folder = RenewFolder(size);
    if (folder.isEmpty()) {
        state.SkipWithError("demodata failed");
        return;
    }
    db::DbConnection conn;
    conn.Open(folder);
    db::SqlTable articles(&conn, "ArtikelMain", "ID");
    articles.Open();
    std::vector<double> runs;
    int changed = 0;
    for (auto _ : state) {
        for (int i = 0; i < (size >= 100000 ? 2 : 5); ++i) {
            RaiseLinePrices(conn);
            TRenewResult r;
            const auto start = std::chrono::steady_clock::now();
            r = RenewPartListPrices(&articles, false);
            runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (!r.error.isEmpty()) {
                state.SkipWithError(qPrintable(r.error));
                ReleasePartListAccess();
                return;
            }
            if (r.changed.empty() || r.done + r.articleGone.size() != r.total || r.total != size) {
                state.SkipWithError("not every list of the folder was renewed");
                ReleasePartListAccess();
                return;
            }
            changed = int(r.changed.size());
            std::printf("  %d lists: %.1f ms\n", size, runs.back());
            std::fflush(stdout);
        }
    }
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    state.counters["lists"] = size;
    state.counters["changed"] = changed;
    state.counters["runs"] = double(runs.size());
    state.counters["median_ms"] = median;
    state.counters["fastest_ms"] = sorted.front();
    state.counters["slowest_ms"] = sorted.back();
    state.counters["median_ms_per_1000_lists"] = median / (size / 1000.0);
    ReleasePartListAccess();
}
BENCHMARK(BM_RenewPrices)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

const bool kSteps = SetBenchSteps([] {
    SetMessageBoxHook([](const TMessageBoxRequest& r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.text));
        return TMessageBoxAnswer{};
    });
    return -1;
});
