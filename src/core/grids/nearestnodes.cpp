#include "core/grids/nearestnodes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "core/numerics/parallel.h"
#include "core/numerics/vectorclones.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessavo {

namespace {

// Nodes per block of the nearest-node search: the distances of one block are
// summed side by side, which the compiler turns into vector instructions
// without changing any single sum.
constexpr int kBlock = 16;
// Records searched side by side by products, and the nodes of one pass of
// the product kernel (half a block: the sums of a tile stay in registers).
constexpr int kTile = 4;
constexpr int kHalf = kBlock / 2;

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
// Squared lengths (less the centre) up to which records and nodes take the
// search by products: sums of a few such terms never overflow.
constexpr double kLargestLength = 1e300;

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
  // The box of each block's tails and heads.
  const int blockCount = Stride / kBlock;
  BoxLow.assign(static_cast<std::size_t>(Directions + 1) * static_cast<std::size_t>(blockCount), 0.0);
  BoxHigh = BoxLow;
  for (int j = 0; j <= Directions; ++j) {
    const double* v = j == 0 ? Tails.data() : Heads.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(Stride);
    for (int b = 0; b < blockCount; ++b) {
      const int last = std::min(b * kBlock + kBlock, Nodes);
      double lo = v[b * kBlock], hi = lo;
      for (int n = b * kBlock + 1; n < last; ++n) {
        lo = std::min(lo, v[n]);
        hi = std::max(hi, v[n]);
      }
      BoxLow[static_cast<std::size_t>(j) * static_cast<std::size_t>(blockCount) + static_cast<std::size_t>(b)] = lo;
      BoxHigh[static_cast<std::size_t>(j) * static_cast<std::size_t>(blockCount) + static_cast<std::size_t>(b)] = hi;
    }
  }
  // The nodes less their centre for the search by products.
  Centred.assign(Values.size(), 0.0);
  Lengths.assign(static_cast<std::size_t>(Stride), std::numeric_limits<double>::infinity());
  for (int n = 0; n < Nodes; ++n) {
    const TArray1D& y = nodes[static_cast<std::size_t>(n)];
    double* block = Centred.data() + static_cast<std::size_t>(n / kBlock) * D * kBlock + n % kBlock;
    double length = 0;
    for (std::size_t c = 0; c < D; ++c) {
      const double v = y[c] - Centre[c];
      block[c * kBlock] = v;
      length += v * v;
    }
    Lengths[static_cast<std::size_t>(n)] = length;
    LongestLength = std::max(LongestLength, length);
  }
  // Far below overflow, every product and sum of the search stays finite.
  Products = LongestLength < kLargestLength;
}

namespace {

// Lower bounds of the squared distances of a record (head hx, tail tx) to
// the nodes of block b: |head_x - head_n|² + (tail_x - tail_n)².
void BlockBounds(const TNodeColumns& nc, int b, const double* hx, double tx, double* bound) {
  const double* tails = nc.Tails.data() + b * kBlock;
  for (int i = 0; i < kBlock; ++i) {
    const double t = tx - tails[i];
    bound[i] = t * t;
  }
  for (int j = 0; j < nc.Directions; ++j) {
    const double* h = nc.Heads.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(nc.Stride) + b * kBlock;
    const double hj = hx[j];
    for (int i = 0; i < kBlock; ++i) {
      const double t = hj - h[i];
      bound[i] += t * t;
    }
  }
}

// Lower bounds of the squared distances of a record to every node of each
// block: how far its tail and head lie outside the block's box.
TESSAVO_VECTOR_CLONES
void BoxBounds(const double* low, const double* high, int directions, int blocks, const double* hx, double tx,
               double* out) {
  for (int j = 0; j <= directions; ++j) {
    const double v = j == 0 ? tx : hx[j - 1];
    const double* lo = low + static_cast<std::size_t>(j) * static_cast<std::size_t>(blocks);
    const double* hi = high + static_cast<std::size_t>(j) * static_cast<std::size_t>(blocks);
    for (int b = 0; b < blocks; ++b) {
      const double below = lo[b] - v, above = v - hi[b];
      const double t = below > above ? below : above;
      const double gap = t > 0.0 ? t : 0.0;
      out[b] = j == 0 ? gap * gap : out[b] + gap * gap;
    }
  }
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

// Bounds of a complete, finite record x to the nodes, block by block: the
// box of a block bounds all its nodes at once, so the node of the smallest
// bound (the guess) is found among the blocks whose box bound is below the
// best node bound so far, and only the blocks whose box bound is within
// reach of the guess's plain sum need their nodes' bounds. Those blocks go
// to list (ascending, their count answered) with their bounds in bound;
// guessDist gets the guess's sum and limit the reach (with the slack). With
// a guess's sum that allows no search within a bound, limit is +∞ and the
// list empty.
int GuessAndBounds(const TNodeColumns& nc, const double* x, const int* present, int count, TNearestScratch& scratch,
                   double* bound, int* list, double& guessDist, double& limit) {
  const int blocks = nc.Stride / kBlock;
  double* hx = scratch.Head.data();
  double tx = 0;
  HeadAndTail(nc, x, hx, tx, scratch.Diff.data());
  double* boxBound = scratch.BoxBound.data();
  BoxBounds(nc.BoxLow.data(), nc.BoxHigh.data(), nc.Directions, blocks, hx, tx, boxBound);
  unsigned char* done = scratch.BlockDone.data();
  std::fill_n(done, blocks, static_cast<unsigned char>(0));
  int nearBlock = 0;
  for (int b = 1; b < blocks; ++b)
    if (boxBound[b] < boxBound[nearBlock]) nearBlock = b;
  int guess = nearBlock * kBlock;
  double least = std::numeric_limits<double>::infinity();
  const auto take = [&](int b) {
    done[b] = 1;
    BlockBounds(nc, b, hx, tx, bound + b * kBlock);
    const int last = std::min(b * kBlock + kBlock, nc.Nodes);
    for (int n = b * kBlock; n < last; ++n)
      if (bound[n] < least) {
        least = bound[n];
        guess = n;
      }
  };
  take(nearBlock);
  for (int b = 0; b < blocks; ++b)
    if (!done[b] && boxBound[b] < least) take(b);
  guessDist = NodeDistance(nc, guess, x, present, count);
  limit = guessDist + kBoundSlack * (Dot(x, x, static_cast<std::size_t>(nc.Dimension)) + nc.NodeScale + guessDist + 1e-300);
  if (!(guessDist < kNoNearestNode) || !std::isfinite(limit)) {
    limit = std::numeric_limits<double>::infinity();
    return 0;
  }
  int listed = 0;
  for (int b = 0; b < blocks; ++b) {
    if (!done[b]) {
      if (!(boxBound[b] <= limit)) continue;
      BlockBounds(nc, b, hx, tx, bound + b * kBlock);
    }
    list[listed++] = b;
  }
  return listed;
}

// The nearest node of a complete record among the nodes of the listed
// blocks whose bound is within limit, from the guess at guessDist: -1 when
// the guess is not among the sums (sqrDist is then left as it is).
int SearchWithinBound(const TNodeColumns& nodes, const double* x, const int* present, int count, const double* bound,
                      const int* list, int listed, double limit, double guessDist, double* acc, double& sqrDist) {
  double best = kNoNearestNode;
  int index = 0;
  const std::size_t blockSize = static_cast<std::size_t>(nodes.Dimension) * kBlock;
  for (int k = 0; k < listed; ++k) {
    const int b = list[k] * kBlock;
    int open = 0;  // nodes of the block that may be as near as the guess
    for (int i = 0; i < kBlock; ++i) open += bound[b + i] <= limit;
    if (open == 0) continue;
    const int last = std::min(b + kBlock, nodes.Nodes);
    if (open >= kWholeBlock) {
      // Many nodes left open (the bound prunes little, as from nodes
      // placed at random): the whole block side by side, the same sums.
      BlockDistances(nodes.Values.data() + static_cast<std::size_t>(b / kBlock) * blockSize, nodes.Dimension,
                     kBlock, x, present, count, acc + b);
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
      const double d = NodeDistance(nodes, n, x, present, count);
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
  return -1;
}

// open[b] |= whether any node of block b has its bound within limit, for
// the listed blocks; answers the count of such blocks.
TESSAVO_VECTOR_CLONES
int MarkOpenBlocks(const double* bound, const int* list, int listed, double limit, unsigned char* open) {
  int own = 0;
  for (int k = 0; k < listed; ++k) {
    const int b = list[k];
    int any = 0;
    for (int i = 0; i < kBlock; ++i) any |= bound[b * kBlock + i] <= limit;
    open[b] |= static_cast<unsigned char>(any);
    own += any;
  }
  return own;
}

}  // namespace

TNearestScratch::TNearestScratch(const TNodeColumns& nodes)
    : Acc(static_cast<std::size_t>(nodes.Stride)),
      Bound(nodes.Directions > 0 ? static_cast<std::size_t>(nodes.Stride) : 0),
      Head(static_cast<std::size_t>(nodes.Directions)),
      Diff(static_cast<std::size_t>(nodes.Dimension)),
      Present(static_cast<std::size_t>(nodes.Dimension)),
      BoxBound(static_cast<std::size_t>(nodes.Stride / kBlock)),
      BlockDone(static_cast<std::size_t>(nodes.Stride / kBlock)),
      List(static_cast<std::size_t>(nodes.Stride / kBlock)),
      Tile(nodes.Products ? static_cast<std::size_t>(kTile) * static_cast<std::size_t>(nodes.Dimension) : 0),
      TileProducts(nodes.Products ? static_cast<std::size_t>(kTile) * static_cast<std::size_t>(nodes.Stride) : 0),
      TileBounds(nodes.Products && nodes.Directions > 0 ? static_cast<std::size_t>(kTile) * static_cast<std::size_t>(nodes.Stride) : 0),
      OpenBlocks(static_cast<std::size_t>(nodes.Stride / kBlock)),
      Found(nodes.Products ? static_cast<std::size_t>(nodes.Stride) : 0),
      TileLists(nodes.Products ? static_cast<std::size_t>(kTile) * static_cast<std::size_t>(nodes.Stride / kBlock) : 0) {}

int NearestColumn(const TNodeColumns& nodes, const TArray1D& x, TNearestScratch& scratch, double& sqrDist) {
  sqrDist = 0.0;
  if (nodes.Nodes == 0) return -1;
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
      int* list = scratch.List.data();
      double guessDist = 0, limit = 0;
      const int listed = GuessAndBounds(nodes, x.data(), present, count, scratch, bound, list, guessDist, limit);
      if (std::isfinite(limit)) {
        const int index =
            SearchWithinBound(nodes, x.data(), present, count, bound, list, listed, limit, guessDist, scratch.Acc.data(), sqrDist);
        if (index >= 0) return index;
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

namespace {

// out[t][n] := |y_n|² - 2·x_t·y_n for the kTile records of tile (less the
// centre, [t][coordinate]) and every node of the blocks marked open, +∞ for
// the other nodes and, given bounds ([t][node]), for the nodes whose bound
// is above reach[t]; least[t] gets the smallest of out[t]. Only steers which
// plain sums are taken, so a fused multiply-add may stand for a product and
// a sum here: its rounding is within the bound.
struct TProductsArgs {
  const double* Tile;
  int Dimension;
  const double* Centred;
  const double* Lengths;
  int Stride;
  const unsigned char* Open;
  const double* Bounds;  // null: no bounds
  const double* Reach;
  double* Out;
  double* Least;
};

void PlainProducts(const TProductsArgs& a) {
  const auto D = static_cast<std::size_t>(a.Dimension);
  const auto S = static_cast<std::size_t>(a.Stride);
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::fill_n(a.Least, kTile, inf);
  for (int b = 0; b < a.Stride / kBlock; ++b) {
    const std::size_t first = static_cast<std::size_t>(b) * kBlock;
    if (!a.Open[b]) {
      for (int t = 0; t < kTile; ++t) std::fill_n(a.Out + t * S + first, kBlock, inf);
      continue;
    }
    const double* block = a.Centred + first * D;
    for (int t = 0; t < kTile; ++t) {
      double acc[kBlock] = {};
      for (std::size_t c = 0; c < D; ++c) {
        const double xt = a.Tile[static_cast<std::size_t>(t) * D + c];
        const double* y = block + c * kBlock;
        for (int i = 0; i < kBlock; ++i) acc[i] += xt * y[i];
      }
      double* o = a.Out + t * S + first;
      for (int i = 0; i < kBlock; ++i) {
        o[i] = a.Lengths[first + i] - 2.0 * acc[i];
        if (a.Bounds && !(a.Bounds[t * S + first + i] <= a.Reach[t])) o[i] = inf;
        a.Least[t] = o[i] < a.Least[t] ? o[i] : a.Least[t];
      }
    }
  }
}

// The nodes of the open blocks with est[n] <= limit, in ascending order.
int PlainCandidates(const double* est, const unsigned char* open, int blocks, double limit, int* found) {
  int count = 0;
  for (int b = 0; b < blocks; ++b) {
    if (!open[b]) continue;
    for (int i = 0; i < kBlock; ++i)
      if (est[b * kBlock + i] <= limit) found[count++] = b * kBlock + i;
  }
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSAVO_FUSED_PRODUCTS 1
// The same with AVX2 fused multiply-adds: four records by half a block of
// nodes held in eight registers while the coordinates stream by.
__attribute__((target("avx2,fma"))) void FusedProducts(const TProductsArgs& a) {
  static_assert(kTile == 4 && kBlock == 16);
  const auto D = static_cast<std::size_t>(a.Dimension);
  const auto S = static_cast<std::size_t>(a.Stride);
  const double* x0 = a.Tile;
  const double* x1 = a.Tile + D;
  const double* x2 = a.Tile + 2 * D;
  const double* x3 = a.Tile + 3 * D;
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  __m256d least[kTile] = {inf, inf, inf, inf};
  __m256d reach[kTile];
  for (int t = 0; t < kTile; ++t) reach[t] = _mm256_set1_pd(a.Bounds ? a.Reach[t] : 0.0);
  for (int b = 0; b < a.Stride / kBlock; ++b) {
    const std::size_t first = static_cast<std::size_t>(b) * kBlock;
    if (!a.Open[b]) {
      for (int t = 0; t < kTile; ++t)
        for (int i = 0; i < kBlock; i += 4) _mm256_storeu_pd(a.Out + t * S + first + i, inf);
      continue;
    }
    const double* block = a.Centred + first * D;
    for (int h = 0; h < kBlock; h += 8) {
      __m256d a0 = _mm256_setzero_pd(), b0 = a0, a1 = a0, b1 = a0, a2 = a0, b2 = a0, a3 = a0, b3 = a0;
      for (std::size_t c = 0; c < D; ++c) {
        const double* y = block + c * kBlock + h;
        const __m256d ya = _mm256_loadu_pd(y);
        const __m256d yb = _mm256_loadu_pd(y + 4);
        __m256d x = _mm256_broadcast_sd(x0 + c);
        a0 = _mm256_fmadd_pd(x, ya, a0);
        b0 = _mm256_fmadd_pd(x, yb, b0);
        x = _mm256_broadcast_sd(x1 + c);
        a1 = _mm256_fmadd_pd(x, ya, a1);
        b1 = _mm256_fmadd_pd(x, yb, b1);
        x = _mm256_broadcast_sd(x2 + c);
        a2 = _mm256_fmadd_pd(x, ya, a2);
        b2 = _mm256_fmadd_pd(x, yb, b2);
        x = _mm256_broadcast_sd(x3 + c);
        a3 = _mm256_fmadd_pd(x, ya, a3);
        b3 = _mm256_fmadd_pd(x, yb, b3);
      }
      const __m256d la = _mm256_loadu_pd(a.Lengths + first + h);
      const __m256d lb = _mm256_loadu_pd(a.Lengths + first + h + 4);
      const __m256d sums[kTile][2] = {{a0, b0}, {a1, b1}, {a2, b2}, {a3, b3}};
      for (int t = 0; t < kTile; ++t) {
        const std::size_t at = t * S + first + h;
        __m256d ea = _mm256_fnmadd_pd(two, sums[t][0], la);
        __m256d eb = _mm256_fnmadd_pd(two, sums[t][1], lb);
        if (a.Bounds) {
          // Keep where bound <= reach, +∞ elsewhere (and where the bound is not a number).
          ea = _mm256_blendv_pd(inf, ea, _mm256_cmp_pd(_mm256_loadu_pd(a.Bounds + at), reach[t], _CMP_LE_OQ));
          eb = _mm256_blendv_pd(inf, eb, _mm256_cmp_pd(_mm256_loadu_pd(a.Bounds + at + 4), reach[t], _CMP_LE_OQ));
        }
        _mm256_storeu_pd(a.Out + at, ea);
        _mm256_storeu_pd(a.Out + at + 4, eb);
        least[t] = _mm256_min_pd(least[t], _mm256_min_pd(ea, eb));
      }
    }
  }
  for (int t = 0; t < kTile; ++t) {
    alignas(32) double lane[4];
    _mm256_store_pd(lane, least[t]);
    double m = lane[0];
    for (int i = 1; i < 4; ++i) m = lane[i] < m ? lane[i] : m;
    a.Least[t] = m;
  }
}

__attribute__((target("avx2,fma"))) int FusedCandidates(const double* est, const unsigned char* open, int blocks,
                                                        double limit, int* found) {
  const __m256d l = _mm256_set1_pd(limit);
  int count = 0;
  for (int b = 0; b < blocks; ++b) {
    if (!open[b]) continue;
    const double* e = est + b * kBlock;
    const int mask = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(e), l, _CMP_LE_OQ)) |
                     _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(e + 4), l, _CMP_LE_OQ)) << 4 |
                     _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(e + 8), l, _CMP_LE_OQ)) << 8 |
                     _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(e + 12), l, _CMP_LE_OQ)) << 12;
    for (unsigned m = static_cast<unsigned>(mask); m != 0; m &= m - 1)
      found[count++] = b * kBlock + __builtin_ctz(m);
  }
  return count;
}

bool FusedAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return available;
}
#endif

std::atomic<bool> gFusedAllowed{true};

bool UseFused() {
#ifdef TESSAVO_FUSED_PRODUCTS
  return gFusedAllowed.load(std::memory_order_relaxed) && FusedAvailable();
#else
  return false;
#endif
}

void TileProducts(const TProductsArgs& a, bool fused) {
#ifdef TESSAVO_FUSED_PRODUCTS
  if (fused) return FusedProducts(a);
#endif
  (void)fused;
  PlainProducts(a);
}

int Candidates(const double* est, const unsigned char* open, int blocks, double limit, int* found, bool fused) {
#ifdef TESSAVO_FUSED_PRODUCTS
  if (fused) return FusedCandidates(est, open, blocks, limit, found);
#endif
  (void)fused;
  return PlainCandidates(est, open, blocks, limit, found);
}

// The plain sum of a complete record against node n, in coordinate order.
double FullDistance(const TNodeColumns& nc, int n, const double* x) {
  const double* block = nc.Values.data() + static_cast<std::size_t>(n / kBlock) * static_cast<std::size_t>(nc.Dimension) * kBlock +
                        n % kBlock;
  double s = 0;
  for (int c = 0; c < nc.Dimension; ++c) {
    const double t = x[c] - block[static_cast<std::size_t>(c) * kBlock];
    s += t * t;
  }
  return s;
}

// Relative bound of the rounding of |y|² - 2·x·y against the plain sum less
// |x|², in units of |x|² + |y|² (all less the centre): the products, the
// lengths, the subtraction of the centre and the plain sum's own rounding
// each add a few multiples of the dimension times the unit roundoff; this
// takes eight times that, and the fixed slack of the bound above it.
double ProductSlack(int dimension) {
  return kBoundSlack + 16.0 * (dimension + 4) * std::numeric_limits<double>::epsilon();
}

// Tiles after which the search looks again whether the bounds prune, once
// they have left most node blocks open.
constexpr int kBoundsRetry = 16;

}  // namespace

void NearestColumns(const TNodeColumns& nodes, const TArray2D& data, std::size_t begin, std::size_t end,
                    TNearestScratch& scratch, int* nearest, double* sqrDist) {
  if (!nodes.Products) {
    for (std::size_t r = begin; r < end; ++r) nearest[r] = NearestColumn(nodes, data[r], scratch, sqrDist[r]);
    return;
  }
  const auto D = static_cast<std::size_t>(nodes.Dimension);
  const auto stride = static_cast<std::size_t>(nodes.Stride);
  const int blocks = nodes.Stride / kBlock;
  double* tile = scratch.Tile.data();
  double* products = scratch.TileProducts.data();
  double* bounds = scratch.TileBounds.data();
  unsigned char* open = scratch.OpenBlocks.data();
  int* found = scratch.Found.data();
  const bool fused = UseFused();
  const double slack = ProductSlack(nodes.Dimension);
  std::size_t rows[kTile];
  double lengths[kTile], limits[kTile], guessDists[kTile];
  int listed[kTile] = {};
  int* lists = scratch.TileLists.data();
  // Every coordinate of a complete record, for the one-record sums.
  std::vector<int> identity(D);
  for (std::size_t c = 0; c < D; ++c) identity[c] = static_cast<int>(c);
  int filled = 0;
  int skipBounds = 0;  // tiles left to search without bounds
  // The records of a full tile. Where the bounds prune, only the node blocks
  // a record may be near take part, and within them only the nodes whose
  // bound is within reach; among those, the nodes whose estimate may be the
  // smallest get their plain sum. A record whose sums all reach
  // kNoNearestNode takes the one-record search, which has the rule for it.
  const auto finish = [&] {
    bool pruned = false;
    if (nodes.Directions > 0 && skipBounds == 0) {
      std::fill_n(open, blocks, static_cast<unsigned char>(0));
      int own = 0;  // open blocks summed over the records
      for (int t = 0; t < kTile; ++t) {
        double* bound = bounds + static_cast<std::size_t>(t) * stride;
        int* list = lists + static_cast<std::size_t>(t) * static_cast<std::size_t>(blocks);
        listed[t] = GuessAndBounds(nodes, data[rows[t]].data(), identity.data(), nodes.Dimension, scratch, bound, list,
                                   guessDists[t], limits[t]);
        if (!std::isfinite(limits[t])) {
          // No bound to search within: every block, without bounds.
          for (int b = 0; b < blocks; ++b) list[b] = b;
          listed[t] = blocks;
          std::fill_n(bound, stride, 0.0);
        }
        own += MarkOpenBlocks(bound, list, listed[t], limits[t], open);
      }
      int count = 0;
      for (int b = 0; b < blocks; ++b) count += open[b];
      pruned = true;
      if (2 * count > blocks) skipBounds = kBoundsRetry;
      if (4 * count > 3 * own) {
        // The records of the tile are near different nodes: each is summed
        // on its own over its own few blocks.
        for (int t = 0; t < filled; ++t) {
          const std::size_t r = rows[t];
          int index = -1;
          if (std::isfinite(limits[t]))
            index = SearchWithinBound(nodes, data[r].data(), identity.data(), nodes.Dimension, bounds + t * stride,
                                      lists + static_cast<std::size_t>(t) * static_cast<std::size_t>(blocks), listed[t],
                                      limits[t], guessDists[t], scratch.Acc.data(), sqrDist[r]);
          nearest[r] = index >= 0 ? index : NearestColumn(nodes, data[r], scratch, sqrDist[r]);
        }
        filled = 0;
        return;
      }
    } else {
      std::fill_n(open, blocks, static_cast<unsigned char>(1));
      if (skipBounds > 0) --skipBounds;
    }
    if (pruned) {
      // A block open for the tile but not listed for a record holds no node
      // within that record's reach.
      for (int t = 0; t < kTile; ++t) {
        unsigned char* mine = scratch.BlockDone.data();
        std::fill_n(mine, blocks, static_cast<unsigned char>(0));
        const int* list = lists + static_cast<std::size_t>(t) * static_cast<std::size_t>(blocks);
        for (int k = 0; k < listed[t]; ++k) mine[list[k]] = 1;
        for (int b = 0; b < blocks; ++b)
          if (open[b] && !mine[b])
            std::fill_n(bounds + static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(b) * kBlock, kBlock,
                        std::numeric_limits<double>::infinity());
      }
    }
    double least[kTile];
    TileProducts({tile, nodes.Dimension, nodes.Centred.data(), nodes.Lengths.data(), nodes.Stride,
                  open, pruned ? bounds : nullptr, limits, products, least},
                 fused);
    for (int t = 0; t < filled; ++t) {
      const std::size_t r = rows[t];
      const double* est = products + static_cast<std::size_t>(t) * stride;
      const double limit = least[t] + 2.0 * slack * (lengths[t] + nodes.LongestLength);
      const double* x = data[r].data();
      double best = kNoNearestNode;
      int index = 0;
      if (std::isfinite(limit)) {
        const int count = Candidates(est, open, blocks, limit, found, fused);
        for (int k = 0; k < count; ++k) {
          const int n = found[k];
          const double d = FullDistance(nodes, n, x);
          if (d < best) {
            best = d;
            index = n;
          }
        }
      }
      if (best < kNoNearestNode) {
        nearest[r] = index;
        sqrDist[r] = best;
      } else {
        nearest[r] = NearestColumn(nodes, data[r], scratch, sqrDist[r]);
      }
    }
    filled = 0;
  };
  for (std::size_t r = begin; r < end; ++r) {
    const TArray1D& x = data[r];
    double* row = tile + static_cast<std::size_t>(filled) * D;
    bool complete = x.size() >= D;
    double length = 0;
    for (std::size_t c = 0; complete && c < D; ++c) {
      complete = std::isfinite(x[c]);
      row[c] = x[c] - nodes.Centre[c];
      length += row[c] * row[c];
    }
    if (!complete || !(length < kLargestLength)) {
      nearest[r] = NearestColumn(nodes, x, scratch, sqrDist[r]);
      continue;
    }
    rows[filled] = r;
    lengths[filled] = length;
    if (++filled == kTile) finish();
  }
  if (filled > 0) {
    // The rest of the tile repeats its last record.
    const int last = filled - 1;
    for (int t = filled; t < kTile; ++t) {
      std::copy_n(tile + static_cast<std::size_t>(last) * D, D, tile + static_cast<std::size_t>(t) * D);
      rows[t] = rows[last];
      lengths[t] = lengths[last];
    }
    finish();
  }
}

void AssignToNodes(const TNodeColumns& nodes, const TArray2D& data, TArray1I& nearest, TArray1D& sqrDist) {
  const std::size_t m = data.size();
  nearest.assign(m, 0);
  sqrDist.assign(m, 0.0);
  if (nodes.Nodes == 0) return;
  // Blocks of records of about equal work, many more than there are cores.
  const std::size_t work = static_cast<std::size_t>(nodes.Stride) * static_cast<std::size_t>(nodes.Dimension) + 1;
  const std::size_t block = std::clamp<std::size_t>(1000000 / work, 16, 4096);
  ParallelForBlocks(m, block, [&](std::size_t begin, std::size_t end) {
    TNearestScratch scratch(nodes);
    NearestColumns(nodes, data, begin, end, scratch, nearest.data(), sqrDist.data());
  });
}

namespace detail {
void AllowFusedProducts(bool allowed) { gFusedAllowed.store(allowed, std::memory_order_relaxed); }
}  // namespace detail

}  // namespace tessavo
