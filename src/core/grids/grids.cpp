/*
 * Builds the node lists, edges, ribs, triangles and tetrahedra of rectangular grids in one, two or
 * three dimensions, checks such lists, and turns them into the stretching and bending sparse
 * matrices. MakeGrid clears every list, fills Nodes with zeros and the internal coordinates with
 * values spread over −1 to 1, then ResetCoefficients gives every edge and rib the coefficient 1.
 * BuildElasticMatrices, run afterwards, checks the lists and builds both matrices from the edges
 * and ribs. GridDimensionFor picks the dimension from the grid type and sizes, and CreateGrid
 * makes the grid object for a type.
 */
#include "core/grids/grids.h"

#include <cstdint>
#include <limits>
#include <string>

namespace tessavo {

namespace {

// Position of index i among n evenly spaced values from −1 to 1; 0 when the
// direction has a single node.
double Spread(int i, int n) { return n > 1 ? 2.0 * i / (n - 1) - 1.0 : 0.0; }

// Every row of list must hold exactly width indices, each in [0, n); the first offending row
// throws, naming what and the row's position.
void CheckIndexList(const TArray2I& list, std::size_t width, int n, const char* what) {
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (list[r].size() != width)
      throw TessavoError(std::string("Grid ") + what + " " + std::to_string(r) + " has " +
                         std::to_string(list[r].size()) + " node indices instead of " + std::to_string(width) + ".");
    for (const std::int32_t v : list[r])
      if (v < 0 || v >= n)
        throw TessavoError(std::string("Grid ") + what + " " + std::to_string(r) + " refers to node " +
                           std::to_string(v) + " of " + std::to_string(n) + ".");
  }
}

}  // namespace

void TNetGrid::CheckLists() const {
  const int n = NodeCount();
  CheckIndexList(Edges, 2, n, "edge");
  CheckIndexList(Ribs, 3, n, "rib");
  CheckIndexList(Triangles, 3, n, "triangle");
  CheckIndexList(Tetrahedra, 4, n, "tetrahedron");
  // EP[e] is the coefficient of Edges[e] and RP[r] that of Ribs[r], so BuildElasticMatrices
  // indexes them by the same position.
  if (EP.size() != Edges.size())
    throw TessavoError("The grid has " + std::to_string(Edges.size()) + " edges but " + std::to_string(EP.size()) +
                       " edge coefficients.");
  if (RP.size() != Ribs.size())
    throw TessavoError("The grid has " + std::to_string(Ribs.size()) + " ribs but " + std::to_string(RP.size()) +
                       " rib coefficients.");
  // Only grid dimensions 1 to 3 have internal coordinates to check: one row of three values per
  // node.
  if (GridDimension >= 1 && GridDimension <= 3) {
    const TArray2D& ic = InternalCoordinates();
    bool ok = ic.size() == Nodes.size();
    for (std::size_t r = 0; ok && r < ic.size(); ++r) ok = ic[r].size() == 3;
    if (!ok) throw TessavoError("The internal coordinates of the grid do not match its nodes.");
  }
}

// Each edge (a, b) with coefficient c adds c on both diagonals and −c off them; a single edge 0–1
// with c = 2 gives [[2, −2], [−2, 2]].
void TNetGrid::BuildElasticMatrices() {
  CheckLists();
  const int n = NodeCount();
  TSparseBuilder s(n);
  s.Reserve(4 * Edges.size());
  for (std::size_t e = 0; e < Edges.size(); ++e) {
    const int a = Edges[e][0], b = Edges[e][1];
    const double c = EP[e];
    s.Add(a, a, c);
    s.Add(b, b, c);
    s.Add(a, b, -c);
    s.Add(b, a, -c);
  }
  TSparseBuilder bb(n);
  bb.Reserve(9 * Ribs.size());
  // A rib lists its middle node first; its entries are c times the outer product of (1, −2, 1)
  // over (a, m, b), the pattern of the second difference x_a − 2x_m + x_b.
  for (std::size_t r = 0; r < Ribs.size(); ++r) {
    const int m = Ribs[r][0], a = Ribs[r][1], b = Ribs[r][2];
    const double c = RP[r];
    bb.Add(a, a, c);
    bb.Add(m, m, 4 * c);
    bb.Add(b, b, c);
    bb.Add(a, m, -(2 * c));
    bb.Add(m, a, -(2 * c));
    bb.Add(m, b, -(2 * c));
    bb.Add(b, m, -(2 * c));
    bb.Add(a, b, c);
    bb.Add(b, a, c);
  }
  StretchingMatrix = s.Build();
  BendingMatrix = bb.Build();
}

// Forces a single layer before the size check; the qualified call runs this class's MakeGrid, not
// an override.
void TRectangularGrid::MakeFlatBase(int gridDimension, int minRows, int minCols, const char* what) {
  NumDep = 1;
  GridDimension = gridDimension;
  if (NumRow < minRows || NumCol < minCols)
    throw TessavoError(std::string(what) + " needs at least " + std::to_string(minRows) + " rows and " +
                       std::to_string(minCols) + " columns.");
  TRectangularGrid::MakeGrid();
}

// Returns −1 for any negative size and the int64 maximum on overflow, so MakeGrid's comparison
// against the int32 maximum also rejects overflowing sizes; 100000 × 100000 × 1 = 10^10 is
// rejected as too many nodes.
std::int64_t GridSizeProduct(std::int64_t rows, std::int64_t cols, std::int64_t layers) {
  if (rows < 0 || cols < 0 || layers < 0) return -1;
  std::int64_t product = 0;
  if (__builtin_mul_overflow(rows, cols, &product) || __builtin_mul_overflow(product, layers, &product))
    return std::numeric_limits<std::int64_t>::max();
  return product;
}

void TRectangularGrid::MakeGrid() {
  // One- and two-dimensional grids always have one layer, whatever NumDep holds.
  if (GridDimension == 1 || GridDimension == 2) NumDep = 1;
  if (NumRow < 0 || NumCol < 0 || NumDep < 0 || Dimension < 0)
    throw TessavoError("Grid sizes must not be negative.");
  if (GridDimension == 1 && NumCol != 1) throw TessavoError("A one-dimensional grid has exactly one column.");
  const std::int64_t count = GridSizeProduct(NumRow, NumCol, NumDep);
  if (count > std::numeric_limits<std::int32_t>::max()) throw TessavoError("The grid has too many nodes.");

  // count fits in int32 here, so these narrowings keep their values.
  const int R = NumRow, C = NumCol, D = NumDep;
  const auto N = static_cast<std::size_t>(count);
  Nodes.assign(N, TArray1D(static_cast<std::size_t>(Dimension), 0.0));
  Nodes2D.clear();
  Nodes3D.clear();
  Ribs.clear();
  RP.clear();
  EP.clear();
  Edges.clear();
  Triangles.clear();
  Tetrahedra.clear();

  auto p = [&](int k, int i, int j) { return NodeIndex(k, i, j); };
  // Each node links to its right and lower neighbour: an R × C layer gets R(C−1) + C(R−1) edges, 3
  // × 2 giving 3 + 4 = 7.
  auto layerEdges = [&](int k) {
    for (int i = 0; i < R; ++i)
      for (int j = 0; j < C; ++j) {
        if (j < C - 1) Edges.push_back({p(k, i, j), p(k, i, j + 1)});
        if (i < R - 1) Edges.push_back({p(k, i, j), p(k, i + 1, j)});
      }
  };
  // A rib needs three nodes in a line, so a direction shorter than three gives none; a 3 × 3 layer
  // gets 3 row ribs and 3 column ribs.
  auto layerRibs = [&](int k) {
    for (int i = 0; i < R; ++i)
      for (int j = 0; j < C; ++j) {
        if (j < C - 2) Ribs.push_back({p(k, i, j + 1), p(k, i, j), p(k, i, j + 2)});
        if (i < R - 2) Ribs.push_back({p(k, i + 1, j), p(k, i, j), p(k, i + 2, j)});
      }
  };
  // Each cell is split along its diagonal from (i, j+1) to (i+1, j) into two triangles.
  auto layerTriangles = [&](int k) {
    for (int j = 0; j < C - 1; ++j)
      for (int i = 0; i < R - 1; ++i) {
        Triangles.push_back({p(k, i, j), p(k, i, j + 1), p(k, i + 1, j)});
        Triangles.push_back({p(k, i + 1, j + 1), p(k, i, j + 1), p(k, i + 1, j)});
      }
  };
  auto flatCoordinates = [&] {
    Nodes2D.resize(N);
    // Spread puts rows on the first coordinate and columns on the second; R = 3 gives −1, 0, 1.
    for (int i = 0; i < R; ++i)
      for (int j = 0; j < C; ++j) Nodes2D[static_cast<std::size_t>(p(0, i, j))] = {Spread(i, R), Spread(j, C), 0.0};
  };

  switch (GridDimension) {
    case 1:
      flatCoordinates();
      layerEdges(0);
      // Ribs here use the plain indices m−1, m, m+1, so R = 5 nodes give 3 ribs.
      for (int m = 1; m <= R - 2; ++m) Ribs.push_back({m, m - 1, m + 1});
      break;
    case 2:
      flatCoordinates();
      layerEdges(0);
      layerRibs(0);
      layerTriangles(0);
      break;
    case 3:
      Nodes3D.resize(N);
      for (int k = 0; k < D; ++k)
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j)
            Nodes3D[static_cast<std::size_t>(p(k, i, j))] = {Spread(i, R), Spread(j, C), Spread(k, D)};
      // Besides the edges and ribs within each layer, nodes at the same (i, j) are joined across
      // adjacent layers by edges and across three consecutive layers by ribs.
      for (int k = 0; k < D; ++k) layerEdges(k);
      for (int k = 0; k + 1 < D; ++k)
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j) Edges.push_back({p(k, i, j), p(k + 1, i, j)});
      for (int k = 0; k < D; ++k) layerRibs(k);
      for (int k = 0; k + 2 < D; ++k)
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j) Ribs.push_back({p(k + 1, i, j), p(k, i, j), p(k + 2, i, j)});
      for (int k = 0; k < D; ++k) layerTriangles(k);
      // Six tetrahedra per cell: three fill the prism over (A00, A01, A10),
      // three the prism over (A01, A11, A10); A is layer k, B layer k + 1.
      for (int k = 0; k + 1 < D; ++k)
        for (int j = 0; j + 1 < C; ++j)
          for (int i = 0; i + 1 < R; ++i) {
            const int a00 = p(k, i, j), a01 = p(k, i, j + 1), a10 = p(k, i + 1, j), a11 = p(k, i + 1, j + 1);
            const int b00 = p(k + 1, i, j), b01 = p(k + 1, i, j + 1), b10 = p(k + 1, i + 1, j),
                      b11 = p(k + 1, i + 1, j + 1);
            // Each cell between two layers adds six tetrahedra, so a 2 × 2 × 2 grid has one cell
            // and 6 tetrahedra.
            Tetrahedra.push_back({a00, a01, a10, b00});
            Tetrahedra.push_back({a01, b00, b01, a10});
            Tetrahedra.push_back({b01, b10, b00, a10});
            Tetrahedra.push_back({a01, a11, b01, a10});
            Tetrahedra.push_back({b10, a11, b01, a10});
            Tetrahedra.push_back({b10, a11, b01, b11});
          }
      break;
    // Other grid dimensions get zeroed nodes but no internal coordinates and no lists.
    default:
      break;  // no lists
  }

  // The matrices are replaced by fresh TSparseMatrix objects of NodeCount() size, so
  // BuildElasticMatrices must run again before they are used.
  ResetCoefficients();
}

void TRectangularGrid::ResetCoefficients() {
  StretchingMatrix = TSparseMatrix(NodeCount());
  BendingMatrix = TSparseMatrix(NodeCount());
  EP.assign(Edges.size(), 1.0);
  RP.assign(Ribs.size(), 1.0);
}

// Rectangular grids are 3-dimensional with more than one layer, 1-dimensional with one column,
// else 2; hexagonal grids are never 3; every other type gives 2.
int GridDimensionFor(TGridType type, int numCol, int numDep) {
  switch (type) {
    case gtRectangular:
      if (numDep > 1) return 3;
      return numCol == 1 ? 1 : 2;
    case gtHexagonal:
      return numCol == 1 ? 1 : 2;
    default:
      return 2;
  }
}

// An unknown type yields nullptr; every grid made here is handed back as a TRectangularGrid.
std::unique_ptr<TRectangularGrid> CreateGrid(TGridType type) {
  switch (type) {
    case gtRectangular:
      return std::make_unique<TRectangularGrid>();
    case gtSpherical:
      return std::make_unique<TSphericalGrid>();
    case gtHexagonal:
      return std::make_unique<THexagonalGrid>();
    case gtTorus:
      return std::make_unique<TTorusGrid>();
    case gtCircle:
      return std::make_unique<TCircleGrid>();
    default:
      return nullptr;
  }
}

}  // namespace tessavo
