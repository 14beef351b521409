// List print of a 10,000 x 15 grid as one PDF job (priority 560) with the
// commit, opening the existing spool tables, rendering that job as a PDF, and one
// tick of the PDF wait with 10,000 files in "SPOOLER/PDFX".
#include "qtbenchmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "documents/printing/pdfwait.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/jobrender.h"
#include "foundation/docnames.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "tablegrids/dbgrid.h"

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 15;

// The grid, its data and the spooler shared by the benchmarks. The constructor needs a running
// QApplication, as it shows a widget.
struct World {
    QTemporaryDir program, pdf;
    std::unique_ptr<db::MemTable> table;
    db::DataSource source;
    TI_DBGrid grid;
    TExtSpooler* spooler = nullptr;
    World()
    {
        // Set before the settings and the spooler are first used here, so that they find the
        // temporary folder.
        qputenv("TRAMVIK_PROGRAM_DIR", program.path().toLocal8Bit());
        GetTorvelSettings().PrinterDef->PdfFolder = pdf.path();
        QList<db::FieldDef> defs;
        // Field names count from 1 (F1 to F15), while Fields() below counts from 0, hence c - 1.
        for (int c = 1; c <= kCols; ++c)
            defs.push_back({QStringLiteral("F%1").arg(c), db::FieldType::String, 30, false});
        table = std::make_unique<db::MemTable>(defs);
        table->Open();
        for (int r = 0; r < kRows; ++r) {
            table->Append();
            for (int c = 1; c <= kCols; ++c)
                table->Fields(c - 1)->SetAsString(QStringLiteral("Zeile %1 Spalte %2").arg(r).arg(c));
            table->Post();
        }
        // Connected only after all rows are in, so the grid does not have to follow 10,000
        // appends.
        source.SetDataSet(table.get());
        grid.SetDataSource(&source);
        grid.resize(1200, 600);
        grid.show();
        QApplication::processEvents();
        spooler = new TExtSpooler;
    }
};

World& TheWorld()
{
    // Built on first use, when the application object exists, and deliberately not deleted: a
    // static object would destroy its widget after the application is gone.
    static World* w = new World;
    return *w;
}

void BM_SpoolGridList(benchmark::State& state)
{
    World& w = TheWorld();
    for (auto _ : state) {
        TSpoolGridListArgs args;
        args.Grid = &w.grid;
        args.Priority = 560;
        args.Mode = 1;
        TStandardTableSpoolResult result;
        w.spooler->SpoolGridList(args, result);
        // Looks at the outcome of each print, so a failed job is not reported as a fast one.
        if (result.Result != TStandardTableSpoolResult::Outcome::Done)
            state.SkipWithError("job failed");
    }
}
BENCHMARK(BM_SpoolGridList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSpool(benchmark::State& state)
{
    // Called for its effects alone: it sets the program folder and makes the shared spooler, also
    // when this benchmark is run by itself.
    TheWorld();
    for (auto _ : state) {
        // A new spooler for each round, so its construction and destruction are timed along with
        // the opening.
        TExtSpooler s;
        s.OpenSpool(false);
    }
}
BENCHMARK(BM_OpenSpool)->Unit(benchmark::kMillisecond);

void BM_RenderJobPdf(benchmark::State& state)
{
    World& w = TheWorld();
    TListJob job;
    for (int i = 1; i <= kCols; ++i) {
        // The job's keys are numbered from 1 by column: h1 to h15 for the headings, hw1 to hw15
        // for the widths, and d1 to d15 for the texts in each line.
        job.Job.insert(QStringLiteral("h%1").arg(i), QStringLiteral("Spalte %1").arg(i));
        job.Job.insert(QStringLiteral("hw%1").arg(i), 80);
    }
    job.Job.insert("LANDSCAPE", true);
    for (int r = 0; r < kRows; ++r) {
        QVariantMap line;
        for (int c = 1; c <= kCols; ++c)
            line.insert(QStringLiteral("d%1").arg(c), QStringLiteral("Zeile %1 Spalte %2").arg(r).arg(c));
        job.Lines << line;
    }
    const QString path = QDir(w.pdf.path()).filePath("bench.PDF");
    for (auto _ : state)
        WriteListJobPdf(job, path);
}
BENCHMARK(BM_RenderJobPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdfWaitTick(benchmark::State& state)
{
    TheWorld();
    // Opening a file does not create its folder, so the path has to exist first.
    QDir().mkpath(GetPdfSpoolFolder());
    // Opening for writing is enough to create each empty file; the temporary QFile closes it at
    // the end of the statement.
    for (int i = 0; i < 10000; ++i)
        QFile(QDir(GetPdfSpoolFolder()).filePath(QStringLiteral("f%1.PDF").arg(i))).open(QIODevice::WriteOnly);
    TFPDFWait form;
    // No benchmark here writes a file of this name, so the tick is timed while its file is still
    // absent.
    form.PdfFileName = QDir(TheWorld().pdf.path()).filePath("fehlt.PDF");
    for (auto _ : state)
        form.Timer1Timer();
}
BENCHMARK(BM_PdfWaitTick)->Unit(benchmark::kMicrosecond);

} // namespace
