// Tests of the stand-in output program: a list job becomes a PDF, print jobs, blocked PDF output,
// a missing printer, a PDF nothing opens told by the program after its dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include "documents/spooler/extspooler.h"
#include "documents/spooler/outputprograms.h"
#include "documents/spooler/spooltables.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/widgetkit.h"
#include "support/xdisplay.h"
#include "tablegrids/dbgrid.h"

using namespace db;

namespace {

// The stand-in output program installed as "WQP2.EXE" in the test's program folder,
// with a PDF folder in "KORVA.INI"; closed again at the end.
struct StandIn {
    testsupport::TempFolder pdf;
    QList<FieldDef> defs{{"NAME", FieldType::String, 20, false}, {"ORT", FieldType::String, 20, false}};
    MemTable table{defs};
    DataSource source{&table};
    TI_DBGrid grid;
    TExtSpooler spooler;
    QStringList boxes;

    StandIn()
    {
        const QString exe = QDir(ProgramDir()).filePath("WQP2.EXE");
        QFile::remove(exe);
        EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_BINARY_DIR "/tools/outputprogram"), exe));
        testsupport::WriteFile(TUserPrinterDef::FileName(),
                               QStringLiteral("[PDF]\r\nBackupDir=%1\r\n").arg(pdf.path()).toUtf8());
        TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
        def.Reset();
        def.PdfFolder = pdf.path();
        GetTorvelSettings().SetDataIdent(QStringLiteral("Firma"));
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        table.Open();
        for (int r = 1; r <= 3; ++r) {
            table.Append();
            table.FieldByName("NAME")->SetAsString(QStringLiteral("Name %1").arg(r));
            table.FieldByName("ORT")->SetAsString(QStringLiteral("Ort %1").arg(r));
            table.Post();
        }
        table.First();
        grid.SetDataSource(&source);
        widgetkit::ShowOffscreen(&grid, QSize(600, 300));
        widgetkit::ProcessEvents();
    }
    ~StandIn()
    {
        SetSleepHook([](int) { QThread::msleep(100); });
        CloseOutputPrograms();
        SetSleepHook({});
        SetMessageBoxHook({});
        qunsetenv("TRAMVIK_PRINT_CAPTURE");
    }
    // A PDF job of the grid (priority 560, no dialog).
    TStandardTableSpoolResult SpoolPdf(const QString& printName, int mode = 1)
    {
        TSpoolGridListArgs args;
        args.Grid = &grid;
        args.Priority = 560;
        args.Mode = mode;
        args.PrintName = printName;
        TStandardTableSpoolResult result;
        spooler.SpoolGridList(args, result);
        return result;
    }
    int JobCount()
    {
        spooler.JobTable()->Refresh();
        return spooler.JobTable()->RecordCount();
    }
};

bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// As WaitFor, with the events processed (the spooler watches its jobs on them).
bool PumpFor(const std::function<bool()>& done, int ms = 40000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        widgetkit::ProcessEvents();
        QThread::msleep(50);
    }
    return done();
}

// Starts the output program offscreen with `noPrograms` as its whole search path: no desktop opener.
void StartWithoutOpener(QProcess& wqp, const QString& noPrograms)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), noPrograms);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("DESKTOP_SESSION"));
    wqp.setProcessEnvironment(env);
    wqp.setProcessChannelMode(QProcess::SeparateChannels);
    wqp.start(QDir(ProgramDir()).filePath("WQP2.EXE"), {});
    ASSERT_TRUE(wqp.waitForStarted(10000));
}

} // namespace

TEST(OutputProgram, ListJobBecomesAPdf)
{
    StandIn s;
    TStandardTableSpoolResult result = s.SpoolPdf(QStringLiteral("Kundenliste"));
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << s.boxes.join('\n').toStdString();
    const QString marker = QDir(GetPdfSpoolFolder()).filePath("Kundenliste.PDF");
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(marker); }));
    const QByteArray bytes = testsupport::ReadFile(result.PdfFileName);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // the captions and the rows in the grid's order (written last first, read by descending id)
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), result.PdfFileName, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains("NAME")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("ORT"));
    EXPECT_LT(shown.indexOf("Name 1"), shown.indexOf("Name 3"));
    EXPECT_TRUE(shown.contains("Ort 2"));
    EXPECT_TRUE(WaitFor([&] { return s.JobCount() == 0; }));
    EXPECT_TRUE(s.spooler.DetailTable()->IsEmpty() || (s.spooler.DetailTable()->Refresh(), s.spooler.DetailTable()->IsEmpty()));
}

TEST(OutputProgram, PrintJobGoesToThePrinterWithItsOptions)
{
    StandIn s;
    testsupport::TempFolder capture;
    qputenv("TRAMVIK_PRINT_CAPTURE", capture.path().toLocal8Bit());
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    def.DbIn = QStringLiteral("Schacht 2");
    def.DuplexType = 1;
    TSpoolGridListArgs args;
    args.Grid = &s.grid;
    args.Copies = 2;
    args.Landscape = true;
    TStandardTableSpoolResult result;
    s.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << s.boxes.join('\n').toStdString();
    QString json;
    ASSERT_TRUE(WaitFor([&] {
        const QStringList found = QDir(capture.path()).entryList({"*.json"});
        if (!found.isEmpty())
            json = QDir(capture.path()).filePath(found[0]);
        return !found.isEmpty() && QFileInfo(json).size() > 0;
    }));
    const QJsonObject o = QJsonDocument::fromJson(testsupport::ReadFile(json)).object();
    EXPECT_EQ(o["printer"].toString(), "Default");
    EXPECT_EQ(o["copies"].toInt(), 2);
    EXPECT_EQ(o["sides"].toString(), "two-sided-short-edge");
    EXPECT_EQ(o["media-source"].toString(), "Schacht 2");
    EXPECT_TRUE(WaitFor([&] { return s.JobCount() == 0; }));
}

TEST(OutputProgram, BlockedPdfOutputKeepsTheJobUntilItCanBeWritten)
{
    // a file where the PDF folder should be, a file named "PDFX" where the markers go
    const struct {
        bool pdfFolderIsFile;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdfFolderIsFile);
        StandIn s;
        const QString blocker = c.pdfFolderIsFile ? QDir(s.pdf.path()).filePath("Firma")
                                                  : QDir(GetSpoolerFolder()).filePath("PDFX");
        QDir().mkpath(GetSpoolerFolder());
        QDir(GetPdfSpoolFolder()).removeRecursively();
        testsupport::WriteFile(blocker, "kein Ordner");
        const TStandardTableSpoolResult result = s.SpoolPdf(QStringLiteral("Gesperrt"));
        ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << s.boxes.join('\n').toStdString();
        QThread::msleep(2500);   // several polls
        EXPECT_EQ(s.JobCount(), 1);
        EXPECT_TRUE(IsProgramRunning(QDir(ProgramDir()).filePath("WQP2.EXE")));
        QFile::remove(blocker);
        EXPECT_TRUE(WaitFor([&] { return s.JobCount() == 0; }));
        EXPECT_TRUE(QFile::exists(QDir(GetPdfSpoolFolder()).filePath("Gesperrt.PDF")));
    }
}

TEST(OutputProgram, MissingPrinterFailsTheJobOnceAndTheUserDecides)
{
    StandIn s;
    qunsetenv("TRAMVIK_PRINT_CAPTURE");
    const QString printer = QStringLiteral("Tramvik-Testdrucker-fehlt");
    GetTorvelSettings().PrinterDef->DefaultPrinter = printer;
    // the user keeps the job at first, asks for another try at the next print, then deletes it
    QStringList answers{QStringLiteral("Abbrechen"), QStringLiteral("Ja"), QStringLiteral("Nein")};
    QList<TMessageBoxRequest> asked;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        asked << r;
        const QString answer = r.kind == TMessageBoxKind::Question && !answers.isEmpty() ? answers.takeFirst() : QString();
        return TMessageBoxAnswer{answer == QLatin1String("Ja"), answer, {}};
    });
    QProcess wqp2;   // started here to read its log; the spooler finds it running
    wqp2.start(QDir(ProgramDir()).filePath("WQP2.EXE"), {});
    ASSERT_TRUE(wqp2.waitForStarted());
    QString log;
    const auto linesOfJob = [&](int id) {
        log += QString::fromUtf8(wqp2.readAllStandardError());
        return int(log.split('\n').filter(QStringLiteral("job %1:").arg(id)).size());
    };

    // printed from the options of a modal window, as the profit window's print is
    QDialog owner, options;
    for (QDialog* d : {&owner, &options}) {
        d->setModal(true);
        widgetkit::ShowOffscreen(d);
        widgetkit::ProcessEvents();
    }
    ASSERT_EQ(QApplication::activeModalWidget(), &options);
    TSpoolGridListArgs args;
    args.Grid = &s.grid;
    TStandardTableSpoolResult result;
    s.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done);
    options.hide();
    s.spooler.JobTable()->Last();
    const int id = s.spooler.JobTable()->FieldByName("ID")->AsInteger();
    db::DbConnection& conn = s.spooler.Connection();

    // given up after its tries: the user is told why, naming the printer
    ASSERT_TRUE(PumpFor([&] { return !asked.isEmpty(); })) << log.toStdString();
    EXPECT_EQ(asked[0].kind, TMessageBoxKind::Question);
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("Listendruck"))) << asked[0].text.toStdString();
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("Der Drucker „%1“ ist nicht verfügbar.").arg(printer)))
        << asked[0].text.toStdString();
    // kept: it stays failed and is neither tried again nor asked about again in this run
    PumpFor([] { return false; }, 3000);
    EXPECT_EQ(asked.size(), 1);
    ASSERT_EQ(FailedJobs(conn, ComputerMark()).size(), 1);
    EXPECT_EQ(FailedJobs(conn, ComputerMark())[0].Id, id);
    EXPECT_FALSE(HasReleasedJobs(conn, ComputerMark()));
    EXPECT_EQ(linesOfJob(id), 2) << log.toStdString();   // the reason once, the giving up once

    // the next print asks again; "Ja" releases it with its priority
    ASSERT_TRUE(s.spooler.OpenSpool(false));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(FailedJobs(conn, ComputerMark()).isEmpty());
    EXPECT_TRUE(HasReleasedJobs(conn, ComputerMark()));
    // it fails again; "Nein" deletes it with its lines
    ASSERT_TRUE(PumpFor([&] { return asked.size() == 3; })) << log.toStdString();
    EXPECT_EQ(s.JobCount(), 0);
    s.spooler.DetailTable()->Refresh();
    EXPECT_TRUE(s.spooler.DetailTable()->IsEmpty());
    EXPECT_EQ(linesOfJob(id), 4) << log.toStdString();
    PumpFor([] { return false; }, 1500);
    EXPECT_EQ(linesOfJob(id), 4) << log.toStdString();
    wqp2.terminate();
    wqp2.waitForFinished();
}

// "PDF im Anschluss öffnen" where no program opens a PDF: the file is written and
// kept, and the output program says which file it could not open.
TEST(OutputProgram, PdfToOpenWithoutAnOpenerNamesTheFile)
{
    StandIn s;
    testsupport::TempFolder noPrograms;   // no desktop opener on the search path
    QProcess wqp;
    ASSERT_NO_FATAL_FAILURE(StartWithoutOpener(wqp, noPrograms.path()));
    const TStandardTableSpoolResult result = s.SpoolPdf(QStringLiteral("GEWINN"), 2);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << s.boxes.join('\n').toStdString();
    QString said;
    EXPECT_TRUE(WaitFor([&] {
        wqp.waitForReadyRead(100);
        said += QString::fromUtf8(wqp.readAllStandardError());
        return said.contains(QStringLiteral("nicht geöffnet"));
    })) << said.toStdString();
    EXPECT_TRUE(said.contains(QFileInfo(result.PdfFileName).absolutePath(), Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(said.contains(QFileInfo(result.PdfFileName).completeBaseName() + QStringLiteral(".PDF"),
                              Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(testsupport::ReadFile(result.PdfFileName).startsWith("%PDF"));
    wqp.terminate();
    EXPECT_TRUE(wqp.waitForFinished(10000));
}

// On a screen the output program opens no window of its own when it cannot open a PDF (its box
// stood over the program's save dialog and took the keys): it leaves the note for the program
// and works off the print queued behind.
TEST(OutputProgram, AnUnopenedPdfOpensNoWindowAndTheQueuedPrintIsWorked)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    testsupport::XServer x;
    if (x.display.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "Xvfb and xdotool are needed to look for the output program's windows";
    StandIn s;
    testsupport::TempFolder noPrograms, capture;   // no desktop opener; prints captured
    QProcessEnvironment env = testsupport::DisplayEnvironment(x.display);
    env.insert(QStringLiteral("PATH"), noPrograms.path());
    env.insert(QStringLiteral("TRAMVIK_PRINT_CAPTURE"), capture.path());
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("DESKTOP_SESSION"));
    QProcess wqp;
    wqp.setProcessEnvironment(env);
    wqp.start(QDir(ProgramDir()).filePath("WQP2.EXE"), {});
    ASSERT_TRUE(wqp.waitForStarted(10000));

    // a PDF to open afterwards, then a print
    const TStandardTableSpoolResult pdf = s.SpoolPdf(QStringLiteral("GEWINN"), 2);
    ASSERT_EQ(pdf.Result, TStandardTableSpoolResult::Outcome::Done);
    TSpoolGridListArgs args;
    args.Grid = &s.grid;
    TStandardTableSpoolResult result;
    s.spooler.SpoolGridList(args, result);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << s.boxes.join('\n').toStdString();
    EXPECT_TRUE(WaitFor([&] { return !QDir(capture.path()).entryList({"*.json"}).isEmpty(); }))
        << "the print after the PDF was not worked off";
    EXPECT_TRUE(WaitFor([&] { return s.JobCount() == 0; }));
    // the note is there for this workstation, and the output program has no window on the screen
    bool noted = false;
    for (const TUnopenedFile& note : UnopenedFiles(ComputerMark()))
        noted |= note.Path.compare(QFileInfo(pdf.PdfFileName).absoluteFilePath(), Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(noted);
    QProcess search;
    search.setProcessEnvironment(testsupport::DisplayEnvironment(x.display));
    search.start(xdotool, {"search", "--onlyvisible", "--pid", QString::number(wqp.processId())});
    ASSERT_TRUE(search.waitForFinished(30000));
    EXPECT_TRUE(search.readAllStandardOutput().trimmed().isEmpty());
    wqp.terminate();
    EXPECT_TRUE(wqp.waitForFinished(10000));
}

// A PDF to open afterwards that nothing opens is told by the program itself, over the window the
// user works in: not while a dialog opened after the print (the CSV export's save dialog) is
// open, but once it is closed, naming the file; and once only.
TEST(OutputProgram, AnUnopenedPdfIsToldAfterTheDialogOpenedMeanwhile)
{
    StandIn s;
    testsupport::TempFolder noPrograms;   // no desktop opener on the search path
    QProcess wqp;
    ASSERT_NO_FATAL_FAILURE(StartWithoutOpener(wqp, noPrograms.path()));

    const TStandardTableSpoolResult result = s.SpoolPdf(QStringLiteral("GEWINN"), 2);
    ASSERT_EQ(result.Result, TStandardTableSpoolResult::Outcome::Done) << s.boxes.join('\n').toStdString();
    QDialog save;   // the save dialog the export opens after the PDF was spooled
    save.setModal(true);
    widgetkit::ShowOffscreen(&save);
    ASSERT_EQ(QApplication::activeModalWidget(), &save);
    // the PDF is done and noted while the dialog is open; the watch says nothing meanwhile
    ASSERT_TRUE(PumpFor([&] { return s.JobCount() == 0 && !UnopenedFiles(ComputerMark()).isEmpty(); }));
    widgetkit::WaitTimersDue(1000);   // a tick of the watch
    EXPECT_TRUE(s.boxes.isEmpty()) << s.boxes.join('\n').toStdString();

    QTest::keyClick(&save, Qt::Key_Escape);
    ASSERT_FALSE(save.isVisible());
    ASSERT_TRUE(PumpFor([&] { return !s.boxes.isEmpty(); }));
    ASSERT_EQ(s.boxes.size(), 1);
    EXPECT_TRUE(s.boxes[0].contains(QStringLiteral("Die Datei wurde gespeichert, konnte aber nicht geöffnet werden")))
        << s.boxes[0].toStdString();
    EXPECT_TRUE(s.boxes[0].contains(QFileInfo(result.PdfFileName).completeBaseName(), Qt::CaseInsensitive))
        << s.boxes[0].toStdString();
    EXPECT_TRUE(UnopenedFiles(ComputerMark()).isEmpty());
    widgetkit::WaitTimersDue(1000);
    EXPECT_EQ(s.boxes.size(), 1);
    wqp.terminate();
    EXPECT_TRUE(wqp.waitForFinished(10000));
}
