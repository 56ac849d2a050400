// Shared pieces of the fuzz targets: inputs as files for the readers that
// take a file name, and the table checks common to every table source.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/comtypes.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"

namespace tessavo::fuzz {

// Inputs above this size are passed over: every reader handles a file of
// this size in well under a second, so one input never stalls the run.
inline constexpr std::size_t kMaxInput = 1u << 16;

// The per-process directory of the inputs, made on first use.
inline const std::filesystem::path& InputDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("tessavo_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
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

}  // namespace tessavo::fuzz
