// Field conditions over a table of 10^6 rows: two conditions joined by AND
// and by OR on a float, an integer, a string and a date field.
#include <benchmark/benchmark.h>

#include <string>

#include "core/numtext.h"
#include "core/io/table.h"

using namespace tessavo;

namespace {

// Rows of a float (with a gap in every 50th row), an integer, a string and
// a date field.
const TEDataSet& Table() {
  static const TEDataSet table = [] {
    TEDataSet t;
    const int rows = 1000000;
    t.FieldNames = {"x", "n", "name", "day"};
    t.FieldTypes = {ftFloat, ftInteger, ftString, ftDate};
    t.FieldCount = 4;
    TArray2S cells;
    cells.reserve(rows);
    static const char* const kNames[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    for (int r = 0; r < rows; ++r) {
      const double x = ((static_cast<long long>(r) * 7919) % 100000) / 1000.0;
      cells.push_back({r % 50 == 0 ? std::string() : FormatFixed(x, 3, 10), std::to_string(r % 1000),
                       std::string(kNames[r % 5]) + std::to_string(r % 97),
                       "20" + std::to_string(10 + r % 10) + "-0" + std::to_string(1 + r % 9) + "-15"});
    }
    t.Cells = cells;
    t.RowCount = rows;
    t.ResetMarks();
    return t;
  }();
  return table;
}

void BM_FindRows(benchmark::State& state, const char* field1, const char* field2, const char* value1,
                 const char* value2, int cond1, int cond2, bool andFlag) {
  const TEDataSet& t = Table();
  TArray1I rows;
  for (auto _ : state) {
    t.FindRows(field1, field2, value1, value2, cond1, cond2, andFlag, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["found"] = static_cast<double>(rows.size());
  state.SetItemsProcessed(state.iterations() * t.RowCount);
}

}  // namespace

BENCHMARK_CAPTURE(BM_FindRows, FloatAndInteger, "x", "n", "50", "500", cnLess, cnGreaterEqual, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindRows, StringOrFloat, "name", "x", "gamma1", "90", cnContains, cnGreater, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindRows, DateAndString, "day", "name", "2015-01-01", "beta", cnGreaterEqual, cnGreater, true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
