// A script with one small typed table and a data set on it, filled by hand,
// for the tests of the data set's files and companions; and a guard that
// makes a directory the current one for a test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/io/table.h"

namespace tessavo {

// Makes Dir the current directory while it lives.
class CurrentDirGuard {
public:
  explicit CurrentDirGuard(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirGuard() { std::filesystem::current_path(old_); }
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

private:
  std::filesystem::path old_;
};

// Table "t.tvt": fields x (float), name (string), n (integer); three rows,
// row 1 with size 6 and a red fill; the script's flags match the data set.
// Data set "d" uses x and n:
//   x: (-1;1) scaling and standard deviation; n: no step
//   values {-1, 5}, {0.25, missing}, {0.123456789, 7}, record rows 0 1 2
//   NORMSTAT x: 1 3 | 1e-7 2 | -1 1 | -1 1;  n: 5 7 | 1 6 | 5 7 | 5 7
struct DataSetFixture {
  TScript Script;
  TEDataSet* Table = nullptr;
  TData* Data = nullptr;

  DataSetFixture() {
    auto t = std::make_unique<TEDataSet>();
    t->Name = "t.tvt";
    t->FieldNames = {"x", "name", "n"};
    t->FieldTypes = {ftFloat, ftString, ftInteger};
    t->FieldCount = 3;
    t->Cells = {{"-1", "a", "5"}, {"0.25", "b", ""}, {"0.123456789", "c", "7"}};
    t->RowCount = 3;
    t->ComputeColWidths();
    t->ResetMarks();
    t->Marks[1][TPointMark::Size] = 6;
    t->Marks[1][TPointMark::FillColor] = 0x0000FF;
    Table = &Script.AddTable(std::move(t));
    Script.UseFlags[0] = {1, 0, 1};
    Script.SigFlags[0] = {1, 0, 0};
    Script.UnitIntFlags[0] = {1, 0, 0};
    Data = &Script.AddData("d");
    TData& d = *Data;
    d.UseFlags = {1, 0, 1};
    d.Dimension = 2;
    d.RecordCount = 3;
    d.FieldNames = {"x", "n"};
    d.LogFlags = {0, 0};
    d.HypTanFlags = {0, 0};
    d.UnitIntFlags = {1, 0};
    d.SigFlags = {1, 0};
    d.Values = {{-1, 5}, {0.25, MissingValue()}, {0.123456789, 7}};
    d.RecordRows = {0, 1, 2};
    d.NormStatLow = {{1, 5}, {1e-7, 1}, {-1, 5}, {-1, 5}};
    d.NormStatHigh = {{3, 7}, {2, 6}, {1, 7}, {1, 7}};
  }
};

}  // namespace tessavo
