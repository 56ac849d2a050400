/*
 * Times formatting a double in general notation and parsing one fixed decimal text with an
 * exponent.
 */
#include <benchmark/benchmark.h>

#include "core/comtypes.h"
#include "core/numtext.h"

using namespace tessavo;

static void BM_FormatGeneral(benchmark::State& state) {
  double x = 0.123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatGeneral(x));
    // Stepping x gives each call a different value to format.
    x += 1.37;
  }
}
BENCHMARK(BM_FormatGeneral);

static void BM_ParseDouble(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseDouble("12345.6789e-3"));
}
BENCHMARK(BM_ParseDouble);

BENCHMARK_MAIN();
