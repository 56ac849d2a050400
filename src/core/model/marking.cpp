/*
 * Implements the marking routines over a table's point marks: styling and unmarking listed rows,
 * listing rows by mark or colour, drawing random rows, collecting a field's distinct values and
 * percentile cut value, finding colour classes and building marker outlines. Every reading of a
 * mark goes through MarkEntry, so a missing or short mark row reads as zeros instead of being
 * indexed past its end. The routines keep no shared state; only DrawRandomRows uses the program's
 * random generator.
 */
#include "core/model/marking.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/numtext.h"
#include "core/numerics/random.h"
#include "core/scene/colorscales.h"
#include "core/scene/wincolor.h"

namespace tessavo {

namespace {

// Entry Entry of row Row's mark, or 0 when the row or that entry is missing; a row with an empty
// mark reads as unmarked with fill colour 0.
std::int32_t MarkEntry(const TEDataSet& table, size_t row, int entry) {
  if (row >= table.Marks.size()) return 0;
  const TArray1I& mark = table.Marks[row];
  return static_cast<size_t>(entry) < mark.size() ? mark[static_cast<size_t>(entry)] : 0;
}

int Nearest(double x) { return static_cast<int>(RoundToInt(x)); }

}  // namespace

void StyleRows(TEDataSet& table, const TArray1I& rows, const TMarkStyle& style) {
  for (std::int32_t r : rows)
    if (r >= 0 && static_cast<size_t>(r) < table.Marks.size()) ApplyMarkStyle(table.Marks[static_cast<size_t>(r)], style);
}

void UnmarkRows(TEDataSet& table, const TArray1I& rows) {
  // Rows with an empty mark are passed over, because the flag is written in place by index.
  for (std::int32_t r : rows)
    if (r >= 0 && static_cast<size_t>(r) < table.Marks.size() && !table.Marks[static_cast<size_t>(r)].empty())
      table.Marks[static_cast<size_t>(r)][TPointMark::Marked] = 0;
}

// With Marked false, every row whose flag is not exactly 1 is listed, including rows without a
// mark.
TArray1I RowsMarked(const TEDataSet& table, bool marked) {
  TArray1I rows;
  for (size_t r = 0; r < table.Marks.size(); ++r)
    if ((MarkEntry(table, r, TPointMark::Marked) == 1) == marked) rows.push_back(static_cast<std::int32_t>(r));
  return rows;
}

TArray1I RowsOfColor(const TEDataSet& table, std::int32_t fill, std::optional<std::int32_t> border) {
  TArray1I rows;
  for (size_t r = 0; r < table.Marks.size(); ++r)
    if (MarkEntry(table, r, TPointMark::FillColor) == fill &&
        (!border || MarkEntry(table, r, TPointMark::BorderColor) == *border))
      rows.push_back(static_cast<std::int32_t>(r));
  return rows;
}

int PercentCount(int total, double percent) { return Nearest(total * percent / 100.0); }

TArray1I DrawRandomRows(TArray1I candidates, int count) {
  // A partial shuffle: each draw takes one of the candidates not drawn yet,
  // so the drawing always ends.
  const size_t n = std::min(candidates.size(), static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < n; ++i) {
    const size_t j = i + static_cast<size_t>(Random(static_cast<int>(candidates.size() - i)));
    std::swap(candidates[i], candidates[j]);
  }
  candidates.resize(n);
  return candidates;
}

TArray1S DistinctValues(const TEDataSet& table, int field) {
  TArray1S values;
  if (field < 0 || field >= table.FieldCount) return values;
  values.reserve(table.Cells.size());
  for (size_t r = 0; r < table.Cells.size(); ++r)
    values.emplace_back(TrimText(table.Cells.Cell(r, static_cast<size_t>(field))));
  std::sort(values.begin(), values.end(),
            [](const std::string& a, const std::string& b) { return CompareTextIgnoringCase(a, b) < 0; });
  // Equal neighbours are removed by exact comparison, so texts that differ only in case both stay.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::optional<std::string> PercentValue(const TEDataSet& table, std::string_view field,
                                        std::string_view cond, std::string_view percentText) {
  if (cond.empty() || (cond[0] != '<' && cond[0] != '>')) return std::nullopt;
  const int f = IndexOfStr(table.FieldNames, field);
  if (f < 0) return std::nullopt;
  const auto percent = ParseInt32(percentText);
  if (!percent) return std::nullopt;
  // The rows taken are capped by both the cell table and RowCount.
  const size_t rows = std::min(table.Cells.size(), static_cast<size_t>(std::max(table.RowCount, 0)));
  const int n = static_cast<int>(rows);
  // Example: n = 10 and 30 percent give k = 3, so "<" takes position 3 and ">" position 7; 100
  // percent with "<" gives position 10, which is outside the list.
  const int k = PercentCount(n, *percent);
  const int at = cond[0] == '<' ? k : n - k;
  if (at < 0 || at >= n) return std::nullopt;

  const int type = static_cast<size_t>(f) < table.FieldTypes.size() ? table.FieldTypes[static_cast<size_t>(f)] : 0;
  if (IsNumericFieldType(type)) {
    // Numbers sort as numbers; the empty cells come first.
    std::vector<double> numbers;
    numbers.reserve(rows);
    int empty = 0;
    for (size_t r = 0; r < rows; ++r) {
      const std::string_view cell = TrimText(table.Cells.Cell(r, static_cast<size_t>(f)));
      if (cell.empty()) {
        ++empty;
        continue;
      }
      const auto v = ParseDouble(cell);
      if (!v) return std::nullopt;
      numbers.push_back(*v);
    }
    // The empty cells count as the first positions of the order, so a position among them answers
    // an empty text; e.g. with 2 empty cells, position 1 gives "".
    if (at < empty) return std::string();
    // The position is shifted past the empty cells into the list of numbers.
    auto nth = numbers.begin() + (at - empty);
    // nth_element puts the value of that sorted position in place without sorting the whole list.
    std::nth_element(numbers.begin(), nth, numbers.end());
    return FormatFixed(*nth, 5);
  }
  TArray1S texts;
  texts.reserve(rows);
  for (size_t r = 0; r < rows; ++r) texts.emplace_back(table.Cells.Cell(r, static_cast<size_t>(f)));
  auto nth = texts.begin() + at;
  std::nth_element(texts.begin(), nth, texts.end(), [](const std::string& a, const std::string& b) {
    return CompareTextIgnoringCase(a, b) < 0;
  });
  // Text cells are ordered untrimmed, but the answer is trimmed.
  return std::string(TrimText(*nth));
}

std::vector<TColorClass> ColorClasses(const TEDataSet& table) {
  std::vector<TColorClass> classes;
  for (size_t r = 0; r < table.Marks.size(); ++r) {
    // Only rows with fill or border switched on form a class; the first such row of each fill
    // colour gives the class its border.
    if (MarkEntry(table, r, TPointMark::FillOn) == 0 && MarkEntry(table, r, TPointMark::BorderOn) == 0)
      continue;
    const std::int32_t fill = MarkEntry(table, r, TPointMark::FillColor);
    if (std::none_of(classes.begin(), classes.end(), [fill](const TColorClass& c) { return c.Fill == fill; }))
      classes.push_back({fill, MarkEntry(table, r, TPointMark::BorderColor)});
  }
  return classes;
}

std::int32_t AutoColor(int i, int n) {
  int r = 0, g = 0, b = 0;
  // Example: i = 2 of n = 5 gives position 0.5, the middle of the spectrum.
  RainbowColor(r, g, b, n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
  return static_cast<std::int32_t>(MakeColor(r, g, b));
}

std::vector<std::vector<std::array<int, 2>>> PointShapes() {
  std::vector<std::vector<std::array<int, 2>>> shapes;
  const double pi = std::numbers::pi;
  std::vector<std::array<int, 2>> square;
  for (int i = 0; i < 4; ++i) {
    // The square's vertices lie on the diagonals; 6·sin(45°) ≈ 4.24 rounds to 4, so its corners
    // are at (±4, ±4).
    const double a = pi / 4 + i * pi / 2;
    square.push_back({Nearest(6 * std::sin(a)), Nearest(6 * std::cos(a))});
  }
  shapes.push_back(square);
  for (int m : {3, 4, 5, 6, 10, 20}) {
    std::vector<std::array<int, 2>> polygon;
    for (int i = 0; i < m; ++i) {
      const double a = i * 2 * pi / m;
      // The negated cosine puts vertex 0 at (0, −6), straight up since y grows downwards.
      polygon.push_back({Nearest(6 * std::sin(a)), Nearest(-6 * std::cos(a))});
    }
    shapes.push_back(polygon);
  }
  return shapes;
}

}  // namespace tessavo
