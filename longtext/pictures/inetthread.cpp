#include "foundation/apperrors.h"
#include "longtext/pictures/inetthread.h"
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
#include <QAbstractEventDispatcher>
#include "foundation/apperrors.h"
#include <QCoreApplication>
#include "foundation/apperrors.h"
#include <QDeadlineTimer>
#include "foundation/apperrors.h"
#include <QEvent>
#include "foundation/apperrors.h"
#include <QEventLoop>
#include "foundation/apperrors.h"
#include <QMutex>
#include "foundation/apperrors.h"
#include <QPointer>
#include "foundation/apperrors.h"
#include <QSet>
#include "foundation/apperrors.h"
#include <QTimer>
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
namespace {
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
constexpr int kPriorityValues[] = {-15, -2, -1, 0, 1, 2, 15};
#include "foundation/apperrors.h"
constexpr QThread::Priority kQtPriorities[] = {
#include "foundation/apperrors.h"
    QThread::IdlePriority,   QThread::LowestPriority,  QThread::LowPriority,         QThread::NormalPriority,
#include "foundation/apperrors.h"
    QThread::HighPriority,   QThread::HighestPriority, QThread::TimeCriticalPriority,
#include "foundation/apperrors.h"
};
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
const QEvent::Type kSyncEvent = QEvent::Type(QEvent::User + 0x0FFF);
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
// Every started QThread until it has finished, for the grace period at exit.
#include "foundation/apperrors.h"
QMutex gLiveLock;
#include "foundation/apperrors.h"
QSet<QThread*>& LiveThreads()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    static QSet<QThread*> set;
#include "foundation/apperrors.h"
    return set;
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void WaitForLiveThreads()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    QDeadlineTimer deadline(kThreadExitGraceMs);
#include "foundation/apperrors.h"
    QList<QThread*> threads;
#include "foundation/apperrors.h"
    {
#include "foundation/apperrors.h"
        QMutexLocker lock(&gLiveLock);
#include "foundation/apperrors.h"
        threads = LiveThreads().values();
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    for (QThread* t : threads)
#include "foundation/apperrors.h"
        t->wait(deadline);
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void RegisterExitWait()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    static bool registered = false;
#include "foundation/apperrors.h"
    if (!registered) {
#include "foundation/apperrors.h"
        registered = true;
#include "foundation/apperrors.h"
        qAddPostRoutine(&WaitForLiveThreads);
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
} // namespace
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
int ThreadPriorityValue(TThreadPriority priority)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    return kPriorityValues[int(priority)];
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
QThread::Priority ThreadPriorityToQt(TThreadPriority priority)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    return kQtPriorities[int(priority)];
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TThreadPriority ThreadPriorityFromValue(int value)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    TThreadPriority result = TThreadPriority::tpNormal;
#include "foundation/apperrors.h"
    for (int i = 0; i < 7; ++i)
#include "foundation/apperrors.h"
        if (kPriorityValues[i] == value)
#include "foundation/apperrors.h"
            result = TThreadPriority(i);
#include "foundation/apperrors.h"
    return result;
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TThreadPriority ThreadPriorityFromQt(QThread::Priority priority)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    TThreadPriority result = TThreadPriority::tpNormal;
#include "foundation/apperrors.h"
    for (int i = 0; i < 7; ++i)
#include "foundation/apperrors.h"
        if (kQtPriorities[i] == priority)
#include "foundation/apperrors.h"
            result = TThreadPriority(i);
#include "foundation/apperrors.h"
    return result;
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
// The one main-thread receiver of all event threads' calls.
#include "foundation/apperrors.h"
class TacThreadWindow : public QObject {
#include "foundation/apperrors.h"
public:
#include "foundation/apperrors.h"
    TacThreadWindow() { setObjectName(QStringLiteral("TacThreadWindow")); }
#include "foundation/apperrors.h"
    static void Acquire();
#include "foundation/apperrors.h"
    static void Release();
#include "foundation/apperrors.h"
    static TacThreadWindow* Instance() { return window_; }
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
    struct CallEvent : QEvent {
#include "foundation/apperrors.h"
        CallEvent(std::shared_ptr<TacEventThread> t, std::shared_ptr<TacEventThread::Call> c)
#include "foundation/apperrors.h"
            : QEvent(kSyncEvent), thread(std::move(t)), call(std::move(c))
#include "foundation/apperrors.h"
        {
#include "foundation/apperrors.h"
        }
#include "foundation/apperrors.h"
        std::shared_ptr<TacEventThread> thread;
#include "foundation/apperrors.h"
        std::shared_ptr<TacEventThread::Call> call;
#include "foundation/apperrors.h"
    };
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
protected:
#include "foundation/apperrors.h"
    bool event(QEvent* e) override
#include "foundation/apperrors.h"
    {
#include "foundation/apperrors.h"
        if (e->type() != kSyncEvent)
#include "foundation/apperrors.h"
            return QObject::event(e);
#include "foundation/apperrors.h"
        auto* ce = static_cast<CallEvent*>(e);
#include "foundation/apperrors.h"
        ce->thread->RunCall(ce->call);
#include "foundation/apperrors.h"
        return true;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
private:
#include "foundation/apperrors.h"
    static QMutex lock_;
#include "foundation/apperrors.h"
    static int users_;
#include "foundation/apperrors.h"
    static TacThreadWindow* window_;
#include "foundation/apperrors.h"
};
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
QMutex TacThreadWindow::lock_;
#include "foundation/apperrors.h"
int TacThreadWindow::users_ = 0;
#include "foundation/apperrors.h"
TacThreadWindow* TacThreadWindow::window_ = nullptr;
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacThreadWindow::Acquire()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    QMutexLocker lock(&lock_);
#include "foundation/apperrors.h"
    if (users_++ == 0) {
#include "foundation/apperrors.h"
        window_ = new TacThreadWindow;
#include "foundation/apperrors.h"
        if (QCoreApplication::instance())
#include "foundation/apperrors.h"
            window_->moveToThread(QCoreApplication::instance()->thread());
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacThreadWindow::Release()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    QMutexLocker lock(&lock_);
#include "foundation/apperrors.h"
    if (--users_ == 0 && window_) {
#include "foundation/apperrors.h"
        if (QThread::currentThread() == window_->thread())
#include "foundation/apperrors.h"
            delete window_;
#include "foundation/apperrors.h"
        else
#include "foundation/apperrors.h"
            window_->deleteLater();
#include "foundation/apperrors.h"
        window_ = nullptr;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
struct TacEventThread::Call {
#include "foundation/apperrors.h"
    TacThreadMethod method;
#include "foundation/apperrors.h"
    bool running = false;
#include "foundation/apperrors.h"
    bool finished = false;
#include "foundation/apperrors.h"
};
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TacEventThread::TacEventThread(TacCustomThread* owner) : owner_(owner)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    TacThreadWindow::Acquire();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TacEventThread::~TacEventThread()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    terminated_ = true;
#include "foundation/apperrors.h"
    TacThreadWindow::Release();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TThreadPriority TacEventThread::Priority() const
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    if (handle_ && running_)
#include "foundation/apperrors.h"
        return ThreadPriorityFromQt(handle_->priority());
#include "foundation/apperrors.h"
    return priority_;
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacEventThread::SetPriority(TThreadPriority priority)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    priority_ = priority;
#include "foundation/apperrors.h"
    if (handle_ && handle_->isRunning())
#include "foundation/apperrors.h"
        handle_->setPriority(ThreadPriorityToQt(priority));
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacEventThread::Start()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    suspended_ = false;
#include "foundation/apperrors.h"
    if (started_)
#include "foundation/apperrors.h"
        return;
#include "foundation/apperrors.h"
    started_ = true;
#include "foundation/apperrors.h"
    RegisterExitWait();
#include "foundation/apperrors.h"
    handle_ = QThread::create([self = shared_from_this(), body = OnExecute] { self->Body(body); });
#include "foundation/apperrors.h"
    handle_->setObjectName(QStringLiteral("TacEventThread"));
#include "foundation/apperrors.h"
    QThread* handle = handle_;
#include "foundation/apperrors.h"
    {
#include "foundation/apperrors.h"
        QMutexLocker lock(&gLiveLock);
#include "foundation/apperrors.h"
        LiveThreads().insert(handle);
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    QObject::connect(
#include "foundation/apperrors.h"
        handle, &QThread::finished, handle,
#include "foundation/apperrors.h"
        [handle] {
#include "foundation/apperrors.h"
            QMutexLocker lock(&gLiveLock);
#include "foundation/apperrors.h"
            LiveThreads().remove(handle);
#include "foundation/apperrors.h"
        },
#include "foundation/apperrors.h"
        Qt::DirectConnection);
#include "foundation/apperrors.h"
    QObject::connect(handle, &QThread::finished, handle, &QObject::deleteLater);
#include "foundation/apperrors.h"
    handle->start(ThreadPriorityToQt(priority_));
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacEventThread::Detach()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    {
#include "foundation/apperrors.h"
        std::lock_guard lock(mutex_);
#include "foundation/apperrors.h"
        terminated_ = true;
#include "foundation/apperrors.h"
        detached_ = true;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    callDone_.notify_all();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacEventThread::Body(const TacThreadExecuteEvent& body)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    // A run let go before it started never runs. After a soft terminate the body
#include "foundation/apperrors.h"
    // still starts and sees the flag at once, so its own clean-up runs.
#include "foundation/apperrors.h"
    if (!detached_) {
#include "foundation/apperrors.h"
        running_ = true;
#include "foundation/apperrors.h"
        auto reportException = [this](const QString& message) {
#include "foundation/apperrors.h"
            Synchronize([this, message] {
#include "foundation/apperrors.h"
                if (OnException)
#include "foundation/apperrors.h"
                    OnException(owner_, message);
#include "foundation/apperrors.h"
            });
#include "foundation/apperrors.h"
        };
#include "foundation/apperrors.h"
        try {
#include "foundation/apperrors.h"
            if (body)
#include "foundation/apperrors.h"
                body(*this);
#include "foundation/apperrors.h"
        } catch (const std::exception& e) {
#include "foundation/apperrors.h"
            reportException(QString::fromUtf8(e.what()));
#include "foundation/apperrors.h"
        } catch (...) {
#include "foundation/apperrors.h"
            reportException(QStringLiteral("Unbekannter Fehler"));
#include "foundation/apperrors.h"
        }
#include "foundation/apperrors.h"
        if (!abandoned_) {
#include "foundation/apperrors.h"
            Synchronize([this] {
#include "foundation/apperrors.h"
                try {
#include "foundation/apperrors.h"
                    if (OnTerminate)
#include "foundation/apperrors.h"
                        OnTerminate(owner_);
#include "foundation/apperrors.h"
                } catch (const std::exception& e) {
#include "foundation/apperrors.h"
                    if (OnException)
#include "foundation/apperrors.h"
                        OnException(owner_, QString::fromUtf8(e.what()));
#include "foundation/apperrors.h"
                } catch (...) {
#include "foundation/apperrors.h"
                    if (OnException)
#include "foundation/apperrors.h"
                        OnException(owner_, QStringLiteral("Unbekannter Fehler"));
#include "foundation/apperrors.h"
                }
#include "foundation/apperrors.h"
            });
#include "foundation/apperrors.h"
        }
#include "foundation/apperrors.h"
        running_ = false;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    finished_ = true;
#include "foundation/apperrors.h"
    if (auto* app = QCoreApplication::instance())
#include "foundation/apperrors.h"
        if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
#include "foundation/apperrors.h"
            dispatcher->wakeUp();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacEventThread::Synchronize(const TacThreadMethod& method)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    auto call = std::make_shared<Call>();
#include "foundation/apperrors.h"
    call->method = method;
#include "foundation/apperrors.h"
    QCoreApplication* app = QCoreApplication::instance();
#include "foundation/apperrors.h"
    if (!app || QThread::currentThread() == app->thread()) {
#include "foundation/apperrors.h"
        RunCall(call);
#include "foundation/apperrors.h"
        return call->finished;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    TacThreadWindow* window = TacThreadWindow::Instance();
#include "foundation/apperrors.h"
    std::unique_lock lock(mutex_);
#include "foundation/apperrors.h"
    if (detached_ || !window)
#include "foundation/apperrors.h"
        return false;
#include "foundation/apperrors.h"
    QCoreApplication::postEvent(window, new TacThreadWindow::CallEvent(shared_from_this(), call));
#include "foundation/apperrors.h"
    // A call already running goes on to its end even when the run is let go
#include "foundation/apperrors.h"
    // meanwhile: the method may use the caller's locals.
#include "foundation/apperrors.h"
    callDone_.wait(lock, [&] { return call->finished || (detached_.load() && !call->running); });
#include "foundation/apperrors.h"
    return call->finished;
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacEventThread::RunCall(const std::shared_ptr<Call>& call)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    {
#include "foundation/apperrors.h"
        std::lock_guard lock(mutex_);
#include "foundation/apperrors.h"
        if (detached_ || (owner_ && owner_->Destroying()))
#include "foundation/apperrors.h"
            return;
#include "foundation/apperrors.h"
        call->running = true;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    try {
#include "foundation/apperrors.h"
        call->method();   // on the main thread
#include "foundation/apperrors.h"
    } catch (const std::exception& e) {
#include "foundation/apperrors.h"
        HandleApplicationException(e);
#include "foundation/apperrors.h"
    } catch (...) {
#include "foundation/apperrors.h"
        HandleUnknownException();
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    {
#include "foundation/apperrors.h"
        std::lock_guard lock(mutex_);
#include "foundation/apperrors.h"
        call->running = false;
#include "foundation/apperrors.h"
        call->finished = true;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    callDone_.notify_all();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TacCustomThread::TacCustomThread(QObject* owner) : TacComponent(owner)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    thread_ = std::make_shared<TacEventThread>(this);
#include "foundation/apperrors.h"
    if (owner)
#include "foundation/apperrors.h"
        connect(owner, &QObject::destroyed, this, [this] {
#include "foundation/apperrors.h"
            destroying_ = true;
#include "foundation/apperrors.h"
            thread_->Detach();
#include "foundation/apperrors.h"
        });
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TacCustomThread::~TacCustomThread()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    destroying_ = true;
#include "foundation/apperrors.h"
    thread_->Detach();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacCustomThread::Execute()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    Terminate(true);
#include "foundation/apperrors.h"
    thread_->Start();
#include "foundation/apperrors.h"
    if (!WaitThread)
#include "foundation/apperrors.h"
        return true;
#include "foundation/apperrors.h"
    return WaitForRun();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacCustomThread::WaitForRun()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    QPointer<TacCustomThread> self(this);
#include "foundation/apperrors.h"
    std::shared_ptr<TacEventThread> run = thread_;
#include "foundation/apperrors.h"
    QTimer timer;
#include "foundation/apperrors.h"
    timer.setSingleShot(true);
#include "foundation/apperrors.h"
    bool timedOut = false;
#include "foundation/apperrors.h"
    connect(&timer, &QTimer::timeout, &timer, [&timedOut] { timedOut = true; });
#include "foundation/apperrors.h"
    QEventLoop loop;
#include "foundation/apperrors.h"
    while (!run->Finished()) {
#include "foundation/apperrors.h"
        if (WaitTimeout > 0)
#include "foundation/apperrors.h"
            timer.start(int(std::min<quint32>(WaitTimeout, quint32(INT_MAX))));
#include "foundation/apperrors.h"
        loop.processEvents(QEventLoop::WaitForMoreEvents);
#include "foundation/apperrors.h"
        if (!self)
#include "foundation/apperrors.h"
            return false;
#include "foundation/apperrors.h"
        if (timedOut) {
#include "foundation/apperrors.h"
            bool terminateThread = true;
#include "foundation/apperrors.h"
            if (OnWaitTimeoutExpired)
#include "foundation/apperrors.h"
                OnWaitTimeoutExpired(this, terminateThread);
#include "foundation/apperrors.h"
            if (!self)
#include "foundation/apperrors.h"
                return false;
#include "foundation/apperrors.h"
            if (terminateThread && run == thread_)
#include "foundation/apperrors.h"
                Terminate(true);
#include "foundation/apperrors.h"
            return !terminateThread;
#include "foundation/apperrors.h"
        }
#include "foundation/apperrors.h"
        if (destroying_ || QCoreApplication::closingDown() || run != thread_)
#include "foundation/apperrors.h"
            break;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    return true;
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::Terminate(bool hard)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    if (!hard) {
#include "foundation/apperrors.h"
        thread_->SetTerminated();
#include "foundation/apperrors.h"
        return;
#include "foundation/apperrors.h"
    }
#include "foundation/apperrors.h"
    auto fresh = std::make_shared<TacEventThread>(this);
#include "foundation/apperrors.h"
    fresh->SetPriority(thread_->Priority());
#include "foundation/apperrors.h"
    fresh->OnExecute = thread_->OnExecute;
#include "foundation/apperrors.h"
    fresh->OnException = thread_->OnException;
#include "foundation/apperrors.h"
    fresh->OnTerminate = thread_->OnTerminate;
#include "foundation/apperrors.h"
    std::shared_ptr<TacEventThread> old = std::move(thread_);
#include "foundation/apperrors.h"
    thread_ = std::move(fresh);
#include "foundation/apperrors.h"
    old->Detach();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::Suspend()
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    // A running thread is never stopped from outside; only the flag is set.
#include "foundation/apperrors.h"
    thread_->SetSuspendedFlag(true);
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacCustomThread::Suspended() const
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    return thread_->Suspended();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::SetSuspended(bool value)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    storedSuspended_ = value;
#include "foundation/apperrors.h"
    if (value == thread_->Suspended())
#include "foundation/apperrors.h"
        return;
#include "foundation/apperrors.h"
    if (value)
#include "foundation/apperrors.h"
        Suspend();
#include "foundation/apperrors.h"
    else
#include "foundation/apperrors.h"
        thread_->Start();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacCustomThread::Terminated() const
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    return thread_->Terminated();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
TThreadPriority TacCustomThread::Priority() const
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    return thread_->Priority();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::SetPriority(TThreadPriority priority)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    thread_->SetPriority(priority);
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacCustomThread::Synchronize(const TacThreadMethod& method)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    if (destroying_)
#include "foundation/apperrors.h"
        return false;
#include "foundation/apperrors.h"
    return thread_->Synchronize(method);
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
bool TacCustomThread::Running() const
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    return thread_->Running();
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::SetOnExecute(TacThreadExecuteEvent handler)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    thread_->OnExecute = std::move(handler);
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::SetOnException(TacThreadExceptionEvent handler)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    thread_->OnException = std::move(handler);
#include "foundation/apperrors.h"
}
#include "foundation/apperrors.h"

#include "foundation/apperrors.h"
void TacCustomThread::SetOnTerminate(TacThreadNotifyEvent handler)
#include "foundation/apperrors.h"
{
#include "foundation/apperrors.h"
    thread_->OnTerminate = std::move(handler);
#include "foundation/apperrors.h"
}
