// A data set with one map, its layers and a grid set up by hand, for the
// tests of the map scene building (core and GL read-back).
#pragma once

#include <memory>
#include <string>

#include "../tablefixture.h"
#include "core/grids/grids.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"

namespace tessavo {

// Node n of the fixture's grids: (x, y, x + 2y, 1, 1, ...) cut to the data's
// dimension, with (x, y) its internal coordinates.
inline TArray1D FixtureNode(const TArray1D& internal, std::size_t dim) {
  TArray1D v(dim, 1.0);
  const double x = internal[0], y = internal[1];
  const double first[3] = {x, y, x + 2 * y};
  for (std::size_t k = 0; k < dim && k < 3; ++k) v[k] = first[k];
  return v;
}

struct MapSceneFixture {
  std::unique_ptr<TEDataSet> Table;
  TData Data;
  TMap* Map = nullptr;

  // Records Values; a map with Layers standard layers (all visible) and,
  // unless Rows is 0, a grid of the given type with FixtureNode nodes.
  explicit MapSceneFixture(const TArray2D& values, int layers = 4, TGridType type = gtRectangular, int rows = 3,
                           int cols = 3) {
    const std::size_t dim = values.empty() ? 0 : values[0].size();
    TArray1S names;
    for (std::size_t k = 0; k < dim; ++k) names.push_back("F" + std::to_string(k));
    TArray2S cells(values.size(), TArray1S(dim, "0"));
    Table = MakeTable(names, cells);
    Data.Table = Table.get();
    Data.Dimension = static_cast<int>(dim);
    Data.RecordCount = static_cast<int>(values.size());
    Data.Values = values;
    Data.FieldNames = names;
    for (std::size_t r = 0; r < values.size(); ++r) Data.RecordRows.push_back(static_cast<int>(r));
    Data.LogFlags.assign(dim, 0);
    Data.HypTanFlags.assign(dim, 0);
    Data.UnitIntFlags.assign(dim, 0);
    Data.SigFlags.assign(dim, 0);
    Data.NormStatLow.assign(4, TArray1D(dim, 0.0));
    Data.NormStatHigh.assign(4, TArray1D(dim, 0.0));
    Map = &Data.AddMap("m");
    if (rows > 0) {
      auto g = CreateGrid(type);
      g->NumRow = rows;
      g->NumCol = cols;
      g->NumDep = 1;
      g->GridDimension = GridDimensionFor(type, cols, 1);
      g->Dimension = static_cast<int>(dim);
      g->MakeGrid();
      const TArray2D& ic = g->InternalCoordinates();
      for (std::size_t n = 0; n < g->Nodes.size(); ++n) g->Nodes[n] = FixtureNode(ic[n], dim);
      Map->GridType = type;
      Map->NumRow = rows;
      Map->NumCol = cols;
      Map->Grid = std::move(g);
    }
    const char* names4[4] = {kLayerDatasets, kLayerNet, kLayerColoring, kLayerObjects};
    for (int l = 0; l < layers && l < 4; ++l) Map->AddLayer(names4[l]).SetVisible(1);
    Map->CurrentLayer = 0;
    Map->RecreateView();
  }

  // Runs Update on this map while Current's data set, map and view are the
  // current objects; the context is empty again afterwards.
  void UpdateWhileCurrent(MapSceneFixture& current) {
    CurDataset = &current.Data;
    CurMap = current.Map;
    CurVisMap = current.Map->VisMap.get();
    Map->Update();
    CurDataset = nullptr;
    CurMap = nullptr;
    CurVisMap = nullptr;
  }

  TLayer& Layer(int l) { return *Map->Layers.at(static_cast<std::size_t>(l)); }
  // The mark entry E of table row R.
  std::int32_t& Mark(int r, int e) { return Table->Marks.at(static_cast<std::size_t>(r)).at(static_cast<std::size_t>(e)); }
};

}  // namespace tessavo
