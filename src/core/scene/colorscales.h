// Colour scales, colour-row conversions and the colour-band cutting of the map
// surface.
//
// A scale turns a number (or a pair) into whole R, G, B components, rounding to
// the nearest whole number with halves to the even neighbour. No scale clamps
// its input: values outside [0, 1] give components outside 0..255.
//
// Colour rows are rows (R, G, B) of Doubles. Every routine here that produces
// rows produces fractions in 0..1 (the divisor, 255 or 256, is named with each
// routine), so that rows can be drawn, banded and written to files alike.
//
// Colour bands: a band table is a TArray2D with one row (lo, hi, value, ...)
// per band, in ascending order; a band holds the values v with lo < v <= hi.
// ColorBands cuts every triangle of a mesh along the band boundaries so that
// each band of values becomes one flat-valued polygon, as on a contour map.
//
// None of these routines keeps state; all may be called from any thread.
// Malformed input (a band row with fewer than three entries, a triangle that
// names a vertex that does not exist) raises TessavoError.
#pragma once

#include "core/comtypes.h"
#include "core/scene/wincolor.h"

namespace tessavo {

// Rainbow: blue (0), cyan (0.25), green (0.5), yellow (0.75), red (1), in four
// linear pieces of slope 1020.
void RainbowColor(int& R, int& G, int& B, double T);
// Green (0) through near-black (10, 10, 10) at 0.5 to red (1).
void GreenRedColor(int& R, int& G, int& B, double T);
// Grey 255 - 255 T: white at 0, black at 1.
void BlackWhiteColor(int& R, int& G, int& B, double T);
// The two-value scale: R = 255 (1 - U/2 - V/2), G = 255 (0.5 - U/2 + V/2),
// B = 200 U.
void BivariateColor(int& R, int& G, int& B, double U, double V);

// Replaces every row by the reversed rainbow colour of its first entry (a value
// in [0, 1], first rounded to a 1/255 step), as fractions of 255: 0 is red and
// 1 blue. Empty rows stay empty; every other row becomes three entries.
void RainbowColumn(TArray2D& Rows);

// N rows of the one colour Color, as fractions of 255 (0xFF0000 gives
// (0, 0, 1)). The second colour is accepted and not used.
void ColorRows(int N, TColor /*unused*/, TColor Color, TArray2D& Rows);

// One row (R/256, G/256, B/256) per colour.
void ColorsToRGB(const TArray1I& Colors, TArray2D& Rows);

// Rows[Indices[k]] := (R/256, G/256, B/256) of Colors[k] for every k that both
// arrays hold; an index outside Rows is skipped.
void SetRowColors(TArray2D& Rows, const TArray1I& Indices, const TArray1I& Colors);

// The value (third entry) of the band that holds X: the last band with
// lo < X <= hi; X above every band's hi gives the last band, any other X that
// no band holds the first band. An empty table gives 0.
double BandValue(const TArray2D& Bands, double X);

// The points of segment PQ at the band boundaries, for a value that varies
// linearly from fP at P to fQ at Q. Points is replaced by: P, the crossings
// with every band's lo and hi in the direction of travel (bands in table order
// when the value rises, in reverse order and hi before lo when it falls; none
// when fP = fQ), then Q. Each row holds the coordinates (as many as P and Q
// both have), then the band value, then the band's index in the table.
void SplitEdgeByBands(const TArray1D& P, const TArray1D& Q, const TArray2D& Bands, double fP, double fQ,
                      TArray2D& Points);

// Groups the points of the three edges of a triangle (lists as SplitEdgeByBands
// makes them) into one polygon per band met, bands in order of first
// occurrence, points in the order AB, BC, CA (so around the triangle; a corner
// occurs twice, as the end of one edge and the start of the next). Polygons
// and Values are replaced; a polygon's rows hold the coordinates followed by
// the band value. Two bands with the same value give two polygons.
void AssembleBandPolygons(const TArray2D& AB, const TArray2D& BC, const TArray2D& CA, TArray3D& Polygons,
                          TArray1D& Values);

// The band polygons of triangle ABC whose corner values are fA, fB, fC.
void SplitTriangleByBands(const TArray1D& A, const TArray1D& B, const TArray1D& C, TArray3D& Polygons,
                          TArray1D& Values, const TArray2D& Bands, double fA, double fB, double fC);

// Replaces a triangle mesh by its band polygons. The corner values are the
// first entries of VertexValues. Every polygon gets its own new vertices (the
// coordinates of its points), one value row (v, v, v) per point with the band
// value v, and one index list naming its points last first. Triangles then
// holds the polygons' index lists. Work is spread over all cores; the result
// does not depend on their number. An empty band table leaves the mesh as it
// is.
void ColorBands(TArray2I& Triangles, TArray2D& Vertices, TArray2D& VertexValues, const TArray2D& Bands);

}  // namespace tessavo
