/*
 * Fits an elastic map to its data set and measures its energy. Each iteration assigns every record
 * to its nearest node, groups the records by node into taxons, and adds the share of records (or
 * of weight) of each node to the diagonal of the stretching and bending matrix. It then solves one
 * Gauss-Seidel system per coordinate and writes the solutions back as the new nodes. The
 * nearest-node search stores the nodes in padded column blocks and, for finite complete nodes,
 * skips nodes by a lower bound built from up to three directions of largest spread. A TElasticWork
 * passed by the caller keeps the last assignment, so an energy and the following partition of
 * unchanged nodes share one search.
 */
#include "core/elastic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/grids.h"
#include "core/map.h"
#include "core/dataset.h"
#include "core/parallel.h"
#include "core/vectors.h"

namespace tessavo {

namespace {

// Nodes per block of the nearest-node search: the distances of one block are
// summed side by side, which the compiler turns into vector instructions
// without changing any single sum.
constexpr int kBlock = 16;

// The distance kernel is built a second time for AVX2 where the compiler can
// choose at run time (not under the sanitizers, whose start-up runs before
// the choice can be made).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TESSAVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSAVO_VECTOR_CLONES
#endif

// acc[n] := sum over k of (x[present[k]] - y_n,present[k])² in the order of
// present, for every node n of the padded block layout.
TESSAVO_VECTOR_CLONES
void BlockDistances(const double* blocks, int dimension, int stride, const double* x, const int* present,
                    int presentCount, double* acc) {
  // Node n's component c lives at (n / kBlock) · D · kBlock + c · kBlock + n % kBlock. With D = 3,
  // node 17 component 2 is at 48 + 32 + 1 = 81.
  const std::size_t blockSize = static_cast<std::size_t>(dimension) * kBlock;
  for (int b = 0; b < stride / kBlock; ++b) {
    const double* block = blocks + static_cast<std::size_t>(b) * blockSize;
    double s[kBlock] = {};
    for (int k = 0; k < presentCount; ++k) {
      const int c = present[k];
      const double xc = x[c];
      const double* y = block + static_cast<std::size_t>(c) * kBlock;
      for (int i = 0; i < kBlock; ++i) {
        const double t = xc - y[i];
        s[i] += t * t;
      }
    }
    // Padding nodes past the node count are summed too; callers read only the first Nodes entries
    // of acc.
    for (int i = 0; i < kBlock; ++i) acc[b * kBlock + i] = s[i];
  }
}

struct TFitInputs {
  TNetGrid& Grid;
  TData& Data;
  int N;
  std::size_t M;
};

// CheckCanBeFitted runs first, so the grid and data dereferenced next exist and are not empty.
TFitInputs CheckMap(TMap& map) {
  CheckCanBeFitted(map);
  return {*map.Grid, *map.Data, map.Grid->NodeCount(), map.Data->Values.size()};
}

// Record weights take part only when asked for and when there is one per record.
bool WeightsUsed(const TMap& map, std::size_t records) {
  return map.UseWeights != 0 && map.Data->Weights.size() == records;
}

double WeightOf(const TArray1D& weights, int r) {
  const double w = weights[static_cast<std::size_t>(r)];
  // A missing weight counts as 0 in every sum that uses it.
  return IsMissing(w) ? 0.0 : w;
}

// Sizes the per-node work arrays for the grid's current node count.
void SizeWorkArrays(TMap& map, int n) {
  const auto N = static_cast<std::size_t>(n);
  map.NodeCount = n;
  // Arrays of the right length keep their contents; only arrays of another length are sized again,
  // the counts and sums to 0.
  if (map.TaxonSizes.size() != N) map.TaxonSizes.assign(N, 0);
  if (map.Taxons.size() != N) map.Taxons.resize(N);
  if (map.RHS.size() != N) map.RHS.assign(N, 0.0);
  if (map.Solution.size() != N) map.Solution.assign(N, 0.0);
}

bool AssignmentHolds(const TElasticWork& w, const TArray2D& nodes, const TArray2D& data) {
  // The stored assignment is reused only for the same data object (by address) with the same
  // record count and nodes equal value for value to the stored copy.
  return w.Valid && w.Data == &data && w.Records == data.size() && w.Nodes == nodes;
}

// The nearest node of every record, from the work when it still holds.
void Assign(const TArray2D& nodes, const TArray2D& data, TElasticWork& w) {
  if (AssignmentHolds(w, nodes, data)) return;
  const TNodeColumns columns(nodes);
  AssignToNodes(columns, data, w.Nearest, w.NearestDist);
  w.Valid = columns.Complete;  // the energy takes another way past missing node components
  // The nodes are copied by value so that a later AssignmentHolds can compare them, which costs
  // one full copy per search.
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

// scale = N^((2 - g) / g). For a 2-D grid scale is 1, giving lambda/100 and mu/100. A 1-D grid of
// 100 nodes gives scale 100, so lambda and 10 · mu.
TElasticCoefficients EffectiveCoefficients(int nodeCount, int gridDimension, double lambda, double mu) {
  const double g = gridDimension;
  const double scale = std::pow(static_cast<double>(nodeCount), (2.0 - g) / g);
  return {scale * lambda / 100.0, scale * mu / std::pow(10.0, g)};
}

namespace {

// Directions of the head: as many as the nodes spread in, up to this count.
constexpr int kHeadDirections = 3;
// Power-iteration steps per direction; the directions only steer which sums
// are taken, so a rough direction costs speed, never exactness.
constexpr int kPowerSteps = 30;
// Relative slack of the lower bound, far above the rounding of any of the
// sums involved.
constexpr double kBoundSlack = 1e-9;

double Dot(const double* a, const double* b, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// The head and the tail length of v - centre.
void HeadAndTail(const TNodeColumns& nc, const double* v, double* head, double& tail, double* diff) {
  // head[j] is the projection of v - centre on basis direction j, and tail is the length of what
  // is left. Since the basis is orthonormal, |v - n|² = |head_v - head_n|² + |rest_v - rest_n|²,
  // and the last term is at least (tail_v - tail_n)². This is the lower bound used in LowerBounds.
  const auto D = static_cast<std::size_t>(nc.Dimension);
  for (std::size_t c = 0; c < D; ++c) diff[c] = v[c] - nc.Centre[c];
  for (int j = 0; j < nc.Directions; ++j) head[j] = Dot(nc.Basis.data() + j * D, diff, D);
  for (int j = 0; j < nc.Directions; ++j) {
    const double* u = nc.Basis.data() + j * D;
    for (std::size_t c = 0; c < D; ++c) diff[c] -= head[j] * u[c];
  }
  tail = std::sqrt(Dot(diff, diff, D));
}

// Up to kHeadDirections orthonormal directions of largest spread of the nodes
// (power iteration with deflation); fewer when the nodes spread in fewer.
void FindDirections(const TArray2D& nodes, TNodeColumns& nc) {
  const auto D = static_cast<std::size_t>(nc.Dimension);
  const int k = std::min<int>(kHeadDirections, nc.Dimension);
  std::vector<double> v(D), next(D), diff(D);
  for (int j = 0; j < k; ++j) {
    // A fixed start vector that differs per direction, so the directions and the bounds are the
    // same on every run.
    for (std::size_t c = 0; c < D; ++c) v[c] = 1.0 / (1.0 + static_cast<double>((c + static_cast<std::size_t>(j) * 7) % 5));
    double norm = 0;
    for (int step = 0; step < kPowerSteps; ++step) {
      // Against the earlier directions, then one product with the spread.
      for (int i = 0; i < j; ++i) {
        const double* u = nc.Basis.data() + static_cast<std::size_t>(i) * D;
        const double p = Dot(u, v.data(), D);
        for (std::size_t c = 0; c < D; ++c) v[c] -= p * u[c];
      }
      // next = (sum over nodes of diff · diffᵀ) v, the scatter of the nodes about their centre
      // applied to v.
      std::fill(next.begin(), next.end(), 0.0);
      for (const TArray1D& y : nodes) {
        for (std::size_t c = 0; c < D; ++c) diff[c] = y[c] - nc.Centre[c];
        const double p = Dot(diff.data(), v.data(), D);
        for (std::size_t c = 0; c < D; ++c) next[c] += p * diff[c];
      }
      norm = std::sqrt(Dot(next.data(), next.data(), D));
      // A zero or non-finite product means no spread is left in the remaining directions, so the
      // search ends with the directions found so far.
      if (!(norm > 0) || !std::isfinite(norm)) break;
      for (std::size_t c = 0; c < D; ++c) v[c] = next[c] / norm;
    }
    if (!(norm > 0) || !std::isfinite(norm)) break;
    // Exactly orthonormal to the earlier ones, up to rounding.
    for (int i = 0; i < j; ++i) {
      const double* u = nc.Basis.data() + static_cast<std::size_t>(i) * D;
      const double p = Dot(u, v.data(), D);
      for (std::size_t c = 0; c < D; ++c) v[c] -= p * u[c];
    }
    const double len = std::sqrt(Dot(v.data(), v.data(), D));
    // After deflation, a vector shorter than 0.5 lies mostly in the span of the earlier directions
    // and is not kept.
    if (!(len > 0.5)) break;
    for (std::size_t c = 0; c < D; ++c) nc.Basis.push_back(v[c] / len);
    ++nc.Directions;
  }
}

}  // namespace

TNodeColumns::TNodeColumns(const TArray2D& nodes) {
  Nodes = static_cast<int>(nodes.size());
  Dimension = nodes.empty() ? 0 : static_cast<int>(nodes[0].size());
  // The node count rounded up to a multiple of kBlock: 17 nodes give a stride of 32.
  Stride = (Nodes + kBlock - 1) / kBlock * kBlock;
  const auto D = static_cast<std::size_t>(Dimension);
  Values.assign(static_cast<std::size_t>(Stride) * D, 0.0);
  for (int n = 0; n < Nodes; ++n) {
    const TArray1D& y = nodes[static_cast<std::size_t>(n)];
    // Short nodes are padded with the missing value, and missing values are not finite; either
    // marks the columns incomplete, which leaves Directions at 0 and sends every record through
    // the full sums.
    if (y.size() < D) Complete = false;
    double* block = Values.data() + static_cast<std::size_t>(n / kBlock) * D * kBlock + n % kBlock;
    for (std::size_t c = 0; c < D; ++c) {
      const double v = c < y.size() ? y[c] : MissingValue();
      if (!std::isfinite(v)) Complete = false;
      block[c * kBlock] = v;
    }
  }
  // Incomplete or empty columns stop here with no centre, basis, heads or tails.
  if (!Complete || Nodes == 0 || Dimension == 0) return;
  // The bound needs finite nodes with every component.
  Centre.assign(D, 0.0);
  for (const TArray1D& y : nodes)
    for (std::size_t c = 0; c < D; ++c) Centre[c] += y[c];
  for (double& c : Centre) c /= Nodes;
  FindDirections(nodes, *this);
  Heads.assign(static_cast<std::size_t>(Directions) * static_cast<std::size_t>(Stride), 0.0);
  // Padding nodes are infinitely far, so they never become the guess.
  Tails.assign(static_cast<std::size_t>(Stride), std::numeric_limits<double>::infinity());
  std::vector<double> head(static_cast<std::size_t>(Directions)), diff(D);
  // NodeScale ends as the largest squared length of the centre and the nodes, which sizes the
  // slack of the bound in AssignToNodes.
  NodeScale = Dot(Centre.data(), Centre.data(), D);
  for (int n = 0; n < Nodes; ++n) {
    const TArray1D& y = nodes[static_cast<std::size_t>(n)];
    HeadAndTail(*this, y.data(), head.data(), Tails[static_cast<std::size_t>(n)], diff.data());
    for (int j = 0; j < Directions; ++j)
      Heads[static_cast<std::size_t>(j) * static_cast<std::size_t>(Stride) + static_cast<std::size_t>(n)] = head[static_cast<std::size_t>(j)];
    NodeScale = std::max(NodeScale, Dot(y.data(), y.data(), D));
  }
}

namespace {

// Lower bounds of the squared distances of a record to every node:
// |head_x - head_n|² + (tail_x - tail_n)²; answers the smallest.
TESSAVO_VECTOR_CLONES
double LowerBounds(const double* heads, const double* tails, int directions, int stride, const double* hx, double tx,
                   double* bound) {
  // Padding nodes have infinite tails, so their bounds are infinite.
  for (int n = 0; n < stride; ++n) {
    const double t = tx - tails[n];
    bound[n] = t * t;
  }
  for (int j = 0; j < directions; ++j) {
    const double* h = heads + static_cast<std::size_t>(j) * static_cast<std::size_t>(stride);
    const double hj = hx[j];
    for (int n = 0; n < stride; ++n) {
      const double t = hj - h[n];
      bound[n] += t * t;
    }
  }
  // The minimum is taken lane by lane over the blocks, then across the 16 lanes. Stride is at
  // least kBlock here, because AssignToNodes calls this only for a grid with nodes.
  double lane[kBlock];
  for (int i = 0; i < kBlock; ++i) lane[i] = bound[i];
  for (int b = kBlock; b < stride; b += kBlock)
    for (int i = 0; i < kBlock; ++i) lane[i] = bound[b + i] < lane[i] ? bound[b + i] : lane[i];
  double least = lane[0];
  for (int i = 1; i < kBlock; ++i) least = lane[i] < least ? lane[i] : least;
  return least;
}

// The plain sum for one node, in coordinate order.
double NodeDistance(const TNodeColumns& nc, int n, const double* x, const int* present, int count) {
  // The same sum, in the same order of components, as BlockDistances gives for node n, so both
  // paths give one node the same distance.
  const double* block = nc.Values.data() + static_cast<std::size_t>(n / kBlock) * static_cast<std::size_t>(nc.Dimension) * kBlock +
                        n % kBlock;
  double s = 0;
  for (int k = 0; k < count; ++k) {
    const double t = x[present[k]] - block[static_cast<std::size_t>(present[k]) * kBlock];
    s += t * t;
  }
  return s;
}

}  // namespace

void AssignToNodes(const TNodeColumns& nodes, const TArray2D& data, TArray1I& nearest, TArray1D& sqrDist) {
  const std::size_t m = data.size();
  nearest.assign(m, 0);
  sqrDist.assign(m, 0.0);
  // Without nodes every record keeps node 0 at distance 0.
  if (nodes.Nodes == 0) return;
  // The cost of one record's full sums, used to size the chunks: about 400000 values per chunk and
  // never fewer than 16 records.
  const std::size_t work = static_cast<std::size_t>(nodes.Stride) * static_cast<std::size_t>(nodes.Dimension) + 1;
  const bool bounded = nodes.Directions > 0;
  ParallelFor(m, [&](std::size_t begin, std::size_t end) {
    const auto S = static_cast<std::size_t>(nodes.Stride);
    const auto D = static_cast<std::size_t>(nodes.Dimension);
    std::vector<double> acc(S), bound(bounded ? S : 0), head(static_cast<std::size_t>(nodes.Directions)), diff(D);
    std::vector<int> present(D);
    for (std::size_t r = begin; r < end; ++r) {
      const TArray1D& x = data[r];
      const int dims = std::min(nodes.Dimension, static_cast<int>(x.size()));
      int count = 0;
      for (int c = 0; c < dims; ++c)
        if (!IsMissing(x[static_cast<std::size_t>(c)])) present[static_cast<std::size_t>(count++)] = c;
      // Only records with every component present and finite use the bound. Records with missing
      // or non-finite values, and any search on incomplete nodes, go straight to the full sums.
      if (bounded && count == nodes.Dimension) {
        // A complete record: sum in full only where the bound leaves a chance.
        bool finite = true;
        for (int c = 0; c < count; ++c) finite = finite && std::isfinite(x[static_cast<std::size_t>(c)]);
        if (finite) {
          double tx = 0;
          HeadAndTail(nodes, x.data(), head.data(), tx, diff.data());
          const double least = LowerBounds(nodes.Heads.data(), nodes.Tails.data(), nodes.Directions,
                                           nodes.Stride, head.data(), tx, bound.data());
          int guess = 0;  // a node of the smallest bound
          while (guess + 1 < nodes.Nodes && !(bound[static_cast<std::size_t>(guess)] <= least)) ++guess;
          const double guessDist = NodeDistance(nodes, guess, x.data(), present.data(), count);
          // The slack grows with the size of the record, the nodes and the guess, so rounding in
          // the heads and tails cannot exclude a node that is as near as the guess.
          const double slack =
              kBoundSlack * (Dot(x.data(), x.data(), D) + nodes.NodeScale + guessDist + 1e-300);
          const double limit = guessDist + slack;
          if (guessDist < 1e100 && std::isfinite(limit)) {
            double best = 1e100;
            int index = 0;
            for (int b = 0; b < nodes.Stride; b += kBlock) {
              bool open = false;  // a node of the block may be as near as the guess
              // A block is skipped only when none of its 16 bounds allows a node at least as near
              // as the guess.
              for (int i = 0; i < kBlock; ++i) open |= bound[static_cast<std::size_t>(b + i)] <= limit;
              if (!open) continue;
              for (int n = b; n < std::min(b + kBlock, nodes.Nodes); ++n) {
                if (bound[static_cast<std::size_t>(n)] > limit) continue;
                const double d = NodeDistance(nodes, n, x.data(), present.data(), count);
                // Strict less-than keeps the lowest index among equal distances, as in the full
                // scan below.
                if (d < best) {
                  best = d;
                  index = n;
                }
              }
            }
            if (best <= guessDist) {  // the guess itself was among the sums
              nearest[r] = index;
              sqrDist[r] = best;
              continue;
            }
          }
        }
      }
      // Records that could not use the bound, or whose pruned search did not include the guess,
      // are summed against every node.
      BlockDistances(nodes.Values.data(), nodes.Dimension, nodes.Stride, x.data(), present.data(), count,
                     acc.data());
      double best = 1e100;
      int index = 0;
      // With every component missing, count is 0 and all sums are 0, so such a record goes to node
      // 0 at distance 0.
      for (int n = 0; n < nodes.Nodes; ++n) {
        if (acc[static_cast<std::size_t>(n)] < best) {
          best = acc[static_cast<std::size_t>(n)];
          index = n;
        }
      }
      nearest[r] = index;
      sqrDist[r] = acc[static_cast<std::size_t>(index)];
    }
  }, std::max<std::size_t>(16, 400000 / work));
}

void BuildTaxons(const TArray1I& nearest, int nodeCount, TArray1I& sizes, TArray2I& taxons) {
  const auto N = static_cast<std::size_t>(std::max(nodeCount, 0));
  sizes.assign(N, 0);
  // A counting sort. Nearest {2, 0, 2} with 3 nodes gives sizes {1, 0, 2} and taxons {{1}, {}, {0,
  // 2}}, with each taxon in ascending record order because r ascends.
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
  // With weights asked for but not one per record, TaxonWeights stays all 0 and BuildSystemMatrix
  // falls back to record counts.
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
  // TotalWeight is summed from the weight list on every partition, whether or not weights are
  // used.
  in.Data.TotalWeight = VecSum(in.Data.Weights);
}

void BuildSystemMatrix(TMap& map) {
  const TFitInputs in = CheckMap(map);
  const TNetGrid& grid = in.Grid;
  // Throws before SystemMatrix is replaced, so a refused build leaves the old matrix.
  if (grid.StretchingMatrix.Size() != in.N || grid.BendingMatrix.Size() != in.N)
    throw TessavoError("The grid's elastic matrices do not fit its nodes.");
  if (map.TaxonSizes.size() != static_cast<std::size_t>(in.N))
    throw TessavoError("The map's taxons do not fit its nodes.");
  const TElasticCoefficients k = EffectiveCoefficients(in.N, grid.GridDimension, map.Lambda, map.Mu);
  map.SystemMatrix = TSparseMatrix::Combine(k.Lambda, grid.StretchingMatrix, k.Mu, grid.BendingMatrix);
  const bool weighted = WeightsUsed(map, in.M) && map.TaxonWeights.size() == static_cast<std::size_t>(in.N);
  std::vector<double>& values = map.SystemMatrix.Values();
  for (int n = 0; n < in.N; ++n) {
    const auto i = static_cast<std::size_t>(n);
    // The node's share of the data: 50 of 200 records gives 0.25, and weighted it is the node's
    // weight over the total weight.
    const double share = weighted ? map.TaxonWeights[i] / in.Data.TotalWeight
                                  : static_cast<double>(map.TaxonSizes[i]) / static_cast<double>(in.M);
    double& diag = values[map.SystemMatrix.DiagonalPos(n)];
    // The share enters with the sign of Lambda.
    if (map.Lambda >= 0)
      diag += share;
    else
      diag -= share;
  }
}

namespace {

// The right-hand sides of every coordinate at once: rhs[c][n]. Each sum runs
// over the taxon's records in ascending order, as the one-coordinate routine
// takes them.
void AllRightHandSides(const TMap& map, const TFitInputs& in, int dimension, TArray2D& rhs) {
  const auto D = static_cast<std::size_t>(dimension);
  rhs.assign(D, TArray1D(static_cast<std::size_t>(in.N), 0.0));
  const bool weighted = WeightsUsed(map, in.M);
  // The divisor is the full record count (or total weight) even where components are missing:
  // missing values add nothing but are not taken out of the divisor.
  const double divisor = weighted ? in.Data.TotalWeight : static_cast<double>(in.M);
  const TArray2D& data = in.Data.Values;
  ParallelFor(static_cast<std::size_t>(in.N), [&](std::size_t begin, std::size_t end) {
    TArray1D sums(D);
    for (std::size_t n = begin; n < end; ++n) {
      std::fill(sums.begin(), sums.end(), 0.0);
      for (const int r : map.Taxons[n]) {
        const TArray1D& x = data[static_cast<std::size_t>(r)];
        const std::size_t dims = std::min(D, x.size());
        const double w = weighted ? WeightOf(in.Data.Weights, r) : 1.0;
        for (std::size_t c = 0; c < dims; ++c) {
          if (IsMissing(x[c])) continue;
          if (weighted)
            sums[c] += w * x[c];
          else
            sums[c] += x[c];
        }
      }
      // Each worker fills whole nodes n for every coordinate, so no two workers write the same
      // entry.
      for (std::size_t c = 0; c < D; ++c) rhs[c][n] = sums[c] / divisor;
    }
  }, 16);
}

}  // namespace

void BuildRightHandSide(TMap& map, int c) {
  const TFitInputs in = CheckMap(map);
  SizeWorkArrays(map, in.N);
  const bool weighted = WeightsUsed(map, in.M);
  const double divisor = weighted ? in.Data.TotalWeight : static_cast<double>(in.M);
  const auto col = static_cast<std::size_t>(c);
  for (std::size_t n = 0; n < static_cast<std::size_t>(in.N); ++n) {
    const TArray1D& y = in.Grid.Nodes[n];
    // Gauss-Seidel starts from the node's current coordinate; a node too short for column c starts
    // at 0.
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
    // With the same divisor as AllRightHandSides, one coordinate here gives the same values as the
    // all-coordinates routine.
    map.RHS[n] = sum / divisor;
  }
}

void SolveCoordinate(TMap& map, int c) {
  // Must come first: it sizes RHS and Solution and fills Solution with the start values that
  // GaussSeidel improves.
  BuildRightHandSide(map, c);
  const TGaussSeidelSystem system = PrepareGaussSeidel(map.SystemMatrix);
  if (system.Size() != map.Grid->NodeCount()) throw TessavoError("The system matrix does not fit the grid.");
  GaussSeidel(system, map.RHS, map.Eps, map.Solution, kGaussSeidelMaxSweeps, &map.Stop);
  const auto col = static_cast<std::size_t>(c);
  for (std::size_t n = 0; n < map.Grid->Nodes.size(); ++n) {
    TArray1D& y = map.Grid->Nodes[n];
    // Nodes too short for column c keep their length and get no value.
    if (col < y.size()) y[col] = map.Solution[n];
  }
}

void ElasticIteration(TMap& map, TElasticWork* work) {
  // A limit of 0 stops at once, before any check of the map.
  if (map.MaxNumIter == 0) {
    map.Stop = 1;
    return;
  }
  const TFitInputs in = CheckMap(map);
  TElasticWork local;
  TElasticWork& w = work != nullptr ? *work : local;

  const auto t0 = std::chrono::steady_clock::now();
  // The partition must come before BuildSystemMatrix, whose diagonal uses the new taxon sizes and
  // weights, and before the right-hand sides, which sum over the taxons.
  PartitionData(map, &w);
  const std::int32_t partitionTime = MillisecondsSince(t0);

  BuildSystemMatrix(map);

  const auto t1 = std::chrono::steady_clock::now();
  TArray2D& nodes = in.Grid.Nodes;
  const int dimension = static_cast<int>(nodes[0].size());
  const auto D = static_cast<std::size_t>(dimension);
  const auto N = static_cast<std::size_t>(in.N);
  TArray2D rhs;
  AllRightHandSides(map, in, dimension, rhs);
  const TGaussSeidelSystem system = PrepareGaussSeidel(map.SystemMatrix);
  // solution[c] starts from coordinate c of the current nodes; nodes shorter than D start at 0 in
  // their missing coordinates.
  TArray2D solution(D, TArray1D(N, 0.0));
  for (std::size_t n = 0; n < N; ++n)
    for (std::size_t c = 0; c < std::min(D, nodes[n].size()); ++c) solution[c][n] = nodes[n][c];
  // The coordinates are independent systems with one matrix.
  ParallelFor(D, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c)
      GaussSeidel(system, rhs[c], map.Eps, solution[c], kGaussSeidelMaxSweeps, &map.Stop);
  }, 1);
  // The nodes are written only after all coordinates are solved, so no solve reads a half-updated
  // node list.
  for (std::size_t n = 0; n < N; ++n)
    for (std::size_t c = 0; c < std::min(D, nodes[n].size()); ++c) nodes[n][c] = solution[c][n];
  // RHS and Solution are left as SolveCoordinate would leave them for the last coordinate.
  if (D > 0) {
    map.RHS = rhs[D - 1];
    map.Solution = solution[D - 1];
  }
  const std::int32_t solveTime = MillisecondsSince(t1);

  map.Iteration += 1;
  map.PartitionTime += partitionTime;
  map.SolveTime += solveTime;
  if (map.OnProgress) map.OnProgress();
  // The run stops once Iteration passes MaxNumIter, unless there is no limit.
  if (map.MaxNumIter != kNoIterationLimit && map.Iteration > map.MaxNumIter) map.Stop = 1;
  // Compares the last two energies that CalcEnergy stored; this iteration does not compute an
  // energy of its own.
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
  Assign(nodes, data, w);
  double sum = 0;
  // The full search, valid only for complete nodes, gives the nearest distances directly.
  if (w.Valid) {
    for (const double d : w.NearestDist) sum += d;
  } else {
    // Nodes with missing components: the distance skips them as well.
    TArray1D dist(in.M, 0.0);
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
        // The distance is taken again for the chosen node, giving the same value as best.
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
  // Each edge adds EP · |y_a - y_b|²; the sum is scaled by Lambda and divided by the node count.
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
      if (IsMissing(ym[c]) || IsMissing(ya[c]) || IsMissing(yb[c])) continue;
      // The second difference of a rib (middle node first): ym = 1, ya = 0 and yb = 3 give t = 1.
      // Components missing in any of the three nodes are skipped.
      const double t = ya[c] + yb[c] - 2 * ym[c];
      s += t * t;
    }
    bending += grid.RP[r] * s;
  }
  map.Bending = map.Mu * bending / static_cast<double>(in.N);

  // The old energy is kept first, so the Eps test in ElasticIteration compares the last two
  // energies.
  map.PrevEnergy = map.Energy;
  map.Energy = map.MSE + map.Lambda * map.Stretching + map.Mu * map.Bending;
}

}  // namespace tessavo
