#include "core/scene/pointlists.h"

#include <gtest/gtest.h>

#include "core/grids/grids.h"
#include "core/grids/projecting.h"

namespace tessavo {
namespace {

const double M = MissingValue();

TEST(FieldPoints, OneRowPerRecordAndHiddenGaps) {
  const TArray2D data = {{1, 2, 3}, {4, M, 6}, {7, 8, M}, {M, 0, 0}, {9, 10, 11}};
  TArray2D pts;
  TArray1B shown;
  FieldPoints(data, 0, 1, 2, pts, &shown);
  const TArray2D want = {{1, 2, 3}, {0, 0, 0}, {7, 8, 0}, {0, 0, 0}, {9, 10, 11}};
  EXPECT_EQ(pts, want);
  EXPECT_EQ(shown, (TArray1B{1, 0, 1, 0, 1}));
  // Axes in another order; a z axis that the data do not have is flat.
  FieldPoints({{1, 2}, {3, 4}}, 1, 0, 2, pts, &shown);
  EXPECT_EQ(pts, (TArray2D{{2, 1, 0}, {4, 3, 0}}));
  EXPECT_EQ(shown, (TArray1B{1, 1}));
}

TEST(ComponentPoints, PlainCoordinatesAndHiddenRecords) {
  const TArray2D comps = {{1, 0, 0}, {0, 0.6, 0.8}, {0, 0.8, -0.6}};
  const TArray1D mean = {1, 1, 1};
  const TArray2D data = {{2, 1, 1}, {1, 2, 3}, {M, M, M}, {3, M, 1}};
  TArray2D pts;
  TArray1B shown;
  ComponentPoints(data, 0, 1, 2, comps, mean, pts, &shown);
  ASSERT_EQ(pts.size(), 4u);
  const TArray2D want = {{1, 0, 0}, {0, 2.2, -0.4}, {0, 0, 0}, {2, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pts[i][k], want[i][k], 1e-15) << i << " " << k;
  EXPECT_EQ(shown, (TArray1B{1, 1, 0, 1}));
  // A component row that does not exist gives a flat axis.
  ComponentPoints({{2, 1, 1}}, 0, 1, 7, comps, mean, pts, &shown);
  EXPECT_EQ(pts, (TArray2D{{1, 0, 0}}));
  EXPECT_EQ(shown, (TArray1B{1}));
  ComponentPoints({{2, 1, 1}}, 0, 1, 2, {}, mean, pts, &shown);
  EXPECT_EQ(pts, (TArray2D{{0, 0, 0}}));
  EXPECT_EQ(shown, (TArray1B{1}));
}

TEST(ProjectedPoints, NearestNodeModeGivesNodeCoordinates) {
  TRectangularGrid g;
  g.NumRow = 3;
  g.NumCol = 3;
  g.GridDimension = 2;
  g.Dimension = 2;
  g.MakeGrid();
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) g.Nodes[n] = {g.Nodes2D[n][0] * 2, g.Nodes2D[n][1] * 3};
  const TArray2D data = {{0.3, 0.1}, {-1.7, 2.6}, {M, -3}};
  TArray2D pts;
  ProjectedPoints(g, data, 1, pts);
  ASSERT_EQ(pts.size(), 3u);
  const int nearest[] = {4, 2, 0};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(pts[r][0], g.Nodes2D[nearest[r]][0]) << r;
    EXPECT_EQ(pts[r][1], g.Nodes2D[nearest[r]][1]) << r;
    EXPECT_EQ(pts[r][2], 0.0) << r;
  }
  // The full projection of a point on the map gives its own position.
  ProjectedPoints(g, {{0.3, 0.6}}, 0, pts);
  EXPECT_NEAR(pts[0][0], 0.15, 1e-15);
  EXPECT_NEAR(pts[0][1], 0.2, 1e-15);
}

TEST(RaiseAndRelief, Heights) {
  const TArray2D pts = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const TArray2D data = {{10, 1}, {20, M}, {30, 3}};
  TArray2D out;
  RaisePoints(pts, data, 1, 0.5, out);
  EXPECT_EQ(out, (TArray2D{{1, 2, 3.5}, {4, 5, 6}, {7, 8, 10.5}}));
  RaisePoints(pts, data, -1, 0.5, out);
  EXPECT_EQ(out, pts);

  // Two-column rows: z from the value field alone, 0 without one.
  const TArray2D flat = {{1, 2}, {3, 4}};
  ReliefPoints(flat, 0, 1, 2, -1, {}, 2.0, out);
  EXPECT_EQ(out, (TArray2D{{1, 2, 0}, {3, 4, 0}}));
  EXPECT_EQ(flat, (TArray2D{{1, 2}, {3, 4}}));
  ReliefPoints(flat, 1, 0, 2, 0, data, 2.0, out);
  EXPECT_EQ(out, (TArray2D{{2, 1, 20}, {4, 3, 40}}));
  // Wider rows: the chosen columns, z raised by the value.
  ReliefPoints({{1, 2, 3, 4}}, 3, 0, 1, 1, data, 10.0, out);
  EXPECT_EQ(out, (TArray2D{{4, 1, 12}}));
  ReliefPoints({{1, 2, 3, 4}}, 3, 0, 1, -1, data, 10.0, out);
  EXPECT_EQ(out, (TArray2D{{4, 1, 2}}));
}

TEST(ChainsAndFills, Counts) {
  TArray2I e{{9, 9}};
  ChainEdges(1, e);
  EXPECT_TRUE(e.empty());
  ChainEdges(4, e);
  EXPECT_EQ(e, (TArray2I{{0, 1}, {1, 2}, {2, 3}}));
  TArray1I a;
  FillIntegers(3, 7, a);
  EXPECT_EQ(a, (TArray1I{7, 7, 7}));
  FillIntegers(-2, 7, a);
  EXPECT_TRUE(a.empty());
  TArray1D d;
  FillDoubles(2, d, 1.0);
  EXPECT_EQ(d, (TArray1D{1.0, 1.0}));
}

void ExpectGreys(const TArray2D& colors, const TArray1D& want) {
  ASSERT_EQ(colors.size(), want.size());
  for (std::size_t v = 0; v < want.size(); ++v) {
    ASSERT_EQ(colors[v].size(), 3u);
    EXPECT_NEAR(colors[v][0], want[v], 1e-13) << v;
    EXPECT_EQ(colors[v][1], colors[v][0]);
    EXPECT_EQ(colors[v][2], colors[v][0]);
  }
}

// Reference greys computed offline from the closed formula
// d_v = sum_p exp(-|v - p|^2 / h^2) / (pi P h^2), grey = 1 - (d - min)/(max - min).
TEST(KernelDensity2D, ClosedFormula) {
  const TArray2D points = {{0, 0, 5}, {0.1, 0.2, 5}, {0.5, -0.3, 5}};
  const TArray2D vertices = {{0, 0, 1}, {0.2, 0.1, 1}, {1, 1, 1}, {-0.5, 0.5, 1}, {0.2, 0.1, 7}};
  TArray2D colors;
  KernelDensity2D(points, colors, vertices, 0.25);
  ExpectGreys(colors, {0.0, 0.17877171908787093, 1.0, 0.999255642950604, 0.17877171908787093});
}

TEST(KernelDensity2D, PointsOnOneVertex) {
  const TArray2D points(20, TArray1D{0.5, 0.5});
  const TArray2D vertices = {{-1, -1}, {0.5, 0.5}, {1, -1}, {0.6, 0.5}};
  TArray2D colors;
  KernelDensity2D(points, colors, vertices, 0.25);
  EXPECT_EQ(colors[1][0], 0.0);
  EXPECT_NEAR(colors[0][0], 1.0, 1e-12);
  EXPECT_NEAR(colors[2][0], 1.0, 1e-12);
  EXPECT_LT(colors[3][0], 0.5);
}

TEST(KernelDensityND, ClosedFormulaWithGap) {
  // h = (3 - 1) * 0.3; the gap of record 1 is left out of its kernel.
  const TArray2D data = {{0, 0, 0}, {1, 0.5, M}, {0.2, -0.4, 0.9}, {-0.3, 0.3, 0.3}};
  const TArray2D vertices = {{0, 0, 0}, {0.5, 0.5, 0.5}, {1, -1, 0.2}};
  TArray2D colors;
  KernelDensityND(data, colors, vertices, 0.3);
  ExpectGreys(colors, {0.0, 0.48756342001590247, 1.0});
  // One field keeps the radius H.
  KernelDensityND({{0.0}, {0.3}, {1.0}}, colors, {{0.0}, {0.5}, {2.0}}, 0.3);
  ExpectGreys(colors, {0.0, 0.4403611399553804, 1.0});
}

TEST(KernelDensity, DegenerateInputsGiveWhite) {
  TArray2D colors;
  KernelDensity2D({}, colors, {{0, 0}, {1, 1}}, 0.25);
  ExpectGreys(colors, {1.0, 1.0});
  KernelDensity2D({{0, 0}}, colors, {{0, 0}, {1, 1}}, 0.0);
  ExpectGreys(colors, {1.0, 1.0});
  KernelDensityND({{0, 0}}, colors, {}, 0.25);
  EXPECT_TRUE(colors.empty());
  TArray2D rows = {{0.5}, {0.5, 9, 9}};
  NormalizeDensityColumn(rows);
  ExpectGreys(rows, {1.0, 1.0});
}

TEST(KernelDensity, ManyVerticesOnAllCores) {
  // A fine vertex lattice with every vertex repeated, as in a surface mesh;
  // the repeats must get the same grey, and the order of evaluation must not
  // change the result.
  TArray2D points, vertices;
  for (int p = 0; p < 200; ++p) points.push_back({(p % 17) / 17.0, (p % 23) / 23.0});
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j)
      for (int rep = 0; rep < 3; ++rep) vertices.push_back({i / 39.0, j / 39.0, 0.0});
  TArray2D colors;
  KernelDensity2D(points, colors, vertices, 0.1);
  TArray2D reversed(vertices.rbegin(), vertices.rend()), rcolors;
  KernelDensity2D(points, rcolors, reversed, 0.1);
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    ASSERT_EQ(colors[v], colors[v - v % 3]) << v;
    ASSERT_EQ(colors[v], rcolors[vertices.size() - 1 - v]) << v;
  }
}

}  // namespace
}  // namespace tessavo
