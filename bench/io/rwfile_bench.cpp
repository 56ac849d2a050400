// Reading a large keyword file: a data-set-like file of 200000 records of 20
// fields (about 60 MB), read from disk, its sections found and its value
// matrix converted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/comtypes.h"
#include "core/numtext.h"
#include "core/io/rwfile.h"
#include "core/io/textio.h"

using namespace tessavo;

namespace {

constexpr int kRows = 200000;
constexpr int kCols = 20;

// Builds the file once per process through a function-local static initialised by a lambda, so
// every benchmark and main share one path; the process id in the name keeps concurrent runs from
// sharing a file.
const std::string& BigFile() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / ("tessavo_rwfile_bench_" + std::to_string(::getpid()) + ".tvd"))
            .string();
    // Each section starts with a "# NAME" line and lines end in CRLF; XCOUNT holds the row count
    // and COORDCOUNT the column count that the reader later passes to ReadFloatMatrix.
    std::string text = "# XCOUNT\r\n" + std::to_string(kRows) + "\r\n\r\n# COORDCOUNT\r\n" + std::to_string(kCols) +
                       "\r\n\r\n# DATAVALUES\r\n";
    // 16 characters per cell (a 15-wide field plus a space): 200000 * 20 * 16 = 64,000,000, plus
    // 1000 for the headers and the index line.
    text.reserve(static_cast<size_t>(kRows) * kCols * 16 + 1000);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        // Nan is padded to the same width of 15; for example r=0, c=0 gives Nan, while r=1, c=2
        // gives (31 + 14) % 1000 / 7.0 = 45 / 7, about 6.428571.
        text += (r + c) % 37 == 0 ? std::string("            Nan") : FormatFixed((r * 31 + c * 7) % 1000 / 7.0, 6, 15);
        text += ' ';
      }
      text += "\r\n";
    }
    text += "\r\n# NUMXI\r\n";
    for (int r = 0; r < kRows; ++r) text += std::to_string(r) + ' ';
    text += "\r\n";
    WriteFileAtomic(p, text);
    return p;
  }();
  return path;
}

void BM_ReadDataFile(benchmark::State& state) {
  const std::string& path = BigFile();
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    TRWFile f;
    f.OpenRead(path);
    f.FindSection("XCOUNT");
    const int rows = f.ReadInteger();
    f.FindSection("COORDCOUNT");
    const int cols = f.ReadInteger();
    TArray2D values;
    f.FindSection("DATAVALUES");
    f.ReadFloatMatrix(cols, rows, values);
    TArray2I index;
    f.FindSection("NUMXI");
    f.ReadIntMatrix(rows, 1, index);
    f.Close();
    benchmark::DoNotOptimize(values.data());
  }
  // Each iteration reads the whole file, so its size gives the reported throughput.
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

void BM_FindSection(benchmark::State& state) {
  TRWFile f;
  f.OpenRead(BigFile());
  // The file stays open across iterations, so only the search for the last section is timed.
  for (auto _ : state) benchmark::DoNotOptimize(f.FindSection("NUMXI"));
}
BENCHMARK(BM_FindSection);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(BigFile());
  return 0;
}
