#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <benchmark/benchmark.h>

#include "platform/heap.h"

// The main() of the benchmarks that need widgets: the program's heap settings,
// an offscreen application, then the benchmarks.
inline int RunQtBenchmarks(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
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
