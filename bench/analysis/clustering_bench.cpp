// Clustering of many records: single-linkage hierarchical clustering of 5,000
// records (full distance matrix), k-means of 100,000 records, and the
// histograms of a 100,000-row table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "../peers/peerfiles.h"
#include "core/analysis/clustering.h"
#include "core/analysis/histograms.h"
#include "core/numtext.h"
#include "core/numerics/random.h"
#include "core/io/table.h"
#include "core/numerics/vectors.h"

using namespace tessavo;

namespace {

// Width of every record built by Records; field f takes its centre offset from bit f % 3 of the
// record's group, so the ten fields repeat three cube axes.
constexpr int kFields = 10;

// Records around eight centres, from a fixed linear congruential sequence.
TArray2D Records(int count) {
  TArray2D data(count, TArray1D(kFields));
  unsigned s = 2024;
  auto next = [&] {
    // One step of a linear congruential sequence on a 32-bit unsigned, which wraps modulo 2^32 by
    // the language rules, so the same records come out on every run.
    s = s * 1103515245u + 12345u;
    // Keeps 16 bits of the state (bits 8 to 23) and divides by 65536, giving a value in [0, 1).
    return ((s >> 8) & 0xFFFF) / 65536.0;
  };
  for (int r = 0; r < count; ++r) {
    // Records cycle through eight groups, so each group holds count / 8 records, for example 125
    // of 1000.
    const int group = r % 8;
    // A coordinate's centre is 3 where the chosen group bit is set and 0 otherwise, and the sum of
    // two draws minus 1 adds noise in [-1, 1); for r = 5 (group binary 101), fields 0, 1, 2, 3
    // centre on 3, 0, 3, 3.
    for (int f = 0; f < kFields; ++f) data[r][f] = 3.0 * ((group >> (f % 3)) & 1) + next() + next() - 1.0;
  }
  return data;
}

void BM_HierarchicalByCount(benchmark::State& state) {
  // The records are built before the timed loop, so only the clustering is measured; range(0) is
  // 1000 or 5000.
  const TArray2D data = Records(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Outputs are declared inside the loop so each run starts from empty arrays.
    TArray2I members, links;
    TArray2D centres;
    double threshold = 0;
    // Eight clusters are asked for, one per generated group.
    HierarchicalClusteringByCount(data, 8, members, threshold, centres, links, false, kMetricSqrEuclidean);
    benchmark::DoNotOptimize(links.data());
  }
}
BENCHMARK(BM_HierarchicalByCount)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_HierarchicalByThreshold(benchmark::State& state) {
  const TArray2D data = Records(5000);
  for (auto _ : state) {
    TArray2I members, links;
    TArray2D centres;
    double threshold = 0.3;
    int count = 0;
    HierarchicalClusteringByThreshold(data, count, members, threshold, centres, links, false, kMetricCityBlock);
    benchmark::DoNotOptimize(links.data());
  }
}
BENCHMARK(BM_HierarchicalByThreshold)->Unit(benchmark::kMillisecond);

// Small whole numbers: many equal distances, so the tie rules do the work.
void BM_HierarchicalTies(benchmark::State& state) {
  TArray2D data = Records(5000);
  // With centres 0 or 3 and noise in [-1, 1), flooring leaves each value in {-1, 0, 2, 3}, so
  // city-block distances are small whole numbers and many pairs tie.
  for (TArray1D& row : data)
    for (double& x : row) x = std::floor(x);
  for (auto _ : state) {
    TArray2I members, links;
    TArray2D centres;
    double threshold = 0;
    HierarchicalClusteringByCount(data, 8, members, threshold, centres, links, false, kMetricCityBlock);
    benchmark::DoNotOptimize(links.data());
  }
}
BENCHMARK(BM_HierarchicalTies)->Unit(benchmark::kMillisecond);

void BM_KMeans(benchmark::State& state) {
  const TArray2D data = Records(100000);
  const int k = static_cast<int>(state.range(0));
  const int metric = static_cast<int>(state.range(1));
  int passes = 0;
  double digest = 0;
  for (auto _ : state) {
    // The seed is reset every iteration, so any random draws inside KMeans repeat, and the pass
    // count and digest are the same for each iteration.
    SetRandSeed(17);
    TArray2I members;
    TArray2D centres;
    double shift = 0;
    passes = KMeans(data, k, members, shift, centres, {}, metric);
    digest = bench::ClusteringDigest(members, centres);
    benchmark::DoNotOptimize(centres.data());
  }
  // The counters hold the last iteration's pass count and digest, which lets two builds be
  // compared.
  state.counters["passes"] = passes;
  state.counters["digest"] = digest;
}
// ArgsProduct makes four runs: k of 8 or 50 with each of the two metrics.
BENCHMARK(BM_KMeans)->ArgsProduct({{8, 50}, {kMetricSqrEuclidean, kMetricCityBlock}})->Unit(benchmark::kMillisecond);

void BM_Histograms(benchmark::State& state) {
  const TArray2D data = Records(100000);
  TEDataSet t;
  t.FieldCount = kFields;
  for (int f = 0; f < kFields; ++f) {
    std::string name = "F";
    name += std::to_string(f);
    t.FieldNames.push_back(name);
    t.FieldTypes.push_back(ftFloat);
  }
  for (const TArray1D& row : data) {
    TArray1S cells;
    // Each value goes into the table as text made by FormatFixed(x, 4), one row per record.
    for (double x : row) cells.push_back(FormatFixed(x, 4));
    t.Cells.push_back(cells);
  }
  // The row count is taken from the filled cells, before ResetMarks runs and before any histogram
  // is computed.
  t.RowCount = static_cast<int>(t.Cells.size());
  t.ResetMarks();
  for (auto _ : state) {
    TArray2D ranges;
    TArray3D counts;
    TArray1I classes;
    ClassHistograms(t, ranges, counts, classes, 20);
    benchmark::DoNotOptimize(counts.data());
  }
}
BENCHMARK(BM_Histograms)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
