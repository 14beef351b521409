// A component that runs a body on a worker thread and calls back on the main thread.
#include "longtext/pictures/inetthread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "foundation/apperrors.h"

namespace {

// Runs a handler on a worker thread and brings its callbacks to the main thread. TacCustomThread
// holds the current run, a TacEventThread that starts at most once; a hard Terminate detaches it
// and puts a fresh one with the same handlers in its place. Synchronize posts a call to the one
// TacThreadWindow and blocks the worker until RunCall has finished it or the run is detached. The
// thread and the queued events share ownership of the run, so it can outlive its component;
// detached_ and the call states are changed under the run's mutex_.
constexpr int kPriorityValues[] = {-15, -2, -1, 0, 1, 2, 15};
// Both tables are indexed by TThreadPriority and must keep the same order: value 2 is index 5 and
// so HighestPriority.
constexpr QThread::Priority kQtPriorities[] = {
    QThread::IdlePriority,   QThread::LowestPriority,  QThread::LowPriority,         QThread::NormalPriority,
    QThread::HighPriority,   QThread::HighestPriority, QThread::TimeCriticalPriority,
};

const QEvent::Type kSyncEvent = QEvent::Type(QEvent::User + 0x0FFF);

// Every started QThread until it has finished, for the grace period at exit.
QMutex gLiveLock;
QSet<QThread*>& LiveThreads()
{
    static QSet<QThread*> set;
    return set;
}

void WaitForLiveThreads()
{
    // One deadline is shared by the threads, so kThreadExitGraceMs limits the wait in total, not
    // per thread.
    QDeadlineTimer deadline(kThreadExitGraceMs);
    QList<QThread*> threads;
    {
        QMutexLocker lock(&gLiveLock);
        // The set is copied and the lock given back before waiting, because a finishing thread
        // needs gLiveLock to take itself out.
        threads = LiveThreads().values();
    }
    for (QThread* t : threads)
        t->wait(deadline);
}

void RegisterExitWait()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        qAddPostRoutine(&WaitForLiveThreads);
    }
}

} // namespace

int ThreadPriorityValue(TThreadPriority priority)
{
    return kPriorityValues[int(priority)];
}

QThread::Priority ThreadPriorityToQt(TThreadPriority priority)
{
    return kQtPriorities[int(priority)];
}

TThreadPriority ThreadPriorityFromValue(int value)
{
    TThreadPriority result = TThreadPriority::tpNormal;
    for (int i = 0; i < 7; ++i)
        if (kPriorityValues[i] == value)
            result = TThreadPriority(i);
    return result;
}

TThreadPriority ThreadPriorityFromQt(QThread::Priority priority)
{
    TThreadPriority result = TThreadPriority::tpNormal;
    for (int i = 0; i < 7; ++i)
        if (kQtPriorities[i] == priority)
            result = TThreadPriority(i);
    return result;
}

// The one main-thread receiver of all event threads' calls.
class TacThreadWindow : public QObject {
public:
    TacThreadWindow() { setObjectName(QStringLiteral("TacThreadWindow")); }
    static void Acquire();
    static void Release();
    static TacThreadWindow* Instance() { return window_; }

    struct CallEvent : QEvent {
        CallEvent(std::shared_ptr<TacEventThread> t, std::shared_ptr<TacEventThread::Call> c)
            : QEvent(kSyncEvent), thread(std::move(t)), call(std::move(c))
        {
        }
        std::shared_ptr<TacEventThread> thread;
        std::shared_ptr<TacEventThread::Call> call;
    };

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kSyncEvent)
            return QObject::event(e);
        auto* ce = static_cast<CallEvent*>(e);
        ce->thread->RunCall(ce->call);
        return true;
    }

private:
    static QMutex lock_;
    static int users_;
    static TacThreadWindow* window_;
};

QMutex TacThreadWindow::lock_;
int TacThreadWindow::users_ = 0;
TacThreadWindow* TacThreadWindow::window_ = nullptr;

void TacThreadWindow::Acquire()
{
    QMutexLocker lock(&lock_);
    if (users_++ == 0) {
        window_ = new TacThreadWindow;
        // The first run may be created on a worker thread; events are handled in the thread an
        // object lives in, so the window moves to the main one.
        if (QCoreApplication::instance())
            window_->moveToThread(QCoreApplication::instance()->thread());
    }
}

void TacThreadWindow::Release()
{
    QMutexLocker lock(&lock_);
    // A queued call event holds its run, and each run counts as a user, so the count stays above
    // zero while a call waits. Outside the window's own thread the deletion is left to that
    // thread's event loop.
    if (--users_ == 0 && window_) {
        if (QThread::currentThread() == window_->thread())
            delete window_;
        else
            window_->deleteLater();
        window_ = nullptr;
    }
}

struct TacEventThread::Call {
    TacThreadMethod method;
    bool running = false;
    bool finished = false;
};

TacEventThread::TacEventThread(TacCustomThread* owner) : owner_(owner)
{
    TacThreadWindow::Acquire();
}

TacEventThread::~TacEventThread()
{
    terminated_ = true;
    TacThreadWindow::Release();
}

TThreadPriority TacEventThread::Priority() const
{
    if (handle_ && running_)
        return ThreadPriorityFromQt(handle_->priority());
    return priority_;
}

void TacEventThread::SetPriority(TThreadPriority priority)
{
    priority_ = priority;
    if (handle_ && handle_->isRunning())
        handle_->setPriority(ThreadPriorityToQt(priority));
}

void TacEventThread::Start()
{
    suspended_ = false;
    if (started_)
        return;
    started_ = true;
    RegisterExitWait();
    // The lambda's shared pointer keeps the run alive while the body works, even after the
    // component has let go. OnExecute is copied here, so a handler set later does not reach this
    // run.
    handle_ = QThread::create([self = shared_from_this(), body = OnExecute] { self->Body(body); });
    handle_->setObjectName(QStringLiteral("TacEventThread"));
    QThread* handle = handle_;
    {
        QMutexLocker lock(&gLiveLock);
        // Entered before start(), or a quick thread could take itself out first and then stay in
        // the set.
        LiveThreads().insert(handle);
    }
    // Direct, so the entry is removed in the finishing thread and needs no event loop of the main
    // thread. The deletion is connected second, as slots run in the order of connection.
    QObject::connect(
        handle, &QThread::finished, handle,
        [handle] {
            QMutexLocker lock(&gLiveLock);
            LiveThreads().remove(handle);
        },
        Qt::DirectConnection);
    QObject::connect(handle, &QThread::finished, handle, &QObject::deleteLater);
    handle->start(ThreadPriorityToQt(priority_));
}

void TacEventThread::Detach()
{
    {
        // Under the lock, so that a waiting Synchronize cannot miss the change between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        terminated_ = true;
        detached_ = true;
    }
    callDone_.notify_all();
}

void TacEventThread::Body(const TacThreadExecuteEvent& body)
{
    // A run let go before it started never runs. After a soft terminate the body
    // still starts and sees the flag at once, so its own clean-up runs.
    if (!detached_) {
        running_ = true;
        auto reportException = [this](const QString& message) {
            Synchronize([this, message] {
                if (OnException)
                    OnException(owner_, message);
            });
        };
        try {
            if (body)
                body(*this);
        } catch (const std::exception& e) {
            reportException(QString::fromUtf8(e.what()));
        } catch (...) {
            reportException(QStringLiteral("Unbekannter Fehler"));
        }
        if (!abandoned_) {
            // Runs after the body even if that threw. Exceptions of OnTerminate are caught inside,
            // so they go to OnException and not to the handlers in RunCall.
            Synchronize([this] {
                try {
                    if (OnTerminate)
                        OnTerminate(owner_);
                } catch (const std::exception& e) {
                    if (OnException)
                        OnException(owner_, QString::fromUtf8(e.what()));
                } catch (...) {
                    if (OnException)
                        OnException(owner_, QStringLiteral("Unbekannter Fehler"));
                }
            });
        }
        running_ = false;
    }
    // The flag is set before the wake-up: WaitForRun sleeps until events arrive and tests
    // Finished() after each turn.
    finished_ = true;
    if (auto* app = QCoreApplication::instance())
        if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
}

bool TacEventThread::Synchronize(const TacThreadMethod& method)
{
    auto call = std::make_shared<Call>();
    call->method = method;
    QCoreApplication* app = QCoreApplication::instance();
    // On the main thread, posting and waiting would block the very thread that must deliver the
    // event, so the call runs directly.
    if (!app || QThread::currentThread() == app->thread()) {
        RunCall(call);
        return call->finished;
    }
    TacThreadWindow* window = TacThreadWindow::Instance();
    // Held from the test to the wait: neither Detach nor RunCall can get in between, so no wake-up
    // is lost.
    std::unique_lock lock(mutex_);
    if (detached_ || !window)
        return false;
    QCoreApplication::postEvent(window, new TacThreadWindow::CallEvent(shared_from_this(), call));
    // A call already running goes on to its end even when the run is let go
    // meanwhile: the method may use the caller's locals.
    callDone_.wait(lock, [&] { return call->finished || (detached_.load() && !call->running); });
    // False when the run was let go before the call began; a method that threw still counts as
    // finished.
    return call->finished;
}

void TacEventThread::RunCall(const std::shared_ptr<Call>& call)
{
    {
        std::lock_guard lock(mutex_);
        // detached_ is tested first, since the component behind owner_ may be gone once the run is
        // detached.
        if (detached_ || (owner_ && owner_->Destroying()))
            return;
        call->running = true;
    }
    try {
        // mutex_ is free here, because the method may terminate or delete the component, and
        // Detach takes the same lock.
        call->method();   // on the main thread
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    } catch (...) {
        HandleUnknownException();
    }
    {
        std::lock_guard lock(mutex_);
        call->running = false;
        call->finished = true;
    }
    callDone_.notify_all();
}

TacCustomThread::TacCustomThread(QObject* owner) : TacComponent(owner)
{
    thread_ = std::make_shared<TacEventThread>(this);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] {
            destroying_ = true;
            thread_->Detach();
        });
}

TacCustomThread::~TacCustomThread()
{
    destroying_ = true;
    // Nothing waits for the worker here; it goes on with its own reference to the run, and its
    // further calls are refused.
    thread_->Detach();
}

bool TacCustomThread::Execute()
{
    Terminate(true);
    thread_->Start();
    if (!WaitThread)
        return true;
    return WaitForRun();
}

bool TacCustomThread::WaitForRun()
{
    QPointer<TacCustomThread> self(this);
    std::shared_ptr<TacEventThread> run = thread_;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &timer, [&timedOut] { timedOut = true; });
    QEventLoop loop;
    while (!run->Finished()) {
        // The timer starts anew each turn, so WaitTimeout bounds the gap between events: at 3000,
        // one event every 2000 ms keeps the wait going. 0 means no limit.
        if (WaitTimeout > 0)
            timer.start(int(std::min<quint32>(WaitTimeout, quint32(INT_MAX))));
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        if (!self)
            return false;
        if (timedOut) {
            bool terminateThread = true;
            if (OnWaitTimeoutExpired)
                OnWaitTimeoutExpired(this, terminateThread);
            if (!self)
                return false;
            // The handler may have started another run already, which must not be terminated here.
            if (terminateThread && run == thread_)
                Terminate(true);
            return !terminateThread;
        }
        if (destroying_ || QCoreApplication::closingDown() || run != thread_)
            break;
    }
    return true;
}

void TacCustomThread::Terminate(bool hard)
{
    if (!hard) {
        thread_->SetTerminated();
        return;
    }
    auto fresh = std::make_shared<TacEventThread>(this);
    fresh->SetPriority(thread_->Priority());
    fresh->OnExecute = thread_->OnExecute;
    fresh->OnException = thread_->OnException;
    fresh->OnTerminate = thread_->OnTerminate;
    std::shared_ptr<TacEventThread> old = std::move(thread_);
    thread_ = std::move(fresh);
    old->Detach();
}

void TacCustomThread::Suspend()
{
    // A running thread is never stopped from outside; only the flag is set.
    thread_->SetSuspendedFlag(true);
}

bool TacCustomThread::Suspended() const
{
    return thread_->Suspended();
}

void TacCustomThread::SetSuspended(bool value)
{
    storedSuspended_ = value;
    // Setting the current value does nothing more. Resuming goes through Start, which begins a run
    // not yet started and otherwise just clears the flag.
    if (value == thread_->Suspended())
        return;
    if (value)
        Suspend();
    else
        thread_->Start();
}

bool TacCustomThread::Terminated() const
{
    return thread_->Terminated();
}

TThreadPriority TacCustomThread::Priority() const
{
    return thread_->Priority();
}

void TacCustomThread::SetPriority(TThreadPriority priority)
{
    thread_->SetPriority(priority);
}

bool TacCustomThread::Synchronize(const TacThreadMethod& method)
{
    if (destroying_)
        return false;
    return thread_->Synchronize(method);
}

bool TacCustomThread::Running() const
{
    return thread_->Running();
}

// Takes effect with the next start: Terminate copies the handler to the fresh run and Start takes
// its own copy.
void TacCustomThread::SetOnExecute(TacThreadExecuteEvent handler)
{
    thread_->OnExecute = std::move(handler);
}

// Unlike OnExecute, this handler and OnTerminate are read when they are called, so a change also
// reaches the run in progress.
void TacCustomThread::SetOnException(TacThreadExceptionEvent handler)
{
    thread_->OnException = std::move(handler);
}

void TacCustomThread::SetOnTerminate(TacThreadNotifyEvent handler)
{
    thread_->OnTerminate = std::move(handler);
}
