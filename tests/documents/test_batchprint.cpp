// Tests of the batch print window: files in order with pauses, failed jobs, printing through CUPS.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMutex>
#include <QPrinter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <cups/cups.h>
#include <functional>
#include <memory>

#include "documents/printing/batchprint.h"
#include "documents/printing/cupsprint.h"
#include "editcontrols/floatedit.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "platform/seams.h"
#include "support/privatecups.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/progress.h"
#include "editcontrols/textbox.h"

namespace {

// Jobs, pauses, dialogs and messages recorded; the printer answers through `fail`.
struct Recorder {
    QMutex mutex;
    QStringList jobs, printers, messages;
    int paused = 0;
    int dialogs = 0;
    QString chosen;     // the printer name the dialog left (Qt drops names it does not know)
    QString fail;
    std::atomic<bool> hold{false};
    QTemporaryDir dir;
    Recorder()
    {
        SetPrintJobHook([this](const QString& printer, const QString& file) {
            QMutexLocker lock(&mutex);
            jobs << QFileInfo(file).fileName();
            printers << printer;
            return !fail.isEmpty() && file.endsWith(fail) ? QStringLiteral("Auftrag abgelehnt") : QString();
        });
        SetSleepHook([this](int ms) {
            {
                QMutexLocker lock(&mutex);
                paused += ms;
            }
            while (hold)
                QThread::msleep(2);
        });
        SetPrintDialogHook([this](QPrinter& p) {
            ++dialogs;
            p.setPrinterName("TramvikTest");
            p.setCopyCount(2);
            chosen = p.printerName();
            return true;
        });
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
    }
    ~Recorder()
    {
        hold = false;
        CloseBatchPrint();
        FinalizeBatchPrint();
        SetPrintJobHook({});
        SetSleepHook({});
        SetPrintDialogHook({});
        SetMessageBoxHook({});
    }
    QString File(const QString& name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        return f.fileName();
    }
    TFBatchPrintSetup* Open(const QStringList& files, const QList<int>& pre, const QStringList& texts = {})
    {
        ShowBatchPrint(files, pre, texts);
        widgetkit::ProcessEvents();
        TFBatchPrintSetup* w = BatchPrintWindow();
        EXPECT_TRUE(w);
        return w;
    }
    bool WaitUntilClosed()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!BatchPrintWindow() && !(ProgressWindow() && ProgressWindow()->isVisible()))
                return true;
            QThread::msleep(5);
        }
        return false;
    }
};

} // namespace

TEST(BatchPrint, FilesAndCopiesPrintedInOrderWithPauses)
{
    Recorder r;
    const QString a = r.File("a.pdf"), b = r.File("b.pdf");
    TFBatchPrintSetup* w = r.Open({a, b}, {0, 1});
    ASSERT_EQ(w->ED->rowCount(), 2);
    EXPECT_EQ(w->Caption(), "Auswahl (Reihenfolge Drag & Drop)");
    EXPECT_EQ(w->dpause->Value(), 5);
    w->fclose->Click();
    ASSERT_TRUE(r.WaitUntilClosed());
    EXPECT_EQ(r.jobs, (QStringList{"a.pdf", "a.pdf", "b.pdf", "b.pdf"}));
    EXPECT_EQ(r.printers.value(0), r.chosen);
    EXPECT_EQ(r.paused, 4 * 5000);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(r.dialogs, 1);
}

TEST(BatchPrint, ProgressTexts)
{
    Recorder r;
    TFBatchPrintSetup* w = r.Open({r.File("a.pdf")}, {0});
    w->PrintMark(4, -1, {});
    ASSERT_TRUE(ProgressWindow());
    EXPECT_EQ(ProgressWindow()->HTMLabel1->HTMLText(), "<b>Drucken der Dateien..");
    w->PrintMark(4, 1, {});
    EXPECT_EQ(ProgressWindow()->HTMLabel1->HTMLText(), "<b>25%</b> gedruckt.");
    w->PrintMark(4, 4, {});
    EXPECT_EQ(ProgressWindow()->HTMLabel1->HTMLText(), "<b>100%</b> gedruckt.");
    w->PrintMark(0, -2, {});
    EXPECT_EQ(ProgressWindow()->HTMLabel1->HTMLText(), "<b>Vorgang abschließen.. </b>[Auf externe Programme warten]");
    w->PrintMark(0, 0, "b.pdf: kaputt<BR>");
    ASSERT_TRUE(r.WaitUntilClosed());
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("b.pdf"));
}

TEST(BatchPrint, PauseUntickedRowsMovesAndTexts)
{
    Recorder r;
    const QString a = r.File("a.pdf"), b = r.File("b.pdf"), c = r.File("c.pdf");
    // "0" typed: 5 stored; all unticked: closed without a dialog
    TFBatchPrintSetup* w = r.Open({a, b}, {});
    w->dpause->SetValue(0);
    w->fclose->Click();
    EXPECT_EQ(UserModeReadInteger("BatchPrinter.Job.Sleep.Sec", 0), 5);
    EXPECT_TRUE(r.WaitUntilClosed());
    EXPECT_EQ(r.dialogs, 0);

    // the preselection ticks its rows only
    w = r.Open({a, b, c}, {1}, {"", "<b>Rev</b>", ""});
    EXPECT_EQ(w->ED->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w->ED->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(w->ED->item(1, 1)->text(), "<B>Rev</B>");
    EXPECT_EQ(TFBatchPrintSetup::CellText("<B>x</b> <b>"), "<B>x</B> <B>");

    // c to the top, b unticked, a ticked: c, a
    w->ED->item(0, 0)->setCheckState(Qt::Checked);
    w->ED->item(2, 0)->setCheckState(Qt::Checked);
    w->ED->verticalHeader()->moveSection(2, 0);
    EXPECT_EQ(w->Files, (QStringList{c, a, b}));
    EXPECT_EQ(w->ED->item(2, 1)->text(), "<B>Rev</B>");
    w->ED->item(2, 0)->setCheckState(Qt::Unchecked);
    w->fclose->Click();
    ASSERT_TRUE(r.WaitUntilClosed());
    EXPECT_EQ(r.jobs, (QStringList{"c.pdf", "c.pdf", "a.pdf", "a.pdf"}));

    // a second window replaces the first
    QPointer<TFBatchPrintSetup> first = r.Open({a}, {0});
    r.Open({b}, {0});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(BatchPrintWindow()->Files, QStringList{b});
}

TEST(BatchPrint, FailedJobsAreNamed)
{
    Recorder r;
    r.fail = "b.pdf";
    TFBatchPrintSetup* w = r.Open({r.File("a.pdf"), r.File("b.pdf")}, {0, 1});
    w->fclose->Click();
    ASSERT_TRUE(r.WaitUntilClosed());
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains("b.pdf"));
    EXPECT_FALSE(r.messages[0].contains("a.pdf"));
}

TEST(BatchPrint, ClosingDuringAPauseAndTheStopFlag)
{
    Recorder r;
    r.hold = true;
    TFBatchPrintSetup* w = r.Open({r.File("a.pdf"), r.File("b.pdf")}, {0, 1});
    w->fclose->Click();
    QPointer<TPrintProcess> p = w->Process();
    ASSERT_TRUE(p);
    // the first job is done and the worker holds in its pause (no events run meanwhile)
    const auto pausing = [&] {
        QMutexLocker lock(&r.mutex);
        return r.paused > 0;
    };
    QDeadlineTimer deadline(widgetkit::kStateWaitMs);
    while (!pausing() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(pausing());
    CloseBatchPrint();
    EXPECT_EQ(BatchPrintWindow(), nullptr);
    p->Stop();
    r.hold = false;
    ASSERT_TRUE(p->wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.jobs, QStringList{"a.pdf"});
    EXPECT_TRUE(r.messages.isEmpty());
}

namespace {

// Writes a one-page PDF showing `text`.
QString MakePdf(const QString& path, const QString& text)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 14));
    painter.drawText(QPointF(500, 1000), text);
    painter.end();
    return path;
}

// The batch window printing through the real CUPS client; each finished job's output is
// moved aside during the pause so every job leaves a device file of its own.
struct CupsRun {
    testsupport::PrivateCups& cups;
    QString printer;
    QStringList messages, devices;
    QMutex mutex;
    QDeadlineTimer deadline{120000};   // for all jobs of a run
    // on a connection of its own: this thread's CUPS client may hold another server
    void DeleteQueue(const char* name)
    {
        const QByteArray socket = QFile::encodeName(cups.socket());
        http_t* http = httpConnect2(socket.constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000,
                                    nullptr);
        ASSERT_TRUE(http);
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
        const QByteArray uri = QByteArray("ipp://localhost/printers/") + name;
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        ippDelete(cupsDoRequest(http, request, "/admin/"));
        EXPECT_LT(cupsLastError(), IPP_STATUS_REDIRECTION_OTHER_SITE) << cupsLastErrorString();
        httpClose(http);
    }
    explicit CupsRun(testsupport::PrivateCups& c, const QString& name) : cups(c), printer(name)
    {
        cups.Use();
        SetPrintDialogHook([this](QPrinter& p) {
            p.setPrinterName("TramvikTest");
            p.setCopyCount(1);
            if (printer != "TramvikTest")
                DeleteQueue("TramvikTest");   // chosen, then gone before the jobs come
            return true;
        });
        // every job CUPS took so far is waited for till it ends; the device file a completed
        // job left is moved aside before the next job (a refused job leaves none, and its message
        // says why), whatever it holds: the checks below read it
        SetSleepHook([this](int) {
            if (printer != "TramvikTest")
                return;
            while (!deadline.hasExpired()) {
                cups_job_t* jobs = nullptr;
                const int taken = cupsGetJobs(&jobs, "TramvikTest", 0, CUPS_WHICHJOBS_ALL);
                int completed = 0, open = 0;
                for (int i = 0; i < taken; ++i) {
                    completed += jobs[i].state == IPP_JSTATE_COMPLETED;
                    open += jobs[i].state >= IPP_JSTATE_PENDING && jobs[i].state <= IPP_JSTATE_PROCESSING;
                }
                cupsFreeJobs(taken, jobs);
                if (open == 0) {
                    QMutexLocker lock(&mutex);
                    const QString moved = cups.device() + QStringLiteral(".%1").arg(devices.size() + 1);
                    if (devices.size() < completed && QFile::rename(cups.device(), moved))
                        devices << moved;
                    return;
                }
                QThread::msleep(50);
            }
        });
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
    }
    ~CupsRun()
    {
        CloseBatchPrint();
        FinalizeBatchPrint();
        SetPrintDialogHook({});
        SetSleepHook({});
        SetMessageBoxHook({});
    }
    bool Print(const QStringList& files)
    {
        ShowBatchPrint(files, {0, 1}, {});
        widgetkit::ProcessEvents();
        if (!BatchPrintWindow())
            return false;
        BatchPrintWindow()->fclose->Click();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150000) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!BatchPrintWindow())
                return true;
            QThread::msleep(20);
        }
        return false;
    }
};

QString PdfToText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

// A PDF and a text file go through a private cupsd onto its file device, one device file
// each; a queue CUPS no longer knows fails both jobs, and the message names both files.
TEST(BatchPrint, RealCupsPrintsPdfAndTextAndNamesRefusedFiles)
{
    testsupport::PrivateCups cups;
    if (!cups.ok())
        GTEST_SKIP() << "no private cupsd: " << cups.why().toStdString();
    QTemporaryDir dir;
    const QString pdf = MakePdf(dir.filePath("angebot.pdf"), "Angebot Schraube");
    const QString text = testsupport::WriteFile(dir.filePath("liste.txt"), "Mutter verzinkt\n");
    {
        CupsRun run(cups, "TramvikTest");
        ASSERT_TRUE(run.Print({pdf, text})) << cups.ErrorLog().toStdString();
        EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join('\n').toStdString() << '\n' << cups.ErrorLog().toStdString();
        ASSERT_EQ(run.devices.size(), 2) << cups.ErrorLog().toStdString();
        EXPECT_TRUE(PdfToText(run.devices[0]).contains("Angebot Schraube"));
        // texttopdf embeds a re-encoded font subset: the text is not readable back
        const QByteArray second = testsupport::ReadFile(run.devices[1]);
        EXPECT_TRUE(second.startsWith("%PDF"));
        EXPECT_FALSE(PdfToText(run.devices[1]).contains("Angebot"));
    }
    {
        CupsRun run(cups, "gelöscht");
        ASSERT_TRUE(run.Print({pdf, text}));
        ASSERT_EQ(run.messages.size(), 1);
        EXPECT_TRUE(run.messages[0].contains("angebot.pdf")) << run.messages[0].toStdString();
        EXPECT_TRUE(run.messages[0].contains("liste.txt"));
        EXPECT_FALSE(QFileInfo::exists(cups.device()));
    }
}

// A client that stalls right where the document begins, as a loaded machine does between two
// writes, still gets its job printed, by the batch window's jobs and by the PDF hand-over alike.
TEST(BatchPrint, RealCupsTakesTheDocumentOfAClientThatStallsInIt)
{
    testsupport::PrivateCups cups;
    if (!cups.ok())
        GTEST_SKIP() << "no private cupsd: " << cups.why().toStdString();
    // longer than the second cupsd waits for the bytes of a chunk whose size line came
    testsupport::StallingRelay relay(cups, "%PDF", 1500);
    ASSERT_TRUE(relay.ok());
    relay.Use();
    QTemporaryDir dir;
    const QString pdf = MakePdf(dir.filePath("angebot.pdf"), "Angebot Schraube");
    const struct {
        const char* path;
        std::function<QString()> print;
    } cases[] = {
        {"batch job", [&] { return RunPrintJob("TramvikTest", pdf); }},
        {"PDF hand-over", [&] {
             try {
                 HandPdfToCups("TramvikTest", pdf, "Angebot", {{"copies", "1"}, {"sides", CupsSides(0)}});
             } catch (const EPrintError& e) {
                 return e.message();
             }
             return QString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int holds = relay.holds();
        // on a thread of its own as the program prints: libcups keeps a thread's server
        QString refused;
        std::unique_ptr<QThread> job(QThread::create([&] { refused = c.print(); }));
        job->start();
        job->wait();
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString() << '\n' << cups.ErrorLog().toStdString();
        EXPECT_GT(relay.holds(), holds);
        ASSERT_TRUE(cups.WaitForDevice()) << cups.ErrorLog().toStdString();
        EXPECT_TRUE(PdfToText(cups.device()).contains("Angebot Schraube"));
        ASSERT_TRUE(QFile::remove(cups.device()));
    }
}
