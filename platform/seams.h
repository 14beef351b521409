// Seams for time, sleeping and process starts, replaced by tests.
#pragma once
#include <QDateTime>
#include <functional>

// Time, sleeping and process starts go through these seams so that tests can
// replace them (no test waits for a real retry schedule).

// Sleeps the calling thread; a test hook receives the milliseconds instead.
void SleepMs(int ms);
void SetSleepHook(std::function<void(int)> hook);   // empty function restores real sleeping

// Monotonic milliseconds (like a system tick count); a test hook may move time.
qint64 TickCountMs();
void SetTickHook(std::function<qint64()> hook);

// The wall clock.
QDateTime CurrentDateTime();
void SetClockHook(std::function<QDateTime()> hook);

// Hands a link or file to the desktop's opener (a path or a URL with http,
// https, ftp, mailto, news, nntp or file scheme); off the GUI thread the call
// is queued to it. A test hook receives the target instead, on the caller's thread.
bool DesktopOpen(const QString& target);
void SetDesktopOpenHook(std::function<bool(const QString&)> hook);

// The keyboard state of this moment as a set: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
// A test hook answers the set instead.
int GetKeyboardShiftState();
void SetKeyboardShiftHook(std::function<int()> hook);
