/*
 * Tests how a fitted grid is resized and grown. ExtrapolateNetGrid and InterpolateNetGrid add or
 * crop rows and columns of flat rectangular and hexagonal grids, and ExtrapolateGrid does the same
 * to a bare surface that may hold missing components. ExtrapolateCircleGrid adds an outer ring to
 * circle grids only. FractalGrowthStep adds one node at the node holding most records, and
 * ContinueGrowth decides whether growth goes on. Every refusal must throw TessavoError and leave
 * nodes, edges and sizes as they were. Most tests build a grid with MadeGrid or GridOf, or a
 * fitted map with FitFixture, resize it, then compare node values against traced numbers or
 * against a fresh grid of the new size.
 */
#include "core/maps/growth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <typeinfo>

#include "../elasticfixture.h"
#include "core/io/presets.h"
#include "core/grids/grids.h"
#include "core/model/map.h"

namespace tessavo {
namespace {

using testing::FitFixture;

// A flat grid of R rows and C columns whose one-value nodes are given row by row.
std::unique_ptr<TRectangularGrid> MadeGrid(TGridType type, int R, int C, int dimension) {
  // The sizes are set before MakeGrid, which builds the grid from them. The nodes stay as MakeGrid
  // leaves them, and callers fill them afterwards.
  auto g = CreateGrid(type);
  g->NumRow = R;
  g->NumCol = C;
  g->GridDimension = GridDimensionFor(type, C, 1);
  g->Dimension = dimension;
  g->MakeGrid();
  return g;
}

// Node k gets values[k], so the values run row by row in storage order. The elastic matrices are
// rebuilt after the nodes are set, and the growth functions start from that state.
std::unique_ptr<TRectangularGrid> GridOf(TGridType type, int R, int C, const TArray1D& values) {
  auto g = MadeGrid(type, R, C, 1);
  for (std::size_t k = 0; k < values.size(); ++k) g->Nodes[k] = {values[k]};
  g->BuildElasticMatrices();
  return g;
}

// Collects component 0 of every node in storage order, so a case's expected list reads row by row.
TArray1D FirstValues(const TNetGrid& g) {
  TArray1D v;
  for (const auto& n : g.Nodes) v.push_back(n[0]);
  return v;
}

// left, right, up and down are the columns or rows added on each side; a negative count crops.
// resample picks InterpolateNetGrid over ExtrapolateNetGrid.
struct SurfaceCase {
  const char* name;
  bool resample;
  int left, right, up, down;
  int rows, cols;
  TArray1D nodes;      // row by row
  int newRows, newCols;
  TArray1D expected;   // row by row
};

// Row 0: 0 1 4, row 1: 10 12 20 (not affine, so every displacement shows).
const TArray1D kCurved = {0, 1, 4, 10, 12, 20};

class SurfaceTest : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(SurfaceTest, NodesOfTheResizedGrid) {
  const SurfaceCase& c = GetParam();
  auto g = GridOf(gtRectangular, c.rows, c.cols, c.nodes);
  if (c.resample)
    InterpolateNetGrid(c.left, c.right, c.up, c.down, *g);
  else
    ExtrapolateNetGrid(c.left, c.right, c.up, c.down, *g);
  EXPECT_EQ(g->NumRow, c.newRows);
  EXPECT_EQ(g->NumCol, c.newCols);
  ASSERT_EQ(g->NodeCount(), c.newRows * c.newCols);
  EXPECT_EQ(FirstValues(*g), c.expected);
  EXPECT_EQ(g->StretchingMatrix.Size(), g->NodeCount());
  for (double e : g->EP) EXPECT_EQ(e, 1.0);
}

// Traced on left_and_down: the new corner is 10 + (10 − 12) + (10 − 0) = 18. In right_and_up the
// upper-right corner is 4 + (4 − 1) + (4 − 20) = −9. Resampling expects the centre at 5.5, the
// mean of the diagonal corners 1 and 10, not 10.25, the mean of all four. resample_sums_only adds
// the same total of rows and columns on other sides and expects the same nodes.
INSTANTIATE_TEST_SUITE_P(
    Grids, SurfaceTest,
    ::testing::Values(
        // Left column: G0 + (G0 − G1); lower row: G(R−1) + (G(R−1) − G(R−2));
        // lower-left corner: both displacements.
        SurfaceCase{"left_and_down", false, 1, 0, 0, 1, 2, 3, kCurved, 3, 4,
                    {-1, 0, 1, 4, 8, 10, 12, 20, 18, 20, 23, 36}},
        SurfaceCase{"two_on_the_left", false, 2, 0, 0, 0, 2, 3, kCurved, 2, 5,
                    {-2, -1, 0, 1, 4, 6, 8, 10, 12, 20}},
        SurfaceCase{"right_and_up", false, 0, 1, 1, 0, 2, 3, kCurved, 3, 4,
                    {-10, -10, -12, -9, 0, 1, 4, 7, 10, 12, 20, 28}},
        SurfaceCase{"crop_left", false, -1, 0, 0, 0, 2, 3, kCurved, 2, 2, {1, 4, 12, 20}},
        SurfaceCase{"crop_and_grow", false, -1, 1, 0, 0, 2, 3, kCurved, 2, 3, {1, 4, 7, 12, 20, 28}},
        // Row 0: 0 1, row 1: 10 30; resampled to 3 x 3 over the same surface.
        SurfaceCase{"resample_both", true, 1, 0, 0, 1, 2, 2, {0, 1, 10, 30}, 3, 3,
                    {0, 0.5, 1, 5, 5.5, 15.5, 10, 20, 30}},
        SurfaceCase{"resample_sums_only", true, 0, 1, 1, 0, 2, 2, {0, 1, 10, 30}, 3, 3,
                    {0, 0.5, 1, 5, 5.5, 15.5, 10, 20, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// An affine map stays affine: x' = a + b·column + c·row in the old frame.
TEST(GrowthTest, AffineSurfaceStaysAffine) {
  // f is linear in both row and column, so any extrapolation or resampling must reproduce it
  // exactly, up to rounding.
  const int R = 4, C = 5;
  auto f = [](double i, double j) { return 3.0 + 0.5 * j - 2.0 * i; };
  TArray1D v;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) v.push_back(f(i, j));
  auto g = GridOf(gtRectangular, R, C, v);
  // This gives 4 + 1 + 3 = 8 rows and 5 + 2 + 1 = 8 columns. One row is added above and two
  // columns on the left, so new node (i, j) sits at old (i − 1, j − 2).
  ExtrapolateNetGrid(2, 1, 1, 3, *g);
  ASSERT_EQ(g->NumRow, 8);
  ASSERT_EQ(g->NumCol, 8);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) EXPECT_DOUBLE_EQ(g->Nodes[8 * i + j][0], f(i - 1, j - 2)) << i << "," << j;

  auto h = GridOf(gtRectangular, R, C, v);
  // The 7 rows and 8 columns spread evenly over the old span: row i samples old row 3·i/6 and
  // column j samples old column 4·j/7. These fractions are why a tolerance replaces exact
  // equality.
  InterpolateNetGrid(1, 2, 0, 3, *h);  // 7 rows of 8 columns over the same surface
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 8; ++j)
      EXPECT_NEAR(h->Nodes[8 * i + j][0], f((R - 1) * i / 6.0, (C - 1) * j / 7.0), 1e-12) << i << "," << j;
}

TEST(GrowthTest, TenByTenGainsOneOnEverySide) {
  TArray1D v;
  // The values are quadratic along a row, (k % 10)², and linear down a column, 7·(k / 10), so a
  // growth that treated the surface as affine would show.
  for (int k = 0; k < 100; ++k) v.push_back((k % 10) * (k % 10) + 7.0 * (k / 10));
  auto g = GridOf(gtRectangular, 10, 10, v);
  const TArray2D old = g->Nodes;
  ExtrapolateNetGrid(1, 1, 1, 1, *g);
  ASSERT_EQ(g->NodeCount(), 144);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_EQ(g->Nodes[12 * (i + 1) + j + 1], old[10 * i + j]);
  // The corner adds both displacements to the old corner: 0 + (0 − 1) + (0 − 7) = −8.
  EXPECT_EQ(g->Nodes[0][0], 3 * old[0][0] - old[1][0] - old[10][0]);
}

TEST(GrowthTest, HexagonalGridStaysHexagonal) {
  TArray1D v(12);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k);
  auto g = GridOf(gtHexagonal, 3, 4, v);
  // This changed coefficient must not survive the extrapolation: afterwards EP matches a fresh
  // grid's.
  g->EP[0] = 0.25;  // coefficients are those of a fresh grid afterwards
  g->BuildElasticMatrices();
  ExtrapolateNetGrid(1, 0, 0, 1, *g);
  EXPECT_EQ(typeid(*g), typeid(THexagonalGrid));
  // The 3 × 4 grid grown one column left and one row down becomes 4 × 5, so it is compared with a
  // fresh 4 × 5 hexagonal grid.
  auto fresh = GridOf(gtHexagonal, 4, 5, TArray1D(20, 0.0));
  EXPECT_EQ(g->Edges, fresh->Edges);
  EXPECT_EQ(g->Ribs, fresh->Ribs);
  EXPECT_EQ(g->Triangles, fresh->Triangles);
  EXPECT_EQ(g->Nodes2D, fresh->Nodes2D);
  EXPECT_EQ(g->EP, fresh->EP);
}

TEST(GrowthTest, RefusalsLeaveTheGridAsItWas) {
  struct Case {
    const char* what;
    TGridType type;
    int rows, cols;
    int left, right, up, down;
    bool dropNode;
  };
  // Cropping 3 columns by two leaves one, and a 4 × 1 grid is a chain. dropNode removes a node and
  // its internal coordinate, so the node count no longer equals rows × columns.
  const Case cases[] = {
      {"crop below two columns", gtRectangular, 2, 3, -1, -1, 0, 0, false},
      {"crop below two rows", gtRectangular, 3, 3, 0, 0, -1, -1, false},
      {"a chain", gtRectangular, 4, 1, 1, 0, 0, 0, false},
      {"a sphere", gtSpherical, 3, 4, 1, 0, 0, 0, false},
      {"a torus", gtTorus, 3, 4, 1, 0, 0, 0, false},
      {"a circle", gtCircle, 3, 4, 1, 0, 0, 0, false},
      {"nodes that do not match the sizes", gtRectangular, 3, 3, 1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto g = MadeGrid(c.type, c.rows, c.cols, 1);
    for (std::size_t k = 0; k < g->Nodes.size(); ++k) g->Nodes[k] = {static_cast<double>(k)};
    if (c.dropNode) {
      g->Nodes.pop_back();
      g->Nodes2D.pop_back();
    }
    const TArray2D nodes = g->Nodes;
    const TArray2I edges = g->Edges;
    // Both functions are tried on the same grid, so the first refusal must already leave it
    // untouched.
    EXPECT_THROW(ExtrapolateNetGrid(c.left, c.right, c.up, c.down, *g), TessavoError);
    EXPECT_THROW(InterpolateNetGrid(c.left, c.right, c.up, c.down, *g), TessavoError);
    EXPECT_EQ(g->Nodes, nodes);
    EXPECT_EQ(g->Edges, edges);
    EXPECT_EQ(g->NumRow, c.rows);
    EXPECT_EQ(g->NumCol, c.cols);
  }
}

TEST(GrowthTest, ExtrapolationCarriesMissingComponents) {
  // Surface [column][row] of two components; node (0, 0) misses its second.
  const double M = MissingValue();
  // Node (0, 0) misses its second component.
  const TArray3D surface = {{{1, M}, {3, 4}}, {{2, 5}, {6, 8}}};
  struct Case {
    const char* what;
    int left, right, up, down;
    TArray3D expected;
  };
  // Missing components stay missing through extrapolation. In the right column the first row's
  // second component is 2·5 − M, which stays missing; the second row's components come out 2·6 − 3
  // = 9 and 2·8 − 4 = 12.
  const Case cases[] = {
      {"left and right", 1, 1, 0, 0, {{{0, M}, {0, 0}}, {{1, M}, {3, 4}}, {{2, 5}, {6, 8}}, {{3, M}, {9, 12}}}},
      {"up with the corner", 1, 0, 1, 0,
       {{{-2, M}, {0, M}, {0, 0}}, {{-1, M}, {1, M}, {3, 4}}, {{-2, 2}, {2, 5}, {6, 8}}}},
  };
  for (const Case& c : cases) {
    TArray3D s = surface;
    int R = 2, C = 2;
    // R and C are passed by reference and updated to the new sizes.
    ExtrapolateGrid(c.left, c.right, c.up, c.down, s, R, C);
    ASSERT_EQ(s.size(), c.expected.size()) << c.what;
    for (std::size_t x = 0; x < s.size(); ++x) {
      ASSERT_EQ(s[x].size(), c.expected[x].size()) << c.what;
      for (std::size_t y = 0; y < s[x].size(); ++y)
        for (std::size_t k = 0; k < 2; ++k) {
          const double want = c.expected[x][y][k], got = s[x][y][k];
          // Missing values are checked with IsMissing on both sides instead of being compared with
          // ==.
          if (IsMissing(want)) EXPECT_TRUE(IsMissing(got)) << c.what << " " << x << "," << y << "," << k;
          else EXPECT_EQ(got, want) << c.what << " " << x << "," << y << "," << k;
        }
    }
  }
}

TEST(GrowthTest, OnlyCircleGridsGainARing) {
  for (const TGridType type : {gtRectangular, gtSpherical, gtHexagonal, gtTorus}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto g = MadeGrid(type, 3, 4, 1);
    const TArray2D nodes = g->Nodes;
    const TArray2I edges = g->Edges;
    try {
      ExtrapolateCircleGrid(*g);
      ADD_FAILURE() << "gained a ring";
    } catch (const TessavoError& e) {
      // The message is checked word for word, as callers may show it.
      EXPECT_STREQ(e.what(), "Only circle maps gain a ring.");
    }
    EXPECT_EQ(g->Nodes, nodes);
    EXPECT_EQ(g->Edges, edges);
    EXPECT_EQ(g->NumRow, 3);
  }
}

TEST(GrowthTest, CircleGainsARing) {
  const int R = 3, C = 4;
  auto g = MadeGrid(gtCircle, R, C, 2);
  for (std::size_t k = 0; k < g->Nodes.size(); ++k) g->Nodes[k] = {static_cast<double>(k), static_cast<double>(k * k)};
  const TArray2D old = g->Nodes, oldInternal = g->Nodes2D;
  const std::size_t edges = g->Edges.size(), triangles = g->Triangles.size();
  ExtrapolateCircleGrid(*g);
  // Ring i, spoke j lies at C·i + j + 1. Index 0 is the one node outside the rings, which is why
  // the total is (R + 1)·C + 1.
  auto q = [](int i, int j) { return C * i + j + 1; };
  EXPECT_EQ(g->NumRow, R + 1);
  ASSERT_EQ(g->NodeCount(), (R + 1) * C + 1);
  for (int j = 0; j < C; ++j) {
    // Each spoke extends outward linearly: the new ring is twice ring R − 1 minus ring R − 2, both
    // in node vectors and in internal coordinates.
    EXPECT_EQ(g->Nodes[q(R, j)][0], 2 * old[q(R - 1, j)][0] - old[q(R - 2, j)][0]);
    EXPECT_EQ(g->Nodes[q(R, j)][1], 2 * old[q(R - 1, j)][1] - old[q(R - 2, j)][1]);
    EXPECT_EQ(g->Nodes2D[q(R, j)][0], 2 * oldInternal[q(R - 1, j)][0] - oldInternal[q(R - 2, j)][0]);
  }
  // The new ring adds 2C edges and 2C triangles.
  EXPECT_EQ(g->Edges.size(), edges + 2 * C);
  EXPECT_EQ(g->Triangles.size(), triangles + 2 * C);
  EXPECT_EQ(g->Edges[edges], (TArray1I{q(R - 1, 0), q(R, 0)}));
  EXPECT_EQ(g->Edges.back(), (TArray1I{q(R, 0), q(R, C - 1)}));
  EXPECT_EQ(g->Triangles[triangles], (TArray1I{q(R, 1), q(R, 0), q(R - 1, 0)}));
  EXPECT_EQ(g->Triangles.back(), (TArray1I{q(R, 0), q(R - 1, C - 1), q(R - 1, 0)}));
  // The new ring bends like the rings of a fresh grid of R + 1 rings.
  auto fresh = MadeGrid(gtCircle, R + 1, C, 2);
  auto asSet = [](const TArray2I& rows) { return std::set<TArray1I>(rows.begin(), rows.end()); };
  // The ribs and edges are compared as sets, because their order may differ from a fresh grid's.
  EXPECT_EQ(asSet(g->Ribs), asSet(fresh->Ribs));
  EXPECT_EQ(asSet(g->Edges), asSet(fresh->Edges));
  EXPECT_EQ(g->StretchingMatrix.Size(), g->NodeCount());
  // After gaining a ring the grid is still a circle, so the rectangular growth refuses it.
  EXPECT_THROW(ExtrapolateNetGrid(1, 0, 0, 0, *g), TessavoError);
}

// 2 x 2 map with nodes (0,0) (10,0) (0,10) (10,10).
const TArray2D kSquare = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};

TEST(GrowthTest, GrowthStepAddsANodeAtTheBusiestNode) {
  // Records (1, 1) and (0.5, 0.2) fall to node 0 and (9, 9) to node 3, so node 0 holds the most
  // records.
  FitFixture fx({{1, 1}, {0.5, 0.2}, {9, 9}}, gtRectangular, 2, 2, 1, kSquare);
  TNetGrid& g = *fx.Map->Grid;
  g.EP[0] = 0.7;  // edge 0 is the first at node 0
  g.BuildElasticMatrices();
  ASSERT_TRUE(g.Edges[0][0] == 0 || g.Edges[0][1] == 0);
  const std::size_t ribs = g.Ribs.size(), triangles = g.Triangles.size(), edges = g.Edges.size();
  FractalGrowthStep(*fx.Map);
  EXPECT_EQ(g.Ribs.size(), ribs);
  EXPECT_EQ(g.Triangles.size(), triangles);
  EXPECT_EQ(g.Edges.size(), edges + 1);
  ASSERT_EQ(g.NodeCount(), 5);
  // The new node also copies node 0's internal coordinate and the coefficient of node 0's first
  // edge, 0.7. Ribs and triangles are left alone; only one edge is added.
  EXPECT_EQ(g.Nodes[4], (TArray1D{1, 1}));  // the first record of node 0's taxon
  EXPECT_EQ(g.Edges.back(), (TArray1I{0, 4}));
  EXPECT_EQ(g.EP.back(), 0.7);
  EXPECT_EQ(g.Nodes2D[4], g.Nodes2D[0]);
  EXPECT_EQ(g.StretchingMatrix.Size(), 5);
}

TEST(GrowthTest, GrowthNodeTakesMissingValuesFromItsNeighbour) {
  TArray1D gap = {0, 1};
  SetMissing(gap[0]);
  FitFixture fx({gap, {9, 9}}, gtRectangular, 2, 2, 1, {{0.25, 0}, {10, 0}, {0, 10}, {10, 10}});
  FractalGrowthStep(*fx.Map);
  // The record (missing, 1) sits at node 0. The new node keeps the record's present component and
  // takes the missing one, 0.25, from node 0.
  EXPECT_EQ(fx.Map->Grid->Nodes[4], (TArray1D{0.25, 1}));
}

TEST(GrowthTest, CoincidentNodesShareTheirCounts) {
  // Nodes 0 and 1 coincide: node 0 holds three records, node 1 none; both
  // count (3 + 0) div 2 = 1, so node 3 with two records is the busiest.
  FitFixture fx({{0, 0.1}, {0.1, 0}, {0, 0}, {10, 9}, {9, 10}}, gtRectangular, 2, 2, 1,
                {{0, 0}, {0, 0}, {0, 10}, {10, 10}});
  FractalGrowthStep(*fx.Map);
  const TNetGrid& g = *fx.Map->Grid;
  EXPECT_EQ(g.Edges.back(), (TArray1I{3, 4}));
  EXPECT_EQ(g.Nodes[4], (TArray1D{10, 9}));
}

TEST(GrowthTest, BusiestNodeWithAnEmptyTaxonGrowsOnTheMergedTaxon) {
  // Nodes 0, 1 and 2 coincide; the four close records fall to node 0, the
  // fifth to node 3. Merged along the close edges (0, 1) and (0, 2) in list
  // order, the counts are 1, 2, 1, 1, so node 1, which holds no record
  // of its own, is the busiest: the new node copies the first record of the
  // taxon merged into it (record 0, at node 0) and hangs on node 1.
  FitFixture fx({{0.1, 0.2}, {0.2, 0}, {0, 0.3}, {0.1, 0.1}, {10, 9}}, gtRectangular, 2, 2, 1,
                {{0, 0}, {0, 0}, {0, 0}, {10, 10}});
  TNetGrid& g = *fx.Map->Grid;
  g.EP = {0.5, 0.6, 0.7, 0.8};
  g.BuildElasticMatrices();
  ASSERT_EQ(g.Edges, (TArray2I{{0, 1}, {0, 2}, {1, 3}, {2, 3}}));
  FractalGrowthStep(*fx.Map);
  // TaxonSizes keeps the unmerged counts; the merging only chooses the node to grow.
  EXPECT_EQ(fx.Map->TaxonSizes, (TArray1I{4, 0, 0, 1}));
  ASSERT_EQ(g.NodeCount(), 5);
  EXPECT_EQ(g.Edges.back(), (TArray1I{1, 4}));
  EXPECT_EQ(g.EP.back(), 0.5);  // edge 0 is the first at node 1
  EXPECT_EQ(g.Nodes[4], (TArray1D{0.1, 0.2}));
  EXPECT_EQ(g.Nodes2D[4], g.Nodes2D[1]);
}

TEST(GrowthTest, AutomaticCreationGrowsPastAnEmptyBusiestNode) {
  // The same map grown three times, as the automatic creation's growth
  // stage does between its fits: every step adds a node.
  FitFixture fx({{0.1, 0.2}, {0.2, 0}, {0, 0.3}, {0.1, 0.1}, {10, 9}}, gtRectangular, 2, 2, 1,
                {{0, 0}, {0, 0}, {0, 0}, {10, 10}});
  // Each step must add a node, even when the busiest node after merging holds no record of its
  // own.
  for (int step = 0; step < 3; ++step) ASSERT_NO_THROW(FractalGrowthStep(*fx.Map)) << step;
  EXPECT_EQ(fx.Map->Grid->NodeCount(), 7);
}

TEST(GrowthTest, MapWithoutRecordsCannotGrow) {
  FitFixture fx({{1, 1}}, gtRectangular, 2, 2, 1, kSquare);
  // Values and RecordCount are cleared together, so the map is consistently without records.
  fx.Data.Values.clear();
  fx.Data.RecordCount = 0;
  EXPECT_THROW(FractalGrowthStep(*fx.Map), TessavoError);
  EXPECT_EQ(fx.Map->Grid->NodeCount(), 4);
}

TEST(GrowthTest, GrowthNeedsAnEdgeAtTheBusiestNode) {
  FitFixture fx({{1, 1}}, gtRectangular, 2, 2, 1, kSquare);
  // Edges and EP are cleared together and the matrices rebuilt, so the grid is consistent except
  // that no node has an edge.
  fx.Map->Grid->Edges.clear();
  fx.Map->Grid->EP.clear();
  fx.Map->Grid->BuildElasticMatrices();
  EXPECT_THROW(FractalGrowthStep(*fx.Map), TessavoError);
  EXPECT_EQ(fx.Map->Grid->NodeCount(), 4);
}

TEST(GrowthTest, ContinueGrowthStopRules) {
  FitFixture fx({{1, 1}}, gtRectangular, 2, 2, 1, kSquare);
  TMapCreationAlg p;
  struct Case {
    TAdaptStopCondition how;
    double quality, mse;
    int count, growthCount;
    // The quality cases fit continuing while MSE exceeds the square of AdaptStopQuality: 0.0101 >
    // 0.01 continues, and 0.01 itself stops. The count cases continue while GrowthCount is below
    // AdaptStopNumIterations, so 2 < 3 continues and 3 or 0 of 0 stop.
    bool expected;
  } cases[] = {
      {asmQuality, 0.1, 0.0101, 0, 0, true},
      {asmQuality, 0.1, 0.01, 0, 0, false},
      {asmQuality, 0.1, 0.0, 0, 0, false},
      {asmNumIterations, 0, 5, 3, 2, true},
      {asmNumIterations, 0, 5, 3, 3, false},
      {asmNumIterations, 0, 5, 0, 0, false},
  };
  // p is reused across cases; each case sets every field the rule reads before the call.
  for (const Case& c : cases) {
    p.AdaptStopCondition = c.how;
    p.AdaptStopQuality = c.quality;
    p.AdaptStopNumIterations = c.count;
    fx.Map->MSE = c.mse;
    fx.Map->GrowthCount = c.growthCount;
    EXPECT_EQ(ContinueGrowth(*fx.Map, p), c.expected) << c.how << " " << c.mse << " " << c.growthCount;
  }
}

}  // namespace
}  // namespace tessavo
