// Selecting, adding to and toggling the selection of 10^6 records: each call
// is linear in the records given and the selection.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/model/dataset.h"
#include "core/model/project.h"

using namespace tessavo;

namespace {

constexpr int kRecords = 1000000;

// A data set of kRecords records on a one-row table.
struct Bench {
  TScript Script;
  TData* Data = nullptr;
  TArray1I All, Half;
  Bench() {
    auto t = std::make_unique<TEDataSet>();
    t->FieldCount = 1;
    t->RowCount = 1;
    t->FieldNames = {"f"};
    t->FieldTypes = {6};
    t->Cells.resize(1);
    t->Cells[0].resize(1);
    t->ResetMarks();
    Script.AddTable(std::move(t));
    Data = &Script.AddData("bench");
    Data->RecordCount = kRecords;
    Data->Dimension = 1;
    Data->Values.assign(kRecords, {0.0});
    Data->RecordRows.assign(kRecords, 0);
    All.resize(kRecords);
    for (int i = 0; i < kRecords; ++i) All[static_cast<std::size_t>(i)] = kRecords - 1 - i;
    for (int i = 0; i < kRecords; i += 2) Half.push_back(i);
  }
};

Bench& Shared() {
  static Bench* b = new Bench;
  return *b;
}

// Every record on, then off again.
void BM_ToggleAllOnAndOff(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    b.Data->SelectRecords(b.All, 0x00FF00, 3, smToggle);
    b.Data->SelectRecords(b.All, 0x00FF00, 3, smToggle);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kRecords);
}
BENCHMARK(BM_ToggleAllOnAndOff)->Unit(benchmark::kMillisecond);

// Half the records selected, all of them added (the other half appended).
void BM_AddAllToHalf(benchmark::State& state) {
  Bench& b = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    b.Data->ClearSelection();
    b.Data->SelectRecords(b.Half, 0x00FF00, 3, smAdd);
    state.ResumeTiming();
    b.Data->SelectRecords(b.All, 0x0000FF, 5, smAdd);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AddAllToHalf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
