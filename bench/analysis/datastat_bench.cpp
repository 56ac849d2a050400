// The statistics window's two large computations: the "Distances" matrix of
// 10^4 records x 20 fields (both distance types) and the field correlations
// of 10^6 records x 20 fields. bench/peers/datastat_peers.py times scipy's
// pdist and numpy's corrcoef on data of the same shape.
//   datastat_bench
// Times are wall-clock; the CPU column adds up all threads.
#include <benchmark/benchmark.h>

#include "core/analysis/datastat.h"
#include "core/comtypes.h"
#include "core/numerics/random.h"

using namespace tessavo;

namespace {

// Uniform values in [-1, 1) with a shared part, so fields correlate.
TArray2D MakeData(int records, int fields) {
  SetRandSeed(5);
  TArray2D data(static_cast<std::size_t>(records), TArray1D(static_cast<std::size_t>(fields)));
  for (auto& row : data) {
    const double common = RandomReal() * 2 - 1;
    for (double& v : row) v = 0.5 * common + RandomReal() * 2 - 1;
  }
  return data;
}

void BM_PairDistances(benchmark::State& state) {
  const TArray2D data = MakeData(10000, 20);
  const auto type = static_cast<TDistanceType>(state.range(0));
  for (auto _ : state) {
    TPairDistances d = PairDistances(data, type);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetLabel(type == dtEuclidean ? "Euclidean" : "L1");
}
BENCHMARK(BM_PairDistances)->Arg(dtEuclidean)->Arg(dtCityBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FieldCorrelations(benchmark::State& state) {
  const TArray2D data = MakeData(1000000, 20);
  for (auto _ : state) {
    TArray2D r = FieldCorrelations(data, 20);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_FieldCorrelations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
