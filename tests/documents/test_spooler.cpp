// Tests of the spooler: its tables, print and PDF jobs, failures, cancels, damaged databases.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "documents/sending/addresslines.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/jobrender.h"
#include "documents/spooler/outputprograms.h"
#include "documents/spooler/spooltables.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/workerpool.h"
#include "foundation/workstation.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

using namespace db;

namespace {

// Collects the message boxes a test causes.
struct BoxCatcher {
    // One entry per box in the order shown, as "text | help text", so a test can check both the
    // number of boxes and their wording.
    QStringList texts;
    BoxCatcher()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text + QStringLiteral(" | ") + r.helpText;
            return TMessageBoxAnswer{true, {}, {}};
        });
    }
    // The hook holds the address of this catcher, so it has to be taken out before the catcher is
    // gone.
    ~BoxCatcher() { SetMessageBoxHook({}); }
};

// A grid over a memory table of `cols` text columns (the last one hidden) and `rows` rows.
struct GridFixture {
    QList<FieldDef> defs;
    // The order of the members matters: they are destroyed in reverse, so the grid goes before the
    // source it shows and the source before its table.
    std::unique_ptr<MemTable> table;
    DataSource source;
    TI_DBGrid grid;
    GridFixture(int cols, int rows)
    {
        for (int c = 1; c <= cols; ++c)
            defs.push_back({QStringLiteral("F%1").arg(c), FieldType::String, 20, false});
        table = std::make_unique<MemTable>(defs);
        table->Open();
        for (int r = 1; r <= rows; ++r) {
            table->Append();
            // A cell's text names its place, such as "r3c1" for row 3 and column 1, so a spooled
            // value can be traced back to its cell.
            for (int c = 1; c <= cols; ++c)
                table->FieldByName(QStringLiteral("F%1").arg(c))->SetAsString(QStringLiteral("r%1c%2").arg(r).arg(c));
            table->Post();
        }
        // Appending leaves the cursor on the last row; the grid is to start on the first one.
        table->First();
        source.SetDataSet(table.get());
        grid.SetDataSource(&source);
        widgetkit::ShowOffscreen(&grid, QSize(800, 400));
        widgetkit::ProcessEvents();
    }
};

// Ready spooler with its PDF folder in a temporary directory. The box catcher is declared before
// the spooler and so outlives it, which also catches boxes shown while the spooler is destroyed.
// "Firma" and the two-line caption are values the tests look for in the job row and in the PDF
// path.
struct SpoolFixture {
    testsupport::TempFolder pdf;
    BoxCatcher boxes;
    TExtSpooler spooler;
    SpoolFixture()
    {
        TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
        def.Reset();
        def.PdfFolder = pdf.path();
        GetKVHelperSetup().CopyCaptions[0] = QStringLiteral("a\r\nb");
        GetTorvelSettings().SetDataIdent(QStringLiteral("Firma"));
        ResetSpoolerInstallFlag();
    }
    // Rows of a table as the output programs read them.
    static QList<QVariantMap> Rows(SqlTable& t)
    {
        QList<QVariantMap> out;
        // Some tests have rows written by another process or deleted in between, so the table is
        // read anew before the walk.
        t.Refresh();
        for (t.First(); !t.Eof(); t.Next()) {
            QVariantMap m;
            // The keys are spelled as the fields report them, and QVariantMap lookups are
            // case-sensitive.
            for (int i = 0; i < t.FieldCount(); ++i)
                m.insert(t.Fields(i)->FieldName(), t.Fields(i)->Value());
            out << m;
        }
        return out;
    }
};

} // namespace

TEST(SpoolTables, SchemaCreateAndMark)
{
    testsupport::TempFolder dir;
    // With false, existing tables and their rows are kept; with true they are made anew and empty.
    // The row written further down shows both.
    CreateSpoolTables(dir.path(), false);
    DbConnection conn;
    conn.Open(dir.path());
    const TableDef spool = conn.TableSchema("SPOOL");
    const TableDef det = conn.TableSchema("DET");
    ASSERT_EQ(spool.fields.size(), 266);
    ASSERT_EQ(det.fields.size(), 22);
    for (const auto& [stored, def] : {std::pair{spool, SpoolTableDef()}, std::pair{det, DetTableDef()}}) {
        for (qsizetype i = 0; i < def.fields.size(); ++i) {
            EXPECT_EQ(stored.fields[i].name, def.fields[i].name) << i;
            EXPECT_EQ(stored.fields[i].type, def.fields[i].type) << def.fields[i].name.toStdString();
            EXPECT_EQ(stored.fields[i].size, def.fields[i].size) << def.fields[i].name.toStdString();
        }
        // Index names are compared in upper case, so a difference in case alone does not count.
        // Only the defined indexes are looked for; further ones in the database do not matter.
        QStringList names;
        for (const IndexDef& ix : stored.indexes)
            names << ix.name.toUpper();
        for (const IndexDef& ix : def.indexes)
            EXPECT_TRUE(names.contains(ix.name.toUpper())) << ix.name.toStdString();
    }
    // the document fields sit between PRIO and RPT, no second ID_ORDER or KNR
    EXPECT_EQ(spool.fields[1].name, "PRIO");
    EXPECT_EQ(spool.fields[125].name, "RPT");
    // 123 document fields starting at index 2 end at index 124, which puts RPT at 125.
    EXPECT_EQ(SpoolDocumentFields().size(), 123);
    EXPECT_EQ(spool.fields[2].name, "Adress");
    EXPECT_EQ(spool.fields[124].name, "AdrMatch");
    int knr = 0;
    // Counts both names together, so one KNR and one ID_ORDER give 2.
    for (const FieldDef& f : spool.fields)
        knr += f.name == "KNR" || f.name == "ID_ORDER";
    EXPECT_EQ(knr, 2);
    EXPECT_EQ(det.fields[1].name, "d0");
    EXPECT_TRUE(std::any_of(spool.fields.begin(), spool.fields.end(),
                            [](const FieldDef& f) { return f.name == "MathBruttoRigth"; }));

    {
        // The inner scope destroys the table before its connection is closed.
        SqlTable t(&conn, "DET");
        t.Open();
        t.Append();
        t.FieldByName("idmain")->SetAsInteger(7);
        t.Post();
    }
    // The connection is closed before CreateSpoolTables works on the same folder, and opened again
    // to look at the result.
    conn.Close();
    CreateSpoolTables(dir.path(), false);
    conn.Open(dir.path());
    {
        SqlTable t(&conn, "DET");
        t.Open();
        EXPECT_EQ(t.RecordCount(), 1);
    }
    conn.Close();
    CreateSpoolTables(dir.path(), true);
    conn.Open(dir.path());
    SqlTable t(&conn, "DET");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);

    // Both parts lose their blanks and the special characters and are joined by a dash. The dash
    // stays when the second part is empty, as the next case shows.
    EXPECT_EQ(MakeComputerMark("Max Muster", "pc:1"), "MaxMuster-pc1");
    EXPECT_EQ(MakeComputerMark("a\\b/c?d*e<f>g,h|i'j\"k", ""), "abcdefghijk-");
}

TEST(Spooler, PrintJobOfAGridList)
{
    SpoolFixture fx;
    // 20 of the 21 columns stay visible, more than a job takes: h15 is still filled and h16 stays
    // empty.
    GridFixture g(21, 3);
    g.grid.Columns()->Items(20)->SetVisible(false);
    // The leading "/b" of a caption is not part of the heading, so h1 is expected to be "Name".
    g.grid.Columns()->Items(0)->Title()->SetCaption("/bName");
    g.table->First();
    g.table->Edit();
    // An empty cell in the first grid row; it arrives in the detail row as a lone "\r", not as an
    // empty string.
    g.table->FieldByName("F2")->SetAsString(QString());
    g.table->Post();

    TSpoolGridListArgs args;
    args.Grid = &g.grid;
    args.Copies = 2;
    int before = 0, after = 0;
    // Called with false once before the rows and with true after each row, hence 1 and 3 for three
    // rows.
    args.RowCallback = [&](DataSet&, bool afterRow) { (afterRow ? after : before)++; };
    TStandardTableSpoolResult result;
    fx.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << fx.boxes.texts.join('\n').toStdString();
    EXPECT_EQ(result.Copies, 2);
    EXPECT_TRUE(result.PdfFileName.isEmpty());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 3);

    const auto jobs = SpoolFixture::Rows(*fx.spooler.JobTable());
    ASSERT_EQ(jobs.size(), 1);
    const QVariantMap& job = jobs[0];
    // The arguments set no priority; the finished job is expected at 2.
    EXPECT_EQ(job["PRIO"].toInt(), 2);
    EXPECT_EQ(job["h1"].toString(), "Name");
    EXPECT_EQ(job["h15"].toString(), "F15");
    EXPECT_TRUE(job["h16"].toString().isEmpty());
    EXPECT_GT(job["hw1"].toInt(), 0);
    EXPECT_EQ(job["DEST"].toString(), "Print");
    EXPECT_EQ(job["DESTINFO"].toString(), "Printer");
    EXPECT_EQ(job["PRINTERNAME"].toString(), "Default");
    EXPECT_EQ(job["PRINTERBIN1"].toString(), "\"Default\"");
    EXPECT_EQ(job["Caption"].toString().split("\r\n"), QStringList({"a", "b"}));
    // All five address lines are written even when they are empty, each with its own line end.
    EXPECT_EQ(job["DESTADRESS"].toString(), "to=\r\ncc=\r\nbcc=\r\nac=\r\nautobcc=\r\n");
    EXPECT_EQ(job["COMPUTER"].toString(), ComputerMark());
    EXPECT_EQ(job["COPIES"].toInt(), 2);
    EXPECT_EQ(job["PrintName"].toString(), "Listendruck");
    // The job mark of a list without a document: a blank and 0, then the data ident set by the
    // fixture.
    EXPECT_EQ(job["X5"].toString(), " 0 Firma");
    EXPECT_TRUE(job["DataGrid"].toBool());
    EXPECT_FALSE(job["ISMAIL"].toBool());
    EXPECT_EQ(job["DATAGRIDDATA"].toByteArray(), QByteArray("\r\n").repeated(31));
    EXPECT_FALSE(job["RPT"].toByteArray().isEmpty());

    const auto lines = SpoolFixture::Rows(*fx.spooler.DetailTable());
    ASSERT_EQ(lines.size(), 3);
    QList<QVariantMap> byId = lines;
    // Sorted by id to get the order of writing without relying on the order in which the table
    // returns its rows.
    std::sort(byId.begin(), byId.end(), [](auto& a, auto& b) { return a["id"].toInt() < b["id"].toInt(); });
    EXPECT_EQ(byId[0]["d1"].toString(), "r3c1");   // last grid row first
    EXPECT_EQ(byId[2]["d1"].toString(), "r1c1");
    EXPECT_EQ(byId[2]["d2"].toString(), "\r");
    EXPECT_EQ(byId[0]["d15"].toString(), "r3c15");
    for (const auto& l : byId)
        EXPECT_EQ(l["idmain"].toInt(), job["ID"].toInt());

    // a later job gets a higher ID, also after the earlier one was deleted
    const int firstId = job["ID"].toInt();
    // The only job is deleted, so the table is empty when the next ID is given out. An ID taken
    // from the highest one present would start over and could pick up detail rows of the old job.
    fx.spooler.JobTable()->First();
    fx.spooler.JobTable()->Delete();
    fx.spooler.SpoolGridList(args, result);
    const auto again = SpoolFixture::Rows(*fx.spooler.JobTable());
    ASSERT_EQ(again.size(), 1);
    EXPECT_GT(again[0]["ID"].toInt(), firstId);
}

TEST(Spooler, PdfJobsAndTheirPath)
{
    SpoolFixture fx;
    GridFixture g(3, 2);
    // The mode decides the mail type: 2 gives "autopdf" and 1 leaves it empty, while ISMAIL is set
    // for both.
    struct Case {
        int mode;
        const char* mailType;
    };
    for (const Case& c : {Case{2, "autopdf"}, Case{1, ""}}) {
        TSpoolGridListArgs args;
        args.Grid = &g.grid;
        args.Priority = 560;
        args.Mode = c.mode;
        args.PrintName = QStringLiteral("Liste: A/B  C");
        // The leading "..\" is dropped and "Kunden\" remains, so the target stays below the PDF
        // folder. It is set inside the loop because each job empties SubFolder again.
        fx.spooler.SubFolder = QStringLiteral("..\\Kunden\\");
        QDir().mkpath(GetPdfSpoolFolder());
        // A leftover PDF of the same name in the spool folder. Spooling has to remove it, or it
        // could be taken for the output of the new job.
        testsupport::WriteFile(QDir(GetPdfSpoolFolder()).filePath("Liste-AB-C.PDF"), "old");
        TStandardTableSpoolResult result;
        fx.spooler.SpoolGridList(args, result);
        ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done);
        // The path is made of the PDF folder, the data ident, the subfolder and the file name
        // derived from the print name. The spooler creates the folder; the file itself is not
        // expected here.
        const QString expected = QDir(fx.pdf.path()).filePath("Firma/Kunden/Liste-AB-C.PDF");
        EXPECT_EQ(QDir::cleanPath(result.PdfFileName), QDir::cleanPath(expected));
        EXPECT_TRUE(QDir(QFileInfo(expected).path()).exists());
        EXPECT_FALSE(QFile::exists(QDir(GetPdfSpoolFolder()).filePath("Liste-AB-C.PDF")));
        EXPECT_TRUE(fx.spooler.SubFolder.isEmpty());
        const auto jobs = SpoolFixture::Rows(*fx.spooler.JobTable());
        // The job of the first pass is still in the table during the second, so the newest row is
        // the last one.
        const QVariantMap& job = jobs.last();
        EXPECT_EQ(job["PRIO"].toInt(), 560);
        EXPECT_TRUE(job["ISMAIL"].toBool());
        EXPECT_EQ(job["MAILTYPE"].toString(), c.mailType);
        EXPECT_EQ(job["SubPath"].toString(), "Kunden\\");
        EXPECT_EQ(job["MACROPDFFILENAME"].toString(), "Liste-AB-C.PDF");
    }
}

TEST(Spooler, AMissingPrintProgramIsNamedAndItsJobStaysQueued)
{
    SpoolFixture fx;
    GridFixture g(3, 2);
    TSpoolGridListArgs args;
    args.Grid = &g.grid;
    args.Priority = 560;
    args.Mode = 1;
    args.PrintName = QStringLiteral("Liste");
    TStandardTableSpoolResult result;
    // no output program in the program folder: the job is written and stays; the window that
    // printed says so, the spooler itself shows nothing
    fx.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << fx.boxes.texts.join('\n').toStdString();
    EXPECT_EQ(result.MissingProgram, "WQP2.EXE");
    EXPECT_TRUE(fx.boxes.texts.isEmpty()) << fx.boxes.texts.join('\n').toStdString();
    const auto jobs = SpoolFixture::Rows(*fx.spooler.JobTable());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0]["PRIO"].toInt(), 560);
    const QString text = MissingOutputProgramText(result.MissingProgram);
    EXPECT_TRUE(text.contains("„WQP2.EXE“ fehlt")) << text.toStdString();
    // The message is HTML, so the program's path appears in it escaped.
    EXPECT_TRUE(text.contains(HtmlEscape(QDir(ProgramDir()).filePath("WQP2.EXE")))) << text.toStdString();
    EXPECT_TRUE(text.contains("bleibt gespeichert")) << text.toStdString();

    // the print program there (the mail program still missing): it is started, nothing is missing
    // for a list job, and a release with mail names only the mail program
    qputenv("PROBE_SLEEP", "30000");
    // Waits that go through the hook take 50 ms, whatever length was asked for.
    SetSleepHook([](int) { QThread::msleep(50); });
    const QString print = QDir(ProgramDir()).filePath("WQP2.EXE");
    // The helper takes the print program's place under its name. QFile::copy does not overwrite,
    // so this also fails if a program was already there.
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("procprobe"), print));
    QFile::setPermissions(print, QFile::permissions(print) | QFile::ExeOwner);
    fx.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done);
    EXPECT_TRUE(result.MissingProgram.isEmpty()) << result.MissingProgram.toStdString();
    // The program is started by the worker pool after SpoolGridList has returned, so the test has
    // to wait for it. qWaitFor returns as soon as the condition holds; the two minutes are only
    // the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return IsProgramRunning(print); }, 120000));
    EXPECT_EQ(fx.spooler.ReleaseJobs(true), QStringList({"WQM2.EXE"}));
    EXPECT_EQ(fx.spooler.ReleaseJobs(false), QStringList());
    EXPECT_TRUE(fx.boxes.texts.isEmpty()) << fx.boxes.texts.join('\n').toStdString();
    // the queued starts have run before the program is ended, so none starts it again
    EXPECT_TRUE(QTest::qWaitFor([&] { return fx.spooler.Pool().QueuedCount() + fx.spooler.Pool().BusyCount() == 0; },
                                120000));
    CloseOutputPrograms();
    // The hook and the environment variable belong to the whole process and would otherwise act on
    // later tests.
    SetSleepHook({});
    qunsetenv("PROBE_SLEEP");
}

TEST(Spooler, FailedJobLeavesNoRowAndIsReported)
{
    SpoolFixture fx;
    GridFixture g(3, 3);
    TSpoolGridListArgs args;
    args.Grid = &g.grid;
    args.Priority = 560;
    // The error comes from the caller's own callback in the middle of the job. SpoolGridList has
    // to catch it, take back what it wrote, show one box and return Failed with 0 copies.
    args.HeaderCallback = [](TExtSpooler&) { throw DbError(ErrorKind::General, QStringLiteral("Kopf kaputt")); };
    TStandardTableSpoolResult result;
    fx.spooler.SpoolGridList(args, result);
    EXPECT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Failed);
    EXPECT_EQ(result.Copies, 0);
    ASSERT_EQ(fx.boxes.texts.size(), 1);
    EXPECT_TRUE(fx.boxes.texts[0].contains("Kopf kaputt"));
    EXPECT_TRUE(SpoolFixture::Rows(*fx.spooler.JobTable()).isEmpty());
    EXPECT_TRUE(SpoolFixture::Rows(*fx.spooler.DetailTable()).isEmpty());

    // the next job goes through as usual
    args.HeaderCallback = {};
    // The same arguments and result are used again, so the result must be set anew. Exactly 3
    // detail rows also show that the failed job left none behind.
    fx.spooler.SpoolGridList(args, result);
    EXPECT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done);
    EXPECT_EQ(SpoolFixture::Rows(*fx.spooler.DetailTable()).size(), 3);
}

TEST(Spooler, CancelKeepsRowsSoFarAndUnreleasedJobsGo)
{
    SpoolFixture fx;
    GridFixture g(2, 5);
    TSpoolGridListArgs args;
    args.Grid = &g.grid;
    args.Priority = 3;
    int asked = 0;
    // Asks for the cancel at the second question. Two of the five rows are kept, so the row
    // written before that question counts, and the job ends as Done, not as Failed.
    args.CancelQuery = [&](bool& cancel) { cancel = ++asked == 2; };
    TStandardTableSpoolResult result;
    fx.spooler.SpoolGridList(args, result);
    EXPECT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done);
    EXPECT_EQ(SpoolFixture::Rows(*fx.spooler.DetailTable()).size(), 2);

    // a job left at priority 0 by another program goes at shutdown with its rows
    SqlTable& jobs = *fx.spooler.JobTable();
    jobs.Append();
    jobs.FieldByName("PRIO")->SetAsInteger(0);
    jobs.Post();
    // The ID is read after Post, when the automatic number has been given; the detail row below
    // needs it for idmain.
    const int orphan = jobs.FieldByName("ID")->AsInteger();
    SqlTable& det = *fx.spooler.DetailTable();
    det.Append();
    det.FieldByName("idmain")->SetAsInteger(orphan);
    det.Post();
    // Only the job at priority 0 goes, together with its one detail row; the cancelled job at
    // priority 3 keeps its 2 rows. Both tables are read again afterwards, so Shutdown must leave
    // them usable.
    fx.spooler.Shutdown();
    const auto left = SpoolFixture::Rows(jobs);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0]["PRIO"].toInt(), 3);
    EXPECT_EQ(SpoolFixture::Rows(det).size(), 2);
}

TEST(Spooler, DamagedDatabaseIsMovedAsideAndRebuilt)
{
    SpoolFixture fx;
    const QString folder = GetSpoolerFolder();
    // 5500 bytes without the SQLite file header, so the database cannot be opened. They are
    // written before OpenSpool, which is the first to touch the file.
    testsupport::WriteFile(QDir(folder).filePath("tramvik.db"), QByteArray("kein SQLite").repeated(500));
    EXPECT_TRUE(fx.spooler.OpenSpool(false)) << fx.boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(fx.spooler.Opened);
    // The pattern needs the dash, so the rebuilt tramvik.db does not match and only files moved
    // aside are counted.
    const QStringList aside = QDir(folder).entryList({"tramvik-*.db"});
    ASSERT_EQ(aside.size(), 1);
    // The damaged file is kept with its content, not deleted, and the user sees no box about it.
    EXPECT_TRUE(testsupport::ReadFile(QDir(folder).filePath(aside[0])).startsWith("kein SQLite"));
    EXPECT_TRUE(fx.boxes.texts.isEmpty());
}

TEST(Spooler, ForeignTablesAreMovedAsideAndRebuilt)
{
    SpoolFixture fx;
    {
        DbConnection conn;
        conn.Open(GetSpoolerFolder());
        // A readable database whose SPOOL table has nothing but an ID field. Here the fields give
        // it away, not an error on opening. The scope closes the connection before the spooler has
        // to move the file.
        conn.CreateTable({"SPOOL", {{"ID", FieldType::AutoInc, 0, false}}, {}});
    }
    EXPECT_TRUE(fx.spooler.OpenSpool(false));
    EXPECT_EQ(fx.spooler.JobTable()->FieldCount(), 266);
    EXPECT_EQ(QDir(GetSpoolerFolder()).entryList({"tramvik-*.db"}).size(), 1);
}

// Waits until the helper printed the line (false when it ended first or a minute passed).
bool WaitForLine(QProcess& p, const QByteArray& line)
{
    if (!p.waitForStarted(10000))
        return false;
    // Output is collected over all reads, because a line can arrive in pieces.
    QByteArray seen;
    // 120 rounds of at most 500 ms make the minute; a round ends sooner when output arrives.
    for (int i = 0; i < 120 && !seen.contains(line); ++i) {
        p.waitForReadyRead(500);
        seen += p.readAllStandardOutput();
        // Checked after reading, so a line printed just before the end still counts. Without this
        // check an ended helper would only use up the remaining rounds.
        if (p.state() == QProcess::NotRunning && !seen.contains(line))
            return false;
    }
    return seen.contains(line);
}

TEST(Spooler, WriterKilledInItsRowLoopLeavesNoHalfJob)
{
    SpoolFixture fx;
    ASSERT_TRUE(fx.spooler.OpenSpool(false));   // tables made before the writer runs
    QProcess writer;
    writer.start(testsupport::HelperProgram("spoolwriter"), {"jobs", "3", "6", "3"});
    ASSERT_TRUE(WaitForLine(writer, "IN_ROWS")) << writer.readAllStandardError().toStdString();
    // kill() ends the process without any cleanup of its own, so only the database can undo the
    // rows of the unfinished job.
    writer.kill();
    writer.waitForFinished(10000);

    const auto jobs = SpoolFixture::Rows(*fx.spooler.JobTable());
    ASSERT_EQ(jobs.size(), 2);
    QSet<int> ids;
    for (const auto& job : jobs) {
        EXPECT_EQ(job["PRIO"].toInt(), 2);
        ids.insert(job["ID"].toInt());
    }
    const auto lines = SpoolFixture::Rows(*fx.spooler.DetailTable());
    // Two finished jobs with 6 rows each; nothing of the third is left. The loop below also checks
    // that no row points to a job that is gone.
    EXPECT_EQ(lines.size(), 12);
    for (const auto& line : lines)
        EXPECT_TRUE(ids.contains(line["idmain"].toInt())) << line["idmain"].toInt();
}

TEST(Spooler, WriteLockOfAnotherProcessFailsTheJobAndLeavesTheDatabase)
{
    SpoolFixture fx;
    GridFixture g(2, 2);
    ASSERT_TRUE(fx.spooler.OpenSpool(false));
    const QString db = QDir(GetSpoolerFolder()).filePath("tramvik.db");
    QProcess holder;
    holder.start(testsupport::HelperProgram("spoolwriter"), {"lock"});
    // The job may start only once the lock is held; otherwise it could go through before the other
    // process gets there.
    ASSERT_TRUE(WaitForLine(holder, "LOCKED")) << holder.readAllStandardError().toStdString();

    TSpoolGridListArgs args;
    args.Grid = &g.grid;
    args.Copies = 1;
    TStandardTableSpoolResult result;
    fx.spooler.SpoolGridList(args, result);
    // The helper holds the lock until it gets input. It is released only after the job has failed,
    // and the test waits for its end before reading the tables.
    holder.write("\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);

    EXPECT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Failed);
    EXPECT_EQ(result.Copies, 0);
    EXPECT_EQ(fx.boxes.texts.size(), 1);
    EXPECT_TRUE(SpoolFixture::Rows(*fx.spooler.JobTable()).isEmpty());
    EXPECT_TRUE(SpoolFixture::Rows(*fx.spooler.DetailTable()).isEmpty());
    // A locked database must not be taken for a damaged one: moving it aside would take the queue
    // away from the process that is using it.
    EXPECT_TRUE(QDir(GetSpoolerFolder()).entryList({"tramvik-*.db"}).isEmpty());   // nothing moved aside
    EXPECT_TRUE(QFile::exists(db));
}

TEST(Spooler, LongCellsAreCutToTheirFields)
{
    SpoolFixture fx;
    QList<FieldDef> defs{{"TEXT", FieldType::String, 10000, false}};
    MemTable table(defs);
    table.Open();
    table.Append();
    // 10000 letters and two control characters, far more than a detail field holds.
    table.FieldByName("TEXT")->SetAsString(QString(10000, QLatin1Char('x')) + QStringLiteral("\x01\x1f"));
    table.Post();
    DataSource source(&table);
    TI_DBGrid grid;
    grid.SetDataSource(&source);
    widgetkit::ShowOffscreen(&grid, QSize(400, 200));
    TSpoolGridListArgs args;
    args.Grid = &grid;
    args.Copies = 1;
    // Nothing but control characters and dots, so hardly anything is left for a file name; the job
    // must still be written.
    args.PrintName = QString(500, QChar(0x07)) + QStringLiteral("..");
    TStandardTableSpoolResult result;
    fx.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << fx.boxes.texts.join('\n').toStdString();
    const auto lines = SpoolFixture::Rows(*fx.spooler.DetailTable());
    ASSERT_EQ(lines.size(), 1);
    int size = 0;
    // The expected length comes from the table definition, so the test follows when the field size
    // changes.
    for (const FieldDef& f : DetTableDef().fields)
        if (f.name == "d1")
            size = f.size;
    EXPECT_EQ(lines[0]["d1"].toString(), QString(size, QLatin1Char('x')));
}

TEST(SpoolerNames, MacroNamesAndJobMark)
{
    // Special and control characters are dropped and blanks become dashes. Runs of blanks shrink
    // as if two blanks were replaced by one in two passes: 4 become 2 and then 1, but 5 become 3
    // and then 2, which leaves "a--b".
    const std::pair<const char*, const char*> cases[] = {
        {"Listendruck", "Listendruck"},
        {"Liste: A/B  C", "Liste-AB-C"},
        {"a   b", "a-b"},
        {"a    b", "a-b"}, {"a     b", "a--b"},
        {"x\x01y\tz", "xyz"},
        {"<>|?*\"\\", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MakeMacroPdfName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(MakeMacroPdfName(QString(500, 'x')).size(), 100);

    GetTorvelSettings().SetDataIdent(QStringLiteral("ID"));
    TSpoolDocument doc;
    doc.Kind = 5;
    doc.SubKind = 2;
    EXPECT_EQ(MakeJobMark(nullptr), " 0 ID");
    // The sub kind comes before the kind: 2 and 5 give "25". Without a document the mark begins
    // with a blank and 0.
    EXPECT_EQ(MakeJobMark(&doc), "25 ID");
}

TEST(AddressLines, ParserTables)
{
    TEmailLineParser p;
    // An address closes its entry: the words before it become the name and text after it is
    // dropped. Text without an address stays as it is, and quotes around a bare address are
    // removed.
    const std::pair<const char*, const char*> formats[] = {
        {"Max Muster max@x.de, Eva eva@x.de", "Max Muster <max@x.de>, Eva <eva@x.de>"},
        {"Max <max@x.de> Rest", "Max <max@x.de>"},
        {"nur Namen", "nur Namen"},
        {"", ""},
        {"\"a@b\"", "<a@b>"},
    };
    for (const auto& [in, out] : formats)
        EXPECT_EQ(p.FormatAddressList(in), out) << in;

    // The first part ends with the first address. The rest runs up to its last address, so the
    // trailing word is lost, and without any address both parts are empty.
    const std::tuple<const char*, const char*, const char*> splits[] = {
        {"Max max@x.de Eva eva@x.de rest", "Max max@x.de", "Eva eva@x.de"},
        {"a@b", "a@b", ""},
        {"niemand", "", ""},
    };
    for (const auto& [in, first, rest] : splits) {
        QString f, r;
        p.SplitFirstAddress(in, f, r);
        EXPECT_EQ(f, first) << in;
        EXPECT_EQ(r, rest) << in;
    }

    // The result is the index of the first bad entry, or -1 if there is none. The check is loose:
    // "c@" passes, while a lone "@", a name without "@" and blanks do not.
    const std::pair<QStringList, int> invalid[] = {
        {{"a@b.de", "c@"}, -1},
        {{"a@b.de", "@"}, 1},
        {{"Name ohne"}, 0},
        {{"a@b", "x@y", "  "}, 2},
    };
    // The second argument is the index of the last entry to check, not the number of entries.
    for (const auto& [values, index] : invalid)
        EXPECT_EQ(p.FirstInvalid(values, int(values.size()) - 1), index) << values.join('|').toStdString();

    TSDObject o;
    o.ToAddresses = "a@b";
    o.AccountName = "Konto 1";
    ClearInstruction(o);
    EXPECT_EQ(o.Priority, 1);
    EXPECT_TRUE(o.ToAddresses.isEmpty());
    o.CcAddresses = "Eva eva@x.de";
    o.AccountName = "K";
    // Addresses go into the block in the formatted form with angle brackets, the account name as
    // it stands.
    EXPECT_EQ(BuildAddressBlock(o), "to=\r\ncc=Eva <eva@x.de>\r\nbcc=\r\nac=K\r\nautobcc=\r\n");
}

// An amount too wide for its column even at 6 points is set smaller still, never cut: the
// profit print's "123.456.789.012.345,67 €" stays whole. Text that is no amount is still cut.
TEST(ListJobRender, AnAmountIsNeverCut)
{
    testsupport::TempFolder tmp;
    QPdfWriter pdf(tmp.file("betraege.pdf"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Widths count in device pixels, so at 300 dpi a room of 90 is 0.3 inch, while a 9 point font
    // is already 37.5 pixels high.
    pdf.setResolution(300);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    // Covers grouped and ungrouped digits, a minus sign, two or four decimals, a currency sign or
    // code, and a bare number.
    for (const char* amount : {"123.456.789.012.345,67 €", "-922.337.203.685.477,5807", "1234567890123,45 EUR", "7"}) {
        for (const int room : {90, 150, 300}) {
            SCOPED_TRACE(std::string(amount) + " " + std::to_string(room));
            const TFittedText got = FitTextToWidth(font, pdf, QString::fromUtf8(amount), room);
            EXPECT_EQ(got.text, QString::fromUtf8(amount));
            // Measured with the metrics of the PDF writer; those of the screen would give other
            // widths for the same font.
            EXPECT_LE(QFontMetrics(got.font, &pdf).horizontalAdvance(got.text), room);
        }
    }
    // These contain digits but are not amounts as a whole, so at 30 pixels they have to come back
    // shortened.
    for (const char* text : {"Zeile 9999 Größe 15", "12 Schrauben M8 verzinkt", "ca. 1,5 kg"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(FitTextToWidth(font, pdf, QString::fromUtf8(text), 30).text, QString::fromUtf8(text));
    }
}

// A cell too wide for its column is set in the size that stepping down half a point at a
// time from the list's font finds, and cut only at 6 points or less.
TEST(ListJobRender, TooWideCellsGetTheSizeSteppingDownFinds)
{
    testsupport::TempFolder tmp;
    QPdfWriter pdf(tmp.file("zellen.pdf"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    // The plain slow way serves as the reference: size and text from FitTextToWidth must match it
    // exactly, however it finds them.
    const auto stepDown = [&pdf](QFont f, const QString& text, int room) {
        // The size is tested before each step, so a start of 8.25 goes down to 6.25 and once more
        // to 5.75, below 6. Starts of 6 and 5 are not reduced at all.
        while (f.pointSizeF() > 6 && QFontMetrics(f, &pdf).horizontalAdvance(text) > room)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        // elidedText returns a text that fits unchanged, so fitting and cut cells need no separate
        // case.
        return TFittedText{f, QFontMetrics(f, &pdf).elidedText(text, Qt::ElideRight, room)};
    };
    // Wide and narrow letters, umlauts, a single letter, and an empty text, which has no width and
    // so keeps the starting size.
    const QStringList texts{"Zeile 9999 Größe 15", "x", "WWWWWWWWWWWWWWWW", "iiiiiiiiiiiiiiiiiiiiiiii",
                            "Ein langer Zelltext mit Umlauten äöüß und noch mehr Wörtern", QString()};
    for (const qreal size : {9.0, 12.0, 8.25, 6.5, 6.0, 5.0}) {
        for (const QString& text : texts) {
            // From 1 pixel, where even one letter is too wide, to 5000, where nothing has to
            // shrink.
            for (const int room : {1, 30, 90, 150, 220, 300, 450, 700, 5000}) {
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPointSizeF(size);
                const TFittedText want = stepDown(font, text, room);
                const TFittedText got = FitTextToWidth(font, pdf, text, room);
                // Half-point steps from these sizes are exact in binary, so the sizes can be
                // compared without a tolerance.
                EXPECT_EQ(got.font.pointSizeF(), want.font.pointSizeF()) << size << " " << room << " " << text.toStdString();
                EXPECT_EQ(got.text, want.text) << size << " " << room << " " << text.toStdString();
            }
        }
    }
}
