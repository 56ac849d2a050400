/*
 * Computes record weights by several rules, always as a new list that the caller can check before
 * taking it over. A field rule reads the numbers of one table field. Class-based rules read each
 * record's fill colour through its table row in the marks. The radial rule measures each record's
 * distance from the mean of all records. CheckWeights refuses lists that cannot serve as weights,
 * and WeightsColumn turns a list into the texts of the table's column. Every failure throws
 * TessavoError, so the caller's old weights are never touched.
 */
#include "core/analysis/weights.h"

#include <cmath>

#include "core/analysis/clustering.h"
#include "core/io/dbtables.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

std::string Num(double x) { return FormatGeneral(x); }

// The fill colour of record r's table row; throws when the row has no mark.
std::int32_t FillColorOf(const TArray2I& marks, const TArray1I& recordRows, std::size_t r) {
  // recordRows maps a record to its table row; a negative row, a row past the marks, or a marks
  // row too short to hold a fill colour each refuse the whole rule.
  const std::int32_t row = recordRows[r];
  if (row < 0 || static_cast<std::size_t>(row) >= marks.size() ||
      marks[static_cast<std::size_t>(row)].size() <= static_cast<std::size_t>(TPointMark::FillColor))
    throw TessavoError("Record " + std::to_string(r + 1) + " has no table row: the weights were not changed.");
  return marks[static_cast<std::size_t>(row)][TPointMark::FillColor];
}

}  // namespace

TArray1S NumericFieldNames(const TEDataSet& table) {
  TArray1S names;
  // Stops at the shorter of the name and type lists, so a name without a type is left out.
  for (std::size_t f = 0; f < table.FieldNames.size() && f < table.FieldTypes.size(); ++f)
    if (IsNumericFieldType(table.FieldTypes[f])) names.push_back(table.FieldNames[f]);
  return names;
}

std::optional<TArray1D> FieldWeights(const TEDataSet& table, const TArray1I& recordRows, const std::string& name) {
  // IndexOfStr returns the last field of that name when names repeat.
  const int field = IndexOfStr(table.FieldNames, name);
  if (field < 0) return std::nullopt;
  TArray1D w(recordRows.size(), 0.0);
  for (std::size_t r = 0; r < recordRows.size(); ++r) {
    const std::int32_t row = recordRows[r];
    // A record whose row lies outside the table counts as an empty cell. It is refused with the
    // same message as a cell that does not parse, and that message shows the row, not the record,
    // counted from 1.
    const bool inside = row >= 0 && row < static_cast<std::int32_t>(table.Cells.size());
    const std::string_view cell = inside ? TrimText(table.Cells.Cell(static_cast<std::size_t>(row),
                                                                     static_cast<std::size_t>(field)))
                                         : std::string_view();
    const std::optional<double> v = ParseDouble(cell);
    if (!inside || !v)
      throw TessavoError("Row " + std::to_string(row + 1) + " of field \"" + name +
                         "\" holds no number: the weights were not changed.");
    w[r] = *v;
  }
  return w;
}

TArray1D ClassProportionalWeights(const TArray2I& marks, const TArray1I& recordRows) {
  // All colours are read first, so a record without a row throws before any counting is done.
  TArray1I colors(recordRows.size());
  for (std::size_t r = 0; r < recordRows.size(); ++r) colors[r] = FillColorOf(marks, recordRows, r);
  const TArray1I classes = ClassList(marks, recordRows);
  std::vector<double> sizes(classes.size(), 0.0);
  TArray1I classOf(recordRows.size());
  for (std::size_t r = 0; r < colors.size(); ++r) {
    classOf[r] = IndexOfInt(classes, colors[r]);
    sizes[static_cast<std::size_t>(classOf[r])] += 1;
  }
  double largest = 0;
  for (double n : sizes) largest = std::max(largest, n);
  TArray1D w(recordRows.size());
  // Classes of 6 and 2 records give M = 6: the records of the larger class weigh 6/6 = 1 and those
  // of the smaller 6/2 = 3, so each class sums to 6.
  for (std::size_t r = 0; r < w.size(); ++r) w[r] = largest / sizes[static_cast<std::size_t>(classOf[r])];
  return w;
}

TArray1D OneClassWeights(const TArray2I& marks, const TArray1I& recordRows, std::optional<std::int32_t> color) {
  TArray1D w(recordRows.size(), 0.0);
  // Without a colour, no row is read, so even records without a row give a list of zeros rather
  // than an error.
  if (!color) return w;
  for (std::size_t r = 0; r < w.size(); ++r)
    if (FillColorOf(marks, recordRows, r) == *color) w[r] = 1.0;
  return w;
}

TArray1D RadialWeights(const TArray2D& values, double a, TRadialFunction function) {
  TArray1D w(values.size(), 0.0);
  if (values.empty()) return w;
  TArray1D mean(values[0].size(), 0.0);
  // The mean is the plain sum over records divided by the record count.
  for (const TArray1D& x : values) VecAdd(mean, x, mean);
  VecScale(mean, 1.0 / static_cast<double>(values.size()), mean);
  for (std::size_t r = 0; r < values.size(); ++r) {
    const double R = std::sqrt(SqrDistance(mean, values[r]));
    if (function == TRadialFunction::Power) {
      // Only 0 raised to a negative power is refused. With a = 0 a record on the mean gets pow(0,
      // 0) = 1, and with a > 0 it gets 0.
      if (R == 0.0 && a < 0.0)
        throw TessavoError("Record " + std::to_string(r + 1) + " lies on the mean: 0 cannot be raised to the power " +
                           Num(a) + ". The weights were not changed.");
      w[r] = std::pow(R, a);
    } else {
      // A large R · a overflows to infinity, which CheckWeights then refuses; a negative a gives
      // weights that shrink towards 0 with distance.
      w[r] = std::exp(R * a);
    }
  }
  return w;
}

void CheckWeights(const TArray1D& weights) {
  double total = 0.0;
  for (std::size_t r = 0; r < weights.size(); ++r) {
    const double x = weights[r];
    // NaN also fails isfinite and is refused here, before the sign test.
    if (!std::isfinite(x))
      throw TessavoError("The weight of record " + std::to_string(r + 1) +
                         " is too large to compute: the weights were not changed.");
    if (x < 0.0)
      throw TessavoError("The weight of record " + std::to_string(r + 1) + " would be negative (" + Num(x) +
                         "): the weights were not changed.");
    total += x;
  }
  // An empty list or all zeros give total 0, and finite weights whose sum overflows give an
  // infinite total; both are refused.
  if (!(total > 0.0) || !std::isfinite(total))
    throw TessavoError("No record would have a weight above 0: the weights were not changed.");
}

TArray1S WeightsColumn(const TArray1D& weights, int recordCount) {
  // One text per record; a negative count gives none, and records past the end of weights keep an
  // empty text.
  TArray1S texts(static_cast<std::size_t>(std::max(recordCount, 0)));
  for (std::size_t r = 0; r < texts.size() && r < weights.size(); ++r) texts[r] = FormatFixed(weights[r], 3, 5);
  return texts;
}

}  // namespace tessavo
