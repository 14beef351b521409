// List print and export of a 10,000 x 8 grid: the CSV export, PrintGridList with PDF
// and CSV (no dialog) until the stand-in output program has written the PDF, and
// PlainTextToRtf of a 200-line header.
#include "qtbenchmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "documents/csvexport.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/outputprograms.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/memtable.h"
#include "tablegrids/dbgrid.h"
#include "documents/gridprinter.h"

namespace {

// Both list benchmarks work on this one table: fields F1 to F8, with cell texts from "Zeile 0
// Größe 1" to "Zeile 9999 Größe 8".
constexpr int kRows = 10000;
constexpr int kCols = 8;

// The shared fixture holds the temporary folders, the table, its data source and a grid showing
// it. Source and grid get plain pointers to the members declared before them, so that order has to
// stay.
struct World {
    QTemporaryDir program, pdf, out;
    std::unique_ptr<db::MemTable> table;
    db::DataSource source;
    TI_DBGrid grid;
    World()
    {
        qputenv("TRAMVIK_PROGRAM_DIR", program.path().toLocal8Bit());
        GetTorvelSettings().PrinterDef->PdfFolder = pdf.path();
        // Each message box request gets an answer at once, so no dialog can stop a run that has
        // nobody to click.
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{true, {}, {}}; });
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/outputprogram"),
                    QDir(program.path()).filePath(QStringLiteral("WQP2.EXE")));
        QList<db::FieldDef> defs;
        for (int c = 1; c <= kCols; ++c)
            defs.push_back({QStringLiteral("F%1").arg(c), db::FieldType::String, 30, false});
        table = std::make_unique<db::MemTable>(defs);
        table->Open();
        for (int r = 0; r < kRows; ++r) {
            table->Append();
            for (int c = 1; c <= kCols; ++c)
                table->Fields(c - 1)->SetAsString(QStringLiteral("Zeile %1 Größe %2").arg(r).arg(c));
            table->Post();
        }
        table->First();
        source.SetDataSet(table.get());
        grid.SetDataSource(&source);
        grid.resize(1200, 600);
        grid.show();
        QApplication::processEvents();
    }
};

// Left for the process's end (the output program stops by itself when idle).
World& TheWorld()
{
    // Built on the first call. Each benchmark calls it before its timing loop, so filling the
    // table is not measured.
    static World* w = new World;
    return *w;
}

void BM_ExportCsv(benchmark::State& state)
{
    World& w = TheWorld();
    const QString file = QDir(w.out.path()).filePath(QStringLiteral("liste.csv"));
    for (auto _ : state) {
        // The constructor does the whole export, which is why Failed() can be asked straight away.
        // Each iteration writes to the same file name.
        TExportCSVTableClassA csv(&w.grid, file, {}, false, {});
        if (csv.Failed())
            state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

// Spooling, CSV and the output program's PDF until its marker is there.
void BM_PrintGridListPdfCsv(benchmark::State& state)
{
    World& w = TheWorld();
    const QString csv = QDir(w.out.path()).filePath(QStringLiteral("druck.csv"));
    int run = 0;
    for (auto _ : state) {
        // A new name for each print, BENCH-1, BENCH-2 and so on, keeps the PDF of an earlier
        // iteration from ending the wait below too soon.
        const QString name = QStringLiteral("BENCH-%1").arg(++run);
        const QString marker = QDir(GetPdfSpoolFolder()).filePath(name + QStringLiteral(".PDF"));
        const TReportGridResult r = PrintGridList(QStringLiteral("Liste"), QStringLiteral("Kopf"), QString(), name,
                                                  w.table.get(), &w.grid, nullptr, {}, {}, gplPdf | gplCsv, false, csv);
        if (r.Code != -200 || r.FileName.isEmpty()) {
            state.SkipWithError("list print failed");
            break;
        }
        QElapsedTimer limit;
        limit.start();
        // The PDF comes from another process, so the loop polls for it. The 5 ms sleep can add
        // that much to a result, and after 60 seconds the wait is given up.
        while (!QFile::exists(marker) && limit.elapsed() < 60000)
            QThread::msleep(5);
        if (!QFile::exists(marker))
            state.SkipWithError("no PDF");
    }
}
// Real time is used because the sleeping thread spends hardly any CPU time while the other program
// works.
BENCHMARK(BM_PrintGridListPdfCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainTextToRtf200(benchmark::State& state)
{
    // The result is not needed here; the call makes sure the shared setup has run even when this
    // benchmark is picked alone.
    TheWorld();
    QString text;
    for (int i = 1; i <= 200; ++i)
        text += QStringLiteral("Kopfzeile %1: Gewinnkalkulation Größe € 12,50\r\n").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainTextToRtf(text));
}
BENCHMARK(BM_PlainTextToRtf200)->Unit(benchmark::kMillisecond);

} // namespace

// the stand-in would otherwise wait ten idle minutes
const bool kSteps = SetBenchSteps(nullptr, [] {
    // The spooler is finished before the output programs are closed.
    FinalizeExtSpooler();
    CloseOutputPrograms();
});
