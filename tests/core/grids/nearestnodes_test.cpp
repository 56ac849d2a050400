#include "core/grids/nearestnodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <random>

#include "core/grids/grids.h"
#include "core/grids/projecting.h"

using namespace tessavo;

namespace {

// The search's nearest node and sum of every record, with fused
// multiply-adds allowed and without, each handed to check(nearest, dist);
// fused products are allowed again afterwards.
template <class Check>
void ForFusedAndPlain(const TNodeColumns& columns, const TArray2D& records, const char* name, Check&& check) {
  for (const bool fused : {true, false}) {
    SCOPED_TRACE(testing::Message() << name << (fused ? ", fused" : ", plain"));
    detail::AllowFusedProducts(fused);
    TArray1I nearest;
    TArray1D dist;
    AssignToNodes(columns, records, nearest, dist);
    check(nearest, dist);
  }
  detail::AllowFusedProducts(true);
}

// The plain serial loop: first node of the smallest sum over the record's
// present coordinates below the node dimension; -1 when no sum is below 1e100.
int PlainNearest(const TArray2D& nodes, const TArray1D& x, double& sum) {
  int index = -1;
  double best = 1e100;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    double s = 0.0;
    for (std::size_t c = 0; c < nodes[n].size() && c < nodes[0].size() && c < x.size(); ++c) {
      if (IsMissing(x[c])) continue;
      const double d = x[c] - nodes[n][c];
      s += d * d;
    }
    if (n == 0) sum = s;  // node 0's sum stands when no node wins
    if (s < best) {
      best = s;
      index = static_cast<int>(n);
    }
  }
  if (index >= 0) sum = best;
  return index;
}

// The sum of a complete record against a node, in coordinate order.
double FullSum(const TArray1D& node, const TArray1D& x) {
  double s = 0.0;
  for (std::size_t c = 0; c < node.size(); ++c) s += (x[c] - node[c]) * (x[c] - node[c]);
  return s;
}

// Equal bit for bit, gaps and not-a-number entries included.
bool SameBits(const TArray1D& a, const TArray1D& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  return true;
}

struct GridCase {
  TGridType type;
  int rows, cols, depth, gridDim, fields;
};

std::unique_ptr<TRectangularGrid> BuildGrid(const GridCase& c) {
  auto g = CreateGrid(c.type);
  g->NumRow = c.rows;
  g->NumCol = c.cols;
  g->NumDep = c.depth;
  g->GridDimension = c.gridDim;
  g->Dimension = c.fields;
  g->MakeGrid();
  return g;
}

// Compares the shared search, NearestNodes and ProjectRecords against the
// plain loop, index for index and (for the shared search) sum for sum.
void CheckAgainstPlainLoop(const TNetGrid& g, const TArray2D& data) {
  const TNodeColumns columns(g.Nodes);
  TArray1I nearest, index;
  TArray1D dist;
  AssignToNodes(columns, data, nearest, dist);
  NearestNodes(g, data, index);
  TArray2D coords, projs;
  ProjectRecords(g, data, 1, coords, &projs);
  ASSERT_EQ(nearest.size(), data.size());
  ASSERT_EQ(index.size(), data.size());
  for (std::size_t r = 0; r < data.size(); ++r) {
    double sum = 0.0;
    const int want = PlainNearest(g.Nodes, data[r], sum);
    ASSERT_EQ(index[r], want) << "record " << r;
    ASSERT_EQ(nearest[r], want < 0 ? 0 : want) << "record " << r;
    if (!g.Nodes.empty()) {
      ASSERT_TRUE(SameBits({dist[r]}, {sum})) << "record " << r;
    }
    ASSERT_TRUE(SameBits(projs[r], want < 0 ? data[r] : g.Nodes[static_cast<std::size_t>(want)])) << "record " << r;
  }
}

}  // namespace

// Random nodes and records, with gaps, records shorter and longer than the
// nodes, records without any coordinate, and small integers for many exact
// ties, on every grid type.
TEST(SharedNearestNodeSearch, EqualsPlainLoopOnRandomData) {
  const GridCase cases[] = {
      {gtRectangular, 7, 9, 1, 2, 5},  {gtRectangular, 30, 1, 1, 1, 3}, {gtRectangular, 4, 4, 3, 3, 7},
      {gtSpherical, 5, 6, 1, 2, 4},    {gtHexagonal, 6, 5, 1, 2, 6},    {gtTorus, 4, 5, 1, 2, 2},
      {gtCircle, 3, 7, 1, 2, 8},       {gtRectangular, 1, 1, 1, 2, 3},  {gtRectangular, 2, 8, 1, 2, 1},
      // Many nodes scattered in many fields: the bound leaves whole blocks open.
      {gtRectangular, 25, 25, 1, 2, 20},
  };
  std::mt19937 rng(20240611);
  for (const GridCase& c : cases) {
    for (const bool integers : {true, false}) {
      auto g = BuildGrid(c);
      auto value = [&]() {
        return integers ? static_cast<double>(static_cast<int>(rng() % 5) - 2)
                        : std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
      };
      for (TArray1D& node : g->Nodes)
        for (double& y : node) y = value();
      TArray2D data(300);
      for (std::size_t r = 0; r < data.size(); ++r) {
        std::size_t size = static_cast<std::size_t>(c.fields);
        if (r % 17 == 3) size = rng() % static_cast<std::size_t>(c.fields);  // shorter
        if (r % 19 == 5) size += 1 + rng() % 3;                            // longer
        data[r].resize(size);
        for (double& x : data[r]) x = rng() % 8 == 0 ? MissingValue() : value();
        if (r % 23 == 7) data[r].assign(size, MissingValue());
      }
      SCOPED_TRACE(testing::Message() << "grid type " << int(c.type) << ", " << g->Nodes.size() << " nodes, "
                                      << (integers ? "integers" : "reals"));
      CheckAgainstPlainLoop(*g, data);
    }
  }
}

// Where no sum is below 1e100 the per-record routines have no nearest node
// (-1) while the fit takes node 0; a grid without nodes gives -1 everywhere.
TEST(SharedNearestNodeSearch, DegenerateCases) {
  auto g = BuildGrid({gtRectangular, 3, 3, 1, 2, 2});
  for (std::size_t n = 0; n < g->Nodes.size(); ++n) g->Nodes[n] = {double(n), -double(n)};
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TArray2D data = {{1e60, 0}, {inf, 1}, {nan, 2}, {MissingValue(), -8.4}, {4.2, -4.2}, {}};
  CheckAgainstPlainLoop(*g, data);
  TArray1I index;
  NearestNodes(*g, data, index);
  EXPECT_EQ(index, (TArray1I{-1, -1, -1, 8, 4, 0}));

  g->Nodes.clear();
  CheckAgainstPlainLoop(*g, data);
  TArray1I nearest;
  TArray1D dist;
  AssignToNodes(TNodeColumns(g->Nodes), data, nearest, dist);
  EXPECT_EQ(nearest, TArray1I(data.size(), 0));
}

// A node without a component: the per-record routines count only the fields
// present on both sides, as the one-record NearestNode does.
TEST(SharedNearestNodeSearch, NodesWithGapsKeepTheOneRecordRule) {
  auto g = BuildGrid({gtRectangular, 2, 3, 1, 2, 2});
  for (std::size_t n = 0; n < g->Nodes.size(); ++n) g->Nodes[n] = {double(n), double(n)};
  g->Nodes[4][0] = MissingValue();  // node 4 is near by its second field alone
  const TArray2D data = {{0.9, 4.0}, {5, 5}, {2.2, 1.9}};
  TArray1I index;
  NearestNodes(*g, data, index);
  EXPECT_EQ(index, (TArray1I{4, 5, 2}));
  TArray2D coords, projs;
  ProjectRecords(*g, data, 1, coords, &projs);
  for (std::size_t r = 0; r < data.size(); ++r) {
    EXPECT_EQ(index[r], NearestNode(*g, data[r]));
    EXPECT_TRUE(SameBits(projs[r], g->Nodes[static_cast<std::size_t>(index[r])]));
  }
}

namespace {

// How the nodes of a search case lie.
enum class NodeLayout { Flat, Random, Integers, Equal };

struct SearchCase {
  const char* name;
  int nodes, fields;
  NodeLayout layout;
  double offset;  // added to every node and record
  double scale;   // of the records about the nodes
};

TArray2D MakeNodes(const SearchCase& c, std::mt19937& rng) {
  TArray2D nodes(static_cast<std::size_t>(c.nodes), TArray1D(static_cast<std::size_t>(c.fields), c.offset));
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(c.nodes))));
  for (int n = 0; n < c.nodes; ++n) {
    TArray1D& y = nodes[static_cast<std::size_t>(n)];
    for (int f = 0; f < c.fields; ++f) {
      double v = 0;
      switch (c.layout) {
        case NodeLayout::Flat: v = f == 0 ? n % side : f == 1 ? n / side : 0.0; break;
        case NodeLayout::Random: v = u(rng); break;
        case NodeLayout::Integers: v = static_cast<double>(static_cast<int>(rng() % 3) - 1); break;
        case NodeLayout::Equal: v = 1.5; break;
      }
      y[static_cast<std::size_t>(f)] += v;
    }
  }
  return nodes;
}

// Records about the nodes: mostly complete, some with gaps, some shorter or
// longer, some exactly on a node or halfway between two (ties).
TArray2D MakeRecords(const SearchCase& c, const TArray2D& nodes, std::size_t count, std::mt19937& rng) {
  std::normal_distribution<double> noise(0.0, c.scale);
  TArray2D data(count);
  for (std::size_t r = 0; r < count; ++r) {
    const TArray1D& a = nodes[rng() % nodes.size()];
    const TArray1D& b = nodes[rng() % nodes.size()];
    TArray1D& x = data[r];
    x = a;
    switch (r % 11) {
      case 0: break;                                                                    // on a node
      case 1: for (std::size_t f = 0; f < x.size(); ++f) x[f] = (a[f] + b[f]) / 2; break;  // between two
      case 2: x[rng() % x.size()] = MissingValue(); break;
      case 3: x.resize(x.size() - 1); break;
      case 4: x.push_back(7.0); break;
      default:
        for (double& v : x) v += c.layout == NodeLayout::Integers ? static_cast<double>(static_cast<int>(rng() % 3) - 1) : noise(rng);
    }
  }
  return data;
}

}  // namespace

// The search of many records at once against the plain loop, node for node
// and sum for sum, with and without fused multiply-adds: node counts on and
// off whole blocks, one to many fields, nodes on a flat grid (the bounds
// prune), scattered (they do not), on integers (ties everywhere), all equal,
// and far from the origin; record counts not a multiple of the tile.
TEST(SharedNearestNodeSearch, ManyRecordsEqualPlainLoop) {
  const SearchCase cases[] = {
      {"one node", 1, 3, NodeLayout::Random, 0, 1},
      {"line of 30", 30, 1, NodeLayout::Random, 0, 0.5},
      {"flat 7x7", 49, 2, NodeLayout::Flat, 0, 0.4},
      {"flat 25x25 in 20 fields", 625, 20, NodeLayout::Flat, 0, 0.3},
      {"flat 40x40 in 3 fields", 1600, 3, NodeLayout::Flat, 0, 0.7},
      {"scattered 625 in 20 fields", 625, 20, NodeLayout::Random, 0, 1},
      {"scattered 33 in 7 fields", 33, 7, NodeLayout::Random, 0, 2},
      {"scattered 17 far off", 17, 5, NodeLayout::Random, 1e6, 1},
      {"flat 9x9 far off", 81, 4, NodeLayout::Flat, -3e7, 0.5},
      {"integers 64 in 4 fields", 64, 4, NodeLayout::Integers, 0, 1},
      {"integers 100 in 2 fields", 100, 2, NodeLayout::Integers, 0, 1},
      {"all equal", 20, 3, NodeLayout::Equal, 0, 1},
  };
  std::mt19937 rng(7031);
  for (const SearchCase& c : cases) {
    const TArray2D nodes = MakeNodes(c, rng);
    const TArray2D data = MakeRecords(c, nodes, 1003, rng);
    const TNodeColumns columns(nodes);
    ForFusedAndPlain(columns, data, c.name, [&](const TArray1I& nearest, const TArray1D& dist) {
      // A range searched on its own gives the same.
      TNearestScratch scratch(columns);
      TArray1I part(data.size(), -7);
      TArray1D partDist(data.size(), -7.0);
      NearestColumns(columns, data, 5, 510, scratch, part.data(), partDist.data());
      for (std::size_t r = 0; r < data.size(); ++r) {
        double sum = 0.0;
        const int want = PlainNearest(nodes, data[r], sum);
        ASSERT_EQ(nearest[r], want < 0 ? 0 : want) << "record " << r;
        ASSERT_TRUE(SameBits({dist[r]}, {sum})) << "record " << r;
        if (r >= 5 && r < 510) {
          ASSERT_EQ(part[r], nearest[r]) << "record " << r;
          ASSERT_TRUE(SameBits({partDist[r]}, {dist[r]})) << "record " << r;
        } else {
          ASSERT_EQ(part[r], -7) << "record " << r;
        }
      }
    });
  }
}

// Values so large that squares overflow, and records whose sums all reach
// 1e100, take the one-record rule: node 0 with its own sum.
TEST(SharedNearestNodeSearch, ManyRecordsHugeValues) {
  const TArray2D nodes = {{0, 0}, {1e160, 0}, {0, 1}, {3, 3}, {1e60, 1e60}};
  const TNodeColumns columns(nodes);
  EXPECT_FALSE(columns.Products);
  const TArray2D small = {{0, 0}, {1, 0}, {0, 1}, {3, 3}, {2, 2}};
  const TNodeColumns smallColumns(small);
  EXPECT_TRUE(smallColumns.Products);
  const TArray2D data = {{1e200, 0}, {2.9, 3.1}, {-1e55, 1e55}, {0.4, 0.6}, {1e155, 1e155}, {0.5, 0.5}, {1, 1}};
  for (const TArray2D* n : {&nodes, &small}) {
    const TNodeColumns c(*n);
    TArray1I nearest;
    TArray1D dist;
    AssignToNodes(c, data, nearest, dist);
    for (std::size_t r = 0; r < data.size(); ++r) {
      double sum = 0.0;
      const int want = PlainNearest(*n, data[r], sum);
      EXPECT_EQ(nearest[r], want < 0 ? 0 : want) << "record " << r;
      EXPECT_TRUE(SameBits({dist[r]}, {sum})) << "record " << r;
    }
  }
}

namespace {

// Records in ten Gaussian blobs of 20 fields, as analysts' data often lie.
TArray2D BlobRecords(std::size_t count, std::mt19937& rng) {
  constexpr int kFields = 20, kBlobs = 10;
  std::uniform_real_distribution<double> where(-5.0, 5.0);
  std::uniform_real_distribution<double> width(0.3, 1.2);
  TArray2D centres(kBlobs, TArray1D(kFields));
  TArray1D widths(kBlobs);
  for (int b = 0; b < kBlobs; ++b) {
    for (double& v : centres[static_cast<std::size_t>(b)]) v = where(rng);
    widths[static_cast<std::size_t>(b)] = width(rng);
  }
  std::normal_distribution<double> noise(0.0, 1.0);
  TArray2D data(count, TArray1D(kFields));
  for (TArray1D& x : data) {
    const std::size_t b = rng() % kBlobs;
    for (int f = 0; f < kFields; ++f)
      x[static_cast<std::size_t>(f)] = centres[b][static_cast<std::size_t>(f)] + widths[b] * noise(rng);
  }
  return data;
}

// How the nodes of a blob case lie about the records.
enum class BlobNodes { Flat, Bent, AtRecords, Mirrored };

// rows x cols nodes: a sheet through the records' mean along two fixed
// directions (flat, or bent along a third), nodes taken from records (some
// twice), or a flat sheet whose second half repeats the first backwards.
TArray2D BlobNodeSet(BlobNodes layout, int rows, int cols, const TArray2D& data, std::mt19937& rng) {
  const std::size_t D = data[0].size();
  TArray1D mean(D, 0.0);
  for (const TArray1D& x : data)
    for (std::size_t c = 0; c < D; ++c) mean[c] += x[c] / static_cast<double>(data.size());
  const auto count = static_cast<std::size_t>(rows * cols);
  TArray2D nodes(count, mean);
  if (layout == BlobNodes::AtRecords) {
    for (std::size_t n = 0; n < count; ++n) nodes[n] = data[rng() % data.size()];
    for (std::size_t n = 0; n + 7 < count; n += 7) nodes[n + 7] = nodes[n / 2];  // equal nodes far apart
    return nodes;
  }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double s = -6.0 + 12.0 * i / (rows - 1), t = -6.0 + 12.0 * j / (cols - 1);
      TArray1D& y = nodes[static_cast<std::size_t>(i * cols + j)];
      for (std::size_t c = 0; c < D; ++c) y[c] += s * (c % 3 == 0 ? 0.4 : -0.1) + t * (c % 4 == 1 ? 0.5 : 0.05);
      if (layout == BlobNodes::Bent)
        for (std::size_t c = 0; c < D; ++c) y[c] += (c % 5 == 2 ? 2.0 : 0.0) * std::sin(s) * std::cos(t / 2);
    }
  if (layout == BlobNodes::Mirrored)
    for (std::size_t n = count / 2; n < count; ++n) nodes[n] = nodes[count - 1 - n];
  return nodes;
}

}  // namespace

// Clustered records against maps of a few hundred to a thousand nodes (counts
// on and off whole blocks), node for node and sum for sum with the plain
// loop: the flat start of a fit, a bent sheet, nodes on records with equal
// nodes far apart in the node order, and a sheet folded onto itself; records
// on nodes and halfway between two (ties), by the many-records search and
// the one-record search, with and without fused multiply-adds.
TEST(SharedNearestNodeSearch, ClusteredRecordsEqualPlainLoop) {
  struct BlobCase {
    const char* name;
    BlobNodes layout;
    int rows, cols;
  };
  const BlobCase cases[] = {
      {"flat 24x24", BlobNodes::Flat, 24, 24},        {"flat 37x29", BlobNodes::Flat, 37, 29},
      {"bent 30x30", BlobNodes::Bent, 30, 30},        {"bent 9x41", BlobNodes::Bent, 9, 41},
      {"at records 25x25", BlobNodes::AtRecords, 25, 25}, {"mirrored 20x21", BlobNodes::Mirrored, 20, 21},
  };
  std::mt19937 rng(5702);
  TArray2D data = BlobRecords(2000, rng);
  for (const BlobCase& c : cases) {
    const TArray2D nodes = BlobNodeSet(c.layout, c.rows, c.cols, data, rng);
    TArray2D records = data;
    for (std::size_t r = 0; r < 200; ++r) {
      const TArray1D& a = nodes[rng() % nodes.size()];
      const TArray1D& b = nodes[rng() % nodes.size()];
      TArray1D x = a;
      if (r % 2 == 1)
        for (std::size_t f = 0; f < x.size(); ++f) x[f] = (a[f] + b[f]) / 2;
      records.push_back(x);
    }
    const TNodeColumns columns(nodes);
    EXPECT_GT(columns.Directions, 0) << c.name;
    ForFusedAndPlain(columns, records, c.name, [&](const TArray1I& nearest, const TArray1D& dist) {
      TNearestScratch scratch(columns);
      for (std::size_t r = 0; r < records.size(); ++r) {
        double sum = 0.0;
        const int want = PlainNearest(nodes, records[r], sum);
        ASSERT_EQ(nearest[r], want) << "record " << r;
        ASSERT_TRUE(SameBits({dist[r]}, {sum})) << "record " << r;
        double one = -1;
        ASSERT_EQ(NearestColumn(columns, records[r], scratch, one), want) << "record " << r;
        ASSERT_TRUE(SameBits({one}, {sum})) << "record " << r;
      }
    });
  }
}

// Nodes the search lays out in an order of its own (more than one block,
// spread so that node 0 does not stay first): a record whose every sum
// reaches 1e100 still gets node 0 with node 0's own sum, and equal nodes
// still go to the first by the nodes' order.
TEST(SharedNearestNodeSearch, OwnLayoutKeepsTheNodesOrder) {
  TArray2D nodes;
  // Far apart along the first field, so that sums at or above 1e100 still
  // differ from node to node.
  for (int n = 0; n < 70; ++n) nodes.push_back({1e48 * ((n * 37) % 70), static_cast<double>(n % 3), 1.0});
  // Equal nodes, some of the later ones laid out first.
  const int pairs[][2] = {{3, 52}, {10, 61}, {17, 66}, {24, 45}};
  for (const auto& p : pairs) nodes[static_cast<std::size_t>(p[1])] = nodes[static_cast<std::size_t>(p[0])];
  const TNodeColumns columns(nodes);
  ASSERT_GT(columns.Directions, 0);
  ASSERT_NE(columns.Position[0], 0);
  int reversed = 0;
  for (const auto& p : pairs) reversed += columns.Position[static_cast<std::size_t>(p[1])] < columns.Position[static_cast<std::size_t>(p[0])];
  ASSERT_GT(reversed, 0);
  TArray2D data = {{-1e50, 0, 0}, {-1e55, 3, 1e52}, nodes[3], nodes[52], {1.1e48, 0, 1}, {0.2, 1.1, 0.9}};
  for (const auto& p : pairs) data.push_back(nodes[static_cast<std::size_t>(p[1])]);
  TArray1I nearest;
  TArray1D dist;
  AssignToNodes(columns, data, nearest, dist);
  TNearestScratch scratch(columns);
  for (std::size_t r = 0; r < data.size(); ++r) {
    double sum = 0.0;
    const int want = PlainNearest(nodes, data[r], sum);
    EXPECT_EQ(nearest[r], want < 0 ? 0 : want) << "record " << r;
    EXPECT_TRUE(SameBits({dist[r]}, {sum})) << "record " << r;
    double one = -1;
    EXPECT_EQ(NearestColumn(columns, data[r], scratch, one), want < 0 ? 0 : want) << "record " << r;
    EXPECT_TRUE(SameBits({one}, {sum})) << "record " << r;
  }
  EXPECT_EQ(nearest[0], 0);
  EXPECT_EQ(nearest[1], 0);
  EXPECT_NE(dist[0], FullSum(nodes[static_cast<std::size_t>(columns.Order[0])], data[0]));
  EXPECT_EQ(nearest[2], 3);
  EXPECT_EQ(nearest[3], 3);
  for (std::size_t k = 0; k < std::size(pairs); ++k) EXPECT_EQ(nearest[6 + k], pairs[k][0]);
}
