// The plain data files and table files of the table benchmarks: rows x 20
// fields (numbers with 2 % empty cells, integers, quoted texts), written once
// per row count into a temporary folder.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/io/table.h"
#include "core/io/textio.h"

namespace tessavo::bench {

constexpr int kTableFields = 20;

// A table "bench.tvt" in memory of `rows` x `fields` float cells with three
// decimals (0.000 to 99.999) from a fixed sequence, marks reset.
inline std::unique_ptr<TEDataSet> NumberTable(int rows, int fields) {
  auto t = std::make_unique<TEDataSet>();
  t->Name = "bench.tvt";
  t->FieldCount = fields;
  for (int f = 0; f < fields; ++f) t->FieldNames.push_back("f" + std::to_string(f));
  t->FieldTypes.assign(static_cast<std::size_t>(fields), ftFloat);
  unsigned state = 12345;
  TArray2S cells(static_cast<std::size_t>(rows), TArray1S(static_cast<std::size_t>(fields)));
  for (auto& row : cells)
    for (auto& cell : row) {
      state = state * 1103515245u + 12345u;
      const unsigned v = (state >> 8) % 100000;
      cell = std::to_string(v / 1000) + "." + std::to_string(v % 1000);
    }
  t->Cells = cells;
  t->RowCount = rows;
  t->ComputeColWidths();
  t->ResetMarks();
  return t;
}

inline std::filesystem::path TableBenchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "tessavo_table_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// A .dat file of `rows` records.
inline std::string DataFile(int rows) {
  static std::map<int, std::string> made;
  if (auto it = made.find(rows); it != made.end()) return it->second;
  std::string name = "t";
  name.append(std::to_string(rows)).append(".dat");
  const std::string path = (TableBenchDir() / name).string();
  std::string text = std::to_string(kTableFields) + " " + std::to_string(rows) + "\r\n";
  for (int f = 0; f < kTableFields; ++f) {
    const char* type = f % 5 == 3 ? "STRING" : f % 5 == 4 ? "INTEGER" : "FLOAT";
    text.append("f").append(std::to_string(f)).append(" ").append(type).append("\r\n");
  }
  unsigned state = 12345;
  for (int r = 0; r < rows; ++r) {
    for (int f = 0; f < kTableFields; ++f) {
      state = state * 1103515245u + 12345u;
      const unsigned v = (state >> 8) % 100000;
      if (f % 5 == 3) text.append("\"name ").append(std::to_string(v % 977)).append("\"");
      else if (f % 5 == 4) text.append(std::to_string(v));
      else if (v % 50 == 0) text.append("@");
      else text.append(std::to_string(v / 1000)).append(".").append(std::to_string(v % 1000));
      text += ' ';
    }
    text += "\r\n";
  }
  WriteFileAtomic(path, text);
  return made[rows] = path;
}

// The same table saved as a keyword table file.
inline std::string TableFile(int rows) {
  static std::map<int, std::string> made;
  if (auto it = made.find(rows); it != made.end()) return it->second;
  TEDataSet t;
  t.LoadFromFile(DataFile(rows), tkDataFile);
  const std::string path = (TableBenchDir() / t.Name).string();
  t.SaveToFile(path);
  return made[rows] = path;
}

// Runs the registered benchmarks, then removes the files (they take hundreds
// of megabytes).
inline int RunTableBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(TableBenchDir());
  return 0;
}

}  // namespace tessavo::bench
