// Shared pieces of the fuzz targets: inputs as files for the readers that
// take a file name, the table checks common to every table source, and the
// data set that the data-set companions' readers load into.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <bit>
#include <filesystem>
#include <memory>
#include <string>

#include "core/comtypes.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/scene/scene.h"

namespace tessavo::fuzz {

// Inputs above this size are passed over: every reader handles a file of
// this size in well under a second, so one input never stalls the run.
inline constexpr std::size_t kMaxInput = 1u << 16;

// The per-process directory of the inputs, made on first use.
inline const std::filesystem::path& InputDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("tessavo_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    // The key of the save journals the targets' saves make is kept there
    // too, never in the user's configuration.
    ::setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    return d;
  }();
  return dir;
}

// Writes the bytes to the file `name` of the input directory; its path.
inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = (InputDir() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return path;
}

// The reads made of a keyword file: the string, number and integer matrices
// of section M in the size its first two values give, then a number and a
// line of section N. Answers false when a matrix came back with another row
// count than asked for.
inline bool ReadKeywordSections(TRWFile& f) {
  bool sized = true;
  if (f.FindSection("M")) {
    const int cols = f.ReadInteger();
    const int rows = f.ReadInteger();
    f.SkipLine();
    TArray2S s;
    TArray2D d;
    TArray2I n;
    f.ReadStringMatrix(cols, rows, s);
    sized = s.size() == static_cast<std::size_t>(rows);
    f.FindSection("M");
    f.ReadLine();
    f.ReadFloatMatrix(cols, rows, d);
    f.FindSection("M");
    f.ReadLine();
    f.ReadIntMatrix(cols, rows, n);
  }
  f.FindSection("N");
  (void)f.ReadNumber();
  (void)f.ReadLine();
  return sized;
}

// A table whose every field a failed load would have to leave alone.
inline TEDataSet SentinelTable() {
  TEDataSet t;
  t.FileName = "sentinel";
  t.Name = "sentinel.tvt";
  t.FieldCount = 1;
  t.RowCount = 1;
  t.FieldNames = {"x"};
  t.FieldTypes = {ftString};
  t.Cells = {{"cell"}};
  t.ComputeColWidths();
  t.ResetMarks();
  return t;
}

inline bool SameTable(const TEDataSet& a, const TEDataSet& b) {
  return a.FileName == b.FileName && a.Name == b.Name && a.Kind == b.Kind && a.RowCount == b.RowCount &&
         a.FieldCount == b.FieldCount && a.FieldNames == b.FieldNames && a.FieldTypes == b.FieldTypes &&
         a.ColWidths == b.ColWidths && a.Cells == b.Cells && a.Marks == b.Marks;
}

// Loads the file into a table. A failed load must leave the table as it was;
// a table that loads must keep its invariants, and save, reload and save
// again to the same bytes.
inline void CheckTableLoad(const std::string& path, int kind) {
  TEDataSet t = SentinelTable();
  try {
    t.LoadFromFile(path, kind);
  } catch (const TessavoError&) {
    if (!SameTable(t, SentinelTable())) __builtin_trap();
    return;
  }
  const size_t fields = static_cast<size_t>(t.FieldCount);
  if (t.FieldCount < 0 || t.RowCount < 0 || t.FieldNames.size() != fields || t.FieldTypes.size() != fields ||
      t.ColWidths.size() != fields || t.Cells.size() != static_cast<size_t>(t.RowCount) ||
      t.Marks.size() != static_cast<size_t>(t.RowCount))
    __builtin_trap();
  for (const TArray1S& row : t.Cells)
    if (row.size() != fields) __builtin_trap();
  // Saving makes texts fit the file (types other than those of table files
  // change to the nearest type word, line breaks become blanks); from the
  // first reload on, a save and reload must change nothing.
  const std::string a = (InputDir() / "saved.tvt").string();
  t.SaveToFile(a);
  TEDataSet r;
  r.LoadFromFile(a, tkTableFile);
  r.SaveToFile(a);
  const std::string once = ReadFileBytes(a);
  TEDataSet r2;
  r2.LoadFromFile(a, tkTableFile);
  if (r2.Cells != r.Cells || r2.FieldNames != r.FieldNames || r2.FieldTypes != r.FieldTypes) __builtin_trap();
  r2.SaveToFile(a);
  if (ReadFileBytes(a) != once) __builtin_trap();
}

// A script with one table (x float, name string, n integer; three rows) and
// a data set "d" on it with two fields, two records, a selection, a
// colour-and-size set and a sphere "A": everything a failed load of a data,
// colour-and-size or objects file must leave as it was.
struct TDataSentinel {
  TScript Script;
  TEDataSet* Table = nullptr;
  TData* Data = nullptr;

  TDataSentinel() {
    auto t = std::make_unique<TEDataSet>();
    t->Name = "t.tvt";
    t->FieldNames = {"x", "name", "n"};
    t->FieldTypes = {ftFloat, ftString, ftInteger};
    t->FieldCount = 3;
    t->Cells = {{"1", "a", "2"}, {"3", "b", "4"}, {"5", "c", ""}};
    t->RowCount = 3;
    t->ComputeColWidths();
    t->ResetMarks();
    Table = &Script.AddTable(std::move(t));
    Script.UseFlags[0] = {1, 0, 1};
    Data = &Script.AddData("d");
    TData& d = *Data;
    d.UseFlags = {1, 0, 1};
    d.Dimension = 2;
    d.RecordCount = 2;
    d.FieldNames = {"x", "n"};
    d.LogFlags = d.HypTanFlags = d.UnitIntFlags = d.SigFlags = {0, 0};
    d.Values = {{1, 2}, {3, 4}};
    d.RecordRows = {0, 1};
    d.NormStatLow = {{1, 2}, {1, 1}, {1, 2}, {1, 2}};
    d.NormStatHigh = {{3, 4}, {2, 3}, {3, 4}, {3, 4}};
    d.SelRecords = {1};
    d.SelColors = {255};
    d.SelSizes = {3};
    d.ColorSizeSets = {Table->Marks};
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("A", TArray1D{1, 2}, 0.5, 0xFF));
  }

  // The state as text with every double by its bits.
  std::string State() const {
    const TData& d = *Data;
    std::string s = d.Name + "|" + std::to_string(d.Dimension) + "|" + std::to_string(d.RecordCount) + "|" +
                    std::to_string(d.ExcludeGaps) + "|" + std::to_string(d.MapCount()) + "|";
    auto ints = [&s](const auto& v) {
      for (auto x : v) s += std::to_string(x) + ",";
      s += "|";
    };
    auto doubles = [&s](const TArray2D& m) {
      for (const TArray1D& row : m)
        for (double x : row) s += std::to_string(std::bit_cast<std::uint64_t>(x)) + ",";
      s += "|";
    };
    for (const std::string& name : d.FieldNames) s += name + ",";
    for (const TArray1B* f : {&d.UseFlags, &d.LogFlags, &d.HypTanFlags, &d.UnitIntFlags, &d.SigFlags}) ints(*f);
    doubles(d.Values);
    doubles(d.NormStatLow);
    doubles(d.NormStatHigh);
    ints(d.RecordRows);
    ints(d.SelRecords);
    ints(d.SelColors);
    ints(d.SelSizes);
    for (const TArray2I& set : d.ColorSizeSets)
      for (const TArray1I& row : set) ints(row);
    for (const auto& o : d.Objects) {
      s += o->Name + ":" + std::to_string(o->Kind) + ":" + std::to_string(o->Color) + ":";
      doubles(o->Geometry);
    }
    for (const TArray1I& row : Table->Marks) ints(row);
    for (const TArray2B* lists : {&Script.UseFlags, &Script.LogFlags, &Script.HypTanFlags, &Script.UnitIntFlags,
                                  &Script.SigFlags})
      for (const TArray1B& row : *lists) ints(row);
    return s;
  }
};

// True when the data set keeps the invariants every reader must leave:
// Values RecordCount x Dimension, one record row per record inside the
// table, the field lists Dimension long, Dimension use flags set, four
// statistics rows, point marks of eight entries.
inline bool DataSetConsistent(const TData& d) {
  const std::size_t dim = static_cast<std::size_t>(d.Dimension), n = static_cast<std::size_t>(d.RecordCount);
  if (d.Dimension < 0 || d.RecordCount < 0 || d.Values.size() != n || d.RecordRows.size() != n ||
      d.FieldNames.size() != dim || d.LogFlags.size() != dim || d.HypTanFlags.size() != dim ||
      d.UnitIntFlags.size() != dim || d.SigFlags.size() != dim || d.NormStatLow.size() != 4 ||
      d.NormStatHigh.size() != 4)
    return false;
  std::size_t used = 0;
  for (std::uint8_t u : d.UseFlags) used += u != 0;
  // A table that lost a used field since the file was written leaves fewer
  // used fields than data fields, never more.
  if (used > dim || (d.Table && d.UseFlags.size() != static_cast<std::size_t>(d.Table->FieldCount))) return false;
  for (const TArray1D& row : d.Values)
    if (row.size() != dim) return false;
  for (std::size_t s = 0; s < 4; ++s)
    if (d.NormStatLow[s].size() != dim || d.NormStatHigh[s].size() != dim) return false;
  for (std::int32_t r : d.RecordRows)
    if (r < 0 || (d.Table && r >= d.Table->RowCount)) return false;
  if (d.Table)
    for (const TArray1I& mark : d.Table->Marks)
      if (mark.size() != static_cast<std::size_t>(TPointMark::kSize)) return false;
  return true;
}

}  // namespace tessavo::fuzz
