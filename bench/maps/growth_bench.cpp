// Growing a fitted 10 x 10 map node by node to 400 nodes on 10^5 records, one
// elastic iteration after every step (the shortest fitting run between two
// growth steps), and the grid resizing operations on a 50 x 50 map.
#include <benchmark/benchmark.h>

#include "../../tests/core/elasticfixture.h"
#include "core/maps/elastic.h"
#include "core/maps/growth.h"
#include "core/grids/grids.h"

using namespace tessavo;
using tessavo::testing::CloudData;
using tessavo::testing::FitFixture;

namespace {

void BM_GrowTo400Nodes(benchmark::State& state) {
  const TArray2D data = CloudData(100000, 10, 42);
  for (auto _ : state) {
    state.PauseTiming();
    FitFixture fx(data, gtRectangular, 10, 10, 1);
    TMap& m = *fx.Map;
    m.Stop = 0;
    m.PrevEnergy = 1e100;
    for (int k = 0; k < 5; ++k) ElasticIteration(m);
    state.ResumeTiming();
    while (m.Grid->NodeCount() < 400) {
      FractalGrowthStep(m);
      ElasticIteration(m);
    }
    benchmark::DoNotOptimize(m.Grid->Nodes.data());
  }
}
BENCHMARK(BM_GrowTo400Nodes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExtrapolateAndInterpolate50x50(benchmark::State& state) {
  FitFixture fx(CloudData(1000, 20, 7), gtRectangular, 50, 50, 1);
  const TRectangularGrid start = *fx.Map->Grid;
  for (auto _ : state) {
    TRectangularGrid g = start;
    ExtrapolateNetGrid(1, 1, 1, 1, g);
    InterpolateNetGrid(1, 1, 1, 1, g);
    benchmark::DoNotOptimize(g.Nodes.data());
  }
}
BENCHMARK(BM_ExtrapolateAndInterpolate50x50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
