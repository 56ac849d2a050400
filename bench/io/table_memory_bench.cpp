// Peak resident memory of loading a 10^6 x 20 table. Each measurement runs in
// a child process of its own (this program started again with --load), so
// that the peak belongs to the load alone and not to the making of the file.
//   table_memory_bench
// Counters: peak_MiB (the child's highest resident size), held_MiB (resident
// size once the table is loaded), load_s (the load alone). The StringMatrix
// variant holds the same cells as one string per cell, for comparison.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "tablefiles.h"

using namespace tessavo;

namespace {

constexpr int kRows = 1000000;

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key) + 1));
  return -1;
}

// The child: loads and prints "peak held seconds".
int LoadOnly(const char* path, const char* how) {
  const auto start = std::chrono::steady_clock::now();
  TEDataSet t;
  TArray2S strings;
  if (std::strcmp(how, "strings") == 0) {
    TRWFile rw;
    rw.OpenRead(path);
    const int fields = rw.ReadInteger(), rows = rw.ReadInteger();
    rw.SkipLine();
    TArray2S names;
    rw.ReadStringMatrix(2, fields, names);
    rw.ReadStringMatrix(fields, rows, strings);
    rw.Close();
    t.RowCount = rows;
    t.ResetMarks();
  } else {
    t.LoadFromFile(path, std::atoi(how));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld %ld %.6f\n", StatusKiB("VmHWM:"), StatusKiB("VmRSS:"), seconds);
  return 0;
}

void Measure(benchmark::State& state, const std::string& path, const char* how) {
  double peak = 0, held = 0, seconds = 0;
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl("/proc/self/exe", "table_memory_bench", "--load", path.c_str(), how, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buf[256] = {};
    const ssize_t got = ::read(out[0], buf, sizeof buf - 1);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long p = 0, h = 0;
    double s = 0;
    if (got <= 0 || std::sscanf(buf, "%ld %ld %lf", &p, &h, &s) != 3 || !WIFEXITED(status) || WEXITSTATUS(status)) {
      state.SkipWithError("the loading process failed");
      return;
    }
    peak = p / 1024.0;
    held = h / 1024.0;
    seconds = s;
  }
  state.counters["peak_MiB"] = peak;
  state.counters["held_MiB"] = held;
  state.counters["load_s"] = seconds;
}

void BM_LoadPeak_DataFile(benchmark::State& state) { Measure(state, bench::DataFile(kRows), "2"); }
void BM_LoadPeak_TableFile(benchmark::State& state) { Measure(state, bench::TableFile(kRows), "1"); }
void BM_LoadPeak_StringMatrix(benchmark::State& state) { Measure(state, bench::DataFile(kRows), "strings"); }

BENCHMARK(BM_LoadPeak_DataFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPeak_TableFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPeak_StringMatrix)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--load") == 0) return LoadOnly(argv[2], argv[3]);
  return bench::RunTableBenchmarks(argc, argv);
}
