// A component that runs a body on a worker thread and calls back on the main thread.
#pragma once
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "longtext/pictures/inetbase.h"

// A component that runs one body on a worker thread and hands calls back to the
// main thread. A thread is never killed: terminating sets the flag the body
// polls, and a hard terminate leaves the old thread to end alone (its handlers
// never run) while the component takes a fresh one.

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
// The platform values -15, -2, -1, 0, 1, 2, 15 of the seven priorities.
int ThreadPriorityValue(TThreadPriority priority);
QThread::Priority ThreadPriorityToQt(TThreadPriority priority);
// The last priority whose value equals `value`; normal when none does.
TThreadPriority ThreadPriorityFromValue(int value);
TThreadPriority ThreadPriorityFromQt(QThread::Priority priority);

class TacCustomThread;
class TacEventThread;

using TacThreadMethod = std::function<void()>;
// Runs on the worker thread; `thread` is the run's own event thread.
using TacThreadExecuteEvent = std::function<void(TacEventThread& thread)>;
using TacThreadNotifyEvent = std::function<void(TacCustomThread* sender)>;
using TacThreadExceptionEvent = std::function<void(TacCustomThread* sender, const QString& message)>;
using TacThreadWaitTimeoutExpired = std::function<void(TacCustomThread* sender, bool& terminateThread)>;

// One run on one QThread. Shared by the component and the running body, so a
// body that outlives its component still has its flags.
class TacEventThread : public std::enable_shared_from_this<TacEventThread> {
public:
    explicit TacEventThread(TacCustomThread* owner);
    ~TacEventThread();
    TacEventThread(const TacEventThread&) = delete;
    TacEventThread& operator=(const TacEventThread&) = delete;

    // For the body (any thread).
    bool Terminated() const { return terminated_.load(); }
    // Runs `method` on the main thread and waits for it. False when it was not
    // run: the run was terminated hard or its owner is being destroyed.
    bool Synchronize(const TacThreadMethod& method);
    bool Detached() const { return detached_.load(); }
    // The body ends without the terminate handler (an abort).
    void Abandon() { abandoned_ = true; }

    // For the component (main thread).
    void Start();
    void SetTerminated() { terminated_ = true; }
    // The component lets go: flag set, a waiting Synchronize released, no handler runs again.
    void Detach();
    bool Started() const { return started_; }
    bool Running() const { return running_.load(); }
    bool Finished() const { return finished_.load(); }
    bool Suspended() const { return suspended_; }
    void SetSuspendedFlag(bool value) { suspended_ = value; }
    int ReturnValue() const { return returnValue_; }
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority priority);

    TacThreadExecuteEvent OnExecute;
    TacThreadExceptionEvent OnException;
    TacThreadNotifyEvent OnTerminate;

private:
    friend class TacThreadWindow;
    struct Call;
    void Body(const TacThreadExecuteEvent& body);
    void RunCall(const std::shared_ptr<Call>& call);

    QPointer<QThread> handle_;                 // deletes itself once finished
    std::atomic<bool> terminated_{false};
    bool suspended_ = true;
    int returnValue_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> detached_{false};
    bool started_ = false;
    bool abandoned_ = false;   // worker thread only
    TThreadPriority priority_ = TThreadPriority::tpNormal;
    TacCustomThread* owner_;
    mutable std::mutex mutex_;
    std::condition_variable callDone_;
};

class TacCustomThread : public TacComponent {
    Q_OBJECT
public:
    explicit TacCustomThread(QObject* owner = nullptr);
    ~TacCustomThread() override;

    // Starts a fresh run; with WaitThread waits for it (events keep being
    // processed). False when the wait timed out and the run was given up.
    bool Execute();
    // Hard: the current run is let go and a fresh event thread takes over the
    // priority and handlers. Soft: only the flag the body polls.
    void Terminate(bool hard = false);
    void Suspend();
    bool Suspended() const;
    void SetSuspended(bool value);
    bool Terminated() const;
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority priority);
    // Runs on the main thread, waiting; skipped while the owner is being destroyed.
    bool Synchronize(const TacThreadMethod& method);
    bool Running() const;

    void SetOnExecute(TacThreadExecuteEvent handler);
    void SetOnException(TacThreadExceptionEvent handler);
    void SetOnTerminate(TacThreadNotifyEvent handler);

    bool WaitThread = false;
    quint32 WaitTimeout = 0;   // ms, 0 = no limit
    TacThreadWaitTimeoutExpired OnWaitTimeoutExpired;

    TacEventThread& EventThread() const { return *thread_; }
    bool Destroying() const { return destroying_; }

private:
    bool WaitForRun();
    std::shared_ptr<TacEventThread> thread_;
    bool storedSuspended_ = true;
    bool handleExceptions_ = true;
    bool freeOwnerOnTerminate_ = false;
    bool destroying_ = false;
};

// Threads still running when the program ends get this long in total (ms).
inline constexpr int kThreadExitGraceMs = 5000;
