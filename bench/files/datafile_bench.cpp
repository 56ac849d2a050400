// Saving and loading the data file of a normalised data set of records x 10
// fields (standardised, so every value needs its full digits).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/io/table.h"
#include "../io/tablefiles.h"

using namespace tessavo;

namespace {

// Number of fields in each row of the generated table.
constexpr int kFields = 10;

// Data points at the data set that Script.AddData returned a reference to, so it is used only
// while this object lives.
struct TBenchData {
  TScript Script;
  TData* Data = nullptr;

  explicit TBenchData(int rows) {
    auto t = bench::NumberTable(rows, kFields);
    Script.AddTable(std::move(t));
    // Index 0 is the table just added; all ten of its fields get both flags set to 1.
    Script.UseFlags[0].assign(kFields, 1);
    Script.SigFlags[0].assign(kFields, 1);
    Data = &Script.AddData("bench");
    Data->BuildFromTable();
    Data->Normalize();
  }
};

// Changes the whole process's working directory, so each later SaveToFile("bench") and
// LoadFromFile("bench") works in the temporary folder, which is left in place afterwards.
void InBenchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "tessavo_datafile_bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
}

void BM_SaveDataFile(benchmark::State& state) {
  InBenchDir();
  TBenchData b(static_cast<int>(state.range(0)));
  // Every iteration overwrites the same file.
  for (auto _ : state) b.Data->SaveToFile("bench");
  // Items counted are rows: iterations times range(0).
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveDataFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDataFile(benchmark::State& state) {
  InBenchDir();
  TBenchData b(static_cast<int>(state.range(0)));
  // Saved once before timing so that each load finds a file.
  b.Data->SaveToFile("bench");
  for (auto _ : state) {
    // A failed load marks the run as errored, not just slower.
    if (!b.Data->LoadFromFile("bench")) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDataFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
