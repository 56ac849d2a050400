// How quickly Stop ends a fit: the worker finishes the iteration in progress
// (its solve included), so the time from Stop to the end of the run is at
// most one iteration. A 100 x 100 map on 10^5 records from the flat start;
// Stop comes at a quarter, half and three quarters of an iteration after a
// progress report (arg: the share in percent). The time measured is Stop to
// the end-of-run handler.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../../tests/core/elasticfixture.h"
#include "core/maps/calcthread.h"
#include "core/maps/elastic.h"
#include "fitbench.h"

using namespace tessavo;
using tessavo::testing::CloudData;
using tessavo::testing::FitFixture;

namespace {

// Runs every hand-over in the worker itself: nothing here needs a main thread.
class InlineDispatcher : public TMainThreadDispatcher {
public:
  void Invoke(const std::function<void()>& task) override { task(); }
  void Post(std::function<void()> task) override { task(); }
};

void BM_StopToEnd(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int side = 100;
  const TArray2D data = CloudData(100000, 20, 42);
  FitFixture fx(data, gtRectangular, side, side, 1, bench::FlatNodes(side, side, 20));
  TMap& m = *fx.Map;
  InlineDispatcher dispatcher;
  double iterationMs = 0;
  for (auto _ : state) {
    m.Grid->Nodes = bench::FlatNodes(side, side, 20);
    m.Stop = 0;
    m.PrevEnergy = 1e100;
    m.Iteration = 0;
    m.MaxNumIter = kNoIterationLimit;
    std::atomic<int> reports{0};
    std::atomic<bool> ended{false};
    std::atomic<long long> lastReport{0};
    m.OnProgress = [&] {
      m.PrevEnergy = 1e100;  // no convergence
      lastReport = Clock::now().time_since_epoch().count();
      ++reports;
    };
    const auto t0 = Clock::now();
    TCalcMapThread::Start(m, dispatcher, [&](const std::string&) { ended = true; });
    while (reports.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    iterationMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Into the next iteration by the given share of the first one.
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(iterationMs * state.range(0) / 100.0));
    const auto stop = Clock::now();
    m.Stop = 1;
    while (!ended.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - stop).count());
  }
  state.counters["first_iteration_ms"] = iterationMs;
}
BENCHMARK(BM_StopToEnd)->Arg(25)->Arg(50)->Arg(75)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
