// Loading and saving large tables: plain data files and keyword table files
// of rows x 20 fields (numbers, integers, dates, texts).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/io/table.h"
#include "core/io/textio.h"

using namespace tessavo;

namespace {

constexpr int kFields = 20;

std::filesystem::path BenchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "tessavo_table_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// A .dat file of `rows` records, made once per row count.
std::string DataFile(int rows) {
  static std::map<int, std::string> made;
  if (auto it = made.find(rows); it != made.end()) return it->second;
  std::string text = std::to_string(kFields) + " " + std::to_string(rows) + "\r\n";
  for (int f = 0; f < kFields; ++f) {
    const char* type = f % 5 == 3 ? "STRING" : f % 5 == 4 ? "INTEGER" : "FLOAT";
    text.append("f").append(std::to_string(f)).append(" ").append(type).append("\r\n");
  }
  unsigned state = 12345;
  for (int r = 0; r < rows; ++r) {
    for (int f = 0; f < kFields; ++f) {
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
  std::string name = "t";
  name.append(std::to_string(rows)).append(".dat");
  const std::string path = (BenchDir() / name).string();
  WriteFileAtomic(path, text);
  return made[rows] = path;
}

std::string TableFile(int rows) {
  static std::map<int, std::string> made;
  if (auto it = made.find(rows); it != made.end()) return it->second;
  TEDataSet t;
  t.LoadFromFile(DataFile(rows), tkDataFile);
  const std::string path = (BenchDir() / t.Name).string();
  t.SaveToFile(path);
  return made[rows] = path;
}

void BM_Load(benchmark::State& state, int kind) {
  const int rows = static_cast<int>(state.range(0));
  const std::string path = kind == tkDataFile ? DataFile(rows) : TableFile(rows);
  for (auto _ : state) {
    TEDataSet t;
    t.LoadFromFile(path, kind);
    benchmark::DoNotOptimize(t.Cells.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveTableFile(benchmark::State& state) {
  TEDataSet t;
  t.LoadFromFile(DataFile(static_cast<int>(state.range(0))), tkDataFile);
  const std::string path = (BenchDir() / "saved.tvt").string();
  for (auto _ : state) t.SaveToFile(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Load, DataFile, tkDataFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(BM_Load, TableFile, tkTableFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SaveTableFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchDir());  // the files take hundreds of megabytes
  return 0;
}
