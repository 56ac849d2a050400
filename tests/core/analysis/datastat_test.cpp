/*
 * Checks the data statistics routines against reference values from numpy and scipy. The routines
 * covered are per-field statistics and their grid texts, pair distances, field correlations,
 * principal component shares, histogram and distance bars with the records each bar selects,
 * record rarity, object distances, and grids and bars exported to a sheet that openpyxl reads
 * back. StatFixture turns a matrix of values into a table and a data set over the same rows, so
 * table-based routines (bars, rarity) and value-based ones see identical records.
 * SetHardwareThreads and NumericAccuracy are global, so tests that change them set them again (to
 * 0 and 1e-5) before they end.
 */
#include "core/analysis/datastat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <chrono>

#include "../datastat_data.h"
#include "../pyrun.h"
#include "../tempdir.h"
#include "core/analysis/histograms.h"
#include "core/export/statsheet.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"
#include "core/scene/scene.h"

namespace tessavo {
namespace {

// Reference values: tests/core/reference/datastat_reference.py (numpy,
// scipy's pdist, numpy.corrcoef, numpy.histogram, numpy.linalg.eigh).
const double M = MissingValue();
// Twelve records of four fields; the gaps (M) leave 11, 10, 11 and 12 present values per field,
// spread over records 2, 5, 9 and 10.
const TArray2D& kX = testing::StatValues();
// Class of each record, cycling 0, 1, 2; the fixture indexes it with r % size, so a shorter list
// repeats.
const TArray1I kClass = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
// One fill colour per class; bar charts report their series in this class order.
const auto& kColours = testing::kStatClassColours;

// Condensed pair list of 12 records: 12 * 11 / 2 = 66 entries, ordered (0,1), (0,2), ..., (10,11),
// the layout PairIndex addresses.
const TArray1D kEuclidean = {2.7772108310317387, 2.0558210038814178, 4.188842322169695, 0.8845903006477066, 1.4577379737113252, 5.084328864265174, 0.9010549372818507, 2.8055124309116866, 1.7941293152947477, 1.8529436041067195, 2.8198581524608644, 3.370830758136635, 1.8714967272212901, 2.6915423087887733, 1.2864680330268607, 2.42126000256065, 2.806243040080456, 0.6819090848492928, 3.800657837795978, 0.9810708435174293, 1.0382196299434914, 4.9749371855331, 2.8183150994876356, 2.0303940504246953, 5.135172830587107, 1.3838352503098048, 3.7286056375004315, 0.7071067811865476, 3.3324165405903265, 2.6118767199085027, 3.7805951912364275, 2.189748844045819, 1.4352700094407325, 4.355169342287393, 1.6770509831248424, 5.567988864931395, 1.7762319668331612, 2.6578939030743873, 1.3910427743243556, 4.772515060217202, 1.5044600360262148, 2.5489998038446378, 2.4850352110181455, 1.7276863141207086, 2.943993885863216, 3.418332927027442, 1.5652475842498528, 1.25, 2.7313000567495327, 0.29154759474226505, 1.6830032679706832, 5.081092402230055, 2.3879907872519106, 6.047520152922188, 2.4135036772294343, 2.8914356295791888, 2.9991665508937646, 1.4534441853748634, 2.307596151842865, 2.5197023633754836, 4.188376773882694, 0.9096702699330126, 1.6522409025320732, 3.3712015662075148, 3.2154937412472133, 1.576356558650358};
const TArray1D kCityBlock = {5.33, 3.52, 8.28, 1.75, 2.5, 9.879999999999999, 1.77, 5.33, 2.77, 3.1799999999999997, 4.76, 5.35, 3.3500000000000005, 4.58, 2.1, 4.55, 5.300000000000001, 1.1, 6.3, 1.4500000000000002, 1.9699999999999998, 7.5, 4.87, 2.35, 8.3, 2.3, 5.45, 1.0, 4.9, 4.43, 7.530000000000001, 3.7, 2.8, 8.25, 2.95, 9.45, 3.0, 4.62, 2.1, 9.129999999999999, 2.72, 4.58, 4.02, 2.83, 4.29, 5.9, 2.0999999999999996, 2.05, 3.6, 0.4, 2.55, 9.85, 4.55, 10.15, 3.8000000000000003, 5.12, 5.3, 2.45, 3.7, 4.7299999999999995, 6.75, 1.45, 3.07, 4.7, 5.38, 2.57};
// Correlation between the Euclidean and city-block lists above, as WriteDistanceComparison must
// return it.
const double kDistanceCorrelation = 0.9770698171727809;

// A table of the reference values (fields "a" .. "d" float, "name" string;
// an empty cell for each gap) with one fill colour per class, and a data
// set of all its rows and the four numeric fields without normalisation.
struct StatFixture {
  // Held by pointer because data.Table points at it; the fixture must outlive any use of data.
  std::unique_ptr<TEDataSet> table = std::make_unique<TEDataSet>();
  TData data;

  // The field count is taken from the first row, so empty values give a table with only the "name"
  // field.
  explicit StatFixture(const TArray2D& values = kX, const TArray1I& classes = kClass) {
    const std::size_t d = values.empty() ? 0 : values[0].size();
    TArray1S names;
    // Numeric fields are named by letter from 'a' on, the same names tests pass to the grid text
    // routines.
    for (std::size_t j = 0; j < d; ++j) names.push_back(std::string(1, static_cast<char>('a' + j)));
    table->FieldNames = names;
    table->FieldNames.push_back("name");
    table->FieldTypes.assign(d, ftFloat);
    table->FieldTypes.push_back(ftString);
    table->FieldCount = static_cast<int>(d + 1);
    TArray2S cells;
    for (std::size_t r = 0; r < values.size(); ++r) {
      TArray1S row;
      // A gap becomes an empty cell; present values go through FormatGeneral, so table-based
      // routines read the values back from text.
      for (double v : values[r]) row.push_back(IsMissing(v) ? std::string() : FormatGeneral(v));
      // The string field holds "r0", "r1", ... so a table row can be told apart in output.
      row.push_back("r" + std::to_string(r));
      cells.push_back(row);
    }
    table->Cells = cells;
    table->RowCount = static_cast<int>(values.size());
    // RowCount is set before ResetMarks, and the per-row colours are written only after it.
    table->ResetMarks();
    for (std::size_t r = 0; r < values.size(); ++r)
      table->Marks[r][TPointMark::FillColor] = kColours[classes[r % classes.size()]];
    data.Table = table.get();
    data.Dimension = static_cast<int>(d);
    data.RecordCount = static_cast<int>(values.size());
    data.Values = values;
    data.FieldNames = names;
    // Record i cites table row i unless a test overrides RecordRows.
    for (std::size_t r = 0; r < values.size(); ++r) data.RecordRows.push_back(static_cast<int>(r));
    // All transforms off and the normalisation rows zero, so values are used as they stand unless
    // a test sets SigFlags and NormStat row 1.
    data.LogFlags = data.HypTanFlags = data.UnitIntFlags = data.SigFlags = TArray1B(d, 0);
    data.NormStatLow.assign(4, TArray1D(d, 0.0));
    data.NormStatHigh.assign(4, TArray1D(d, 0.0));
  }
};

// ---- "Common" ----

TEST(DataStatCommon, FieldStatisticsOverThePresentValues) {
  // Statistics of the present values only; a gap neither counts nor shifts the mean.
  const TCommonStat s = CommonStatistics(kX, 4);
  struct Case {
    int n;
    double min, max, mean, sd;
    int within, minRecord, maxRecord;
  } cases[] = {
      {11, -1.3, 2.2, 0.47909090909090907, 0.9754668303894718, 7, 2, 3},
      {10, -1.4, 1.85, 0.45, 0.9378166132032424, 6, 6, 9},
      {11, -1.2, 1.8, 0.390909090909091, 0.8717323874744478, 7, 4, 6},
      {12, 0.5, 5.0, 2.7916666666666665, 1.3182743349630313, 8, 9, 6},
  };
  // One entry per field, in field order.
  ASSERT_EQ(s.Fields.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    const Case& c = cases[j];
    const TFieldStat& f = s.Fields[j];
    EXPECT_EQ(f.Count, c.n) << j;
    EXPECT_EQ(f.Min, c.min) << j;
    EXPECT_EQ(f.Max, c.max) << j;
    EXPECT_NEAR(f.Mean, c.mean, 1e-14) << j;
    EXPECT_NEAR(f.Sd, c.sd, 1e-14) << j;
    EXPECT_EQ(f.WithinSd, c.within) << j;
    EXPECT_EQ(f.MinRecord, c.minRecord) << j;
    EXPECT_EQ(f.MaxRecord, c.maxRecord) << j;
  }
  // Whole-data figures that follow the per-field ones: spread, the count within it and the record
  // closest to the means.
  EXPECT_NEAR(s.Spread, 2.009874550082842, 1e-14);
  EXPECT_EQ(s.WithinSpread, 8);
  EXPECT_EQ(s.CentralRecord, 5);
}

TEST(DataStatCommon, GridTextsAndAFieldWithoutValues) {
  // Field b has no value at all; four records with classes 0, 1, 0, 1.
  TArray2D values = {{1, M, 3}, {1, M, 2}, {0.5, M, 2}, {0.5, M, 7}};
  StatFixture f(values, {0, 1});
  // Reversed so record i cites table row 3 - i; the grid shows table row + 1, hence record 2 (row
  // 1) prints as "#2".
  f.data.RecordRows = {3, 2, 1, 0};  // records cite their table rows
  // The Sd here is the population one: a = {1, 1, 0.5, 0.5} gives mean 0.75 and Sd 0.25, and no
  // value lies closer than 0.25 to the mean, hence "(0)".
  const TCommonStat s = CommonStatistics(values, 3);
  const TArray2S g = CommonGridTexts(f.data, &s);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0], (TArray1S{"N", "Field", "Min", "Max", "Mean", "Stand.dev.", "Real mean", "Real min", "Real max",
                            "Values"}));
  // The minimum 0.5 first held by record 2 (table row 1): "(#2)"; the
  // maximum 1 by record 0 (table row 3).
  EXPECT_EQ(g[2], (TArray1S{"1", "a", "  0.500000(#2)", "  1.000000(#4)", "  0.750000(#4)", "  0.250000(0)",
                            "0.75000000", "  0.500000", "  1.000000", "4"}));
  // A field without any value: empty cells and no NaN.
  EXPECT_EQ(g[3], (TArray1S{"2", "b", "", "", "", "", "", "", "", "0"}));
  // Field c = {3, 2, 2, 7}: mean 3.5, squared deviations sum to 17, 17 / 4 = 4.25, sqrt =
  // 2.061553; 3, 2 and 2 lie within it and 7 does not, so "(3)".
  EXPECT_EQ(g[4][5], "  2.061553(3)");
  EXPECT_EQ(g[1][1], "Field");
  EXPECT_EQ(g[1][4], "#0");  // the record nearest to the means
  EXPECT_EQ(g[1][9], "4");
  // Every cell is checked so that an all-missing field cannot leak "nan" into any text.
  for (const TArray1S& row : g)
    for (const std::string& t : row) EXPECT_EQ(t.find("nan"), std::string::npos) << t;
  // Headers only before a calculation.
  const TArray2S empty = CommonGridTexts(f.data, nullptr);
  EXPECT_EQ(empty[2], (TArray1S{"1", "a", "", "", "", "", "", "", "", ""}));
}

// ---- "Distances" ----

TEST(DataStatDistances, BothTypesMatchScipyOverThePresentFields) {
  // Each pair's distance is taken over the fields both records have, as scipy's pdist on the
  // reference rows.
  const TPairDistances eu = PairDistances(kX, dtEuclidean), l1 = PairDistances(kX, dtCityBlock);
  ASSERT_EQ(eu.size(), kEuclidean.size());
  ASSERT_EQ(l1.size(), kCityBlock.size());
  for (std::size_t k = 0; k < eu.size(); ++k) {
    EXPECT_NEAR(eu[k], kEuclidean[k], 1e-14) << k;
    EXPECT_NEAR(l1[k], kCityBlock[k], 1e-13) << k;
  }
  // dtNone yields an empty list rather than a default type.
  EXPECT_TRUE(PairDistances(kX, dtNone).empty());
  EXPECT_EQ(DistanceTypeOf("Euclidean"), dtEuclidean);
  EXPECT_EQ(DistanceTypeOf("L1"), dtCityBlock);
  // Only the exact names shown map to a type; any other name gives dtNone.
  EXPECT_EQ(DistanceTypeOf("l2"), dtNone);
}

TEST(DataStatDistances, CompleteDataEqualsThePlainRoutinesOnAnyThreadCount) {
  // 303 records of seven fields, drawn from a fixed seed so the run repeats.
  TArray2D x(303, TArray1D(7));  // groups of four rows and a last one of three
  SetRandSeed(3);
  for (TArray1D& row : x)
    for (double& v : row) v = RandomReal() * 10 - 5;
  // Record 17 copies record 5; their distance must print as zero.
  x[17] = x[5];  // two identical records
  for (TDistanceType type : {dtEuclidean, dtCityBlock}) {
    // The same data with one and eight threads; the results are then compared byte for byte.
    SetHardwareThreads(1);
    const TPairDistances one = PairDistances(x, type);
    SetHardwareThreads(8);
    const TPairDistances many = PairDistances(x, type);
    // Thread count set back to 0 so later tests are not left on a fixed count.
    SetHardwareThreads(0);
    ASSERT_EQ(one.size(), many.size());
    // memcmp demands identical bits, not just near values, whatever the thread split.
    ASSERT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0);
    // A strided sample of pairs (i every 13, j every 7 above it) against the plain distance
    // routines, again with exact equality.
    for (std::size_t i = 0; i < x.size(); i += 13)
      for (std::size_t j = i + 1; j < x.size(); j += 7) {
        const double plain = type == dtEuclidean ? std::sqrt(SqrDistance(x[i], x[j])) : CityBlockDistance(x[i], x[j]);
        ASSERT_EQ(one[PairIndex(x.size(), i, j)], plain) << i << " " << j;
      }
    EXPECT_EQ(FormatFixed(one[PairIndex(x.size(), 5, 17)], 6, 8), "0.000000");
  }
}

TEST(DataStatDistances, CellTexts) {
  // Three records give 3 * 2 / 2 = 3 pairs.
  TPairDistances d(3);  // pairs (0,1) (0,2) (1,2)
  d.data()[0] = 1.5;
  d.data()[1] = 2.25;
  d.data()[2] = 0.125;
  // Table rows of the three records, shown as row and column headers.
  const TArray1I rows = {4, 0, 9};
  struct Case {
    int row, col;
    const char* text;
  } cases[] = {{0, 0, ""},         {0, 1, "4"},        {0, 3, "9"},        {2, 0, "0"},
               {2, 1, "1.500000"}, {3, 1, "2.250000"}, {3, 2, "0.125000"}, {1, 1, ""},
               {1, 2, ""},         {4, 1, ""},         {-1, 0, ""}};
  // Grid row r and column c stand for records r - 1 and c - 1; row 0 and column 0 hold the table
  // rows, e.g. (0,3) is rows[2] = "9". Only the lower triangle has values: (3,1) is pair (0,2) =
  // 2.25. The diagonal, the upper triangle and positions outside the grid are empty.
  for (const Case& c : cases) EXPECT_EQ(DistanceCellText(d, rows, 3, c.row, c.col), c.text) << c.row << " " << c.col;
}

TEST(DataStatDistances, CompareWritesTheDistFileAtomicallyInTheChosenFolder) {
  TempDir dir;
  // An older "dist" file that the call must replace.
  dir.Write("dist", "old");
  // dir.File("") names the folder itself.
  const double r = WriteDistanceComparison(kX, dtEuclidean, dtCityBlock, dir.File(""));
  EXPECT_NEAR(r, kDistanceCorrelation, 1e-14);
  EXPECT_EQ(ComparisonText(r), "Corr.coeff = 0.977");
  const std::string text = ReadFileBytes(dir.File("dist"));
  const TArray1S lines = SplitLines(text);
  // One line per pair, holding its distance of the first type then of the second.
  ASSERT_EQ(lines.size(), 66u);  // R(R-1)/2
  EXPECT_EQ(lines[0], FormatDefaultReal(kEuclidean[0]) + " " + FormatDefaultReal(kCityBlock[0]));
  EXPECT_EQ(lines[0], " 2.77721083103174E+0000  5.33000000000000E+0000");
  // The text ends with CRLF, and the first newline is the one right after the first "\r", so no
  // bare LF appears before it.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
  // Nothing else is left in the folder.
  int files = 0;
  // Only "dist" remains: the old file was replaced and no working file was left behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // A folder that cannot be written: an error, nothing written.
  EXPECT_THROW(WriteDistanceComparison(kX, dtEuclidean, dtEuclidean, dir.File("missing")), TessavoError);
}

// ---- "Correlations" ----

TEST(DataStatCorrelations, CompleteRecordsMatchNumpy) {
  // Records 2, 5, 9 and 10 have a gap: every pair is taken over the other
  // eight only, as numpy's corrcoef of the complete rows.
  std::size_t used = 0;
  // used receives the number of records taken, those with every field present.
  const TArray2D r = FieldCorrelations(kX, 4, &used);
  EXPECT_EQ(used, 8u);
  EXPECT_EQ(CorrelationRecordsText(used, kX.size()), "8 of 12 records used: the others have a gap");
  struct Case {
    int i, j;
    double r;
  } cases[] = {{0, 1, -0.7809671187051135}, {0, 2, 0.5703801727132951},  {0, 3, 0.923144551586262},
               {1, 2, -0.8904929774777669}, {1, 3, -0.8663205301263055}, {2, 3, 0.7293864298204956}};
  for (const Case& c : cases) {
    EXPECT_NEAR(r[c.i][c.j], c.r, 1e-14) << c.i << c.j;
    EXPECT_EQ(r[c.j][c.i], r[c.i][c.j]);
  }
  // The diagonal is missing, not 1, so the grid leaves it empty.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(IsMissing(r[i][i]));
  // The grid shows the upper triangle only; the row of c holds just its value against d.
  const TArray2S g = CorrelationGridTexts({"a", "b", "c", "d"}, r);
  EXPECT_EQ(g[0], (TArray1S{"", "a", "b", "c", "d"}));
  EXPECT_EQ(g[1], (TArray1S{"a", "", "-0.780967", "0.570380", "0.923145"}));
  EXPECT_EQ(g[3], (TArray1S{"c", "", "", "", "0.729386"}));
  // Without gaps every record is used and nothing is said; a short record
  // counts as one with a gap.
  TArray2D whole;
  for (const TArray1D& row : kX)
    if (std::none_of(row.begin(), row.end(), [](double v) { return IsMissing(v); })) whole.push_back(row);
  const TArray2D w = FieldCorrelations(whole, 4, &used);
  EXPECT_EQ(used, 8u);
  EXPECT_EQ(CorrelationRecordsText(used, whole.size()), "");
  // Dropping the gapped records beforehand gives the same bits as letting the routine drop them.
  for (const Case& c : cases) EXPECT_EQ(std::bit_cast<std::uint64_t>(w[c.i][c.j]), std::bit_cast<std::uint64_t>(r[c.i][c.j]));
  // A two-field record in a four-field set is treated as gapped, so used stays 8.
  whole.push_back({1.0, 2.0});
  FieldCorrelations(whole, 4, &used);
  EXPECT_EQ(used, 8u);
}

TEST(DataStatCorrelations, CompleteDataMatchesTheSerialFormulaOnAnyThreadCount) {
  // 5000 records in which fields 1 and 3 follow field 0 and field 2 does not, giving strong,
  // negative and weak correlations.
  TArray2D x(5000, TArray1D(4));
  SetRandSeed(9);
  for (TArray1D& row : x) {
    row[0] = RandomReal();
    row[1] = row[0] * 2 + RandomReal();
    row[2] = RandomReal();
    row[3] = -row[1] + 0.1 * RandomReal();
  }
  SetHardwareThreads(1);
  const TArray2D one = FieldCorrelations(x, 4);
  SetHardwareThreads(8);
  const TArray2D many = FieldCorrelations(x, 4);
  SetHardwareThreads(0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ASSERT_EQ(std::bit_cast<std::uint64_t>(one[i][j]), std::bit_cast<std::uint64_t>(many[i][j]));
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      TArray1D a, b;
      for (const TArray1D& row : x) {
        a.push_back(row[i]);
        b.push_back(row[j]);
      }
      // The serial Correlation over full columns is the reference, within 1e-12.
      EXPECT_NEAR(one[i][j], Correlation(a, b), 1e-12);
    }
}

TEST(DataStatCorrelations, EveryFieldCountAndBlockAgreesWithThePlainCorrelation) {
  // Field counts around the widths the products are taken in (four and
  // eight fields side by side), over several blocks of records; a constant
  // field, a field with gaps in one block only, and fields that follow
  // others closely.
  for (int d : {1, 2, 3, 5, 8, 9, 13, 20}) {
    SCOPED_TRACE(d);
    const std::size_t n = 4500;
    TArray2D x(n, TArray1D(static_cast<std::size_t>(d)));
    // A seed per field count, so each case has its own repeatable data.
    SetRandSeed(static_cast<unsigned>(40 + d));
    for (std::size_t r = 0; r < n; ++r)
      for (int j = 0; j < d; ++j) x[r][j] = (j > 0 ? 0.7 * x[r][j - 1] : 0.0) + RandomReal();
    if (d > 2) {
      // Field 1 is constant, so every correlation with it must be missing.
      for (TArray1D& row : x) row[1] = 0.25;
      // Gaps in field 2 only after record 3000; a record with one gap leaves every pair, not only
      // pairs with field 2.
      for (std::size_t r = 3000; r < n; r += 7) x[r][2] = M;
    }
    SetHardwareThreads(1);
    const TArray2D one = FieldCorrelations(x, d);
    SetHardwareThreads(4);
    const TArray2D many = FieldCorrelations(x, d);
    SetHardwareThreads(0);
    for (int i = 0; i < d; ++i)
      for (int j = 0; j < d; ++j) {
        // Thread count must not change any bit, checked before the value itself.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(one[i][j]), std::bit_cast<std::uint64_t>(many[i][j])) << i << "," << j;
        if (j <= i) continue;
        if (d > 2 && (i == 1 || j == 1)) {
          EXPECT_TRUE(IsMissing(one[i][j])) << i << "," << j;
          continue;
        }
        // Over the records without a gap in any field.
        TArray1D a, b;
        for (const TArray1D& row : x)
          if (std::none_of(row.begin(), row.end(), [](double v) { return IsMissing(v); })) {
            a.push_back(row[i]);
            b.push_back(row[j]);
          }
        EXPECT_NEAR(one[i][j], Correlation(a, b), 1e-12) << i << "," << j;
        // The matrix is symmetric to the bit.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(one[j][i]), std::bit_cast<std::uint64_t>(one[i][j]));
      }
  }
}

TEST(DataStatCorrelations, AConstantFieldIsEmptyEvenWhenItsMeanIsInexact) {
  // Ten values of 0.1: their mean is not exactly 0.1 in binary.
  TArray2D x;
  // Field 0 is always 0.1, field 2 is 0.1 with gaps at every third record, and fields 1 and 3 rise
  // together; only records 1, 2, 4, 5, 7 and 8 are complete.
  for (int r = 0; r < 10; ++r) x.push_back({0.1, static_cast<double>(r), r % 3 == 0 ? M : 0.1, r * 0.5});
  const TArray2D c = FieldCorrelations(x, 4);
  for (int j = 0; j < 4; ++j) {
    EXPECT_TRUE(IsMissing(c[0][j])) << j;
    EXPECT_TRUE(IsMissing(c[2][j])) << j;
  }
  // n and h = n / 2 correlate perfectly over the six complete records.
  EXPECT_NEAR(c[1][3], 1.0, 1e-15);
  const TArray2S g = CorrelationGridTexts({"k", "n", "g", "h"}, c);
  // The constant field's row is empty, not a NaN text.
  EXPECT_EQ(g[1], (TArray1S{"k", "", "", "", ""}));
  EXPECT_EQ(g[2][3], "");
  // Fewer than two complete records: empty.
  EXPECT_TRUE(IsMissing(FieldCorrelations({{1, M}, {M, 2}, {3, 4}}, 2)[0][1]));
}

TEST(DataStatCorrelations, FontColours) {
  struct Case {
    double r;
    std::int32_t colour;
  } cases[] = {{0.0, 0x808080},  {0.19, 0x808080}, {0.2, kGridOwnColor}, {-0.3, kGridOwnColor},
               {0.4, kGridOwnColor}, {0.41, 0x008000}, {-0.6, 0x008000}, {0.61, 0xFF0000},
               {0.8, 0xFF0000},  {-0.81, 0x0000FF}, {1.0, 0x0000FF}};
  // Colour by size of r whatever its sign: below 0.2 one colour, 0.2 to 0.4 the grid's own, above
  // 0.4 to 0.6 a second, above 0.6 to 0.8 a third, above 0.8 a fourth.
  for (const Case& c : cases) EXPECT_EQ(CorrelationColor(c.r), c.colour) << c.r;
}

// ---- "PCA" ----

TEST(DataStatComponents, SharesMatchTheEigenvaluesOfCompleteData) {
  TArray2D complete;
  // The eight records of kX without a gap.
  for (int r : {0, 1, 3, 4, 6, 7, 8, 11}) complete.push_back(kX[static_cast<std::size_t>(r)]);
  const double spread = CommonStatistics(complete, 4).Spread;
  const TComponentShares s = ComponentShares(complete, {}, spread, 4);
  ASSERT_EQ(s.Count, 4);
  const double shares[] = {0.8563555262202452, 0.11575130709176105, 0.01775277585963253, 0.010140390828361196};
  const double first[] = {0.36787650024672625, -0.48116546509905767, 0.49728344526057433, 0.6211729637001292};
  const double second[] = {0.4965211496557129, 0.2046084855111362, -0.7194706998200121, 0.4404134735699063};
  double total = 0;
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(s.Shares[k], shares[k], 1e-12) << k;
    total += s.Shares[k];
    // Totals are running sums of the shares, so the last total is 1.
    EXPECT_NEAR(s.Totals[k], total, 1e-15);
    EXPECT_NEAR(s.Loadings[0][k], first[k], 1e-12);
    // The second loading is compared by size because an eigenvector's sign is arbitrary.
    EXPECT_NEAR(std::fabs(s.Loadings[1][k]), std::fabs(second[k]), 1e-12);
  }
  // Rank of each field by the size of its first loading: d (0.621) is 1st, c 2nd, b 3rd, a 4th, so
  // {4, 3, 2, 1}.
  EXPECT_EQ(s.Rank, (TArray1I{4, 3, 2, 1}));
  const TArray2S g = ComponentGridTexts({"a", "b", "c", "d"}, s);
  // Header, share row, running-total row, then one row per field.
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(g[0], (TArray1S{"N", "No", "Field", "1", "2", "3", "4"}));
  EXPECT_EQ(g[1][2], "Dispers");
  EXPECT_EQ(g[1][3], "0.856356");
  EXPECT_EQ(g[2][6], "1.000000");
  // The field rows are ordered by rank, so the last row is field d with rank 1 and first loading
  // 0.621173.
  EXPECT_EQ(g[6], (TArray1S{"4", "1", "d", "0.621173", g[6][4], g[6][5], g[6][6]}));
}

TEST(DataStatComponents, WithGapsSharesAreFullAccuracyAndRepeatable) {
  // Gaps in every field: each is centred on the mean of its present values.
  TArray2D x = kX;
  x[0][3] = M;
  const double spread = CommonStatistics(x, 4).Spread;
  TArray2S texts[3];
  // Different seeds and accuracies must still give identical texts.
  const double accuracies[] = {1e-5, 0.1, 1e-5};
  for (int run = 0; run < 3; ++run) {
    SetRandSeed(static_cast<std::uint32_t>(11 + run * 1000));
    NumericAccuracy = accuracies[run];
    texts[run] = ComponentGridTexts({"a", "b", "c", "d"}, ComponentShares(x, {}, spread, 3));
    // ComponentShares leaves the global accuracy as it found it.
    EXPECT_EQ(NumericAccuracy, accuracies[run]);  // restored
  }
  // Set again so later tests run with 1e-5.
  NumericAccuracy = 1e-5;
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ(texts[0], texts[2]);
  EXPECT_NE(texts[0][1][3], "0.000000");
  EXPECT_GT(std::stod(texts[0][1][3]), 0.5);
}

TEST(DataStatComponents, TwoOfFiveComponentsAndRanks) {
  TArray2D x(40, TArray1D(5));
  SetRandSeed(21);
  for (TArray1D& row : x) {
    const double t = RandomReal() * 4 - 2;
    // Fields a, b and d follow one variable t, so the first component carries most of the
    // dispersion.
    row = {t, -t + 0.1 * RandomReal(), 0.3 * RandomReal(), t * 0.5, RandomReal()};
  }
  const TComponentShares s = ComponentShares(x, {}, CommonStatistics(x, 5).Spread, 2);
  const TArray2S g = ComponentGridTexts({"a", "b", "c", "d", "e"}, s);
  // Two components give N, No, Field and two component columns.
  ASSERT_EQ(g[0].size(), 5u);
  EXPECT_EQ(g[2][4], FormatFixed(s.Shares[0] + s.Shares[1], 6, 8));
  // Places by |loading|; equal ones keep field order.
  EXPECT_EQ(LoadingRanks({0.5, -0.5, 0.7, 0.1, -0.7}), (TArray1I{3, 4, 1, 5, 2}));
  // An abandoned prompt: two columns.
  TComponentShares gone;
  gone.Count = kComponentsAbandoned;
  // An abandoned prompt yields a grid with two columns.
  EXPECT_EQ(ComponentGridTexts({"a"}, gone)[0].size(), 2u);
}

// A prompt whose user takes a while to answer and types more components
// than the data set has fields.
class SlowUser final : public ComponentPrompt {
public:
  explicit SlowUser(int typed) : typed_(typed) {}
  // The 400 ms sleep is the answering time that must not be counted in Milliseconds; true accepts
  // the prompt.
  bool AskCount(int) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return true;
  }
  void ShowRunning() override {}
  void SetProgress(int) override {}
  // The count the user typed, which may exceed the field count.
  int CurrentLimit() override { return typed_; }
  // A short sleep per event pass, so waiting shows up only if timing includes it.
  void ProcessEvents() override { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
  void Hide() override {}

private:
  int typed_;
};

TEST(DataStatComponents, TheTimeIsTheComputingAndTheCountUsedIsTold) {
  TArray2D x(150, TArray1D(4));
  SetRandSeed(5);
  for (TArray1D& row : x)
    for (double& v : row) v = RandomReal();
  const double spread = CommonStatistics(x, 4).Spread;
  SlowUser many(120);
  // kAskComponentCount makes ComponentShares ask the prompt for the count.
  const TComponentShares s = ComponentShares(x, {}, spread, kAskComponentCount, &many);
  // The count computed is capped at the four fields, while Asked keeps the typed 120.
  EXPECT_EQ(s.Count, 4);
  EXPECT_EQ(s.Asked, 120);
  // The 400 ms the user took to answer are not computing.
  EXPECT_LT(s.Milliseconds, 300.0);
  EXPECT_EQ(ComponentCountText(s, 4), "120 components asked for; the data set has 4 fields, so 4 were computed.");
  SlowUser two(2);
  const TComponentShares t = ComponentShares(x, {}, spread, kAskComponentCount, &two);
  EXPECT_EQ(t.Count, 2);
  EXPECT_EQ(t.Asked, 2);
  // No remark when the count asked for could be met.
  EXPECT_EQ(ComponentCountText(t, 4), "");
  // A fixed count above the field count gets the same remark as a typed one.
  EXPECT_EQ(ComponentCountText(ComponentShares(x, {}, spread, 9), 4),
            "9 components asked for; the data set has 4 fields, so 4 were computed.");
}

TEST(DataStatComponents, LoadingColours) {
  struct Case {
    int rank, fields;
    std::int32_t colour;
  } cases[] = {{1, 9, 0x0000FF}, {2, 9, 0x008000}, {3, 9, 0xFF0000}, {4, 9, kGridOwnColor},
               {1, 2, 0x0000FF}, {2, 2, 0x008000}, {3, 4, kGridOwnColor}};
  // With nine fields, ranks 1 to 3 each get their own colour and rank 4 the grid's own; with four
  // fields rank 3 already gets the grid's own colour.
  for (const Case& c : cases) EXPECT_EQ(LoadingColor(c.rank, c.fields), c.colour) << c.rank << "/" << c.fields;
}

// ---- histogram bars and "Select on map" ----

TEST(DataStatBars, CountsMatchNumpyOverallAndPerClass) {
  StatFixture f;
  // Overall counts per field in four bars; below, per-class counts as [class][bar].
  const TArray1D overall[] = {{2, 3, 4, 2}, {2, 2, 3, 3}, {2, 3, 3, 3}, {3, 2, 4, 3}};
  const TArray2D perClass[] = {{{1, 1, 0, 2}, {0, 1, 3, 0}, {1, 1, 1, 0}},
                               {{2, 0, 0, 2}, {0, 1, 1, 1}, {0, 1, 2, 0}},
                               {{1, 0, 1, 1}, {1, 2, 0, 1}, {0, 1, 2, 1}},
                               {{1, 1, 0, 2}, {1, 1, 2, 0}, {1, 0, 2, 1}}};
  for (int field = 0; field < 4; ++field) {
    // true draws one series of all records, coloured 0xFF0000; false draws one series per class.
    const TBarChart u = FieldBars(*f.table, field, 4, true);
    ASSERT_EQ(u.Heights.size(), 1u);
    EXPECT_EQ(u.Heights[0], overall[field]) << field;
    EXPECT_EQ(u.Colors[0], 0xFF0000);
    const TBarChart c = FieldBars(*f.table, field, 4, false);
    EXPECT_EQ(c.Heights, perClass[field]) << field;
    EXPECT_EQ(c.Colors, (TArray1I{kColours[0], kColours[1], kColours[2]}));
    // Every bar selects exactly the records it counts.
    for (int bar = 0; bar < 4; ++bar) {
      EXPECT_EQ(static_cast<double>(FieldBarRecords(*f.table, f.data.RecordRows, field, 4, true, 0, bar).size()),
                overall[field][bar]);
      for (int cls = 0; cls < 3; ++cls) {
        const TArray1I taken =
            FieldBarRecords(*f.table, f.data.RecordRows, field, 4, false, kColours[cls], bar);
        EXPECT_EQ(static_cast<double>(taken.size()), perClass[field][cls][bar]);
        // Records equal table rows in this fixture, so each selected record must carry the class
        // of the bar's series.
        for (std::int32_t r : taken) EXPECT_EQ(kClass[r], cls);
      }
    }
  }
  const TBarChart a = FieldBars(*f.table, 0, 4, true);
  // Bar width is (2.2 - (-1.3)) / 4 = 0.875, so the first centre is -1.3 + 0.4375 = -0.8625.
  EXPECT_EQ(a.Centres[0], -1.3 + 3.5 / 8);
  EXPECT_EQ(BarLabel(a.Centres[0]), "-0.8625");
  EXPECT_EQ(BarLabel(0.0124999999999999), "0.0125");
  EXPECT_EQ(BarLabel(123456.0), "1.235e+05");
  // The maximum (2.2, record 3) is in the last bar and selected by it.
  const TArray1I last = FieldBarRecords(*f.table, f.data.RecordRows, 0, 4, true, 0, 3);
  // The top edge of the last bar is closed, so the maximum is counted and selected there.
  EXPECT_NE(std::find(last.begin(), last.end(), 3), last.end());
  // A string field draws nothing; a bar outside the chart selects nothing.
  EXPECT_FALSE(FieldBars(*f.table, 4, 4, true).Numeric);
  EXPECT_TRUE(FieldBarRecords(*f.table, f.data.RecordRows, 0, 4, true, 0, 7).empty());
}

TEST(DataStatBars, AConstantFieldHasOneBarOfAllItsValues) {
  // Five records {0.1, 1} with a gap at record 2; classes alternate, so class 0 keeps records 0
  // and 4 and class 1 records 1 and 3.
  TArray2D x(5, TArray1D{0.1, 1});
  x[2][0] = M;
  StatFixture f(x, {0, 1});
  const TBarChart c = FieldBars(*f.table, 0, 10, false);
  // A field of one value gets one bar at that value, however many bars are asked for.
  ASSERT_EQ(c.Centres, TArray1D{0.1});
  EXPECT_EQ(c.Heights, (TArray2D{{2}, {2}}));
  EXPECT_EQ(FieldBarRecords(*f.table, f.data.RecordRows, 0, 10, false, kColours[1], 0), (TArray1I{1, 3}));
  // Every present value falls in that single bar; record 2 has a gap and is left out.
  EXPECT_EQ(FieldBarRecords(*f.table, f.data.RecordRows, 0, 10, true, 0, 0), (TArray1I{0, 1, 3, 4}));
  EXPECT_TRUE(FieldBarRecords(*f.table, f.data.RecordRows, 0, 10, true, 0, 1).empty());
}

TEST(DataStatBars, DistanceDiagramAndItsRecords) {
  StatFixture f;
  // Distances from record 4 to all twelve records, in five bars.
  const TBarChart c = DistanceBars(*f.table, kX, f.data.RecordRows, 4, 5);
  ASSERT_EQ(c.Bins, 5);
  double total = 0;
  for (const TArray1D& s : c.Heights)
    for (double h : s) total += h;
  // Every record is counted once, record 4 itself included.
  EXPECT_EQ(total, 12.0);
  int selected = 0;
  for (int bar = 0; bar < 5; ++bar) {
    const TArray1I taken = DistanceBarRecords(kX, 4, c, bar);
    double height = 0;
    for (const TArray1D& s : c.Heights) height += s[static_cast<std::size_t>(bar)];
    EXPECT_EQ(static_cast<double>(taken.size()), height) << bar;
    selected += static_cast<int>(taken.size());
  }
  EXPECT_EQ(selected, 12);
  const TArray1I nearest = DistanceBarRecords(kX, 4, c, 0);
  EXPECT_NE(std::find(nearest.begin(), nearest.end(), 4), nearest.end());  // itself, at distance 0
  // All records equal: one bar of every record.
  StatFixture same(TArray2D(3, TArray1D{1, 2}), {0, 1, 1});
  const TBarChart one = DistanceBars(*same.table, same.data.Values, same.data.RecordRows, 0, 5);
  EXPECT_EQ(one.Heights, (TArray2D{{1}, {2}}));
  EXPECT_EQ(DistanceBarRecords(same.data.Values, 0, one, 0), (TArray1I{0, 1, 2}));
}

// ---- "Objects" ----

TEST(DataStatObjects, RarityListsTheEmptyCellFirst) {
  StatFixture f;
  TArray2D ranges, counts, classRanges;
  TArray3D classCounts;
  TArray1I classList;
  // Four bars per field, overall and per class, as RecordRarityTexts expects them.
  Histograms(*f.table, ranges, counts, 4);
  ClassHistograms(*f.table, classRanges, classCounts, classList, 4);
  // Row 2: b is empty; a = -1.3 (bar 0 of 2), c = 0.4 (bar 2 of 3), d = 1.0 (bar 0 of 3).
  const TArray2S g = RecordRarityTexts(*f.table, f.data.FieldNames, 2, ranges, counts, classRanges, classCounts,
                                       classList);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0], (TArray1S{"Probabl.", "Prob.val.", "Prob.class.", "Prob.class.val."}));
  EXPECT_EQ(g[1][0], "b");
  EXPECT_EQ(g[1][1], "    -1");
  EXPECT_EQ(g[2][0], "a");
  // a = -1.3 lies in bar 0 of the overall histogram, which holds 2 records.
  EXPECT_EQ(g[2][1], "     2");
  EXPECT_EQ(g[1][2], "b");
  EXPECT_EQ(g[1][3], "    -1");
}

// Spheres of the data set are measured where the map lives: their centres,
// given in table units, go through the data set's normalisation first.
TEST(DataStatObjects, SphereDistancesInTheNormalisedSpace) {
  StatFixture f;
  // a: (x - 1) / 2, d: (x - 3) / 0.5; b and c as they are.
  f.data.SigFlags = {1, 0, 0, 1};
  f.data.NormStatHigh[1] = {1, 0, 0, 3};
  f.data.NormStatLow[1] = {2, 1, 1, 0.5};
  f.data.Objects.push_back(std::make_unique<TAddObjectSphere>("p", TArray1D{1, 0, 0, 3}, 0.5, 0));
  f.data.Objects.push_back(std::make_unique<TAddObjectSphere>("q", TArray1D{5, 0, 0, 4.5}, 0, 0));
  f.data.Objects.push_back(
      std::make_unique<TAddObjectCylinder>("c", TArray1D{0, 0, 0, 0}, TArray1D{1, 1, 1, 1}, 1, 1, 0));
  // p -> (0, 0, 0, 0), q -> (2, 0, 0, 3): Euclidean sqrt(13), city block 5
  // (in table units they would be 4.272002 and 5.5).
  const TArray2S e = ObjectDistanceTexts(f.data, dtEuclidean);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], (TArray1S{"", "p", "q", "c"}));
  // Row i and column j stand for objects i - 1 and j - 1; only the lower triangle is filled.
  EXPECT_EQ(e[2][1], "3.605551");
  EXPECT_EQ(e[1][2], "");
  EXPECT_EQ(e[3][1], "");  // a cylinder has no distance
  EXPECT_EQ(ObjectDistanceTexts(f.data, dtCityBlock)[2][1], "5.000000");
}

// ---- "In Excel" ----

TEST(DataStatSheet, GridAndBarsReadBackWithOpenpyxl) {
  StatFixture f;
  TempDir dir;
  TSheetCells sheet;
  const TArray2S corr = CorrelationGridTexts(f.data.FieldNames, FieldCorrelations(kX, 4));
  // The correlation grid goes to the sheet as numbers, with empty strings as empty cells.
  GridToSheet(corr, sheet);
  const std::string grid = dir.File("grid.xlsx");
  WriteSheetFile(grid, sheet);
  TSheetCells bars;
  // Per-class bars of field a in four bars: the centres, then one column per class.
  BarsToSheet(FieldBars(*f.table, 0, 4, false), bars);
  const std::string hist = dir.File("hist.xlsx");
  WriteSheetFile(hist, bars);
  // Prints each sheet row as its cell values joined by "|", an empty cell as nothing.
  const char* reader = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    print('|'.join('' if c.value is None else str(c.value) for c in row))
)";
  int status = 0;
  // Runs the reader on the file; status receives its exit code, and the output is shown when it
  // fails.
  std::string out = RunPython(dir, reader, grid, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "|a|b|c|d\n"
            "a||-0.780967|0.57038|0.923145\n"  // numbers on the sheet
            "b|||-0.890493|-0.866321\n"
            "c||||0.729386\n"
            "d||||\n");
  out = RunPython(dir, reader, hist, &status);
  ASSERT_EQ(status, 0) << out;
  // Bar centres of -1.3 .. 2.2 in four bars, then the counts of the three classes.
  EXPECT_EQ(out,
            "-0.8625|1|0|1\n"
            "0.0125|1|1|1\n"
            "0.8875|0|3|1\n"
            "1.7625|2|0|0\n");
}

}  // namespace
}  // namespace tessavo
