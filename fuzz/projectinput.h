// What the project-file fuzz target and its regression test share: the
// files of a small saved project for the inputs to name, and the check of
// one input.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/files/projectfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/grids/grids.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

namespace tessavo::fuzz {

namespace fs = std::filesystem;

// Gives the map a grid with nodes at fixed places.
inline void SeedGrid(TMap& map, int rows, int cols) {
  map.GridType = gtRectangular;
  map.Grid = CreateGrid(gtRectangular);
  map.Grid->NumRow = rows;
  map.Grid->NumCol = cols;
  map.Grid->GridDimension = GridDimensionFor(gtRectangular, cols, 1);
  map.Grid->Dimension = map.Data->Dimension;
  map.Grid->MakeGrid();
  for (std::size_t i = 0; i < map.Grid->Nodes.size(); ++i)
    for (std::size_t c = 0; c < map.Grid->Nodes[i].size(); ++c)
      map.Grid->Nodes[i][c] = static_cast<double>(i) / 4 - static_cast<double>(c);
  map.Grid->BuildElasticMatrices();
}

// Writes the files of a small saved project into dir: seed.tvp with
// iris.tvt, iris.tvd, first.tvm and second.tvm.
inline void WriteSeedProject(const fs::path& dir) {
  {
    TProject p;
    TScript& s = p.AddScript("Script1");
    auto t = std::make_unique<TEDataSet>();
    t->Name = "iris.tvt";
    t->FieldCount = 3;
    t->RowCount = 6;
    t->FieldNames = {"a", "b", "c"};
    t->FieldTypes = {ftFloat, ftFloat, ftFloat};
    t->Cells.assign(6, TArray1S(3));
    for (std::size_t r = 0; r < 6; ++r)
      for (std::size_t f = 0; f < 3; ++f) t->Cells[r][f] = std::to_string(r * (f + 1) % 5) + ".5";
    t->ComputeColWidths();
    t->ResetMarks();
    s.AddTable(std::move(t));
    s.UseFlags[0].assign(3, 1);
    TData& d = s.AddData("iris");
    if (!d.BuildFromTable()) throw TessavoError("The seed data set cannot be built.");
    d.Normalize();
    SeedGrid(d.AddMap("first"), 3, 3);
    SeedGrid(d.AddMap("second"), 4, 1);
    p.Name = "seed";
    p.SaveToFile((dir / "seed.tvp").string());
  }
  GetCurrentObjects();
}

inline std::map<std::string, std::string> FolderFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

// Reads the project file at path, in a folder that holds WriteSeedProject's
// files, and checks it: a read that fails must leave the project empty; a
// project that reads must save into work/out1, read back from there and save
// into work/out2 to the same files. False when a check fails.
inline bool CheckProjectLoad(const std::string& path, const fs::path& work) {
  TProject read;
  read.Name = "sentinel";
  Project = &read;
  std::string error;
  bool ok = true;
  if (!read.LoadFromFile(path, nullptr, &error)) {
    ok = read.ScriptCount() == 0 && read.Name == "sentinel" && CurScript == nullptr && CurMap == nullptr;
  } else {
    const fs::path out1 = work / "out1", out2 = work / "out2";
    for (const fs::path& dir : {out1, out2}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    read.FullName = "p";
    read.SaveToFile((out1 / "p.tvp").string());
    TProject again;
    Project = &again;
    ok = again.LoadFromFile((out1 / "p.tvp").string(), nullptr, &error);
    if (ok) {
      again.FullName = "p";
      again.SaveToFile((out2 / "p.tvp").string());
      ok = FolderFiles(out1) == FolderFiles(out2);
    }
  }
  Project = nullptr;
  GetCurrentObjects();
  return ok;
}

}  // namespace tessavo::fuzz
