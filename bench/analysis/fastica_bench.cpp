// Projection pursuit by FastICA on 100,000 records of 20 fields: Prepare
// (principal components and whitening) plus Calculate of 5 components, with
// all 20 dimensions kept and with 5; then the parts on their own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

#include "core/analysis/fastica.h"
#include "core/numerics/random.h"

using namespace tessavo;

namespace {

constexpr int kRecords = 100000;
constexpr int kFields = 20;

// Twenty sources of four non-Gaussian shapes (uniform, cubed, two-peaked,
// skewed) mixed by a fixed matrix, from a linear congruential sequence.
TArray2D Records() {
  unsigned s = 77;
  auto next = [&] {
    s = s * 1103515245u + 12345u;
    return ((s >> 8) & 0xFFFF) / 65536.0;
  };
  TArray2D mix(kFields, TArray1D(kFields));
  for (auto& row : mix)
    for (double& v : row) v = next() - 0.5;
  TArray2D data(kRecords, TArray1D(kFields));
  TArray1D src(kFields);
  for (int r = 0; r < kRecords; ++r) {
    for (int j = 0; j < kFields; ++j) {
      const double u = next() - 0.5;
      switch (j % 4) {
        case 0: src[j] = u; break;
        case 1: src[j] = 8 * u * u * u; break;
        case 2: src[j] = (u < 0 ? -1.0 : 1.0) + 0.3 * (next() - 0.5); break;
        default: src[j] = (u + 0.5) * (next()) - 0.25; break;
      }
    }
    for (int i = 0; i < kFields; ++i) {
      double acc = 0;
      for (int j = 0; j < kFields; ++j) acc += mix[i][j] * src[j];
      data[r][i] = acc;
    }
  }
  return data;
}

// CPU seconds of the whole process (every thread) so far: on a busy machine
// the real time says little, the CPU time per iteration divided by the
// cores gives what an idle machine would take at best.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

const TArray2D& Data() {
  static const TArray2D data = Records();
  return data;
}

void BM_PrepareAndCalculate(benchmark::State& state) {
  const int kept = static_cast<int>(state.range(0));
  int steps = 0;
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    SetRandSeed(5);
    EFastICA ica;
    ica.Prepare(Data(), kept);
    ica.Calculate(5);
    steps = 0;
    for (const TArray1D& row : ica.Log) steps += static_cast<int>(row[2]) + 1;
    benchmark::DoNotOptimize(ica.Directions.data());
  }
  state.counters["steps"] = steps;
  state.counters["cpu_ms_all_threads"] =
      (ProcessCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrepareAndCalculate)->Arg(20)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Prepare(benchmark::State& state) {
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    EFastICA ica;
    ica.Prepare(Data(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(ica.WhiteData.data());
  }
  state.counters["cpu_ms_all_threads"] =
      (ProcessCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Prepare)->Arg(20)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One component of 50 fixed-point steps (a rule never met) and its two
// contrasts, all 20 dimensions kept.
void BM_OneUnit50Steps(benchmark::State& state) {
  EFastICA ica;
  ica.Prepare(Data(), kFields);
  ica.Tolerance = 0;
  ica.MaxIterations = 50;
  for (auto _ : state) {
    SetRandSeed(9);
    double before = 0, after = 0;
    TArray1D w;
    ica.OneUnit(before, after, w);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_OneUnit50Steps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Contrast(benchmark::State& state) {
  EFastICA ica;
  ica.Prepare(Data(), kFields);
  const TArray1D w(kFields, 1.0 / std::sqrt(static_cast<double>(kFields)));
  for (auto _ : state) benchmark::DoNotOptimize(ica.Contrast(w));
}
BENCHMARK(BM_Contrast)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
