// Plain point, index and colour lists that the map scene is built from: the
// records' positions (by fields, by components, by projection onto the map),
// relief heights, edge chains, constant fills, and the Gaussian kernel density
// that greys the map surface (dense regions dark).
//
// A point list is a TArray2D of rows (x, y, z); a colour row list holds rows
// (R, G, B) as fractions 0..1. Record lists keep one row per record, so row i
// always belongs to record i: a record that cannot be placed is hidden (its
// Shown entry is 0 and its row is (0, 0, 0)), never removed. A missing z
// becomes 0. Nothing here raises; the densities and the projections run on
// all cores with results identical to a serial run.
#pragma once

#include "core/comtypes.h"

namespace tessavo {

struct TKnownNearest;

class TNetGrid;

// Rows (value FX, value FY, value FZ) of every record. A record without FX or
// FY is hidden; a missing FZ gives z = 0. A field index outside the records
// reads as 0 for every record. Shown, when given, gets 1 per placed record.
void FieldPoints(const TArray2D& Data, int FX, int FY, int FZ, TArray2D& Points, TArray1B* Shown = nullptr);

// Rows = the records' plain-projection coordinates on the rows I1, I2, I3 of
// Components about Mean. A record whose coordinate cannot be computed (no
// field in common with the component) is hidden; a row index outside
// Components gives coordinate 0.
void ComponentPoints(const TArray2D& Data, int I1, int I2, int I3, const TArray2D& Components,
                     const TArray1D& Mean, TArray2D& Points, TArray1B* Shown = nullptr);

// Rows = internal coordinates (X, Y, Z) of every record's projection onto the
// map: Mode 1 the nearest node, any other mode the full projection.
void ProjectedPoints(const TNetGrid& Grid, const TArray2D& Data, int Mode, TArray2D& Points,
                     const TKnownNearest* known = nullptr);

// Rows (x, y, z + Data[i][Field] * Scale); the row keeps its z when Field is
// -1 or the value is missing or absent. Rows shorter than three read the
// absent coordinates as 0.
void RaisePoints(const TArray2D& Points, const TArray2D& Data, int Field, double Scale, TArray2D& Result);

// Rows (Points[i][IX], Points[i][IY], z): rows of fewer than three columns get
// z = Values[i][ValueField] * Scale (0 without a value field), wider rows
// Points[i][IZ] plus that. Absent or missing entries read as 0.
void ReliefPoints(const TArray2D& Points, int IX, int IY, int IZ, int ValueField, const TArray2D& Values,
                  double Scale, TArray2D& Result);

// N - 1 index pairs (k, k + 1); none for N <= 1.
void ChainEdges(int N, TArray2I& Edges);
// N copies of Value (none for N <= 0).
void FillIntegers(int N, int Value, TArray1I& A);
void FillDoubles(int N, TArray1D& A, double Value);

// Grey rows of the Gaussian kernel density of the points (first two columns)
// at each vertex (first two columns), radius H. Missing coordinates of a
// point are left out of its kernel; a zero radius or no points give an even
// (white) surface.
void KernelDensity2D(const TArray2D& Points, TArray2D& Colors, const TArray2D& Vertices, double H);

// The same in data space with radius (m - 1) * H for m fields (H itself for
// one field); a record's missing fields are left out of its kernel.
void KernelDensityND(const TArray2D& Data, TArray2D& Colors, const TArray2D& Vertices, double H);

// First column rescaled to 1 - (d - min)/(max - min) and copied into the
// second and third: the densest row 0 (black), the emptiest 1 (white). When
// all values are equal every row becomes white.
void NormalizeDensityColumn(TArray2D& Rows);

}  // namespace tessavo
