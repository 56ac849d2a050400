/*
 * Checks that grids of each type are built with the expected node, edge, rib, triangle and
 * tetrahedron lists, internal coordinates and elastic matrices. Make sets the sizes on a grid from
 * CreateGrid and then calls MakeGrid, which must come last because it reads them. The kCases table
 * drives the count and matrix tests. DenseStretching and DenseBending rebuild both quadratic forms
 * as full arrays from the edge and rib lists, and the sparse matrices from BuildElasticMatrices
 * must equal them exactly, not just approximately. The other tests trace worked numbers and
 * geometry for one grid type or one rule each: closure, tiling, coordinates, refused sizes and the
 * factory.
 */
#include "core/grids/grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

namespace tessavo {
namespace {

// Reference construction of the two quadratic forms as plain N x N arrays,
// statement by statement.
TArray2D DenseStretching(const TNetGrid& g) {
  // Each edge (a, b) with coefficient c adds c·(x_a − x_b)²: +c on both diagonal entries and −c on
  // both off-diagonal ones. For example, edge {1, 3} with c = 0.5 gives 0.5 at (1,1) and (3,3) and
  // −0.5 at (1,3) and (3,1), as OneRibAndOneEdge expects.
  const std::size_t n = g.Nodes.size();
  TArray2D s(n, TArray1D(n, 0.0));
  for (std::size_t e = 0; e < g.Edges.size(); ++e) {
    const int a = g.Edges[e][0], b = g.Edges[e][1];
    const double c = g.EP[e];
    s[a][a] += c;
    s[b][b] += c;
    s[a][b] -= c;
    s[b][a] -= c;
  }
  return s;
}

// Each rib lists its middle node m first and its two ends x and y after it. It adds c·(x − 2m +
// y)², whose expansion gives 1, 4 and 1 on the diagonal, −2 between the middle and each end, and
// +1 between the two ends. Each row's share sums to 1 − 2 + 1 = 0 or 4 − 2 − 2 = 0.
TArray2D DenseBending(const TNetGrid& g) {
  const std::size_t n = g.Nodes.size();
  TArray2D b(n, TArray1D(n, 0.0));
  for (std::size_t r = 0; r < g.Ribs.size(); ++r) {
    const int m = g.Ribs[r][0], x = g.Ribs[r][1], y = g.Ribs[r][2];
    const double c = g.RP[r];
    b[x][x] += c;
    b[m][m] += 4 * c;
    b[y][y] += c;
    b[x][m] -= 2 * c;
    b[m][x] -= 2 * c;
    b[m][y] -= 2 * c;
    b[y][m] -= 2 * c;
    b[x][y] += c;
    b[y][x] += c;
  }
  return b;
}

// Expected counts for one grid; they default to 0, so tests that only need a grid can give just
// the type and sizes.
struct GridCase {
  TGridType type;
  int rows, cols, deps, dim;
  int nodes = 0, edges = 0, ribs = 0, triangles = 0, tetrahedra = 0;
};

// Labels a case in SCOPED_TRACE output; the grid type shows as its enumerator's number.
std::string Name(const GridCase& c) {
  return std::to_string(c.type) + ":" + std::to_string(c.rows) + "x" + std::to_string(c.cols) + "x" +
         std::to_string(c.deps) + " dim " + std::to_string(c.dim);
}

// dimension is the length of every node vector: CountsOfEveryType passes 4 and expects each node
// to be four zeros.
std::unique_ptr<TRectangularGrid> Make(const GridCase& c, int dimension = 3) {
  auto g = CreateGrid(c.type);
  g->NumRow = c.rows;
  g->NumCol = c.cols;
  g->NumDep = c.deps;
  g->GridDimension = c.dim;
  g->Dimension = dimension;
  g->MakeGrid();
  return g;
}

// For a 10 x 10 rectangle: 100 nodes, 2·10·9 = 180 edges, 2·10·8 = 160 ribs (three nodes in a
// line) and 2·9·9 = 162 triangles. The torus keeps the same 162 triangles but wraps its edges and
// ribs to 200 each. The sphere adds two pole nodes (121 + 2 = 123), and the circle adds one centre
// node (3·8 + 1 = 25).
const GridCase kCases[] = {
    // type           R   C   D  dim  nodes edges ribs tri  tet
    {gtRectangular, 10, 10, 1, 2, 100, 180, 160, 162, 0},
    {gtRectangular, 5, 1, 1, 1, 5, 4, 3, 0, 0},
    {gtRectangular, 5, 1, 1, 2, 5, 4, 3, 0, 0},
    {gtRectangular, 1, 6, 1, 2, 6, 5, 4, 0, 0},
    {gtRectangular, 3, 7, 1, 2, 21, 32, 22, 24, 0},
    {gtRectangular, 2, 2, 2, 3, 8, 12, 0, 4, 6},
    {gtRectangular, 3, 4, 5, 3, 60, 133, 86, 60, 144},
    {gtRectangular, 6, 6, 6, 3, 216, 540, 432, 300, 750},
    {gtSpherical, 11, 11, 1, 2, 123, 253, 252, 242, 0},
    {gtSpherical, 6, 9, 1, 2, 56, 114, 114, 108, 0},
    {gtSpherical, 2, 2, 1, 2, 6, 10, 10, 8, 0},
    {gtHexagonal, 10, 10, 1, 2, 100, 261, 224, 162, 0},
    {gtHexagonal, 5, 4, 1, 2, 20, 43, 28, 24, 0},
    {gtHexagonal, 6, 1, 1, 1, 6, 5, 4, 0, 0},
    {gtTorus, 10, 10, 1, 2, 100, 200, 200, 162, 0},
    {gtTorus, 3, 5, 1, 2, 15, 30, 30, 16, 0},
    {gtTorus, 2, 2, 1, 2, 4, 8, 8, 2, 0},
    {gtCircle, 3, 8, 1, 2, 25, 48, 44, 40, 0},
    {gtCircle, 2, 2, 1, 2, 5, 8, 7, 6, 0},
    {gtCircle, 4, 5, 1, 2, 21, 40, 37, 35, 0},
};

// MakeGrid alone leaves every weight at 1, every node at zero, and both elastic matrices sized to
// the node count but all zero; only BuildElasticMatrices fills them.
TEST(Grids, CountsOfEveryType) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(Name(c));
    const auto g = Make(c, 4);
    EXPECT_EQ(g->NodeCount(), c.nodes);
    EXPECT_EQ(g->Edges.size(), std::size_t(c.edges));
    EXPECT_EQ(g->Ribs.size(), std::size_t(c.ribs));
    EXPECT_EQ(g->Triangles.size(), std::size_t(c.triangles));
    EXPECT_EQ(g->Tetrahedra.size(), std::size_t(c.tetrahedra));
    EXPECT_EQ(g->GridDimension, c.dim);
    EXPECT_EQ(g->EP, TArray1D(c.edges, 1.0));
    EXPECT_EQ(g->RP, TArray1D(c.ribs, 1.0));
    for (const auto& v : g->Nodes) EXPECT_EQ(v, TArray1D(4, 0.0));
    EXPECT_EQ(g->InternalCoordinates().size(), std::size_t(c.nodes));
    // Only the internal coordinate list that fits the grid dimension is filled: Nodes3D for 3-D
    // grids and Nodes2D otherwise.
    EXPECT_TRUE((c.dim == 3 ? g->Nodes2D : g->Nodes3D).empty());
    for (const auto& v : g->InternalCoordinates()) {
      ASSERT_EQ(v.size(), 3u);
      for (double x : v) EXPECT_TRUE(std::isfinite(x));
      if (c.dim < 3) {
        EXPECT_EQ(v[2], 0.0);
      }
    }
    EXPECT_EQ(g->StretchingMatrix.Size(), c.nodes);
    EXPECT_EQ(g->StretchingMatrix.ToDense(), TArray2D(c.nodes, TArray1D(c.nodes, 0.0)));
    EXPECT_EQ(g->BendingMatrix.ToDense(), TArray2D(c.nodes, TArray1D(c.nodes, 0.0)));
    EXPECT_NO_THROW(g->CheckLists());
    if (c.type == gtSpherical) {
      // A sphere keeps one shift per triangle, so the shift list must grow with the triangle list.
      EXPECT_EQ(dynamic_cast<TSphericalGrid&>(*g).TriangleShift.size(), std::size_t(c.triangles));
    }
  }
}

TEST(Grids, SparseMatricesEqualTheDenseConstructionEntryByEntry) {
  // A fixed seed makes the random coefficients, and so any failing entry, the same on every run.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> coef(0.1, 3.0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(Name(c));
    auto g = Make(c);
    g->BuildElasticMatrices();
    const TArray2D s0 = DenseStretching(*g), b0 = DenseBending(*g);
    // Comparing doubles with EXPECT_EQ requires the sparse build to add each contribution in the
    // same order as the reference loops.
    EXPECT_EQ(g->StretchingMatrix.ToDense(), s0);
    EXPECT_EQ(g->BendingMatrix.ToDense(), b0);
    // Unit coefficients: symmetric, every row sums to exactly zero.
    for (const TArray2D* m : {&s0, &b0}) {
      for (std::size_t r = 0; r < m->size(); ++r) {
        double sum = 0;
        for (std::size_t k = 0; k < m->size(); ++k) {
          sum += (*m)[r][k];
          EXPECT_EQ((*m)[r][k], (*m)[k][r]);
        }
        // With unit coefficients every entry is a small integer, so the row sum is exactly zero,
        // with no rounding.
        EXPECT_EQ(sum, 0.0) << r;
      }
    }
    // Uneven coefficients make the order of summation matter.
    for (auto& x : g->EP) x = coef(gen);
    for (auto& x : g->RP) x = coef(gen);
    g->BuildElasticMatrices();
    const TArray2D s1 = DenseStretching(*g), b1 = DenseBending(*g);
    for (int r = 0; r < g->NodeCount(); ++r)
      for (int k = 0; k < g->NodeCount(); ++k) {
        ASSERT_EQ(g->StretchingMatrix.At(r, k), s1[r][k]) << r << "," << k;
        ASSERT_EQ(g->BendingMatrix.At(r, k), b1[r][k]) << r << "," << k;
      }
    // Away from poles and centres a bending row holds at most 23 entries.
    if (c.type == gtRectangular || c.type == gtHexagonal || c.type == gtTorus) {
      for (int r = 0; r < g->NodeCount(); ++r) EXPECT_LE(g->BendingMatrix.RowCols(r).size(), 23u) << r;
    }
  }
}

TEST(Grids, OneRibAndOneEdge) {
  TRectangularGrid g;
  // A grid built by hand, without MakeGrid, of four one-coordinate nodes. Node 1 touches only the
  // edge, so its bending entry stays 0. Rib {2, 0, 3} has 2 as its middle, which gives 4 at (2,2)
  // and +1 between its ends 0 and 3.
  g.Nodes.assign(4, TArray1D{0.0});
  g.Ribs = {{2, 0, 3}};
  g.RP = {1.0};
  g.Edges = {{1, 3}};
  g.EP = {0.5};
  g.BuildElasticMatrices();
  const auto& B = g.BendingMatrix;
  EXPECT_EQ(B.At(2, 2), 4.0);
  EXPECT_EQ(B.At(0, 0), 1.0);
  EXPECT_EQ(B.At(3, 3), 1.0);
  EXPECT_EQ(B.At(0, 2), -2.0);
  EXPECT_EQ(B.At(2, 3), -2.0);
  EXPECT_EQ(B.At(0, 3), 1.0);
  EXPECT_EQ(B.At(3, 0), 1.0);
  EXPECT_EQ(B.At(1, 1), 0.0);
  const auto& S = g.StretchingMatrix;
  EXPECT_EQ(S.ToDense(), (TArray2D{{0, 0, 0, 0}, {0, 0.5, 0, -0.5}, {0, 0, 0, 0}, {0, -0.5, 0, 0.5}}));
}

TEST(Grids, ChainListsAndCoordinates) {
  const auto g = Make({gtRectangular, 5, 1, 1, 1});
  // A one-dimensional 5 x 1 chain: edges join consecutive nodes, and the ribs are centred on inner
  // nodes 1 to 3, each written middle first.
  EXPECT_EQ(g->Edges, (TArray2I{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(g->Ribs, (TArray2I{{1, 0, 2}, {2, 1, 3}, {3, 2, 4}}));
  // The chain gets the coordinates of a one-column grid: -1 .. 1 along x.
  EXPECT_EQ(g->Nodes2D, (TArray2D{{-1, 0, 0}, {-0.5, 0, 0}, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}));
}

TEST(Grids, RectangularListsInOrder) {
  const auto g = Make({gtRectangular, 3, 3, 1, 2});
  // Edges go node by node, each with its right neighbour (j + 1) and then its lower neighbour (i +
  // 1). Node 0 gives {0,1} and then {0,3}.
  EXPECT_EQ(g->Edges, (TArray2I{{0, 1}, {0, 3}, {1, 2}, {1, 4}, {2, 5}, {3, 4}, {3, 6}, {4, 5}, {4, 7}, {5, 8},
                                {6, 7}, {7, 8}}));
  // Ribs are ordered by their first end, with horizontal before vertical. Triangles come in pairs
  // per cell, split along the diagonal between the cell's right and lower neighbours, and cells
  // run down a column first: (0,0), (1,0), then (0,1), and so on.
  EXPECT_EQ(g->Ribs, (TArray2I{{1, 0, 2}, {3, 0, 6}, {4, 1, 7}, {5, 2, 8}, {4, 3, 5}, {7, 6, 8}}));
  EXPECT_EQ(g->Triangles, (TArray2I{{0, 1, 3}, {4, 1, 3}, {3, 4, 6}, {7, 4, 6}, {1, 2, 4}, {5, 2, 4},
                                    {4, 5, 7}, {8, 5, 7}}));
  // Node (k, i, j) = C·(R·k + i) + j.
  TRectangularGrid r;
  // NodeIndex needs only the three sizes, not a built grid. For this grid (1, 2, 3) maps to 4·(3·1
  // + 2) + 3 = 23.
  r.NumRow = 3;
  r.NumCol = 4;
  r.NumDep = 2;
  EXPECT_EQ(r.NodeIndex(1, 2, 3), 4 * (3 * 1 + 2) + 3);
}

TEST(Grids, InternalCoordinatesSpanMinusOneToOne) {
  const auto g = Make({gtRectangular, 10, 10, 1, 2});
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      const auto& v = g->Nodes2D[g->NodeIndex(0, i, j)];
      // Coordinate 0 follows the row and coordinate 1 the column, each spaced 2/(size − 1) apart.
      // With 10 rows the step is 2/9.
      EXPECT_NEAR(v[0], -1 + i * 2.0 / 9, 1e-15);
      EXPECT_NEAR(v[1], -1 + j * 2.0 / 9, 1e-15);
    }
  EXPECT_EQ(g->Nodes2D[0], (TArray1D{-1, -1, 0}));
  EXPECT_EQ(g->Nodes2D[99], (TArray1D{1, 1, 0}));

  const auto d = Make({gtRectangular, 2, 3, 4, 3});
  EXPECT_EQ(d->Nodes3D[d->NodeIndex(0, 0, 0)], (TArray1D{-1, -1, -1}));
  EXPECT_EQ(d->Nodes3D[d->NodeIndex(3, 1, 2)], (TArray1D{1, 1, 1}));
  // Depth gives coordinate 2: layer 1 of 4 lies at −1 + 2/3 = −1/3. Column 1 of 3 lies at 0.
  EXPECT_NEAR(d->Nodes3D[d->NodeIndex(1, 0, 1)][2], -1.0 / 3, 1e-15);
  EXPECT_EQ(d->Nodes3D[d->NodeIndex(1, 0, 1)][1], 0.0);

  // A single row or column: that coordinate is 0, never 0/0.
  const auto row = Make({gtRectangular, 1, 3, 1, 2});
  EXPECT_EQ(row->Nodes2D, (TArray2D{{0, -1, 0}, {0, 0, 0}, {0, 1, 0}}));
}

// The triple product of the three edges from a, which is six times the signed volume of the
// tetrahedron abcd.
double Det3(const TArray1D& a, const TArray1D& b, const TArray1D& c, const TArray1D& d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

TEST(Grids, TetrahedraTileTheCell) {
  const auto g = Make({gtRectangular, 2, 2, 2, 3});
  const TArray2D& x = g->Nodes3D;
  EXPECT_EQ(g->Tetrahedra, (TArray2I{{0, 1, 2, 4}, {1, 4, 5, 2}, {5, 6, 4, 2}, {1, 3, 5, 2}, {6, 3, 5, 2},
                                     {6, 3, 5, 7}}));
  // The single 2 x 2 x 2 cell has volume 8, so each of its six tetrahedra must have volume 8/6.
  for (const auto& t : g->Tetrahedra)  // the cell is 2 x 2 x 2 in internal coordinates
    EXPECT_NEAR(std::abs(Det3(x[t[0]], x[t[1]], x[t[2]], x[t[3]])) / 6, 8.0 / 6, 1e-12);

  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Each of 2000 random points must fall in exactly one tetrahedron, showing the pieces neither
  // overlap nor leave gaps. Points on a shared face would count in none, because the test is
  // strict, but a random point lands there with probability zero.
  for (int s = 0; s < 2000; ++s) {
    const TArray1D p{u(gen), u(gen), u(gen)};
    int inside = 0;
    for (const auto& t : g->Tetrahedra) {
      const double whole = Det3(x[t[0]], x[t[1]], x[t[2]], x[t[3]]);
      // p lies inside when replacing any corner by p keeps the orientation.
      bool in = true;
      for (int k = 0; k < 4; ++k) {
        TArray1D c[4] = {x[t[0]], x[t[1]], x[t[2]], x[t[3]]};
        c[k] = p;
        if (Det3(c[0], c[1], c[2], c[3]) * whole <= 0) in = false;
      }
      inside += in;
    }
    ASSERT_EQ(inside, 1) << p[0] << " " << p[1] << " " << p[2];
  }
}

// Area in the plane of coordinates 0 and 1; the third coordinate is ignored.
double TriangleArea(const TArray2D& x, const TArray1I& t) {
  const auto& a = x[t[0]];
  const auto& b = x[t[1]];
  const auto& c = x[t[2]];
  return std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
}

TEST(Grids, FlatTrianglesCoverTheirDomain) {
  const auto r = Make({gtRectangular, 4, 7, 1, 2});
  double area = 0;
  for (const auto& t : r->Triangles) area += TriangleArea(r->Nodes2D, t);
  // The rectangle [−1, 1]² has area 4.
  EXPECT_NEAR(area, 4.0, 1e-12);

  // Circle of R rings: the triangles fill the C-gon of the outer ring.
  for (const auto& [R, C] : {std::pair{3, 8}, std::pair{4, 5}}) {
    const auto g = Make({gtCircle, R, C, 1, 2});
    area = 0;
    for (const auto& t : g->Triangles) {
      // Every triangle must have a real area, so no triangle is degenerate.
      EXPECT_GT(TriangleArea(g->Nodes2D, t), 1e-3);
      area += TriangleArea(g->Nodes2D, t);
    }
    // The outer ring, ring R − 1, lies at radius 2R/(R − 1): 3 for R = 3. Its C nodes form a C-gon
    // of area (C/2)·r²·sin(2π/C). CircleWorkedNumbers shows the node angles use 6.2831852, so the
    // match holds only to 1e-5.
    const double rad = 2.0 * R / (R - 1);
    EXPECT_NEAR(area, C / 2.0 * rad * rad * std::sin(2 * std::numbers::pi / C), 1e-5) << R << "x" << C;
  }
}

TEST(Grids, SphereIsClosedAndItsHalvesAreShiftedApart) {
  for (const auto& [R, C] : {std::pair{11, 11}, std::pair{6, 9}, std::pair{5, 10}}) {
    SCOPED_TRACE(std::to_string(R) + "x" + std::to_string(C));
    const auto g = Make({gtSpherical, R, C, 1, 2});
    const auto& s = dynamic_cast<const TSphericalGrid&>(*g);
    // The two poles are numbered right after the R·C grid nodes.
    const int P1 = R * C, P2 = R * C + 1;
    // Every side of every triangle is shared by exactly two triangles.
    std::map<std::pair<int, int>, int> sides;
    for (const auto& t : g->Triangles)
      for (int k = 0; k < 3; ++k) ++sides[std::minmax(t[k], t[(k + 1) % 3])];
    for (const auto& [side, n] : sides) EXPECT_EQ(n, 2) << side.first << "-" << side.second;
    // A closed triangulated sphere has V − E + F = 2. For 11 x 11 that is 123 − 363 + 242 = 2,
    // with 363 = 3·242/2 sides.
    EXPECT_EQ(g->NodeCount() - int(sides.size()) + int(g->Triangles.size()), 2);  // Euler

    // The poles: R edges each, to column 0 and column C - 1 of every meridian.
    std::set<int> n1, n2;
    // Pole edges always list the pole first, so no edge ends at a pole.
    for (const auto& e : g->Edges) {
      if (e[0] == P1) n1.insert(e[1]);
      if (e[0] == P2) n2.insert(e[1]);
      EXPECT_NE(e[1], P1);
      EXPECT_NE(e[1], P2);
    }
    std::set<int> col0, colLast;
    for (int i = 0; i < R; ++i) {
      col0.insert(C * i);
      colLast.insert(C * i + C - 1);
    }
    EXPECT_EQ(n1, col0);
    EXPECT_EQ(n2, colLast);
    // Every rib through the second pole has its other listed node in the last column.
    for (const auto& r : g->Ribs) {
      if (r[0] == P2 || r[1] == P2) {
        EXPECT_TRUE(colLast.count(r[r[0] == P2 ? 1 : 0]));
      }
    }

    // A triangle drawn on the left disc lies in the northern half, one on the
    // right disc in the southern half (the equator column may go either way).
    const int h = (C + 1) / 2;
    for (std::size_t t = 0; t < g->Triangles.size(); ++t) {
      const auto& shift = s.TriangleShift[t];
      ASSERT_TRUE(shift == (TArray1D{-1, 0, 0}) || shift == (TArray1D{1, 0, 0}));
      for (const int v : g->Triangles[t]) {
        if (v == P1) EXPECT_EQ(shift[0], -1);
        else if (v == P2) EXPECT_EQ(shift[0], 1);
        else if (shift[0] < 0) EXPECT_LE(v % C, h - 1);
        else EXPECT_GE(v % C, h - 1);
      }
    }
    // Both poles sit at the flat origin and are kept apart only by the per-triangle shift of ±1
    // along x.
    EXPECT_EQ(g->Nodes2D[P1], (TArray1D{0, 0, 0}));
    EXPECT_EQ(g->Nodes2D[P2], (TArray1D{0, 0, 0}));
  }
}

TEST(Grids, SphereWorkedNumbers) {
  const auto g = Make({gtSpherical, 11, 11, 1, 2});
  int pole1 = 0, pole2 = 0;
  for (const auto& e : g->Edges) {
    // Nodes 121 and 122 are the poles of an 11 x 11 sphere, and each joins one node of every row.
    pole1 += (e[0] == 121 || e[1] == 121);
    pole2 += (e[0] == 122 || e[1] == 122);
  }
  EXPECT_EQ(pole1, 11);
  EXPECT_EQ(pole2, 11);
  // Node (i, j) lies at radius 1 - cos²(π(j+1)/12), angle 2πi/11.
  const auto& v = g->Nodes2D[g->NodeIndex(0, 3, 2)];
  // Node (0, 3, 2) is row 3 and column 2: a = π·(2 + 1)/12 and b = 2π·3/11. The 1e-15 tolerance
  // only holds because the grid uses the same truncated π and 2π.
  const double a = 3.1415926 * 3 / 12, b = 6.2831852 * 3 / 11;
  EXPECT_NEAR(v[0], (1 - std::cos(a) * std::cos(a)) * std::cos(b), 1e-15);
  EXPECT_NEAR(v[1], (1 - std::cos(a) * std::cos(a)) * std::sin(b), 1e-15);
  // Column 5 gives a = π·6/12, close to π/2, so the radius 1 − cos²a is close to 1.
  EXPECT_NEAR(std::hypot(g->Nodes2D[5][0], g->Nodes2D[5][1]), 1.0, 1e-12);  // equator
  // The last two triangles close the ring of rows: row 10 and row 0 meet through each pole.
  EXPECT_EQ(g->Triangles.back(), (TArray1I{120, 122, 10}));
  EXPECT_EQ(g->Triangles[g->Triangles.size() - 2], (TArray1I{110, 121, 0}));
}

TEST(Grids, HexagonalShiftsEvenColumnsAndLinksDiagonals) {
  const auto rect = Make({gtRectangular, 5, 4, 1, 2});
  const auto hex = Make({gtHexagonal, 5, 4, 1, 2});
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      const int n = hex->NodeIndex(0, i, j);
      // Even columns are moved by 0.25 along coordinate 0, which is half the row step of 2/4 for
      // five rows.
      EXPECT_EQ(hex->Nodes2D[n][0], rect->Nodes2D[n][0] + (j % 2 == 0 ? 0.25 : 0.0));
      EXPECT_EQ(hex->Nodes2D[n][1], rect->Nodes2D[n][1]);
    }
  // Every edge and every rib end lies one grid step (2/4 = 0.5 along x or
  // 2/3 along y, or a half step along x combined with one along y) from the
  // centre, and every rib is straight: its ends are symmetric about the centre.
  const auto& x = hex->Nodes2D;
  for (const auto& r : hex->Ribs) {
    EXPECT_NEAR(x[r[1]][0] + x[r[2]][0], 2 * x[r[0]][0], 1e-12);
    EXPECT_NEAR(x[r[1]][1] + x[r[2]][1], 2 * x[r[0]][1], 1e-12);
  }
  for (const auto& e : hex->Edges) {
    const double dx = std::abs(x[e[0]][0] - x[e[1]][0]), dy = std::abs(x[e[0]][1] - x[e[1]][1]);
    EXPECT_TRUE((std::abs(dx - 0.5) < 1e-12 && dy < 1e-12) || (std::abs(dx - 0.25) < 1e-12 &&
                                                                std::abs(dy - 2.0 / 3) < 1e-12))
        << e[0] << "-" << e[1];
  }
  // Every triangle side is an edge of the grid.
  std::set<std::pair<int, int>> edges;
  for (const auto& e : hex->Edges) edges.insert(std::minmax(e[0], e[1]));
  for (const auto& t : hex->Triangles)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(edges.count(std::minmax(t[k], t[(k + 1) % 3])));
}

TEST(Grids, TorusClosesBothWays) {
  const auto g = Make({gtTorus, 10, 10, 1, 2});
  std::vector<int> degree(100, 0);
  for (const auto& e : g->Edges) {
    ++degree[e[0]];
    ++degree[e[1]];
  }
  // On the torus every node has four neighbours and is the middle of two ribs, so both directions
  // wrap around. Triangles and coordinates are still those of the flat rectangle.
  EXPECT_EQ(degree, std::vector<int>(100, 4));
  std::vector<int> centred(100, 0);
  for (const auto& r : g->Ribs) ++centred[r[0]];
  EXPECT_EQ(centred, std::vector<int>(100, 2));
  const auto rect = Make({gtRectangular, 10, 10, 1, 2});
  EXPECT_EQ(g->Triangles, rect->Triangles);
  EXPECT_EQ(g->Nodes2D, rect->Nodes2D);
}

TEST(Grids, CircleWorkedNumbers) {
  const auto g = Make({gtCircle, 3, 8, 1, 2});
  int spokes = 0;
  // Node 0 is the centre and ring node (i, j) is 1 + 8i + j; eight spokes join the centre to ring
  // 0.
  for (const auto& e : g->Edges) spokes += (e[0] == 0 || e[1] == 0);
  EXPECT_EQ(spokes, 8);
  EXPECT_EQ(g->Triangles.back(), (TArray1I{8, 1, 0}));
  int fan = 0;
  // The fan triangles around the centre list it last, and the fan ends with {8, 1, 0}, which
  // closes the circle.
  for (const auto& t : g->Triangles) fan += (t[2] == 0);
  EXPECT_EQ(fan, 8);
  EXPECT_EQ(g->Nodes2D[0], (TArray1D{0, 0, 0}));
  // Ring i at radius 2(i + 1)/(R - 1): 1, 2, 3.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 8; ++j) {
      const auto& v = g->Nodes2D[8 * i + j + 1];
      EXPECT_NEAR(std::hypot(v[0], v[1]), i + 1.0, 1e-12);
      // std::remainder brings 2πj/8 into [−π, π], where atan2 returns its angles.
      EXPECT_NEAR(std::atan2(v[1], v[0]), std::remainder(6.2831852 * j / 8, 2 * std::numbers::pi), 1e-12);
    }
  // Through the centre: (0, q(0, j), q(0, 4 + j)); radial: (q(0, j), 0, q(1, j)).
  EXPECT_EQ(g->Ribs[g->Ribs.size() - 12], (TArray1I{0, 1, 5}));
  EXPECT_EQ(g->Ribs.back(), (TArray1I{8, 0, 16}));
  // The first rectangular edge moved up by one.
  EXPECT_EQ(g->Edges.front(), (TArray1I{1, 2}));
}

TEST(Grids, FlatTypesIgnoreDepthAndRebuildFromScratch) {
  for (const TGridType t : {gtSpherical, gtHexagonal, gtTorus, gtCircle}) {
    auto flat = Make({t, 6, 5, 1, 2});
    auto deep = Make({t, 6, 5, 3, 3});
    // Flat types override a depth and a grid dimension of 3, falling back to one layer and 2, and
    // build the same lists as the flat grid.
    EXPECT_EQ(deep->NumDep, 1);
    EXPECT_EQ(deep->GridDimension, 2);
    EXPECT_TRUE(deep->Tetrahedra.empty());
    EXPECT_EQ(deep->Edges, flat->Edges);
    EXPECT_EQ(deep->Nodes2D, flat->Nodes2D);
    // Making the grid again with other sizes replaces every list.
    flat->NumRow = 3;
    flat->NumCol = 3;
    flat->MakeGrid();
    const auto fresh = Make({t, 3, 3, 1, 2});
    EXPECT_EQ(flat->Nodes, fresh->Nodes);
    EXPECT_EQ(flat->Edges, fresh->Edges);
    EXPECT_EQ(flat->Ribs, fresh->Ribs);
    EXPECT_EQ(flat->Triangles, fresh->Triangles);
    EXPECT_EQ(flat->Nodes2D, fresh->Nodes2D);
    EXPECT_EQ(flat->EP.size(), fresh->Edges.size());
  }
  // A flat rectangular grid whose depth was never set (0) is one layer deep.
  auto g = Make({gtRectangular, 4, 4, 0, 2});
  // A depth of 0 is raised to 1, so 4 x 4 gives 16 nodes.
  EXPECT_EQ(g->NodeCount(), 16);
  EXPECT_EQ(g->NumDep, 1);
}

TEST(Grids, RefusesSizesItCannotBuild) {
  // Refused sizes: negative sizes; grid dimension 1 for a 4 x 2 grid; 50000·50000 = 2.5e9 nodes,
  // more than an int holds; and for the other types, one row or one column (and 0 x 0 for the
  // circle), while 2 x 2 is accepted in kCases.
  const GridCase bad[] = {
      {gtRectangular, -1, 3, 1, 2},  {gtRectangular, 3, 3, -2, 3}, {gtRectangular, 4, 2, 1, 1},
      {gtRectangular, 50000, 50000, 1, 2},
      {gtSpherical, 1, 5, 1, 2},     {gtSpherical, 5, 1, 1, 2},    {gtHexagonal, 1, 5, 1, 2},
      {gtTorus, 1, 5, 1, 2},         {gtTorus, 5, 1, 1, 2},        {gtCircle, 1, 8, 1, 2},
      {gtCircle, 3, 1, 1, 2},        {gtCircle, 0, 0, 1, 2},
  };
  for (const auto& c : bad) EXPECT_THROW(Make(c), TessavoError) << Name(c);
  // An empty rectangular grid is allowed; an unknown grid dimension gives
  // nodes without lists.
  EXPECT_EQ(Make({gtRectangular, 0, 4, 1, 2})->NodeCount(), 0);
  // Grid dimension 0 still places nine nodes but makes no lists or coordinates, and building
  // matrices from empty lists succeeds.
  auto bare = Make({gtRectangular, 3, 3, 1, 0});
  EXPECT_EQ(bare->NodeCount(), 9);
  EXPECT_TRUE(bare->Edges.empty() && bare->Ribs.empty() && bare->Nodes2D.empty());
  EXPECT_NO_THROW(bare->BuildElasticMatrices());
}

TEST(Grids, CheckListsRefusesInconsistentLists) {
  auto base = Make({gtRectangular, 3, 3, 1, 2});
  using Edit = void (*)(TRectangularGrid&);
  // Each edit breaks one rule: an index past the nine nodes or negative, an edge or tetrahedron
  // with too few nodes, a weight list whose length differs from its list, or a node without a
  // three-long internal coordinate.
  const Edit edits[] = {
      [](TRectangularGrid& g) { g.Edges[2][1] = 9; },
      [](TRectangularGrid& g) { g.Edges[0] = {0}; },
      [](TRectangularGrid& g) { g.Ribs[1][0] = -1; },
      [](TRectangularGrid& g) { g.Triangles[3] = {0, 1, 12}; },
      [](TRectangularGrid& g) { g.Tetrahedra.push_back({0, 1, 2}); },
      [](TRectangularGrid& g) { g.EP.pop_back(); },
      [](TRectangularGrid& g) { g.RP.push_back(1.0); },
      [](TRectangularGrid& g) { g.Nodes.emplace_back(3, 0.0); },
      [](TRectangularGrid& g) { g.Nodes2D[4].resize(2); },
  };
  for (std::size_t k = 0; k < std::size(edits); ++k) {
    // Each edit works on its own copy of the grid, so only one rule is broken at a time.
    TRectangularGrid g = *base;
    edits[k](g);
    // BuildElasticMatrices reports each broken list by throwing TessavoError.
    EXPECT_THROW(g.BuildElasticMatrices(), TessavoError) << k;
  }
  TRectangularGrid ok = *base;
  ok.Nodes.emplace_back(3, 0.0);  // a grown node with its internal coordinates
  ok.Nodes2D.push_back({0, 0, 0});
  // Growing every list together keeps them consistent: node 9 is new, and edge 4–9 with weight 2
  // puts 2.0 at (9, 9).
  ok.Edges.push_back({4, 9});
  ok.EP.push_back(2.0);
  EXPECT_NO_THROW(ok.BuildElasticMatrices());
  EXPECT_EQ(ok.StretchingMatrix.At(9, 9), 2.0);
}

TEST(Grids, FactoryAndDimensionRule) {
  EXPECT_NE(dynamic_cast<TSphericalGrid*>(CreateGrid(gtSpherical).get()), nullptr);
  EXPECT_NE(dynamic_cast<THexagonalGrid*>(CreateGrid(gtHexagonal).get()), nullptr);
  EXPECT_NE(dynamic_cast<TTorusGrid*>(CreateGrid(gtTorus).get()), nullptr);
  EXPECT_NE(dynamic_cast<TCircleGrid*>(CreateGrid(gtCircle).get()), nullptr);
  const auto r = CreateGrid(gtRectangular);
  EXPECT_EQ(typeid(*r), typeid(TRectangularGrid));
  // gtCustom and a number outside the enumeration give no grid.
  EXPECT_EQ(CreateGrid(gtCustom), nullptr);
  EXPECT_EQ(CreateGrid(TGridType(9)), nullptr);

  // In the cases shown, a rectangular grid has dimension 3 whenever the last argument exceeds 1,
  // and dimension 1 only when both are 1. Hexagonal (1, 1) is 1 as well. Spherical and circle give
  // 2 even for arguments that would make a rectangle 3 or 1.
  EXPECT_EQ(GridDimensionFor(gtRectangular, 10, 1), 2);
  EXPECT_EQ(GridDimensionFor(gtRectangular, 1, 1), 1);
  EXPECT_EQ(GridDimensionFor(gtRectangular, 1, 4), 3);
  EXPECT_EQ(GridDimensionFor(gtHexagonal, 1, 1), 1);
  EXPECT_EQ(GridDimensionFor(gtHexagonal, 5, 4), 2);
  EXPECT_EQ(GridDimensionFor(gtSpherical, 1, 4), 2);
  EXPECT_EQ(GridDimensionFor(gtCircle, 8, 1), 2);
}

}  // namespace
}  // namespace tessavo
