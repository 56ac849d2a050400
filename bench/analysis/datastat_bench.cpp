// The statistics window's two large computations: the "Distances" matrix of
// 10^4 records x 20 fields (both distance types) and the field correlations
// of 10^6 records x 20 fields. bench/peers/datastat_peers.py times scipy's
// pdist and numpy's corrcoef on data of the same shape.
//   datastat_bench
// Times are wall-clock; the CPU column adds up all threads.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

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

// A 48-bit digest of the values' bit patterns, taken after the timed runs,
// to check that two builds agree bit for bit.
double Digest(const double* v, std::size_t n) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ std::bit_cast<std::uint64_t>(v[i])) * 1099511628211ULL;
  return static_cast<double>(h >> 16);
}

void BM_PairDistances(benchmark::State& state) {
  const TArray2D data = MakeData(10000, 20);
  const auto type = static_cast<TDistanceType>(state.range(0));
  TPairDistances d;
  for (auto _ : state) {
    d = PairDistances(data, type);
    benchmark::DoNotOptimize(d.data());
  }
  state.counters["digest"] = Digest(d.data(), d.size());
  state.SetLabel(type == dtEuclidean ? "Euclidean" : "L1");
}
BENCHMARK(BM_PairDistances)->Arg(dtEuclidean)->Arg(dtCityBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FieldCorrelations(benchmark::State& state) {
  const TArray2D data = MakeData(1000000, 20);
  TArray2D r;
  for (auto _ : state) {
    r = FieldCorrelations(data, 20);
    benchmark::DoNotOptimize(r.data());
  }
  double digest = 0;
  for (const TArray1D& row : r) digest += Digest(row.data(), row.size());
  state.counters["digest"] = digest;
}
BENCHMARK(BM_FieldCorrelations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
