/*
 * Exercises a data set's pipeline in the order it needs. BuildFromTable turns the marked rows of
 * its own table into numeric records over the used fields. Normalize then applies each field's
 * chosen steps and records their statistics, and TransformValue and InverseTransform map single
 * values with those statistics. The Fixture builds a script holding one table, marks used fields
 * in the script's flag arrays for table 0 and adds the data set; SetSteps picks the four steps of
 * one field. Refused builds keep the previous build, and bad calls throw TessavoError.
 */
#include "core/model/dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/model/map.h"
#include "core/model/project.h"
#include "../tablefixture.h"

namespace tessavo {
namespace {

// A script with one table; Use lists the used table fields.
struct Fixture {
  TScript Script;
  TEDataSet* Table = nullptr;
  TData* Data = nullptr;

  // The script's flag arrays are indexed by table, then field; index 0 is the table added here.
  Fixture(const TArray1S& fields, const TArray2S& rows, const std::vector<int>& use) {
    Table = &Script.AddTable(MakeTable(fields, rows));
    for (int f : use) Script.UseFlags[0][static_cast<std::size_t>(f)] = 1;
    Data = &Script.AddData("d");
  }
  void SetSteps(int field, bool log, bool sig, bool tanh, bool unit) {
    const auto f = static_cast<std::size_t>(field);
    Script.LogFlags[0][f] = log;
    Script.SigFlags[0][f] = sig;
    Script.HypTanFlags[0][f] = tanh;
    Script.UnitIntFlags[0][f] = unit;
  }
};

// Collects each (row, field) pair the build reports as not convertible.
struct FakeReport : TBuildReport {
  std::vector<std::pair<int, int>> Cells;
  void CellNotConverted(int row, int field) override { Cells.emplace_back(row, field); }
};

TEST(DataSetBuild, EveryRowMarkedGivesOneRecordPerRowInRowOrder) {
  // Field "name" is unused, so records hold only a and b; the cells show a leading plus sign, an
  // exponent and surrounding spaces all being accepted.
  Fixture fx({"a", "name", "b"}, {{"1.5", "x", "-2"}, {"3", "y", "4e2"}, {"+5", "z", " 6 "}}, {0, 2});
  fx.SetSteps(2, true, false, true, false);
  TData& d = *fx.Data;
  ASSERT_TRUE(d.BuildFromTable());
  EXPECT_EQ(d.RecordCount, 3);
  EXPECT_EQ(d.Dimension, 2);
  EXPECT_EQ(d.RecordRows, (TArray1I{0, 1, 2}));
  EXPECT_EQ(d.Values, (TArray2D{{1.5, -2}, {3, 400}, {5, 6}}));
  EXPECT_EQ(d.FieldNames, (TArray1S{"a", "b"}));
  // UseFlags spans every table field, while the step flags and statistics below cover only the two
  // used fields.
  EXPECT_EQ(d.UseFlags, (TArray1B{1, 0, 1}));
  EXPECT_EQ(d.LogFlags, (TArray1B{0, 1}));
  EXPECT_EQ(d.HypTanFlags, (TArray1B{0, 1}));
  EXPECT_EQ(d.SigFlags, (TArray1B{0, 0}));
  EXPECT_EQ(d.UnitIntFlags, (TArray1B{0, 0}));
  // Four statistic rows, each with one entry per used field.
  EXPECT_EQ(d.NormStatLow.size(), 4u);
  EXPECT_EQ(d.NormStatHigh[3].size(), 2u);
}

TEST(DataSetBuild, MarksAndGapsDecideWhichRowsBecomeRecords) {
  // Row 1 is unmarked; row 2 has an empty used cell; row 3 an empty unused cell.
  const TArray2S rows = {{"1", "2", ""}, {"3", "4", "0"}, {"5", "", "0"}, {"7", "8", ""}};
  struct Case {
    bool excludeGaps;
    TArray1I rows;
  };
  // A gap in a used cell keeps its row unless ExcludeGaps is set; the gap in the unused field
  // never matters.
  for (const Case& c : {Case{false, {0, 2, 3}}, Case{true, {0, 3}}}) {
    Fixture fx({"a", "b", "unused"}, rows, {0, 1});
    fx.Table->Marks[1][TPointMark::Marked] = 0;
    fx.Data->ExcludeGaps = c.excludeGaps;
    ASSERT_TRUE(fx.Data->BuildFromTable());
    EXPECT_EQ(fx.Data->RecordRows, c.rows);
    EXPECT_EQ(fx.Data->RecordCount, static_cast<int>(c.rows.size()));
    if (!c.excludeGaps) {
      // The gap stays in its own record, at its own table row.
      EXPECT_EQ(fx.Data->Values[1][0], 5);
      EXPECT_TRUE(IsMissing(fx.Data->Values[1][1]));
    }
  }
}

TEST(DataSetBuild, ACellThatIsNoNumberEndsItsRecordAndIsReported) {
  Fixture fx({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "x", "6"}, {"n/a", "8", "9"}, {"1,5", "", "7"}}, {0, 1, 2});
  FakeReport report;
  ASSERT_TRUE(fx.Data->BuildFromTable(&report));
  const TData& d = *fx.Data;
  EXPECT_EQ(d.RecordCount, 4);
  // Conversion stops at the first bad cell: "x" leaves b and even the valid 6 at zero, and "n/a"
  // zeroes its whole record.
  EXPECT_EQ(d.Values[1], (TArray1D{4, 0, 0}));
  EXPECT_EQ(d.Values[2], (TArray1D{0, 0, 0}));
  // A record whose first cell fails still names its own row.
  EXPECT_EQ(d.RecordRows, (TArray1I{0, 1, 2, 3}));
  // Only the first failing cell of each record is reported, so row 3's later empty cell is not;
  // "1,5" counts as no number.
  EXPECT_EQ(report.Cells, (std::vector<std::pair<int, int>>{{1, 1}, {2, 0}, {3, 0}}));
}

TEST(DataSetBuild, NothingToBuildAnswersFalseAndKeepsThePreviousBuild) {
  Fixture fx({"a", "b"}, {{"1", "2"}, {"3", "4"}}, {0});
  TData& d = *fx.Data;
  ASSERT_TRUE(d.BuildFromTable());
  // Kept to compare against after each refused rebuild.
  const TArray2D values = d.Values;
  auto expectUnchanged = [&](const char* what) {
    EXPECT_FALSE(d.BuildFromTable()) << what;
    EXPECT_EQ(d.Values, values) << what;
    EXPECT_EQ(d.RecordCount, 2) << what;
    EXPECT_EQ(d.Dimension, 1) << what;
    EXPECT_EQ(d.UseFlags, (TArray1B{1, 0})) << what;
    EXPECT_EQ(d.RecordRows, (TArray1I{0, 1})) << what;
  };
  // No row takes part: every row unmarked, or every row has a gap.
  for (auto& m : fx.Table->Marks) m[TPointMark::Marked] = 0;
  expectUnchanged("no marked row");
  for (auto& m : fx.Table->Marks) m[TPointMark::Marked] = 1;
  // Both rows now have a gap in the used field a.
  fx.Table->Cells = {{"", "2"}, {"", "4"}};
  d.ExcludeGaps = 1;
  expectUnchanged("only rows with gaps");
  // No used field.
  fx.Script.UseFlags[0] = {0, 0};
  expectUnchanged("no used field");
  // No row at all.
  fx.Script.UseFlags[0] = {1, 0};
  fx.Table->Cells.clear();
  fx.Table->Marks.clear();
  fx.Table->RowCount = 0;
  expectUnchanged("no row");
}

TEST(DataSetBuild, ATableWhoseCountsDisagreeIsReadNoFurtherThanItHolds) {
  Fixture fx({"a", "b"}, {{"1", "2"}, {"3"}}, {0, 1});
  // Rows are read only as far as the cells and marks actually held go.
  fx.Table->RowCount = 1000000000;  // more rows than cells and marks
  ASSERT_TRUE(fx.Data->BuildFromTable());
  EXPECT_EQ(fx.Data->RecordCount, 2);
  EXPECT_EQ(fx.Data->Values[1][0], 3);
  EXPECT_TRUE(IsMissing(fx.Data->Values[1][1]));  // the short row's missing cell
}

TEST(DataSetBuild, UsesTheFlagsOfItsOwnTable) {
  Fixture fx({"a", "b"}, {{"1", "2"}}, {1});
  // Another table becomes current; the data set still reads its own flags.
  fx.Script.AddTable(MakeTable({"x", "y", "z"}, {{"9", "9", "9"}}));
  // These flags belong to table 1; the data set stays tied to table 0 and to its use of field b
  // only.
  fx.Script.UseFlags[1] = {1, 1, 1};
  ASSERT_TRUE(fx.Data->BuildFromTable());
  EXPECT_EQ(fx.Data->Values, (TArray2D{{2}}));
  EXPECT_EQ(fx.Data->FieldNames, (TArray1S{"b"}));
}

// Values 1, 2, (gap), 5 of one field under different steps. References from
// the same formulas in double precision, computed offline.
TEST(DataSetNormalize, WorkedCasesWithAGap) {
  struct Case {
    const char* name;
    bool log, sig, tanh, unit;
    TArray1D values;  // records 0, 1, 3
    // As the cases show, statistic row 0 holds the raw minimum and maximum, and row 1 the
    // deviation (low) and mean (high) after the logarithm. Row 2 is the range before unit scaling
    // and row 3 the final range.
    TArray1D low, high;
  };
  // With no steps the mean is (1 + 2 + 5)/4 = 2, the gap counting in the divisor, and the
  // deviation is sqrt((1 + 0 + 9)/4) = 1.5811. Standardising gives (1 - 2)/1.5811 = -0.6325.
  // Scaling gives 2(x - 1)/(5 - 1) - 1, so 2 maps to -0.5. The logarithm is log(x - 1 + 1), taken
  // from the minimum 1.
  const Case cases[] = {
      {"none", false, false, false, false, {1, 2, 5},
       {1, 1.5811388300841898, 1, 1}, {5, 2.0, 5, 5}},
      {"standardise", false, true, false, false, {-0.6324555320336759, 0.0, 1.8973665961010275},
       {1, 1.5811388300841898, -0.6324555320336759, -0.6324555320336759},
       {5, 2.0, 1.8973665961010275, 1.8973665961010275}},
      {"logarithm", true, false, false, false, {0.0, 0.6931471805599453, 1.6094379124341003},
       {1, 0.5945376876981678, 0.0, 0.0}, {5, 0.5756462732485114, 1.6094379124341003, 1.6094379124341003}},
      {"scale", false, false, false, true, {-1.0, -0.5, 1.0}, {1, 1.5811388300841898, 1, -1}, {5, 2.0, 5, 1}},
      {"all four", true, true, true, true, {-1.0, 0.11731850806594069, 1.0},
       {1, 0.5945376876981678, -0.7479232557113252, -1}, {5, 0.5756462732485114, 0.9400891734342329, 1}},
  };
  for (const Case& c : cases) {
    Fixture fx({"v"}, {{"1"}, {"2"}, {""}, {"5"}}, {0});
    fx.SetSteps(0, c.log, c.sig, c.tanh, c.unit);
    TData& d = *fx.Data;
    ASSERT_TRUE(d.BuildFromTable());
    d.Normalize();
    ASSERT_EQ(d.RecordCount, 4);
    // The gap stays missing whatever steps run.
    EXPECT_TRUE(IsMissing(d.Values[2][0])) << c.name;
    const int records[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(d.Values[records[i]][0], c.values[i]) << c.name << " " << i;
    for (int s = 0; s < 4; ++s) {
      EXPECT_DOUBLE_EQ(d.NormStatLow[s][0], c.low[s]) << c.name << " row " << s;
      EXPECT_DOUBLE_EQ(d.NormStatHigh[s][0], c.high[s]) << c.name << " row " << s;
    }
  }
}

TEST(DataSetNormalize, GapsCountInTheDivisorOfMeanAndDeviation) {
  Fixture fx({"v"}, {{"1"}, {"2"}, {""}, {"5"}}, {0});
  ASSERT_TRUE(fx.Data->BuildFromTable());
  fx.Data->Normalize();
  // Over the present values alone: mean 8/3, deviation 1.699673171197595.
  EXPECT_DOUBLE_EQ(fx.Data->NormStatHigh[1][0], 2.0);
  // Both fall below the present-only figures because the gap adds to the divisor but not to the
  // sums.
  EXPECT_LT(fx.Data->NormStatHigh[1][0], 8.0 / 3.0);
  EXPECT_LT(fx.Data->NormStatLow[1][0], 1.699673171197595);
}

TEST(DataSetNormalize, EqualValuesAndEmptyFields) {
  // Every field is constant: the std and scale columns are 3 everywhere, and the third field is
  // all gaps.
  Fixture fx({"std", "scale", "empty"}, {{"3", "3", ""}, {"3", "3", ""}, {"3", "3", ""}}, {0, 1, 2});
  fx.SetSteps(0, false, true, false, false);
  fx.SetSteps(1, false, false, false, true);
  fx.SetSteps(2, true, true, true, true);
  TData& d = *fx.Data;
  ASSERT_TRUE(d.BuildFromTable());
  d.Normalize();
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(d.Values[r][0], 0.0);  // x - mean
    EXPECT_EQ(d.Values[r][1], 0.0);  // x - maximum
    EXPECT_TRUE(IsMissing(d.Values[r][2]));
  }
  // The standardised field's row 1 holds deviation 0 and mean 3; the scaled field's range before
  // scaling is 3 to 3.
  EXPECT_EQ(d.NormStatLow[1][0], 0.0);
  EXPECT_EQ(d.NormStatHigh[1][0], 3.0);
  EXPECT_EQ(d.NormStatLow[2][1], 3.0);
  EXPECT_EQ(d.NormStatHigh[2][1], 3.0);
  // A field with no present value keeps the empty-range sentinels in rows 0, 2 and 3, and zeros
  // for deviation and mean.
  for (int s : {0, 2, 3}) {
    EXPECT_EQ(d.NormStatLow[s][2], kNoMinimum);
    EXPECT_EQ(d.NormStatHigh[s][2], kNoMaximum);
  }
  EXPECT_EQ(d.NormStatLow[1][2], 0.0);
  EXPECT_EQ(d.NormStatHigh[1][2], 0.0);
}

TEST(DataSetNormalize, ManyRecordsGiveTheSameResultAsTheRecordOrderSums) {
  // Large enough to be spread over threads; compared with a plain serial
  // computation of mean and deviation.
  TArray2S rows;
  // Field a cycles through values a thousandth apart divided by 7; field b has a gap on every 13th
  // row.
  for (int i = 0; i < 20000; ++i)
    rows.push_back({std::to_string((i * 7919) % 1000 / 7.0), i % 13 == 0 ? "" : std::to_string(i * 0.001)});
  Fixture fx({"a", "b"}, rows, {0, 1});
  // Field a takes all four steps, field b standardisation only.
  fx.SetSteps(0, true, true, true, true);
  fx.SetSteps(1, false, true, false, false);
  TData& d = *fx.Data;
  ASSERT_TRUE(d.BuildFromTable());
  const TArray2D raw = d.Values;
  d.Normalize();
  for (int k = 0; k < 2; ++k) {
    double lo = 1e100, sum = 0;
    for (const auto& r : raw)
      if (!IsMissing(r[k])) lo = std::min(lo, r[k]);
    // Field a is logged from its minimum before its mean is taken, matching statistic row 1; field
    // b is used as it is.
    auto pre = [&](double x) { return k == 0 ? std::log(x - lo + 1) : x; };
    for (const auto& r : raw)
      if (!IsMissing(r[k])) sum += pre(r[k]);
    // The divisor is every record, gaps included; exact equality holds only if the sums run in
    // record order.
    const double mean = sum / raw.size();
    double sq = 0;
    for (const auto& r : raw)
      if (!IsMissing(r[k])) sq += (pre(r[k]) - mean) * (pre(r[k]) - mean);
    EXPECT_EQ(d.NormStatHigh[1][k], mean);
    EXPECT_EQ(d.NormStatLow[1][k], std::sqrt(sq / raw.size()));
    // For every 997th record, the stored normalised value must equal a fresh transform of its raw
    // value.
    for (std::size_t i = 0; i < raw.size(); i += 997) {
      if (!IsMissing(raw[i][k])) {
        EXPECT_EQ(d.Values[i][k], d.TransformValue(k, raw[i][k]));
      }
    }
  }
}

TEST(DataSetNormalize, MismatchedArraysAreRefused) {
  TData d;
  d.Dimension = 2;
  d.RecordCount = 1;
  // Dimension says 2 but the record holds one value, so Normalize throws before touching Values.
  d.Values = {{1.0}};
  d.LogFlags = d.HypTanFlags = d.UnitIntFlags = d.SigFlags = {0, 0};
  EXPECT_THROW(d.Normalize(), TessavoError);
  EXPECT_EQ(d.Values, (TArray2D{{1.0}}));
}

// Every combination of the four steps: a table value goes to the normalised
// value that Normalize gave its record and comes back.
TEST(DataSetTransform, EveryStepCombinationRoundTrips) {
  const TArray1S cells = {"0.5", "1.25", "2", "-0.75", "3.5", "1"};
  TArray1S fields;
  std::vector<int> use;
  // Sixteen fields, one for each combination of the four steps.
  for (int m = 0; m < 16; ++m) {
    fields.push_back("f" + std::to_string(m));
    use.push_back(m);
  }
  TArray2S rows;
  // Every field gets the same six cells, one per row.
  for (const auto& c : cells) rows.push_back(TArray1S(16, c));
  Fixture fx(fields, rows, use);
  // Bit 0 chooses the logarithm, bit 1 standardisation, bit 2 the tangent and bit 3 unit scaling.
  for (int m = 0; m < 16; ++m) fx.SetSteps(m, m & 1, m & 2, m & 4, m & 8);
  TData& d = *fx.Data;
  ASSERT_TRUE(d.BuildFromTable());
  d.Normalize();
  for (int m = 0; m < 16; ++m) {
    for (std::size_t r = 0; r < cells.size(); ++r) {
      const double x = std::stod(cells[r]);
      const double y = d.TransformValue(m, x);
      // Transforming a table value must reproduce exactly what Normalize stored for it.
      EXPECT_EQ(y, d.Values[r][static_cast<std::size_t>(m)]) << "steps " << m << " value " << x;
      EXPECT_NEAR(d.InverseTransform(m, y), x, 1e-12) << "steps " << m << " value " << x;
    }
    // Values between and beyond the table values, inside the tangent's range.
    for (double x : {0.0, 0.3, 2.9, 4.0}) {
      const double back = d.InverseTransform(m, d.TransformValue(m, x));
      EXPECT_NEAR(back, x, 1e-9) << "steps " << m << " value " << x;
    }
    // A missing value stays missing both ways for every combination.
    EXPECT_TRUE(IsMissing(d.TransformValue(m, MissingValue())));
    EXPECT_TRUE(IsMissing(d.InverseTransform(m, MissingValue())));
  }
}

TEST(DataSetTransform, LogarithmOfAValueAtOrBelowMinimumMinusOneIsMissing) {
  Fixture fx({"v"}, {{"2"}, {"5"}}, {0});
  fx.SetSteps(0, true, false, false, false);
  ASSERT_TRUE(fx.Data->BuildFromTable());
  fx.Data->Normalize();
  // The minimum is 2, so 1.5 gives log(1.5 - 2 + 1) = log(0.5); 1 and below leave a non-positive
  // argument and come out missing.
  EXPECT_DOUBLE_EQ(fx.Data->TransformValue(0, 1.5), std::log(0.5));
  for (double x : {1.0, 0.0, -100.0}) EXPECT_TRUE(IsMissing(fx.Data->TransformValue(0, x))) << x;
}

TEST(DataSetTransform, SaturatedTangentHasAFiniteInverse) {
  Fixture fx({"v"}, {{"-1"}, {"1"}}, {0});
  fx.SetSteps(0, false, false, true, false);
  ASSERT_TRUE(fx.Data->BuildFromTable());
  fx.Data->Normalize();
  // Inputs at or beyond ±1 are clamped to ±0.999999 before the inverse tangent, so 1 and 7 give
  // the same finite value.
  EXPECT_DOUBLE_EQ(fx.Data->InverseTransform(0, 1.0), std::atanh(0.999999));
  EXPECT_DOUBLE_EQ(fx.Data->InverseTransform(0, 7.0), std::atanh(0.999999));
  EXPECT_DOUBLE_EQ(fx.Data->InverseTransform(0, -1.0), std::atanh(-0.999999));
}

TEST(DataSetTransform, AFieldOutsideTheDataSetIsAnError) {
  Fixture fx({"v"}, {{"1"}}, {0});
  // Transforming needs the statistics from Normalize; without them even field 0 throws.
  EXPECT_THROW(fx.Data->TransformValue(0, 1.0), TessavoError);  // not normalised yet
  ASSERT_TRUE(fx.Data->BuildFromTable());
  fx.Data->Normalize();
  EXPECT_NO_THROW(fx.Data->TransformValue(0, 1.0));
  // Only field 0 exists, so -1 and 1 lie outside the data set.
  for (int f : {-1, 1}) {
    EXPECT_THROW(fx.Data->TransformValue(f, 1.0), TessavoError);
    EXPECT_THROW(fx.Data->InverseTransform(f, 1.0), TessavoError);
  }
}

TEST(DataSetMaps, DeleteMapClosesTheGapAndClampsTheCurrentIndex) {
  TData d;
  // With no maps, deleting index 0 fails.
  EXPECT_FALSE(d.DeleteMap(0));
  for (int i = 0; i < 3; ++i) d.Maps.push_back(std::make_unique<TMap>());
  TMap* last = d.Maps[2].get();
  d.CurrentMap = 2;
  // Deleting before the current map shifts CurrentMap down, so it still names the same map.
  EXPECT_TRUE(d.DeleteMap(0));
  EXPECT_EQ(d.MapCount(), 2);
  EXPECT_EQ(d.CurrentMap, 1);
  EXPECT_EQ(d.Maps[1].get(), last);
  d.CurrentMap = 0;
  EXPECT_TRUE(d.DeleteMap(1));
  // Deleting after the current map leaves the index alone.
  EXPECT_EQ(d.CurrentMap, 0);
  EXPECT_FALSE(d.DeleteMap(1));
  EXPECT_FALSE(d.DeleteMap(-1));
  EXPECT_TRUE(d.DeleteMap(0));
  // Removing the last map leaves no current map.
  EXPECT_EQ(d.CurrentMap, -1);
  EXPECT_EQ(d.MapCount(), 0);
}

}  // namespace
}  // namespace tessavo
