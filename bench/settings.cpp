// The settings load on a demo folder (made by tools/demodata in a temporary
// folder) with a "KORVA.INI" of every key, and on the same folder with 5,000
// more unrelated rows in "setup".
#include <benchmark/benchmark.h>

#include "bench/qtbenchmain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/suitetables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

namespace {

// Both stay empty until the first function given to SetBenchSteps fills them; the benchmarks read
// them only when they run, not when BENCHMARK registers them.
QString g_plain, g_large;

void Load(benchmark::State& state, const QString& folder)
{
    // Connection, table and settings object are made once outside the loop, so the time is that of
    // LoadFromTable alone, reading again into the same object.
    db::DbConnection conn;
    conn.Open(folder);
    db::SqlTable table(&conn, suitetables::kSettingsTable);
    table.Open();
    TSettings settings;
    for (auto _ : state) {
        settings.LoadFromTable(table);
        benchmark::DoNotOptimize(settings.TaxRate1);
    }
}

void BM_LoadSettingsDemo(benchmark::State& state) { Load(state, g_plain); }
BENCHMARK(BM_LoadSettingsDemo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadSettings5000MoreRows(benchmark::State& state) { Load(state, g_large); }
BENCHMARK(BM_LoadSettings5000MoreRows)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

bool MakeDemo(const QString& tool, const QString& folder)
{
    // execute waits for the tool to end and gives its exit code, or a negative value when it could
    // not start or crashed, so only a clean exit counts as made.
    return QProcess::execute(tool, {folder, "--articles", "200", "--partlists", "5"}) == 0;
}

} // namespace

// A pointer, so that the folder is made and removed inside the two steps and not during static
// construction and destruction. Deleting it removes the folder with both demo copies.
QTemporaryDir* g_temp = nullptr;

// The constant exists for its initialiser, which registers the two steps during static
// initialisation.
const bool kSteps = SetBenchSteps([] {
    SetMessageBoxHook([](const TMessageBoxRequest& r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.text));
        return TMessageBoxAnswer{};
    });
    g_temp = new QTemporaryDir;
    QTemporaryDir& temp = *g_temp;
    // Set before the demodata runs, because child processes inherit this environment.
    qputenv("TRAMVIK_PROGRAM_DIR", QFile::encodeName(temp.path()));
    qputenv("HOME", QFile::encodeName(temp.path()));
    // Goes from the folder of the benchmark binary to its sibling: /b/bench gives
    // /b/tools/demodata.
    const QString tool = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath() + "/tools/demodata";
    g_plain = temp.filePath("demo");
    g_large = temp.filePath("demo-large");
    if (!MakeDemo(tool, g_plain) || !MakeDemo(tool, g_large)) {
        std::fprintf(stderr, "demodata failed\n");
        return 1;
    }
    {
        db::DbConnection conn;
        conn.Open(g_large);
        db::SqlTable setup(&conn, suitetables::kSettingsTable);
        setup.Open();
        // One transaction around all the rows, so that they are committed together and not row by
        // row.
        conn.BeginTransaction();
        for (int i = 0; i < 5000; ++i) {
            setup.Append();
            // The idents run from 100000 to 104999, one for each added row.
            setup.FieldByName("Ident")->SetAsInteger(100000 + i);
            setup.FieldByName("StringItem")->SetAsString(QString("Wert %1").arg(i));
            setup.FieldByName("MemoItem")->SetAsString(QString("Zeile 1 von %1\r\nZeile 2\r\nZeile 3").arg(i));
            setup.Post();
        }
        conn.Commit();
    }
    // a workstation file holding every key
    TUserPrinterDef def;
    def.PdfFolder = temp.filePath("pdf/");
    def.GetPdfFolder();
    def.WriteWorkstationSettings(31);
    return -1;
}, [] { delete g_temp; });
