// Enlarging a fitted map between fitting runs: a rectangular or hexagonal
// grid gains columns and rows outside its border that continue the map
// linearly (extrapolation) or is resampled onto more columns and rows over
// the same surface (interpolation); a circle grid gains one outer ring; any
// grid with edges grows one node at a time where the data are densest. The
// next fitting run re-sizes the fit's work arrays by itself.
//
// A surface is the node vectors of a rectangular or hexagonal grid indexed
// [column j][row i]: C columns of R rows; node (i, j) of the grid is
// Nodes[C·i + j].
//
// Errors: every routine checks what it needs before it changes anything and
// throws TessavoError with the reason (a grid of another type, fewer than
// two rows or columns before or after, a node count that does not match the
// grid's sizes, a node without edges); the grid is then as it was. Main
// thread, on a map that no worker fits.
#pragma once

#include "core/comtypes.h"

namespace tessavo {

class TMap;
class TRectangularGrid;
struct TMapCreationAlg;

// New size C' = C + Left + Right, R' = R + Up + Down; new cell (x', y')
// stands for the old position (x' − Left, y' − Up). Inside the old grid the
// old vector, outside it the edge or corner node continued along the
// outermost cell (missing components stay missing). Negative counts crop
// that side. Needs C, C', R, R' >= 2.
void ExtrapolateGrid(int Left, int Right, int Up, int Down, TArray3D& Surface, int& R, int& C);
// The same surface sampled at C' x R' points spread evenly over it
// (piecewise linear over the two triangles of every cell); only the sums
// Left + Right and Up + Down count. Needs C, C', R, R' >= 2.
void ResampleGrid(int Left, int Right, int Up, int Down, TArray3D& Surface, int& R, int& C);

// The grid operations on a flat rectangular or hexagonal grid: the grid is
// made again with the new sizes (so every edge and rib coefficient is 1.0
// afterwards), its nodes take the new surface and its elastic matrices are
// rebuilt.
void ExtrapolateNetGrid(int Left, int Right, int Up, int Down, TRectangularGrid& Grid);
void InterpolateNetGrid(int Left, int Right, int Up, int Down, TRectangularGrid& Grid);

// One ring outside the last ring of a circle grid: its nodes and internal
// coordinates continue the last two rings linearly; edges along the radii and
// round the ring, two triangles per cell, and the ribs a fresh grid has
// across and along its outer ring. Needs two rings at least.
void ExtrapolateCircleGrid(TRectangularGrid& Grid);

// Adds one node next to the node with the most records (the first of equally
// busy ones; nodes closer than 1e-8 in squared distance share their counts
// first). The new node is a copy of that node's first record (components the
// record lacks are the busy node's own) with the busy node's internal
// coordinates, joined to it by one edge with the coefficient of the busy
// node's first edge. Partitions the data, so the map's taxons are up to date
// before the step.
void FractalGrowthStep(TMap& Map);

// The stop test of growth: with asmQuality true while sqrt(MSE) is above the
// preset's AdaptStopQuality, with asmNumIterations while the map's
// GrowthCount is below AdaptStopNumIterations.
bool ContinueGrowth(const TMap& Map, const TMapCreationAlg& Preset);

}  // namespace tessavo
