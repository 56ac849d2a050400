// The VRML export of a large scene: the text of 10^6 record spheres and a
// net of 10^4 nodes (the formatting on all cores), its gzip stream, and the
// whole save of both files. Peer: bench/peers/vrml_peers.py (the same text
// made by Python and compressed by its gzip module at the same level).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <cmath>
#include <random>

#include "core/export/gzip.h"
#include "core/export/vrml.h"
#include "core/numerics/parallel.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"

using namespace tessavo;

namespace {

struct BigScene {
  TVisMap View;
  TVisPoint Points;
  TVisLine Net;

  explicit BigScene(std::size_t records) {
    std::mt19937 rng(3);
    std::normal_distribution<double> d(0, 0.7);
    Points.Points.resize(records);
    for (auto& p : Points.Points) p = {d(rng), d(rng), d(rng)};
    Points.DrawSizes.assign(records, 2.4);
    Points.Sizes.assign(records, 4);
    Points.FillColors.assign(records, {0.2, 0.4, 0.6});
    Points.Visible = 1;
    const int side = 100;
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j) {
        Net.Vertices.push_back({i * 0.02 - 1, j * 0.02 - 1, 0.1 * std::sin(i * 0.1)});
        Net.Colors.push_back({1, 0, 0});
        if (j + 1 < side) Net.Lists.push_back({i * side + j, i * side + j + 1});
        if (i + 1 < side) Net.Lists.push_back({i * side + j, (i + 1) * side + j});
      }
    Net.Visible = 1;
    View.ShowAxisX = View.ShowAxisY = View.ShowAxisZ = 1;
    View.AddObject(&Points);
    View.AddObject(&Net);
  }
};

BigScene& Scene() {
  static BigScene s(1000000);
  return s;
}

}  // namespace

static void BM_VrmlText(benchmark::State& state) {
  BigScene& s = Scene();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = VrmlText(s.View);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_VrmlText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: threads (0: all cores); one thread shows the work done.
static void BM_GzipBytes(benchmark::State& state) {
  const std::string text = VrmlText(Scene().View);
  SetHardwareThreads(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(GzipBytes(text).size());
  SetHardwareThreads(0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GzipBytes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SaveVRML(benchmark::State& state) {
  const std::string name = (std::filesystem::temp_directory_path() / "tessavo_vrml_bench.wrl").string();
  for (auto _ : state) SaveVRML(Scene().View, name);
  std::filesystem::remove(name);
  std::filesystem::remove(name + ".wrz");
}
BENCHMARK(BM_SaveVRML)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
