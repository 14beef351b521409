// Progress reports from a worker job and from the line callback, and a sound
// player that finds no device.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "foundation/workerpool.h"
#include "platform/seams.h"
#include "platform/soundplayer.h"
#include "uikit/progress.h"

namespace {

struct StepJob : TWorkerThreadJob {
    int steps = 0;
    std::atomic<bool>* done = nullptr;
    std::atomic<double>* seconds = nullptr;
    void Execute() override
    {
        QElapsedTimer t;
        t.start();
        ShowProgress(QStringLiteral("Lauf"), 0, steps, 0);
        for (int i = 1; i <= steps; ++i)
            StepProgress(QString(), i);
        *seconds = t.nsecsElapsed() / 1e9;
        *done = true;
    }
};

// 1,000,000 StepProgress calls on a worker while the GUI thread waits.
void BM_WorkerStepProgress(benchmark::State& state)
{
    TWorkerThreadPool pool(1, 1);
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::atomic<double> seconds{0};
        const int appliedBefore = ProgressUpdatesApplied();
        auto* job = new StepJob;
        job->steps = int(state.range(0));
        job->done = &done;
        job->seconds = &seconds;
        pool.AddJob(job);
        while (!done)
            std::this_thread::yield();
        state.SetIterationTime(seconds);
        QApplication::processEvents();
        state.counters["updates_applied"] = ProgressUpdatesApplied() - appliedBefore;
        CloseProgress();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_WorkerStepProgress)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The line callback over 1,000 lines on the GUI thread (sleeps through the seam).
void BM_LineCallback(benchmark::State& state)
{
    SetSleepHook([](int) {});
    for (auto _ : state) {
        TDataGridLinesCallBack cb;
        for (int n = 0; n <= int(state.range(0)); ++n)
            cb.LineCallback(0, n, int(state.range(0)));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetSleepHook({});
}
BENCHMARK(BM_LineCallback)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Play on a device that does not exist answers false.
void BM_PlayMissingDevice(benchmark::State& state)
{
    TAlsaSoundPlayer player(QStringLiteral("nonexistent"));
    QByteArray wav("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0", 44);
    wav += QByteArray(1600, '\0');
    wav[40] = char(0x40);
    wav[41] = char(0x06);
    for (auto _ : state)
        benchmark::DoNotOptimize(player.Play(wav));
}
BENCHMARK(BM_PlayMissingDevice)->Unit(benchmark::kMicrosecond);

} // namespace
