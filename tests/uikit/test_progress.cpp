// Tests of the progress window: show, step and close, bad values, line callbacks, worker jobs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <atomic>
#include <cmath>
#include <thread>

#include "foundation/workerpool.h"
#include "platform/seams.h"
#include "uikit/progress.h"

namespace {

// Lets a released window go and checks that none is left.
void ExpectNoProgressWindow()
{
    // Qt does not run deferred deletes in a plain processEvents() call at this level, so they are
    // sent explicitly; otherwise a window released with deleteLater() would still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ProgressWindow(), nullptr);
    // ProgressWindow() may already be null while the widget itself lives on, so the top-level
    // widgets are searched as well.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TFPercenter*>(w)) << "a progress window is left";
}

class Progress : public ::testing::Test {
protected:
    // The progress window is shared by the whole process, so each test has to leave none behind
    // for the next.
    void TearDown() override
    {
        CloseProgress();
        ExpectNoProgressWindow();
    }
};

struct ProgressJob : TWorkerThreadJob {
    std::function<void()> body;
    // Points at a flag on the stack of RunJob and must be set before the job is queued. Execute
    // sets it after the body has returned, so a true flag means that all calls of the body are
    // through.
    std::atomic<bool>* done;
    void Execute() override
    {
        body();
        *done = true;
    }
};

// Runs the body on a pool thread while the GUI thread is blocked. A progress call that waited for
// the GUI thread would hang here, and the loop would give up after 30000 sleeps of 1 ms, about 30
// seconds.
void RunJob(TWorkerThreadPool& pool, std::function<void()> body)
{
    std::atomic<bool> done{false};
    auto* job = new ProgressJob;
    job->body = std::move(body);
    job->done = &done;
    pool.AddJob(job);
    // The GUI thread waits without processing events.
    for (int i = 0; i < 30000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done);
}

} // namespace

TEST_F(Progress, ShowStepCloseOnTheGuiThread)
{
    // A step without a shown window is dropped and does not create one.
    StepProgress("a", 5);
    EXPECT_EQ(ProgressWindow(), nullptr);

    ShowProgress("<b>Artikel</b> suchen..", 0, 100, 0);
    TFPercenter* w = ProgressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), QStringLiteral("Fortschritt.."));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Client->size(), QSize(317, 53));
    EXPECT_EQ(w->HTMLabel1->geometry(), QRect(8, 4, 301, 17));
    EXPECT_EQ(w->FlatProgressBar->geometry(), QRect(8, 26, 300, 21));
    EXPECT_EQ(w->HTMLabel1->HTMLText(), QStringLiteral("<b>Artikel</b> suchen.."));
    // The minimum 0 and the position 0 passed above are both raised to 1.
    EXPECT_EQ(w->FlatProgressBar->Min(), 1);
    EXPECT_EQ(w->FlatProgressBar->Position(), 1);
    EXPECT_EQ(w->FlatProgressBar->Max(), 100);
    // The opacity is a fraction, 230 / 255 or about 0.902; scaling and rounding it avoids
    // comparing floating-point values.
    EXPECT_EQ(std::lround(w->windowOpacity() * 255), 230);

    // An empty text keeps the label and moves the bar alone.
    StepProgress("", 40);
    EXPECT_EQ(ProgressWindow(), w);
    EXPECT_EQ(w->HTMLabel1->HTMLText(), QStringLiteral("<b>Artikel</b> suchen.."));
    EXPECT_EQ(w->FlatProgressBar->Position(), 40);
    // A position below the minimum is lifted to it, so -7 becomes 1.
    StepProgress("weiter", -7);
    EXPECT_EQ(w->HTMLabel1->HTMLText(), QStringLiteral("weiter"));
    EXPECT_EQ(w->FlatProgressBar->Position(), 1);

    CloseProgress();
    ExpectNoProgressWindow();
    CloseProgress();   // closing what is not shown
}

TEST_F(Progress, BadValuesAndLongTextsPaintWithoutHarm)
{
    // A minimum above the maximum is kept as given, neither swapped nor corrected. Rendering into
    // an image forces the paint code to run with this range and the 100000 characters.
    ShowProgress(QString(100000, QChar('x')), 50, 10, -3);
    TFPercenter* w = ProgressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FlatProgressBar->Min(), 50);
    EXPECT_EQ(w->FlatProgressBar->Max(), 10);
    QImage image(w->size(), QImage::Format_ARGB32);
    w->render(&image);
    // An unclosed tag and a position beyond the maximum; the window already shown is used again.
    ShowProgress("<b>kurz", 1, 10, 99);
    w->render(&image);
    EXPECT_EQ(ProgressWindow(), w);
}

TEST_F(Progress, LineCallbackRules)
{
    QList<int> sleeps;
    // Records the requested pauses.
    SetSleepHook([&](int ms) { sleeps.append(ms); });
    {
        TDataGridLinesCallBack cb;
        cb.LineCallback(0, 0, 10);
        TFPercenter* w = ProgressWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->FlatProgressBar->Max(), 10);
        EXPECT_EQ(w->FlatProgressBar->Position(), 1);
        EXPECT_EQ(w->HTMLabel1->HTMLText(), QString(""));
        cb.LineCallback(0, 1, 10);
        EXPECT_EQ(w->FlatProgressBar->Position(), 1);
        cb.LineCallback(0, 2, 10);
        EXPECT_EQ(w->HTMLabel1->HTMLText(), QStringLiteral("Zeile <b>2</b> von <b>10 </b> einfügen.."));
        EXPECT_EQ(w->FlatProgressBar->Position(), 2);
        cb.LineCallback(1, 4, 10);   // flag 1 does nothing
        EXPECT_EQ(w->FlatProgressBar->Position(), 2);
        cb.LineCallback(0, 10, 10);
        ExpectNoProgressWindow();

        sleeps.clear();
        // 121 calls ask for just three pauses of 10 ms, so the pauses do not grow with every line.
        for (int n = 0; n <= 120; ++n)
            cb.LineCallback(0, n, 120);
        EXPECT_EQ(sleeps, QList<int>({10, 10, 10}));
        ExpectNoProgressWindow();
        // Leaves the window open on purpose, so that the end of the scope has something to close.
        cb.LineCallback(0, 0, 5);
        EXPECT_NE(ProgressWindow(), nullptr);
    }
    // Releasing the callback closes the window.
    ExpectNoProgressWindow();
}

TEST_F(Progress, WorkerJobsReportWithoutWaiting)
{
    TWorkerThreadPool pool(1, 2);
    // The counter runs on across tests, so only the difference is compared.
    const int appliedBefore = ProgressUpdatesApplied();
    RunJob(pool, [] {
        ShowProgress("los", 0, 100000, 0);
        // With the first and the last call the job makes 100002 updates. They are merged into one
        // pending state: a single round of events shows the last text and position, with at most
        // two updates applied.
        for (int i = 1; i <= 100000; ++i)
            StepProgress(QString(), i);
        StepProgress("fertig", 100000);
    });
    EXPECT_TRUE(ProgressUpdatePending());
    EXPECT_EQ(ProgressWindow(), nullptr);   // widgets come from the GUI thread only
    QCoreApplication::processEvents();
    TFPercenter* w = ProgressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->HTMLabel1->HTMLText(), QStringLiteral("fertig"));
    EXPECT_EQ(w->FlatProgressBar->Position(), 100000);
    EXPECT_LE(ProgressUpdatesApplied() - appliedBefore, 2);
    EXPECT_FALSE(ProgressUpdatePending());

    // The close from the worker is still queued when the GUI thread shows the window again. The
    // older request must not shut the newer window once events are processed.
    RunJob(pool, [] { CloseProgress(); });
    ShowProgress("wieder", 0, 10, 3);
    QCoreApplication::processEvents();
    ASSERT_NE(ProgressWindow(), nullptr);
    EXPECT_TRUE(ProgressWindow()->isVisible());
    EXPECT_EQ(ProgressWindow()->HTMLabel1->HTMLText(), QStringLiteral("wieder"));
}
