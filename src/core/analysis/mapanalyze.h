// What the map analysis window computes: the float fields of the table
// with their ranges over the data set's records, the dot plot and line
// chart of the records under the mouse, the map's own values under a
// window point (found by projecting the grid's triangles to the window and
// interpolating inside the triangle that holds the point), the turns and
// shifts of the map's nodes along its principal axes, the subtraction of
// the map from the data and the records' map coordinates as table columns.
//
// Cells: an empty cell, or one whose text is no number, is a missing value;
// it takes no part in the ranges and leaves its dot and graph point out.
// Indices of records, fields, triangles and nodes that name nothing are
// passed over. Plain routines; main thread (the projections spread over all
// cores). Nothing throws but memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

class TEDataSet;
class TData;
class TMap;
class TNetGrid;

// The value fields of a table: its float fields (type code 6), in field
// order, with per field the least and greatest value over the records'
// table rows (starting at 1e10 and -1e10, strict comparisons) and the same
// over all value fields.
struct TValueFields {
  TArray1I Columns;  // table field of each value field
  TArray1S Names;
  TArray1D Min, Max;
  double Low = 1e10, High = -1e10;
  int Count() const { return static_cast<int>(Columns.size()); }
};

// Table cell (Row, Field) as a number; MissingValue for an empty cell, a
// text that is no number, or a cell that is not there.
double TableNumber(const TEDataSet& table, int row, int field);

TValueFields FindValueFields(const TEDataSet& table, const TArray1I& recordRows);

// The default text of the x coordinates: a blank and the number i for
// i = 0 .. F - 1 (" 0 1 2" for three fields).
std::string DefaultXText(int fieldCount);
// The x coordinate of each of F value fields: token i of Text as a number;
// i where the text has no such token or the token is no number.
TArray1D GraphXCoordinates(std::string_view text, int fieldCount);

// The records shown for the records under the mouse: the data set's
// selected records first, then the hovered ones, each kept only when it is
// a record (0 .. RecordCount - 1).
TArray1I RecordsToShow(const TArray1I& selected, const TArray1I& hovered, int recordCount);

// The dot value of X in value field K: (X - min_K) / (max_K - min_K), or
// with UseMaximal over the range of all value fields; 0 when the field's
// range is below 1e-10; missing when X is.
double DotValue(const TValueFields& fields, int k, double x, bool useMaximal);

// Texts of the dot plot, [value field][shown record]: FormatCellNumber of
// the dot value, empty for a missing value.
TArray2S DotPlotTexts(const TEDataSet& table, const TArray1I& recordRows, const TValueFields& fields,
                      const TArray1I& records, bool useMaximal);

// Size of the record columns (or field rows) of the dot plot: the space left
// (Available - First - 5) shared out, at least 1, and never more than
// Default.
int DotPlotCellSize(int available, int first, int count, int defaultSize);

// One line of the graph per shown record: a point (x of field k, the
// record's value of field k) per value field with a value, in field order.
struct TGraphLine {
  TArray1D X, Y;
};
std::vector<TGraphLine> GraphLines(const TEDataSet& table, const TArray1I& recordRows,
                                   const TValueFields& fields, const TArray1D& xCoordinates,
                                   const TArray1I& records);

// Window positions (x, y from the bottom) of the corners of every grid
// triangle of the map, [triangle][3][2], as the map's view last placed its
// net layer (layer 1) points; in the two-disc picture of a spherical grid the
// points are three per triangle. A corner without a point is missing. False
// (nothing) without grid, net layer or view.
bool TriangleCorners(const TMap& map, TArray3D& corners);

// The points of the map (in data space) under the window point (X, Y): for
// every triangle in order whose window corners hold the point, the point of
// the triangle at the same barycentric coordinates. Several on a fold.
TArray2D MapPointsAt(const TNetGrid& grid, const TArray3D& corners, double x, double y);
// The same from the grid's triangles and a copy of its nodes.
TArray2D MapPointsAt(const TArray2I& triangles, const TArray2D& nodes, const TArray3D& corners, double x,
                     double y);

// Rows of the values grid: per data-set field, its name and the table
// value of each point (InverseTransform, FormatCellNumber).
TArray2S MapValueRows(const TData& data, const TArray2D& points);

// Positions of the six track bars of "Move".
struct TMapMove {
  int RotX = 0, RotY = 0, RotZ = 0;
  int ShiftX = 0, ShiftY = 0, ShiftZ = 0;
};
// The angle of a rotation bar position: position / 50 * 2 * 3.1415926.
double MoveAngle(int position);
// The nodes turned and shifted from Nodes (the copy taken at showing):
// each turn in the plane of two principal axes (e0 e1 by RotZ, e1 e2 by
// RotX, e0 e2 by RotY) about the mean starts from the copy, and the changes
// of the three add up; then the shift e2·ShiftZ/50 + e1·ShiftY/50 +
// e0·ShiftX/50. An axis the map has not (fewer components, or a component
// of another length) takes no part; a missing component of the mean or an
// axis counts as 0.
TArray2D MovedNodes(const TArray2D& nodes, const TArray1D& mean, const TArray2D& components,
                    const TMapMove& move);

// Replaces every record of the data set by its difference from its
// projection onto Grid, and marks the projections of every map of the data
// set stale.
void SubtractMap(TData& data, const TNetGrid& grid);

// Appends the added columns "X" and "Y" to the map's data set: the first and
// second internal coordinate of every record's projection, computed afresh,
// each as 10:2. Nothing without grid or data set.
void AddProjectionColumns(TMap& map);

}  // namespace tessavo
