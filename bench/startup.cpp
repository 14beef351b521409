// Program start and manager on a demo folder of 100,000 articles and 10,000 part lists
// (tools/demodata, kept in the build folder as bench-data-100k-10k, or PARTLIST_BENCH_LISTS):
// the real `partlist` with the paint probe against a bare window of this program
// (`bench_startup --bare FOLDER`: one QTableView on a QSqlQueryModel of "PARTLIST"), from
// process start to "painted", alternately; the manager's search bar over every list; the
// chooser's search bar over every article; "Preise erneuern" against the renewal alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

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

// The bare window: prints "painted" after the table's first paint, then ends.
class BareTable : public QTableView {
protected:
    void paintEvent(QPaintEvent* e) override
    {
        QTableView::paintEvent(e);
        if (!painted_) {
            painted_ = true;
            std::printf("painted\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }
private:
    bool painted_ = false;
};

int RunBare(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(folder + "/tramvik.db");
    if (!db.open())
        return 1;
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("SELECT BZK, ARTN FROM PARTLIST ORDER BY BZK"), db);
    QMainWindow window;
    auto* view = new BareTable;
    view->setModel(&model);
    window.setCentralWidget(view);
    window.resize(1100, 680);
    window.show();
    return app.exec();
}

// `partlist FOLDER 1` with the paint probe and the bare window, alternately ten times each
// (after one start of each that is not counted); counters are the medians and their ratio.
void BM_StartAgainstBare(benchmark::State& state)
{
    QTemporaryDir programDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRAMVIK_PROGRAM_DIR", programDir.path());
    env.insert("TRAMVIK_PAINT_PROBE", "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString ours = BuildFolder() + "/app/partlist";
    const QString bare = QCoreApplication::applicationFilePath();
    std::vector<double> a, b;
    for (auto _ : state) {
        TimeToPainted(ours, {ListsFolder(), "1"}, env);
        TimeToPainted(bare, {"--bare", ListsFolder()}, env);
        for (int i = 0; i < 10; ++i) {
            a.push_back(TimeToPainted(ours, {ListsFolder(), "1"}, env));
            b.push_back(TimeToPainted(bare, {"--bare", ListsFolder()}, env));
        }
    }
    if (std::count(a.begin(), a.end(), -1.0) || std::count(b.begin(), b.end(), -1.0)) {
        state.SkipWithError("a start did not paint");
        return;
    }
    state.counters["ours_ms"] = Median(a);
    state.counters["bare_ms"] = Median(b);
    state.counters["ratio"] = Median(a) / Median(b);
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

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--bare")
        return RunBare(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ListsFolder() = MakeListsFolder();
    if (ListsFolder().isEmpty())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
