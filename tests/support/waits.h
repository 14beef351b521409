// Test support: the limit of every wait for a window or state, and a wait for due timers.
#pragma once
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

namespace widgetkit {

// The most a test waits for a window or state that must come. A wait ends as soon as the
// state holds, so the limit only decides how soon a test fails when it never comes; it is far
// above what a loaded machine needs.
inline constexpr int kStateWaitMs = 120000;

// Runs events until a precise timer started now, a tenth longer than `ms`, has fired: every
// timer of the program due within `ms` from now has fired by then (a coarse timer may be
// shifted by up to 5 %). For checks that something does NOT happen after a delay.
inline void WaitTimersDue(int ms)
{
    bool fired = false;
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&marker, &QTimer::timeout, [&] { fired = true; });
    marker.start(ms + ms / 10 + 1);
    if (!QTest::qWaitFor([&] { return fired; }, kStateWaitMs))
        ADD_FAILURE() << "a timer of " << ms << " ms did not fire";
}

} // namespace widgetkit
