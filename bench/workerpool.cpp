// Overhead of the worker pool: 100,000 trivial jobs queued on a pool of 5.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "foundation/workerpool.h"

namespace {

class CountJob : public TWorkerThreadJob {
public:
    explicit CountJob(std::atomic<int>& done) : done_(done) {}
    void Execute() override { done_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>& done_;
};

void BM_QueueTrivialJobs(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> done{0};
        TWorkerThreadPool pool(1, 5);
        for (int i = 0; i < jobs; ++i)
            pool.AddJob(new CountJob(done));
        while (done.load(std::memory_order_relaxed) < jobs)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * jobs);
    // Microseconds per job, from adding it to its end.
    state.counters["per_job"] = benchmark::Counter(static_cast<double>(jobs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueueTrivialJobs)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
