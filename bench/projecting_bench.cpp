// Projection of many records onto a map, and the density colouring of a
// refined map surface.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/grids.h"
#include "core/pointlists.h"
#include "core/projecting.h"

using namespace tessavo;

namespace {

constexpr int kFields = 10;

// A curved 25 x 25 map in ten fields.
TRectangularGrid CurvedMap() {
  TRectangularGrid g;
  g.NumRow = 25;
  g.NumCol = 25;
  g.GridDimension = 2;
  g.Dimension = kFields;
  g.MakeGrid();
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) {
    const double u = g.Nodes2D[n][0], v = g.Nodes2D[n][1];
    for (int f = 0; f < kFields; ++f) g.Nodes[n][f] = std::sin(0.7 * f * u + 0.3 * v) + 0.1 * f * u * v;
  }
  return g;
}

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

// The vertices of a flat surface mesh refined `levels - 1` times: three
// vertices per small triangle, repeated as the mesh keeps them.
TArray2D RefinedFlatVertices(const TNetGrid& g, int levels) {
  const int k = 1 << (levels - 1);  // subdivisions per triangle side
  TArray2D v;
  for (const TArray1I& t : g.Triangles) {
    const TArray1D& a = g.Nodes2D[t[0]];
    const TArray1D& b = g.Nodes2D[t[1]];
    const TArray1D& c = g.Nodes2D[t[2]];
    auto at = [&](int i, int j) {
      const double u = static_cast<double>(i) / k, w = static_cast<double>(j) / k;
      return TArray1D{a[0] + u * (b[0] - a[0]) + w * (c[0] - a[0]), a[1] + u * (b[1] - a[1]) + w * (c[1] - a[1]), 0};
    };
    for (int i = 0; i < k; ++i)
      for (int j = 0; i + j < k; ++j) {
        v.push_back(at(i, j));
        v.push_back(at(i + 1, j));
        v.push_back(at(i, j + 1));
        if (i + j + 1 < k) {
          v.push_back(at(i + 1, j));
          v.push_back(at(i + 1, j + 1));
          v.push_back(at(i, j + 1));
        }
      }
  }
  return v;
}

void BM_ProjectRecords(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  const TArray2D data = Records(static_cast<int>(state.range(0)));
  TArray2D pts;
  for (auto _ : state) {
    ProjectedPoints(g, data, 0, pts);
    benchmark::DoNotOptimize(pts.data());
  }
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

// Density of 10^4 projected records over the flat mesh refined twice.
void BM_KernelDensity2DRefinedMesh(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  TArray2D points;
  ProjectedPoints(g, Records(10000), 0, points);
  const TArray2D vertices = RefinedFlatVertices(g, static_cast<int>(state.range(0)));
  TArray2D colors;
  for (auto _ : state) {
    KernelDensity2D(points, colors, vertices, 0.25);
    benchmark::DoNotOptimize(colors.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_KernelDensity2DRefinedMesh)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Density of 10^4 records in data space at the node vectors, three times
// repeated per triangle corner as the data-space mesh keeps them.
void BM_KernelDensityNDMesh(benchmark::State& state) {
  const TRectangularGrid g = CurvedMap();
  const TArray2D data = Records(10000);
  TArray2D vertices;
  for (const TArray1I& t : g.Triangles)
    for (int c = 0; c < 3; ++c) vertices.push_back(g.Nodes[t[c]]);
  TArray2D colors;
  for (auto _ : state) {
    KernelDensityND(data, colors, vertices, 0.25);
    benchmark::DoNotOptimize(colors.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_KernelDensityNDMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
