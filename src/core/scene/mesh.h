// The map surface as a triangle mesh, and the grey colourings of its vertices.
//
// A mesh is a list of vertex rows (TArray2D) and a list of triangles
// (TArray2I, three vertex indices each). The meshes made here keep three
// vertex rows of their own for every triangle: no row is shared between
// triangles, so a triangle can be coloured, banded or moved alone.
//
// Colourings write one colour row (R, G, B) per vertex, as fractions 0..1.
// Grey levels are whole steps of 1/255, rounded to the nearest step with
// halves to the even neighbour.
//
// Everything here runs on the calling thread's data only and spreads its
// per-triangle and per-vertex work over all cores; results do not depend on
// the number of cores. Indices outside the mesh, a field that the vertices do
// not have, or a mesh too large to build raise TessavoError before any output
// is changed.
#pragma once

#include <cstdint>

#include "core/comtypes.h"
#include "core/grids/grids.h"

namespace tessavo {

// The most triangles a refined surface may have (each holds three vertex rows).
inline constexpr std::int64_t kMaxSurfaceTriangles = std::int64_t{1} << 22;
// The most coordinates all vertex rows of a refined surface may hold together.
inline constexpr std::int64_t kMaxSurfaceCoordinates = std::int64_t{1} << 27;

// The mesh of the grid's triangles, refined Levels - 1 times (none when
// Levels <= 1). Triangle t gets the vertices 3t, 3t + 1, 3t + 2, one per
// corner in order. In data space (Flat false) a vertex is a copy of its
// node's vector. Flat, a vertex is (x, y, z) with x, y the node's internal
// coordinates and z the third internal coordinate, to which Field >= 0 adds
// the node's value in that field times Scale (on a flat grid the field value
// times Scale replaces the internal z, which is 0).
void MapSurfaceMesh(const TNetGrid& Grid, bool Flat, int Levels, TArray2D& Vertices, TArray2I& Triangles,
                    int Field = -1, double Scale = 0.0);

// Splits every triangle that exists at the call into four (RefineTriangle in
// index order; the new triangles are not split again in the same call).
void RefineMesh(TArray2D& Vertices, TArray2I& Triangles);

// Splits triangle T = (a, b, c), with vertex rows A, B, C and the midpoints
// Mab, Mac, Mbc, into four. Nine rows are appended to Vertices (C, Mac, Mbc,
// Mab, Mbc, B, Mab, Mac, Mbc), rows b and c become Mac and Mab so that T is
// the corner triangle (A, Mac, Mab), and three triangles are appended:
// (Mbc, Mac, C), (B, Mbc, Mab) and (Mbc, Mac, Mab), naming the new rows.
void RefineTriangle(int T, TArray2D& Vertices, TArray2I& Triangles);

// W_0 + sum over j of W_(j+1) X_j: a linear function with its bias first.
// Missing components of X take no part; weights beyond X are not used and
// components of X beyond the weights count as missing. An empty W gives 0.
double LinearValue(const TArray1D& W, const TArray1D& X);

// Grey rows by the vertices' value in Field: the smallest value white, the
// largest black, g = 255 - round((v - min)/(max - min) * 255) and the row
// (g, g, g)/255. When all values are equal, or a value is missing or not
// finite, the vertex gets the middle grey 127/255. The colour scale is
// accepted and not used.
void FieldGreyColoring(int Field, TArray2D& Colors, const TArray2D& Vertices, std::uint8_t ColorScale = 0);

// Rows by the linear function W (LinearValue) of every vertex. Mode 1: white
// where the value is above 0, black elsewhere. Any other mode: grey by the
// value as in FieldGreyColoring. The colour scale is accepted and not used.
void LinearFunctionColoring(const TArray1D& W, TArray2D& Colors, const TArray2D& Vertices,
                            std::uint8_t ColorScale = 0, int Mode = 0);

}  // namespace tessavo
