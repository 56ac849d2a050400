// One elastic iteration on large data: the production path (sparse system,
// all cores) against the plain dense single-threaded computation, and the
// parts of an iteration on their own. Every iteration starts from the same
// flat map spanning the first two coordinates of the data.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../../tests/core/elasticfixture.h"
#include "core/maps/elastic.h"

using namespace tessavo;
using tessavo::testing::CloudData;
using tessavo::testing::DenseReference;
using tessavo::testing::FitFixture;

namespace {

TArray2D FlatNodes(int rows, int cols, int d) {
  TArray2D nodes;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      TArray1D y(static_cast<std::size_t>(d), 0.0);
      y[0] = -1 + 2.0 * i / (rows - 1);
      y[1] = -1 + 2.0 * j / (cols - 1);
      nodes.push_back(y);
    }
  return nodes;
}

struct Setup {
  FitFixture Fx;
  TArray2D Start;
  Setup(int records, int d, int side)
      : Fx(CloudData(records, d, 42), gtRectangular, side, side, 1, FlatNodes(side, side, d)),
        Start(Fx.Map->Grid->Nodes) {
    Fx.Map->Stop = 0;
    Fx.Map->PrevEnergy = 1e100;
  }
};

// args: records, dimension, map side
void BM_ElasticIteration(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  TMap& m = *s.Fx.Map;
  double partition = 0, solve = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m.Grid->Nodes = s.Start;
    m.PartitionTime = m.SolveTime = 0;
    state.ResumeTiming();
    ElasticIteration(m);
    partition += m.PartitionTime;
    solve += m.SolveTime;
  }
  state.counters["partition_ms"] = partition / static_cast<double>(state.iterations());
  state.counters["solve_ms"] = solve / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ElasticIteration)
    ->Args({100000, 20, 25})
    ->Args({100000, 20, 50})
    ->Args({100000, 10, 25})
    ->Args({1000000, 10, 25})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The dense single-threaded computation of the same iteration, split into
// its parts.
void BM_DenseReferenceIteration(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  double partition = 0, matrix = 0, solve = 0;
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    DenseReference ref(*s.Fx.Map);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    ref.PartitionData();
    const auto t1 = Clock::now();
    ref.BuildSystemMatrix();
    const auto t2 = Clock::now();
    for (std::size_t c = 0; c < ref.D(); ++c) ref.SolveCoordinate(c);
    const auto t3 = Clock::now();
    partition += ms(t0, t1);
    matrix += ms(t1, t2);
    solve += ms(t2, t3);
    benchmark::DoNotOptimize(ref.Nodes.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["partition_ms"] = partition / n;
  state.counters["matrix_ms"] = matrix / n;
  state.counters["solve_ms"] = solve / n;
}
BENCHMARK(BM_DenseReferenceIteration)
    ->Args({100000, 20, 25})
    ->Args({100000, 10, 25})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The parts of the production iteration.
void BM_PartitionData(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  for (auto _ : state) PartitionData(*s.Fx.Map);
}
BENCHMARK(BM_PartitionData)->Args({100000, 20, 25})->Args({100000, 20, 50})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildSystemMatrix(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  PartitionData(*s.Fx.Map);
  for (auto _ : state) BuildSystemMatrix(*s.Fx.Map);
}
BENCHMARK(BM_BuildSystemMatrix)->Args({100000, 20, 25})->Args({100000, 20, 50})->Unit(benchmark::kMicrosecond);

void BM_CalcEnergy(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  for (auto _ : state) CalcEnergy(*s.Fx.Map);
}
BENCHMARK(BM_CalcEnergy)->Args({100000, 20, 25})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
