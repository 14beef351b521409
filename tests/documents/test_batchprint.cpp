#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMutex>
#include <QPrinter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include "documents/printing/batchprint.h"
#include "editcontrols/floatedit.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "platform/seams.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/progress.h"
#include "uikit/textbox.h"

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
        while (t.elapsed() < 10000) {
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
    for (int i = 0; i < 200 && r.paused == 0; ++i)
        QThread::msleep(5);
    CloseBatchPrint();
    EXPECT_EQ(BatchPrintWindow(), nullptr);
    p->Stop();
    r.hold = false;
    ASSERT_TRUE(p->wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.jobs, QStringList{"a.pdf"});
    EXPECT_TRUE(r.messages.isEmpty());
}
