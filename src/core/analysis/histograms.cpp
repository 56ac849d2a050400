/*
 * Turns table cells into per-field histograms, optionally split by class, and answers probability
 * lookups from them. FieldBins is the shared first step: it trims and parses one field's cells in
 * parallel, throws at the first non-numeric cell in row order, finds the field's range and gives
 * each row a bin or -1. Histograms and ClassHistograms add those bins into Counts, with the
 * classes taken from the fill colour of each row's mark. Callers normalise with the Normalize
 * functions before calling the Probability functions, which find a bin again from the stored
 * Ranges. TopValues, NodeHitCounts and Correlation are small helpers on value arrays.
 */
#include "core/analysis/histograms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/analysis/clustering.h"
#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/grids/projecting.h"
#include "core/io/table.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// The range stored for a field with no counted value: min above max, so the field reads as empty.
constexpr double kEmptyMin = 1e100;
constexpr double kEmptyMax = -1e100;

// Strips every byte at or below a space from both ends, so a cell of blanks or control characters
// counts as empty.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The bins of one field's cells: bins[r] is the bin of row r, or -1 when the
// row does not count. min and max get the field's range (the empty range
// when no cell counts). With oneBinWhenFlat, a field of zero width has every
// counted row in bin 0. Throws TessavoError at the first cell that is not a
// number.
void FieldBins(const TEDataSet& Table, std::size_t field, int NBins, double& min, double& max, TArray1I& bins,
               bool oneBinWhenFlat = false) {
  const std::size_t rows = Table.Cells.size();
  // One value and one state per row, so each parallel chunk writes only its own rows; the error is
  // raised afterwards, outside the parallel pass.
  std::vector<double> values(rows, 0.0);
  std::vector<char> state(rows, 0);  // 0 empty, 1 number, 2 not a number
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      // A row too short to hold the field counts as empty.
      if (field >= Table.Cells.RowSize(r)) continue;
      const std::string_view text = TrimBlanks(Table.Cells.Cell(r, field));
      if (text.empty()) continue;
      const std::optional<double> v = ParseDouble(text);
      if (!v) {
        state[r] = 2;
        continue;
      }
      values[r] = *v;
      state[r] = 1;
    }
  }, 1024);
  // Searching the states in row order reports the lowest bad row, whatever order the threads ran
  // in.
  const auto bad = std::find(state.begin(), state.end(), 2);
  if (bad != state.end()) {
    const std::size_t r = static_cast<std::size_t>(bad - state.begin());
    const std::string name = field < Table.FieldNames.size() ? Table.FieldNames[field] : std::to_string(field + 1);
    throw TessavoError("\"" + Table.Cells[r][field].str() + "\" is not a number (field " + name + ", row " +
                       std::to_string(r + 1) + ").");
  }
  // Starting from the infinities leaves lo > hi after the loop exactly when no cell held a number.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t r = 0; r < rows; ++r) {
    if (state[r] != 1) continue;
    lo = std::min(lo, values[r]);
    hi = std::max(hi, values[r]);
  }
  if (lo > hi) {
    min = kEmptyMin;
    max = kEmptyMax;
  } else {
    min = lo;
    max = hi;
  }
  bins.assign(rows, -1);
  // Without bins or numbers, every row keeps -1, but min and max are already set.
  if (NBins <= 0 || lo > hi) return;
  // For example min 2, max 10 and NBins 4 give width 2; the value 10 gives q = 4, which
  // HistogramBin clamps to bin 3.
  const double width = (max - min) / NBins;
  // All values are equal here: only FieldRowBars asks for bin 0, so Histograms leaves such a
  // field's counts at zero.
  if (width == 0.0 && !oneBinWhenFlat) return;
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r)
      if (state[r] == 1) bins[r] = width == 0.0 ? 0 : HistogramBin(values[r], min, width, NBins);
  }, 4096);
}

// Class number of every table row by the fill colour of its mark; -1 for a
// row without a mark.
TArray1I RowClasses(const TArray2I& Marks, std::size_t rows, TArray1I& classList) {
  // A row's class is the position of its fill colour in classList.
  classList = ClassList(Marks);
  std::unordered_map<std::int32_t, int> classOf;
  for (std::size_t c = 0; c < classList.size(); ++c) classOf.emplace(classList[c], static_cast<int>(c));
  TArray1I result(rows, -1);
  for (std::size_t r = 0; r < rows && r < Marks.size(); ++r)
    if (Marks[r].size() > static_cast<std::size_t>(TPointMark::FillColor))
      result[r] = classOf[Marks[r][TPointMark::FillColor]];
  return result;
}

// Maps record r through RecordRows to a table row and then to that row's class; -1 when either
// index is out of range or negative.
int ClassOfRecord(const TArray1I& RecordRows, const TArray1I& rowClass, std::size_t r) {
  if (r >= RecordRows.size()) return -1;
  const std::int32_t row = RecordRows[r];
  if (row < 0 || static_cast<std::size_t>(row) >= rowClass.size()) return -1;
  return rowClass[static_cast<std::size_t>(row)];
}

// Divides the column of counts read by at(bin) by its rounded total.
template <class At>
void NormalizeColumn(std::size_t bins, At at) {
  double total = 0.0;
  // The total sums rounded counts, so weights like 1 and 3 give a total of 4 and the fractions
  // 0.25 and 0.75. A zero total makes the column all zero.
  for (std::size_t b = 0; b < bins; ++b) total += RoundHalfEven(at(b));
  for (std::size_t b = 0; b < bins; ++b) at(b) = total == 0.0 ? 0.0 : at(b) / total;
}

// Puts Value's bin in bin when one can be found and returns 0. Otherwise bin stays -1 and the
// return value is the fallback probability: 0 for a missing field, range or bin count, and 1 for a
// range of zero width.
double LookUp(const TArray2D& Ranges, int Field, std::size_t bins, double Value, int& bin) {
  bin = -1;
  if (Field < 0 || static_cast<std::size_t>(Field) >= Ranges.size() || Ranges[Field].size() < 2) return 0.0;
  const double min = Ranges[Field][0], max = Ranges[Field][1];
  if (bins == 0) return 0.0;
  const double width = (max - min) / static_cast<double>(bins);
  if (width == 0.0) return 1.0;
  bin = HistogramBin(Value, min, width, static_cast<int>(bins));
  return 0.0;
}

}  // namespace

// For Min 0, Width 0.5 and NBins 4, the value 1.3 gives q = 2.6 and bin 2. The value 2.0 gives q =
// 4, clamped to bin 3, so the range maximum lands in the last bin.
int HistogramBin(double Value, double Min, double Width, int NBins) {
  if (NBins <= 0) return -1;
  const double q = (Value - Min) / Width;
  if (!(q >= 0.0)) return -1;  // below the range, or not a number
  if (q >= static_cast<double>(NBins)) return NBins - 1;
  return static_cast<int>(q);
}

// Gives the bin of every row for one field. A non-numeric or unknown field keeps the empty range
// with every row at -1, and a flat field puts every counted row in bin 0.
void FieldRowBars(const TEDataSet& Table, int Field, int NBins, double& Min, double& Max, TArray1I& Bars) {
  Min = kEmptyMin;
  Max = kEmptyMax;
  Bars.assign(Table.Cells.size(), -1);
  if (!IsNumericField(Table, Field)) return;
  FieldBins(Table, static_cast<std::size_t>(Field), NBins, Min, Max, Bars, true);
}

TArray1I RowClassNumbers(const TEDataSet& Table, TArray1I& ClassList) {
  return RowClasses(Table.Marks, Table.Cells.size(), ClassList);
}

bool IsNumericField(const TEDataSet& Table, int Field) {
  return Field >= 0 && static_cast<std::size_t>(Field) < Table.FieldTypes.size() &&
         IsNumericFieldType(Table.FieldTypes[static_cast<std::size_t>(Field)]);
}

// Non-numeric fields keep the empty range and zero counts; a negative NBins is treated as zero
// bins.
void Histograms(const TEDataSet& Table, TArray2D& Ranges, TArray2D& Counts, int NBins) {
  const std::size_t fields = Table.FieldTypes.size();
  const std::size_t bins = static_cast<std::size_t>(std::max(NBins, 0));
  Ranges.assign(fields, TArray1D{kEmptyMin, kEmptyMax});
  Counts.assign(fields, TArray1D(bins, 0.0));
  TArray1I rowBins;
  for (std::size_t f = 0; f < fields; ++f) {
    if (!IsNumericFieldType(Table.FieldTypes[f])) continue;
    FieldBins(Table, f, NBins, Ranges[f][0], Ranges[f][1], rowBins);
    for (std::int32_t b : rowBins)
      if (b >= 0) Counts[f][static_cast<std::size_t>(b)] += 1.0;
  }
}

// Counts are laid out as [field][bin][class]; a row counts only when it has both a bin and a mark.
void ClassHistograms(const TEDataSet& Table, TArray2D& Ranges, TArray3D& Counts, TArray1I& ClassList, int NBins) {
  const std::size_t fields = Table.FieldTypes.size();
  const std::size_t bins = static_cast<std::size_t>(std::max(NBins, 0));
  const TArray1I rowClass = RowClasses(Table.Marks, Table.Cells.size(), ClassList);
  Ranges.assign(fields, TArray1D{kEmptyMin, kEmptyMax});
  Counts.assign(fields, TArray2D(bins, TArray1D(ClassList.size(), 0.0)));
  TArray1I rowBins;
  for (std::size_t f = 0; f < fields; ++f) {
    if (!IsNumericFieldType(Table.FieldTypes[f])) continue;
    FieldBins(Table, f, NBins, Ranges[f][0], Ranges[f][1], rowBins);
    for (std::size_t r = 0; r < rowBins.size(); ++r)
      if (rowBins[r] >= 0 && rowClass[r] >= 0)
        Counts[f][static_cast<std::size_t>(rowBins[r])][static_cast<std::size_t>(rowClass[r])] += 1.0;
  }
}

void NormalizeHistograms(TArray2D& Counts) {
  for (TArray1D& field : Counts) NormalizeColumn(field.size(), [&](std::size_t b) -> double& { return field[b]; });
}

// Each class is normalised over the bins on its own, so each non-empty class column sums to 1; the
// class count is taken from the widest bin row.
void NormalizeClassHistograms(TArray3D& Counts) {
  for (TArray2D& field : Counts) {
    std::size_t classes = 0;
    for (const TArray1D& bin : field) classes = std::max(classes, bin.size());
    for (std::size_t c = 0; c < classes; ++c) {
      // A short bin row has no entry for this class: it counts 0.
      double dummy = 0.0;
      NormalizeColumn(field.size(), [&](std::size_t b) -> double& {
        // The dummy entry is reset before every access, so a missing entry reads as 0 and anything
        // written to it is lost.
        dummy = 0.0;
        return c < field[b].size() ? field[b][c] : dummy;
      });
    }
  }
}

// A value below the field's minimum gets bin -1 and the fallback 0; a value above the maximum
// falls into the last bin.
double HistogramProbability(const TArray2D& Ranges, const TArray2D& Counts, int Field, double Value) {
  if (Field < 0 || static_cast<std::size_t>(Field) >= Counts.size()) return 0.0;
  const TArray1D& counts = Counts[static_cast<std::size_t>(Field)];
  int bin = -1;
  const double flat = LookUp(Ranges, Field, counts.size(), Value, bin);
  return bin < 0 ? flat : counts[static_cast<std::size_t>(bin)];
}

double ClassHistogramProbability(const TArray2D& Ranges, const TArray3D& Counts, int Field, double Value, int Class) {
  if (Field < 0 || static_cast<std::size_t>(Field) >= Counts.size()) return 0.0;
  const TArray2D& counts = Counts[static_cast<std::size_t>(Field)];
  int bin = -1;
  const double flat = LookUp(Ranges, Field, counts.size(), Value, bin);
  if (bin < 0) return flat;
  const TArray1D& classes = counts[static_cast<std::size_t>(bin)];
  return Class >= 0 && static_cast<std::size_t>(Class) < classes.size() ? classes[static_cast<std::size_t>(Class)] : 0.0;
}

// Bins the Euclidean distance from one record to every record, itself included at distance 0, with
// each record's class found through RecordRows. With zero bins or zero width the range is still
// set but the counts stay zero.
void ClassDistanceHistogram(const TEDataSet& Table, const TArray2D& Values, const TArray1I& RecordRows,
                            TArray2D& Ranges, TArray3D& Counts, TArray1I& ClassList, int NBins, int Record) {
  const TArray1I rowClass = RowClasses(Table.Marks, Table.Marks.size(), ClassList);
  const std::size_t bins = static_cast<std::size_t>(std::max(NBins, 0));
  Ranges.assign(1, TArray1D{kEmptyMin, kEmptyMax});
  Counts.assign(1, TArray2D(bins, TArray1D(ClassList.size(), 0.0)));
  if (Record < 0 || static_cast<std::size_t>(Record) >= Values.size()) return;
  const TArray1D& x = Values[static_cast<std::size_t>(Record)];
  std::vector<double> d(Values.size());
  ParallelFor(Values.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) d[r] = std::sqrt(SqrDistance(Values[r], x));
  }, 1024);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (double v : d) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (lo > hi) return;
  Ranges[0] = {lo, hi};
  if (bins == 0) return;
  const double width = (hi - lo) / NBins;
  if (width == 0.0) return;
  for (std::size_t r = 0; r < d.size(); ++r) {
    const int bin = HistogramBin(d[r], lo, width, NBins);
    const int cls = ClassOfRecord(RecordRows, rowClass, r);
    if (bin >= 0 && cls >= 0) Counts[0][static_cast<std::size_t>(bin)][static_cast<std::size_t>(cls)] += 1.0;
  }
}

// Indices always has K slots, with -1 beyond the number of values. Largest of {3, NaN, 5, 3} with
// K 3 gives 2, 0, 3: NaN goes last, and the stable sort keeps tied values in position order.
void TopValues(const TArray1D& Values, int K, bool Smallest, TArray1I& Indices) {
  Indices.assign(static_cast<std::size_t>(std::max(K, 0)), -1);
  if (K <= 0) return;
  std::vector<std::int32_t> order(Values.size());
  std::iota(order.begin(), order.end(), 0);
  // Numbers first, the most extreme first; ties and the rest in position order.
  auto before = [&](std::int32_t a, std::int32_t b) {
    const double x = Values[static_cast<std::size_t>(a)], y = Values[static_cast<std::size_t>(b)];
    if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
    return Smallest ? x < y : x > y;
  };
  const std::size_t take = std::min(order.size(), static_cast<std::size_t>(K));
  std::stable_sort(order.begin(), order.end(), before);
  std::copy_n(order.begin(), take, Indices.begin());
}

// Counts keeps its size; a nearest node outside it is not counted.
void NodeHitCounts(const TNetGrid& Grid, const TArray2D& Data, TArray1D& Counts) {
  std::fill(Counts.begin(), Counts.end(), 0.0);
  TArray1I nearest;
  NearestNodes(Grid, Data, nearest);
  for (std::int32_t n : nearest)
    if (n >= 0 && static_cast<std::size_t>(n) < Counts.size()) Counts[static_cast<std::size_t>(n)] += 1.0;
}

// Only the common length of the two arrays is used.
double Correlation(const TArray1D& X, const TArray1D& Y) {
  return Correlation(X.data(), Y.data(), std::min(X.size(), Y.size()));
}

// Pearson correlation from two passes, first the means and then the centred sums; returns 0 with
// no values or when either side has zero variance.
double Correlation(const double* X, const double* Y, std::size_t n) {
  if (n == 0) return 0.0;
  double mx = 0.0, my = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    mx += X[i];
    my += Y[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = X[i] - mx, dy = Y[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  if (sxx == 0.0 || syy == 0.0) return 0.0;
  return sxy / std::sqrt(sxx * syy);
}

}  // namespace tessavo
