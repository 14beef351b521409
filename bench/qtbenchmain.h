// Every benchmark program starts as the program does: bench/main/benchmain.cpp is the
// one main() of them all (the program's heap setting, its application object, message
// box, error reporting and start-up units), with an offscreen platform unless one is
// named. A benchmark that needs more sets its steps here from a static initialiser.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <functional>

struct TBenchSteps {
    // After the program's start-up, before the benchmarks: an exit code ends the
    // program at once (-1 goes on).
    std::function<int()> Prepare;
    // After the benchmarks, before the program's units finalise.
    std::function<void()> Finish;
};
TBenchSteps& BenchSteps();

// Sets the steps of this benchmark program: `static const bool kSteps = SetBenchSteps(...)`.
inline bool SetBenchSteps(std::function<int()> prepare, std::function<void()> finish = {})
{
    BenchSteps().Prepare = std::move(prepare);
    BenchSteps().Finish = std::move(finish);
    return true;
}

// Shows a benchmark window and waits (at most 2 s) until it is exposed and active.
inline void ShowActiveWindow(QWidget& window)
{
    window.show();
    window.activateWindow();
    QElapsedTimer wait;
    wait.start();
    while ((!window.windowHandle()->isExposed() || !window.isActiveWindow()) && wait.elapsed() < 2000)
        QApplication::processEvents();
}
