/*
 * These tests check histogram binning, per-class histograms, normalisation and probability lookup,
 * distance histograms, top-K selection, node hit counts and Pearson correlation. Most expectations
 * are exact outputs or reference arrays. A 40-row reference table holds a float field, a string
 * field and an integer field, built as text from constant arrays. Each row's fill colour encodes
 * one of three classes. The class position returned by each routine is found by looking up that
 * colour, so the class order in the output never matters.
 */
#include "core/analysis/histograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/analysis/clustering.h"
#include "core/grids/grids.h"
#include "core/numtext.h"
#include "core/io/table.h"

namespace tessavo {
namespace {

// Reference values: tests/core/reference/clustering_reference.py (numpy
// histogram and corrcoef).
const TArray1D kFieldA = {1.999, -0.287, 3.448, 3.159, 0.096, 1.581, 0.597, -0.397, 0.062, 4.95, -0.026, 4.827, -0.388, 2.288, 1.37, 2.067, 3.223, -0.012, -0.405, -1.489, 3.474, 3.507, 3.681, -0.066, -0.604, -0.411, -2.428, -2.998, 0.972, 2.041, -2.044, 3.317, 2.114, 3.885, 3.474, -0.981, 1.186, 3.626, 0.295, -0.466};
const TArray1D kFieldB = {1.0, 8.0, 14.0, 20.0, 1.0, 17.0, 13.0, 10.0, 3.0, 3.0, 3.0, 5.0, 22.0, 7.0, 21.0, 2.0, 11.0, 13.0, 19.0, 15.0, 10.0, 13.0, 21.0, 2.0, 14.0, 15.0, 6.0, 1.0, 13.0, 12.0, 21.0, 6.0, 13.0, 17.0, 5.0, 18.0, 20.0, 18.0, 13.0, 16.0};
const TArray1I kRowClasses = {1, 0, 2, 1, 2, 2, 0, 0, 1, 2, 0, 0, 2, 1, 1, 1, 1, 2, 0, 0, 1, 2, 1, 2, 2, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 1, 2, 0, 1, 2};
// Counts of field a over seven equal bins spanning its minimum to maximum; they sum to the 40
// rows.
const TArray1D kCountsA = {3.0, 2.0, 13.0, 4.0, 6.0, 9.0, 3.0};
// Indexed [bin][class], while ClassHistograms returns [field][bin][class position], so the test
// maps class c to its position k before comparing.
const TArray2D kClassCountsA = {{2.0, 1.0, 0.0},
    {1.0, 1.0, 0.0},
    {5.0, 2.0, 6.0},
    {1.0, 2.0, 1.0},
    {2.0, 3.0, 1.0},
    {2.0, 5.0, 2.0},
    {1.0, 0.0, 2.0}};
const TArray1D kCountsB = {8.0, 4.0, 2.0, 4.0, 10.0, 5.0, 7.0};
const TArray2D kClassCountsB = {{1.0, 4.0, 3.0},
    {3.0, 1.0, 0.0},
    {1.0, 1.0, 0.0},
    {2.0, 2.0, 0.0},
    {4.0, 2.0, 4.0},
    {1.0, 1.0, 3.0},
    {2.0, 3.0, 2.0}};
// Distances from record 4 over (a, b), six bins per class.
const double kDistanceMin = 0.0, kDistanceMax = 21.00557678332114;
const TArray2D kDistanceCounts = {{1.0, 4.0, 2.0},
    {3.0, 2.0, 1.0},
    {2.0, 2.0, 0.0},
    {3.0, 2.0, 4.0},
    {3.0, 1.0, 3.0},
    {2.0, 3.0, 2.0}};
// Pearson coefficient of kFieldA against kFieldB, checked to 1e-14.
const double kCorrelationAB = -0.02352366442699287;

// Classes 0, 1 and 2 give three different nonzero colours, because the factor grows with c.
std::int32_t ColourOfClass(int c) { return 0x010203 * (c + 1); }

// Field and row counts come from the list sizes. Colours are written after ResetMarks, so the
// reset cannot overwrite them. Rows beyond the colour list keep their reset marks.
TEDataSet MakeTable(const TArray1S& names, const TArray1T& types, const TArray2S& cells, const TArray1I& colours = {}) {
  TEDataSet t;
  t.FieldNames = names;
  t.FieldTypes = types;
  t.FieldCount = static_cast<int>(names.size());
  t.Cells = cells;
  t.RowCount = static_cast<int>(cells.size());
  t.ResetMarks();
  for (std::size_t r = 0; r < colours.size() && r < t.Marks.size(); ++r) t.Marks[r][TPointMark::FillColor] = colours[r];
  return t;
}

// The reference table: "a" (float), "name" (string), "b" (integer).
TEDataSet ReferenceTable() {
  TArray2S cells;
  TArray1I colours;
  for (std::size_t r = 0; r < kFieldA.size(); ++r) {
    // Numbers are stored as FormatGeneral text, so the histogram routines must parse them back
    // from the cells.
    cells.push_back({FormatGeneral(kFieldA[r]), "x" + std::to_string(r), FormatGeneral(kFieldB[r])});
    colours.push_back(ColourOfClass(kRowClasses[r]));
  }
  return MakeTable({"a", "name", "b"}, {ftFloat, ftString, ftInteger}, cells, colours);
}

TEST(HistogramBinTest, BinRule) {
  struct Case {
    double v;
    int bin;
  } cases[] = {{0, 0}, {4.99, 0}, {5, 1}, {9.99, 1}, {10, 1}, {12, 1}, {-0.01, -1},
               {std::numeric_limits<double>::quiet_NaN(), -1}};
  // With 5 as the third argument and two bins, values from 0 up to 4.99 fall in bin 0. Values at 5
  // or above fall in bin 1, including 12 past the top. A value below 0 or NaN gives -1.
  for (const Case& c : cases) EXPECT_EQ(HistogramBin(c.v, 0, 5, 2), c.bin) << c.v;
  // Zero bins leaves no valid bin for any value.
  EXPECT_EQ(HistogramBin(1, 0, 5, 0), -1);
}

TEST(HistogramsTest, WorkedCasesOfTheBinRule) {
  // Field e holds only blank cells and field s is typed as text, so neither gets a numeric range.
  // " 5 " checks that padding around a number is accepted.
  const TEDataSet t = MakeTable({"v", "s", "c", "e"}, {ftSmallint, ftString, ftCurrency, ftWord},
                                {{"0", "7", "3", ""}, {" 5 ", "8", "3", " "}, {"10", "9", "3", ""}});
  TArray2D ranges, counts;
  Histograms(t, ranges, counts, 2);
  ASSERT_EQ(ranges.size(), 4u);
  // The range runs from the field's minimum to its maximum. With two bins, 0 lands in bin 0, and 5
  // and 10 land in bin 1.
  EXPECT_EQ(ranges[0], (TArray1D{0, 10}));
  EXPECT_EQ(counts[0], (TArray1D{1, 2}));  // 5 in bin 1, the maximum in the last bin
  // A string field keeps the empty range; so does a field without cells.
  EXPECT_EQ(ranges[1], (TArray1D{1e100, -1e100}));
  EXPECT_EQ(counts[1], (TArray1D{0, 0}));
  EXPECT_EQ(ranges[3], (TArray1D{1e100, -1e100}));
  // A constant field counts nothing and every value looks up 1.0.
  EXPECT_EQ(ranges[2], (TArray1D{3, 3}));
  EXPECT_EQ(counts[2], (TArray1D{0, 0}));
  EXPECT_EQ(HistogramProbability(ranges, counts, 2, 3), 1.0);
  EXPECT_EQ(HistogramProbability(ranges, counts, 2, -50), 1.0);
}

TEST(HistogramsTest, CountsMatchReference) {
  const TEDataSet t = ReferenceTable();
  TArray2D ranges, counts;
  // The string field's counts stay all zero, while the numeric fields match the reference counts.
  Histograms(t, ranges, counts, 7);
  EXPECT_EQ(counts[0], kCountsA);
  EXPECT_EQ(counts[2], kCountsB);
  EXPECT_EQ(counts[1], TArray1D(7, 0.0));
  EXPECT_EQ(ranges[0], (TArray1D{*std::min_element(kFieldA.begin(), kFieldA.end()),
                                 *std::max_element(kFieldA.begin(), kFieldA.end())}));

  TArray3D classCounts;
  TArray1I classes;
  ClassHistograms(t, ranges, classCounts, classes, 7);
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes, ClassList(t.Marks));
  for (int c = 0; c < 3; ++c) {
    const int k = IndexOfInt(classes, ColourOfClass(c));
    ASSERT_GE(k, 0);
    for (int b = 0; b < 7; ++b) {
      EXPECT_EQ(classCounts[0][b][k], kClassCountsA[b][c]) << b << " " << c;
      EXPECT_EQ(classCounts[2][b][k], kClassCountsB[b][c]) << b << " " << c;
      EXPECT_EQ(classCounts[1][b][k], 0.0);
    }
  }
}

TEST(HistogramsTest, CellThatIsNotANumberFails) {
  // "2,5" does not parse as a number, so both routines throw rather than skip the cell.
  const TEDataSet t = MakeTable({"v"}, {ftFloat}, {{"1"}, {"2,5"}, {"3"}});
  TArray2D ranges, counts;
  EXPECT_THROW(Histograms(t, ranges, counts, 4), TessavoError);
  TArray3D classCounts;
  TArray1I classes;
  EXPECT_THROW(ClassHistograms(t, ranges, classCounts, classes, 4), TessavoError);
  // A short row, a blank cell and zero bins are no failure.
  const TEDataSet ragged = MakeTable({"v", "w"}, {ftFloat, ftFloat}, {{"1", "2"}, {"  "}, {"4", "5"}});
  Histograms(ragged, ranges, counts, 0);
  EXPECT_EQ(ranges[1], (TArray1D{2, 5}));
  EXPECT_TRUE(counts[1].empty());
}

TEST(HistogramsTest, NormalisationAndLookUp) {
  TArray2D counts{{1, 2, 1}, {0, 0, 0}};
  // Each row is divided by its own sum, e.g. 1, 2, 1 over 4. An all-zero row stays zero instead of
  // dividing by zero.
  NormalizeHistograms(counts);
  EXPECT_EQ(counts, (TArray2D{{0.25, 0.5, 0.25}, {0, 0, 0}}));

  TArray3D classCounts{{{1, 0}, {3, 0}}};  // [field][bin][class]
  // Each class is normalised over the bins of its field: class 0 has 1 and 3, sum 4. Class 1 has
  // nothing and stays zero.
  NormalizeClassHistograms(classCounts);
  EXPECT_EQ(classCounts, (TArray3D{{{0.25, 0}, {0.75, 0}}}));

  const TArray2D ranges{{0, 10}, {1e100, -1e100}};
  struct Case {
    int field;
    double value, p;
  } cases[] = {
      {0, 0, 0.25}, {0, 4, 0.5}, {0, 10, 0.25}, {0, 15, 0.25},  // past the last bin: the last bin
      {0, -1, 0.0},                                              // below the range: no bin
      {0, std::numeric_limits<double>::quiet_NaN(), 0.0},
      {1, 3, 0.0},   // a field that counted nothing
      {2, 3, 0.0}, {-1, 3, 0.0},  // no such field
  };
  const TArray2D freq{{0.25, 0.5, 0.25}, {0, 0, 0}};
  // Three bins over 0 to 10 make bins about 3.33 wide, so 4 reads the middle bin. A field index
  // outside the table gives 0.
  for (const Case& c : cases) EXPECT_EQ(HistogramProbability(ranges, freq, c.field, c.value), c.p) << c.field << " " << c.value;
  // Two bins over 0 to 10 put 9 in bin 1, which holds 0.75 for class 0. An unknown class position
  // or a value below the range gives 0.
  EXPECT_EQ(ClassHistogramProbability(ranges, classCounts, 0, 9, 0), 0.75);
  EXPECT_EQ(ClassHistogramProbability(ranges, classCounts, 0, 9, 1), 0.0);
  EXPECT_EQ(ClassHistogramProbability(ranges, classCounts, 0, 9, 5), 0.0);
  EXPECT_EQ(ClassHistogramProbability(ranges, classCounts, 0, -9, 0), 0.0);
}

TEST(ClassDistanceHistogramTest, MatchesReferenceAndEdgeCases) {
  const TEDataSet t = ReferenceTable();
  TArray2D values;
  TArray1I rows;
  for (std::size_t r = 0; r < kFieldA.size(); ++r) {
    values.push_back({kFieldA[r], kFieldB[r]});
    rows.push_back(static_cast<std::int32_t>(r));
  }
  TArray2D ranges;
  TArray3D counts;
  TArray1I classes;
  // Six bins and record 4 as the reference. The minimum distance is 0, because record 4 is its own
  // neighbour.
  ClassDistanceHistogram(t, values, rows, ranges, counts, classes, 6, 4);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0][0], kDistanceMin);
  EXPECT_NEAR(ranges[0][1], kDistanceMax, 1e-12);
  ASSERT_EQ(counts.size(), 1u);
  ASSERT_EQ(counts[0].size(), 6u);
  for (int c = 0; c < 3; ++c) {
    const int k = IndexOfInt(classes, ColourOfClass(c));
    for (int b = 0; b < 6; ++b) EXPECT_EQ(counts[0][b][k], kDistanceCounts[b][c]) << b << " " << c;
  }

  // All records equal: nothing is counted. A record outside the data: empty range.
  const TArray2D same(3, TArray1D{1, 2});
  // Every distance is 0, so the range collapses to 0..0 and no bin counts anything.
  ClassDistanceHistogram(t, same, {0, 1, 2}, ranges, counts, classes, 4, 1);
  EXPECT_EQ(ranges[0], (TArray1D{0, 0}));
  for (const TArray1D& bin : counts[0]) EXPECT_EQ(bin, TArray1D(classes.size(), 0.0));
  // Record index 3 is past the three rows, so no distance is taken and the range keeps its empty
  // sentinel.
  ClassDistanceHistogram(t, same, {0, 1, 2}, ranges, counts, classes, 4, 3);
  EXPECT_EQ(ranges[0], (TArray1D{1e100, -1e100}));
}

TEST(TopValuesTest, TopValuesWithTiesInPositionOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    TArray1D values;
    int k;
    bool smallest;
    TArray1I indices;
  } cases[] = {
      {{3, 1, 5}, 2, false, {2, 0}},
      {{3, 1, 5}, 2, true, {1, 0}},
      {{2, 7, 2, 7, 1}, 3, false, {1, 3, 0}},
      {{2, 7, 2, 7, 1}, 3, true, {4, 0, 2}},
      {{4, 9}, 4, false, {1, 0, -1, -1}},  // fewer values than K
      {{nan, 1, -1}, 3, true, {2, 1, 0}},  // not a number comes last
      {{1, 2}, 0, false, {}},
      {{}, 2, true, {-1, -1}},
  };
  for (const Case& c : cases) {
    // Seeded with 99 to show the result replaces the vector rather than appending to it.
    TArray1I indices{99};
    TopValues(c.values, c.k, c.smallest, indices);
    EXPECT_EQ(indices, c.indices);
  }
}

TEST(NodeHitCountsTest, RecordsPerNearestNode) {
  TRectangularGrid g;
  g.NumRow = 1;
  g.NumCol = 3;
  g.GridDimension = 2;
  g.Dimension = 1;
  g.MakeGrid();
  // Node 0 gets 1, 5 (tied between 0 and 10) and the missing value, making 3. Node 1 gets 9 and
  // 11, and node 2 gets 30.
  g.Nodes = {{0}, {10}, {20}};
  const TArray2D data{{1}, {9}, {11}, {5}, {30}, {MissingValue()}};  // 5 ties: node 0; no field: node 0
  // Entries past the three nodes are set to 0. A shorter vector keeps its length and receives only
  // the first nodes.
  TArray1D counts(5, 7.0);
  NodeHitCounts(g, data, counts);
  EXPECT_EQ(counts, (TArray1D{3, 2, 1, 0, 0}));
  counts.assign(2, 7.0);
  NodeHitCounts(g, data, counts);
  EXPECT_EQ(counts, (TArray1D{3, 2}));
}

TEST(CorrelationTest, PearsonCoefficient) {
  EXPECT_NEAR(Correlation(kFieldA, kFieldB), kCorrelationAB, 1e-14);
  EXPECT_NEAR(Correlation(kFieldA, kFieldA), 1.0, 1e-15);
  // A constant series has zero variance, and the result is 0 rather than NaN.
  EXPECT_EQ(Correlation(kFieldA, TArray1D(kFieldA.size(), 2.0)), 0.0);
  // Empty input gives 0.
  EXPECT_EQ(Correlation({}, {}), 0.0);
  EXPECT_NEAR(Correlation({1, 2, 3}, {6, 4, 2, 99}), -1.0, 1e-15);  // over the common length
}

}  // namespace
}  // namespace tessavo
