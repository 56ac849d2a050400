// Preparing the basis and mean of a map (the per-record part of map
// initialisation) on 10^6 records of 20 fields, and placing a 30 x 30 map.
#include <benchmark/benchmark.h>

#include "core/model/dataset.h"
#include "core/model/map.h"

using namespace tessavo;

namespace {

constexpr int kRecords = 1000000;
constexpr int kFields = 20;

// Built on the first call and kept for the whole run, so both benchmarks share the same records
// and the same map; the heap object is never freed.
TData& BenchData() {
  static TData* data = [] {
    auto* d = new TData;
    d->Dimension = kFields;
    d->RecordCount = kRecords;
    d->Values.assign(kRecords, TArray1D(kFields, 0.0));
    unsigned x = 12345;
    for (TArray1D& row : d->Values)
      for (double& v : row) {
        // Linear congruential step with unsigned wrap-around; about one value in 997 becomes
        // missing, and the rest map x % 20000 onto [-1, 0.9999], e.g. 15000 gives 0.5.
        x = x * 1103515245u + 12345u;
        v = x % 997 == 0 ? MissingValue() : static_cast<double>(x % 20000) / 10000.0 - 1.0;
      }
    d->AddMap("bench");
    return d;
  }();
  return *data;
}

void BM_PrepareBasis(benchmark::State& state) {
  TMap& m = *BenchData().Maps[0];
  for (auto _ : state) {
    m.PrepareBasis();
    benchmark::DoNotOptimize(m.Mean.data());
  }
}
BENCHMARK(BM_PrepareBasis)->Unit(benchmark::kMillisecond);

void BM_InitOnComponents(benchmark::State& state) {
  // The 30 x 30 rectangular settings below are written onto the shared map before Init and stay on
  // it afterwards.
  TMap& m = *BenchData().Maps[0];
  m.GridType = gtRectangular;
  m.NumRow = 30;
  m.NumCol = 30;
  m.Initialization = mMainComp;
  m.Size = 1;
  // Returns identity axes and a zero mean whatever the data, and reports the requested count
  // unchanged.
  const TComponentSource unit = [](const TArray2D&, const TArray1D&, int count, TArray2D& c, TArray1D& mean) {
    c.assign(kFields, TArray1D(kFields, 0.0));
    for (int k = 0; k < kFields; ++k) c[k][k] = 1;
    mean.assign(kFields, 0.0);
    return count;
  };
  for (auto _ : state) {
    m.Init(3, unit);
    benchmark::DoNotOptimize(m.Grid->Nodes.data());
  }
}
BENCHMARK(BM_InitOnComponents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
