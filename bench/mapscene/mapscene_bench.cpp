#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/io/table.h"
#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/mapscene/mapscene.h"

using namespace tessavo;

namespace {

constexpr int kFields = 5;

// A data set of `records` records of five fields around a wavy surface, its
// table marks, a selection of every hundredth record, and a 25 x 25 map with
// the four standard layers fitted near the surface.
struct Scene {
  TEDataSet Table;
  TData Data;
  TMap* Map = nullptr;

  explicit Scene(std::size_t records) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.05);
    Data.Values.resize(records);
    for (TArray1D& r : Data.Values) {
      const double x = u(rng), y = u(rng);
      r = {x, y, std::sin(3 * x) * std::cos(2 * y) + noise(rng), noise(rng), 0.5 * x + noise(rng)};
    }
    Data.Dimension = kFields;
    Data.RecordCount = static_cast<int>(records);
    Data.RecordRows.resize(records);
    for (std::size_t r = 0; r < records; ++r) Data.RecordRows[r] = static_cast<int>(r);
    Table.RowCount = static_cast<int>(records);
    Table.Marks.assign(records, TPointMark::Default());
    Data.Table = &Table;
    for (std::size_t r = 0; r < records; r += 100) {
      Data.SelRecords.push_back(static_cast<int>(r));
      Data.SelColors.push_back(0x0000FF);
      Data.SelSizes.push_back(6);
    }
    Map = &Data.AddMap("bench");
    auto g = CreateGrid(gtRectangular);
    g->NumRow = 25;
    g->NumCol = 25;
    g->GridDimension = 2;
    g->Dimension = kFields;
    g->MakeGrid();
    for (std::size_t n = 0; n < g->Nodes.size(); ++n) {
      const double x = g->Nodes2D[n][0], y = g->Nodes2D[n][1];
      g->Nodes[n] = {x, y, std::sin(3 * x) * std::cos(2 * y), 0.0, 0.5 * x};
    }
    Map->Grid = std::move(g);
    for (const char* name : {kLayerDatasets, kLayerNet, kLayerColoring, kLayerObjects}) Map->AddLayer(name).SetVisible(1);
    Map->RecreateView();
    Map->ColoringMode = 1003;  // colour by the third field
  }
};

}  // namespace

// The whole update (records, net, surface, solids) in data coordinates
// (view 0) and in internal coordinates (view 2) with the projections already
// valid; colouring by a field (1003) or by the density of the projections
// (111).
static void BM_MapUpdate(benchmark::State& state) {
  Scene s(static_cast<std::size_t>(state.range(0)));
  s.Map->ViewType = static_cast<std::uint8_t>(state.range(1));
  s.Map->ColoringMode = static_cast<int>(state.range(2));
  s.Map->Update();  // the first update fills the projection cache
  for (auto _ : state) {
    s.Map->Update();
    benchmark::DoNotOptimize(s.Map->Layers[0]->Points->Points.data());
  }
}
BENCHMARK(BM_MapUpdate)
    ->Args({100000, 0, 1003})
    ->Args({100000, 2, 1003})
    ->Args({100000, 2, 111})
    ->Args({1000000, 0, 1003})
    ->Args({1000000, 2, 1003})
    ->Unit(benchmark::kMillisecond);

// The update in internal coordinates right after a fitting step: the
// projections are invalid and recomputed every time.
static void BM_MapUpdateAfterFitStep(benchmark::State& state) {
  Scene s(static_cast<std::size_t>(state.range(0)));
  s.Map->ViewType = kViewInternal;
  for (auto _ : state) {
    s.Map->ProjectionsValid = 0;
    s.Map->Update();
    benchmark::DoNotOptimize(s.Map->Layers[0]->Points->Points.data());
  }
}
BENCHMARK(BM_MapUpdateAfterFitStep)->Arg(100000)->Unit(benchmark::kMillisecond);

// The record layer alone.
static void BM_MapUpdatePoints(benchmark::State& state) {
  Scene s(static_cast<std::size_t>(state.range(0)));
  s.Map->ViewType = static_cast<std::uint8_t>(state.range(1));
  s.Map->UpdatePoints();
  for (auto _ : state) {
    s.Map->UpdatePoints();
    benchmark::DoNotOptimize(s.Map->Layers[0]->Points->Points.data());
  }
}
BENCHMARK(BM_MapUpdatePoints)->Args({100000, 0})->Args({100000, 2})->Args({1000000, 0})->Args({1000000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
