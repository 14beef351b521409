// Tests of the download thread: runs, waits and time-outs, freeing, errors, synchronising.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include "httpstubkit.h"
#include "longtext/pictures/inetthread.h"

using httpstubkit::WaitFor;

namespace {

// Polls every 5 ms until the condition turns false or the time is up, and does not tell which. It
// processes no events, so it can be used inside a thread body, and on the main thread it keeps
// posted calls waiting.
void SleepWhile(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (cond() && t.elapsed() < ms)
        QThread::msleep(5);
}

TEST(InetThread, SecondExecuteLetsTheFirstRunGoAndStartsAnew)
{
    TacCustomThread thread;
    // The counters changed in the body are atomic because they are written on other threads.
    // "terminated" can be a plain int, since its handler runs on the main thread.
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    int terminated = 0;
    thread.SetOnExecute([&](TacEventThread& t) {
        // The first run stays until its flag is set, the second ends at once. Reaching two ends
        // well within 3 seconds therefore needs the second Execute to release the first run.
        const int run = ++starts;
        if (run == 1)
            SleepWhile([&] { return !t.Terminated(); }, 3000);
        ++ends;
    });
    thread.SetOnTerminate([&](TacCustomThread*) { ++terminated; });
    ASSERT_TRUE(thread.Execute());
    ASSERT_TRUE(WaitFor([&] { return starts == 1; }));
    ASSERT_TRUE(thread.Execute());
    ASSERT_TRUE(WaitFor([&] { return ends == 2 && terminated == 1; }));
    // The first run ended alone: its terminate handler never runs.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(terminated, 1);
}

TEST(InetThread, WaitTimeoutFiresOnceAndGivesTheRunUp)
{
    TacCustomThread thread;
    std::atomic<bool> bodyEnded{false};
    int expired = 0;
    int terminated = 0;
    // The body would run a second; it ends early once let go.
    thread.SetOnExecute([&](TacEventThread& t) {
        SleepWhile([&] { return !t.Terminated(); }, 1000);
        bodyEnded = true;
    });
    thread.SetOnTerminate([&](TacCustomThread*) { ++terminated; });
    thread.WaitThread = true;
    // The limit of 100 ms is far below the body's 1000 ms, so a return before 900 ms shows that
    // the wait was given up and not sat out.
    thread.WaitTimeout = 100;
    // The parameter arrives as true: giving the run up is the default, and a handler has to set it
    // to false to keep the run.
    thread.OnWaitTimeoutExpired = [&](TacCustomThread*, bool& terminate) {
        ++expired;
        EXPECT_TRUE(terminate);
    };
    QElapsedTimer t;
    t.start();
    // False means here that the wait ended without the run; the body had started all the same.
    EXPECT_FALSE(thread.Execute());
    EXPECT_LT(t.elapsed(), 900);
    EXPECT_EQ(expired, 1);
    // The abandoned body still uses locals of this test by reference, so it must have ended before
    // they go out of scope.
    ASSERT_TRUE(WaitFor([&] { return bodyEnded.load(); }));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(expired, 1);
}

TEST(InetThread, WaitThatKeepsTheRunReturnsTrueAndWaitWithoutLimitEndsWithTheRun)
{
    TacCustomThread thread;
    std::atomic<int> starts{0};
    int terminated = 0;
    // The first run lasts until it is let go; the second one 150 ms.
    thread.SetOnExecute([&](TacEventThread& t) {
        if (++starts == 1)
            SleepWhile([&] { return !t.Terminated(); }, 3000);
        else
            QThread::msleep(150);
    });
    thread.SetOnTerminate([&](TacCustomThread*) { ++terminated; });
    thread.WaitThread = true;
    thread.WaitTimeout = 50;
    int expired = 0;
    // Setting the parameter to false turns the expired wait into a success: Execute returns true
    // and the run goes on.
    thread.OnWaitTimeoutExpired = [&](TacCustomThread*, bool& terminate) {
        ++expired;
        terminate = false;
    };
    EXPECT_TRUE(thread.Execute());
    EXPECT_EQ(expired, 1);
    EXPECT_TRUE(thread.Running());
    // Zero means no limit, so the next Execute comes back only when its run is over.
    thread.WaitTimeout = 0;
    // Releases the first run and waits for the second one alone. The time-out handler is not
    // called again, and the released run adds nothing to "terminated".
    EXPECT_TRUE(thread.Execute());
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(terminated, 1);   // the second run, waited for to its end
    EXPECT_EQ(expired, 1);
}

TEST(InetThread, FreedWhileTheBodyRunsNoHandlerRunsLater)
{
    // Created on the heap so that it can be deleted in the middle of a run.
    auto* thread = new TacCustomThread;
    std::atomic<bool> started{false}, ended{false};
    bool handlerRan = false;
    thread->SetOnExecute([&](TacEventThread& t) {
        started = true;
        SleepWhile([&] { return !t.Terminated(); }, 2000);
        // Reached only after the object is freed, as the flag ends the sleep. Synchronize then has
        // to return without running the call.
        t.Synchronize([&] { handlerRan = true; });
        ended = true;
    });
    thread->SetOnTerminate([&](TacCustomThread*) { handlerRan = true; });
    thread->SetOnException([&](TacCustomThread*, const QString&) { handlerRan = true; });
    ASSERT_TRUE(thread->Execute());
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    // Returns without waiting for the body, which goes on alone; hence the wait for "ended" before
    // the locals disappear.
    delete thread;
    ASSERT_TRUE(WaitFor([&] { return ended.load(); }));
    WaitFor([] { return false; }, 100);
    EXPECT_FALSE(handlerRan);
}

TEST(InetThread, SynchronizeWhileTheOwnerIsDestroyedIsNotRun)
{
    auto* owner = new QObject;
    // As a child of the owner, the thread object is destroyed along with it.
    auto* thread = new TacCustomThread(owner);
    // The result starts as true, so the false expected below can come only from Synchronize
    // itself.
    std::atomic<bool> waiting{false}, returned{false}, result{true};
    bool ran = false;
    thread->SetOnExecute([&](TacEventThread& t) {
        waiting = true;
        result = t.Synchronize([&] { ran = true; });
        returned = true;
    });
    ASSERT_TRUE(thread->Execute());
    // The call is posted but not yet handled: the main thread does not process events.
    SleepWhile([&] { return !waiting; }, 2000);
    // "waiting" is set just before Synchronize is called; the pause gives the body time to get
    // into the call.
    QThread::msleep(50);
    delete owner;
    // Released without the main thread's help.
    SleepWhile([&] { return !returned; }, 2000);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(result);
    // Events are processed only now, to show that the posted call was dropped and not merely
    // delayed.
    QCoreApplication::processEvents();
    WaitFor([] { return false; }, 50);
    EXPECT_FALSE(ran);
}

TEST(InetThread, ExceptionOfTheBodyReachesTheMainThreadBeforeTheTerminateHandler)
{
    TacCustomThread thread;
    QStringList order;
    QThread* main = QThread::currentThread();
    // The message travels as text: what() of the exception arrives as the handler's string. The
    // terminate handler still runs after a failed body.
    thread.SetOnExecute([](TacEventThread&) { throw std::runtime_error("kaputt"); });
    thread.SetOnException([&](TacCustomThread* sender, const QString& message) {
        EXPECT_EQ(sender, &thread);
        EXPECT_EQ(QThread::currentThread(), main);
        order << "exception:" + message;
    });
    thread.SetOnTerminate([&](TacCustomThread*) {
        EXPECT_EQ(QThread::currentThread(), main);
        order << "terminate";
    });
    ASSERT_TRUE(thread.Execute());
    ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"exception:kaputt", "terminate"}));

    // A throwing terminate handler reaches the exception handler too.
    order.clear();
    // Only the body and the terminate handler are exchanged; the exception handler from the first
    // part stays in place and fills "order" again.
    thread.SetOnExecute([](TacEventThread&) {});
    thread.SetOnTerminate([](TacCustomThread*) { throw std::runtime_error("danach"); });
    ASSERT_TRUE(thread.Execute());
    ASSERT_TRUE(WaitFor([&] { return order.size() == 1; }));
    EXPECT_EQ(order, QStringList({"exception:danach"}));
}

TEST(InetThread, SynchronizeRunsOnTheMainThreadAndWaits)
{
    TacCustomThread thread;
    QThread* main = QThread::currentThread();
    std::atomic<int> sum{0};
    std::atomic<bool> done{false};
    thread.SetOnExecute([&](TacEventThread& t) {
        for (int i = 1; i <= 10; ++i) {
            // A plain int is enough although two threads touch it, because the body is blocked
            // while the main thread writes. Had Synchronize returned early, it could still be -1.
            int seen = -1;
            EXPECT_TRUE(t.Synchronize([&] {
                EXPECT_EQ(QThread::currentThread(), main);
                sum += i;
                seen = sum;
            }));
            EXPECT_EQ(seen, sum.load());   // the call ran before Synchronize returned
        }
        done = true;
    });
    ASSERT_TRUE(thread.Execute());
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    // All ten calls ran once each: 1 + 2 + ... + 10 = 55.
    EXPECT_EQ(sum, 55);
}

TEST(InetThread, SoftTerminateOnlySetsTheFlagAndSuspendedStartsOnRelease)
{
    TacCustomThread thread;
    std::atomic<bool> sawFlag{false};
    int terminated = 0;
    thread.SetOnExecute([&](TacEventThread& t) {
        SleepWhile([&] { return !t.Terminated(); }, 2000);
        // Tells a release by the flag from a sleep that just ran out after 2 seconds.
        sawFlag = t.Terminated();
    });
    thread.SetOnTerminate([&](TacCustomThread*) { ++terminated; });
    EXPECT_TRUE(thread.Suspended());
    thread.SetSuspended(false);   // resuming the fresh thread starts its body
    EXPECT_FALSE(thread.Suspended());
    ASSERT_TRUE(WaitFor([&] { return thread.Running(); }));
    thread.Suspend();             // a running thread only gets the flag
    EXPECT_TRUE(thread.Suspended());
    // With false the run is asked to stop but not given up, so its terminate handler still runs,
    // unlike that of a run replaced by a second Execute.
    thread.Terminate(false);
    EXPECT_TRUE(thread.Terminated());
    ASSERT_TRUE(WaitFor([&] { return terminated == 1; }));
    EXPECT_TRUE(sawFlag);
}

TEST(InetThread, PriorityTable)
{
    struct Row {
        TThreadPriority p;
        int value;
        QThread::Priority qt;
    } rows[] = {
        {TThreadPriority::tpIdle, -15, QThread::IdlePriority},
        {TThreadPriority::tpLowest, -2, QThread::LowestPriority},
        {TThreadPriority::tpLower, -1, QThread::LowPriority},
        {TThreadPriority::tpNormal, 0, QThread::NormalPriority},
        {TThreadPriority::tpHigher, 1, QThread::HighPriority},
        {TThreadPriority::tpHighest, 2, QThread::HighestPriority},
        {TThreadPriority::tpTimeCritical, 15, QThread::TimeCriticalPriority},
    };
    // Every row is checked in both directions, so no two priorities may share a number or a Qt
    // priority.
    for (const Row& r : rows) {
        EXPECT_EQ(ThreadPriorityValue(r.p), r.value);
        EXPECT_EQ(ThreadPriorityToQt(r.p), r.qt);
        EXPECT_EQ(ThreadPriorityFromValue(r.value), r.p);
        EXPECT_EQ(ThreadPriorityFromQt(r.qt), r.p);
    }
    // Values outside the table, such as 7, fall back to normal, and so does Qt's InheritPriority,
    // which has no row.
    EXPECT_EQ(ThreadPriorityFromValue(7), TThreadPriority::tpNormal);
    EXPECT_EQ(ThreadPriorityFromQt(QThread::InheritPriority), TThreadPriority::tpNormal);

    // A fresh event thread after Execute keeps the priority.
    TacCustomThread thread;
    // Set before Execute, which starts a new event thread, so the value has to be carried over to
    // it.
    thread.SetPriority(TThreadPriority::tpLowest);
    thread.SetOnExecute([](TacEventThread&) {});
    ASSERT_TRUE(thread.Execute());
    EXPECT_EQ(thread.Priority(), TThreadPriority::tpLowest);
    WaitFor([&] { return !thread.Running(); });
}

} // namespace
