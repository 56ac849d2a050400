// The cost of an iteration under the automatic map creation against the
// same iteration of a plain fit: the schedule computes the energy after
// every iteration for its convergence test and raises OnIteration, on top of
// the worker's own pass. 10^5 records of 20 fields, a 20 x 20 rectangular
// map initialised on the principal components; each run makes 11 iterations
// (the map's limit 10), and the time from the first progress report to the
// last, divided by 10, is the time of one iteration.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../../tests/core/elasticfixture.h"
#include "../../tests/core/queuedispatcher.h"
#include "core/maps/automap.h"
#include "core/maps/calcthread.h"
#include "core/model/map.h"
#include "core/model/project.h"

using namespace tessavo;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLimit = 10;

struct Setup {
  TProject Project;
  TScript* Script = nullptr;
  TData* Data = nullptr;
  TMap* Map = nullptr;
  testing::QueueDispatcher Main;
  TMapCreationAlg Preset;

  Setup() {
    Script = &Project.AddScript("S");
    Script->Project = &Project;
    Data = &Script->AddData("D");
    Data->Values = testing::CloudData(100000, 20, 42);
    Data->Dimension = 20;
    Data->RecordCount = 100000;
    Preset.Name = "bench";
    Preset.GridType = gtRectangular;
    Preset.Init = mMainComp;
    Preset.NumRow = Preset.NumCol = 20;
    Preset.NumDep = 1;
    Preset.Size = 0.6;
    Preset.Epsilon = 30;
    Preset.Eps = 1e-9;  // converges after the limit
    Preset.NumComps = 3;
    bool made = false;
    Map = Script->RunAlgorithm(*Data, Preset, made, Main);  // no epochs: the map only
    Map->MaxNumIter = kLimit;
    Preset.NumKl = {0.1};
    Preset.NumKm = {0.1};
  }
};

// Milliseconds per iteration between the first and the last report.
double PerIteration(Clock::time_point first, Clock::time_point last, int reports) {
  return std::chrono::duration<double, std::milli>(last - first).count() / (reports - 1);
}

void BM_ScheduleIteration(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    Clock::time_point first, last;
    int reports = 0;
    s.Script->OnIteration = [&](TScript&) {
      last = Clock::now();
      if (reports++ == 0) first = last;
    };
    bool done = false;
    s.Script->OnFinish = [&](TScript&) { done = true; };
    bool made = false;
    s.Script->RunAlgorithm(*s.Data, s.Preset, made, s.Main);
    s.Main.RunUntil([&] { return done; });
    s.Map->MaxNumIter = kLimit;
    state.SetIterationTime(PerIteration(first, last, reports) / 1000);
  }
}
BENCHMARK(BM_ScheduleIteration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainFitIteration(benchmark::State& state) {
  Setup s;
  TMap& m = *s.Map;
  const TArray2D start = m.Grid->Nodes;
  for (auto _ : state) {
    m.Grid->Nodes = start;
    m.Iteration = 0;
    m.PrevEnergy = 1e100;
    m.Lambda = m.Mu = 0.1;
    Clock::time_point first, last;
    int reports = 0;
    m.OnProgress = [&] {
      last = Clock::now();
      if (reports++ == 0) first = last;
    };
    m.Stop = 0;
    bool done = false;
    TCalcMapThread::Start(m, s.Main, [&](const std::string&) { done = true; });
    s.Main.RunUntil([&] { return done; });
    state.SetIterationTime(PerIteration(first, last, reports) / 1000);
  }
}
BENCHMARK(BM_PlainFitIteration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
