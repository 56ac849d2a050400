// The Gauss-Seidel fit against a sparse direct factorisation of the same
// system (Eigen's SimplicialLDLT, factorised once per iteration, every
// coordinate solved from it): the time of one iteration's solve from a flat
// start, and after a few iterations how far the nodes and energies of the
// two fits lie apart (counters max_node_diff, energy_rel_diff; the map's
// tolerance is the eps counter).
#include <benchmark/benchmark.h>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "../../tests/core/elasticfixture.h"
#include "core/maps/elastic.h"
#include "fitbench.h"

using namespace tessavo;
using tessavo::testing::CloudData;
using tessavo::testing::FitFixture;

namespace {

Eigen::SparseMatrix<double> ToEigen(const TSparseMatrix& a) {
  std::vector<Eigen::Triplet<double>> t;
  t.reserve(a.NonZeros());
  for (int r = 0; r < a.Size(); ++r) {
    const auto cols = a.RowCols(r);
    const auto vals = a.RowValues(r);
    for (std::size_t k = 0; k < cols.size(); ++k) t.emplace_back(r, cols[k], vals[k]);
  }
  Eigen::SparseMatrix<double> m(a.Size(), a.Size());
  m.setFromTriplets(t.begin(), t.end());
  return m;
}

// One iteration with the direct solve in place of Gauss-Seidel; answers the
// solve's milliseconds.
double DirectIteration(TMap& m) {
  PartitionData(m);
  BuildSystemMatrix(m);
  const auto t0 = std::chrono::steady_clock::now();
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(ToEigen(m.SystemMatrix));
  const std::size_t D = m.Grid->Nodes[0].size(), N = m.Grid->Nodes.size();
  for (std::size_t c = 0; c < D; ++c) {
    BuildRightHandSide(m, static_cast<int>(c));
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(m.RHS.data(), static_cast<Eigen::Index>(N));
    const Eigen::VectorXd x = ldlt.solve(b);
    for (std::size_t n = 0; n < N; ++n) m.Grid->Nodes[n][c] = x[static_cast<Eigen::Index>(n)];
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  m.Iteration += 1;
  return ms;
}

// args: map side, iterations compared
void BM_DirectAgainstGaussSeidel(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  const TArray2D data = CloudData(100000, 20, 42);
  double gsMs = 0, directMs = 0, nodeDiff = 0, energyDiff = 0, eps = 0;
  for (auto _ : state) {
    FitFixture gs(data, gtRectangular, side, side, 1, bench::FlatNodes(side, side, 20));
    FitFixture direct(data, gtRectangular, side, side, 1, bench::FlatNodes(side, side, 20));
    eps = gs.Map->Eps;
    for (FitFixture* f : {&gs, &direct}) {
      f->Map->Stop = 0;
      f->Map->PrevEnergy = 1e100;
      f->Map->MaxNumIter = kNoIterationLimit;
    }
    for (int k = 0; k < iterations; ++k) {
      gs.Map->SolveTime = 0;
      ElasticIteration(*gs.Map);
      CalcEnergy(*gs.Map);
      gsMs += gs.Map->SolveTime;
      directMs += DirectIteration(*direct.Map);
      CalcEnergy(*direct.Map);
    }
    nodeDiff = 0;
    for (std::size_t n = 0; n < gs.Map->Grid->Nodes.size(); ++n)
      for (std::size_t c = 0; c < 20; ++c)
        nodeDiff = std::max(nodeDiff, std::abs(gs.Map->Grid->Nodes[n][c] - direct.Map->Grid->Nodes[n][c]));
    energyDiff = std::abs(gs.Map->Energy - direct.Map->Energy) / std::abs(direct.Map->Energy);
  }
  const double runs = static_cast<double>(state.iterations()) * iterations;
  state.counters["gs_solve_ms"] = gsMs / runs;
  state.counters["ldlt_solve_ms"] = directMs / runs;
  state.counters["max_node_diff"] = nodeDiff;
  state.counters["energy_rel_diff"] = energyDiff;
  state.counters["eps"] = eps;
}
BENCHMARK(BM_DirectAgainstGaussSeidel)
    ->Args({50, 5})
    ->Args({100, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
