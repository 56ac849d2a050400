// Projection of many records onto a map, and the density colouring of a
// refined map surface.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/grids/grids.h"
#include "core/scene/mesh.h"
#include "core/scene/pointlists.h"
#include "core/grids/projecting.h"

using namespace tessavo;

namespace {

constexpr int kFields = 10;

// A curved 25 x 25 map in ten fields.
TRectangularGrid CurvedMap() {
  // The grid is 25 x 25, giving 625 nodes.
  TRectangularGrid g;
  g.NumRow = 25;
  g.NumCol = 25;
  g.GridDimension = 2;
  g.Dimension = kFields;
  g.MakeGrid();
  // Each node's two map coordinates u and v set its ten fields, so the surface bends in data
  // space; for f = 0 the value is sin(0.3 v), with no dependence on u, and larger f bend more in
  // u.
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) {
    const double u = g.Nodes2D[n][0], v = g.Nodes2D[n][1];
    for (int f = 0; f < kFields; ++f) g.Nodes[n][f] = std::sin(0.7 * f * u + 0.3 * v) + 0.1 * f * u * v;
  }
  return g;
}

// Same sequence step as a linear congruential generator, but 16 bits divided by 32768 minus 1 give
// values in [-1, 1): 0 maps to -1, 65535 to just under 1.
TArray2D Records(int count) {
  TArray2D data(count, TArray1D(kFields));
  unsigned s = 2024;
  for (auto& row : data)
    for (double& x : row) {
      s = s * 1103515245u + 12345u;
      x = ((s >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }
  return data;
}

void BM_ProjectRecords(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  const TArray2D data = Records(static_cast<int>(state.range(0)));
  TArray2D pts;
  for (auto _ : state) {
    // The only difference from BM_NearestNodeRecords is the mode argument, 0 here and 1 there.
    ProjectedPoints(g, data, 0, pts);
    benchmark::DoNotOptimize(pts.data());
  }
  // Items counted are records projected: iterations times range(0).
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectRecords)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NearestNodeRecords(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  const TArray2D data = Records(static_cast<int>(state.range(0)));
  TArray2D pts;
  for (auto _ : state) {
    ProjectedPoints(g, data, 1, pts);
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NearestNodeRecords)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Density of 10^4 projected records over the flat surface mesh refined
// (levels - 1) times.
void BM_KernelDensity2DRefinedMesh(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  TArray2D points;
  // The 10^4 records are projected once, before timing, and only the density step is measured.
  ProjectedPoints(g, Records(10000), 0, points);
  TArray2D vertices;
  TArray2I triangles;
  // true selects the flat surface mesh; range(0) of 3 means the mesh is refined twice.
  MapSurfaceMesh(g, true, static_cast<int>(state.range(0)), vertices, triangles);
  TArray2D colors;
  for (auto _ : state) {
    // The same 0.25 is passed to both density benchmarks, so their runs differ only in mesh and
    // space.
    KernelDensity2D(points, colors, vertices, 0.25);
    benchmark::DoNotOptimize(colors.data());
  }
  // Reports the size of the mesh the density was computed over.
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_KernelDensity2DRefinedMesh)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Density of 10^4 records in data space over the data-space mesh.
void BM_KernelDensityNDMesh(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  const TArray2D data = Records(10000);
  TArray2D vertices;
  TArray2I triangles;
  // false selects the mesh in data space, with level 1.
  MapSurfaceMesh(g, false, static_cast<int>(state.range(0)), vertices, triangles);
  TArray2D colors;
  for (auto _ : state) {
    KernelDensityND(data, colors, vertices, 0.25);
    benchmark::DoNotOptimize(colors.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_KernelDensityNDMesh)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// BENCHMARK_MAIN supplies main for the four benchmarks above.
BENCHMARK_MAIN();
