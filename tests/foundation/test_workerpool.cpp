// Tests of the worker pool: limits, order, throwing jobs, idle trimming, destruction.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/workerpool.h"

namespace {

using namespace std::chrono_literals;

// A count that can be waited for, and a gate that holds jobs until opened.
class Latch {
public:
    // The lock is given up before the notify, so a woken thread does not run straight into it.
    void add(int n = 1)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            count_ += n;
        }
        changed_.notify_all();
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // Returns as soon as the count has reached n, or false after the timeout, so a hanging pool
    // gives a failed test. The count never falls in these tests, so a late caller still gets its
    // answer.
    bool waitFor(int n, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count_ >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Each ticket lets one job through. Tickets handed out early are kept, so it does not matter
// whether open or pass comes first.
class Gate {
public:
    void open(int n = 1)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tickets_ += n;
        }
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested again after each wake-up, as several jobs may wake for one
        // ticket. There is no timeout: a test has to open the gate often enough, or its jobs never
        // end.
        changed_.wait(lock, [&] { return tickets_ > 0; });
        --tickets_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int tickets_ = 0;
};

// Shared by all jobs of a test. It has to outlive the pool, whose destructor still frees jobs that
// count here, so the tests declare it before the pool.
struct Counters {
    Latch started;
    Latch finished;
    Latch freed;
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
};

// Reports each stage of its life to the counters. The tests hand it over with new and never delete
// it, so the freed count shows that the pool did.
class TestJob : public TWorkerThreadJob {
public:
    TestJob(Counters& c, int id, Gate* gate = nullptr, bool fail = false) : c_(c), id_(id), gate_(gate), fail_(fail) {}
    ~TestJob() override { c_.freed.add(); }
    void Execute() override
    {
        {
            std::lock_guard<std::mutex> lock(c_.mutex);
            // Entered before started is raised, so a test that has waited for the start finds the
            // job in the list.
            c_.order.push_back(id_);
            c_.threads.insert(std::this_thread::get_id());
        }
        c_.started.add();
        if (gate_)
            gate_->pass();
        // Counted before the throw, so a failing job counts as finished too.
        c_.finished.add();
        if (fail_)
            throw std::runtime_error("Fehler im Job");
    }

private:
    Counters& c_;
    int id_;
    Gate* gate_;
    bool fail_;
};

} // namespace

TEST(WorkerPool, LimitsAcceptOnlyTwoToSixtyFour)
{
    TWorkerThreadPool pool(1, 5);
    EXPECT_EQ(pool.MinThreads(), 1);
    EXPECT_EQ(pool.MaxThreads(), 5);
    EXPECT_EQ(pool.WorkerCount(), 0);   // no threads before the first job
    // The setters ignore values outside 2 to 64 and leave the old limits. Even 1 is ignored,
    // although the constructor accepts it as the minimum.
    for (int rejected : {1, 65, 0, -3}) {
        pool.SetMaxThreads(rejected);
        pool.SetMinThreads(rejected);
    }
    EXPECT_EQ(pool.MinThreads(), 1);
    EXPECT_EQ(pool.MaxThreads(), 5);
    pool.SetMaxThreads(64);
    pool.SetMinThreads(2);
    EXPECT_EQ(pool.MaxThreads(), 64);
    EXPECT_EQ(pool.MinThreads(), 2);
}

TEST(WorkerPool, FiveRunAtOnceAndTheSixthStartsWhenOneFinishes)
{
    Counters c;
    Gate gate;
    TWorkerThreadPool pool(1, 5);
    for (int i = 1; i <= 6; ++i)
        pool.AddJob(new TestJob(c, i, &gate));
    // Five jobs now stand at the closed gate, so the numbers checked next cannot change meanwhile.
    ASSERT_TRUE(c.started.waitFor(5));
    EXPECT_EQ(pool.WorkerCount(), 5);
    EXPECT_EQ(pool.QueuedCount(), 1);
    EXPECT_EQ(c.started.count(), 5);

    gate.open(1);   // one job ends; its worker takes the sixth at once
    ASSERT_TRUE(c.started.waitFor(6));
    EXPECT_EQ(pool.QueuedCount(), 0);
    EXPECT_EQ(pool.WorkerCount(), 5);
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        EXPECT_EQ(c.order.back(), 6);
    }
    // Five tickets for the four jobs still held and the sixth.
    gate.open(5);
    ASSERT_TRUE(c.freed.waitFor(6));
}

TEST(WorkerPool, WaitingJobsStartOldestFirst)
{
    Counters c;
    Gate first, second;
    TWorkerThreadPool pool(1, 2);
    pool.AddJob(new TestJob(c, 1, &first));
    // Waiting for job 1 before adding job 2 fixes the order in which the two start.
    ASSERT_TRUE(c.started.waitFor(1));
    pool.AddJob(new TestJob(c, 2, &second));
    ASSERT_TRUE(c.started.waitFor(2));
    for (int id = 3; id <= 7; ++id)
        pool.AddJob(new TestJob(c, id));
    // Both workers are held at their gates, so none of the five new jobs can have begun.
    EXPECT_EQ(pool.QueuedCount(), 5);
    first.open();   // one worker drains the queue while the other stays busy
    // Job 1 and jobs 3 to 7 make six; job 2 still waits at the second gate.
    ASSERT_TRUE(c.finished.waitFor(6));
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        EXPECT_EQ(c.order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    }
    // Needed before the pool goes, as its destructor waits for running jobs.
    second.open();
}

TEST(WorkerPool, AThrowingJobIsFreedAndItsWorkerCarriesOn)
{
    Counters c;
    TWorkerThreadPool pool(1, 5);
    pool.AddJob(new TestJob(c, 1, nullptr, true));
    ASSERT_TRUE(c.freed.waitFor(1));
    // The job is freed a moment before its worker counts as idle. Without this short wait the next
    // job could get a second worker, and the thread count below would be 2.
    for (int i = 0; i < 100 && pool.BusyCount() > 0; ++i)
        std::this_thread::sleep_for(1ms);
    pool.AddJob(new TestJob(c, 2));
    ASSERT_TRUE(c.freed.waitFor(2));
    EXPECT_EQ(c.finished.count(), 2);
    std::lock_guard<std::mutex> lock(c.mutex);
    EXPECT_EQ(c.threads.size(), 1u);   // the same worker ran both
}

TEST(WorkerPool, IdleWorkersAreTrimmedByTheNextJob)
{
    Counters c;
    Gate gate;
    {
        TWorkerThreadPool pool(1, 5);
        for (int i = 0; i < 5; ++i)
            pool.AddJob(new TestJob(c, i, &gate));
        ASSERT_TRUE(c.started.waitFor(5));
        gate.open(5);
        ASSERT_TRUE(c.freed.waitFor(5));
        // Waits up to about a second for all workers to become idle, since busy ones could not be
        // trimmed.
        for (int i = 0; i < 1000 && pool.BusyCount() > 0; ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(pool.WorkerCount(), 5);   // idle workers stay until the next job
        pool.AddJob(new TestJob(c, 9));
        // Trimming happens inside AddJob: of five idle workers one is left, the minimum, and it
        // takes the new job.
        EXPECT_EQ(pool.WorkerCount(), 1);
        ASSERT_TRUE(c.freed.waitFor(6));
    }
}

TEST(WorkerPool, DestroyingFreesQueuedJobsUnrunAndLetsRunningJobsFinish)
{
    Counters c;
    Gate gate;
    // Held by pointer so that the test picks the moment of destruction and can check the counters
    // afterwards.
    auto pool = std::make_unique<TWorkerThreadPool>(1, 5);
    for (int i = 1; i <= 8; ++i)
        pool->AddJob(new TestJob(c, i, &gate));
    ASSERT_TRUE(c.started.waitFor(5));
    EXPECT_EQ(pool->QueuedCount(), 3);

    // The running jobs are released from the event loop, which keeps turning
    // while the pool waits for them.
    bool timerRan = false;
    // The timer belongs to this thread, which is about to sit in the pool's destructor. If that
    // did not process events, the gate would stay shut and reset would never return.
    QTimer::singleShot(100, [&] {
        timerRan = true;
        gate.open(5);
    });
    pool.reset();

    EXPECT_TRUE(timerRan);
    EXPECT_EQ(c.started.count(), 5);
    EXPECT_EQ(c.finished.count(), 5);
    // Five jobs that ran and three still queued: all eight are freed, but the queued ones never
    // start.
    EXPECT_EQ(c.freed.count(), 8);
    std::lock_guard<std::mutex> lock(c.mutex);
    for (int id : c.order)
        EXPECT_LE(id, 5);
}

TEST(WorkerPool, DestroyingOnAnotherThreadWaitsForRunningJobs)
{
    Counters c;
    Gate gate;
    auto pool = std::make_unique<TWorkerThreadPool>(1, 5);
    pool->AddJob(new TestJob(c, 1, &gate));
    ASSERT_TRUE(c.started.waitFor(1));
    // Here the wait happens on a plain thread, while the test's own thread stays free to open the
    // gate.
    std::thread destroyer([&] { pool.reset(); });
    // Gives the destructor time to begin, so that it meets a job still running.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(c.finished.count(), 0);
    gate.open();
    // Returns once the destructor is done, so the two counts below are final.
    destroyer.join();
    EXPECT_EQ(c.finished.count(), 1);
    EXPECT_EQ(c.freed.count(), 1);
}

TEST(WorkerPool, ThousandCreateDestroyCyclesNeverHang)
{
    Counters c;
    std::atomic<int> created{0};
    for (int cycle = 0; cycle < 1000; ++cycle) {
        // Destroyed at the end of each round, when its jobs may be queued, running or already
        // done.
        TWorkerThreadPool pool(1, 5);
        // Runs from 1 to 8, so rounds with 6 to 8 jobs exceed the five workers.
        const int jobs = 1 + cycle % 8;   // sometimes more than the pool runs at once
        for (int i = 0; i < jobs; ++i) {
            pool.AddJob(new TestJob(c, i));
            ++created;
        }
        // A pause of 0 to 49 microseconds in every third round shifts the moment of destruction
        // against the jobs.
        if (cycle % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(cycle % 50));
    }
    EXPECT_EQ(c.freed.count(), created.load());   // every job freed exactly once
    // Fewer may have finished than were created, because jobs still queued at destruction are
    // freed without running.
    EXPECT_LE(c.finished.count(), created.load());
}
