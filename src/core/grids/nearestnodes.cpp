#include "core/grids/nearestnodes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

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

// sums[i] := sum over every coordinate c of (x[c] - y_i,c)², in coordinate
// order, for the nodes of one block.
TESSAVO_VECTOR_CLONES
void BlockSums(const double* block, int dimension, const double* x, double* sums) {
  double s[kBlock] = {};
  for (int c = 0; c < dimension; ++c) {
    const double xc = x[c];
    const double* y = block + static_cast<std::size_t>(c) * kBlock;
    for (int i = 0; i < kBlock; ++i) {
      const double t = xc - y[i];
      s[i] += t * t;
    }
  }
  for (int i = 0; i < kBlock; ++i) sums[i] = s[i];
}

// Directions of the head: as many as the nodes spread in, up to this count.
constexpr int kHeadDirections = kNodeBoxDims - 1;
// Power-iteration steps per direction; the directions only steer which sums
// are taken, so a rough direction costs speed, never exactness.
constexpr int kPowerSteps = 30;
// Open nodes of a block from which its distances are all summed side by
// side rather than one by one.
constexpr int kWholeBlock = 4;
// Relative slack of the lower bound, far above the rounding of any of the
// sums involved.
constexpr double kBoundSlack = 1e-9;
// Squared lengths up to which records and nodes take the bound and the
// search by products: sums of a few such terms never overflow.
constexpr double kLargestLength = 1e300;
// The cost of a search by the bound, in units of about one instruction per
// record and node block: taking the bounds of a block's nodes (with the walk
// to it) and one plain sum; the products of one record with a block of
// nodes cost about kBlockProducts (a fused multiply-add takes four records
// and four nodes at once), so the bound is left off where its searches cost
// more than the products with every block.
constexpr long kLeafCost = 40;
constexpr long kSumCost = 15;
constexpr long kBlockProducts = 20;
// Boxes a walk through the tree holds at most: one more than the depth of a
// tree over 2^31 nodes in blocks of 16, with room to spare.
constexpr int kWalkDepth = 64;
// Nodes of the spread taken together, one partial sum each, added in order.
constexpr std::size_t kSpreadChunk = 512;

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

// sums[a·D + c] += d_a·d_c over the nodes' differences from the centre, the
// upper triangle (c >= a) only.
TESSAVO_VECTOR_CLONES
void AddSpread(const TArray2D& nodes, std::size_t begin, std::size_t end, const double* centre, std::size_t D,
               double* sums, double* diff) {
  for (std::size_t n = begin; n < end; ++n) {
    const double* y = nodes[n].data();
    for (std::size_t c = 0; c < D; ++c) diff[c] = y[c] - centre[c];
    for (std::size_t a = 0; a < D; ++a) {
      const double da = diff[a];
      double* row = sums + a * D;
      for (std::size_t c = a; c < D; ++c) row[c] += da * diff[c];
    }
  }
}

// Up to kHeadDirections orthonormal directions of largest spread of the nodes
// (power iteration with deflation on their spread matrix); fewer when the
// nodes spread in fewer.
void FindDirections(const TArray2D& nodes, TNodeColumns& nc) {
  const auto D = static_cast<std::size_t>(nc.Dimension);
  // The spread Σ (y - centre)(y - centre)ᵀ, summed in fixed chunks of nodes
  // on all cores and the chunks added in order.
  const std::size_t chunks = (nodes.size() + kSpreadChunk - 1) / kSpreadChunk;
  std::vector<double> partial(chunks * D * D, 0.0);
  ParallelForBlocks(chunks, 1, [&](std::size_t begin, std::size_t end) {
    std::vector<double> diff(D);
    for (std::size_t k = begin; k < end; ++k)
      AddSpread(nodes, k * kSpreadChunk, std::min(nodes.size(), (k + 1) * kSpreadChunk), nc.Centre.data(), D,
                partial.data() + k * D * D, diff.data());
  });
  std::vector<double> spread(D * D, 0.0);
  for (std::size_t k = 0; k < chunks; ++k)
    for (std::size_t i = 0; i < D * D; ++i) spread[i] += partial[k * D * D + i];
  for (std::size_t a = 0; a < D; ++a)
    for (std::size_t c = 0; c < a; ++c) spread[a * D + c] = spread[c * D + a];

  const int k = std::min<int>(kHeadDirections, nc.Dimension);
  std::vector<double> v(D), next(D);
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
      for (std::size_t a = 0; a < D; ++a) next[a] = Dot(spread.data() + a * D, v.data(), D);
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

// A node's tail and heads, beside its index, while the nodes are put in
// their order.
struct TSketched {
  double Key[kNodeBoxDims] = {};
  int Node = 0;
};

// Levels of the tree of boxes built in the calling thread; the parts below
// are built on all cores.
constexpr int kSerialLevels = 3;

// The tree of boxes over blocks first..last-1 of the nodes at places
// first·kBlock.. of items: the box at boxes[index], each box halved (in whole
// blocks, the first half never the larger) along its widest side until one
// block is left, the halves' boxes at index + 1 and index + 2·(first half's
// blocks), as a tree over b blocks takes 2b - 1 boxes. From level
// kSerialLevels on, the parts are left in pending instead (when given).
void BuildBoxes(std::vector<TNodeBox>& boxes, std::vector<TSketched>& items, int nodes, int first, int last,
                int index, int level, std::vector<std::array<int, 3>>* pending) {
  if (pending != nullptr && level == kSerialLevels) {
    pending->push_back({first, last, index});
    return;
  }
  const auto begin = items.begin() + first * kBlock;
  const auto end = items.begin() + std::min(last * kBlock, nodes);
  TNodeBox box;
  for (int j = 0; j < kNodeBoxDims; ++j) box.Low[j] = box.High[j] = begin->Key[j];
  for (auto it = begin + 1; it != end; ++it)
    for (int j = 0; j < kNodeBoxDims; ++j) {
      box.Low[j] = std::min(box.Low[j], it->Key[j]);
      box.High[j] = std::max(box.High[j], it->Key[j]);
    }
  if (last - first == 1) {
    box.Block = first;
    boxes[static_cast<std::size_t>(index)] = box;
    return;
  }
  int widest = 0;
  for (int j = 1; j < kNodeBoxDims; ++j)
    if (box.High[j] - box.Low[j] > box.High[widest] - box.Low[widest]) widest = j;
  const int middle = first + (last - first) / 2;
  std::nth_element(begin, items.begin() + middle * kBlock, end, [widest](const TSketched& a, const TSketched& b) {
    return a.Key[widest] < b.Key[widest] || (a.Key[widest] == b.Key[widest] && a.Node < b.Node);
  });
  box.Child[0] = index + 1;
  box.Child[1] = index + 2 * (middle - first);
  boxes[static_cast<std::size_t>(index)] = box;
  BuildBoxes(boxes, items, nodes, first, middle, box.Child[0], level + 1, pending);
  BuildBoxes(boxes, items, nodes, middle, last, box.Child[1], level + 1, pending);
}

}  // namespace

TNodeColumns::TNodeColumns(const TArray2D& nodes) {
  Nodes = static_cast<int>(nodes.size());
  Dimension = nodes.empty() ? 0 : static_cast<int>(nodes[0].size());
  Stride = (Nodes + kBlock - 1) / kBlock * kBlock;
  const auto D = static_cast<std::size_t>(Dimension);
  for (const TArray1D& y : nodes) {
    if (y.size() < D) Complete = false;
    for (std::size_t c = 0; c < std::min(D, y.size()); ++c)
      if (!std::isfinite(y[c])) Complete = false;
  }
  Order.resize(static_cast<std::size_t>(Nodes));
  std::iota(Order.begin(), Order.end(), 0);
  std::vector<TSketched> items;  // the nodes with their tails and heads, in their order
  if (Complete && Nodes > 0 && Dimension > 0) {
    Centre.assign(D, 0.0);
    for (const TArray1D& y : nodes)
      for (std::size_t c = 0; c < D; ++c) Centre[c] += y[c];
    for (double& c : Centre) c /= Nodes;
    NodeScale = Dot(Centre.data(), Centre.data(), D);
    for (const TArray1D& y : nodes) NodeScale = std::max(NodeScale, Dot(y.data(), y.data(), D));
    // The bound needs finite nodes with every component, far below overflow.
    if (NodeScale < kLargestLength) FindDirections(nodes, *this);
    if (Directions > 0) {
      items.resize(static_cast<std::size_t>(Nodes));
      ParallelFor(static_cast<std::size_t>(Nodes), [&](std::size_t begin, std::size_t end) {
        std::vector<double> diff(D);
        for (std::size_t n = begin; n < end; ++n) {
          TSketched& item = items[n];
          item = TSketched{};
          item.Node = static_cast<int>(n);
          HeadAndTail(*this, nodes[n].data(), item.Key + 1, item.Key[0], diff.data());
        }
      });
      const int blocks = Stride / kBlock;
      Boxes.resize(static_cast<std::size_t>(2 * blocks - 1));
      std::vector<std::array<int, 3>> pending;
      BuildBoxes(Boxes, items, Nodes, 0, blocks, 0, 0, &pending);
      ParallelForBlocks(pending.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
          BuildBoxes(Boxes, items, Nodes, pending[k][0], pending[k][1], pending[k][2], kSerialLevels, nullptr);
      });
      for (int p = 0; p < Nodes; ++p) Order[static_cast<std::size_t>(p)] = items[static_cast<std::size_t>(p)].Node;
    }
  }
  Position.resize(static_cast<std::size_t>(Nodes));
  for (int p = 0; p < Nodes; ++p) Position[static_cast<std::size_t>(Order[static_cast<std::size_t>(p)])] = p;

  const bool centred = Complete && Nodes > 0 && Dimension > 0;
  Values.assign(static_cast<std::size_t>(Stride) * D, 0.0);
  if (centred) {
    Centred.assign(Values.size(), 0.0);
    Lengths.assign(static_cast<std::size_t>(Stride), std::numeric_limits<double>::infinity());
  }
  if (Directions > 0) {
    // Padding nodes are infinitely far.
    Sketch.assign(static_cast<std::size_t>(Stride) * kNodeBoxDims, 0.0);
    for (int p = Nodes; p < Stride; ++p)
      Sketch[static_cast<std::size_t>(p / kBlock) * kNodeBoxDims * kBlock + p % kBlock] =
          std::numeric_limits<double>::infinity();
  }
  // Each node to its place in the blocks: its components, its tail and heads,
  // and less the centre with its squared length.
  ParallelFor(static_cast<std::size_t>(Nodes), [&](std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      const TArray1D& y = nodes[static_cast<std::size_t>(Order[p])];
      const std::size_t block = p / kBlock, i = p % kBlock;
      double* values = Values.data() + block * D * kBlock + i;
      for (std::size_t c = 0; c < D; ++c) values[c * kBlock] = c < y.size() ? y[c] : MissingValue();
      if (Directions > 0) {
        const double* s = items[p].Key;
        for (int j = 0; j < kNodeBoxDims; ++j) Sketch[(block * kNodeBoxDims + static_cast<std::size_t>(j)) * kBlock + i] = s[j];
      }
      if (centred) {
        double* row = Centred.data() + block * D * kBlock + i;
        double length = 0;
        for (std::size_t c = 0; c < D; ++c) {
          const double v = y[c] - Centre[c];
          row[c * kBlock] = v;
          length += v * v;
        }
        Lengths[p] = length;
      }
    }
  }, 1024);
  if (!centred) return;
  for (int p = 0; p < Nodes; ++p) LongestLength = std::max(LongestLength, Lengths[static_cast<std::size_t>(p)]);
  // Far below overflow, every product and sum of the search stays finite.
  Products = LongestLength < kLargestLength;
}

namespace {

// Lower bounds of the squared distances of a record (tail then heads in v)
// to the nodes of one block, whose tails and heads are sketch (as
// TNodeColumns::Sketch): (tail_x - tail_n)² + |head_x - head_n|².
TESSAVO_VECTOR_CLONES
void BlockBounds(const double* sketch, const double* v, double* bound) {
  for (int i = 0; i < kBlock; ++i) {
    const double t = v[0] - sketch[i];
    bound[i] = t * t;
  }
  for (int j = 1; j < kNodeBoxDims; ++j) {
    const double* h = sketch + j * kBlock;
    for (int i = 0; i < kBlock; ++i) {
      const double t = v[j] - h[i];
      bound[i] += t * t;
    }
  }
}

// A lower bound of the squared distances of a record to every node of a box:
// how far its tail and heads lie outside the box, each gap no larger than
// the one to any node inside, so never above BlockBounds of those nodes.
double BoxBound(const TNodeBox& box, const double* v) {
  double s = 0;
  for (int j = 0; j < kNodeBoxDims; ++j) {
    const double below = box.Low[j] - v[j], above = v[j] - box.High[j];
    const double t = below > above ? below : above;
    const double gap = t > 0.0 ? t : 0.0;
    s += gap * gap;
  }
  return s;
}

// The plain sum of a complete record against the node at place p, in
// coordinate order.
double FullDistance(const TNodeColumns& nc, int p, const double* x) {
  const double* block = nc.Values.data() + static_cast<std::size_t>(p / kBlock) * static_cast<std::size_t>(nc.Dimension) * kBlock +
                        p % kBlock;
  double s = 0;
  for (int c = 0; c < nc.Dimension; ++c) {
    const double t = x[c] - block[static_cast<std::size_t>(c) * kBlock];
    s += t * t;
  }
  return s;
}

// Whether sum d at place p beats the best so far (at place bestPlace, -1 for
// none): smaller, or as small and the node first by the nodes' own order.
bool Beats(const TNodeColumns& nc, double d, int p, double best, int bestPlace) {
  return d < best || (d == best && bestPlace >= 0 &&
                      nc.Order[static_cast<std::size_t>(p)] < nc.Order[static_cast<std::size_t>(bestPlace)]);
}

// The nearest node of a complete, finite record x by the tree of boxes: the
// place of the node and its sum in sqrDist, or -1 when the record is too long
// for the bound or no sum is below kNoNearestNode (sqrDist is then left as
// it is). The boxes are walked nearer half first; a box or node whose bound
// lies beyond the reach of the least sum so far (with the slack) holds no
// node as near, so only the others get their plain sums. work grows by the
// cost of the search.
int BoundedSearch(const TNodeColumns& nc, const double* x, double* diff, double& sqrDist, long& work) {
  const auto D = static_cast<std::size_t>(nc.Dimension);
  const double xx = Dot(x, x, D);
  if (!(xx < kLargestLength)) return -1;
  double v[kNodeBoxDims] = {};
  HeadAndTail(nc, x, v + 1, v[0], diff);
  const double scale = xx + nc.NodeScale;
  struct TStep {
    int Box;
    double Bound;
  };
  TStep walk[kWalkDepth];
  int top = 0;
  walk[top++] = {0, BoxBound(nc.Boxes[0], v)};
  double best = kNoNearestNode, limit = std::numeric_limits<double>::infinity();
  int bestPlace = -1;
  const std::size_t blockSize = D * kBlock;
  while (top > 0) {
    const TStep step = walk[--top];
    if (step.Bound > limit) continue;
    const TNodeBox& box = nc.Boxes[static_cast<std::size_t>(step.Box)];
    if (box.Block < 0) {
      const int a = box.Child[0], b = box.Child[1];
      const double ba = BoxBound(nc.Boxes[static_cast<std::size_t>(a)], v);
      const double bb = BoxBound(nc.Boxes[static_cast<std::size_t>(b)], v);
      // The nearer half on top, to be walked first. Branches, not selects:
      // the processor runs ahead on its guess of the nearer half and loads
      // the boxes below it, which measured faster than any branch-free walk.
      const bool aFirst = ba <= bb;
      const TStep later = aFirst ? TStep{b, bb} : TStep{a, ba};
      const TStep sooner = aFirst ? TStep{a, ba} : TStep{b, bb};
      if (!(later.Bound > limit)) walk[top++] = later;
      if (!(sooner.Bound > limit)) walk[top++] = sooner;
      continue;
    }
    work += kLeafCost;
    const int first = box.Block * kBlock;
    const int count = std::min(kBlock, nc.Nodes - first);
    double bound[kBlock];
    BlockBounds(nc.Sketch.data() + static_cast<std::size_t>(box.Block) * kNodeBoxDims * kBlock, v, bound);
    int guess = -1;
    if (bestPlace < 0) {
      // The first block reached: the node of the least bound gives the
      // first reach, before the others are looked at.
      guess = 0;
      for (int i = 1; i < count; ++i)
        if (bound[i] < bound[guess]) guess = i;
      const double d = FullDistance(nc, first + guess, x);
      work += kSumCost;
      if (d < best) {
        best = d;
        bestPlace = first + guess;
        limit = best + kBoundSlack * (scale + best + 1e-300);
      }
    }
    int open = 0;  // nodes of the block that may be as near as the best
    for (int i = 0; i < count; ++i) open += !(bound[i] > limit);
    if (open == 0) continue;
    const double* values = nc.Values.data() + static_cast<std::size_t>(box.Block) * blockSize;
    if (open >= kWholeBlock) {
      // Many nodes left open (the bound prunes little, as from nodes
      // placed at random): the whole block side by side, the same sums.
      double sums[kBlock];
      BlockSums(values, nc.Dimension, x, sums);
      work += kBlock * kSumCost;
      for (int i = 0; i < count; ++i) {
        if (Beats(nc, sums[i], first + i, best, bestPlace)) {
          best = sums[i];
          bestPlace = first + i;
        }
      }
    } else {
      for (int i = 0; i < count; ++i) {
        if (bound[i] > limit || i == guess) continue;
        const double d = FullDistance(nc, first + i, x);
        work += kSumCost;
        if (Beats(nc, d, first + i, best, bestPlace)) {
          best = d;
          bestPlace = first + i;
        }
      }
    }
    if (bestPlace >= 0) limit = best + kBoundSlack * (scale + best + 1e-300);
  }
  if (bestPlace < 0) return -1;
  sqrDist = best;
  return bestPlace;
}

// NearestColumn, adding the cost of a search by the bound to work.
int NearestCounted(const TNodeColumns& nodes, const TArray1D& x, TNearestScratch& scratch, double& sqrDist,
                   long& work) {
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
      const int place = BoundedSearch(nodes, x.data(), scratch.Diff.data(), sqrDist, work);
      if (place >= 0) return nodes.Order[static_cast<std::size_t>(place)];
    }
  }
  double* acc = scratch.Acc.data();
  BlockDistances(nodes.Values.data(), nodes.Dimension, nodes.Stride, x.data(), present, count, acc);
  double best = kNoNearestNode;
  int bestPlace = -1;
  for (int p = 0; p < nodes.Nodes; ++p) {
    if (Beats(nodes, acc[p], p, best, bestPlace)) {
      best = acc[p];
      bestPlace = p;
    }
  }
  if (bestPlace < 0) {
    // No node wins: node 0 with its own sum.
    sqrDist = acc[nodes.Position[0]];
    return 0;
  }
  sqrDist = best;
  return nodes.Order[static_cast<std::size_t>(bestPlace)];
}

}  // namespace

TNearestScratch::TNearestScratch(const TNodeColumns& nodes)
    : Acc(static_cast<std::size_t>(nodes.Stride)),
      Diff(static_cast<std::size_t>(nodes.Dimension)),
      Present(static_cast<std::size_t>(nodes.Dimension)),
      Tile(nodes.Products ? static_cast<std::size_t>(kTile) * static_cast<std::size_t>(nodes.Dimension) : 0),
      TileProducts(nodes.Products ? static_cast<std::size_t>(kTile) * static_cast<std::size_t>(nodes.Stride) : 0),
      Found(nodes.Products ? static_cast<std::size_t>(nodes.Stride) : 0) {}

int NearestColumn(const TNodeColumns& nodes, const TArray1D& x, TNearestScratch& scratch, double& sqrDist) {
  long work = 0;
  return NearestCounted(nodes, x, scratch, sqrDist, work);
}

namespace {

// out[t][n] := |y_n|² - 2·x_t·y_n for the kTile records of tile (less the
// centre, [t][coordinate]) and every node; least[t] gets the smallest of
// out[t]. Only steers which plain sums are taken, so a fused multiply-add
// may stand for a product and a sum here: its rounding is within the bound.
struct TProductsArgs {
  const double* Tile;
  int Dimension;
  const double* Centred;
  const double* Lengths;
  int Stride;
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
        a.Least[t] = o[i] < a.Least[t] ? o[i] : a.Least[t];
      }
    }
  }
}

// The places n with est[n] <= limit, in ascending order.
int PlainCandidates(const double* est, int blocks, double limit, int* found) {
  int count = 0;
  for (int n = 0; n < blocks * kBlock; ++n)
    if (est[n] <= limit) found[count++] = n;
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
  for (int b = 0; b < a.Stride / kBlock; ++b) {
    const std::size_t first = static_cast<std::size_t>(b) * kBlock;
    const double* block = a.Centred + first * D;
    for (int h = 0; h < kBlock; h += kHalf) {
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
        const __m256d ea = _mm256_fnmadd_pd(two, sums[t][0], la);
        const __m256d eb = _mm256_fnmadd_pd(two, sums[t][1], lb);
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

__attribute__((target("avx2,fma"))) int FusedCandidates(const double* est, int blocks, double limit, int* found) {
  const __m256d l = _mm256_set1_pd(limit);
  int count = 0;
  for (int b = 0; b < blocks; ++b) {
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

int Candidates(const double* est, int blocks, double limit, int* found, bool fused) {
#ifdef TESSAVO_FUSED_PRODUCTS
  if (fused) return FusedCandidates(est, blocks, limit, found);
#endif
  (void)fused;
  return PlainCandidates(est, blocks, limit, found);
}

// Relative bound of the rounding of |y|² - 2·x·y against the plain sum less
// |x|², in units of |x|² + |y|² (all less the centre): the products, the
// lengths, the subtraction of the centre and the plain sum's own rounding
// each add a few multiples of the dimension times the unit roundoff; this
// takes eight times that, and the fixed slack of the bound above it.
double ProductSlack(int dimension) {
  return kBoundSlack + 16.0 * (dimension + 4) * std::numeric_limits<double>::epsilon();
}

// Tiles searched by products alone after the bound has ruled out too little,
// the first time and at most after it has failed again and again.
constexpr int kBoundsRetry = 16;
constexpr int kBoundsRetryMost = 1024;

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
  int* found = scratch.Found.data();
  const bool fused = UseFused();
  const double slack = ProductSlack(nodes.Dimension);
  if (scratch.BoundsRetry == 0) scratch.BoundsRetry = kBoundsRetry;
  std::size_t rows[kTile];
  double lengths[kTile];
  int filled = 0;
  // The bound is taken while its searches cost less than the products: after
  // every kTile records searched by it, their cost tells.
  int searched = 0;
  long work = 0;
  // The records of a full tile by products: the nodes whose estimate may be
  // the smallest get their plain sum. A record whose sums all reach
  // kNoNearestNode takes the one-record search, which has the rule for it.
  const auto finish = [&] {
    double least[kTile];
    TileProducts({tile, nodes.Dimension, nodes.Centred.data(), nodes.Lengths.data(), nodes.Stride, products, least},
                 fused);
    for (int t = 0; t < filled; ++t) {
      const std::size_t r = rows[t];
      const double* est = products + static_cast<std::size_t>(t) * stride;
      const double limit = least[t] + 2.0 * slack * (lengths[t] + nodes.LongestLength);
      const double* x = data[r].data();
      double best = kNoNearestNode;
      int bestPlace = -1;
      if (std::isfinite(limit)) {
        const int count = Candidates(est, blocks, limit, found, fused);
        for (int k = 0; k < count; ++k) {
          const int p = found[k];
          const double d = FullDistance(nodes, p, x);
          if (Beats(nodes, d, p, best, bestPlace)) {
            best = d;
            bestPlace = p;
          }
        }
      }
      if (bestPlace >= 0) {
        nearest[r] = nodes.Order[static_cast<std::size_t>(bestPlace)];
        sqrDist[r] = best;
      } else {
        nearest[r] = NearestColumn(nodes, data[r], scratch, sqrDist[r]);
      }
    }
    filled = 0;
    if (scratch.BoundsOff > 0) --scratch.BoundsOff;
  };
  for (std::size_t r = begin; r < end; ++r) {
    const TArray1D& x = data[r];
    if (nodes.Directions > 0 && scratch.BoundsOff == 0) {
      nearest[r] = NearestCounted(nodes, x, scratch, sqrDist[r], work);
      if (++searched == kTile) {
        if (work > static_cast<long>(kTile) * kBlockProducts * blocks) {
          scratch.BoundsOff = scratch.BoundsRetry;
          scratch.BoundsRetry = std::min(2 * scratch.BoundsRetry, kBoundsRetryMost);
        } else {
          scratch.BoundsRetry = kBoundsRetry;
        }
        searched = 0;
        work = 0;
      }
      continue;
    }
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
  if (nodes.Nodes == 0 || m == 0) return;
  // Blocks of records, many more than there are cores, taken by the threads
  // as they come free; each thread keeps one scratch space for all of its
  // blocks.
  const std::size_t threads = HardwareThreads();
  const std::size_t block = std::clamp<std::size_t>(m / (16 * threads), 64, 4096);
  const std::size_t count = (m + block - 1) / block;
  std::atomic<std::size_t> next{0};
  ParallelFor(std::min(threads, count), [&](std::size_t first, std::size_t last) {
    for (std::size_t w = first; w < last; ++w) {
      TNearestScratch scratch(nodes);
      for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
           k = next.fetch_add(1, std::memory_order_relaxed))
        NearestColumns(nodes, data, k * block, std::min(m, k * block + block), scratch, nearest.data(), sqrDist.data());
    }
  }, 1);
}

namespace detail {
void AllowFusedProducts(bool allowed) { gFusedAllowed.store(allowed, std::memory_order_relaxed); }
}  // namespace detail

}  // namespace tessavo
