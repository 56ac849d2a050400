/*
 * Builds triangle surfaces for the map, refines them and colours their vertices. MapSurfaceMesh
 * checks the grid and bounds the final size. It then gives every triangle three rows of its own
 * and calls RefineMesh once per extra level. RefineMesh and RefineTriangle both append rows and
 * triangles for SplitInFour to fill. Colouring turns each vertex into one number, from a field or
 * a LinearFunction, and GreyRows maps the numbers onto a grey ramp.
 */
#include "core/scene/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// Triangle corners are stored as int32, so no row or triangle number may exceed this.
constexpr std::size_t kMaxIndex = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

std::size_t Index(std::int32_t i) { return static_cast<std::size_t>(i); }

// Throws unless the first `count` triangles have three corners that name rows
// of a list of `rows` entries.
void CheckTriangles(const TArray2I& triangles, std::size_t count, std::size_t rows, const char* what) {
  for (std::size_t t = 0; t < count; ++t) {
    const TArray1I& tri = triangles[t];
    // The message names the check by what and, for a bad corner, the triangle's position.
    if (tri.size() != 3) throw TessavoError(std::string(what) + ": a triangle needs three corners.");
    for (std::int32_t v : tri)
      if (v < 0 || Index(v) >= rows)
        throw TessavoError(std::string(what) + ": triangle " + std::to_string(t) + " names a point that does not exist.");
  }
}

// Writes the four-way split of triangle t into the vertex rows n-9 .. n-1 and
// the triangle rows k-3 .. k-1, which exist already.
void SplitInFour(std::size_t t, std::size_t n, std::size_t k, TArray2D& V, TArray2I& T) {
  // The three midpoints are computed from the original corner rows before any row is written.
  const std::size_t a = Index(T[t][0]), b = Index(T[t][1]), c = Index(T[t][2]);
  TArray1D mab, mac, mbc;
  VecAdd(V[a], V[b], mab);
  VecScale(mab, 0.5, mab);
  VecAdd(V[a], V[c], mac);
  VecScale(mac, 0.5, mac);
  VecAdd(V[b], V[c], mbc);
  VecScale(mbc, 0.5, mbc);
  // Copies of corners c and b go into the new rows before rows b and c are overwritten at the end;
  // overwriting them first would lose those corners.
  V[n - 9] = V[c];
  V[n - 8] = mac;
  V[n - 7] = mbc;
  V[n - 6] = mab;
  V[n - 5] = mbc;
  V[n - 4] = V[b];
  V[n - 3] = mab;
  V[n - 2] = mac;
  V[n - 1] = std::move(mbc);
  // Triangle t keeps its indices (a, b, c), but rows b and c now hold the midpoints of ac and ab,
  // so t becomes the corner triangle at a.
  V[b] = std::move(mac);
  V[c] = std::move(mab);
  const auto i = [](std::size_t x) { return static_cast<std::int32_t>(x); };
  // The three new triangles are the corner at c, the corner at b, and the middle one made of the
  // three midpoints.
  T[k - 3] = {i(n - 7), i(n - 8), i(n - 9)};
  T[k - 2] = {i(n - 4), i(n - 5), i(n - 6)};
  T[k - 1] = {i(n - 1), i(n - 2), i(n - 3)};
}

void CheckGrowth(std::size_t vertices, std::size_t triangles) {
  // Called before any storage grows, so a mesh that would be too large throws while still
  // unchanged.
  if (vertices > kMaxIndex || triangles > kMaxIndex) throw TessavoError("The surface mesh is too large to refine.");
}

// Grey rows of the values: g = 255 - round((v - min)/(max - min) * 255). A
// value that is missing or not finite, or every value when they are all equal,
// gets the middle grey.
void GreyRows(const TArray1D& values, TArray2D& colors) {
  // With no finite value, hi stays below lo and spread below is false.
  double lo = 1e100, hi = -1e100;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  const double range = hi - lo;
  // spread is also false when all finite values are equal or hi - lo overflows to infinity; every
  // row then gets the middle grey.
  const bool spread = hi > lo && std::isfinite(range);
  constexpr double kMiddleGrey = 127.0 / 255.0;
  TArray2D out(values.size());
  ParallelFor(values.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const double v = values[i];
      double g = kMiddleGrey;
      // Low values come out light and high ones dark. Example: values 0, 5, 10 give greys 1,
      // 127/255 and 0, since 5/10 x 255 = 127.5 rounds to 128.
      if (spread && std::isfinite(v)) g = static_cast<double>(255 - RoundToInt((v - lo) / range * 255.0)) / 255.0;
      out[i].assign(3, g);
    }
  });
  // Built locally and moved in, so Colors can hold anything beforehand.
  colors = std::move(out);
}

}  // namespace

void MapSurfaceMesh(const TNetGrid& Grid, bool Flat, int Levels, TArray2D& Vertices, TArray2I& Triangles, int Field,
                    double Scale) {
  const TArray2I& gridTriangles = Grid.Triangles;
  const std::size_t nodeCount = Grid.Nodes.size();
  CheckTriangles(gridTriangles, gridTriangles.size(), nodeCount, "Map surface");
  const TArray2D& internal = Grid.InternalCoordinates();
  const bool relief = Field >= 0;
  // Internal coordinates and the relief field are checked only for a flat surface, the one case
  // that reads them.
  for (const TArray1I& tri : gridTriangles)
    for (std::int32_t v : tri) {
      if (Flat && (Index(v) >= internal.size() || internal[Index(v)].size() < 3))
        throw TessavoError("Map surface: a node has no internal coordinates.");
      if (Flat && relief && Index(Field) >= Grid.Nodes[Index(v)].size())
        throw TessavoError("Map surface: the relief field " + std::to_string(Field) + " does not exist.");
    }

  // Size of the result before anything is built: the triangles multiply by
  // four with every refinement and every triangle keeps three vertex rows.
  std::int64_t finalTriangles = static_cast<std::int64_t>(gridTriangles.size());
  // Multiplies by four Levels - 1 times, stopping once past the limit so the count cannot
  // overflow; Levels of 1 or less means no refinement. Example: 100 triangles with Levels 3 give
  // 1600.
  for (int level = 1; level < Levels && finalTriangles > 0; ++level) {
    finalTriangles *= 4;
    if (finalTriangles > kMaxSurfaceTriangles) break;
  }
  // Flat rows have three coordinates; otherwise rows are copies of node rows, and the longest one
  // bounds the coordinate count.
  std::int64_t rowLength = 3;
  if (!Flat)
    for (const TArray2D::value_type& node : Grid.Nodes) rowLength = std::max<std::int64_t>(rowLength, static_cast<std::int64_t>(node.size()));
  // Dividing the limit by rowLength, instead of multiplying the three factors, keeps the
  // comparison within int64.
  if (finalTriangles > kMaxSurfaceTriangles || 3 * finalTriangles > kMaxSurfaceCoordinates / rowLength)
    throw TessavoError("The map surface would be too fine to build: lower the smoothness.");

  const std::size_t nTri = gridTriangles.size();
  // Each triangle gets three rows of its own even where grid triangles share a node, so no row is
  // shared and RefineMesh takes its parallel path.
  TArray2D vertices(3 * nTri);
  TArray2I triangles(nTri);
  const bool solid = Grid.GridDimension == 3;
  ParallelFor(nTri, [&](std::size_t first, std::size_t last) {
    for (std::size_t t = first; t < last; ++t) {
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t n = Index(gridTriangles[t][c]);
        TArray1D& row = vertices[3 * t + c];
        if (!Flat) {
          row = Grid.Nodes[n];
          continue;
        }
        const TArray1D& p = internal[n];
        double z = p[2];
        // With relief, a solid grid adds the scaled field to the internal height; any other grid
        // uses the scaled field as the height.
        if (relief) z = solid ? p[2] + Grid.Nodes[n][Index(Field)] * Scale : Grid.Nodes[n][Index(Field)] * Scale;
        row = {p[0], p[1], z};
      }
      const auto first3 = static_cast<std::int32_t>(3 * t);
      // Triangle t uses rows 3t, 3t + 1 and 3t + 2.
      triangles[t] = {first3, first3 + 1, first3 + 2};
    }
  });
  // Each call multiplies the triangles by four and keeps three rows per triangle.
  for (int level = 1; level < Levels; ++level) RefineMesh(vertices, triangles);
  // The outputs are assigned only here, so a throw anywhere above leaves them as they were.
  Vertices = std::move(vertices);
  Triangles = std::move(triangles);
}

void RefineMesh(TArray2D& Vertices, TArray2I& Triangles) {
  const std::size_t nTri = Triangles.size();
  const std::size_t nVert = Vertices.size();
  CheckTriangles(Triangles, nTri, nVert, "Surface refinement");
  // A split adds nine rows and three triangles for every triangle.
  CheckGrowth(nVert + 9 * nTri, 4 * nTri);

  // Splitting in index order lets a triangle see the rows that earlier ones
  // changed. When no row is used twice the splits are independent and run
  // on all cores with the same result.
  std::vector<std::uint8_t> used(nVert, 0);
  // A row met twice, even within one triangle, marks the mesh as shared; the scan stops at the
  // first repeat.
  bool shared = false;
  for (std::size_t t = 0; t < nTri && !shared; ++t)
    for (std::int32_t v : Triangles[t]) {
      if (used[Index(v)]) {
        shared = true;
        break;
      }
      used[Index(v)] = 1;
    }

  // All new rows and triangles are allocated before splitting, because SplitInFour only writes
  // into slots that exist.
  Vertices.resize(nVert + 9 * nTri);
  Triangles.resize(4 * nTri);
  if (shared) {
    // Triangle t writes rows nVert + 9t .. nVert + 9t + 8 and triangles nTri + 3t .. nTri + 3t +
    // 2. Example: with 6 rows and 2 triangles, triangle 0 fills rows 6..14 and triangles 2..4, and
    // triangle 1 fills rows 15..23 and triangles 5..7.
    for (std::size_t t = 0; t < nTri; ++t) SplitInFour(t, nVert + 9 * (t + 1), nTri + 3 * (t + 1), Vertices, Triangles);
    return;
  }
  // Without shared rows, each split touches only its own corner rows and new slots, so ranges can
  // run in parallel.
  ParallelFor(nTri, [&](std::size_t first, std::size_t last) {
    for (std::size_t t = first; t < last; ++t) SplitInFour(t, nVert + 9 * (t + 1), nTri + 3 * (t + 1), Vertices, Triangles);
  });
}

void RefineTriangle(int T, TArray2D& Vertices, TArray2I& Triangles) {
  if (T < 0 || static_cast<std::size_t>(T) >= Triangles.size())
    throw TessavoError("Surface refinement: triangle " + std::to_string(T) + " does not exist.");
  // A one-triangle copy lets CheckTriangles validate just this triangle.
  const TArray2I one{Triangles[static_cast<std::size_t>(T)]};
  CheckTriangles(one, 1, Vertices.size(), "Surface refinement");
  CheckGrowth(Vertices.size() + 9, Triangles.size() + 3);
  Vertices.resize(Vertices.size() + 9);
  Triangles.resize(Triangles.size() + 3);
  // Passing the new sizes places the nine rows and three triangles at the very end.
  SplitInFour(static_cast<std::size_t>(T), Vertices.size(), Triangles.size(), Vertices, Triangles);
}

namespace {
// A linear function split into its bias and its field weights.
struct LinearFunction {
  // W[0] is the bias and the rest are the weights; an empty W gives bias 0 and no weights.
  explicit LinearFunction(const TArray1D& W)
      : bias(W.empty() ? 0.0 : W[0]), weights(W.empty() ? TArray1D{} : TArray1D(W.begin() + 1, W.end())) {}
  // The value is the bias plus VecDot of the point with the weights.
  double operator()(const TArray1D& x) const { return bias + VecDot(x, weights); }
  double bias;
  TArray1D weights;
};
}  // namespace

double LinearValue(const TArray1D& W, const TArray1D& X) { return LinearFunction(W)(X); }

// ColorScale is not used. Every vertex must have the field, or the call throws before Colors
// changes.
void FieldGreyColoring(int Field, TArray2D& Colors, const TArray2D& Vertices, std::uint8_t /*ColorScale*/) {
  TArray1D values(Vertices.size());
  for (std::size_t i = 0; i < Vertices.size(); ++i) {
    if (Field < 0 || Index(Field) >= Vertices[i].size())
      throw TessavoError("Grey colouring: the field " + std::to_string(Field) + " does not exist.");
    values[i] = Vertices[i][Index(Field)];
  }
  GreyRows(values, Colors);
}

void LinearFunctionColoring(const TArray1D& W, TArray2D& Colors, const TArray2D& Vertices, std::uint8_t /*ColorScale*/,
                            int Mode) {
  const LinearFunction f(W);
  TArray1D values(Vertices.size());
  // Each value is written by its index, so the thread split does not change the result.
  ParallelFor(Vertices.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) values[i] = f(Vertices[i]);
  });
  // Any Mode other than 1 gives the grey ramp.
  if (Mode != 1) {
    GreyRows(values, Colors);
    return;
  }
  TArray2D out(values.size());
  // Mode 1 is two-level: white where the value is positive, black where it is zero, negative or
  // NaN.
  for (std::size_t i = 0; i < values.size(); ++i) out[i].assign(3, values[i] > 0 ? 1.0 : 0.0);
  Colors = std::move(out);
}

}  // namespace tessavo
