#include "core/grids/projecting.h"

#include <algorithm>
#include <cmath>

#include "core/grids/grids.h"
#include "core/grids/nearestnodes.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// A zero determinant is replaced by this, so that a degenerate simplex gives
// large but finite coordinates instead of a division by zero.
constexpr double kZeroDeterminant = 1e-10;

double PatchedDeterminant(double det) { return det == 0.0 ? kZeroDeterminant : det; }

// Counted over the fields of a record with gaps, the Gram matrix of a
// triangle or tetrahedron is singular whenever the record has fewer fields
// than the simplex has dimensions, and nearly so for a simplex flat in those
// fields; coordinates solved from it are rounding noise. For such records a
// system counts as degenerate when its determinant is not above this share
// of the product of its diagonal (an upper bound of a Gram determinant), a
// test that does not depend on the scale of the data and lies far above the
// rounding of the determinant (a few 1e-16 of that product).
constexpr double kDegenerateGram = 1e-10;

bool Degenerate(double det, double diagonalProduct) { return !(det > kDegenerateGram * diagonalProduct); }

// True when P lacks one of the first n fields.
bool HasGap(const TArray1D& P, std::size_t n) {
  for (std::size_t c = 0; c < n; ++c)
    if (c >= P.size() || IsMissing(P[c])) return true;
  return false;
}

// The masked Gram system of X against the triangle A, B, C: answers the
// determinant and fills g11, g22, g12 and the products p1, p2.
double BarycentricSystem(const TArray1D& X, const TArray1D& A, const TArray1D& B, const TArray1D& C, double& g11,
                         double& g22, double& g12, double& p1, double& p2) {
  thread_local TArray1D e1, e2, d;
  VecSub(B, A, e1);
  VecSub(C, A, e2);
  VecSub(X, A, d);
  g11 = MaskedSqrNorm(e1, X);
  g22 = MaskedSqrNorm(e2, X);
  g12 = MaskedDot(e1, e2, X);
  p1 = MaskedDot(d, e1, X);
  p2 = MaskedDot(d, e2, X);
  return g11 * g22 - g12 * g12;
}

double Det3(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
            double a22) {
  return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
}

// The same for a tetrahedron: g (symmetric) and r; answers the determinant.
double BarycentricSystem3(const TArray1D& X, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                          const TArray1D& D, double (&g)[3][3], double (&r)[3]) {
  thread_local TArray1D e[3], d;
  VecSub(B, A, e[0]);
  VecSub(C, A, e[1]);
  VecSub(D, A, e[2]);
  VecSub(X, A, d);
  for (int k = 0; k < 3; ++k) {
    g[k][k] = MaskedSqrNorm(e[k], X);
    for (int l = k + 1; l < 3; ++l) g[k][l] = g[l][k] = MaskedDot(e[k], e[l], X);
    r[k] = MaskedDot(d, e[k], X);
  }
  return Det3(g[0][0], g[0][1], g[0][2], g[1][0], g[1][1], g[1][2], g[2][0], g[2][1], g[2][2]);
}

void SolveSystem3(const double (&g)[3][3], const double (&r)[3], double det, double& U, double& V, double& W) {
  U = Det3(r[0], g[0][1], g[0][2], r[1], g[1][1], g[1][2], r[2], g[2][1], g[2][2]) / det;
  V = Det3(g[0][0], r[0], g[0][2], g[1][0], r[1], g[1][2], g[2][0], r[2], g[2][2]) / det;
  W = Det3(g[0][0], g[0][1], r[0], g[1][0], g[1][1], r[1], g[2][0], g[2][1], r[2]) / det;
}

// The interior test of a triangle; for a record with gaps a degenerate
// system has no interior (its edges decide).
bool InsideTriangle(const TArray1D& P, const TArray1D& A, const TArray1D& B, const TArray1D& C, double& U,
                    double& V) {
  if (!HasGap(P, A.size())) {
    SolveBarycentric(P, A, B, C, U, V);
  } else {
    double g11, g22, g12, p1, p2;
    const double det = BarycentricSystem(P, A, B, C, g11, g22, g12, p1, p2);
    if (Degenerate(det, g11 * g22)) return false;
    U = (p1 * g22 - g12 * p2) / det;
    V = (p2 * g11 - g12 * p1) / det;
  }
  return U >= 0.0 && V >= 0.0 && U + V <= 1.0;
}

// The same for a tetrahedron, whose faces decide when it is degenerate.
bool InsideTetrahedron(const TArray1D& P, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                       const TArray1D& D, double& U, double& V, double& W) {
  if (!HasGap(P, A.size())) {
    SolveBarycentric3(P, A, B, C, D, U, V, W);
  } else {
    double g[3][3], r[3];
    const double det = BarycentricSystem3(P, A, B, C, D, g, r);
    if (Degenerate(det, g[0][0] * g[1][1] * g[2][2])) return false;
    SolveSystem3(g, r, det, U, V, W);
  }
  return U >= 0.0 && V >= 0.0 && W >= 0.0 && U + V + W <= 1.0;
}

// Choices between simplices, faces and edges compare squared distances that
// are often equal in exact arithmetic (a record with a gap is a line or a
// plane that several of them contain) but come out of different sums. Values
// that differ by rounding only count as equal, so the first of them wins:
// `d` beats `best` only when it is below it by more than the rounding of
// sums of the size `scale2` (a squared norm of the vectors involved).
bool ClearlyBelow(double d, double best, double scale2) {
  return d < best - (1e-12 * best + 1e-20 * scale2);
}

// The point of a triangle's nearest edge, from the squared distances s and
// parameters t of its edges AB, AC and CB: the first of equals wins.
void NearestEdgePoint(const double (&s)[3], const double (&t)[3], double scale2, double& U, double& V) {
  int edge = 1;
  double best = s[0];
  if (ClearlyBelow(s[1], best, scale2)) { best = s[1]; edge = 2; }
  if (ClearlyBelow(s[2], best, scale2)) { best = s[2]; edge = 3; }
  switch (edge) {
    case 1: U = t[0]; V = 0.0; break;
    case 2: U = 0.0; V = t[1]; break;
    default: U = t[2]; V = 1.0 - t[2];  // C + t3(B - C)
  }
}

// The squared size of the vectors a choice around corner A compares: P and A
// over the fields P has.
double ChoiceScale(const TArray1D& P, const TArray1D& A) { return MaskedSqrNorm(P, P) + MaskedSqrNorm(A, P); }

// R = A + U(B - A) + V(C - A) + W(D - A), gaps carried.
void PointFromBarycentric3(const TArray1D& A, const TArray1D& B, const TArray1D& C, const TArray1D& D,
                           double U, double V, double W, TArray1D& R) {
  thread_local TArray1D e, t, r;
  PointFromBarycentric(A, B, C, U, V, r);
  VecSub(D, A, e);
  VecScale(e, W, t);
  VecAdd(r, t, R);
}

}  // namespace

double ProjectToSegment(const TArray1D& P, const TArray1D& A, const TArray1D& B, double& T) {
  thread_local TArray1D d, e, t, q;
  VecSub(P, A, d);
  VecSub(B, A, e);
  const double len = MaskedSqrNorm(e, P);
  T = len == 0.0 ? 0.0 : VecDot(d, e) / len;
  if (T < 0.0) T = 0.0;
  if (T > 1.0) T = 1.0;
  VecScale(e, T, t);
  VecAdd(A, t, q);
  return SqrDistance(P, q);
}

double ProjectToTriangle(const TArray1D& P, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                         double& U, double& V) {
  if (InsideTriangle(P, A, B, C, U, V)) return 0.0;

  double t1 = 0, t2 = 0, t3 = 0;
  const double s1 = ProjectToSegment(P, A, B, t1);
  const double s2 = ProjectToSegment(P, A, C, t2);
  const double s3 = ProjectToSegment(P, C, B, t3);
  NearestEdgePoint({s1, s2, s3}, {t1, t2, t3}, ChoiceScale(P, A), U, V);
  thread_local TArray1D q;
  PointFromBarycentric(A, B, C, U, V, q);
  return SqrDistance(P, q);
}

double ProjectToTetrahedron(const TArray1D& P, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                            const TArray1D& D, double& U, double& V, double& W) {
  if (InsideTetrahedron(P, A, B, C, D, U, V, W)) return 0.0;

  double u1 = 0, v1 = 0, u2 = 0, v2 = 0, u3 = 0, v3 = 0, u4 = 0, v4 = 0;
  const double f1 = ProjectToTriangle(P, A, B, C, u1, v1);
  const double f2 = ProjectToTriangle(P, A, B, D, u2, v2);
  const double f3 = ProjectToTriangle(P, B, C, D, u3, v3);
  const double f4 = ProjectToTriangle(P, A, C, D, u4, v4);
  // Faces are tested in the order ABC, ABD, ACD, BCD; the first of equals wins.
  const double scale2 = ChoiceScale(P, A);
  int face = 1;
  double best = f1;
  if (ClearlyBelow(f2, best, scale2)) { best = f2; face = 2; }
  if (ClearlyBelow(f4, best, scale2)) { best = f4; face = 4; }
  if (ClearlyBelow(f3, best, scale2)) { best = f3; face = 3; }
  switch (face) {
    case 1: U = u1; V = v1; W = 0.0; break;
    case 2: U = u2; V = 0.0; W = v2; break;
    case 4: U = 0.0; V = u4; W = v4; break;
    default:
      if (HasGap(P, A.size())) {
        // B + u3(C - B) + v3(D - B), read off directly: no system to solve.
        U = 1.0 - u3 - v3;
        V = u3;
        W = v3;
      } else {
        thread_local TArray1D onFace;
        PointFromBarycentric(B, C, D, u3, v3, onFace);
        SolveBarycentric3(onFace, A, B, C, D, U, V, W);
      }
  }
  thread_local TArray1D q;
  PointFromBarycentric3(A, B, C, D, U, V, W, q);
  return SqrDistance(P, q);
}

// The Gram matrix is counted over the fields that X has, like the right-hand
// side, so that a record with gaps is solved in the subspace of its fields.
// For a complete X the masked sums equal the plain ones.
void SolveBarycentric(const TArray1D& X, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                      double& U, double& V) {
  double g11, g22, g12, p1, p2;
  const double det = PatchedDeterminant(BarycentricSystem(X, A, B, C, g11, g22, g12, p1, p2));
  U = (p1 * g22 - g12 * p2) / det;
  V = (p2 * g11 - g12 * p1) / det;
}

void SolveBarycentric3(const TArray1D& X, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                       const TArray1D& D, double& U, double& V, double& W) {
  double g[3][3], r[3];
  const double det = PatchedDeterminant(BarycentricSystem3(X, A, B, C, D, g, r));
  SolveSystem3(g, r, det, U, V, W);
}

void PointFromBarycentric(const TArray1D& A, const TArray1D& B, const TArray1D& C, double U, double V,
                          TArray1D& R) {
  thread_local TArray1D e, t, r;
  VecSub(B, A, e);
  VecScale(e, U, t);
  VecAdd(A, t, r);
  VecSub(C, A, e);
  VecScale(e, V, t);
  VecAdd(r, t, R);
}

void InterpolateGridVector(int NRows, int NCols, const TArray3D& G, double I, double J, TArray1D& R) {
  // Never read outside the grid, whatever the counts passed.
  NRows = std::min<long long>(NRows, static_cast<long long>(G.size()));
  for (int row = 0; row < NRows; ++row)
    NCols = std::min<long long>(NCols, static_cast<long long>(G[row].size()));
  if (NRows <= 0 || NCols <= 0) {
    R.clear();
    return;
  }
  auto clampPos = [](double x, int n) {
    if (!(x > 0.0)) return 0.0;  // also a NaN
    return std::min(x, static_cast<double>(n - 1));
  };
  I = clampPos(I, NRows);
  J = clampPos(J, NCols);
  const int i = static_cast<int>(I);
  const int j = static_cast<int>(J);
  const double fi = I - i;
  const double fj = J - j;

  if (fi == 0.0 && fj == 0.0) {
    R = G[i][j];
    return;
  }
  TArray1D d, t;
  if (fi + fj > 1.0) {
    // Upper triangle of the cell, from the far corner (only inside the grid:
    // fi and fj are both positive here, so i + 1 and j + 1 exist).
    const TArray1D& far = G[i + 1][j + 1];
    TArray1D r;
    VecSub(G[i][j + 1], far, d);
    VecScale(d, 1.0 - fi, t);
    VecAdd(far, t, r);
    VecSub(G[i + 1][j], far, d);
    VecScale(d, 1.0 - fj, t);
    VecAdd(r, t, R);
    return;
  }
  TArray1D r = G[i][j], next;
  if (j < NCols - 1) {
    VecSub(G[i][j + 1], G[i][j], d);
    VecScale(d, fj, t);
    VecAdd(r, t, next);
    r.swap(next);
  }
  if (i < NRows - 1) {
    VecSub(G[i + 1][j], G[i][j], d);
    VecScale(d, fi, t);
    VecAdd(r, t, next);
    r.swap(next);
  }
  R = std::move(r);
}

// ---- on a map grid ----

namespace {

// Entry k of a node's internal coordinates; absent entries read as 0.
double Coord(const TArray2D& coords, int node, int k) {
  if (node < 0 || static_cast<std::size_t>(node) >= coords.size()) return 0.0;
  const TArray1D& c = coords[node];
  return static_cast<std::size_t>(k) < c.size() ? c[k] : 0.0;
}

// P with exactly as many components as the node vectors: absent fields are
// missing, extra fields are dropped. Returns P itself when it fits.
const TArray1D& FitToNodes(const TNetGrid& g, const TArray1D& P, TArray1D& buffer) {
  const std::size_t m = g.Nodes.empty() ? P.size() : g.Nodes[0].size();
  if (P.size() == m) return P;
  buffer.assign(m, MissingValue());
  std::copy_n(P.begin(), std::min(m, P.size()), buffer.begin());
  return buffer;
}

int NearestIndex(const TNetGrid& g, const TArray1D& P, int skip) {
  double best = 1e100;
  int index = -1;
  for (std::size_t n = 0; n < g.Nodes.size(); ++n) {
    if (static_cast<int>(n) == skip) continue;
    const double d = SqrDistance(g.Nodes[n], P);
    if (d < best) {
      best = d;
      index = static_cast<int>(n);
    }
  }
  return index;
}

// The nearest node of many records by the shared search. Two differences
// from it are kept here so that every record gets what NearestIndex gives:
// a record whose every sum is at or above 1e100 (or not a number) has no
// nearest node (-1) rather than node 0, and a grid whose nodes lack
// components, are ragged or not finite takes the one-record scan, which
// counts only the fields present on both sides. Elsewhere the shared search
// returns the same node as the scan, as it sums in the same order.
// Records whose nearest nodes are found together before they are projected.
constexpr std::size_t kProjectBlock = 256;

struct NodeSearch {
  const TNetGrid& grid;
  TNodeColumns columns;

  explicit NodeSearch(const TNetGrid& g) : grid(g), columns(g.Nodes) {}

  // nearest[r] for the records b..e-1 of data (the arrays are indexed by
  // record); dist is work space of the same length.
  void Nearest(const TArray2D& data, std::size_t b, std::size_t e, TNearestScratch& scratch, int* nearest,
               double* dist) const {
    if (!columns.Complete) {
      TArray1D buffer;
      for (std::size_t r = b; r < e; ++r) nearest[r] = NearestIndex(grid, FitToNodes(grid, data[r], buffer), -1);
      return;
    }
    NearestColumns(columns, data, b, e, scratch, nearest, dist);
    for (std::size_t r = b; r < e; ++r)
      if (!(dist[r] < kNoNearestNode)) nearest[r] = -1;
  }
};

void NodeCoords(const TNetGrid& g, int node, double& X, double& Y, double& Z) {
  const TArray2D& c = g.InternalCoordinates();
  X = Coord(c, node, 0);
  Y = Coord(c, node, 1);
  if (g.GridDimension == 3) Z = Coord(c, node, 2);
}

// The simplices of the grid's dimension: edges, triangles or tetrahedra.
const TArray2I* Simplices(const TNetGrid& g) {
  switch (g.GridDimension) {
    case 1: return &g.Edges;
    case 2: return &g.Triangles;
    case 3: return &g.Tetrahedra;
    default: return nullptr;
  }
}

std::size_t Corners(const TNetGrid& g) { return static_cast<std::size_t>(g.GridDimension) + 1; }

// A simplex whose corners all name nodes of the grid.
bool ValidSimplex(const TNetGrid& g, const TArray1I& s) {
  if (s.size() < Corners(g)) return false;
  for (std::size_t k = 0; k < Corners(g); ++k)
    if (s[k] < 0 || static_cast<std::size_t>(s[k]) >= g.Nodes.size()) return false;
  return true;
}

bool HasCorner(const TNetGrid& g, const TArray1I& s, int node) {
  for (std::size_t k = 0; k < Corners(g); ++k)
    if (s[k] == node) return true;
  return false;
}

// For every node the simplices that have it as a corner, in list order.
struct Incidence {
  std::vector<int> start;  // node n: entries start[n] .. start[n + 1] - 1
  std::vector<int> simplex;

  explicit Incidence(const TNetGrid& g) {
    start.assign(g.Nodes.size() + 1, 0);
    const TArray2I* list = Simplices(g);
    if (!list) return;
    auto forEach = [&](auto&& f) {
      for (std::size_t s = 0; s < list->size(); ++s) {
        const TArray1I& t = (*list)[s];
        if (!ValidSimplex(g, t)) continue;
        for (std::size_t k = 0; k < Corners(g); ++k) {
          // A corner repeated within one simplex counts once.
          bool seen = false;
          for (std::size_t l = 0; l < k; ++l) seen = seen || t[l] == t[k];
          if (!seen) f(t[k], static_cast<int>(s));
        }
      }
    };
    forEach([&](int n, int) { ++start[n + 1]; });
    for (std::size_t n = 0; n + 1 < start.size(); ++n) start[n + 1] += start[n];
    simplex.resize(start.back());
    std::vector<int> fill(start.begin(), start.end() - 1);
    forEach([&](int n, int s) { simplex[fill[n]++] = s; });
  }
};

// The point of simplex `best` at barycentric (bu, bv, bw) around the nearest
// node n, or n itself when best < 0: its internal coordinates in X, Y, Z
// (on a spherical grid, `sphere` = the grid, the triangle's shift is added)
// and, when Proj is given, the point in data space.
void FinishProjection(const TNetGrid& g, const TSphericalGrid* sphere, int n, int best, double bu, double bv,
                      double bw, double& X, double& Y, double& Z, TArray1D* Proj) {
  const TArray2I* list = Simplices(g);
  const TArray2D& N = g.Nodes;
  X = Y = Z = 0.0;
  if (best < 0) {
    // No simplex around the node: the node is its own projection.
    if (Proj) *Proj = N[n];
    NodeCoords(g, n, X, Y, Z);
    return;
  }
  const TArray1I& s = (*list)[best];
  const TArray2D& ic = g.InternalCoordinates();
  const int dims = g.GridDimension == 3 ? 3 : 2;
  double out[3] = {0.0, 0.0, 0.0};
  switch (g.GridDimension) {
    case 1: {
      if (Proj) {
        TArray1D e, t;
        VecSub(N[s[1]], N[s[0]], e);
        VecScale(e, bu, t);
        VecAdd(N[s[0]], t, *Proj);
      }
      for (int k = 0; k < dims; ++k) {
        const double c0 = Coord(ic, s[0], k);
        out[k] = c0 + bu * (Coord(ic, s[1], k) - c0);
      }
      break;
    }
    case 2:
      if (Proj) PointFromBarycentric(N[s[0]], N[s[1]], N[s[2]], bu, bv, *Proj);
      for (int k = 0; k < dims; ++k) {
        const double c0 = Coord(ic, s[0], k);
        out[k] = c0 + bu * (Coord(ic, s[1], k) - c0) + bv * (Coord(ic, s[2], k) - c0);
      }
      break;
    default:
      if (Proj) PointFromBarycentric3(N[s[0]], N[s[1]], N[s[2]], N[s[3]], bu, bv, bw, *Proj);
      for (int k = 0; k < dims; ++k) {
        const double c0 = Coord(ic, s[0], k);
        out[k] = c0 + bu * (Coord(ic, s[1], k) - c0) + bv * (Coord(ic, s[2], k) - c0) +
                 bw * (Coord(ic, s[3], k) - c0);
      }
  }
  X = out[0];
  Y = out[1];
  Z = out[2];
  if (g.GridDimension == 2 && sphere && static_cast<std::size_t>(best) < sphere->TriangleShift.size()) {
    const TArray1D& shift = sphere->TriangleShift[best];
    X += shift.size() > 0 ? shift[0] : 0.0;
    Y += shift.size() > 1 ? shift[1] : 0.0;
    Z += shift.size() > 2 ? shift[2] : 0.0;
  }
}

// The projection of P onto the simplices `cand` (indices into the grid's
// simplex list, in list order) around its nearest node n.
void ProjectAround(const TNetGrid& g, const TSphericalGrid* sphere, const TArray1D& P, int n, const int* cand,
                   std::size_t count, double& X, double& Y, double& Z, TArray1D* Proj) {
  const TArray2I* list = Simplices(g);
  const TArray2D& N = g.Nodes;
  double best = 1e100;
  int bestSimplex = -1;
  double bu = 0, bv = 0, bw = 0;
  const double scale2 = ChoiceScale(P, N[n]);
  for (std::size_t c = 0; c < count; ++c) {
    const TArray1I& s = (*list)[cand[c]];
    double u = 0, v = 0, w = 0, d = 1e100;
    switch (g.GridDimension) {
      case 1: d = ProjectToSegment(P, N[s[0]], N[s[1]], u); break;
      case 2: d = ProjectToTriangle(P, N[s[0]], N[s[1]], N[s[2]], u, v); break;
      case 3: d = ProjectToTetrahedron(P, N[s[0]], N[s[1]], N[s[2]], N[s[3]], u, v, w); break;
    }
    // The first simplex of equal distances (up to rounding) wins.
    if (ClearlyBelow(d, best, scale2)) {
      best = d;
      bestSimplex = cand[c];
      bu = u;
      bv = v;
      bw = w;
    }
  }
  FinishProjection(g, sphere, n, bestSimplex, bu, bv, bw, X, Y, Z, Proj);
}

// The edges and triangles of a grid prepared for many records without gaps.
// What the one-record routines sum from the corners alone (the squared
// lengths and products of edge vectors) is summed here once per simplex, by
// the same operations in the same order; the edge vectors themselves are
// formed again where they are used (one subtraction each, so the same bits)
// and the store stays a few numbers per simplex whatever the field count.
// For a record whose every field is present and finite the masked sums of
// those routines are the plain ones: each record then gets the same numbers,
// bit for bit, from a few passes over plain arrays instead of many over
// vectors that may have gaps. Volume grids, nodes that lack components or are
// not finite, and records with gaps or non-finite fields take the one-record
// routines.
class SurfaceFrames {
public:
  explicit SurfaceFrames(const TNetGrid& g, bool nodesComplete) {
    if (!nodesComplete || g.Nodes.empty() || (g.GridDimension != 1 && g.GridDimension != 2)) return;
    dim_ = g.Nodes[0].size();
    for (const TArray1D& y : g.Nodes)
      if (y.size() != dim_) return;
    const TArray2I& list = *Simplices(g);
    const bool segments = Corners(g) == 2;
    // Segments: Σe² of e = B - A. Triangles: Σe1², Σe2², Σe1e2 and Σe3² of
    // e1 = B - A, e2 = C - A, e3 = B - C.
    sums_.assign(list.size() * 4, 0.0);
    for (std::size_t s = 0; s < list.size(); ++s) {
      if (!ValidSimplex(g, list[s])) continue;  // never a candidate
      const double* a = g.Nodes[list[s][0]].data();
      const double* b = g.Nodes[list[s][1]].data();
      double* sum = sums_.data() + s * 4;
      double g11 = 0.0;
      for (std::size_t i = 0; i < dim_; ++i) g11 += (b[i] - a[i]) * (b[i] - a[i]);
      sum[0] = g11;
      if (segments) continue;
      const double* c = g.Nodes[list[s][2]].data();
      double g22 = 0.0, g12 = 0.0, g33 = 0.0;
      for (std::size_t i = 0; i < dim_; ++i) {
        const double e1 = b[i] - a[i], e2 = c[i] - a[i], e3 = b[i] - c[i];
        g22 += e2 * e2;
        g12 += e1 * e2;
        g33 += e3 * e3;
      }
      sum[1] = g22;
      sum[2] = g12;
      sum[3] = g33;
    }
    norms_.resize(g.Nodes.size());
    for (std::size_t n = 0; n < g.Nodes.size(); ++n) norms_[n] = PlainSqrNorm(g.Nodes[n].data());
    usable_ = true;
  }

  // True when P (fitted to the nodes) can take the prepared path.
  bool Takes(const TArray1D& P) const {
    if (!usable_ || P.size() != dim_) return false;
    for (double x : P)
      if (!std::isfinite(x)) return false;
    return true;
  }

  // ProjectAround for a record that Takes.
  void Project(const TNetGrid& g, const TSphericalGrid* sphere, const TArray1D& P, int n, const int* cand,
               std::size_t count, double& X, double& Y, double& Z, TArray1D* Proj) const {
    const TArray2I& list = *Simplices(g);
    const double* p = P.data();
    const double pp = PlainSqrNorm(p);
    double best = 1e100;
    int bestSimplex = -1;
    double bu = 0, bv = 0;
    const double scale2 = pp + norms_[n];
    for (std::size_t k = 0; k < count; ++k) {
      const int s = cand[k];
      double u = 0, v = 0;
      const double d = g.GridDimension == 1 ? Segment(g, list[s], s, p, u) : Triangle(g, list[s], s, p, pp, u, v);
      if (ClearlyBelow(d, best, scale2)) {
        best = d;
        bestSimplex = s;
        bu = u;
        bv = v;
      }
    }
    FinishProjection(g, sphere, n, bestSimplex, bu, bv, 0.0, X, Y, Z, Proj);
  }

private:
  double PlainSqrNorm(const double* a) const {
    double s = 0.0;
    for (std::size_t i = 0; i < dim_; ++i) s += a[i] * a[i];
    return s;
  }

  static double SegmentParameter(double dot, double len) {
    double T = len == 0.0 ? 0.0 : dot / len;
    if (T < 0.0) T = 0.0;
    if (T > 1.0) T = 1.0;
    return T;
  }

  // ProjectToSegment(P, A, B, T) of simplex s = {A, B}: T from Σ(p - a)e
  // over Σe², then Σ(p - (a + eT))².
  double Segment(const TNetGrid& g, const TArray1I& corners, int s, const double* p, double& T) const {
    const double* a = g.Nodes[corners[0]].data();
    const double* b = g.Nodes[corners[1]].data();
    double dot = 0.0;
    for (std::size_t i = 0; i < dim_; ++i) dot += (p[i] - a[i]) * (b[i] - a[i]);
    T = SegmentParameter(dot, sums_[static_cast<std::size_t>(s) * 4]);
    double dist = 0.0;
    for (std::size_t i = 0; i < dim_; ++i) {
      const double t = p[i] - (a[i] + (b[i] - a[i]) * T);
      dist += t * t;
    }
    return dist;
  }

  // ProjectToTriangle(P, A, B, C, U, V) of simplex s = {A, B, C}.
  double Triangle(const TNetGrid& g, const TArray1I& corners, int s, const double* p, double pp, double& U,
                  double& V) const {
    const double* a = g.Nodes[corners[0]].data();
    const double* b = g.Nodes[corners[1]].data();
    const double* c = g.Nodes[corners[2]].data();
    const double* sum = sums_.data() + static_cast<std::size_t>(s) * 4;
    const double g11 = sum[0], g22 = sum[1], g12 = sum[2];
    // The interior test (SolveBarycentric), and the product that the edge
    // CB needs when the record falls outside, taken in the same pass.
    double p1 = 0.0, p2 = 0.0, p3 = 0.0;
    for (std::size_t i = 0; i < dim_; ++i) {
      const double d = p[i] - a[i];
      p1 += d * (b[i] - a[i]);
      p2 += d * (c[i] - a[i]);
      p3 += (p[i] - c[i]) * (b[i] - c[i]);
    }
    const double det = PatchedDeterminant(g11 * g22 - g12 * g12);
    U = (p1 * g22 - g12 * p2) / det;
    V = (p2 * g11 - g12 * p1) / det;
    if (U >= 0.0 && V >= 0.0 && U + V <= 1.0) return 0.0;

    // The edges AB, AC and CB (ProjectToSegment each); the first of equals
    // wins.
    const double t1 = SegmentParameter(p1, g11);
    const double t2 = SegmentParameter(p2, g22);
    const double t3 = SegmentParameter(p3, sum[3]);
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::size_t i = 0; i < dim_; ++i) {
      const double d1 = p[i] - (a[i] + (b[i] - a[i]) * t1);
      const double d2 = p[i] - (a[i] + (c[i] - a[i]) * t2);
      const double d3 = p[i] - (c[i] + (b[i] - c[i]) * t3);
      s1 += d1 * d1;
      s2 += d2 * d2;
      s3 += d3 * d3;
    }
    NearestEdgePoint({s1, s2, s3}, {t1, t2, t3}, pp + norms_[corners[0]], U, V);
    // The distance to the chosen point as PointFromBarycentric forms it.
    double dist = 0.0;
    for (std::size_t i = 0; i < dim_; ++i) {
      const double d = p[i] - ((a[i] + (b[i] - a[i]) * U) + (c[i] - a[i]) * V);
      dist += d * d;
    }
    return dist;
  }

  bool usable_ = false;
  std::size_t dim_ = 0;
  std::vector<double> sums_;   // per simplex: Σe² or Σe1², Σe2², Σe1e2, Σe3²
  std::vector<double> norms_;  // per node: Σy²
};

}  // namespace

int NearestNode(const TNetGrid& Grid, const TArray1D& P, double& X, double& Y, double& Z) {
  TArray1D buffer;
  const int n = NearestIndex(Grid, FitToNodes(Grid, P, buffer), -1);
  if (n >= 0) NodeCoords(Grid, n, X, Y, Z);
  return n;
}

int NearestNode(const TNetGrid& Grid, const TArray1D& P) {
  TArray1D buffer;
  return NearestIndex(Grid, FitToNodes(Grid, P, buffer), -1);
}

namespace {

// Nearest and second-nearest node of P; the second is the nearest itself on
// a grid of one node, and both are -1 on a grid without nodes.
void NearestTwo(const TNetGrid& g, const TArray1D& P, int& first, int& second) {
  TArray1D buffer;
  const TArray1D& p = FitToNodes(g, P, buffer);
  first = NearestIndex(g, p, -1);
  second = NearestIndex(g, p, first);
  if (second < 0) second = first;
}

}  // namespace

int SecondNearestNode(const TNetGrid& Grid, const TArray1D& P, double& X, double& Y, double& Z) {
  int first = -1, second = -1;
  NearestTwo(Grid, P, first, second);
  if (second >= 0) NodeCoords(Grid, second, X, Y, Z);
  return second;
}

double NearestNodesGridDistance(const TArray1D& P, const TNetGrid& Grid) {
  int first = -1, second = -1;
  NearestTwo(Grid, P, first, second);
  double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
  if (first >= 0) NodeCoords(Grid, first, x1, y1, z1);
  if (second >= 0) NodeCoords(Grid, second, x2, y2, z2);
  double d = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
  if (Grid.GridDimension == 3) d += (z1 - z2) * (z1 - z2);
  return d;
}

void ProjectPoint(const TNetGrid& Grid, const TArray1D& P, double& X, double& Y, double& Z, TArray1D& Proj) {
  TArray1D buffer;
  const TArray1D& p = FitToNodes(Grid, P, buffer);
  const int n = NearestIndex(Grid, p, -1);
  if (n < 0) {
    Proj = P;
    X = Y = Z = 0.0;
    return;
  }
  std::vector<int> cand;
  if (const TArray2I* list = Simplices(Grid)) {
    for (std::size_t s = 0; s < list->size(); ++s)
      if (ValidSimplex(Grid, (*list)[s]) && HasCorner(Grid, (*list)[s], n)) cand.push_back(static_cast<int>(s));
  }
  ProjectAround(Grid, dynamic_cast<const TSphericalGrid*>(&Grid), p, n, cand.data(), cand.size(), X, Y, Z, &Proj);
}

void ProjectRecords(const TNetGrid& Grid, const TArray2D& Data, int Mode, TArray2D& Coords, TArray2D* Projs,
                    const TKnownNearest* known) {
  const std::size_t count = Data.size();
  Coords.assign(count, TArray1D(3, 0.0));
  if (Projs) Projs->assign(count, TArray1D());
  if (count == 0) return;
  const Incidence inc(Grid);
  const NodeSearch search(Grid);
  const SurfaceFrames frames(Grid, Mode != 1 && search.columns.Complete);
  const auto* sphere = dynamic_cast<const TSphericalGrid*>(&Grid);
  std::vector<int> nearest(count);
  std::vector<double> dist(count);
  // The search's own answers, taken as they were found: the same rule on the
  // same nodes and records (a sum not below kNoNearestNode: no nearest node).
  const bool takeKnown = known != nullptr && search.columns.Complete && known->Nearest.size() == count &&
                         known->SqrDist.size() == count;
  ParallelFor(count, [&](std::size_t begin, std::size_t end) {
    TArray1D buffer;
    TNearestScratch scratch(search.columns);
    // A few hundred records at a time: their nearest nodes, then their
    // projections while the records are still in the cache.
    for (std::size_t b = begin; b < end; b += kProjectBlock) {
      const std::size_t e = std::min(end, b + kProjectBlock);
      if (takeKnown) {
        for (std::size_t r = b; r < e; ++r) nearest[r] = known->SqrDist[r] < kNoNearestNode ? known->Nearest[r] : -1;
      } else {
        search.Nearest(Data, b, e, scratch, nearest.data(), dist.data());
      }
      for (std::size_t r = b; r < e; ++r) {
        const TArray1D& p = FitToNodes(Grid, Data[r], buffer);
        double* c = Coords[r].data();
        const int n = nearest[r];
        if (n < 0) {
          if (Projs) (*Projs)[r] = Data[r];
          continue;
        }
        if (Mode == 1) {
          NodeCoords(Grid, n, c[0], c[1], c[2]);
          if (Projs) (*Projs)[r] = Grid.Nodes[n];
          continue;
        }
        const int* cand = inc.simplex.data() + inc.start[n];
        const std::size_t around = static_cast<std::size_t>(inc.start[n + 1] - inc.start[n]);
        TArray1D* out = Projs ? &(*Projs)[r] : nullptr;
        if (frames.Takes(p))
          frames.Project(Grid, sphere, p, n, cand, around, c[0], c[1], c[2], out);
        else
          ProjectAround(Grid, sphere, p, n, cand, around, c[0], c[1], c[2], out);
      }
    }
  }, 16);
}

void NearestNodes(const TNetGrid& Grid, const TArray2D& Data, TArray1I& Index) {
  Index.assign(Data.size(), -1);
  if (Data.empty() || Grid.Nodes.empty()) return;
  const NodeSearch search(Grid);
  if (search.columns.Complete) {
    TArray1D dist;
    AssignToNodes(search.columns, Data, Index, dist);
    for (std::size_t r = 0; r < Data.size(); ++r)
      if (!(dist[r] < kNoNearestNode)) Index[r] = -1;
    return;
  }
  ParallelFor(Data.size(), [&](std::size_t b, std::size_t e) {
    TArray1D buffer;
    for (std::size_t r = b; r < e; ++r) Index[r] = NearestIndex(Grid, FitToNodes(Grid, Data[r], buffer), -1);
  }, 64);
}

}  // namespace tessavo
