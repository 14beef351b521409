// Worker threads and the thread pool that runs jobs.
#include "foundation/workerpool.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace {
// Runs jobs on worker threads that are started on demand up to a maximum, and trims idle ones back
// towards a minimum whenever a job is added. A new job goes to an idle or new worker, or else into
// a queue from which workers that finish help themselves. The pool's lock guards the queue, the
// worker list and the hand-over of jobs; a second mutex in each worker guards just its wake and
// stop signals.
bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
}

// ---------------------------------------------------------------------------

TclWorkerThread::TclWorkerThread(TclThreadPool* pool) : pool_(pool)
{
    // Started in the body, when the mutex, the flags and the other members that Run uses are
    // already initialised.
    thread_ = std::thread(&TclWorkerThread::Run, this);
}

TclWorkerThread::~TclWorkerThread()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
    // A job that was assigned but not started is freed here; after the join no other thread can
    // touch job_.
    job_.reset();
}

void TclWorkerThread::Stop()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the worker's
        // test of the condition and its sleep.
        std::lock_guard<std::mutex> lock(eventMutex_);
        stopSignalled_ = true;
    }
    event_.notify_one();
}

void TclWorkerThread::Assign(std::unique_ptr<TWorkerThreadJob> job)
{
    job_ = std::move(job);
    // Set here and not by the worker, so that the next AddJob does not pick this worker before its
    // thread has woken.
    busy_ = true;
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        jobSignalled_ = true;
    }
    event_.notify_one();
}

void TclWorkerThread::Run()
{
    for (;;) {
        {
            // This lock is released before the pool's lock is taken. Assign takes them in the
            // order pool, then worker, so holding both here in the opposite order could deadlock.
            std::unique_lock<std::mutex> lock(eventMutex_);
            event_.wait(lock, [this] { return jobSignalled_ || stopSignalled_; });
            if (stopSignalled_)
                return;   // the stop event takes precedence
            jobSignalled_ = false;
        }
        for (;;) {
            std::unique_ptr<TWorkerThreadJob> job;
            {
                std::lock_guard<std::mutex> lock(pool_->lock_);
                // Only the move needs the pool's lock; Execute runs without it, so other threads
                // can go on adding jobs.
                job = std::move(job_);
            }
            if (job) {
                try {
                    job->Execute();
                } catch (...) {
                    // on a worker, where no box may open: jobs hand their errors to the main thread
                    // themselves; one that escapes must not end the worker
                }
                // Destroyed before TakeNextJob can mark the worker idle, so Shutdown also waits
                // for the job's destructor.
                job.reset();
            }
            if (!pool_->TakeNextJob(this))
                break;
        }
    }
}

// ---------------------------------------------------------------------------

TclThreadPool::TclThreadPool() = default;

TclThreadPool::~TclThreadPool()
{
    Shutdown();
}

std::unique_ptr<TclWorkerThread> TclThreadPool::CreateWorker()
{
    return std::make_unique<TclWorkerThread>(this);
}

int TclThreadPool::MinThreads() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return minThreads_;
}

int TclThreadPool::MaxThreads() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return maxThreads_;
}

void TclThreadPool::SetMinThreads(int value)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (value >= 2 && value <= 64)
        minThreads_ = value;
}

void TclThreadPool::SetMaxThreads(int value)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (value >= 2 && value <= 64)
        maxThreads_ = value;
}

int TclThreadPool::WorkerCount() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(workers_.size());
}

int TclThreadPool::BusyCount() const
{
    std::lock_guard<std::mutex> lock(lock_);
    int busy = 0;
    for (const auto& worker : workers_)
        busy += worker->busy_ ? 1 : 0;
    return busy;
}

int TclThreadPool::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(queue_.size());
}

// Returns null when all workers are busy and the maximum is reached. A new worker is not yet
// marked busy, so the caller must assign its job under the same lock.
TclWorkerThread* TclThreadPool::IdleOrNewWorker()
{
    for (const auto& worker : workers_)
        if (!worker->busy_)
            return worker.get();
    if (static_cast<int>(workers_.size()) < maxThreads_) {
        workers_.push_back(CreateWorker());
        return workers_.back().get();
    }
    return nullptr;
}

void TclThreadPool::TrimIdleWorkers()
{
    // The first MinThreads workers stay; idle ones behind them go, last first.
    for (int i = static_cast<int>(workers_.size()) - 1; i >= minThreads_; --i) {
        // Waiting under the pool's lock cannot deadlock, because an idle worker does not take that
        // lock again before its next job. With a minimum of 2 and workers 1 and 4 of 0 to 4 busy,
        // workers 3 and 2 go and three remain.
        if (!workers_[static_cast<size_t>(i)]->busy_)
            workers_.erase(workers_.begin() + i);   // stops and waits for the thread
    }
}

void TclThreadPool::AddJob(std::unique_ptr<TWorkerThreadJob> job)
{
    if (!job)
        return;
    std::unique_lock<std::mutex> lock(lock_);
    if (stopping_) {
        lock.unlock();
        return;   // a pool that is shutting down frees new jobs unrun
    }
    if (TclWorkerThread* worker = IdleOrNewWorker())
        worker->Assign(std::move(job));
    else
        queue_.push_back(std::move(job));
    while (static_cast<int>(workers_.size()) < minThreads_)
        workers_.push_back(CreateWorker());
    TrimIdleWorkers();
}

bool TclThreadPool::TakeNextJob(TclWorkerThread* worker)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!stopping_ && !queue_.empty()) {
        // The finishing worker takes the oldest waiting job itself.
        worker->job_ = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    worker->busy_ = false;
    idle_.notify_all();
    return false;
}

void TclThreadPool::Shutdown()
{
    std::unique_lock<std::mutex> lock(lock_);
    // A derived destructor may already have called this; the base destructor's second call then
    // ends here.
    if (shutDown_)
        return;
    shutDown_ = true;
    // From now on AddJob drops new jobs, so a running job cannot keep the pool busy by adding
    // more.
    stopping_ = true;
    queue_.clear();   // waiting jobs are freed unrun
    auto anyBusy = [this] {
        for (const auto& worker : workers_)
            if (worker->busy_)
                return true;
        return false;
    };
    // Running jobs finish; the GUI thread keeps processing events meanwhile so a
    // job may still report to it.
    const bool gui = OnGuiThread();
    while (anyBusy()) {
        if (gui) {
            // Event handlers may call the pool, and its mutex cannot be locked twice by one
            // thread.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lock.lock();
            idle_.wait_for(lock, std::chrono::milliseconds(2), [&] { return !anyBusy(); });
        } else {
            idle_.wait(lock, [&] { return !anyBusy(); });
        }
    }
    std::vector<std::unique_ptr<TclWorkerThread>> workers = std::move(workers_);
    workers_.clear();
    lock.unlock();
    // All threads are signalled before the first join, so they wind down side by side.
    for (auto& worker : workers)
        worker->Stop();
    workers.clear();   // waits for each thread
}

TWorkerThreadPool::TWorkerThreadPool(int minThreads, int maxThreads)
{
    // Values outside 2 to 64 leave the defaults standing: (1, 100) gives a minimum of 1 and a
    // maximum of 5.
    SetMinThreads(minThreads);
    SetMaxThreads(maxThreads);
}
