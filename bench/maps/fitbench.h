// Shared pieces of the fitting benches: the flat start and the timed
// iteration from a fixed start.
#pragma once

#include <benchmark/benchmark.h>

#include "core/comtypes.h"
#include "core/maps/elastic.h"
#include "core/model/map.h"
#include "core/grids/grids.h"

namespace tessavo::bench {

// rows x cols nodes spanning -1..1 in the first two coordinates, 0 elsewhere.
inline TArray2D FlatNodes(int rows, int cols, int d) {
  TArray2D nodes;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      TArray1D y(static_cast<std::size_t>(d), 0.0);
      y[0] = -1 + 2.0 * i / (rows - 1);
      y[1] = -1 + 2.0 * j / (cols - 1);
      nodes.push_back(y);
    }
  return nodes;
}

// Times ElasticIteration, every run from the nodes `start`; the partition and
// solve milliseconds per run go to counters.
inline void TimeIterations(benchmark::State& state, TMap& m, const TArray2D& start) {
  m.Stop = 0;
  m.PrevEnergy = 1e100;
  double partition = 0, solve = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m.Grid->Nodes = start;
    m.PartitionTime = m.SolveTime = 0;
    state.ResumeTiming();
    ElasticIteration(m);
    partition += m.PartitionTime;
    solve += m.SolveTime;
  }
  state.counters["partition_ms"] = partition / static_cast<double>(state.iterations());
  state.counters["solve_ms"] = solve / static_cast<double>(state.iterations());
}

}  // namespace tessavo::bench
