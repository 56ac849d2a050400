#include "core/maps/nearestnodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numerics/parallel.h"

namespace tessavo {

namespace {

// Nodes per block of the nearest-node search: the distances of one block are
// summed side by side, which the compiler turns into vector instructions
// without changing any single sum.
constexpr int kBlock = 16;

// The distance kernel is built a second time for AVX2 where the compiler can
// choose at run time (not under any sanitizer, whose start-up runs after the
// choice is made: the build says so, or the compiler does for address and
// thread sanitizers turned on by hand).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(TESSAVO_SANITIZED) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TESSAVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSAVO_VECTOR_CLONES
#endif

// acc[n] := sum over k of (x[present[k]] - y_n,present[k])² in the order of
// present, for every node n of the padded block layout.
TESSAVO_VECTOR_CLONES
void BlockDistances(const double* blocks, int dimension, int stride, const double* x, const int* present,
                    int presentCount, double* acc) {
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
    for (int i = 0; i < kBlock; ++i) acc[b * kBlock + i] = s[i];
  }
}

// Directions of the head: as many as the nodes spread in, up to this count.
constexpr int kHeadDirections = 3;
// Power-iteration steps per direction; the directions only steer which sums
// are taken, so a rough direction costs speed, never exactness.
constexpr int kPowerSteps = 30;
// Open nodes of a block from which its distances are all summed side by
// side rather than one by one.
constexpr int kWholeBlock = 4;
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
    for (std::size_t c = 0; c < D; ++c) v[c] = 1.0 / (1.0 + static_cast<double>((c + static_cast<std::size_t>(j) * 7) % 5));
    double norm = 0;
    for (int step = 0; step < kPowerSteps; ++step) {
      // Against the earlier directions, then one product with the spread.
      for (int i = 0; i < j; ++i) {
        const double* u = nc.Basis.data() + static_cast<std::size_t>(i) * D;
        const double p = Dot(u, v.data(), D);
        for (std::size_t c = 0; c < D; ++c) v[c] -= p * u[c];
      }
      std::fill(next.begin(), next.end(), 0.0);
      for (const TArray1D& y : nodes) {
        for (std::size_t c = 0; c < D; ++c) diff[c] = y[c] - nc.Centre[c];
        const double p = Dot(diff.data(), v.data(), D);
        for (std::size_t c = 0; c < D; ++c) next[c] += p * diff[c];
      }
      norm = std::sqrt(Dot(next.data(), next.data(), D));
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
    if (!(len > 0.5)) break;
    for (std::size_t c = 0; c < D; ++c) nc.Basis.push_back(v[c] / len);
    ++nc.Directions;
  }
}

}  // namespace

TNodeColumns::TNodeColumns(const TArray2D& nodes) {
  Nodes = static_cast<int>(nodes.size());
  Dimension = nodes.empty() ? 0 : static_cast<int>(nodes[0].size());
  Stride = (Nodes + kBlock - 1) / kBlock * kBlock;
  const auto D = static_cast<std::size_t>(Dimension);
  Values.assign(static_cast<std::size_t>(Stride) * D, 0.0);
  for (int n = 0; n < Nodes; ++n) {
    const TArray1D& y = nodes[static_cast<std::size_t>(n)];
    if (y.size() < D) Complete = false;
    double* block = Values.data() + static_cast<std::size_t>(n / kBlock) * D * kBlock + n % kBlock;
    for (std::size_t c = 0; c < D; ++c) {
      const double v = c < y.size() ? y[c] : MissingValue();
      if (!std::isfinite(v)) Complete = false;
      block[c * kBlock] = v;
    }
  }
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

TNearestScratch::TNearestScratch(const TNodeColumns& nodes)
    : Acc(static_cast<std::size_t>(nodes.Stride)),
      Bound(nodes.Directions > 0 ? static_cast<std::size_t>(nodes.Stride) : 0),
      Head(static_cast<std::size_t>(nodes.Directions)),
      Diff(static_cast<std::size_t>(nodes.Dimension)),
      Present(static_cast<std::size_t>(nodes.Dimension)) {}

int NearestColumn(const TNodeColumns& nodes, const TArray1D& x, TNearestScratch& scratch, double& sqrDist) {
  sqrDist = 0.0;
  if (nodes.Nodes == 0) return -1;
  const auto D = static_cast<std::size_t>(nodes.Dimension);
  int* present = scratch.Present.data();
  const int dims = std::min(nodes.Dimension, static_cast<int>(x.size()));
  int count = 0;
  for (int c = 0; c < dims; ++c)
    if (!IsMissing(x[static_cast<std::size_t>(c)])) present[count++] = c;
  if (nodes.Directions > 0 && count == nodes.Dimension) {
    // A complete record: sum in full only where the bound leaves a chance.
    bool finite = true;
    for (int c = 0; c < count; ++c) finite = finite && std::isfinite(x[static_cast<std::size_t>(c)]);
    if (finite) {
      double* bound = scratch.Bound.data();
      double tx = 0;
      HeadAndTail(nodes, x.data(), scratch.Head.data(), tx, scratch.Diff.data());
      const double least = LowerBounds(nodes.Heads.data(), nodes.Tails.data(), nodes.Directions, nodes.Stride,
                                       scratch.Head.data(), tx, bound);
      int guess = 0;  // a node of the smallest bound
      while (guess + 1 < nodes.Nodes && !(bound[guess] <= least)) ++guess;
      const double guessDist = NodeDistance(nodes, guess, x.data(), present, count);
      const double slack = kBoundSlack * (Dot(x.data(), x.data(), D) + nodes.NodeScale + guessDist + 1e-300);
      const double limit = guessDist + slack;
      if (guessDist < kNoNearestNode && std::isfinite(limit)) {
        double best = kNoNearestNode;
        int index = 0;
        double* acc = scratch.Acc.data();
        const std::size_t blockSize = D * kBlock;
        for (int b = 0; b < nodes.Stride; b += kBlock) {
          int open = 0;  // nodes of the block that may be as near as the guess
          for (int i = 0; i < kBlock; ++i) open += bound[b + i] <= limit;
          if (open == 0) continue;
          const int last = std::min(b + kBlock, nodes.Nodes);
          if (open >= kWholeBlock) {
            // Many nodes left open (the bound prunes little, as from nodes
            // placed at random): the whole block side by side, the same sums.
            BlockDistances(nodes.Values.data() + static_cast<std::size_t>(b / kBlock) * blockSize, nodes.Dimension,
                           kBlock, x.data(), present, count, acc + b);
            for (int n = b; n < last; ++n) {
              if (bound[n] > limit) continue;
              if (acc[n] < best) {
                best = acc[n];
                index = n;
              }
            }
            continue;
          }
          for (int n = b; n < last; ++n) {
            if (bound[n] > limit) continue;
            const double d = NodeDistance(nodes, n, x.data(), present, count);
            if (d < best) {
              best = d;
              index = n;
            }
          }
        }
        if (best <= guessDist) {  // the guess itself was among the sums
          sqrDist = best;
          return index;
        }
      }
    }
  }
  double* acc = scratch.Acc.data();
  BlockDistances(nodes.Values.data(), nodes.Dimension, nodes.Stride, x.data(), present, count, acc);
  double best = kNoNearestNode;
  int index = 0;
  for (int n = 0; n < nodes.Nodes; ++n) {
    if (acc[n] < best) {
      best = acc[n];
      index = n;
    }
  }
  sqrDist = acc[index];
  return index;
}

void AssignToNodes(const TNodeColumns& nodes, const TArray2D& data, TArray1I& nearest, TArray1D& sqrDist) {
  const std::size_t m = data.size();
  nearest.assign(m, 0);
  sqrDist.assign(m, 0.0);
  if (nodes.Nodes == 0) return;
  const std::size_t work = static_cast<std::size_t>(nodes.Stride) * static_cast<std::size_t>(nodes.Dimension) + 1;
  ParallelFor(m, [&](std::size_t begin, std::size_t end) {
    TNearestScratch scratch(nodes);
    for (std::size_t r = begin; r < end; ++r) nearest[r] = NearestColumn(nodes, data[r], scratch, sqrDist[r]);
  }, std::max<std::size_t>(16, 400000 / work));
}

}  // namespace tessavo
