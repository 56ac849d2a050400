// Principal components of 10^5 records with 2 % gaps, weighted.
//   pca_bench --benchmark_filter=PrincipalComponents
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/comtypes.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"

using namespace tessavo;

namespace {

// Records on a few latent directions of decreasing spread plus noise, so the
// components are distinct and the iteration converges as on real data.
TArray2D MakeData(int records, int fields, TArray1D& weights) {
  SetRandSeed(11);
  TArray2D data(static_cast<std::size_t>(records), TArray1D(static_cast<std::size_t>(fields)));
  weights.assign(static_cast<std::size_t>(records), 1.0);
  for (auto& row : data) {
    double f[4];
    for (int k = 0; k < 4; ++k) f[k] = (RandomReal() - 0.5) * 8.0 / (k + 1);
    for (int j = 0; j < fields; ++j) {
      double x = RandomReal() - 0.5;
      for (int k = 0; k < 4; ++k) x += f[k] * std::sin(0.7 * (j + 1) * (k + 1));
      row[static_cast<std::size_t>(j)] = x;
      if (Random(50) == 0) SetMissing(row[static_cast<std::size_t>(j)]);
    }
  }
  for (double& w : weights) w = 0.5 + RandomReal();
  return data;
}

void BM_PrincipalComponents(benchmark::State& state) {
  const int records = 100000;
  const int fields = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  TArray1D weights;
  const TArray2D data = MakeData(records, fields, weights);
  TArray2D components;
  TArray1D mean;
  for (auto _ : state) {
    SetRandSeed(1);
    benchmark::DoNotOptimize(PrincipalComponents(data, components, mean, count, weights));
  }
  state.counters["records"] = records;
}
BENCHMARK(BM_PrincipalComponents)
    ->Args({20, 3})
    ->Args({20, 20})
    ->Args({50, 3})
    ->Args({50, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ComponentCoordinates(benchmark::State& state) {
  TArray1D weights;
  const TArray2D data = MakeData(100000, 20, weights);
  TArray2D components, coords;
  TArray1D mean;
  SetRandSeed(1);
  PrincipalComponents(data, components, mean, 3, weights);
  for (auto _ : state) ComponentCoordinates(data, coords, mean, components, 0, 1, 2, true);
}
BENCHMARK(BM_ComponentCoordinates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
