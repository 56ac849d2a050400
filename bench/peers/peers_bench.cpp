// Our side of the side-by-side comparison run by bench/peers/compare.py: one
// fitting iteration and its partition alone (the nearest node of every
// record and the taxons), the projection of every record, the nearest node
// of every record and single linkage, on
// data and node starts the script writes (raw little-endian doubles, row by
// row) into the folder named by TESSAVO_PEER_DIR:
//   data.bin      records x fields (the sizes in sizes.txt: records fields)
//   data_<set>.bin    another set of records of the same sizes
//   nodes_<name>.bin  side x side nodes of a start named in starts.txt
//                 (a line: name, side, the records' file without ".bin")
//   linkage.bin   the records of the single-linkage case (linkage.txt: count)
// Without that folder the program generates nothing and runs no case.
// TESSAVO_THREADS, when set, is the number of threads the core uses.
// TESSAVO_PEER_FITTED, when set, adds for the starts on another set of
// records than data.bin the partition of the map five fitting iterations
// make of the start (partition-fitted/; its set-up runs those iterations).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/core/elasticfixture.h"
#include "peerfiles.h"
#include "core/analysis/clustering.h"
#include "core/maps/elastic.h"
#include "core/grids/nearestnodes.h"
#include "core/grids/projecting.h"
#include "core/numerics/parallel.h"
#include "../maps/fitbench.h"

using namespace tessavo;
using tessavo::testing::FitFixture;

namespace {

std::string Dir() { return bench::PeerDir(); }
using bench::ReadRows;

struct PeerData {
  std::size_t Records = 0, Fields = 0;
  TArray2D Data;
  explicit PeerData(const std::string& name) {
    std::ifstream sizes(Dir() + "/sizes.txt");
    sizes >> Records >> Fields;
    Data = ReadRows(Dir() + "/" + name + ".bin", Records, Fields);
  }
};

// The records of the named file (data.bin: "data"), read once.
const PeerData& Named(const std::string& name) {
  static std::map<std::string, std::unique_ptr<PeerData>> sets;
  std::unique_ptr<PeerData>& d = sets[name];
  if (!d) d = std::make_unique<PeerData>(name);
  return *d;
}

const PeerData& Shared() { return Named("data"); }

// One fitting iteration from a start (side x side nodes) on the records of
// the named file.
void FitIteration(benchmark::State& state, const std::string& start, int side, const std::string& data) {
  const PeerData& d = Named(data);
  const TArray2D nodes = ReadRows(Dir() + "/nodes_" + start + ".bin", static_cast<std::size_t>(side * side), d.Fields);
  FitFixture fx(d.Data, gtRectangular, side, side, 1, nodes);
  bench::TimeIterations(state, *fx.Map, nodes);
}

// The partition of one fitting iteration alone (the nearest node of every
// record and the taxons), from a start on the records of the named file.
// With iterations > 0, from the map those fitting iterations make of it.
void PartitionAlone(benchmark::State& state, const std::string& start, int side, const std::string& data,
                    int iterations) {
  const PeerData& d = Named(data);
  const TArray2D nodes = ReadRows(Dir() + "/nodes_" + start + ".bin", static_cast<std::size_t>(side * side), d.Fields);
  FitFixture fx(d.Data, gtRectangular, side, side, 1, nodes);
  for (int i = 0; i < iterations; ++i) ElasticIteration(*fx.Map);
  for (auto _ : state) {
    PartitionData(*fx.Map);
    benchmark::DoNotOptimize(fx.Map->TaxonSizes.data());
  }
}

void Project(benchmark::State& state, const std::string& start, int side) {
  const PeerData& d = Shared();
  const TArray2D nodes = ReadRows(Dir() + "/nodes_" + start + ".bin", static_cast<std::size_t>(side * side), d.Fields);
  FitFixture fx({d.Data[0]}, gtRectangular, side, side, 1, nodes);
  TArray2D coords;
  for (auto _ : state) {
    ProjectRecords(*fx.Map->Grid, d.Data, 0, coords);
    benchmark::DoNotOptimize(coords.data());
  }
}

// The nearest node of every record alone: the search the fit and the
// projection start from, with its node layout built each time.
void Nearest(benchmark::State& state, const std::string& start, int side) {
  const PeerData& d = Shared();
  const TArray2D nodes = ReadRows(Dir() + "/nodes_" + start + ".bin", static_cast<std::size_t>(side * side), d.Fields);
  TArray1I nearest;
  TArray1D dist;
  for (auto _ : state) {
    const TNodeColumns columns(nodes);
    AssignToNodes(columns, d.Data, nearest, dist);
    benchmark::DoNotOptimize(nearest.data());
  }
}

void Linkage(benchmark::State& state) {
  std::size_t count = 0;
  std::ifstream in(Dir() + "/linkage.txt");
  in >> count;
  const TArray2D data = ReadRows(Dir() + "/linkage.bin", count, Shared().Fields);
  for (auto _ : state) {
    TArray2I members, links;
    TArray2D centres;
    double threshold = 0;
    HierarchicalClusteringByCount(data, 1, members, threshold, centres, links, false, kMetricSqrEuclidean);
    benchmark::DoNotOptimize(links.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* t = std::getenv("TESSAVO_THREADS")) SetHardwareThreads(static_cast<unsigned>(std::atoi(t)));
  const bool fitted = std::getenv("TESSAVO_PEER_FITTED") != nullptr;
  if (!Dir().empty()) {
    // One start a line: its name, the side of its map and the records it is
    // fitted to (data.bin when the line names none).
    std::ifstream starts(Dir() + "/starts.txt");
    std::string line;
    while (std::getline(starts, line)) {
      std::istringstream words(line);
      std::string name, data = "data";
      int side = 0;
      if (!(words >> name >> side)) continue;
      words >> data;
      benchmark::RegisterBenchmark(("fit/" + name).c_str(), FitIteration, name, side, data)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
      benchmark::RegisterBenchmark(("partition/" + name).c_str(), PartitionAlone, name, side, data, 0)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
      if (fitted && data != "data")
        benchmark::RegisterBenchmark(("partition-fitted/" + name).c_str(), PartitionAlone, name, side, data, 5)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
      if (name.rfind("half", 0) == 0) {
        benchmark::RegisterBenchmark(("project/" + name).c_str(), Project, name, side)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
        benchmark::RegisterBenchmark(("nearest/" + name).c_str(), Nearest, name, side)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
      }
    }
    benchmark::RegisterBenchmark("linkage", Linkage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
