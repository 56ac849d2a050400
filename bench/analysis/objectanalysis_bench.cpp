// The object analysis window's clusterings as the window runs them
// (RunClustering on a job that holds its own copy of the records): the
// hierarchical clustering by threshold of 10^4 records and k-means (k = 8)
// of 10^6 records. bench/peers/objectanalysis_peers.py writes the records
// and the k-means starting centres (raw little-endian doubles, row by row)
// into the folder named by TESSAVO_PEER_DIR and times scipy and
// scikit-learn on the same data:
//   sizes.txt   records fields hierarchicalRecords k
//   data.bin    records x fields
//   centres.bin k x fields
// Without that folder the records come from a fixed generator and k-means
// draws its centres as the window does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "../peers/peerfiles.h"
#include "core/analysis/objectanalysis.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"

using namespace tessavo;

namespace {

std::string Dir() { return bench::PeerDir(); }
using bench::ReadRows;

struct Inputs {
  std::size_t Records = 1000000, Fields = 8, Hierarchical = 10000, K = 8;
  TArray2D Data, Centres;
  Inputs() {
    if (!Dir().empty()) {
      std::ifstream sizes(Dir() + "/sizes.txt");
      sizes >> Records >> Fields >> Hierarchical >> K;
      Data = ReadRows(Dir() + "/data.bin", Records, Fields);
      Centres = ReadRows(Dir() + "/centres.bin", K, Fields);
      return;
    }
    // Eight groups of records around the corners of a cube, plus noise.
    Data.assign(Records, TArray1D(Fields));
    unsigned s = 2026;
    auto next = [&] {
      s = s * 1103515245u + 12345u;
      return ((s >> 8) & 0xFFFF) / 65536.0;
    };
    for (std::size_t r = 0; r < Records; ++r)
      for (std::size_t f = 0; f < Fields; ++f)
        Data[r][f] = 3.0 * (((r % 8) >> (f % 3)) & 1) + next() + next() - 1.0;
  }
};

const Inputs& Shared() {
  static const Inputs in;
  return in;
}

void BM_WindowHierarchical(benchmark::State& state) {
  const Inputs& in = Shared();
  const TArray2D sub(in.Data.begin(), in.Data.begin() + static_cast<std::ptrdiff_t>(in.Hierarchical));
  int clusters = 0;
  for (auto _ : state) {
    TClusterJob job;
    job.Method = cmHierarchical;
    job.Threshold = 0.05;
    job.Data = sub;
    TClusterControl control;
    const TClusterOutcome out = RunClustering(job, nullptr, nullptr, &control);
    clusters = out.Count;
    benchmark::DoNotOptimize(out.MergeLinks.data());
  }
  state.counters["clusters"] = clusters;
}
BENCHMARK(BM_WindowHierarchical)->Unit(benchmark::kMillisecond)->UseRealTime();

// K-means from the given centres (the peer starts from the same ones), or
// from centres drawn as the window draws them.
void BM_WindowKMeans(benchmark::State& state) {
  const Inputs& in = Shared();
  int passes = 0;
  double digest = 0;
  for (auto _ : state) {
    // The window's copy of the records.
    TClusterJob job;
    job.Block.CopyFrom(in.Data);
    TClusterControl control;
    TArray2I members;
    TArray2D centres = in.Centres;
    double shift = 0;
    if (centres.empty()) {
      SetRandSeed(1);
      job.Method = cmKMeans;
      job.Count = static_cast<int>(in.K);
      const TClusterOutcome out = RunClustering(job, nullptr, nullptr, &control);
      benchmark::DoNotOptimize(out.Members.data());
      continue;
    }
    TArray1D lo(in.Fields, -10), hi(in.Fields, 10);
    passes = KMeansPassesOfBlock(job.Block, members, shift, centres, {}, 0, lo, hi, nullptr, &control);
    digest = bench::ClusteringDigest(members, centres);
    benchmark::DoNotOptimize(members.data());
  }
  state.counters["passes"] = passes;
  state.counters["digest"] = digest;
}
BENCHMARK(BM_WindowKMeans)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
