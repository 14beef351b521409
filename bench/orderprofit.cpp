// The profit window over a list of 1,000 lines on the demo folder of 100,000 articles:
// window to first paint, writing back 1,000 edited prices; the commission of 1,000
// lines with 10,000 entries in each commission table.
#include <benchmark/benchmark.h>

#include "demofolder.h"
#include "qtbenchmain.h"

#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/suitetables.h"
#include "manager/orderprofit.h"
#include "partlines/commission.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/partlistbridge.h"
#include "partlines/pattern.h"
#include "foundation/pricegroups.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "tablegrids/dbgrid.h"

#include <QTemporaryDir>
#include <memory>

// Gives its answer in the constructor, by writing method and rate into `info`, so no form has to
// be operated. The constructor is Q_INVOKABLE because Qt can create an object through its
// meta-object only with such a constructor.
class TBenchProvisionsGet : public TFTorvelSimpleChannel {
    Q_OBJECT
public:
    Q_INVOKABLE TBenchProvisionsGet(db::DbConnection*, const QString&, TProvisionsAdressInfo* info)
        : TFTorvelSimpleChannel(0, 0, 0, 0, 0, 0, 0, 0)
    {
        info->ProvisionsMethode = TProvisionsMethode::prvm_fromProfit;
        info->Provision = 10;
    }
};

namespace {

// 1,000 lines of articles spread over the demo folder, every tenth line without article.
struct ProfitList {
    // The order matters: members are destroyed from the last to the first, so the grid goes before
    // the model it points to.
    std::unique_ptr<db::SqlTable> articles;
    std::unique_ptr<TDataGridModel> model;
    TDataGrid grid;
    TMPattern pattern;

    ProfitList()
    {
        articles = std::make_unique<db::SqlTable>(&DemoConnection(), "ArtikelMain", "ID");
        articles->Open();
        model = std::make_unique<TDataGridModel>();
        model->Columns().Clear();
        model->Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
        for (const char* f : {"Stueck", "Einheit", "Bezeichnung1", "Bezeichnung2", "BestellNummer", "Artikelnummer",
                              "Einzelbetrag", "Steuer", "Rabatt", "ID_Artikel", "intern", "benutzer"})
            model->Columns().Add()->SetFieldName(QString::fromLatin1(f));
        // Row 0 is no line; the lines are rows 1 to 1000, which is why the window is expected to
        // hold 1,000 records.
        model->SetRowCount(1001);
        for (int row = 1; row <= 1000; ++row) {
            const bool article = row % 10 != 0;
            model->SetCells(0, row, article ? QStringLiteral("*") : QString());
            model->SetFieldCell("Stueck", row, QString::number(1 + row % 7));
            model->SetFieldCell("Bezeichnung1", row, QStringLiteral("Position %1").arg(row));
            model->SetFieldCell("Einzelbetrag", row, QString::number(5 + row % 300));
            model->SetFieldCell("Steuer", row, QStringLiteral("19"));
            model->SetFieldCell("Rabatt", row, row % 4 == 0 ? QStringLiteral("10") : QString());
            // Row 1 gets article 98, row 999 gets 96904. The product stays below 100000 for these
            // rows, so no two lines share an article.
            if (article)
                model->SetFieldCell("ID_Artikel", row, QString::number(1 + (row * 97) % 100000));
        }
        grid.SetGridModel(model.get());
    }
    // Makes the form by its class name, so Setup has to run first. The form receives bare pointers
    // to this list's members and must be destroyed before the list; the benchmarks declare it
    // after the list for that.
    std::unique_ptr<TFOrderProfit> Window()
    {
        std::unique_ptr<TFTorvelChannel> made = CreateChannelForm(QStringLiteral("TFOrderProfit"));
        std::unique_ptr<TFOrderProfit> form(qobject_cast<TFOrderProfit*>(made.release()));
        form->ChannelData = &pattern;
        form->ChannelData2 = &grid;
        form->ChannelData3 = static_cast<db::DataSet*>(articles.get());
        form->ChannelNumber = 1;
        return form;
    }
};

// The library may call a benchmark function several times while it looks for an iteration count,
// and each benchmark here calls Setup, so the registrations are kept to the first call. The hook
// returns a default answer, so that no message box waits for a user.
void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
    RegisterChannelClasses();
    RegisterPartListClasses();
    RegisterOrderProfit();
}

void BM_ProfitWindowToFirstPaint(benchmark::State& state)
{
    Setup();
    ProfitList list;
    for (auto _ : state) {
        std::unique_ptr<TFOrderProfit> form = list.Window();
        form->show();
        // repaint() paints at once, where update() would only queue the painting; so the first
        // paint falls inside the timed part.
        form->DBGrid->repaint();
        // Counting the records and destroying the window are not part of the time to first paint.
        state.PauseTiming();
        if (form->Table().RecordCount() != 1000)
            state.SkipWithError("lines missing");
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProfitWindowToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ApplyChangesOf1000Records(benchmark::State& state)
{
    Setup();
    ProfitList list;
    std::unique_ptr<TFOrderProfit> form = list.Window();
    form->show();
    db::MemTable& t = form->Table();
    for (auto _ : state) {
        // Only ApplyChanges is timed. The edits before it give the records prices from 10 to 59:
        // record 0 gets 10, record 49 gets 59 and record 50 gets 10 again.
        state.PauseTiming();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next(), ++n) {
            t.Edit();
            t.FieldByName("Verkauf")->SetAsString(QString::number(10 + n % 50));
            t.Post();
        }
        state.ResumeTiming();
        form->ApplyChanges();
    }
}
BENCHMARK(BM_ApplyChangesOf1000Records)->Unit(benchmark::kMillisecond);

void BM_CommissionOf1000Lines(benchmark::State& state)
{
    Setup();
    // Declared before the connection, so the connection is destroyed before the folder is removed.
    QTemporaryDir dir;
    db::DbConnection conn;
    conn.Open(dir.path());
    conn.CreateTable(suitetables::ProvItemsGlobalDef());
    conn.CreateTable(suitetables::ProvItemsGlobal2Def());
    // One transaction around all 20,000 records, instead of one for each Post.
    conn.RunInTransaction([&] {
        db::SqlTable a(&conn, "PROVITEMSGLOBAL");
        db::SqlTable g(&conn, "PROVITEMSGLOBAL2");
        a.Open();
        g.Open();
        for (int i = 1; i <= 10000; ++i) {
            a.Append();
            a.FieldByName("ART_ID")->SetAsInteger(i * 2);   // every other article has an entry
            a.FieldByName("TYPE")->SetAsInteger(i % 3);
            a.FieldByName("VALUE")->SetAsFloat(1 + i % 5);
            a.FieldByName("BZ")->SetAsString(QStringLiteral("Bonus %1").arg(i));
            a.FieldByName("ARTN")->SetAsString(QStringLiteral("A-%1").arg(i));
            a.Post();
            g.Append();
            g.FieldByName("GRUP")->SetAsInteger(i);
            g.FieldByName("TYPE")->SetAsInteger(1);
            g.FieldByName("VALUE")->SetAsFloat(0.5);
            g.FieldByName("BZ")->SetAsString(QStringLiteral("Gruppe %1").arg(i));
            g.Post();
        }
    });
    RegisterClass<TBenchProvisionsGet>();
    // The same class again under the name kProvisionsGetClass, so that a lookup of that name leads
    // to the fixed answer of 10 from profit.
    RegisterClassAlias(&TBenchProvisionsGet::staticMetaObject, kProvisionsGetClass);
    for (auto _ : state) {
        // Pattern and calculator are new in each iteration, so no total carries over and their
        // construction is timed too.
        TMPattern pattern;
        pattern.AdressExInfo.VertreterID = 7;
        TProvisionsCalcOrder calc(&conn, false, &pattern);
        const TExactAmount three = TExactAmount::FromInt(3), twenty = TExactAmount::FromInt(20);
        for (int i = 1; i <= 1000; ++i) {
            calc.ProfitBase += three;
            // ART_ID holds the even numbers up to 20000, so of the ids i * 7 the even ones have an
            // entry: i = 2 gives 14, which is there, i = 1 gives 7, which is not. That makes 500
            // hits and 500 misses. The second argument runs from 0 to 49, while GRUP starts at 1.
            calc.AddArticle(i * 7, i % 50, QStringLiteral("Artikel"), 19, three, twenty, 2);
        }
        calc.Finish();
        benchmark::DoNotOptimize(calc.Total);
    }
}
BENCHMARK(BM_CommissionOf1000Lines)->Unit(benchmark::kMillisecond);

} // namespace

// The initializer runs before main and only hands over the step; the folder is made when the step
// is called. An empty folder name means failure and gives 1, otherwise the step gives -1.
const bool kSteps = SetBenchSteps([] {
    DemoFolder() = MakeDemoFolder();
    return DemoFolder().isEmpty() ? 1 : -1;
});

#include "orderprofit.moc"
