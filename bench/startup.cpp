// Program start and manager on a demo folder of 100,000 articles and 10,000 part lists
// (tools/demodata, kept in the build folder as bench-data-100k-10k, or PARTLIST_BENCH_LISTS):
// the real `partlist` with the paint probe against the bare peer `startpeer` (a program
// of its own, Qt and SQLite only: one QTableView on a QSqlQueryModel of "PARTLIST"), from
// process start to "painted" and to the end, alternately; the manager's search bar over every list; the
// chooser's search bar over every article; "Preise erneuern" against the renewal alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/benchkit.h"
#include "bench/qtbenchmain.h"
#include "editcontrols/dccombobox.h"
#include "foundation/messagebox.h"
#include "manager/articlechooser.h"
#include "manager/findinterface.h"
#include "manager/partlistmanager.h"
#include "partlines/partlistdocument.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "uikit/formbase.h"

namespace {

QString& ListsFolder()
{
    static QString folder;
    return folder;
}

QString BuildFolder() { return QFileInfo(QCoreApplication::applicationDirPath()).absolutePath(); }

// The folder; made once (empty when that failed).
QString MakeListsFolder()
{
    const QString folder = qEnvironmentVariable("PARTLIST_BENCH_LISTS", BuildFolder() + "/bench-data-100k-10k");
    if (QFileInfo::exists(folder + "/tramvik.db"))
        return folder;
    QDir(folder).removeRecursively();
    std::printf("making the demo folder %s (100,000 articles, 10,000 lists)...\n", qPrintable(folder));
    if (QProcess::execute(BuildFolder() + "/tools/demodata",
                          {folder, "--articles", "100000", "--partlists", "10000"}) != 0) {
        std::fprintf(stderr, "demodata failed\n");
        return QString();
    }
    return folder;
}

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// `partlist FOLDER 1` with the paint probe and the bare peer `startpeer FOLDER` (its own
// program, Qt and SQLite only: a window of the same size with one table of the same
// query), alternately ten times each after one start of each that is not counted; both
// are whole processes, timed to "painted" and to their end. Counters are the medians
// and their ratios.
void BM_StartAgainstBare(benchmark::State& state)
{
    QTemporaryDir programDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRAMVIK_PROGRAM_DIR", programDir.path());
    env.insert("TRAMVIK_PAINT_PROBE", "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString ours = BuildFolder() + "/app/partlist";
    const QString bare = BuildFolder() + "/bench/startpeer";
    std::vector<double> a, b, aEnd, bEnd;
    for (auto _ : state) {
        TimeStart(ours, {ListsFolder(), "1"}, env);
        TimeStart(bare, {ListsFolder()}, env);
        for (int i = 0; i < 10; ++i) {
            const TStartTimes o = TimeStart(ours, {ListsFolder(), "1"}, env);
            const TStartTimes p = TimeStart(bare, {ListsFolder()}, env);
            a.push_back(o.painted), aEnd.push_back(o.ended);
            b.push_back(p.painted), bEnd.push_back(p.ended);
        }
    }
    for (const auto* v : {&a, &b, &aEnd, &bEnd})
        if (std::count(v->begin(), v->end(), -1.0)) {
            state.SkipWithError("a start did not paint or did not end");
            return;
        }
    state.counters["ours_ms"] = Median(a);
    state.counters["bare_ms"] = Median(b);
    state.counters["ratio"] = Median(a) / Median(b);
    state.counters["ours_end_ms"] = Median(aEnd);
    state.counters["bare_end_ms"] = Median(bEnd);
    state.counters["end_ratio"] = Median(aEnd) / Median(bEnd);
}
BENCHMARK(BM_StartAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Answers every message box with its default.
void QuietBoxes()
{
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer(); });
}

// The manager's search bar through all 10,000 lists (DATA + BZK + ARTN): a word that no
// list holds, so the walk reads every list; the label is the bar's result.
void BM_ManagerSearchAllLists(benchmark::State& state)
{
    QTemporaryDir programDir;
    qputenv("TRAMVIK_PROGRAM_DIR", programDir.path().toUtf8());
    QuietBoxes();
    TFExternalPartlistController window(QStringList{"partlist", ListsFolder(), "1"});
    ShowActiveWindow(window);
    for (int i = 0; i < 2000 && !window.Ready() && !window.StartFailed(); ++i)
        QApplication::processEvents();
    if (!window.Ready()) {
        state.SkipWithError("the manager did not start");
        return;
    }
    TFFindInterfaceA* bar = window.SearchBar();
    for (auto _ : state) {
        bar->DCCfullS->setText(QStringLiteral("kein Treffer dieser Art"));
        bar->Search();
    }
    state.SetLabel(bar->Lbfullresult->text().toStdString());
}
BENCHMARK(BM_ManagerSearchAllLists)->Unit(benchmark::kMillisecond)->Iterations(3);

// The chooser's search bar on 100,000 articles (MATCH0 + ARTN + BSTN + BZL + BZK): a word
// with hits and one that no article holds.
void ChooserSearch(benchmark::State& state, const QString& word)
{
    QuietBoxes();
    db::DbConnection conn;
    conn.Open(ListsFolder(), db::stLocal);
    std::unique_ptr<TFFinder> finder(CreateForm<TFFinder>(nullptr));
    finder->AdsTableParts->SetConnection(&conn);
    finder->AdsTableParts->Open();
    finder->show();
    QApplication::processEvents();
    TFFindInterfaceA* bar = finder->SearchBar();
    for (auto _ : state) {
        finder->AdsTableParts->First();
        bar->DCCfullS->setText(word);
        bar->Search();
    }
    state.SetLabel(bar->Lbfullresult->text().toStdString());
    finder->close();
}
void BM_ChooserSearchHits(benchmark::State& state) { ChooserSearch(state, QStringLiteral("schraube")); }
void BM_ChooserSearchNoHit(benchmark::State& state) { ChooserSearch(state, QStringLiteral("kein Treffer dieser Art")); }
BENCHMARK(BM_ChooserSearchHits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChooserSearchNoHit)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fresh copy of the folder in `dir` with every article's VKEU raised 3 % (renewal writes).
QString CopyOfListsFolder(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath("lists");
    QDir(copy).removeRecursively();
    QProcess::execute("cp", {"-r", ListsFolder(), copy});
    db::DbConnection conn;
    conn.Open(copy, db::stLocal);
    conn.Exec(QStringLiteral("UPDATE Artikelmain SET VKEU = ROUND(VKEU * 1.03, 2)"));
    return copy;
}

// "Preise erneuern" in the manager ("Ja" to the summary) against RenewPartListPrices alone
// (no window), each on a fresh copy of the folder with raised article prices, alternately three times; counters are the medians and their ratio.
void BM_RenewAgainstHeadless(benchmark::State& state)
{
    QTemporaryDir programDir, dataDir;
    qputenv("TRAMVIK_PROGRAM_DIR", programDir.path().toUtf8());
    SetMessageBoxHook([](const TMessageBoxRequest&) {
        TMessageBoxAnswer a;
        a.accepted = true;
        return a;
    });
    std::vector<double> ours, headless;
    int lists = 0, changed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            {
                const QString folder = CopyOfListsFolder(dataDir);
                TFExternalPartlistController window(QStringList{"partlist", folder, "1"});
                ShowActiveWindow(window);
                for (int k = 0; k < 2000 && !window.Ready() && !window.StartFailed(); ++k)
                    QApplication::processEvents();
                if (!window.Ready()) {
                    state.SkipWithError("the manager did not start");
                    return;
                }
                const auto a = std::chrono::steady_clock::now();
                window.fupdateClick();
                ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
            }
            {
                const QString folder = CopyOfListsFolder(dataDir);
                db::DbConnection conn;
                conn.Open(folder, db::stLocal);
                db::SqlTable articles(&conn, QStringLiteral("Artikelmain"));
                articles.Open();
                const auto a = std::chrono::steady_clock::now();
                const TRenewResult r = RenewPartListPrices(&articles, false);
                lists = r.done;
                changed = int(r.changed.size());
                headless.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
            }
        }
    }
    state.counters["ours_ms"] = Median(ours);
    state.counters["headless_ms"] = Median(headless);
    state.counters["ratio"] = Median(ours) / Median(headless);
    state.SetLabel(std::to_string(lists) + " lists, " + std::to_string(changed) + " prices changed");
}
BENCHMARK(BM_RenewAgainstHeadless)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool kSteps = SetBenchSteps([] {
    ListsFolder() = MakeListsFolder();
    return ListsFolder().isEmpty() ? 1 : -1;
});

} // namespace
