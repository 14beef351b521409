// The article search window on the demo folder of 100,000 articles: ShowFinder to the
// first paint; a cursor step with the details and a 1,600 x 1,200 JPEG; 40 rows painted
// with every hook; F5 with 100 marks into the empty list of a set article.
#include "qtbenchmain.h"

#include <QLabel>
#include <QTimer>
#include <memory>

#include "bench/demofolder.h"
#include "foundation/blobfields.h"
#include "uikit/channels.h"
#include "foundation/messagebox.h"
#include "manager/finderadapter.h"
#include "manager/partlisteditor.h"
#include "manager/partsfinder.h"
#include "manager/suggestcombobox.h"
#include "partlines/article.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "platform/jpegcodec.h"
#include "tablegrids/dbgrid.h"
#include "uikit/formbase.h"

namespace {

// Measures the article search window on one demo folder shared by the whole process: opening it,
// stepping the cursor, painting rows and taking marked articles into a part list. Every benchmark
// calls Setup first, which builds the folder and registers the classes once, and then opens its
// own article table on the common connection. Two benchmarks run real modal windows: a hook sees
// each form before its loop starts and queues a zero timer, which then acts as the user from
// inside that loop. Those two report only the time they take themselves; the others use the normal
// loop timing.
void Setup()
{
    static const bool once = [] {
        DemoFolder() = MakeDemoFolder();
        RegisterChannelClasses();
        RegisterPartListTable();
        RegisterPartListClasses();
        RegisterPartListEditor();
        RegisterPartsFinder();
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
        return true;
    }();
    (void)once;
}

// Each call gives a separate table with its own cursor. The caller owns it and must keep it alive
// as long as an adapter holds the raw pointer.
std::unique_ptr<db::SqlTable> OpenArticles()
{
    auto t = std::make_unique<db::SqlTable>(&DemoConnection(), suitetables::kArticleTable, QStringLiteral("ID"));
    t->Open();
    return t;
}

QString Request()
{
    return TPartsFinderCustomInterface::BuildRequest(false, true, QString(), QStringLiteral("Bezeichnung1"),
                                                     QPoint(20, 20), 1, -1);
}

// The adapter's ShowFinder (create, request, show) until the grid has painted once.
void BM_ShowFinderFirstPaint(benchmark::State& state)
{
    Setup();
    auto articles = OpenArticles();
    for (auto _ : state) {
        TPartsFinderCustomInterface adapter;
        adapter.ArticleTable = articles.get();
        adapter.Connection = &DemoConnection();
        double ms = 0;
        QElapsedTimer t;
        // Returning nullopt gives no result in the form's place, so the window goes on into its
        // own loop, where the queued timer can fire.
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* f = qobject_cast<TPartsFinder*>(form);
            if (!f)
                return std::nullopt;
            QTimer::singleShot(0, f, [&, f] {
                // repaint() paints before it returns, where update() would only queue the work, so
                // the clock read on the next line includes the paint.
                f->DBARTMAINEXARTF->repaint();
                ms = double(t.nsecsElapsed()) / 1e6;
                // Accepting ends the modal loop and lets ShowFinder return; the closing falls
                // after the clock was read and is not counted.
                f->Accept(2);
            });
            return std::nullopt;
        });
        t.start();
        adapter.ShowFinder(Request());
        // The hook refers to locals of this round and must be gone before they are.
        SetModalFormHook({});
        // Manual time is given in seconds: 250 ms is passed as 0.25.
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_ShowFinderFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A window over the demo table, shown.
struct ShownFinder {
    // Declared first and so destroyed last, because the adapter keeps a raw pointer to this table.
    std::unique_ptr<db::SqlTable> articles = OpenArticles();
    TPartsFinderCustomInterface adapter;
    TPartsFinder finder;
    ShownFinder()
    {
        adapter.ArticleTable = articles.get();
        adapter.Connection = &DemoConnection();
        finder.ChannelData = static_cast<TPartsFinderCustomInterface*>(&adapter);
        finder.SetRequest(Request());
        finder.resize(900, 800);
        ShowActiveWindow(finder);
    }
};

void BM_CursorStepWithPicture(benchmark::State& state)
{
    Setup();
    ShownFinder s;
    // two neighbouring articles get a 1,600 x 1,200 JPEG
    QImage image(1600, 1200, QImage::Format_RGB32);
    // The remainders make repeating colour ramps: pixel (300, 10) gets red 44, green 10 and blue
    // 54.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QByteArray jpeg = EncodeJpeg(image, 85);
    // This is the very table the window's adapter holds, so moving its cursor also drives the
    // window's details.
    db::SqlTable& t = *s.articles;
    t.First();
    for (int i = 0; i < 2; ++i) {
        t.Edit();
        SaveStreamToBlobCompressed(t, jpeg, QStringLiteral("IMG"));
        t.FieldByName(QStringLiteral("GCLASS"))->SetAsInteger(2);
        t.Post();
        t.Next();
    }
    t.First();
    bool down = true;
    for (auto _ : state) {
        // Starting on the first article, the steps alternate between Next and Prior, so the cursor
        // stays on the two articles with pictures however many rounds run.
        down ? t.Next() : t.Prior();
        down = !down;
    }
    state.counters["picture"] = s.finder.Partimage->pixmap().isNull() ? 0 : 1;
    // the pictures go again
    t.First();
    // The demo folder outlives this benchmark, so both records are reset for later runs.
    for (int i = 0; i < 2; ++i) {
        t.Edit();
        t.FieldByName(QStringLiteral("IMG"))->SetAsBytes(QByteArray());
        t.FieldByName(QStringLiteral("GCLASS"))->SetAsInteger(0);
        t.Post();
        t.Next();
    }
}
BENCHMARK(BM_CursorStepWithPicture)->Unit(benchmark::kMillisecond);

void BM_Paint40RowsWithHooks(benchmark::State& state)
{
    Setup();
    ShownFinder s;
    s.finder.FindBox->SetText(QStringLiteral("Schraube verzinkt"));   // search words drawn
    s.finder.resize(900, 1200);
    s.finder.DBARTMAINEXARTF->setFixedHeight(900);
    // The new sizes must take effect before the visible rows are counted and the timing starts.
    QApplication::processEvents();
    state.counters["rows"] = s.finder.DBARTMAINEXARTF->VisibleRowCount();
    for (auto _ : state)
        s.finder.DBARTMAINEXARTF->viewport()->repaint();
}
BENCHMARK(BM_Paint40RowsWithHooks)->Unit(benchmark::kMillisecond);

// F5 with 100 marks into the empty list of a set article of the demo folder.
void BM_Take100Marks(benchmark::State& state)
{
    Setup();
    auto articles = OpenArticles();
    for (auto _ : state) {
        // LoadPartFromDataSet reads the current record, so the cursor is put on the set article at
        // the start of each round. Failure returns before a hook is installed, so none is left
        // behind.
        if (!articles->Locate(QStringLiteral("ARTN"), QStringLiteral("SET-00001"))) {
            state.SkipWithError("no set article");
            return;
        }
        TPartClass set;
        LoadPartFromDataSet(set, *articles, false, true);
        double ms = 0;
        int rows = 0;
        // One hook serves two nested windows: the part-list editor opens first, and its timer then
        // opens the finder, which comes through here again.
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            if (auto* f = qobject_cast<TPartsFinder*>(form)) {
                QTimer::singleShot(0, f, [&, f] {
                    db::DataSet* t = f->ArticleTable();
                    t->First();
                    for (int i = 0; i < 100; ++i, t->Next())
                        f->DBARTMAINEXARTF->SelectedRows()->SetCurrentRowSelected(true);
                    // The clock starts after the 100 marks are set, so the figure covers the
                    // Accept call alone.
                    QElapsedTimer timer;
                    timer.start();
                    f->Accept(1);
                    ms = double(timer.nsecsElapsed()) / 1e6;
                });
                return std::nullopt;
            }
            auto* e = qobject_cast<TFPartListController*>(form);
            if (!e)
                return std::nullopt;
            QTimer::singleShot(0, e, [&, e] {
                // The zero timer may fire while the editor is still starting, so events are
                // handled until it reports that it has started.
                while (!e->Started())
                    QApplication::processEvents();
                TDataGridModel* g = e->Grid();
                // Deleting from the bottom leaves the heading and one line: with six rows, rows 5,
                // 4, 3 and 2 go. The loop below then blanks the line that remains.
                while (g->RowCount() > 2)
                    g->DeleteLine(g->RowCount() - 1, false);
                for (int c = 0; c < g->ColCount(); ++c)
                    g->SetCells(c, 1, QString());
                e->DGExternalDBGridEditor(QString(), QStringLiteral("Bezeichnung1"),
                                          g->IndexOfFieldName(u"Bezeichnung1"), 1, QPoint(20, 20));
                // The heading row is not counted. The count is read once the finder has closed,
                // and cancelling then ends the editor's own loop.
                rows = g->RowCount() - 1;
                e->SetModalResult(mrCancel);
            });
            return std::nullopt;
        });
        EditArticlePartList(articles.get(), &DemoConnection(), &set);
        SetModalFormHook({});
        ReleasePartListAccess();
        state.counters["rows"] = rows;
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_Take100Marks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
