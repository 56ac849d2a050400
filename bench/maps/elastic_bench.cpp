// One elastic iteration on large data: the production path (sparse system,
// all cores) against the plain dense single-threaded computation, and the
// parts of an iteration on their own. Every iteration starts from the same
// flat map spanning the first two coordinates of the data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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
// records drawn at random (the bounds prune little there), 2 starts from the
// map after five iterations (bent into the data).
void BM_PartitionData(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  if (state.range(3) == 1) {
    const TArray2D& data = s.Fx.Data.Values;
    TArray2D& nodes = s.Fx.Map->Grid->Nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n) nodes[n] = data[(n * 7919) % data.size()];
  }
  if (state.range(3) == 2)
    for (int i = 0; i < 5; ++i) ElasticIteration(*s.Fx.Map);
  for (auto _ : state) PartitionData(*s.Fx.Map);
}
BENCHMARK(BM_PartitionData)
    ->Args({100000, 20, 25, 0})
    ->Args({100000, 20, 50, 0})
    ->Args({100000, 20, 25, 1})
    ->Args({100000, 20, 50, 2})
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
      const std::vector<GaussSeidelResult> rs = GaussSeidelMany(system, rhs, static_cast<int>(D), m.Eps, x);
      benchmark::DoNotOptimize(x.data());
      // The sweeps of the slowest coordinate bound the wall time; the sum is
      // the work done.
      int most = 0, sum = 0;
      for (const GaussSeidelResult& r : rs) {
        most = std::max(most, r.sweeps);
        sum += r.sweeps;
      }
      state.counters["sweeps_max"] = most;
      state.counters["sweeps_sum"] = sum;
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
    ->Args({100000, 20, 100, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost of one sweep: 100 sweeps (a tolerance below 0 never settles) of
// the system of a flat-start iteration for `lanes` right-hand sides.
// args: map side, lanes, threads (0 all). Counter ns_per_row: wall time per
// sweep per matrix row.
void BM_GaussSeidelSweeps(benchmark::State& state) {
  SetHardwareThreads(static_cast<unsigned>(state.range(2)));
  const int side = static_cast<int>(state.range(0));
  Setup s(100000, 20, side);
  TMap& m = *s.Fx.Map;
  PartitionData(m);
  BuildSystemMatrix(m);
  const TGaussSeidelSystem system = PrepareGaussSeidel(m.SystemMatrix);
  const std::size_t D = s.Start[0].size(), N = s.Start.size(), K = static_cast<std::size_t>(state.range(1));
  TArray1D rhs(N * K);
  for (std::size_t c = 0; c < K; ++c) {
    BuildRightHandSide(m, static_cast<int>(c % D));
    for (std::size_t n = 0; n < N; ++n) rhs[n * K + c] = m.RHS[n];
  }
  constexpr int kSweeps = 100;
  for (auto _ : state) {
    TArray1D x(N * K);
    for (std::size_t n = 0; n < N; ++n)
      for (std::size_t c = 0; c < K; ++c) x[n * K + c] = s.Start[n][c % D];
    GaussSeidelMany(system, rhs, static_cast<int>(K), -1.0, x, kSweeps);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(kSweeps * N) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["entries"] = static_cast<double>(system.Cols.size());
  SetHardwareThreads(0);
}
BENCHMARK(BM_GaussSeidelSweeps)
    ->Args({50, 1, 1})
    ->Args({50, 4, 1})
    ->Args({50, 5, 1})
    ->Args({50, 8, 1})
    ->Args({50, 20, 1})
    ->Args({50, 20, 0})
    ->Args({50, 16, 2})
    ->Args({50, 16, 4})
    ->Args({100, 20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One iteration of a 200 x 200 map on 10^5 records from the flat start.
BENCHMARK(BM_ElasticIteration)->Args({100000, 20, 200})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
