// The numbers of the statistics window: per-field and overall statistics of
// a data set's normalised values, the distances between its records (two
// types, compared by their correlation and written to the text file "dist"),
// the correlations of its fields, the share of spread explained by each
// principal component, the bars of the field and distance histograms and the
// records behind a bar, and how usual each value of one record is. The
// window shows the texts made here and computes nothing itself.
//
// Missing values: every statistic is taken over the present values. A field
// without any present value has no mean; its texts are empty. Distances skip
// the components missing in either record (SqrDistance, CityBlockDistance).
// A correlation is taken over the records where both fields are present and
// is empty when either field is constant there (judged by the values) or
// fewer than two such records exist.
//
// Number texts: w:d is FormatFixed(x, d, w) (core/numtext.h).
//
// Threading: call from one thread at a time; the per-field, per-pair and
// per-record work runs on all cores and gives the same results as a serial
// pass, whatever the number of threads. Throws TessavoError where stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/scene/wincolor.h"

namespace tessavo {

class TData;
class TEDataSet;
class ComponentPrompt;

// A digest of what the statistics of a data set are computed from (its
// values, record rows, field names and weights): results kept with a data
// set are stale when it changes. On all cores, the same on any thread count.
std::uint64_t StatisticsDigest(const TData& data);

// ---- "Common" ----

struct TFieldStat {
  int Count = 0;  // present values
  double Min = 0, Max = 0, Mean = 0, Sd = 0;
  int MinRecord = -1, MaxRecord = -1;  // first record holding the minimum, the maximum
  int NearMeanRecord = -1;             // first record nearest to the mean
  int WithinSd = 0;                    // values with |x - mean| < sd
};

struct TCommonStat {
  std::vector<TFieldStat> Fields;
  TArray1D Means;         // [field]; missing for a field without values
  double Spread = 0;      // sqrt(mean over records of SqrDistance(x, Means))
  int WithinSpread = 0;   // records with SqrDistance(x, Means) < Spread^2
  int CentralRecord = -1; // first record nearest to Means
  int Records = 0;
};

// Statistics of every field (the first `fields` entries of each record).
TCommonStat CommonStatistics(const TArray2D& values, int fields);

// Columns of the "Common" grid; the last one holds the number of present
// values of each field.
inline constexpr int kCommonColumns = 10;
// The "Common" grid: rows 0 and 1 headers, row f + 2 field f; without
// statistics (nullptr) only the headers, field numbers and names. A field
// without values shows empty cells. Needs data.InverseTransform, which may
// throw TessavoError.
TArray2S CommonGridTexts(const TData& data, const TCommonStat* stat);

// ---- "Distances" ----

enum TDistanceType { dtEuclidean = 0, dtCityBlock = 1, dtNone = -1 };
// The item of the distance boxes ("Euclidean", "L1"), or dtNone for a typed
// text that is neither.
TDistanceType DistanceTypeOf(const std::string& item);

// The distances of every record pair i < j in pair order (i ascending, then
// j ascending; R(R-1)/2 entries, scipy's condensed order). The storage is
// left uninitialised until the threads that compute it write it, so a large
// matrix is first touched on all cores.
// Gives back the storage of a distance list.
struct TPairRelease {
  std::size_t Bytes = 0;  // of mapped pages, or 0 for the heap
  void operator()(double* p) const;
};

class TPairDistances {
public:
  TPairDistances() = default;
  // With `populate`, a large list has its pages put in place by the system
  // in one go, which costs less than a fault on the first write to each page
  // when one thread writes them all; threads writing a list side by side
  // fault its pages in side by side instead.
  explicit TPairDistances(std::size_t count, bool populate = false);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double operator[](std::size_t k) const { return d_[k]; }
  double* data() { return d_.get(); }
  const double* data() const { return d_.get(); }

private:
  std::unique_ptr<double[], TPairRelease> d_;
  std::size_t size_ = 0;
};

// The square root of SqrDistance or the CityBlockDistance of every pair.
// Throws TessavoError, before anything is allocated, when the matrix would
// take more than half the physical memory; dtNone gives an empty list.
TPairDistances PairDistances(const TArray2D& values, TDistanceType type);
// Position of pair (i, j), i < j, of n records in that list.
inline std::size_t PairIndex(std::size_t n, std::size_t i, std::size_t j) {
  return i * n - i * (i + 1) / 2 + (j - i - 1);
}

// The text of cell (row, col) of the "Distances" grid of n records: row 0
// and column 0 the record's table row counted from 0, column i + 1, row
// j + 1 the distance of pair i < j as 8:6; the rest empty.
std::string DistanceCellText(const TPairDistances& distances, const TArray1I& recordRows, std::size_t n, int row,
                             int col);

// "Compare": the correlation of the two distance types over all record pairs
// and the text of the file "dist" (one line per pair in pair order: both
// distances in the default real form, a blank between, CR LF).
struct TDistanceComparison {
  double Correlation = 0;
  std::string FileText;
};
TDistanceComparison CompareDistances(const TArray2D& values, TDistanceType first, TDistanceType second);
// "Corr.coeff = " and r as 5:3.
std::string ComparisonText(double correlation);
// Compares and writes the file "dist" atomically in folder (the current
// directory when empty); returns the correlation. Throws TessavoError when
// the file cannot be written (the old file then stays).
double WriteDistanceComparison(const TArray2D& values, TDistanceType first, TDistanceType second,
                               const std::string& folder);

// Names and colours of the distances between additional objects: the grid
// of n objects gets the names as headers and, for each pair i < j of
// spheres, the distance of their centres (each coordinate mapped into data
// space with TransformValue) as 8:6 in column i + 1, row j + 1.
TArray2S ObjectDistanceTexts(const TData& data, TDistanceType type);

// ---- "Correlations" ----

// D x D correlations of the fields over the complete records: a record with
// a gap in any of the fields (or shorter than fields) is left out of every
// pair. Missing where the cell stays empty (the diagonal, a field constant
// over those records, fewer than two of them). Symmetric. used (when given)
// receives the number of complete records.
TArray2D FieldCorrelations(const TArray2D& values, int fields, std::size_t* used = nullptr);
// The window's note on the records the correlations were taken over: "" when
// every record was used, else "N of M records used: the others have a gap".
std::string CorrelationRecordsText(std::size_t used, std::size_t records);
// The grid: field names in row 0 and column 0, r as 8:6 in column j + 1,
// row i + 1 for i < j; the rest empty.
TArray2S CorrelationGridTexts(const TArray1S& names, const TArray2D& correlations);
// The font colour of a correlation r: grey below 0.2 in absolute value,
// kGridOwnColor from 0.2 to 0.4, green above 0.4, blue above 0.6, red above
// 0.8.
inline constexpr std::int32_t kGridOwnColor = -1;
std::int32_t CorrelationColor(double r);

// ---- "PCA" ----

struct TComponentShares {
  int Count = 0;       // components computed, or kComponentsAbandoned
  TArray2D Loadings;   // [component][field], unit length
  TArray1I Rank;       // [field] place by |loading| on component 0 (1 = largest; ties in field order)
  TArray1D Shares;     // [component] (sd of the positions / spread)^2
  TArray1D Totals;     // [component] running sum of the shares
  double Milliseconds = 0;  // the computing only: time spent waiting on the prompt is left out
  int Asked = 0;            // the count asked for (the prompt's last count, or the user's count above the fields)
};
// The line telling how many components a run computed: "" when it computed
// the count asked for, else why it computed fewer.
std::string ComponentCountText(const TComponentShares& shares, int fields);
// Principal components of values (count as PrincipalComponents takes it,
// kAskComponentCount asking through prompt) at full accuracy, whatever
// NumericAccuracy says (restored afterwards). A field with gaps is centred
// on the mean of its present values. spread is the Common spread; 0 gives
// shares of 0.
TComponentShares ComponentShares(const TArray2D& values, const TArray1D& weights, double spread, int count,
                                 ComponentPrompt* prompt = nullptr);
// Place of every field by |loading| in descending order (1 = largest);
// equal values keep field order.
TArray1I LoadingRanks(const TArray1D& loading);
// The "PCA" grid: D + 3 rows, K + 3 columns (2 when abandoned). Row 0 "N",
// "No", "Field", 1..K; rows 1, 2 "Dispers", "Overall" with the shares and
// their running totals; row f + 3 the field's number, rank, name and
// loadings, all numbers 8:6.
TArray2S ComponentGridTexts(const TArray1S& names, const TComponentShares& shares);
// The font colour of a first-component loading of a field ranked q of d
// fields: red for 1, green for 2, blue up to d div 3, else kGridOwnColor.
std::int32_t LoadingColor(int rank, int fields);

// ---- histogram bars ----

// Bars of a chart: bar b stands at Centres[b]; one series per class (or one
// blue series when unified) with its colour and heights. A constant field
// (zero width) has one bar at its value holding every value.
struct TBarChart {
  bool Numeric = true;  // false: a field that is not numeric (nothing drawn)
  TArray1D Centres;
  TArray2D Heights;  // [series][bar]
  TArray1I Colors;   // [series] 0x00BBGGRR
  double Min = 0, Width = 0;
  int Bins = 0;
};
inline constexpr TColor kUnifiedBarColor = clBlue;
// The label of a bar on a chart's axis: its centre with 4 significant
// digits (the spreadsheet copy keeps the full value).
std::string BarLabel(double centre);

// The histogram of table field `field` with nbins bins, overall (unified)
// or per class of the rows' fill colours. Throws TessavoError for a cell
// that is not a number.
TBarChart FieldBars(const TEDataSet& table, int field, int nbins, bool unified);
// The records (positions in the data set, in table row order) behind bar
// `bar` of series `series` of that chart: the rows counted in that bar,
// of the series' colour unless unified, that are records of the data set.
TArray1I FieldBarRecords(const TEDataSet& table, const TArray1I& recordRows, int field, int nbins, bool unified,
                         std::int32_t seriesColor, int bar);

// The distribution, per class, of the distances from record `record` to all
// records (ClassDistanceHistogram) with nbins bins; all distances equal give
// one bar.
TBarChart DistanceBars(const TEDataSet& table, const TArray2D& values, const TArray1I& recordRows, int record,
                       int nbins);
// Every record (any class) whose distance from `record` falls in bar `bar`.
TArray1I DistanceBarRecords(const TArray2D& values, int record, const TBarChart& chart, int bar);

// ---- "Objects" ----

// How usual each value of table row `row` is: one row per data-set field
// (found in the table by name) after the header "Probabl.", "Prob.val.",
// "Prob.class.", "Prob.class.val.": the fields by ascending count of their
// value's bin overall (columns 0, 1) and in the row's class (columns 2, 3),
// counts rounded, right-aligned in 6; an empty cell or a field the table
// lacks counts -1.
TArray2S RecordRarityTexts(const TEDataSet& table, const TArray1S& fieldNames, int row, const TArray2D& ranges,
                           const TArray2D& counts, const TArray2D& classRanges, const TArray3D& classCounts,
                           const TArray1I& classList);

}  // namespace tessavo
