/*
 * Times the making of map grids: the lists and coordinates of a 100 x 100 map, and the sparse
 * stretching and bending matrices of a 100 x 100 rectangular map, a 100 x 100 spherical map and a
 * 20 x 20 x 20 grid. Each grid is made with MakeGrid once the sizes are set, and the matrix
 * benchmarks make their grid once, outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include "core/grids/grids.h"

using namespace tessavo;

namespace {

// dim becomes GridDimension (2 for the flat maps, 3 for the 20 x 20 x 20 grid); the data dimension
// is fixed at 10.
TRectangularGrid MakeRect(int rows, int cols, int deps, int dim) {
  TRectangularGrid g;
  g.NumRow = rows;
  g.NumCol = cols;
  g.NumDep = deps;
  g.GridDimension = dim;
  g.Dimension = 10;
  g.MakeGrid();
  return g;
}

}  // namespace

// A 100 x 100 map: lists and coordinates.
static void BM_MakeGrid100x100(benchmark::State& state) {
  // The grid is made and destroyed inside each iteration, so the timing includes both.
  for (auto _ : state) benchmark::DoNotOptimize(MakeRect(100, 100, 1, 2).Edges.data());
}
BENCHMARK(BM_MakeGrid100x100)->Unit(benchmark::kMillisecond);

// The stretching and bending matrices of a 100 x 100 map (10^4 nodes).
static void BM_ElasticMatrices100x100(benchmark::State& state) {
  TRectangularGrid g = MakeRect(100, 100, 1, 2);
  for (auto _ : state) {
    // The matrices are rebuilt on the same grid each iteration.
    g.BuildElasticMatrices();
    benchmark::DoNotOptimize(g.BendingMatrix.Values().data());
  }
  // Stored entries of both matrices after the last build.
  state.counters["nonzeros"] = double(g.StretchingMatrix.NonZeros() + g.BendingMatrix.NonZeros());
}
BENCHMARK(BM_ElasticMatrices100x100)->Unit(benchmark::kMillisecond);

static void BM_ElasticMatricesSphere100x100(benchmark::State& state) {
  TSphericalGrid g;
  g.NumRow = 100;
  g.NumCol = 100;
  g.Dimension = 10;
  g.MakeGrid();
  for (auto _ : state) {
    g.BuildElasticMatrices();
    benchmark::DoNotOptimize(g.BendingMatrix.Values().data());
  }
}
BENCHMARK(BM_ElasticMatricesSphere100x100)->Unit(benchmark::kMillisecond);

static void BM_ElasticMatrices3D20(benchmark::State& state) {
  // 20 x 20 x 20 gives 8000 nodes.
  TRectangularGrid g = MakeRect(20, 20, 20, 3);
  for (auto _ : state) {
    g.BuildElasticMatrices();
    benchmark::DoNotOptimize(g.BendingMatrix.Values().data());
  }
}
BENCHMARK(BM_ElasticMatrices3D20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
