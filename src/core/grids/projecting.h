// Projection of records onto an elastic map: nearest nodes, projections onto
// segments, triangles and tetrahedra with barycentric coordinates, the full
// projection onto the simplices around the nearest node, and the piecewise
// linear interpolation of a rectangular grid of vectors.
//
// A record may have missing components: it takes part only through the fields
// it has. Node vectors are expected to be complete. The routines raise nothing;
// degenerate cases are patched (a zero determinant becomes 1e-10, a segment of
// zero length projects onto its first end). For a record with gaps a triangle
// or tetrahedron whose Gram matrix over the record's fields is singular or
// nearly so (relative to the product of its diagonal) has no interior: the
// faces, then the edges decide, in their fixed order, so the result does not
// hang on rounding noise. Complete records never take that test. Every routine only reads its
// inputs, so any number of threads may project against one grid at once.
#pragma once

#include "core/comtypes.h"

namespace tessavo {

class TNetGrid;

// ---- plain geometry over vectors ----

// Squared distance from P to A + T(B - A), T clamped to [0, 1]. T is counted
// over the fields that P has; a segment of zero length there gives T = 0.
double ProjectToSegment(const TArray1D& P, const TArray1D& A, const TArray1D& B, double& T);

// 0 when the projection of P onto the plane of A, B, C falls inside the
// triangle, else the squared distance to the nearest point of its edges.
// (U, V): barycentric coordinates of the chosen point, A + U(B - A) + V(C - A).
double ProjectToTriangle(const TArray1D& P, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                         double& U, double& V);

// The same for a tetrahedron and its four faces: A + U(B - A) + V(C - A) + W(D - A).
double ProjectToTetrahedron(const TArray1D& P, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                            const TArray1D& D, double& U, double& V, double& W);

// Barycentric coordinates of the projection of X onto the plane of A, B, C.
// Products are counted over the fields that X has.
void SolveBarycentric(const TArray1D& X, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                      double& U, double& V);

// Barycentric coordinates of X with respect to the tetrahedron A, B, C, D
// (the least-squares solution when the data space has more than three fields).
void SolveBarycentric3(const TArray1D& X, const TArray1D& A, const TArray1D& B, const TArray1D& C,
                       const TArray1D& D, double& U, double& V, double& W);

// R = A + U(B - A) + V(C - A); a missing component of any corner stays missing.
void PointFromBarycentric(const TArray1D& A, const TArray1D& B, const TArray1D& C, double U, double V,
                          TArray1D& R);

// The vector of the piecewise linear surface through the grid G[row][column]
// at the fractional position (I, J) = (row, column). Each cell is split into
// the triangles below and above its anti-diagonal. Positions are clamped to
// 0..NRows-1 and 0..NCols-1; R is empty when the grid is.
void InterpolateGridVector(int NRows, int NCols, const TArray3D& G, double I, double J, TArray1D& R);

// ---- on a map grid ----

// Index of the node nearest to P (the first of equally near nodes), -1 for a
// grid without nodes. X, Y (and Z on three-dimensional grids) get the node's
// internal coordinates; Z is left alone below three dimensions, and nothing is
// set when there is no node.
int NearestNode(const TNetGrid& Grid, const TArray1D& P, double& X, double& Y, double& Z);
int NearestNode(const TNetGrid& Grid, const TArray1D& P);

// Index and internal coordinates of the nearest node other than the nearest
// one. On a grid of one node that node itself is returned.
int SecondNearestNode(const TNetGrid& Grid, const TArray1D& P, double& X, double& Y, double& Z);

// Squared distance, in internal coordinates, between the nearest and the
// second-nearest node of P (z counts on three-dimensional grids only).
double NearestNodesGridDistance(const TArray1D& P, const TNetGrid& Grid);

// Proj = the point of the map nearest to P among the edges, triangles or
// tetrahedra around P's nearest node; X, Y, Z = its internal coordinates
// (Z = 0 below three dimensions; a spherical grid adds the triangle's shift).
// A nearest node that belongs to no simplex is its own projection. On a grid
// without nodes Proj is a copy of P and X = Y = Z = 0.
void ProjectPoint(const TNetGrid& Grid, const TArray1D& P, double& X, double& Y, double& Z, TArray1D& Proj);

// The nearest node of every record and its squared distance as AssignToNodes
// (nearestnodes.h) found them for exactly the grid's present nodes and these
// records, e.g. by the fit's last energy pass: the projection then takes them
// instead of searching again. Each array holds one entry per record.
struct TKnownNearest {
  const TArray1I& Nearest;
  const TArray1D& SqrDist;
};

// ProjectPoint or NearestNode (Mode 1) for every record, on all cores. Row r of
// Coords is (X, Y, Z) of record r; Projs, when given, gets the projections in
// data space. Results equal those of the one-record routines. known, when
// given, must hold for Grid's nodes and Data as they are; it is used when the
// nodes are complete and it has an entry for every record.
void ProjectRecords(const TNetGrid& Grid, const TArray2D& Data, int Mode, TArray2D& Coords,
                    TArray2D* Projs = nullptr, const TKnownNearest* known = nullptr);

// Index[r] = NearestNode(Grid, Data[r]) for every record, on all cores.
void NearestNodes(const TNetGrid& Grid, const TArray2D& Data, TArray1I& Index);

}  // namespace tessavo
