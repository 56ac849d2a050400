// Spherical, hexagonal, torus and circle grids: each first builds the flat
// rectangular grid of its sizes and then adds or replaces lists.
#include <cmath>

#include "core/grids/grids.h"

namespace tessavo {

namespace {

constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;

// Adds delta to every node index of every row; after the centre node is put first, this keeps each
// list pointing at the same nodes.
void AddToIndices(TArray2I& list, int delta) {
  for (auto& row : list)
    for (auto& v : row) v += delta;
}

}  // namespace

// Starts from the flat R x C grid, whose rows become closed meridians and whose columns run from
// pole to pole, then adds two pole nodes and the links that close the surface.
void TSphericalGrid::MakeGrid() {
  MakeFlatBase(2, 2, 2, "A spherical grid");
  const int R = NumRow, C = NumCol;
  auto p = [C](int i, int j) { return C * i + j; };
  const int P1 = R * C, P2 = R * C + 1;

  // Appended, so the poles land at indices R·C and R·C + 1, as P1 and P2 expect.
  Nodes.resize(Nodes.size() + 2, TArray1D(static_cast<std::size_t>(Dimension), 0.0));
  Nodes2D.resize(Nodes2D.size() + 2, TArray1D(3, 0.0));

  for (int i = 0; i < R; ++i) {
    Edges.push_back({P1, p(i, 0)});
    Edges.push_back({P2, p(i, C - 1)});
  }
  for (int j = 0; j < C; ++j) Edges.push_back({p(0, j), p(R - 1, j)});

  // Ribs are {centre, end, end}: these bend each meridian's end column through its pole, and the
  // next loop bends every column across the seam between row R − 1 and row 0.
  for (int i = 0; i < R; ++i) {
    Ribs.push_back({p(i, 0), P1, p(i, 1)});
    Ribs.push_back({p(i, C - 1), P2, p(i, C - 2)});
  }
  for (int j = 0; j < C; ++j) {
    Ribs.push_back({p(0, j), p(1, j), p(R - 1, j)});
    Ribs.push_back({p(R - 1, j), p(R - 2, j), p(0, j)});
  }
  // Pole-centred ribs join opposite meridians: R = 6 pairs rows (0, 3), (1, 4), (2, 5); for odd R,
  // say 5, only (0, 2) and (1, 3) are built.
  for (int k = 0; k < R / 2; ++k) {
    Ribs.push_back({P1, p(k, 0), p(R / 2 + k, 0)});
    Ribs.push_back({P2, p(k, C - 1), p(R / 2 + k, C - 1)});
  }

  // The northern half (columns up to h − 2 and the first pole) is drawn as
  // the left disc, the southern half as the right one.
  const int h = (C + 1) / 2;
  const TArray1D left{-1.0, 0.0, 0.0}, right{1.0, 0.0, 0.0};
  TriangleShift.clear();
  // Two shifts per cell, columns outer and rows inner, one for each triangle already in the list,
  // so shift t stays beside triangle t. With C = 5, h = 3, so cells of columns 0 and 1 go left and
  // 2 and 3 go right.
  for (int j = 0; j < C - 1; ++j)
    for (int i = 0; i < R - 1; ++i) {
      TriangleShift.push_back(j <= h - 2 ? left : right);
      TriangleShift.push_back(j <= h - 2 ? left : right);
    }
  // A fan of triangles around each pole between neighbouring meridians; the two after the next
  // loop close both fans between row R − 1 and row 0.
  for (int i = 0; i < R - 1; ++i) {
    Triangles.push_back({p(i, 0), P1, p(i + 1, 0)});
    TriangleShift.push_back(left);
    Triangles.push_back({p(i, C - 1), P2, p(i + 1, C - 1)});
    TriangleShift.push_back(right);
  }
  for (int j = 0; j < C - 1; ++j) {
    Triangles.push_back({p(0, j), p(0, j + 1), p(R - 1, j + 1)});
    Triangles.push_back({p(0, j), p(R - 1, j), p(R - 1, j + 1)});
    TriangleShift.push_back(j <= h - 2 ? left : right);
    TriangleShift.push_back(j <= h - 2 ? left : right);
  }
  Triangles.push_back({p(R - 1, 0), P1, p(0, 0)});
  TriangleShift.push_back(left);
  Triangles.push_back({p(R - 1, C - 1), P2, p(0, C - 1)});
  TriangleShift.push_back(right);

  // The angle a stays strictly between 0 and π, and r = 1 − cos²a = sin²a. With C = 3, a is π/4,
  // π/2 and 3π/4, so r is 0.5, 1 and 0.5. The end columns sit near the centre, where the poles
  // stay at 0.
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      const double a = kPi * (j + 1) / (C + 1);
      const double b = kTwoPi * i / R;
      const double ca = std::cos(a);
      const double r = 1 - ca * ca;
      Nodes2D[static_cast<std::size_t>(p(i, j))] = {r * std::cos(b), r * std::sin(b), 0.0};
    }

  // Comes last, so that EP and RP get one entry per edge and rib added above.
  ResetCoefficients();
}

// A single column gives a chain of grid dimension 1. Each cell gets one diagonal, from (i, j) to
// (i + 1, j + 1) in even columns and from (i, j + 1) to (i + 1, j) in odd ones.
void THexagonalGrid::MakeGrid() {
  MakeFlatBase(NumCol == 1 ? 1 : 2, 2, 1, "A hexagonal grid");
  const int R = NumRow, C = NumCol;
  auto p = [C](int i, int j) { return C * i + j; };

  for (int j = 0; j < C - 1; ++j)
    for (int i = 0; i < R - 1; ++i) {
      if (j % 2 == 0)
        Edges.push_back({p(i, j), p(i + 1, j + 1)});
      else
        Edges.push_back({p(i, j + 1), p(i + 1, j)});
    }

  Ribs.clear();
  for (int i = 1; i < R - 1; ++i)
    for (int j = 0; j < C; ++j) Ribs.push_back({p(i, j), p(i + 1, j), p(i - 1, j)});
  for (int i = 0; i < R - 1; ++i)
    for (int j = 0; j < C - 2; ++j) {
      if (j % 2 == 0) {
        Ribs.push_back({p(i + 1, j + 1), p(i, j), p(i + 1, j + 2)});
        Ribs.push_back({p(i + 1, j + 1), p(i + 1, j), p(i, j + 2)});
      } else {
        Ribs.push_back({p(i, j + 1), p(i, j), p(i + 1, j + 2)});
        Ribs.push_back({p(i, j + 1), p(i + 1, j), p(i, j + 2)});
      }
    }

  // Even columns move by half a step along x.
  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; j += 2) Nodes2D[static_cast<std::size_t>(p(i, j))][0] += 1.0 / (R - 1);

  // Each cell is split along its own diagonal, so both triangles of a cell contain that diagonal
  // edge.
  Triangles.clear();
  for (int j = 0; j < C - 1; ++j)
    for (int i = 0; i < R - 1; ++i) {
      if (j % 2 == 0) {
        Triangles.push_back({p(i + 1, j), p(i, j), p(i + 1, j + 1)});
        Triangles.push_back({p(i, j + 1), p(i, j), p(i + 1, j + 1)});
      } else {
        Triangles.push_back({p(i, j), p(i, j + 1), p(i + 1, j)});
        Triangles.push_back({p(i + 1, j + 1), p(i, j + 1), p(i + 1, j)});
      }
    }

  ResetCoefficients();
}

// Seam edges join row 0 with row R − 1 and column 0 with column C − 1. The ribs centred on the
// seam nodes bend across the seams.
void TTorusGrid::MakeGrid() {
  MakeFlatBase(2, 2, 2, "A torus grid");
  const int R = NumRow, C = NumCol;
  auto p = [C](int i, int j) { return C * i + j; };

  for (int j = 0; j < C; ++j) Edges.push_back({p(0, j), p(R - 1, j)});
  for (int i = 0; i < R; ++i) Edges.push_back({p(i, 0), p(i, C - 1)});
  for (int j = 0; j < C; ++j) {
    Ribs.push_back({p(0, j), p(1, j), p(R - 1, j)});
    Ribs.push_back({p(R - 1, j), p(R - 2, j), p(0, j)});
  }
  for (int i = 0; i < R; ++i) {
    Ribs.push_back({p(i, 0), p(i, 1), p(i, C - 1)});
    Ribs.push_back({p(i, C - 1), p(i, C - 2), p(i, 0)});
  }

  ResetCoefficients();
}

// Row i of the base grid becomes ring i, and column j becomes the angle 2πj/C.
void TCircleGrid::MakeGrid() {
  MakeFlatBase(2, 2, 2, "A circle grid");
  const int R = NumRow, C = NumCol;
  auto q = [C](int i, int j) { return C * i + j + 1; };

  // The centre becomes node 0; every other node moves up by one.
  Nodes.emplace_back(static_cast<std::size_t>(Dimension), 0.0);
  Nodes2D.insert(Nodes2D.begin(), TArray1D(3, 0.0));
  AddToIndices(Edges, 1);
  AddToIndices(Ribs, 1);
  AddToIndices(Triangles, 1);

  // Closes each ring between its first and last node.
  for (int i = 0; i < R; ++i) Edges.push_back({q(i, 0), q(i, C - 1)});
  for (int i = 0; i < R; ++i) {
    Ribs.push_back({q(i, 0), q(i, 1), q(i, C - 1)});
    Ribs.push_back({q(i, C - 1), q(i, C - 2), q(i, 0)});
  }
  // Spokes link ring 0 to the centre. Centre ribs join opposite nodes of ring 0 (C = 6 gives pairs
  // 0–3, 1–4, 2–5), and ribs centred on ring 0 bend from the centre out to ring 1.
  for (int j = 0; j < C; ++j) Edges.push_back({q(0, j), 0});
  for (int j = 0; j < C / 2; ++j) Ribs.push_back({0, q(0, j), q(0, C / 2 + j)});
  for (int j = 0; j < C; ++j) Ribs.push_back({q(0, j), 0, q(1, j)});

  for (int i = 0; i < R; ++i)
    for (int j = 0; j < C; ++j) {
      // With R = 3 the rings lie at radii 1, 2 and 3, one step of 2/(R − 1) apart, replacing the
      // base coordinates.
      const double r = 2.0 * (i + 1) / (R - 1);
      const double a = kTwoPi * j / C;
      Nodes2D[static_cast<std::size_t>(q(i, j))] = {r * std::cos(a), r * std::sin(a), 0.0};
    }

  // These triangles close the seam between columns C − 1 and 0; the ones after them make a fan
  // from ring 0 to the centre.
  for (int i = 0; i < R - 1; ++i) {
    Triangles.push_back({q(i, 0), q(i + 1, 0), q(i + 1, C - 1)});
    Triangles.push_back({q(i, 0), q(i, C - 1), q(i + 1, C - 1)});
  }
  for (int j = 0; j < C - 1; ++j) Triangles.push_back({q(0, j), q(0, j + 1), 0});
  Triangles.push_back({q(0, C - 1), q(0, 0), 0});

  ResetCoefficients();
}

}  // namespace tessavo
