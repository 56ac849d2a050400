// One elastic iteration on large data: the production path (sparse system,
// all cores) against the plain dense single-threaded computation, and the
// parts of an iteration on their own. Every iteration starts from the same
// flat map spanning the first two coordinates of the data.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../../tests/core/elasticfixture.h"
#include "core/maps/elastic.h"
#include "fitbench.h"
#include "core/numerics/parallel.h"
#include "core/numerics/solvers.h"

using namespace tessavo;
using tessavo::testing::CloudData;
using tessavo::testing::DenseReference;
using tessavo::testing::FitFixture;

namespace {

struct Setup {
  FitFixture Fx;
  TArray2D Start;
  Setup(int records, int d, int side)
      : Fx(CloudData(records, d, 42), gtRectangular, side, side, 1, bench::FlatNodes(side, side, d)),
        Start(Fx.Map->Grid->Nodes) {
    Fx.Map->Stop = 0;
    Fx.Map->PrevEnergy = 1e100;
  }
};

// args: records, dimension, map side
void BM_ElasticIteration(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  bench::TimeIterations(state, *s.Fx.Map, s.Start);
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

// The parts of the production iteration. arg 3: 1 places the nodes at
// records drawn at random (the bounds prune little there).
void BM_PartitionData(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  if (state.range(3) == 1) {
    const TArray2D& data = s.Fx.Data.Values;
    TArray2D& nodes = s.Fx.Map->Grid->Nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n) nodes[n] = data[(n * 7919) % data.size()];
  }
  for (auto _ : state) PartitionData(*s.Fx.Map);
}
BENCHMARK(BM_PartitionData)
    ->Args({100000, 20, 25, 0})
    ->Args({100000, 20, 50, 0})
    ->Args({100000, 20, 25, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// The solves of one iteration from the flat start: every coordinate on its
// own (one system per thread at a time) against all coordinates side by side
// (GaussSeidelMany). arg 3: 0 separate, 1 side by side; arg 4: threads (0 all).
void BM_SolveCoordinates(benchmark::State& state) {
  SetHardwareThreads(static_cast<unsigned>(state.range(4)));
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  TMap& m = *s.Fx.Map;
  PartitionData(m);
  BuildSystemMatrix(m);
  const TGaussSeidelSystem system = PrepareGaussSeidel(m.SystemMatrix);
  const std::size_t D = s.Start[0].size(), N = s.Start.size();
  TArray1D rhs(N * D);
  TArray2D rhsRows(D, TArray1D(N));
  for (std::size_t c = 0; c < D; ++c) {
    BuildRightHandSide(m, static_cast<int>(c));
    for (std::size_t n = 0; n < N; ++n) rhs[n * D + c] = rhsRows[c][n] = m.RHS[n];
  }
  for (auto _ : state) {
    if (state.range(3) == 0) {
      TArray2D x(D, TArray1D(N));
      for (std::size_t n = 0; n < N; ++n)
        for (std::size_t c = 0; c < D; ++c) x[c][n] = s.Start[n][c];
      ParallelFor(D, [&](std::size_t b, std::size_t e) {
        for (std::size_t c = b; c < e; ++c) GaussSeidel(system, rhsRows[c], m.Eps, x[c]);
      }, 1);
      benchmark::DoNotOptimize(x.data());
    } else {
      TArray1D x(N * D);
      for (std::size_t n = 0; n < N; ++n)
        for (std::size_t c = 0; c < D; ++c) x[n * D + c] = s.Start[n][c];
      GaussSeidelMany(system, rhs, static_cast<int>(D), m.Eps, x);
      benchmark::DoNotOptimize(x.data());
    }
  }
  SetHardwareThreads(0);
}
BENCHMARK(BM_SolveCoordinates)
    ->Args({100000, 20, 25, 0, 0})
    ->Args({100000, 20, 25, 1, 0})
    ->Args({100000, 20, 50, 0, 0})
    ->Args({100000, 20, 50, 1, 0})
    ->Args({100000, 20, 50, 0, 1})
    ->Args({100000, 20, 50, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One iteration of a 200 x 200 map on 10^5 records from the flat start.
BENCHMARK(BM_ElasticIteration)->Args({100000, 20, 200})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
