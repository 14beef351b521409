// Seams for time, sleeping, desktop opening and shift state, with their test hooks.
#include "platform/seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>
#include <QThread>
#include <mutex>

namespace {
// Each public call first looks for an installed hook and, if there is one, hands the whole job to
// it; otherwise it uses Qt. The five hooks are shared by all threads, so g_mutex guards both their
// replacement and their reading. Setting an empty function brings the Qt behaviour back.
std::mutex g_mutex;
std::function<void(int)> g_sleep;
std::function<qint64()> g_tick;
std::function<QDateTime()> g_clock;
std::function<bool(const QString&)> g_desktopOpen;
std::function<int()> g_shiftState;

// Returns a copy so that the caller runs the hook after the lock is released. Calling it under the
// lock would deadlock a hook that sets another hook or uses another of these functions.
template <class F>
F copyHook(const F& hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return hook;
}
}

void SleepMs(int ms)
{
    // The hook receives zero and negative values too; the real sleep skips them.
    if (auto hook = copyHook(g_sleep)) {
        hook(ms);
        return;
    }
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void SetSleepHook(std::function<void(int)> hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sleep = std::move(hook);
}

qint64 TickCountMs()
{
    if (auto hook = copyHook(g_tick))
        return hook();
    // Starts on the first call without a hook, so that call gives about 0 and only differences
    // between ticks mean anything.
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.elapsed();
}

void SetTickHook(std::function<qint64()> hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tick = std::move(hook);
}

QDateTime CurrentDateTime()
{
    if (auto hook = copyHook(g_clock))
        return hook();
    return QDateTime::currentDateTime();
}

void SetClockHook(std::function<QDateTime()> hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_clock = std::move(hook);
}

bool DesktopOpen(const QString& target)
{
    if (auto hook = copyHook(g_desktopOpen))
        return hook(target);
    const QUrl url(target);
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                       QStringLiteral("mailto"), QStringLiteral("news"), QStringLiteral("nntp"),
                                       QStringLiteral("file") };
    // Only listed schemes count as URLs. "C:/a.txt" parses with the scheme "c" and so becomes a
    // local file, as does a plain path.
    const QUrl opened = schemes.contains(url.scheme().toLower()) ? url : QUrl::fromLocalFile(target);
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread())
        return QDesktopServices::openUrl(opened);
    // The desktop services belong to the GUI thread.
    QMetaObject::invokeMethod(app, [opened] { QDesktopServices::openUrl(opened); }, Qt::QueuedConnection);
    // True means only that the request was queued; its result is lost.
    return true;
}

void SetDesktopOpenHook(std::function<bool(const QString&)> hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_desktopOpen = std::move(hook);
}

int GetKeyboardShiftState()
{
    if (auto hook = copyHook(g_shiftState))
        return hook();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    // The bits add up: Shift with Ctrl gives 1 + 4 = 5.
    int state = 0;
    if (mods & Qt::ShiftModifier)
        state |= 1;
    if (mods & Qt::AltModifier)
        state |= 2;
    if (mods & Qt::ControlModifier)
        state |= 4;
    return state;
}

void SetKeyboardShiftHook(std::function<int()> hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_shiftState = std::move(hook);
}
