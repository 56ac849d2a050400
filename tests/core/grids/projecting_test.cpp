#include "core/grids/projecting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/grids/grids.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {
namespace {

const double M = MissingValue();

// ---- plain geometry ----

struct SegmentCase {
  const char* name;
  TArray1D p;
  double t;
  double dist;
};

TEST(ProjectToSegment, Cases) {
  const TArray1D a{0, 0, 0}, b{2, 0, 0};
  const SegmentCase cases[] = {
      {"inside", {0.5, 1, 0}, 0.25, 1.0},
      {"before A", {-1, 0, 2}, 0.0, 5.0},
      {"beyond B", {3, 1, 0}, 1.0, 2.0},
      // The gap counts neither in T nor in the distance.
      {"gap", {1.5, M, 2}, 0.75, 4.0},
  };
  for (const auto& c : cases) {
    double t = -7;
    EXPECT_DOUBLE_EQ(ProjectToSegment(c.p, a, b, t), c.dist) << c.name;
    EXPECT_DOUBLE_EQ(t, c.t) << c.name;
  }
  // A segment of zero length over the record's fields projects onto A.
  double t = -7;
  EXPECT_DOUBLE_EQ(ProjectToSegment({M, 1, 1}, {0, 0, 0}, {5, 0, 0}, t), 2.0);
  EXPECT_EQ(t, 0.0);
}

struct TriangleCase {
  const char* name;
  TArray1D p;
  double u, v, dist;
};

TEST(ProjectToTriangle, InteriorEdgesAndTies) {
  const TArray1D a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  const TriangleCase cases[] = {
      // Above the interior: 0, whatever the height.
      {"interior", {0.25, 0.5, 3}, 0.25, 0.5, 0.0},
      {"edge AB", {0.5, -1, 0}, 0.5, 0.0, 1.0},
      {"edge AC", {-2, 0.75, 1}, 0.0, 0.75, 5.0},
      // Nearest to edge CB: U + V = 1.
      {"edge CB", {1, 1, 0}, 0.5, 0.5, 0.5},
      // Off the edge's midpoint U and V differ: C + U(B - C) is A + U(B - A) + (1 - U)(C - A).
      {"edge CB off its midpoint", {1, 0.5, 0}, 0.75, 0.25, 0.125},
      // Beyond corner B, edges AB and CB are equally near; AB is tested first.
      {"tie at B", {2, -1, 0}, 1.0, 0.0, 2.0},
      // Beyond corner A, edges AB and AC tie.
      {"tie at A", {-1, -1, 0}, 0.0, 0.0, 2.0},
  };
  for (const auto& k : cases) {
    double u = -7, v = -7;
    EXPECT_NEAR(ProjectToTriangle(k.p, a, b, c, u, v), k.dist, 1e-15) << k.name;
    EXPECT_NEAR(u, k.u, 1e-15) << k.name;
    EXPECT_NEAR(v, k.v, 1e-15) << k.name;
  }
}

TEST(ProjectToTriangle, DegenerateTriangleDoesNotFail) {
  double u = -7, v = -7;
  const double d = ProjectToTriangle({0.5, 2, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, u, v);
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_TRUE(std::isfinite(u));
  EXPECT_TRUE(std::isfinite(v));
}

TEST(ProjectToTriangle, RecordWithGapUsesOnlyItsFields) {
  // The corners differ in the third field, which the record lacks. Counted
  // over the record's fields the triangle is the unit triangle in (x, y).
  const TArray1D a{0, 0, 0}, b{1, 0, 1}, c{0, 1, 1};
  double u = -7, v = -7;
  EXPECT_EQ(ProjectToTriangle({0.25, 0.5, M}, a, b, c, u, v), 0.0);
  EXPECT_NEAR(u, 0.25, 1e-15);
  EXPECT_NEAR(v, 0.5, 1e-15);
  // Outside: the distance is counted over the present fields too.
  EXPECT_NEAR(ProjectToTriangle({0.5, -2, M}, a, b, c, u, v), 4.0, 1e-15);
  EXPECT_NEAR(u, 0.5, 1e-15);
  EXPECT_EQ(v, 0.0);
}

TEST(ProjectToTetrahedron, InsideAndFaces) {
  const TArray1D a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1};
  struct Case {
    const char* name;
    TArray1D p;
    double u, v, w, dist;
  } cases[] = {
      {"inside", {0.1, 0.2, 0.3}, 0.1, 0.2, 0.3, 0.0},
      {"below ABC", {0.2, 0.3, -1}, 0.2, 0.3, 0.0, 1.0},
      {"beside ABD", {0.2, -2, 0.3}, 0.2, 0.0, 0.3, 4.0},
      {"beside ACD", {-0.5, 0.2, 0.3}, 0.0, 0.2, 0.3, 0.25},
      {"beyond BCD", {1, 1, 1}, 1.0 / 3, 1.0 / 3, 1.0 / 3, 4.0 / 3},
  };
  for (const auto& k : cases) {
    double u = -7, v = -7, w = -7;
    EXPECT_NEAR(ProjectToTetrahedron(k.p, a, b, c, d, u, v, w), k.dist, 1e-14) << k.name;
    EXPECT_NEAR(u, k.u, 1e-14) << k.name;
    EXPECT_NEAR(v, k.v, 1e-14) << k.name;
    EXPECT_NEAR(w, k.w, 1e-14) << k.name;
  }
}

TEST(ProjectToSimplex, RecordsWithTooFewFieldsFallBackToFacesAndEdges) {
  // Over the fields a record has, the simplex is flat: its Gram matrix is
  // singular and the interior cannot decide.
  double u = -7, v = -7, w = -7;
  // The tetrahedron lies in the (x, y) plane of the record: face ABC holds it.
  const TArray1D a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1}, dTilted{0.5, 0.5, 1};
  for (const TArray1D* corner : {&d, &dTilted}) {
    EXPECT_EQ(ProjectToTetrahedron({0.2, 0.3, M}, a, b, c, *corner, u, v, w), 0.0);
    EXPECT_NEAR(u, 0.2, 1e-15);
    EXPECT_NEAR(v, 0.3, 1e-15);
    EXPECT_EQ(w, 0.0);
  }
  // Beyond the far edges in (x, y): faces ABC and BCD tie; ABC comes first.
  EXPECT_NEAR(ProjectToTetrahedron({1, 1, M}, a, b, c, d, u, v, w), 0.5, 1e-15);
  EXPECT_NEAR(u, 0.5, 1e-15);
  EXPECT_NEAR(v, 0.5, 1e-15);
  EXPECT_EQ(w, 0.0);
  // One field: the triangle is a segment there; edge AB holds the record.
  EXPECT_EQ(ProjectToTriangle({0.3, M, M}, a, b, TArray1D{0, 1, 1}, u, v), 0.0);
  EXPECT_NEAR(u, 0.3, 1e-15);
  EXPECT_EQ(v, 0.0);
  // Nearly flat in the record's fields: the relative test still sees it,
  // whatever the scale.
  for (const double scale : {1e-6, 1.0, 1e6}) {
    const TArray1D s0{0, 0, 0}, s1{scale, 0, 0}, s2{0, scale, 0}, s3{scale * 1e-7, scale * 1e-7, scale};
    const double d = ProjectToTetrahedron({0.2 * scale, 0.3 * scale, M}, s0, s1, s2, s3, u, v, w);
    EXPECT_LE(d, 1e-24 * scale * scale) << scale;  // on face ABC, up to rounding
    EXPECT_NEAR(u, 0.2, 1e-12) << scale;
    EXPECT_NEAR(v, 0.3, 1e-12) << scale;
    EXPECT_EQ(w, 0.0) << scale;
  }
}

TEST(Barycentric, SolversAndPoint) {
  // A slanted triangle in four dimensions; X lies off its plane.
  const TArray1D a{1, 2, 0, -1}, b{3, 2, 1, -1}, c{1, 5, 0, 1};
  TArray1D onPlane;
  PointFromBarycentric(a, b, c, 0.3, -0.4, onPlane);
  TArray1D x = onPlane;
  // Add a vector orthogonal to both edges (2, 0, 1, 0) and (0, 3, 0, 2).
  const TArray1D normal{1, 2, -2, -3};
  for (int k = 0; k < 4; ++k) x[k] += 0.7 * normal[k];
  double u = 0, v = 0;
  SolveBarycentric(x, a, b, c, u, v);
  EXPECT_NEAR(u, 0.3, 1e-14);
  EXPECT_NEAR(v, -0.4, 1e-14);

  const TArray1D d{0, 1, 1, 3};
  TArray1D inside, e;
  PointFromBarycentric(a, b, c, 0.2, 0.1, inside);
  for (int k = 0; k < 4; ++k) inside[k] += 0.25 * (d[k] - a[k]);
  double w = 0;
  SolveBarycentric3(inside, a, b, c, d, u, v, w);
  EXPECT_NEAR(u, 0.2, 1e-13);
  EXPECT_NEAR(v, 0.1, 1e-13);
  EXPECT_NEAR(w, 0.25, 1e-13);
  // Flat tetrahedron: the determinant is patched, nothing fails.
  SolveBarycentric3(inside, a, a, c, d, u, v, w);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v) && std::isfinite(w));

  // Gaps of a corner are carried into the point.
  PointFromBarycentric({0, M, 0}, {2, 2, 2}, {0, 4, 4}, 0.5, 0.25, e);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_DOUBLE_EQ(e[0], 1.0);
  EXPECT_TRUE(IsMissing(e[1]));
  EXPECT_DOUBLE_EQ(e[2], 2.0);
}

// ---- grid interpolation ----

TArray3D GridOf(int rows, int cols, auto&& f) {
  TArray3D g(rows, TArray2D(cols));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) g[i][j] = f(static_cast<double>(i), static_cast<double>(j));
  return g;
}

TEST(InterpolateGridVector, ReproducesAnAffineField) {
  auto affine = [](double i, double j) { return TArray1D{0.5 + 2 * i - 3 * j, -1.25 * i + 0.75 * j, 7.0}; };
  const TArray3D g = GridOf(4, 5, affine);
  const double positions[][2] = {{0, 0},    {1.25, 2.5}, {2.9, 0.3}, {0.1, 3.95}, {2.5, 2.5},
                                 {3, 0.25}, {1.5, 4},    {3, 4},     {0.6, 0.6},  {2.2, 3.7}};
  for (const auto& pos : positions) {
    TArray1D r;
    InterpolateGridVector(4, 5, g, pos[0], pos[1], r);
    const TArray1D want = affine(pos[0], pos[1]);
    ASSERT_EQ(r.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[k], want[k], 1e-12) << pos[0] << "," << pos[1];
  }
}

TEST(InterpolateGridVector, CellTrianglesAndBorders) {
  // g = i * j is not affine: the two triangles of a cell show.
  const TArray3D g = GridOf(3, 3, [](double i, double j) { return TArray1D{i * j}; });
  struct Case {
    double i, j, want;
  } cases[] = {
      {0.5, 0.5, 0.0},     // on the anti-diagonal: the lower triangle, from (0, 0)
      {0.75, 0.75, 0.5},   // upper triangle, from (1, 1)
      {1.25, 1.5, 1.75},   // lower triangle of cell (1, 1): 1 + 0.5*1 + 0.25*1
      {2, 0.25, 0.5},      // last row: steps along the columns only
      {0.5, 2, 1.0},       // last column: steps along the rows only
      {2, 2, 4.0},
      {-1, 9, 0.0},        // clamped to (0, 2)
  };
  for (const auto& c : cases) {
    TArray1D r;
    InterpolateGridVector(3, 3, g, c.i, c.j, r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(r[0], c.want) << c.i << "," << c.j;
  }
  TArray1D r{1, 2};
  InterpolateGridVector(0, 0, {}, 0, 0, r);
  EXPECT_TRUE(r.empty());
}

// ---- on grids ----

template <class Grid = TRectangularGrid>
std::unique_ptr<Grid> MakeGridOf(int rows, int cols, int depth, int gridDim, int fields) {
  auto g = std::make_unique<Grid>();
  g->NumRow = rows;
  g->NumCol = cols;
  g->NumDep = depth;
  g->GridDimension = gridDim;
  g->Dimension = fields;
  g->MakeGrid();
  return g;
}

std::unique_ptr<TRectangularGrid> FlatGrid(int rows, int cols, int dim = 2) {
  return MakeGridOf(rows, cols, 1, dim, 3);
}

TEST(NearestNode, TiesAndCoordinates) {
  auto g = FlatGrid(2, 2);
  g->Nodes = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
  double x = 9, y = 9, z = 9;
  // Equally near to nodes 0 and 1: the lower-numbered wins.
  EXPECT_EQ(NearestNode(*g, {1, 0, 5}, x, y, z), 0);
  EXPECT_DOUBLE_EQ(x, g->Nodes2D[0][0]);
  EXPECT_DOUBLE_EQ(y, g->Nodes2D[0][1]);
  EXPECT_EQ(z, 9.0);  // untouched below three dimensions
  // A gap: only the present fields count.
  EXPECT_EQ(NearestNode(*g, {M, 1.9, 0}), 2);
  EXPECT_EQ(SecondNearestNode(*g, {0.1, 1.9, 0}, x, y, z), 0);
  EXPECT_DOUBLE_EQ(x, g->Nodes2D[0][0]);
  // Nodes 2 and 0 differ by 2 in internal x and nothing else.
  EXPECT_DOUBLE_EQ(NearestNodesGridDistance({0.1, 1.9, 0}, *g), 4.0);
}

TEST(NearestNodesGridDistance, DepthCountsOnVolumeGrids) {
  auto g = MakeGridOf(2, 2, 2, 3, 3);
  for (std::size_t n = 0; n < g->Nodes.size(); ++n) {
    const TArray1D& c = g->Nodes3D[n];
    g->Nodes[n] = {c[0], 2 * c[1], 0.25 * c[2]};
  }
  // Nearest node (0, 0, 0), second nearest its neighbour in depth.
  double x = 0, y = 0, z = 0;
  EXPECT_EQ(SecondNearestNode(*g, {-1, -2, -0.2}, x, y, z), g->NodeIndex(1, 0, 0));
  EXPECT_EQ(z, 1.0);
  EXPECT_DOUBLE_EQ(NearestNodesGridDistance({-1, -2, -0.2}, *g), 4.0);
}

TEST(NearestNode, DegenerateGrids) {
  auto empty = FlatGrid(2, 2);
  empty->Nodes.clear();
  double x = 9, y = 9, z = 9;
  EXPECT_EQ(NearestNode(*empty, {1, 2, 3}, x, y, z), -1);
  EXPECT_EQ(x, 9.0);
  TArray1D proj;
  ProjectPoint(*empty, {1, 2, 3}, x, y, z, proj);
  EXPECT_EQ(proj, (TArray1D{1, 2, 3}));
  EXPECT_EQ(x, 0.0);

  auto one = FlatGrid(2, 2);
  one->Nodes.resize(1);
  EXPECT_EQ(SecondNearestNode(*one, {1, 2, 3}, x, y, z), 0);
  EXPECT_EQ(NearestNodesGridDistance({1, 2, 3}, *one), 0.0);
}

// Places the nodes at M * (internal coordinates) + b.
void PlaceAffinely(TNetGrid& g, const TArray2D& m, const TArray1D& b) {
  const TArray2D& coords = g.GridDimension == 3 ? g.Nodes3D : g.Nodes2D;
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) {
    g.Nodes[n] = b;
    for (std::size_t r = 0; r < b.size(); ++r)
      for (std::size_t k = 0; k < m[r].size(); ++k) g.Nodes[n][r] += m[r][k] * coords[n][k];
  }
}

TEST(ProjectPoint, AffinelyPlacedGridGivesBackInternalCoordinates) {
  auto g = FlatGrid(5, 4);
  g->Dimension = 4;
  for (auto& n : g->Nodes) n.assign(4, 0.0);
  const TArray2D m = {{1.5, 0.2}, {-0.3, 2.0}, {0.7, 0.7}, {0.1, -1.1}};
  const TArray1D b = {0.25, -1, 3, 0.5};
  PlaceAffinely(*g, m, b);
  const double uv[][2] = {{0.1, 0.2}, {-0.93, 0.41}, {0.77, -0.66}, {0.5, 0.5}, {-1, 1}, {0.999, -0.31}};
  for (const auto& c : uv) {
    TArray1D p = b;
    for (int r = 0; r < 4; ++r) p[r] += m[r][0] * c[0] + m[r][1] * c[1];
    double x = 0, y = 0, z = 9;
    TArray1D proj;
    ProjectPoint(*g, p, x, y, z, proj);
    EXPECT_NEAR(x, c[0], 1e-12);
    EXPECT_NEAR(y, c[1], 1e-12);
    EXPECT_EQ(z, 0.0);
    ASSERT_EQ(proj.size(), 4u);
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(proj[r], p[r], 1e-12);
    // The same record with a gap in a field that the others determine.
    p[2] = M;
    ProjectPoint(*g, p, x, y, z, proj);
    EXPECT_NEAR(x, c[0], 1e-12);
    EXPECT_NEAR(y, c[1], 1e-12);
    EXPECT_FALSE(IsMissing(proj[2]));
  }
}

TEST(ProjectPoint, AffinelyPlacedVolumeGridGivesBackInternalCoordinates) {
  auto g = MakeGridOf(3, 4, 3, 3, 5);
  const TArray2D m = {{1, 0.2, 0}, {0.3, 2, -0.5}, {0, 0.4, 1.5}, {0.5, 0.5, 0.5}, {-1, 0, 0.2}};
  const TArray1D b = {1, 2, 3, 4, 5};
  PlaceAffinely(*g, m, b);
  const double xyz[][3] = {{0.1, 0.2, 0.3}, {-0.8, 0.9, -0.45}, {0.6, -0.2, 0.95}, {0, 0, 0}};
  for (const auto& c : xyz) {
    TArray1D p = b;
    for (int r = 0; r < 5; ++r) p[r] += m[r][0] * c[0] + m[r][1] * c[1] + m[r][2] * c[2];
    double x = 0, y = 0, z = 0;
    TArray1D proj;
    ProjectPoint(*g, p, x, y, z, proj);
    EXPECT_NEAR(x, c[0], 1e-12);
    EXPECT_NEAR(y, c[1], 1e-12);
    EXPECT_NEAR(z, c[2], 1e-12);
  }
}

// Numbers in [-1, 1) from a fixed seed, the same on every platform.
struct LinearCongruential {
  unsigned s;
  double operator()() {
    s = s * 1103515245u + 12345u;
    return ((s >> 8) & 0xFFFF) / 32768.0 - 1.0;
  }
};

TEST(ProjectPoint, RecordWithAGapOnAVolumeGridMovesLittleWithItsFields) {
  // One field missing makes the record a line through the volume, which
  // several tetrahedra around its nearest node contain exactly: the first of
  // them must win however the rounding falls, so moving a present coordinate
  // by 1e-7 moves the projection (internal coordinates -1..1) by far less
  // than a cell.
  auto g = MakeGridOf(3, 3, 3, 3, 3);
  const TArray2D m = {{1.0, 0.3, -0.2}, {0.25, 0.9, 0.4}, {-0.35, 0.2, 1.1}};
  PlaceAffinely(*g, m, {0.1, -0.2, 0.3});
  LinearCongruential rnd{4242};
  double worst = 0.0;
  for (int r = 0; r < 300; ++r) {
    TArray1D p(3);
    for (double& x : p) x = 1.6 * rnd();
    p[static_cast<std::size_t>(r % 3)] = M;
    double x0 = 0, y0 = 0, z0 = 0;
    TArray1D proj;
    ProjectPoint(*g, p, x0, y0, z0, proj);
    for (std::size_t k = 0; k < 3; ++k) {
      if (IsMissing(p[k])) continue;
      for (const double step : {1e-7, -1e-7}) {
        TArray1D q = p;
        q[k] += step;
        double x = 0, y = 0, z = 0;
        ProjectPoint(*g, q, x, y, z, proj);
        const double moved = std::max({std::abs(x - x0), std::abs(y - y0), std::abs(z - z0)});
        worst = std::max(worst, moved);
        EXPECT_LE(moved, 1e-4) << "record " << r << " field " << k << " step " << step;
      }
    }
  }
  EXPECT_LE(worst, 1e-4);
}

TEST(ProjectPoint, ChainProjectsOntoItsEdges) {
  auto g = FlatGrid(3, 1, 1);
  g->Nodes = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
  g->Nodes2D = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  double x = 0, y = 0, z = 0;
  TArray1D proj;
  ProjectPoint(*g, {1.5, 1.5, 0}, x, y, z, proj);
  EXPECT_DOUBLE_EQ(x, 0.75);
  EXPECT_EQ(proj, (TArray1D{1, 1.5, 0}));
}

TEST(ProjectPoint, FirstTriangleWinsWhenTheMapFolds) {
  // Node 3 is folded back over the first triangle, so the point lies inside
  // both triangles around its nearest node 1; the first one wins.
  auto g = FlatGrid(2, 2);
  g->Nodes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.1, 0.1, 0}};
  // Triangles (0, 1, 2) and (3, 1, 2); Nodes2D (-1,-1), (-1,1), (1,-1), (1,1).
  ASSERT_EQ(g->Triangles, (TArray2I{{0, 1, 2}, {3, 1, 2}}));
  double x = 0, y = 0, z = 0;
  TArray1D proj;
  ProjectPoint(*g, {0.6, 0.2, 1}, x, y, z, proj);
  EXPECT_NEAR(x, -0.6, 1e-15);
  EXPECT_NEAR(y, 0.2, 1e-15);
  EXPECT_NEAR(proj[0], 0.6, 1e-15);
  EXPECT_NEAR(proj[1], 0.2, 1e-15);
  EXPECT_EQ(proj[2], 0.0);
}

TEST(ProjectPoint, NodeWithoutTriangleIsItsOwnProjection) {
  auto g = FlatGrid(2, 2);
  g->Nodes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
  g->Nodes2D.push_back({0.5, 0.25, 0});
  double x = 0, y = 0, z = 0;
  TArray1D proj;
  ProjectPoint(*g, {6, 6, 6}, x, y, z, proj);
  EXPECT_EQ(proj, (TArray1D{5, 5, 5}));
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(y, 0.25);
}

TEST(ProjectPoint, SphereShiftsByTheTriangle) {
  // The plain rectangle's lists in a spherical grid, with its two triangles
  // shifted apart.
  auto flat = FlatGrid(2, 2);
  flat->Nodes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  TSphericalGrid g;
  g.GridDimension = 2;
  g.Nodes = flat->Nodes;
  g.Nodes2D = flat->Nodes2D;
  g.Triangles = flat->Triangles;
  g.TriangleShift = {{-1, 0, 0}, {1, 0, 0}};
  double x = 0, y = 0, z = 0, fx = 0, fy = 0, fz = 0;
  TArray1D proj, fproj;
  for (const TArray1D& p : {TArray1D{0.2, 0.1, 0}, TArray1D{0.9, 0.8, 0}}) {
    ProjectPoint(g, p, x, y, z, proj);
    ProjectPoint(*flat, p, fx, fy, fz, fproj);
    const bool north = p[0] + p[1] < 1;
    EXPECT_DOUBLE_EQ(x, fx + (north ? -1 : 1));
    EXPECT_DOUBLE_EQ(y, fy);
  }
}

TEST(ProjectPoint, SphereHemispheresLandSideBySide) {
  // A real spherical grid laid on the unit sphere: records near the first
  // pole land near the centre of the left disc, records near the second
  // near the centre of the right one.
  auto sphere = MakeGridOf<TSphericalGrid>(8, 7, 1, 2, 3);
  TSphericalGrid& g = *sphere;
  const int R = g.NumRow, C = g.NumCol;
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      const double a = 3.14159265358979 * (j + 1) / (C + 1), b = 6.28318530717959 * i / R;
      g.Nodes[g.NodeIndex(0, i, j)] = {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
    }
  g.Nodes[R * C] = {0, 0, 1};
  g.Nodes[R * C + 1] = {0, 0, -1};
  const TArray1D records[] = {{0.1, 0.05, 0.99}, {-0.3, 0.4, 0.8}, {0.2, -0.1, -0.95}, {0.3, 0.2, -0.9}};
  for (const TArray1D& p : records) {
    double x = 0, y = 0, z = 0;
    TArray1D proj;
    ProjectPoint(g, p, x, y, z, proj);
    const double centre = p[2] > 0 ? -1.0 : 1.0;
    EXPECT_LT(std::hypot(x - centre, y), 0.5) << p[2];
    EXPECT_EQ(z, 0.0);
  }
}

TEST(ProjectRecords, EqualsOneRecordRoutines) {
  // A curved 7 x 6 map and records with gaps, enough to use several threads.
  auto g = FlatGrid(7, 6);
  for (std::size_t n = 0; n < g->Nodes.size(); ++n) {
    const double u = g->Nodes2D[n][0], v = g->Nodes2D[n][1];
    g->Nodes[n] = {u, v, u * u - 0.5 * v * v + 0.3 * u * v};
  }
  TArray2D data;
  LinearCongruential rnd{12345};
  for (int r = 0; r < 3000; ++r) {
    TArray1D p{1.3 * rnd(), 1.3 * rnd(), rnd()};
    if (r % 7 == 0) p[r % 3] = M;
    data.push_back(p);
  }
  for (int mode : {0, 1}) {
    TArray2D coords, projs;
    ProjectRecords(*g, data, mode, coords, &projs);
    ASSERT_EQ(coords.size(), data.size());
    for (std::size_t r = 0; r < data.size(); ++r) {
      double x = 0, y = 0, z = 0;
      TArray1D proj;
      if (mode == 0) {
        ProjectPoint(*g, data[r], x, y, z, proj);
      } else {
        proj = g->Nodes[NearestNode(*g, data[r], x, y, z)];
      }
      ASSERT_EQ(coords[r], (TArray1D{x, y, z})) << mode << " " << r;
      ASSERT_EQ(projs[r], proj) << mode << " " << r;
    }
  }
}

TEST(ProjectRecords, VolumeGridRecordsWithGapsGiveOneResultWhateverTheThreads) {
  // A twisted 4 x 4 x 4 volume in five fields; records keep one to four of
  // them, so many masked systems are singular or nearly so.
  auto g = MakeGridOf(4, 4, 4, 3, 5);
  const TArray2D& ic = g->InternalCoordinates();
  for (std::size_t n = 0; n < g->Nodes.size(); ++n) {
    const double x = ic[n][0], y = ic[n][1], z = ic[n][2];
    g->Nodes[n] = {x + 0.2 * y * z, y - 0.1 * x * x, z + 0.3 * x * y, x * y * z, 0.5 * (x - z)};
  }
  TArray2D data;
  LinearCongruential rnd{777};
  for (int r = 0; r < 1500; ++r) {
    TArray1D p(5);
    for (double& x : p) x = 1.2 * rnd();
    const int keep = 1 + r % 4;
    for (int k = 0; k < 5 - keep; ++k) p[static_cast<std::size_t>((r + 2 * k) % 5)] = M;
    data.push_back(p);
  }
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const TArray1D& c : ic)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[static_cast<std::size_t>(k)]);
      hi[k] = std::max(hi[k], c[static_cast<std::size_t>(k)]);
    }
  TArray2D first, firstProjs;
  for (const unsigned threads : {0u, 1u, 3u, 0u}) {
    SetHardwareThreads(threads);
    TArray2D coords, projs;
    ProjectRecords(*g, data, 0, coords, &projs);
    if (first.empty()) {
      first = coords;
      firstProjs = projs;
    }
    EXPECT_EQ(coords, first) << threads;
    EXPECT_EQ(projs, firstProjs) << threads;
  }
  SetHardwareThreads(0);
  for (std::size_t r = 0; r < data.size(); ++r) {
    double x = 0, y = 0, z = 0;
    TArray1D proj;
    ProjectPoint(*g, data[r], x, y, z, proj);
    ASSERT_EQ(first[r], (TArray1D{x, y, z})) << r;
    // Every result is a point of a simplex of the grid: inside its box.
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(first[r][static_cast<std::size_t>(k)], lo[k] - 1e-12) << r;
      ASSERT_LE(first[r][static_cast<std::size_t>(k)], hi[k] + 1e-12) << r;
    }
  }
}


// The bits of a vector, so that 0 and -0 and every not-a-number differ.
std::vector<std::uint64_t> Bits(const TArray1D& v) {
  std::vector<std::uint64_t> b;
  for (double x : v) b.push_back(std::bit_cast<std::uint64_t>(x));
  return b;
}

struct ManyRecordsCase {
  const char* name;
  TGridType type;
  int rows, cols, depth;
  int fields;
  // How the nodes are bent away from their flat start: 0 a smooth curve,
  // 1 a fold that puts several nodes on one point (degenerate triangles),
  // 2 sizes near the top of the double range (sums overflow), 3 a node
  // that lacks a field.
  int shape;
};

TEST(ProjectRecords, ManyRecordsGiveTheOneRecordResultsBitForBit) {
  const ManyRecordsCase cases[] = {
      {"rectangle", gtRectangular, 6, 5, 1, 4, 0},
      {"rectangle, one field", gtRectangular, 4, 4, 1, 1, 0},
      {"rectangle folded", gtRectangular, 5, 5, 1, 3, 1},
      {"rectangle huge", gtRectangular, 4, 5, 1, 3, 2},
      {"rectangle, a node with a gap", gtRectangular, 5, 4, 1, 3, 3},
      {"chain", gtRectangular, 9, 1, 1, 3, 0},
      {"chain folded", gtRectangular, 7, 1, 1, 2, 1},
      {"hexagonal", gtHexagonal, 5, 6, 1, 5, 0},
      {"sphere", gtSpherical, 5, 8, 1, 3, 0},
      {"torus", gtTorus, 5, 6, 1, 4, 0},
      {"circle", gtCircle, 3, 7, 1, 3, 0},
      {"volume", gtRectangular, 3, 3, 3, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = CreateGrid(c.type);
    ASSERT_TRUE(g);
    g->NumRow = c.rows;
    g->NumCol = c.cols;
    g->NumDep = c.depth;
    g->GridDimension = GridDimensionFor(c.type, c.cols, c.depth);
    g->Dimension = c.fields;
    g->MakeGrid();
    ASSERT_FALSE(g->Nodes.empty());
    const TArray2D& ic = g->InternalCoordinates();
    for (std::size_t n = 0; n < g->Nodes.size(); ++n) {
      const double x = ic[n][0], y = ic[n][1], z = ic[n][2];
      for (int f = 0; f < c.fields; ++f) {
        double v = std::sin(0.9 * f * x + 0.4 * y) + 0.2 * f * x * y + 0.3 * z;
        if (c.shape == 1 && n % 3 == 1) v = 0.5;  // every third node on one point
        if (c.shape == 2) v *= 3e153;
        g->Nodes[n][static_cast<std::size_t>(f)] = v;
      }
    }
    if (c.shape == 3) g->Nodes[6][1] = M;
    const double scale = c.shape == 2 ? 3e153 : 1.0;
    TArray2D data;
    LinearCongruential rnd{4242};
    for (int r = 0; r < 2000; ++r) {
      TArray1D p(static_cast<std::size_t>(c.fields));
      for (double& v : p) v = 1.5 * scale * rnd();
      data.push_back(p);
    }
    // Records on the nodes and halfway along the edges of the first
    // simplices: ties between simplices and between edges.
    for (std::size_t n = 0; n < g->Nodes.size(); ++n) {
      data.push_back(g->Nodes[n]);
      TArray1D mid;
      VecAdd(g->Nodes[n], g->Nodes[(n + 1) % g->Nodes.size()], mid);
      VecScale(mid, 0.5, mid);
      data.push_back(mid);
    }
    // Records the plain path does not take: gaps, non-finite fields, too
    // few or too many fields.
    const double inf = std::numeric_limits<double>::infinity();
    for (TArray1D p : {TArray1D{M}, TArray1D{inf}, TArray1D{std::nan("")}, TArray1D{0.3}}) {
      TArray1D q = data[5];
      q[0] = p[0];
      data.push_back(q);
    }
    data.push_back(TArray1D(data[7].begin(), data[7].end() - 1));
    TArray1D longer = data[9];
    longer.push_back(0.25);
    data.push_back(longer);

    for (const unsigned threads : {0u, 1u}) {
      SetHardwareThreads(threads);
      TArray2D coords, projs;
      ProjectRecords(*g, data, 0, coords, &projs);
      ASSERT_EQ(coords.size(), data.size());
      for (std::size_t r = 0; r < data.size(); ++r) {
        double x = 0, y = 0, z = 0;
        TArray1D proj;
        ProjectPoint(*g, data[r], x, y, z, proj);
        ASSERT_EQ(Bits(coords[r]), Bits(TArray1D{x, y, z})) << r;
        ASSERT_EQ(Bits(projs[r]), Bits(proj)) << r;
      }
      TArray2D alone;
      ProjectRecords(*g, data, 0, alone);
      for (std::size_t r = 0; r < data.size(); ++r) ASSERT_EQ(Bits(alone[r]), Bits(coords[r])) << r;
    }
    SetHardwareThreads(0);
  }
}

}  // namespace
}  // namespace tessavo
