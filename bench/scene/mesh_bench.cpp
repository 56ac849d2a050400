#include <benchmark/benchmark.h>

#include <cmath>

#include "core/scene/colorscales.h"
#include "core/grids/grids.h"
#include "core/scene/mesh.h"

using namespace tessavo;

namespace {

// A size x size flat map with a wavy third coordinate.
TRectangularGrid WavyGrid(int size) {
  TRectangularGrid g;
  g.NumRow = size;
  g.NumCol = size;
  g.GridDimension = 2;
  g.Dimension = 3;
  g.MakeGrid();
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) {
    const TArray1D& p = g.Nodes2D[n];
    g.Nodes[n] = {p[0], p[1], std::sin(3 * p[0]) * std::cos(2 * p[1])};
  }
  return g;
}

}  // namespace

// A 30 x 30 map at smoothness 4: 1682 grid triangles become 107648.
static void BM_MapSurfaceMesh(benchmark::State& state) {
  const TRectangularGrid g = WavyGrid(30);
  for (auto _ : state) {
    TArray2D v;
    TArray2I t;
    MapSurfaceMesh(g, false, static_cast<int>(state.range(0)), v, t);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_MapSurfaceMesh)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// Grey colouring by the third coordinate, then five colour bands.
static void BM_GreyAndColorBands(benchmark::State& state) {
  const TRectangularGrid g = WavyGrid(30);
  TArray2D v0;
  TArray2I t0;
  MapSurfaceMesh(g, false, 4, v0, t0);
  TArray2D tones;
  for (int b = 0; b < 5; ++b) tones.push_back({0.2 * b, 0.2 * (b + 1), b / 4.0, b / 4.0});
  for (auto _ : state) {
    TArray2D v = v0, colors;
    TArray2I t = t0;
    FieldGreyColoring(2, colors, v);
    ColorBands(t, v, colors, tones);
    RainbowColumn(colors);
    benchmark::DoNotOptimize(colors.data());
  }
}
BENCHMARK(BM_GreyAndColorBands)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
