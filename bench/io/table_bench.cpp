// Loading and saving large tables: plain data files and keyword table files
// of rows x 20 fields (numbers, integers, dates, texts).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/io/table.h"
#include "tablefiles.h"

using namespace tessavo;

namespace {

using bench::DataFile;
using bench::TableFile;

// kind picks the source: tkDataFile loads the plain data file, any other value the table file;
// both are written before the timed loop.
void BM_Load(benchmark::State& state, int kind) {
  const int rows = static_cast<int>(state.range(0));
  const std::string path = kind == tkDataFile ? DataFile(rows) : TableFile(rows);
  for (auto _ : state) {
    TEDataSet t;
    t.LoadFromFile(path, kind);
    benchmark::DoNotOptimize(t.Cells.size());
  }
  // Counting rows as items reports rows loaded per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveTableFile(benchmark::State& state) {
  TEDataSet t;
  t.LoadFromFile(DataFile(static_cast<int>(state.range(0))), tkDataFile);
  // Every iteration overwrites this one file; RunTableBenchmarks removes the folder afterwards.
  const std::string path = (bench::TableBenchDir() / "saved.tvt").string();
  for (auto _ : state) t.SaveToFile(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The arguments are row counts; MinTime 0.5 s lets the million-row cases run more than once.
BENCHMARK_CAPTURE(BM_Load, DataFile, tkDataFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(BM_Load, TableFile, tkTableFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SaveTableFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
  return bench::RunTableBenchmarks(argc, argv);
}
