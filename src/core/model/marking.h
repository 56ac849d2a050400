// Marking and styling the rows of a table: what the selection window
// computes before it writes the point marks (TPointMark rows of a table):
// styling rows (TMarkStyle, tablegrid.h), random drawing of rows, the value list and
// the percentile fill-in of a field, the colour classes of the rows, the
// spectrum colours of "Auto" and the outlines of the seven marker shapes.
//
// Plain routines over a table; main thread. Nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comtypes.h"
#include "core/io/table.h"
#include "core/model/tablegrid.h"

namespace tessavo {

// Marks every listed row of the table with Style (ApplyMarkStyle); rows
// outside the table are passed over.
void StyleRows(TEDataSet& table, const TArray1I& rows, const TMarkStyle& style);
// Clears the marked flag of every listed row and leaves the rest of the mark.
void UnmarkRows(TEDataSet& table, const TArray1I& rows);
// The rows whose marked flag is (Marked) or is not (!Marked) 1, ascending.
TArray1I RowsMarked(const TEDataSet& table, bool marked);
// The rows whose fill colour is Fill (and, with a border, whose border
// colour is Border), ascending.
TArray1I RowsOfColor(const TEDataSet& table, std::int32_t fill,
                     std::optional<std::int32_t> border = std::nullopt);

// The integer nearest to Total · Percent / 100, halves to even.
int PercentCount(int total, double percent);
// Count of the candidates, drawn uniformly at random without replacement
// with the program's generator, in drawing order; all of them, in some
// order, when Count is at least their number; none for Count <= 0.
TArray1I DrawRandomRows(TArray1I candidates, int count);

// The distinct trimmed cell texts of field Field, each once, in the order of
// the program's sorted lists (CompareTextIgnoringCase); empty for a field
// that is not there.
TArray1S DistinctValues(const TEDataSet& table, int field);

// The percentile fill-in of a condition: Cond is the condition's text (its
// first character counts: "<=" and "<>" as "<", ">=" as ">"), PercentText
// the percent box. The cells of field Field (found by exact name) are
// sorted, numbers of the numeric types (small integer, integer, word,
// float, currency) as numbers after the empty cells and written with five
// decimals, other types as texts; with p the percent and k the integer
// nearest to p/100 · N (N the table's rows) the answer is the trimmed entry
// at position k for "<" and N − k for ">". Nullopt (the box stays as it is)
// for another condition, a percent that is not a whole number, a position
// outside the list, a field that is not there or a numeric cell that is not
// a number.
std::optional<std::string> PercentValue(const TEDataSet& table, std::string_view field,
                                        std::string_view cond, std::string_view percentText);

// A colour class of the rows: a fill colour and the border colour of the
// first row that has it.
struct TColorClass {
  std::int32_t Fill = 0;
  std::int32_t Border = 0;
  bool operator==(const TColorClass&) const = default;
};
// The distinct fill colours of the rows in order of first appearance, rows
// with neither fill nor border passed over.
std::vector<TColorClass> ColorClasses(const TEDataSet& table);

// The spectrum colour (RainbowColor) of value I of N for "Auto": position
// I/(N−1); a single value takes the start of the spectrum.
std::int32_t AutoColor(int i, int n);

// The outlines of the seven marker shapes in pixels around a centre, radius
// 6, coordinates rounded to the nearest integer (halves to even), y
// downwards: shape 0 an upright square, shapes 1 to 6 regular polygons of
// 3, 4, 5, 6, 10 and 20 vertices, the first vertex straight up.
std::vector<std::vector<std::array<int, 2>>> PointShapes();

}  // namespace tessavo
