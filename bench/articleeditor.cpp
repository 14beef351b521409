// The article editor on the demo folder of 100,000 articles (a copy, since saving adds
// records): opening an article to its first paint, an EK keystroke under a 50-row price
// matrix, the duplicate-number check, "&Anlegen" with three taken numbers and the
// refresh after saving a new article.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench/demofolder.h"
#include "bench/qtbenchmain.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/floatedit.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "manager/articleeditor.h"
#include "manager/articlewindows.h"
#include "partlines/article.h"
#include "foundation/pricegroups.h"
#include "partlines/pricematrix.h"

namespace {

// Times the article editor form on a throwaway copy of the demo database. The set-up step at the
// end of the code makes the copy and loads the settings; after that each benchmark opens its own
// article table over one shared connection, and most of them drive a TFArtAppend without a user.
// The settings, the price groups and the message box hook are global, so a benchmark that changes
// them restores or clears them when its loop is done. This pointer must be set before Connection
// is first called.
QTemporaryDir* g_copy = nullptr;

db::DbConnection& Connection()
{
    static db::DbConnection conn;
    // Opens on the first call and again only if the connection was closed, so later benchmarks
    // reuse it.
    if (!conn.IsConnected())
        conn.Open(g_copy->path());
    return conn;
}

std::unique_ptr<db::SqlTable> OpenArticles()
{
    auto t = std::make_unique<db::SqlTable>(&Connection(), suitetables::kArticleTable);
    t->Open();
    return t;
}

void BM_EditArticleToFirstPaint(benchmark::State& state)
{
    auto articles = OpenArticles();
    articles->Locate("ID", 50000);
    TPartClass article;
    LoadPartFromDataSet(article, *articles, false, true);
    for (auto _ : state) {
        TFArtAppend form(&article, articles.get(), {}, 1, 2);
        form.LoadArticle();
        form.show();
        // Rendering into an image paints at once, so the first paint falls inside the timed round
        // without running the event loop.
        QImage image(form.size(), QImage::Format_ARGB32_Premultiplied);
        form.render(&image);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_EditArticleToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EKKeystrokeMatrix50Rows(benchmark::State& state)
{
    TPartsGroup& groups = *GetTorvelSettings().PriceGroups;
    QStringList rows;
    // Each row adds three values: i = 1 gives 10, 20 and "EK*2+5", i = 2 gives 20, 30 and "2". The
    // 50 rows join to 150 values whose ranges run from 0 to 500 without a gap.
    for (int i = 0; i < 50; ++i)
        rows << QString::number(i * 10) << QString::number(i * 10 + 10) << (i % 2 ? "EK*2+5" : "2");
    TPartGroup* g = groups.GetGroup(0);
    // The group belongs to the shared settings, so its notes are kept here and put back after the
    // loop.
    const QStringList notes = g->Notes;
    g->Notes = {"TFupartspriceupdaterClass.UseVKPriceMatrix=1", "TFupartspriceupdaterClass.VKPriceMatrix=" + rows.join(',')};
    auto articles = OpenArticles();
    TPartClass article;
    LoadPartFromDataSet(article, *articles, false, true);
    // Set after the load, so that the record's own group does not replace the one carrying the
    // matrix.
    article.GRUP = g->ID;
    TFArtAppend form(&article, articles.get(), {}, 1, 2);
    form.LoadArticle();
    form.DAutoCalcType->SetItemIndex(1);   // "VK/Fak berech."
    ShowActiveWindow(form);
    form.s8->setFocus();
    // Delivers the pending show and focus events now, so they do not fall into the first timed
    // keystroke.
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // The text changes each round, from 400 to 489 and over again, because setting an
        // unchanged text would signal no change. These values lie in the ranges of rows 40 to 48.
        form.s8->setText(QString::number(400 + (i++ % 90)));
        benchmark::DoNotOptimize(form.s10->text());
    }
    state.SetLabel(form.s10->text().toStdString());
    g->Notes = notes;
}
BENCHMARK(BM_EKKeystrokeMatrix50Rows)->Unit(benchmark::kMicrosecond);

void BM_CheckDuplicateNumber(benchmark::State& state)
{
    auto articles = OpenArticles();
    articles->Locate("ID", 70000);
    TPartClass article;
    LoadPartFromDataSet(article, *articles, false, true);
    TFArtAppend form(&article, articles.get(), {}, 1, 2);
    form.LoadArticle();
    // Answers message boxes in code, since a box waiting for a user would stop the run. The hook
    // is global and is cleared after the loop.
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{true, {}, {}}; });
    bool ok = false;
    for (auto _ : state)
        ok = form.CheckDuplicateNumber();
    SetMessageBoxHook({});
    state.SetLabel(ok ? "free" : "taken");
}
BENCHMARK(BM_CheckDuplicateNumber)->Unit(benchmark::kMicrosecond);

void BM_CreateWithThreeTakenNumbers(benchmark::State& state)
{
    auto articles = OpenArticles();
    GetTorvelSettings().ArticleNumberTemplate = "BN-[z:6]";
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{true, {}, {}}; });
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        articles->Last();
        next = articles->FieldByName("ID")->AsInteger() + 1;
        for (int k = 0; k < 3; ++k) {   // the number of the next ID and its two followers are taken
            articles->Append();
            // The offset 3 allows for the IDs these records take themselves. With 100000 as the
            // last ID, next is 100001, the three records get 100001 to 100003 and the numbers
            // BN-100004 to BN-100006, so the number for the following ID 100004 is already taken.
            articles->FieldByName("ARTN")->SetAsString(QString("BN-%1").arg(next + 3 + k, 6, 10, QChar('0')));
            articles->Post();
        }
        TPartClass article;
        article.Reset(*GetTorvelSettings().PriceGroups, false, true);
        article.BZK = "Bench";
        TFArtAppend form(&article, articles.get(), {}, 0, 0);
        form.LoadArticle();
        state.ResumeTiming();
        form.FokClick();
        benchmark::DoNotOptimize(form.Result());
    }
    SetMessageBoxHook({});
    GetTorvelSettings().ArticleNumberTemplate.clear();
    state.SetLabel(articles->FieldByName("ARTN")->AsString().toStdString());
}
// The count is fixed because each round leaves its records in the copy and the table keeps
// growing.
BENCHMARK(BM_CreateWithThreeTakenNumbers)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RefreshAndRelocateZero(benchmark::State& state)
{
    auto articles = OpenArticles();
    articles->SetIndexName("ARTN");
    for (auto _ : state) {
        articles->First();
        RefreshAndRelocate(*articles, 0, {});
        state.PauseTiming();
        // Selects the index again outside the timing, so each round starts in the same order
        // whatever the refresh left.
        articles->SetIndexName("ARTN");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshAndRelocateZero)->Unit(benchmark::kMillisecond);

} // namespace

// Points to the same folder object as g_copy; only this pointer is used to delete it.
QTemporaryDir* g_copyDir = nullptr;

const bool kSteps = SetBenchSteps(
    [] {
        const QString demo = MakeDemoFolder();
        if (demo.isEmpty())
            return 1;
        g_copyDir = new QTemporaryDir;
        g_copy = g_copyDir;
        // The copy has to be in place before the first Connection call below, which opens this
        // folder.
        if (!QFile::copy(demo + "/tramvik.db", g_copy->filePath("tramvik.db")))
            return 1;
        db::SqlTable setup(&Connection(), suitetables::kSettingsTable);
        setup.Open();
        GetTorvelSettings().LoadFromTable(setup);
        return -1;
    },
    [] {
        GetTorvelSettings().SettingsTable = nullptr;
        // Deleting the QTemporaryDir also removes the folder on disk, with the records the
        // benchmarks added.
        delete g_copyDir;
    });
