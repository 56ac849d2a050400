// Saving and reopening a project of one data set of records x 20 fields
// with a fitted 50 x 50 map: the project file, its table, data and map files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/io/table.h"
#include "../io/tablefiles.h"
#include "core/maps/elastic.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

using namespace tessavo;

namespace {

constexpr int kFields = 20;
constexpr int kGridSide = 50;

struct TBenchProject {
  TProject Project;
  std::filesystem::path Dir = std::filesystem::temp_directory_path() / "tessavo_project_bench";

  explicit TBenchProject(int rows) {
    std::filesystem::create_directories(Dir);
    // The key of the save journals goes there too, not into the user's
    // configuration.
    ::setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    auto t = bench::NumberTable(rows, kFields);
    TScript& script = Project.AddScript("bench");
    script.AddTable(std::move(t));
    script.UseFlags[0].assign(kFields, 1);
    script.SigFlags[0].assign(kFields, 1);
    TData& data = script.AddData("bench");
    data.BuildFromTable();
    data.Normalize();
    TMap& map = data.AddMap("bench");
    map.GridType = gtRectangular;
    map.NumRow = kGridSide;
    map.NumCol = kGridSide;
    map.NumDep = 1;
    map.Initialization = mMainComp;
    map.Size = 1;
    map.Init(3);
    ElasticIteration(map);
    Project.Name = "bench";
    Project.FullName = (Dir / "bench.tvp").string();
  }
};

void BM_SaveAndReopenProject(benchmark::State& state) {
  TBenchProject b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    b.Project.SaveToFile(b.Project.FullName);
    TProject read;
    Project = &read;
    if (!read.LoadFromFile(b.Project.FullName)) state.SkipWithError("reopening failed");
    Project = nullptr;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveAndReopenProject)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveProject(benchmark::State& state) {
  TBenchProject b(static_cast<int>(state.range(0)));
  for (auto _ : state) b.Project.SaveToFile(b.Project.FullName);
}
BENCHMARK(BM_SaveProject)->Arg(60000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
