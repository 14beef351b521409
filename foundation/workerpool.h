// Background work: jobs run once on a small pool of worker threads.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Background work: job objects run once on a small pool of worker threads and
// are freed afterwards. Waiting jobs start oldest first; destroying a pool frees
// the waiting jobs unrun and lets running jobs finish while the GUI thread keeps
// processing events.

class TWorkerThreadJob {
public:
    virtual ~TWorkerThreadJob() = default;
    // Runs on a worker thread; exceptions are swallowed by the worker.
    virtual void Execute() = 0;
};

class TclThreadPool;

class TclWorkerThread {
public:
    explicit TclWorkerThread(TclThreadPool* pool);
    virtual ~TclWorkerThread();   // stops the thread and waits for it
    TclWorkerThread(const TclWorkerThread&) = delete;
    TclWorkerThread& operator=(const TclWorkerThread&) = delete;

    bool Busy() const { return busy_; }   // read under the pool's lock

private:
    friend class TclThreadPool;
    void Run();
    void Stop();     // terminated flag and stop event
    void Assign(std::unique_ptr<TWorkerThreadJob> job);   // under the pool's lock

    TclThreadPool* pool_;
    std::unique_ptr<TWorkerThreadJob> job_;
    bool busy_ = false;
    // The job and stop events, guarded by eventMutex_.
    std::mutex eventMutex_;
    std::condition_variable event_;
    bool jobSignalled_ = false;
    bool stopSignalled_ = false;
    std::thread thread_;
};

class TclThreadPool {
public:
    TclThreadPool();
    virtual ~TclThreadPool();
    TclThreadPool(const TclThreadPool&) = delete;
    TclThreadPool& operator=(const TclThreadPool&) = delete;

    // The pool owns the job from now on; returns at once.
    void AddJob(std::unique_ptr<TWorkerThreadJob> job);
    void AddJob(TWorkerThreadJob* job) { AddJob(std::unique_ptr<TWorkerThreadJob>(job)); }

    int MinThreads() const;
    int MaxThreads() const;
    // Values from 2 to 64 only; others are ignored.
    void SetMinThreads(int value);
    void SetMaxThreads(int value);

    int WorkerCount() const;
    int BusyCount() const;
    int QueuedCount() const;

protected:
    virtual std::unique_ptr<TclWorkerThread> CreateWorker();
    // Stops every worker; called by the destructor. Derived classes whose
    // workers need their own members call it in their destructor.
    void Shutdown();

private:
    friend class TclWorkerThread;
    // Called by a worker that has finished a job, under no lock: hands it the
    // oldest queued job (true) or marks it idle (false).
    bool TakeNextJob(TclWorkerThread* worker);
    TclWorkerThread* IdleOrNewWorker();   // under the lock
    void TrimIdleWorkers();               // under the lock

    mutable std::mutex lock_;
    std::condition_variable idle_;   // a worker turned idle
    std::vector<std::unique_ptr<TclWorkerThread>> workers_;
    std::deque<std::unique_ptr<TWorkerThreadJob>> queue_;
    int minThreads_ = 1;
    int maxThreads_ = 5;
    bool stopping_ = false;
    bool shutDown_ = false;
};

class TWorkerThreadPool2 : public TclThreadPool {};

class TWorkerThreadPool : public TWorkerThreadPool2 {
public:
    TWorkerThreadPool(int minThreads, int maxThreads);
};
