#include "core/maps/nearestnodes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "core/maps/grids.h"
#include "core/maps/projecting.h"

using namespace tessavo;

namespace {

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
