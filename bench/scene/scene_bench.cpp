// Building the marker vertex lists and picking for many points.
#include <benchmark/benchmark.h>

#include "core/numerics/random.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"

using namespace tessavo;

namespace {

// Holds a view with one point object of n random points in the cube from -1 to 1; seed 7 gives
// every benchmark the same points.
struct Scene {
  TVisMap view;
  TVisPoint points;
  explicit Scene(int n) {
    SetRandSeed(7);
    view.Orthogonal = 1;
    view.Distance = -30;
    view.RotX = 30;
    view.RotZ = 40;
    view.RotateMarkers();
    view.AddObject(&points);
    points.Points.resize(n);
    for (auto& p : points.Points) p = {RandomReal() * 2 - 1, RandomReal() * 2 - 1, RandomReal() * 2 - 1};
    points.Shapes.resize(n);
    // Shapes cycle through 0 to 6, so all seven kinds appear.
    for (int i = 0; i < n; ++i) points.Shapes[i] = i % 7;
    points.Sizes.assign(n, 3);
    points.FillColors.assign(n, {1, 0.5, 0});
    points.EdgeColors.assign(n, {0, 0, 0});
    points.Flags = {TArray1I(n, 1), TArray1I(n, 1)};
    // Runs after the sizes are filled in.
    view.ScaleMarkers();
    view.SetupView(0, 0, 800, 600);
  }
};

void BM_BuildMarkerLists(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  TVertexBatch fill, edge;
  for (auto _ : state) {
    // As the drawing does it: slice by slice into reused lists.
    for (std::size_t b = 0; b < s.points.Count(); b += kMarkerSlice) {
      s.points.MarkerBatches(b, b + kMarkerSlice, fill, edge);
      benchmark::DoNotOptimize(fill.Coords.data());
      benchmark::DoNotOptimize(edge.Coords.data());
    }
  }
  // Points handled times rounds, so the rate reads in points per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildMarkerLists)->Arg(100000)->Unit(benchmark::kMillisecond);

// Arguments: point count, then 0 for a click, 1 for a rectangle.
void BM_Pick(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  const bool rectangle = state.range(1) != 0;
  TArray1I got;
  for (auto _ : state) {
    // The two calls differ only in their first four arguments.
    if (rectangle)
      s.view.Objects.PickObject(700, 500, 100, 100, 0, got);
    else
      s.view.Objects.PickObject(400, 300, 400, 300, 0, got);
    benchmark::DoNotOptimize(got.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Both cases use 100000 points: a click (0) and a rectangle (1).
BENCHMARK(BM_Pick)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
