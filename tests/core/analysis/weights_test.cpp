// The weighting rules of the weights window against worked and offline
// values, the refusals that keep the old weights, the "Weights" column, and
// a fit with whole weights against the fit of the repeated records.
#include "core/analysis/weights.h"

#include <gtest/gtest.h>

#include "../elasticfixture.h"
#include "../tablefixture.h"
#include "core/maps/elastic.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

using namespace tessavo;

namespace {

const double M = MissingValue();

TArray1I Rows(int n) {
  TArray1I rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = i;
  return rows;
}

void ExpectNear(const TArray1D& got, const TArray1D& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << i;
}

std::string Refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const TessavoError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Weights, ClassProportional) {
  // Two classes of 30 and 10 records: weights 1 and 3.
  TArray1I fills(40, 0xFF);
  for (int i = 0; i < 10; ++i) fills[static_cast<std::size_t>(4 * i + 1)] = 0x00FF00;
  const TArray1D w = ClassProportionalWeights(MarksWithColours(fills), Rows(40));
  for (std::size_t r = 0; r < 40; ++r) EXPECT_EQ(w[r], fills[r] == 0xFF ? 1.0 : 3.0) << r;

  // Three classes of 4, 3 and 2 records, records on rows out of order.
  const TArray2I marks = MarksWithColours({1, 2, 1, 3, 2, 1, 3, 2, 1, 7});
  const TArray1I rows = {8, 0, 1, 2, 3, 4, 5, 6, 7};  // row 9 is not a record
  ExpectNear(ClassProportionalWeights(marks, rows), {1, 1, 4.0 / 3, 1, 2, 4.0 / 3, 1, 2, 4.0 / 3}, 1e-15);

  // A record without table row is refused.
  EXPECT_EQ(Refusal([&] { ClassProportionalWeights(marks, {0, 12}); }),
            "Record 2 has no table row: the weights were not changed.");
}

TEST(Weights, OnlyOneClass) {
  const TArray2I marks = MarksWithColours({5, 6, 5, 7});
  EXPECT_EQ(OneClassWeights(marks, Rows(4), 5), (TArray1D{1, 0, 1, 0}));
  EXPECT_EQ(OneClassWeights(marks, Rows(4), 9), (TArray1D{0, 0, 0, 0}));
  // No colour chosen: every weight 0, which no fit can take.
  const TArray1D none = OneClassWeights(marks, Rows(4), std::nullopt);
  EXPECT_EQ(none, (TArray1D{0, 0, 0, 0}));
  EXPECT_EQ(Refusal([&] { CheckWeights(none); }), "No record would have a weight above 0: the weights were not changed.");
}

TEST(Weights, RadialAgainstOfflineValues) {
  const TArray2D x = {{0.5, -1.0, 2.0}, {1.5, 0.25, -0.5}, {-2.0, 0.75, 1.0},
                      {0.0, 0.0, 0.0},  {3.0, -2.5, M},    {-1.0, 1.5, 0.5}};
  struct Case {
    double a;
    TRadialFunction f;
    TArray1D want;
  };
  const Case cases[] = {
      {2.0, TRadialFunction::Power,
       {0.7222222222222222, 1.5347222222222223, 6.284722222222224, 0.1388888888888889, 12.555555555555555,
        4.555555555555556}},
      {-1.5, TRadialFunction::Power,
       {1.276429593554551, 0.7252331776763571, 0.25193321836154575, 4.395409801781648, 0.1499246520088076,
        0.3206963296919104}},
      {0.5, TRadialFunction::Power,
       {0.9218658175671758, 1.1130314740727425, 1.5833302959527704, 0.6104735835807844, 1.8823872974439178,
        1.4609499463742588}},
      {0.3, TRadialFunction::Exponential,
       {1.290398358419687, 1.4501278408984835, 2.121408909337245, 1.118292981373268, 2.8950853176265854,
        1.897073477526389}},
      {-1.0, TRadialFunction::Exponential,
       {0.42748478341110807, 0.28972037008232654, 0.08151772268793045, 0.6888870213378973, 0.028915371554173154,
        0.11831854642035464}},
      // A = 0 gives 1 everywhere with both functions.
      {0.0, TRadialFunction::Power, TArray1D(6, 1.0)},
      {0.0, TRadialFunction::Exponential, TArray1D(6, 1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    ExpectNear(RadialWeights(x, c.a, c.f), c.want, 1e-13);
  }
}

TEST(Weights, RadialOnTheMean) {
  // Record 1 is the mean: weight 0 under R^2, 1 under R^0, refused under a
  // negative power.
  const TArray2D x = {{1, 1}, {0, 0}, {-1, -1}};
  EXPECT_EQ(RadialWeights(x, 2, TRadialFunction::Power)[1], 0.0);
  EXPECT_EQ(RadialWeights(x, 0, TRadialFunction::Power)[1], 1.0);
  EXPECT_EQ(Refusal([&] { RadialWeights(x, -0.5, TRadialFunction::Power); }),
            "Record 2 lies on the mean: 0 cannot be raised to the power -0.5. The weights were not changed.");
  EXPECT_EQ(RadialWeights(x, -0.5, TRadialFunction::Exponential)[1], 1.0);
  // All records on the mean: no positive weight.
  const TArray1D same = RadialWeights({{2, 3}, {2, 3}}, 1, TRadialFunction::Power);
  EXPECT_EQ(same, (TArray1D{0, 0}));
  EXPECT_NE(Refusal([&] { CheckWeights(same); }), "");
  // A weight too large to compute is refused.
  EXPECT_EQ(Refusal([&] { CheckWeights(RadialWeights(x, 1000, TRadialFunction::Exponential)); }),
            "The weight of record 1 is too large to compute: the weights were not changed.");
}

TEST(Weights, FromAField) {
  auto t = MakeTable({"x", "w", "s"}, {{"1", "0.5", "a"}, {"2", " 3 ", "b"}, {"3", "1e1", "c"}, {"4", "", "d"}});
  t->FieldTypes = {ftFloat, ftInteger, ftString};
  // Records on rows 2, 0, 1.
  EXPECT_EQ(*FieldWeights(*t, {2, 0, 1}, "w"), (TArray1D{10, 0.5, 3}));
  // A field that is not there leaves the weights alone.
  EXPECT_FALSE(FieldWeights(*t, {0}, "nothing").has_value());
  // An empty cell, a text, or a record past the table's rows are refused.
  EXPECT_EQ(Refusal([&] { FieldWeights(*t, {0, 3}, "w"); }),
            "Row 4 of field \"w\" holds no number: the weights were not changed.");
  EXPECT_EQ(Refusal([&] { FieldWeights(*t, {1}, "s"); }),
            "Row 2 of field \"s\" holds no number: the weights were not changed.");
  EXPECT_EQ(Refusal([&] { FieldWeights(*t, {0, 1, 2, 7}, "x"); }),
            "Row 8 of field \"x\" holds no number: the weights were not changed.");
  // Negative weights are refused by the check.
  auto n = MakeTable({"w"}, {{"1"}, {"-2"}});
  EXPECT_EQ(Refusal([&] { CheckWeights(*FieldWeights(*n, {0, 1}, "w")); }),
            "The weight of record 2 would be negative (-2): the weights were not changed.");
  // The numeric fields, in table order.
  EXPECT_EQ(NumericFieldNames(*t), (TArray1S{"x", "w"}));
}

TEST(Weights, Column) {
  EXPECT_EQ(WeightsColumn({1, 12.5, 0.0004, 123.4567}, 4), (TArray1S{"1.000", "12.500", "0.000", "123.457"}));
  // No weights: one empty text per record.
  EXPECT_EQ(WeightsColumn({}, 3), (TArray1S{"", "", ""}));
}

// A fit of records with whole weights is the fit of the records repeated
// that many times: the same nodes pass by pass (the energy's error term
// counts records without weights, so it is not compared).
TEST(Weights, WholeWeightsFitLikeRepeatedRecords) {
  const TArray2D cloud = tessavo::testing::CloudData(60, 3, 17);
  const TArray1D weights = [&] {
    TArray1D w;
    for (std::size_t r = 0; r < cloud.size(); ++r) w.push_back(1.0 + static_cast<double>(r % 3));
    return w;
  }();
  TArray2D repeated;
  for (std::size_t r = 0; r < cloud.size(); ++r)
    for (int k = 0; k < static_cast<int>(weights[r]); ++k) repeated.push_back(cloud[r]);

  TScript script;
  auto make = [&](const TArray2D& values, const TArray1D& w) -> TMap& {
    TData& d = script.AddData("d");
    d.Dimension = 3;
    d.RecordCount = static_cast<int>(values.size());
    d.Values = values;
    d.Weights = w;
    TMap& m = d.AddMap("m");
    m.GridType = gtRectangular;
    m.NumRow = 4;
    m.NumCol = 5;
    m.NumDep = 1;
    m.Initialization = mMainComp;
    m.Size = 1;
    m.Init(2);
    m.UseWeights = w.empty() ? 0 : 1;
    m.Lambda = 0.1;
    m.Mu = 0.5;
    return m;
  };
  TMap& a = make(cloud, weights);
  TMap& b = make(repeated, {});
  // Both start from the same nodes.
  b.Grid->Nodes = a.Grid->Nodes;
  for (int pass = 0; pass < 6; ++pass) {
    ElasticIteration(a);
    ElasticIteration(b);
    CalcEnergy(a);
    CalcEnergy(b);
    for (std::size_t n = 0; n < a.Grid->Nodes.size(); ++n)
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_NEAR(a.Grid->Nodes[n][c], b.Grid->Nodes[n][c], 1e-12) << pass << " " << n << " " << c;
  }
}
