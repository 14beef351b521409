// Test support: waiting for the desktop opener's jobs and recording what they opened.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <mutex>

#include "foundation/shellopen.h"
#include "platform/seams.h"

// Waits until the open jobs have run (and their queued calls reached the GUI thread).
inline bool WaitForShellJobs(int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        if (ShellOpenPool().QueuedCount() == 0 && ShellOpenPool().BusyCount() == 0)
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Records what the desktop opener receives, from whichever thread; Take()
// answers sorted, as the jobs run side by side.
struct OpenedTargets {
    std::mutex mutex;
    QStringList targets;
    bool offMainThread = true;
    OpenedTargets()
    {
        SetDesktopOpenHook([this](const QString& t) {
            std::lock_guard<std::mutex> lock(mutex);
            targets << t;
            offMainThread = offMainThread && QThread::currentThread() != QCoreApplication::instance()->thread();
            return true;
        });
    }
    QStringList Take()
    {
        WaitForShellJobs();
        std::lock_guard<std::mutex> lock(mutex);
        QStringList t = targets;
        targets.clear();
        t.sort();
        return t;
    }
};
