/*
 * Turns a script table into a numeric data set and converts values between table units and
 * normalised units. BuildFromTable picks the used fields and marked rows, numbers the records in
 * row order and parses the cells into Values. Normalize then works each field as a contiguous
 * column through the logarithm, standardisation, tangent and unit steps, and records NORMSTAT as
 * it goes. TransformValue and InverseTransform replay or undo those same steps from the stored
 * statistics. The helpers in the anonymous namespace hold the step formulas that both directions
 * share.
 */
#include "core/model/dataset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/map.h"
#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/model/project.h"
#include "core/model/projpursuit.h"
#include "core/scene/scene.h"
#include "core/io/table.h"

namespace tessavo {

namespace {

// NORMSTAT rows.
enum : std::size_t { kRowRange = 0, kRowMoments = 1, kRowTangent = 2, kRowFinal = 3, kStatRows = 4 };

// The steps of the normalisation, shared by Normalize and TransformValue.
// Logarithm: ln(x - min + 1); NaN or -inf when x <= min - 1.
inline double LogStep(double x, double min) { return std::log(x - min + 1.0); }
// A zero deviation only centres the value instead of dividing by zero: x = 5, mean = 5, sd = 0
// gives 0.
inline double SigStep(double x, double mean, double sd) { return sd == 0 ? x - mean : (x - mean) / sd; }
// Maps [min, max] onto [-1, 1]: min = 2, max = 6, x = 4 gives 2·2/4 − 1 = 0. Equal bounds shift by
// max instead of dividing by zero.
inline double UnitStep(double x, double min, double max) {
  return min == max ? x - max : 2.0 * (x - min) / (max - min) - 1.0;
}

// Minimum and maximum of the values that are not missing.
void Range(const double* x, std::size_t n, double& lo, double& hi) {
  // Starting from the no-value bounds means a field with no present value keeps lo = 1e100 and hi
  // = −1e100, so lo > hi.
  lo = kNoMinimum;
  hi = kNoMaximum;
  for (std::size_t i = 0; i < n; ++i) {
    if (IsMissing(x[i])) continue;
    if (x[i] < lo) lo = x[i];
    if (x[i] > hi) hi = x[i];
  }
}

// Runs Step in place on each present value; missing values are skipped, so they stay missing
// through every step.
template <class Step>
void Apply(double* x, std::size_t n, Step step) {
  for (std::size_t i = 0; i < n; ++i)
    if (!IsMissing(x[i])) x[i] = step(x[i]);
}

// The four per-field flags, as booleans, choosing which steps NormalizeColumn applies.
struct TFieldSteps {
  bool Log, Sig, HypTan, Unit;
};

// Normalises one field held contiguously (n = RecordCount values) and gives
// its eight statistics in NORMSTAT order: low/high of rows 0..3.
void NormalizeColumn(double* x, std::size_t n, TFieldSteps steps, double low[kStatRows],
                     double high[kStatRows]) {
  // Row 0 is the raw range; its minimum is what the logarithm step here and in TransformValue
  // subtracts.
  Range(x, n, low[kRowRange], high[kRowRange]);
  if (steps.Log) {
    const double min = low[kRowRange];
    Apply(x, n, [min](double v) { return LogStep(v, min); });
  }
  // Both moments divide by the full record count, gaps included.
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!IsMissing(x[i])) sum += x[i];
  // Example: values 2 and 4 plus one gap give n = 3, mean 6/3 = 2, and sd = sqrt(((2−2)² +
  // (4−2)²)/3) ≈ 1.155.
  const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!IsMissing(x[i])) squares += (x[i] - mean) * (x[i] - mean);
  const double sd = n > 0 ? std::sqrt(squares / static_cast<double>(n)) : 0.0;
  // Row 1 keeps the mean in the high slot and the deviation in the low slot; TransformValue and
  // InverseTransform read them the same way round.
  high[kRowMoments] = mean;
  low[kRowMoments] = sd;
  if (steps.Sig) Apply(x, n, [mean, sd](double v) { return SigStep(v, mean, sd); });
  if (steps.HypTan) Apply(x, n, [](double v) { return std::tanh(v); });
  // Row 2 is taken even when the tangent step is off, so the unit step always scales by the range
  // that its input actually has.
  Range(x, n, low[kRowTangent], high[kRowTangent]);
  if (steps.Unit) {
    const double min = low[kRowTangent], max = high[kRowTangent];
    Apply(x, n, [min, max](double v) { return UnitStep(v, min, max); });
  }
  Range(x, n, low[kRowFinal], high[kRowFinal]);
}

// A table index or field outside the script's flag lists reads as 0, so a list shorter than the
// table counts as unset.
inline std::uint8_t FlagAt(const TArray2B& list, int table, std::size_t field) {
  if (table < 0 || static_cast<std::size_t>(table) >= list.size()) return 0;
  const TArray1B& row = list[static_cast<std::size_t>(table)];
  return field < row.size() ? row[field] : 0;
}

// Cell (r, f) of the table; a cell past the end of a short row is empty.
inline std::string_view CellAt(const TEDataSet& t, std::size_t r, std::size_t f) {
  if (r >= t.Cells.size() || f >= t.Cells[r].size()) return {};
  return t.Cells[r][f];
}

// The row's Marked entry decides; a row past the marks list, or with an empty mark, is not taken.
inline bool RowMarked(const TEDataSet& t, std::size_t r) {
  return r < t.Marks.size() && !t.Marks[r].empty() && t.Marks[r][TPointMark::Marked] != 0;
}

}  // namespace

TData::TData() = default;

TData::~TData() {
  // Maps first: their scene objects point at the additional solids.
  while (!Maps.empty()) DeleteMap(0);
  Objects.clear();
  PursuitResults.clear();
}

bool TData::BuildFromTable(TBuildReport* report) {
  if (!Table || !Script) return false;
  const TEDataSet& t = *Table;
  // The flags of the data set's own table (normally the script's current one).
  const int ti = Script->IndexOfTable(Table);
  // IndexOfTable below 0 means the table is not in the script; that case and an empty table answer
  // false before anything changes.
  if (ti < 0 || t.FieldCount <= 0 || t.RowCount <= 0) return false;

  const std::size_t tableFields = static_cast<std::size_t>(t.FieldCount);
  TArray1B use(tableFields, 0);
  std::vector<std::size_t> cols;  // table field of each data field
  // cols maps data field k to table field cols[k]: use flags 1, 0, 1 give cols {0, 2} and dim 2.
  for (std::size_t j = 0; j < tableFields; ++j) {
    use[j] = FlagAt(Script->UseFlags, ti, j) != 0 ? 1 : 0;
    if (use[j]) cols.push_back(j);
  }
  const std::size_t dim = cols.size();
  if (dim == 0) return false;

  // Which rows give records, and the record number of each.
  // A row without a mark is never taken, so rows past the marks need no look.
  const std::size_t rows = std::min(static_cast<std::size_t>(t.RowCount), t.Marks.size());
  const bool excludeGaps = ExcludeGaps != 0;
  std::vector<std::int32_t> record(rows, -1);
  // Each row writes only its own slot, so the chunks share no writes. The numbering has to run in
  // order, so it is left to the serial loop below.
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      bool take = RowMarked(t, r);
      if (take && excludeGaps)
        for (std::size_t c : cols)
          if (CellAt(t, r, c).empty()) {
            take = false;
            break;
          }
      record[r] = take ? 0 : -1;
    }
  }, 4096);
  std::int32_t n = 0;
  // Turns the 0 markers into consecutive record numbers in row order: markers 0, −1, 0, 0 become
  // 0, −1, 1, 2, giving n = 3.
  for (std::size_t r = 0; r < rows; ++r)
    if (record[r] == 0) record[r] = n++;
  if (n == 0) return false;  // nothing to normalise

  TArray2D values(static_cast<std::size_t>(n));
  TArray1I recordRows(static_cast<std::size_t>(n));
  // One slot per record lets the parallel chunks record failures without sharing. They are
  // reported afterwards on the calling thread, in record order.
  std::vector<std::int32_t> failedField(static_cast<std::size_t>(n), -1);
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      if (record[r] < 0) continue;
      const std::size_t i = static_cast<std::size_t>(record[r]);
      TArray1D& v = values[i];
      // Filled with zeros first, so the fields after a cell that does not convert stay 0.
      v.assign(dim, 0.0);
      recordRows[i] = static_cast<std::int32_t>(r);
      for (std::size_t k = 0; k < dim; ++k) {
        const std::string_view cell = CellAt(t, r, cols[k]);
        if (cell.empty()) {
          v[k] = MissingValue();
          continue;
        }
        const std::optional<double> x = ParseDouble(cell);
        if (!x) {  // the record ends here; its later fields stay 0
          failedField[i] = static_cast<std::int32_t>(cols[k]);
          break;
        }
        v[k] = *x;
      }
    }
  }, 1024);

  // The data set is first written here, so every earlier false answer leaves it untouched.
  UseFlags = std::move(use);
  Dimension = static_cast<std::int32_t>(dim);
  RecordCount = n;
  Values = std::move(values);
  RecordRows = std::move(recordRows);
  FieldNames.assign(dim, std::string());
  LogFlags.assign(dim, 0);
  HypTanFlags.assign(dim, 0);
  UnitIntFlags.assign(dim, 0);
  SigFlags.assign(dim, 0);
  for (std::size_t k = 0; k < dim; ++k) {
    const std::size_t j = cols[k];
    if (j < t.FieldNames.size()) FieldNames[k] = t.FieldNames[j];
    LogFlags[k] = FlagAt(Script->LogFlags, ti, j);
    HypTanFlags[k] = FlagAt(Script->HypTanFlags, ti, j);
    UnitIntFlags[k] = FlagAt(Script->UnitIntFlags, ti, j);
    SigFlags[k] = FlagAt(Script->SigFlags, ti, j);
  }
  // Statistics are reset to zeros of the new dimension; Normalize fills them.
  NormStatLow.assign(kStatRows, TArray1D(dim, 0.0));
  NormStatHigh.assign(kStatRows, TArray1D(dim, 0.0));

  if (report)
    for (std::size_t i = 0; i < failedField.size(); ++i)
      if (failedField[i] >= 0) report->CellNotConverted(RecordRows[i], failedField[i]);
  return true;
}

void TData::Normalize() {
  const std::size_t dim = Dimension > 0 ? static_cast<std::size_t>(Dimension) : 0;
  const std::size_t n = RecordCount > 0 ? static_cast<std::size_t>(RecordCount) : 0;
  bool fits = Values.size() == n && LogFlags.size() == dim && HypTanFlags.size() == dim &&
              UnitIntFlags.size() == dim && SigFlags.size() == dim;
  for (std::size_t i = 0; fits && i < n; ++i) fits = Values[i].size() == dim;
  // The check runs before anything is written, so a mismatch throws with Values and NORMSTAT
  // unchanged.
  if (!fits) throw TessavoError("The data set's values do not match its field and record counts");

  NormStatLow.assign(kStatRows, TArray1D(dim, 0.0));
  NormStatHigh.assign(kStatRows, TArray1D(dim, 0.0));
  if (dim == 0) return;

  // Each field is worked on as one contiguous column; fields go in parallel,
  // and within a field every sum runs in record order.
  std::vector<double> columns(dim * n);
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i)
      for (std::size_t k = 0; k < dim; ++k) columns[k * n + i] = Values[i][k];
  }, 8192);
  // For fewer than 65536 values in all (for example 1000 records × 10 fields), dim is passed as
  // ParallelFor's last argument, otherwise 1.
  const std::size_t fieldsPerThread = n * dim < (1u << 16) ? dim : 1;
  ParallelFor(dim, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      const TFieldSteps steps{LogFlags[k] != 0, SigFlags[k] != 0, HypTanFlags[k] != 0, UnitIntFlags[k] != 0};
      double low[kStatRows], high[kStatRows];
      NormalizeColumn(columns.data() + k * n, n, steps, low, high);
      // Each field writes only column k of NORMSTAT, so the parallel writes do not overlap.
      for (std::size_t s = 0; s < kStatRows; ++s) {
        NormStatLow[s][k] = low[s];
        NormStatHigh[s][k] = high[s];
      }
    }
  }, fieldsPerThread);
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i)
      for (std::size_t k = 0; k < dim; ++k) Values[i][k] = columns[k * n + i];
  }, 8192);
}

// Besides the range of f, checks that every flag list and all four NORMSTAT rows reach field f,
// because TransformValue and InverseTransform index them without further checks.
void TData::CheckField(int f) const {
  const std::size_t k = static_cast<std::size_t>(f);
  bool ok = f >= 0 && f < Dimension && NormStatLow.size() >= kStatRows && NormStatHigh.size() >= kStatRows &&
            k < LogFlags.size() && k < HypTanFlags.size() && k < UnitIntFlags.size() && k < SigFlags.size();
  for (std::size_t s = 0; ok && s < kStatRows; ++s) ok = k < NormStatLow[s].size() && k < NormStatHigh[s].size();
  if (!ok) throw TessavoError("The data set has no field " + std::to_string(f));
}

double TData::TransformValue(int f, double x) const {
  CheckField(f);
  if (IsMissing(x)) return x;
  const std::size_t k = static_cast<std::size_t>(f);
  if (LogFlags[k]) {
    x = LogStep(x, NormStatLow[kRowRange][k]);
    if (!std::isfinite(x)) return MissingValue();  // at or below min - 1
  }
  // Reads the mean from the high slot and the deviation from the low slot of row 1.
  if (SigFlags[k]) x = SigStep(x, NormStatHigh[kRowMoments][k], NormStatLow[kRowMoments][k]);
  if (HypTanFlags[k]) x = std::tanh(x);
  if (UnitIntFlags[k]) x = UnitStep(x, NormStatLow[kRowTangent][k], NormStatHigh[kRowTangent][k]);
  return x;
}

double TData::InverseTransform(int f, double y) const {
  CheckField(f);
  if (IsMissing(y)) return y;
  const std::size_t k = static_cast<std::size_t>(f);
  // Undoes the steps in reverse order: unit scaling, tangent, standardisation, then logarithm.
  // With lo = −0.5 and hi = 0.5, y = 0 gives 1·1/2 − 0.5 = 0.
  if (UnitIntFlags[k]) {
    const double lo = NormStatLow[kRowTangent][k], hi = NormStatHigh[kRowTangent][k];
    y = (hi - lo) * (y + 1.0) / 2.0 + lo;
  }
  if (HypTanFlags[k]) {
    // Clamping keeps atanh finite; an argument at or beyond ±1 comes back as about ±7.25.
    if (y <= -1.0) y = -0.999999;
    if (y >= 1.0) y = 0.999999;
    y = std::atanh(y);
  }
  if (SigFlags[k]) y = y * NormStatLow[kRowMoments][k] + NormStatHigh[kRowMoments][k];
  // Inverse of ln(x − min + 1).
  if (LogFlags[k]) y = std::exp(y) + NormStatLow[kRowRange][k] - 1.0;
  return y;
}

TMap& TData::AddMap(const std::string& name) {
  // The count taken before the push is exactly the index the new map gets.
  CurrentMap = MapCount();
  auto map = std::make_unique<TMap>();
  map->Data = this;
  map->Name = name;
  map->CurrentLayer = 0;
  map->Axes = {0, 1, 2};
  map->Projector = kProjectorProject;
  map->Stop = 1;
  map->Eps = kDefaultMapEps;
  map->MaxNumIter = kDefaultMaxNumIter;
  map->RecreateView();
  Maps.push_back(std::move(map));
  return *Maps.back();
}

bool TData::DeleteMap(int i) {
  if (i < 0 || i >= MapCount()) return false;
  // erase frees the map through its unique_ptr. CurrentMap is only clamped, not shifted: with maps
  // 0..2 and current 1, deleting map 0 leaves CurrentMap 1, which now names the former map 2.
  Maps.erase(Maps.begin() + i);
  if (CurrentMap > MapCount() - 1) CurrentMap = MapCount() - 1;
  return true;
}

}  // namespace tessavo
