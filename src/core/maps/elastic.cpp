/*
 * Fits an elastic map to its data set one iteration at a time. PartitionData assigns every record
 * to its nearest node (the taxons), BuildSystemMatrix combines the grid's stretching and bending
 * matrices with each taxon's share on the diagonal, and the right-hand sides (the taxons' record
 * sums over the record count or total weight) are solved by Gauss–Seidel starting from the current
 * nodes. CalcEnergy computes the MSE, stretching and bending terms. An optional TElasticWork holds
 * the record assignment, so an energy pass and the next partition reuse one nearest-node search
 * while the nodes stay the same.
 */
#include "core/maps/elastic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/grids/grids.h"
#include "core/model/map.h"
#include "core/model/dataset.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// Holds the grid, data set, node count N and record count M, checked once per call.
struct TFitInputs {
  TNetGrid& Grid;
  TData& Data;
  int N;
  std::size_t M;
};

// Throws before any work for a map without grid, nodes, data set or records, so later steps may
// index nodes[0] and divide by M.
TFitInputs CheckMap(TMap& map) {
  CheckCanBeFitted(map);
  return {*map.Grid, *map.Data, map.Grid->NodeCount(), map.Data->Values.size()};
}

// Record weights take part only when asked for and when there is one per record.
bool WeightsUsed(const TMap& map, std::size_t records) {
  // A weight list of the wrong length turns weighting off for the whole call instead of being read
  // out of range.
  return map.UseWeights != 0 && map.Data->Weights.size() == records;
}

// A missing weight counts as 0, so that record adds nothing to sums or shares.
double WeightOf(const TArray1D& weights, int r) {
  const double w = weights[static_cast<std::size_t>(r)];
  return IsMissing(w) ? 0.0 : w;
}

// Sizes the per-node work arrays for the grid's current node count.
void SizeWorkArrays(TMap& map, int n) {
  // Arrays are only reassigned when the node count changed; otherwise the earlier contents stay
  // until they are overwritten.
  const auto N = static_cast<std::size_t>(n);
  map.NodeCount = n;
  if (map.TaxonSizes.size() != N) map.TaxonSizes.assign(N, 0);
  if (map.Taxons.size() != N) map.Taxons.resize(N);
  if (map.RHS.size() != N) map.RHS.assign(N, 0.0);
  if (map.Solution.size() != N) map.Solution.assign(N, 0.0);
}

bool AssignmentHolds(const TElasticWork& w, const TArray2D& nodes, const TArray2D& data) {
  // The stored assignment is reused only for the same data object and record count and for nodes
  // equal to the copy taken when it was made, so any change to a node forces a new search.
  return w.Valid && w.Data == &data && w.Records == data.size() && w.Nodes == nodes;
}

// The nearest node of every record, from the work when it still holds.
void Assign(const TArray2D& nodes, const TArray2D& data, TElasticWork& w) {
  if (AssignmentHolds(w, nodes, data)) return;
  const TNodeColumns columns(nodes);
  AssignToNodes(columns, data, w.Nearest, w.NearestDist);
  // When the node columns are not complete, the assignment is marked invalid and CalcEnergy takes
  // its fallback search.
  w.Valid = columns.Complete;  // the energy takes another way past missing node components
  w.Nodes = nodes;
  w.Data = &data;
  w.Records = data.size();
}

std::int32_t MillisecondsSince(std::chrono::steady_clock::time_point t0) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  return static_cast<std::int32_t>(ms.count());
}

}  // namespace

void CheckCanBeFitted(const TMap& map) {
  if (!map.Grid) throw TessavoError("The map has no grid.");
  if (map.Grid->NodeCount() == 0) throw TessavoError("The map's grid has no nodes.");
  if (map.Data == nullptr) throw TessavoError("The map has no data set.");
  if (map.Data->Values.empty()) throw TessavoError("The data set has no records.");
}

// The scale is nodeCount to the power (2 − g)/g. For 100 nodes on a two-dimensional grid the scale
// is 1, giving lambda/100 and mu/100. On a one-dimensional grid the scale is 100, giving lambda
// and 10·mu.
TElasticCoefficients EffectiveCoefficients(int nodeCount, int gridDimension, double lambda, double mu) {
  const double g = gridDimension;
  const double scale = std::pow(static_cast<double>(nodeCount), (2.0 - g) / g);
  return {scale * lambda / 100.0, scale * mu / std::pow(10.0, g)};
}

// Counts first, then fills, so each taxon lists its records in ascending order. For example,
// nearest {2, 0, 2} with three nodes gives sizes {1, 0, 2} and taxons {{1}, {}, {0, 2}}. Every
// entry of nearest must lie in 0 to nodeCount − 1.
void BuildTaxons(const TArray1I& nearest, int nodeCount, TArray1I& sizes, TArray2I& taxons) {
  const auto N = static_cast<std::size_t>(std::max(nodeCount, 0));
  sizes.assign(N, 0);
  for (const int n : nearest) ++sizes[static_cast<std::size_t>(n)];
  taxons.resize(N);
  for (std::size_t n = 0; n < N; ++n) taxons[n].resize(static_cast<std::size_t>(sizes[n]));
  std::vector<std::size_t> fill(N, 0);
  for (std::size_t r = 0; r < nearest.size(); ++r) {
    const auto n = static_cast<std::size_t>(nearest[r]);
    taxons[n][fill[n]++] = static_cast<int>(r);
  }
}

void PartitionData(TMap& map, TElasticWork* work) {
  const TFitInputs in = CheckMap(map);
  SizeWorkArrays(map, in.N);
  TElasticWork local;
  TElasticWork& w = work != nullptr ? *work : local;
  Assign(in.Grid.Nodes, in.Data.Values, w);
  BuildTaxons(w.Nearest, in.N, map.TaxonSizes, map.Taxons);
  // With weighting asked for but a weight list of the wrong length, the taxon weights stay all
  // zero.
  if (map.UseWeights != 0) {
    map.TaxonWeights.assign(static_cast<std::size_t>(in.N), 0.0);
    if (WeightsUsed(map, in.M)) {
      for (std::size_t n = 0; n < map.Taxons.size(); ++n) {
        double sum = 0;
        for (const int r : map.Taxons[n]) sum += WeightOf(in.Data.Weights, r);
        map.TaxonWeights[n] = sum;
      }
    }
  }
  in.Data.TotalWeight = VecSum(in.Data.Weights);
}

void BuildSystemMatrix(TMap& map) {
  const TFitInputs in = CheckMap(map);
  const TNetGrid& grid = in.Grid;
  // The matrices must match the current node count, which a grid step changes.
  if (grid.StretchingMatrix.Size() != in.N || grid.BendingMatrix.Size() != in.N)
    throw TessavoError("The grid's elastic matrices do not fit its nodes.");
  // PartitionData must have run for the current nodes before this.
  if (map.TaxonSizes.size() != static_cast<std::size_t>(in.N))
    throw TessavoError("The map's taxons do not fit its nodes.");
  const TElasticCoefficients k = EffectiveCoefficients(in.N, grid.GridDimension, map.Lambda, map.Mu);
  map.SystemMatrix = TSparseMatrix::Combine(k.Lambda, grid.StretchingMatrix, k.Mu, grid.BendingMatrix);
  const bool weighted = WeightsUsed(map, in.M) && map.TaxonWeights.size() == static_cast<std::size_t>(in.N);
  std::vector<double>& values = map.SystemMatrix.Values();
  for (int n = 0; n < in.N; ++n) {
    const auto i = static_cast<std::size_t>(n);
    // For example, 3 of 10 records in a taxon give a share of 0.3 without weights; with weights,
    // the taxon's weight over the total weight is used.
    const double share = weighted ? map.TaxonWeights[i] / in.Data.TotalWeight
                                  : static_cast<double>(map.TaxonSizes[i]) / static_cast<double>(in.M);
    double& diag = values[map.SystemMatrix.DiagonalPos(n)];
    // With a negative lambda the data shares are subtracted from the diagonal instead of added.
    if (map.Lambda >= 0)
      diag += share;
    else
      diag -= share;
  }
}

namespace {

// The right-hand sides of every coordinate at once, node-major: rhs[n·D + c].
// Each sum runs over the taxon's records in ascending order, as the
// one-coordinate routine takes them. PartitionData lists the records of a
// taxon in ascending order, so the records are read in the order they are
// stored, every thread adding those of its own nodes: the same sums in the
// same order, with the records streaming through the cache instead of being
// fetched one by one from wherever their node sends.
void AllRightHandSides(const TMap& map, const TFitInputs& in, std::size_t D, TArray1D& rhs) {
  // Records that are in no taxon keep owner −1 and fall outside every range, so they add to no
  // sum.
  const auto N = static_cast<std::size_t>(in.N);
  rhs.assign(N * D, 0.0);
  const bool weighted = WeightsUsed(map, in.M);
  const double divisor = weighted ? in.Data.TotalWeight : static_cast<double>(in.M);
  const TArray2D& data = in.Data.Values;
  std::vector<std::int32_t> owner(data.size(), -1);  // the node of every record
  for (std::size_t n = 0; n < N; ++n)
    for (const int r : map.Taxons[n]) owner[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(n);
  ParallelFor(N, [&](std::size_t begin, std::size_t end) {
    const auto first = static_cast<std::int32_t>(begin), last = static_cast<std::int32_t>(end);
    // Every thread reads all records but adds only those whose node lies in its own range, so no
    // two threads write the same sums.
    for (std::size_t r = 0; r < owner.size(); ++r) {
      const std::int32_t n = owner[r];
      if (n < first || n >= last) continue;
      double* sums = rhs.data() + static_cast<std::size_t>(n) * D;
      const TArray1D& x = data[r];
      const std::size_t dims = std::min(D, x.size());
      const double w = weighted ? WeightOf(in.Data.Weights, static_cast<int>(r)) : 1.0;
      for (std::size_t c = 0; c < dims; ++c) {
        if (IsMissing(x[c])) continue;
        if (weighted)
          sums[c] += w * x[c];
        else
          sums[c] += x[c];
      }
    }
    // Each thread divides only its own nodes' sums, after all of its records have been added.
    for (std::size_t n = begin; n < end; ++n)
      for (std::size_t c = 0; c < D; ++c) rhs[n * D + c] = rhs[n * D + c] / divisor;
  }, 16);
}

}  // namespace

// Prepares the one-coordinate system. The solution starts at the nodes' current coordinate c (0
// where a node has none), and RHS is the taxon's record sum over the record count or total weight,
// skipping missing values.
void BuildRightHandSide(TMap& map, int c) {
  const TFitInputs in = CheckMap(map);
  SizeWorkArrays(map, in.N);
  const bool weighted = WeightsUsed(map, in.M);
  const double divisor = weighted ? in.Data.TotalWeight : static_cast<double>(in.M);
  const auto col = static_cast<std::size_t>(c);
  for (std::size_t n = 0; n < static_cast<std::size_t>(in.N); ++n) {
    const TArray1D& y = in.Grid.Nodes[n];
    map.Solution[n] = col < y.size() ? y[col] : 0.0;
    double sum = 0;
    if (n < map.Taxons.size()) {
      for (const int r : map.Taxons[n]) {
        const TArray1D& x = in.Data.Values[static_cast<std::size_t>(r)];
        if (col >= x.size() || IsMissing(x[col])) continue;
        if (weighted)
          sum += WeightOf(in.Data.Weights, r) * x[col];
        else
          sum += x[col];
      }
    }
    map.RHS[n] = sum / divisor;
  }
}

void SolveCoordinate(TMap& map, int c) {
  BuildRightHandSide(map, c);
  const TGaussSeidelSystem system = PrepareGaussSeidel(map.SystemMatrix);
  if (system.Size() != map.Grid->NodeCount()) throw TessavoError("The system matrix does not fit the grid.");
  // The same Eps that ends the fit is also the Gauss–Seidel tolerance.
  GaussSeidel(system, map.RHS, map.Eps, map.Solution);
  const auto col = static_cast<std::size_t>(c);
  for (std::size_t n = 0; n < map.Grid->Nodes.size(); ++n) {
    TArray1D& y = map.Grid->Nodes[n];
    // Only nodes that have coordinate c take the solved value.
    if (col < y.size()) y[col] = map.Solution[n];
  }
}

void ElasticIteration(TMap& map, TElasticWork* work) {
  // An iteration limit of 0 stops the run before any work is done.
  if (map.MaxNumIter == 0) {
    map.Stop = 1;
    return;
  }
  const TFitInputs in = CheckMap(map);
  TElasticWork local;
  TElasticWork& w = work != nullptr ? *work : local;

  const auto t0 = std::chrono::steady_clock::now();
  PartitionData(map, &w);
  const std::int32_t partitionTime = MillisecondsSince(t0);

  BuildSystemMatrix(map);

  const auto t1 = std::chrono::steady_clock::now();
  TArray2D& nodes = in.Grid.Nodes;
  // The dimension is that of the first node, which CheckMap guarantees exists.
  const int dimension = static_cast<int>(nodes[0].size());
  const auto D = static_cast<std::size_t>(dimension);
  const auto N = static_cast<std::size_t>(in.N);
  TArray1D rhs;
  AllRightHandSides(map, in, D, rhs);
  const TGaussSeidelSystem system = PrepareGaussSeidel(map.SystemMatrix);
  // The coordinates are independent systems with one matrix: solved side by
  // side, node by node, each with its own sweeps.
  TArray1D solution(N * D, 0.0);
  for (std::size_t n = 0; n < N; ++n)
    for (std::size_t c = 0; c < std::min(D, nodes[n].size()); ++c) solution[n * D + c] = nodes[n][c];
  GaussSeidelMany(system, rhs, dimension, map.Eps, solution);
  for (std::size_t n = 0; n < N; ++n)
    for (std::size_t c = 0; c < std::min(D, nodes[n].size()); ++c) nodes[n][c] = solution[n * D + c];
  // RHS and Solution keep the last coordinate's system, the same state that SolveCoordinate for
  // that coordinate would leave.
  if (D > 0) {
    map.RHS.resize(N);
    map.Solution.resize(N);
    for (std::size_t n = 0; n < N; ++n) {
      map.RHS[n] = rhs[n * D + D - 1];
      map.Solution[n] = solution[n * D + D - 1];
    }
  }
  const std::int32_t solveTime = MillisecondsSince(t1);

  map.Iteration += 1;
  map.PartitionTime += partitionTime;
  map.SolveTime += solveTime;
  // The script's progress handler runs CalcEnergy here, so the test below compares this
  // iteration's energy with the one before it.
  if (map.OnProgress) map.OnProgress();
  // For example, with MaxNumIter 3, Iteration reaches 4 on the fourth counted iteration, and that
  // sets Stop.
  if (map.MaxNumIter != kNoIterationLimit && map.Iteration > map.MaxNumIter) map.Stop = 1;
  if (std::abs(map.PrevEnergy - map.Energy) < map.Eps) map.Stop = 1;
}

void CalcEnergy(TMap& map, TElasticWork* work) {
  const TFitInputs in = CheckMap(map);
  const TNetGrid& grid = in.Grid;
  grid.CheckLists();
  const TArray2D& nodes = grid.Nodes;
  const TArray2D& data = in.Data.Values;
  TElasticWork local;
  TElasticWork& w = work != nullptr ? *work : local;
  // With the worker's FitWork this search is kept for the next iteration's PartitionData, because
  // the nodes do not change between the two.
  Assign(nodes, data, w);
  double sum = 0;
  if (w.Valid) {
    for (const double d : w.NearestDist) sum += d;
  } else {
    // Nodes with missing components: the distance skips them as well.
    TArray1D dist(in.M, 0.0);
    // This fallback searches every node for each record, keeps nothing in the work, and counts the
    // squared distance to the nearest node found.
    ParallelFor(in.M, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        double best = 1e100;
        std::size_t index = 0;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
          const double d = SqrDistance(data[r], nodes[n]);
          if (d < best) {
            best = d;
            index = n;
          }
        }
        dist[r] = SqrDistance(data[r], nodes[index]);
      }
    }, 64);
    for (const double d : dist) sum += d;
  }
  map.MSE = sum / static_cast<double>(in.M);

  double stretching = 0;
  for (std::size_t e = 0; e < grid.Edges.size(); ++e) {
    const TArray1I& edge = grid.Edges[e];
    stretching += grid.EP[e] * SqrDistance(nodes[static_cast<std::size_t>(edge[0])],
                                           nodes[static_cast<std::size_t>(edge[1])]);
  }
  // The edge sum is divided by the node count N, so the term does not grow with the grid's size
  // alone.
  map.Stretching = map.Lambda * stretching / static_cast<double>(in.N);

  double bending = 0;
  for (std::size_t r = 0; r < grid.Ribs.size(); ++r) {
    const TArray1I& rib = grid.Ribs[r];
    const TArray1D& ym = nodes[static_cast<std::size_t>(rib[0])];
    const TArray1D& ya = nodes[static_cast<std::size_t>(rib[1])];
    const TArray1D& yb = nodes[static_cast<std::size_t>(rib[2])];
    const std::size_t dims = std::min({ym.size(), ya.size(), yb.size()});
    double s = 0;
    for (std::size_t c = 0; c < dims; ++c) {
      // A coordinate missing in any of the rib's three nodes is left out of that rib's sum.
      if (IsMissing(ym[c]) || IsMissing(ya[c]) || IsMissing(yb[c])) continue;
      const double t = ya[c] + yb[c] - 2 * ym[c];
      s += t * t;
    }
    bending += grid.RP[r] * s;
  }
  map.Bending = map.Mu * bending / static_cast<double>(in.N);

  // The previous energy moves to PrevEnergy first, so two successive calls hold the two energies
  // that the convergence test compares.
  map.PrevEnergy = map.Energy;
  map.Energy = map.MSE + map.Lambda * map.Stretching + map.Mu * map.Bending;
}

}  // namespace tessavo
