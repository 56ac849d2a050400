// Building and normalising a data set of 10^6 records and 20 fields.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/model/dataset.h"
#include "core/numtext.h"
#include "core/model/project.h"

using namespace tessavo;

namespace {

constexpr int kRows = 1000000;
constexpr int kFields = 20;

// One script with a 10^6 x 20 table of short decimal texts (a few empty
// cells), every field used; field f gets the steps of the bits of f % 16.
TScript& BenchScript() {
  // Built once and shared by the three benchmarks, which all rebuild the data set from this same
  // table.
  static TScript* script = [] {
    auto* s = new TScript;
    auto t = std::make_unique<TEDataSet>();
    t->FieldCount = kFields;
    t->RowCount = kRows;
    for (int f = 0; f < kFields; ++f) t->FieldNames.push_back(std::string("f") += std::to_string(f));
    t->FieldTypes.assign(kFields, 6);
    t->Cells.resize(kRows);
    unsigned x = 12345;
    for (int r = 0; r < kRows; ++r) {
      t->Cells[r].resize(kFields);
      for (int f = 0; f < kFields; ++f) {
        // Same linear congruential step as the record generator; when x % 997 is 0 the cell keeps
        // its default empty text, otherwise x % 2000000 maps to [-1000, 999.999], e.g. 1500000
        // gives "500.000".
        x = x * 1103515245u + 12345u;
        if (x % 997 == 0) continue;  // an empty cell
        t->Cells[r][f] = FormatFixed(static_cast<double>(x % 2000000) / 1000.0 - 1000.0, 3);
      }
    }
    t->ResetMarks();
    s->AddTable(std::move(t));
    // Each transformation flag reads one bit of f: f = 13 (1101) sets log, hyperbolic tangent and
    // unit interval but not sigmoid; bit 4 is never read, so fields 16 to 19 repeat the flags of
    // fields 0 to 3.
    for (int f = 0; f < kFields; ++f) {
      s->UseFlags[0][f] = 1;
      s->LogFlags[0][f] = f & 1;
      s->SigFlags[0][f] = (f >> 1) & 1;
      s->HypTanFlags[0][f] = (f >> 2) & 1;
      s->UnitIntFlags[0][f] = (f >> 3) & 1;
    }
    s->AddData("bench");
    return s;
  }();
  return *script;
}

}  // namespace

static void BM_BuildFromTable(benchmark::State& state) {
  TData& d = *BenchScript().DataSets[0];
  for (auto _ : state) benchmark::DoNotOptimize(d.BuildFromTable());
  // Counts every table cell once per iteration, 2 x 10^7 per pass.
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}
BENCHMARK(BM_BuildFromTable)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Normalize(benchmark::State& state) {
  TData& d = *BenchScript().DataSets[0];
  for (auto _ : state) {
    // Only Normalize is timed; the rebuild outside the timer gives each pass freshly built values.
    state.PauseTiming();
    d.BuildFromTable();
    state.ResumeTiming();
    d.Normalize();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BuildAndNormalize(benchmark::State& state) {
  TData& d = *BenchScript().DataSets[0];
  for (auto _ : state) {
    d.BuildFromTable();
    d.Normalize();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kFields);
}
BENCHMARK(BM_BuildAndNormalize)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
