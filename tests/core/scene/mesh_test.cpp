/*
 * Tests how MapSurfaceMesh turns a rectangular grid into a mesh, where each triangle corner gets a
 * vertex row of its own. It covers how RefineTriangle and RefineMesh split triangles at their edge
 * midpoints, and the grey and linear vertex colourings. Each refinement level past 1 quadruples
 * the triangles. A flat mesh takes the 2-D or 3-D node positions, raised by a chosen node field
 * times a factor. Every refused input throws before any output array changes.
 */
#include "core/scene/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tessavo {
namespace {

// A fresh rectangular grid with zero node vectors.
TRectangularGrid MakeRectGrid(int rows, int cols, int deps, int gridDimension, int dimension) {
  // MakeGrid runs after all sizes are set; the tests then read Nodes, Triangles, Nodes2D and
  // Nodes3D from the grid.
  TRectangularGrid g;
  g.NumRow = rows;
  g.NumCol = cols;
  g.NumDep = deps;
  g.GridDimension = gridDimension;
  g.Dimension = dimension;
  g.MakeGrid();
  return g;
}

// A 2 x 2 flat grid whose node n has the vector (n, 10 n, -n).
TRectangularGrid SquareGrid() {
  // Two rows, two columns, one depth, grid dimension 2 and three fields per node.
  TRectangularGrid g = MakeRectGrid(2, 2, 1, 2, 3);
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) {
    const double x = static_cast<double>(n);
    g.Nodes[n] = {x, 10 * x, -x};
  }
  return g;
}

// Every vertex row is named by exactly one triangle corner.
void ExpectNoSharedRows(const TArray2D& v, const TArray2I& t) {
  // Counts how many triangle corners name each row; every count must be 1.
  std::vector<int> uses(v.size(), 0);
  for (const TArray1I& tri : t) {
    ASSERT_EQ(tri.size(), 3u);
    for (std::int32_t i : tri) {
      ASSERT_GE(i, 0);
      ASSERT_LT(static_cast<std::size_t>(i), v.size());
      ++uses[static_cast<std::size_t>(i)];
    }
  }
  for (int u : uses) EXPECT_EQ(u, 1);
}

// Half the cross product; its sign follows the winding.
double Area2D(const TArray1D& a, const TArray1D& b, const TArray1D& c) {
  return ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
}

// Levels 0 and 1 both keep the two grid triangles, 2 * 3 = 6 rows. Level 2 gives 8 triangles with
// 24 rows, and level 3 gives 32 with 96.
TEST(MapSurfaceMeshTest, CountsByLevel) {
  const TRectangularGrid g = SquareGrid();
  ASSERT_EQ(g.Triangles.size(), 2u);
  const struct {
    int levels;
    std::size_t vertices, triangles;
  } cases[] = {{0, 6, 2}, {1, 6, 2}, {2, 24, 8}, {3, 96, 32}};
  for (bool flat : {false, true})
    for (const auto& c : cases) {
      TArray2D v;
      TArray2I t;
      MapSurfaceMesh(g, flat, c.levels, v, t);
      EXPECT_EQ(v.size(), c.vertices) << "levels " << c.levels;
      EXPECT_EQ(t.size(), c.triangles) << "levels " << c.levels;
      ExpectNoSharedRows(v, t);
      if (flat) {
        double area = 0;
        for (const TArray1I& tri : t)
          area += std::fabs(Area2D(v[static_cast<std::size_t>(tri[0])], v[static_cast<std::size_t>(tri[1])],
                                   v[static_cast<std::size_t>(tri[2])]));
        EXPECT_DOUBLE_EQ(area, 4.0);  // the square from -1 to 1
      }
    }
}

TEST(MapSurfaceMeshTest, DataSpaceVerticesAreTheCornerNodes) {
  const TRectangularGrid g = SquareGrid();
  TArray2D v;
  TArray2I t;
  MapSurfaceMesh(g, false, 1, v, t, 1, 5.0);  // relief is for flat meshes only
  EXPECT_EQ(t, (TArray2I{{0, 1, 2}, {3, 4, 5}}));
  ASSERT_EQ(v.size(), 6u);
  // Row k copies the node at corner k % 3 of triangle k / 3; for example, row 4 is triangle 1's
  // second corner.
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(v[k], g.Nodes[static_cast<std::size_t>(g.Triangles[k / 3][k % 3])]) << k;
}

// With no relief field the height is 0. With field 1 and factor 0.5 it is 0.5 * 10n = 5n for node
// n.
TEST(MapSurfaceMeshTest, FlatMeshLiesInThePlaneOrIsRaisedByAField) {
  const TRectangularGrid g = SquareGrid();
  TArray2D v;
  TArray2I t;
  MapSurfaceMesh(g, true, 2, v, t);
  for (const TArray1D& row : v) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[2], 0.0);
  }
  MapSurfaceMesh(g, true, 1, v, t, 1, 0.5);
  for (std::size_t k = 0; k < 6; ++k) {
    const std::size_t n = static_cast<std::size_t>(g.Triangles[k / 3][k % 3]);
    EXPECT_EQ(v[k], (TArray1D{g.Nodes2D[n][0], g.Nodes2D[n][1], 5.0 * static_cast<double>(n)})) << k;
  }
}

// A solid 2 x 2 x 2 grid: the flat mesh starts from Nodes3D and adds 0.25 times field 1, which
// equals n, to the third coordinate.
TEST(MapSurfaceMeshTest, SolidGridAddsTheReliefToItsDepth) {
  TRectangularGrid g = MakeRectGrid(2, 2, 2, 3, 2);
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) g.Nodes[n] = {0, static_cast<double>(n)};
  TArray2D v;
  TArray2I t;
  MapSurfaceMesh(g, true, 1, v, t, 1, 0.25);
  ASSERT_EQ(t.size(), g.Triangles.size());
  ASSERT_EQ(v.size(), 3 * g.Triangles.size());
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::size_t n = static_cast<std::size_t>(g.Triangles[k / 3][k % 3]);
    const TArray1D& p = g.Nodes3D[n];
    EXPECT_EQ(v[k], (TArray1D{p[0], p[1], p[2] + 0.25 * static_cast<double>(n)})) << k;
  }
  MapSurfaceMesh(g, true, 1, v, t);
  for (std::size_t k = 0; k < v.size(); ++k)
    EXPECT_EQ(v[k], g.Nodes3D[static_cast<std::size_t>(g.Triangles[k / 3][k % 3])]) << k;
}

// A grid of dimension 1 has no triangles, so both outputs are cleared, even though they held rows
// before.
TEST(MapSurfaceMeshTest, ChainHasNoSurface) {
  const TRectangularGrid g = MakeRectGrid(5, 1, 1, 1, 2);
  TArray2D v{{1}};
  TArray2I t{{0, 0, 0}};
  MapSurfaceMesh(g, true, 3, v, t);
  EXPECT_TRUE(v.empty());
  EXPECT_TRUE(t.empty());
}

// Field 3 is past the three fields, level 100 is refused, and node index 4 of a four-node grid is
// refused.
TEST(MapSurfaceMeshTest, RefusesBadInputWithoutTouchingTheOutput) {
  TRectangularGrid g = SquareGrid();
  TArray2D v{{7}};
  TArray2I t{{7}};
  EXPECT_THROW(MapSurfaceMesh(g, true, 1, v, t, 3, 1.0), TessavoError);  // nodes have fields 0..2
  EXPECT_THROW(MapSurfaceMesh(g, false, 100, v, t), TessavoError);     // far too fine
  g.Triangles[1][2] = 4;
  EXPECT_THROW(MapSurfaceMesh(g, false, 1, v, t), TessavoError);
  EXPECT_EQ(v, (TArray2D{{7}}));
  EXPECT_EQ(t, (TArray2I{{7}}));
}

// The midpoints average every component, so Mab's third value is (1 + 2) / 2 = 1.5. Triangle 0
// becomes the corner triangle at A, written over its own rows. Three triangles with rows of their
// own follow, each naming its rows last first. After the split there are four triangles, so index
// 4 throws, as does -1.
TEST(RefineTest, OneTriangleGivesTwelveRows) {
  const TArray1D A{0, 0, 1}, B{4, 0, 2}, C{0, 8, 3};
  const TArray1D Mab{2, 0, 1.5}, Mac{0, 4, 2}, Mbc{2, 4, 2.5};
  TArray2D v{A, B, C};
  TArray2I t{{0, 1, 2}};
  RefineTriangle(0, v, t);
  EXPECT_EQ(v, (TArray2D{A, Mac, Mab, C, Mac, Mbc, Mab, Mbc, B, Mab, Mac, Mbc}));
  EXPECT_EQ(t, (TArray2I{{0, 1, 2}, {5, 4, 3}, {8, 7, 6}, {11, 10, 9}}));
  EXPECT_THROW(RefineTriangle(4, v, t), TessavoError);
  EXPECT_THROW(RefineTriangle(-1, v, t), TessavoError);
}

// Mac averages A and C component by component: x is (0 + 4) / 2 and y stays missing because A's is
// missing.
TEST(RefineTest, MidpointsCarryMissingComponents) {
  TArray2D v{{0, MissingValue()}, {2, 2}, {4, 4}};
  TArray2I t{{0, 1, 2}};
  RefineTriangle(0, v, t);
  EXPECT_EQ(v[1][0], 2.0);  // Mac
  EXPECT_TRUE(IsMissing(v[1][1]));
  EXPECT_EQ(v[5], (TArray1D{3, 3}));  // Mbc stays complete
}

// A mesh of n triangles with rows of their own and random corners.
void RandomMesh(int n, std::uint64_t seed, TArray2D& v, TArray2I& t) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  v.clear();
  t.clear();
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) v.push_back({u(gen), u(gen), u(gen)});
    t.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
}

// RefineTriangle writes over the rows of the triangle it splits, so with shared rows the result
// depends on order. RefineMesh must match splitting triangles 0 to 1999 one by one, without
// splitting the new ones, which gives 8000.
TEST(RefineTest, RefineMeshSplitsEachExistingTriangleOnceInIndexOrder) {
  for (const bool shareRows : {false, true}) {
    TArray2D v;
    TArray2I t;
    RandomMesh(2000, 11, v, t);
    if (shareRows)  // neighbours share a corner row: later splits see earlier changes
      for (std::size_t i = 1; i < t.size(); ++i) t[i][0] = t[i - 1][2];
    TArray2D vSerial = v;
    TArray2I tSerial = t;
    for (int i = 0; i < 2000; ++i) RefineTriangle(i, vSerial, tSerial);
    RefineMesh(v, t);
    EXPECT_EQ(t.size(), 8000u);
    EXPECT_EQ(v, vSerial) << "shared rows " << shareRows;
    EXPECT_EQ(t, tSerial) << "shared rows " << shareRows;
  }
}

// At level 2 the triangle at each old index is the corner triangle at the first corner: A, then
// the midpoints of AC and AB, at height 0.
TEST(RefineTest, FirstTriangleBecomesTheCornerAtItsFirstCorner) {
  const TRectangularGrid g = SquareGrid();
  TArray2D v0, v;
  TArray2I t0, t;
  MapSurfaceMesh(g, true, 1, v0, t0);
  MapSurfaceMesh(g, true, 2, v, t);
  for (std::size_t tri = 0; tri < 2; ++tri) {
    const TArray1D& A = v0[static_cast<std::size_t>(t0[tri][0])];
    const TArray1D& B = v0[static_cast<std::size_t>(t0[tri][1])];
    const TArray1D& C = v0[static_cast<std::size_t>(t0[tri][2])];
    EXPECT_EQ(v[static_cast<std::size_t>(t[tri][0])], A);
    EXPECT_EQ(v[static_cast<std::size_t>(t[tri][1])], (TArray1D{(A[0] + C[0]) / 2, (A[1] + C[1]) / 2, 0}));
    EXPECT_EQ(v[static_cast<std::size_t>(t[tri][2])], (TArray1D{(A[0] + B[0]) / 2, (A[1] + B[1]) / 2, 0}));
  }
}

// Row index 3 of a three-row mesh throws, and both sizes stay as they were.
TEST(RefineTest, RefusesIndicesOutsideTheMesh) {
  TArray2D v{{0}, {1}, {2}};
  TArray2I t{{0, 1, 2}, {0, 1, 3}};
  EXPECT_THROW(RefineMesh(v, t), TessavoError);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(t.size(), 2u);
}

// Field 1 spans 0 to 10, with the smallest value white and the largest black. The missing value is
// expected to get the same grey as 5. Field 0 is 9 everywhere, field 2 does not exist, and empty
// vertices give empty colours even for field 5.
TEST(GreyColoringTest, SmallestWhiteLargestBlackHalvesToEven) {
  const TArray2D vertices{{9, 0}, {9, 10}, {9, 5}, {9, 2.5}, {9, MissingValue()}, {9, 7.5}};
  TArray2D colors;
  FieldGreyColoring(1, colors, vertices, 0);
  // 5 -> 127.5 -> 128 -> 127; 2.5 -> 63.75 -> 64 -> 191; 7.5 -> 191.25 -> 191 -> 64.
  const double g[] = {1, 0, 127 / 255.0, 191 / 255.0, 127 / 255.0, 64 / 255.0};
  ASSERT_EQ(colors.size(), vertices.size());
  for (std::size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(colors[i], (TArray1D{g[i], g[i], g[i]})) << i;

  FieldGreyColoring(0, colors, vertices, 0);  // all equal: one middle grey, no 0/0
  for (const TArray1D& row : colors) EXPECT_EQ(row, (TArray1D{127 / 255.0, 127 / 255.0, 127 / 255.0}));

  EXPECT_THROW(FieldGreyColoring(2, colors, vertices, 0), TessavoError);
  FieldGreyColoring(5, colors, {}, 0);
  EXPECT_TRUE(colors.empty());
}

// The bias comes first: 1 + 2 * 3 - 1 * 4 = 3. A missing component, or one the row lacks, adds
// nothing, giving 1 + 6 = 7. A field without a weight is ignored, and empty weights give 0.
TEST(LinearColoringTest, LinearValueHasItsBiasFirst) {
  const TArray1D w{1, 2, -1};
  EXPECT_EQ(LinearValue(w, {3, 4}), 3.0);
  EXPECT_EQ(LinearValue(w, {3, MissingValue()}), 7.0);
  EXPECT_EQ(LinearValue(w, {3, 4, 100}), 3.0);  // no weight for the third field
  EXPECT_EQ(LinearValue(w, {3}), 7.0);
  EXPECT_EQ(LinearValue({}, {3, 4}), 0.0);
}

// With last argument 1, positive values are white and all others black. With 0 the values span -2
// to 2 and map like the grey field colouring: 0 gives 127.5, rounded to 128, then stored as 127.
TEST(LinearColoringTest, SignAndGreyModes) {
  const TArray1D w{-1, 1};  // value x - 1
  const TArray2D vertices{{3}, {1}, {0}, {2}, {-1}};
  TArray2D colors;
  LinearFunctionColoring(w, colors, vertices, 0, 1);
  const double sign[] = {1, 0, 0, 1, 0};  // exactly 0 is black
  ASSERT_EQ(colors.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(colors[i], (TArray1D{sign[i], sign[i], sign[i]})) << i;

  LinearFunctionColoring(w, colors, vertices, 0, 0);
  // Values 2, 0, -1, 1, -2 over the range -2 .. 2.
  const double grey[] = {0, 127 / 255.0, 191 / 255.0, 64 / 255.0, 1};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(colors[i], (TArray1D{grey[i], grey[i], grey[i]})) << i;
}

}  // namespace
}  // namespace tessavo
