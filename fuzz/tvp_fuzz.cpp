// Project file reading of arbitrary texts, in a folder that holds the files
// of a small saved project (a table, a data set and two maps). A read that
// fails must leave the project empty; a project that reads must save, read
// and save again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/io/projectfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/maps/grids.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "fuzzinput.h"

namespace {

namespace fs = std::filesystem;
using namespace tessavo;

// Gives the map a grid with nodes at fixed places.
void Grid(TMap& map, int rows, int cols) {
  map.GridType = gtRectangular;
  map.Grid = CreateGrid(gtRectangular);
  map.Grid->NumRow = rows;
  map.Grid->NumCol = cols;
  map.Grid->GridDimension = GridDimensionFor(gtRectangular, cols, 1);
  map.Grid->Dimension = map.Data->Dimension;
  map.Grid->MakeGrid();
  for (std::size_t i = 0; i < map.Grid->Nodes.size(); ++i)
    for (std::size_t c = 0; c < map.Grid->Nodes[i].size(); ++c) map.Grid->Nodes[i][c] = i / 4.0 - c;
  map.Grid->BuildElasticMatrices();
}

// Writes the companion files once: iris.tvt, iris.tvd, first.tvm, second.tvm.
void WriteCompanions() {
  static const bool written = [] {
    TProject p;
    TScript& s = p.AddScript("Script1");
    auto t = std::make_unique<TEDataSet>();
    t->Name = "iris.tvt";
    t->FieldCount = 3;
    t->RowCount = 6;
    t->FieldNames = {"a", "b", "c"};
    t->FieldTypes = {ftFloat, ftFloat, ftFloat};
    t->Cells.assign(6, TArray1S(3));
    for (int r = 0; r < 6; ++r)
      for (int f = 0; f < 3; ++f) t->Cells[r][f] = std::to_string(r * (f + 1) % 5) + ".5";
    t->ComputeColWidths();
    t->ResetMarks();
    s.AddTable(std::move(t));
    s.UseFlags[0].assign(3, 1);
    TData& d = s.AddData("iris");
    if (!d.BuildFromTable()) __builtin_trap();
    d.Normalize();
    Grid(d.AddMap("first"), 3, 3);
    Grid(d.AddMap("second"), 4, 1);
    p.Name = "seed";
    p.SaveToFile((fuzz::InputDir() / "seed.tvp").string());
    return true;
  }();
  (void)written;
}

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  WriteCompanions();
  const std::string path = fuzz::WriteInput("in.tvp", bytes, size);
  TProject read;
  read.Name = "sentinel";
  Project = &read;
  std::string error;
  if (!read.LoadFromFile(path, nullptr, &error)) {
    if (read.ScriptCount() != 0 || read.Name != "sentinel" || CurScript != nullptr || CurMap != nullptr)
      __builtin_trap();
    Project = nullptr;
    return 0;
  }
  // Saved, read and saved again, the files do not change.
  const fs::path out1 = fuzz::InputDir() / "out1", out2 = fuzz::InputDir() / "out2";
  for (const fs::path& dir : {out1, out2}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  read.FullName = "p";
  read.SaveToFile((out1 / "p.tvp").string());
  TProject again;
  Project = &again;
  if (!again.LoadFromFile((out1 / "p.tvp").string(), nullptr, &error)) __builtin_trap();
  again.FullName = "p";
  again.SaveToFile((out2 / "p.tvp").string());
  if (Files(out1) != Files(out2)) __builtin_trap();
  Project = nullptr;
  return 0;
}
