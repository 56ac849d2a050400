// Small data sets and maps with fixed values for the map and project file
// tests, and a scope that makes a folder the current directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/comtypes.h"
#include "core/io/table.h"
#include "core/maps/elastic.h"
#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

namespace tessavo {

// The text with every LF made CR LF (fixtures are written with LF).
inline std::string Crlf(std::string_view lf) {
  std::string out;
  for (const char c : lf) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Makes a folder the current directory while it lives.
class CurrentDir {
public:
  explicit CurrentDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(old_); }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

private:
  std::filesystem::path old_;
};

// Node i gets the coordinates i/2 - c (c = 0 .. d-1): exact in every format.
inline void FillNodes(TNetGrid& grid) {
  for (std::size_t i = 0; i < grid.Nodes.size(); ++i)
    for (std::size_t c = 0; c < grid.Nodes[i].size(); ++c)
      grid.Nodes[i][c] = static_cast<double>(i) / 2 - static_cast<double>(c);
}

// Gives the map a grid of the type and sizes with nodes by FillNodes, the
// identity as components and the settings of a principal-component map.
inline void GiveGrid(TMap& map, TGridType type, int rows, int cols, int deps = 1) {
  const int d = map.Data->Dimension;
  map.GridType = type;
  map.Grid = CreateGrid(type);
  map.Grid->NumRow = rows;
  map.Grid->NumCol = cols;
  map.Grid->NumDep = deps;
  map.Grid->GridDimension = GridDimensionFor(type, cols, deps);
  map.Grid->Dimension = d;
  map.Grid->MakeGrid();
  FillNodes(*map.Grid);
  map.Grid->BuildElasticMatrices();
  map.Components.assign(static_cast<std::size_t>(d), TArray1D(static_cast<std::size_t>(d), 0.0));
  for (int c = 0; c < d; ++c) map.Components[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)] = 1.0;
  map.Initialization = mMainComp;
  map.Size = 0.5;
  map.Epsilon = 30;
  map.Lambda = 1;
  map.Mu = 0.25;
  map.Smoothness = 1;
}

// A rectangular map of the data set initialised on the principal
// components and fitted a few passes.
inline TMap& AddFittedMap(TData& data, const std::string& name, int rows, int cols, int passes = 3) {
  TMap& map = data.AddMap(name);
  map.GridType = gtRectangular;
  map.NumRow = rows;
  map.NumCol = cols;
  map.NumDep = 1;
  map.Initialization = mMainComp;
  map.Size = 1;
  EXPECT_TRUE(map.Init(3));
  for (int i = 0; i < passes; ++i) ElasticIteration(map);
  return map;
}

// A table of `rows` rows and `fields` float fields, cell (r, f) = r + f/4.
inline std::unique_ptr<TEDataSet> FloatTable(const std::string& name, int rows, int fields) {
  auto t = std::make_unique<TEDataSet>();
  t->Name = name;
  t->FileName = name;
  t->FieldCount = fields;
  t->RowCount = rows;
  for (int f = 0; f < fields; ++f) {
    t->FieldNames.push_back("f" + std::to_string(f));
    t->FieldTypes.push_back(ftFloat);
  }
  t->Cells.assign(static_cast<std::size_t>(rows), TArray1S(static_cast<std::size_t>(fields)));
  for (int r = 0; r < rows; ++r)
    for (int f = 0; f < fields; ++f)
      t->Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] = FormatCellNumber(r + f / 4.0);
  t->ComputeColWidths();
  t->ResetMarks();
  return t;
}

// Values (r, f) = r/10 - f/8 for a data set of `records` records and `d` fields.
inline void FillData(TData& data, int records, int d) {
  data.Dimension = d;
  data.RecordCount = records;
  data.Values.assign(static_cast<std::size_t>(records), TArray1D(static_cast<std::size_t>(d)));
  data.RecordRows.resize(static_cast<std::size_t>(records));
  data.FieldNames.clear();
  for (int f = 0; f < d; ++f) data.FieldNames.push_back("f" + std::to_string(f));
  for (int r = 0; r < records; ++r) {
    data.RecordRows[static_cast<std::size_t>(r)] = r;
    for (int f = 0; f < d; ++f) data.Values[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)] = r / 10.0 - f / 8.0;
  }
}

// Changes every file of a project of one script with one table, one data
// set and its maps: the script's name, a table cell, a value of the data set
// and a node of each map.
inline void ChangeEveryFile(TProject& project, const std::string& mark) {
  TScript& script = *project.Scripts[0];
  script.Name = "s" + mark;
  script.Tables[0]->Cells[0][0] = mark;
  TData& d = *script.DataSets[0];
  d.Values[0][0] += 0.5;
  for (auto& map : d.Maps) map->Grid->Nodes[0][0] += 1;
}

}  // namespace tessavo
