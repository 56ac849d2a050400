// Map grids: the topology of an elastic map (edges, ribs, triangles,
// tetrahedra), its node vectors, the internal coordinates of its nodes, one
// coefficient per edge and per rib, and the stretching and bending matrices
// built from them.
//
// Calling order: create the grid, set NumRow, NumCol, NumDep, GridDimension
// and Dimension, MakeGrid, place the nodes, BuildElasticMatrices. Code that
// edits the lists afterwards (file reading, extrapolation, growth) ends with
// BuildElasticMatrices, which also checks that every list is consistent.
//
// Node (k, i, j) of a rectangular grid (layer k, row i, column j) is node
// NumCol·(NumRow·k + i) + j. The node count N is always Nodes.size().
//
// Errors: MakeGrid and BuildElasticMatrices throw TessavoError for sizes or
// lists they cannot build from; the grid is then left partly rebuilt and must
// be made again. No locking: a grid is read by many threads or written by one.
#pragma once

#include <cstdint>
#include <memory>

#include "core/comtypes.h"
#include "core/numerics/sparse.h"

namespace tessavo {

class TNetGrid {
public:
  virtual ~TNetGrid() = default;

  // Rebuilds every list from the sizes, GridDimension and Dimension; node
  // vectors become zero vectors; the matrices become N x N zeros and every
  // edge and rib coefficient 1.0.
  virtual void MakeGrid() = 0;

  // Rebuilds StretchingMatrix (the form Σ EP[e]·(x_a − x_b)² over the edges)
  // and BendingMatrix (Σ RP[r]·(x_a − 2x_m + x_b)² over the ribs (m, a, b))
  // for N = Nodes.size(). Repeated pairs add up. Throws TessavoError when a
  // list does not fit the node count (see CheckLists).
  void BuildElasticMatrices();

  // Throws TessavoError unless every edge has 2, rib 3, triangle 3 and
  // tetrahedron 4 node indices in 0..N-1, EP and RP have one entry per edge
  // and rib, and the internal coordinates of the grid's dimension (Nodes2D
  // for 1 and 2, Nodes3D for 3) have N rows of 3 values.
  void CheckLists() const;

  int NodeCount() const { return static_cast<int>(Nodes.size()); }
  // Nodes3D for three-dimensional grids, else Nodes2D.
  const TArray2D& InternalCoordinates() const { return GridDimension == 3 ? Nodes3D : Nodes2D; }

  TArray2D Nodes;         // [node][coordinate], rows of Dimension values
  TArray2I Edges;         // [edge] = {a, b}
  TArray2I Ribs;          // [rib] = {centre, end, end}
  TArray2I Triangles;     // [triangle] = {a, b, c}
  TArray2I Tetrahedra;    // [tetrahedron] = {a, b, c, d}; three-dimensional grids
  TSparseMatrix StretchingMatrix;
  TSparseMatrix BendingMatrix;
  std::int32_t Dimension = 0;  // data coordinates per node
  TArray1D EP;                 // [edge] stretching coefficient
  TArray1D RP;                 // [rib] bending coefficient
  TArray2D Nodes2D;            // [node] = {x, y, 0} for grids of dimension 1 and 2
  TArray2D Nodes3D;            // [node] = {x, y, z} for grids of dimension 3
  std::int32_t GridDimension = 0;  // 1, 2 or 3

protected:
  TNetGrid() = default;
  TNetGrid(const TNetGrid&) = default;
  TNetGrid& operator=(const TNetGrid&) = default;
};

// The node count of a grid of rows x cols x layers, each read from a file or
// typed by a user: -1 when a size is negative, and INT64_MAX when the product
// does not fit 64 bits (so that it never wraps to a small count).
std::int64_t GridSizeProduct(std::int64_t rows, std::int64_t cols, std::int64_t layers);

// R rows (index i) of C nodes (index j) in D layers (index k). Internal
// coordinates run from −1 to 1 along every direction of more than one node
// (x along the rows, y along the columns, z along the layers) and are 0 along
// a direction of one node. A grid of dimension 1 or 2 is flat: MakeGrid sets
// NumDep to 1. A grid of dimension 1 is a chain (NumCol must be 1) whose
// internal coordinates are those of a one-column grid of dimension 2.
class TRectangularGrid : public TNetGrid {
public:
  TRectangularGrid() = default;
  void MakeGrid() override;

  std::int32_t NodeIndex(int k, int i, int j) const { return NumCol * (NumRow * k + i) + j; }

  std::int32_t NumRow = 0;  // R
  std::int32_t NumCol = 0;  // C
  std::int32_t NumDep = 1;  // D

protected:
  // The flat rectangular grid that a derived topology starts from: one layer,
  // the given grid dimension; throws TessavoError unless NumRow >= minRows
  // and NumCol >= minCols (what names the grid in the message).
  void MakeFlatBase(int gridDimension, int minRows, int minCols, const char* what);
  // Zero matrices for the current node count; every coefficient 1.0.
  void ResetCoefficients();
};

// R meridians (rows) of C nodes from pole to pole, closed around, plus the
// poles: node R·C (first pole, next to column 0) and R·C + 1 (second pole,
// next to column C − 1). Both hemispheres lie on the unit disc in internal
// coordinates; TriangleShift moves each triangle's picture left (−1) or
// right (+1). Needs R >= 2 and C >= 2; always flat, of dimension 2.
class TSphericalGrid : public TRectangularGrid {
public:
  void MakeGrid() override;
  TArray2D TriangleShift;  // [triangle] = {±1, 0, 0}
};

// R x C nodes whose even columns are shifted by half a step along x, with one
// diagonal per cell: every inner node has six neighbours. Needs R >= 2; flat.
class THexagonalGrid : public TRectangularGrid {
public:
  void MakeGrid() override;
};

// R x C nodes closed in both directions; the closing seams carry edges and
// ribs but no triangles. Needs R >= 2 and C >= 2; always flat, of dimension 2.
class TTorusGrid : public TRectangularGrid {
public:
  void MakeGrid() override;
};

// A centre node (node 0) and R rings of C nodes: node C·i + j + 1 is node j
// of ring i. Ring i lies at radius 2(i + 1)/(R − 1) in internal coordinates.
// Needs R >= 2 and C >= 2; always flat, of dimension 2.
class TCircleGrid : public TRectangularGrid {
public:
  void MakeGrid() override;
};

// A new grid object of the given type with zero sizes; nullptr for gtCustom
// and for bytes that name no grid type.
std::unique_ptr<TRectangularGrid> CreateGrid(TGridType type);

// The dimension a fresh map grid gets: 2 for spherical, torus and circle
// grids; for rectangular ones 2, or 1 when numCol is 1, or 3 when numDep is
// above 1 (this test decides last); hexagonal grids are flat: 1 when numCol
// is 1, else 2.
int GridDimensionFor(TGridType type, int numCol, int numDep);

}  // namespace tessavo
