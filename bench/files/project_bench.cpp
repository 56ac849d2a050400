// Saving and reopening a project of one data set of records x 20 fields
// with a fitted 50 x 50 map: the project file, its table, data and map files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

// A received folder: 16,000 empty files named like the temporary files of
// saves under way (process 1, which never ends, so none is removed) and 200
// sparse files of 16 MiB named like save journals, beside a project of 1,000
// records. Arg 0 opens (or saves) the project without them, 1 among them.
void PlantReceivedFiles(const std::filesystem::path& dir) {
  char name[96];
  for (int i = 0; i < 16000; ++i) {
    std::snprintf(name, sizeof name, ".f%05d.tvt.~1.%016x.tmp", i, i);
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  for (int i = 0; i < 200; ++i) {
    std::snprintf(name, sizeof name, ".j%03d.tvp.~1.%016x.journal", i, i);
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (::ftruncate(fd, off_t{16} << 20) != 0) std::perror("ftruncate");
      ::close(fd);
    }
  }
}

void BM_OpenAmongPlantedFiles(benchmark::State& state) {
  TBenchProject b(1000);
  b.Project.SaveToFile(b.Project.FullName);
  if (state.range(0) != 0) PlantReceivedFiles(b.Dir);
  for (auto _ : state) {
    TProject read;
    Project = &read;
    if (!read.LoadFromFile(b.Project.FullName)) state.SkipWithError("the open failed");
    Project = nullptr;
  }
  std::filesystem::remove_all(b.Dir);
}
BENCHMARK(BM_OpenAmongPlantedFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveAmongPlantedFiles(benchmark::State& state) {
  TBenchProject b(1000);
  if (state.range(0) != 0) PlantReceivedFiles(b.Dir);
  for (auto _ : state) b.Project.SaveToFile(b.Project.FullName);
  std::filesystem::remove_all(b.Dir);
}
BENCHMARK(BM_SaveAmongPlantedFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
