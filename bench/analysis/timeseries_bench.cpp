// The time-series analysis of 10^5 records of 20 fields with a window of
// 100 records on all cores: effective dimension (eigenvalues of each
// window), explained share of 3 components with and without weights (each
// window's eigenvectors), and, for scale, windows with 1 % gaps, which run
// the iteration. Windows are independent and spread over all cores.
//   timeseries_bench --benchmark_filter=TimeSeries
// Times are wall-clock; the CPU column adds up all threads.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/analysis/timeseries.h"
#include "core/numerics/random.h"

using namespace tessavo;

namespace {

constexpr int kFields = 20;
constexpr int kWidth = 100;

// A slow drift through a few latent directions plus noise.
TArray2D MakeSeries(int records, bool gaps) {
  SetRandSeed(21);
  TArray2D data(static_cast<std::size_t>(records), TArray1D(kFields));
  for (int r = 0; r < records; ++r) {
    const double t = r * 0.01;
    const double f[3] = {std::sin(t), std::cos(0.7 * t) * 0.5, RandomReal() - 0.5};
    for (int j = 0; j < kFields; ++j) {
      double x = (RandomReal() - 0.5) * 0.2;
      for (int k = 0; k < 3; ++k) x += f[k] * std::sin(0.9 * (j + 1) * (k + 1));
      data[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = x;
      if (gaps && Random(100) == 0) SetMissing(data[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)]);
    }
  }
  return data;
}

void Run(benchmark::State& state, TSeriesMeasure measure, bool weighted, bool gaps) {
  const int records = static_cast<int>(state.range(0));
  const TArray2D data = MakeSeries(records, gaps);
  TArray1D weights;
  if (weighted)
    for (int r = 0; r < records; ++r) weights.push_back(1.0 + r % 5);
  TSeriesSettings s;
  s.From = 1;
  s.To = records;
  s.Width = kWidth;
  s.Measure = measure;
  s.Quality = 0.9;
  s.Components = 3;
  std::size_t points = 0;
  for (auto _ : state) {
    const TSeriesCurve c = AnalyzeTimeSeries(data, weights, s, 1);
    points = c.Y.size();
    benchmark::DoNotOptimize(c.Y.data());
  }
  state.counters["windows"] = static_cast<double>(points);
}

void TimeSeriesDimension(benchmark::State& s) { Run(s, TSeriesMeasure::EffectiveDimension, false, false); }
void TimeSeriesShare(benchmark::State& s) { Run(s, TSeriesMeasure::ExplainedShare, false, false); }
void TimeSeriesShareWeighted(benchmark::State& s) { Run(s, TSeriesMeasure::ExplainedShare, true, false); }
void TimeSeriesShareGaps(benchmark::State& s) { Run(s, TSeriesMeasure::ExplainedShare, false, true); }

}  // namespace

BENCHMARK(TimeSeriesDimension)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TimeSeriesShare)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TimeSeriesShareWeighted)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TimeSeriesShareGaps)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
