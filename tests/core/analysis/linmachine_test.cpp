/*
 * Tests the protocol text and chart data of the linear rule machine on an eight-row table whose
 * rows 0 to 3 carry the class fill colour. The Machine fixture builds the table, marks those four
 * rows and turns on fields 1 to 3. It then builds and normalizes a data set and hands it to a
 * TLRuleMachine with the class set, so each test starts with no rules. FindBestField,
 * RuleTestLines and RuleChartTitle are compared with exact strings. RuleChart, SeparatingLine and
 * TableChart are checked for their points, labels and sampled separating line.
 */
#include "core/analysis/linmachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/numtext.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "../tablefixture.h"

namespace tessavo {
namespace {

// Reference weights, counts and protocol: tests/core/reference/linmachine_reference.py.
// Rows 0..3 are of the class; Low and High both separate it, High with the
// larger margin; Noise does not.
const TArray1D kLow = {0.5, 0.6, 0.7, 0.8, -0.3, -0.4, -0.5, -0.6};
const TArray1D kHigh = {1.0, 1.5, 1.25, 2.0, -1.0, -1.5, -0.75, -2.25};
const TArray1D kNoise = {0.3, -0.2, 0.1, -0.4, 0.2, -0.1, 0.4, -0.3};
constexpr TColor kClass = clRed;

struct Machine {
  TScript Script;
  TEDataSet* Table = nullptr;
  TData* Data = nullptr;
  TLRuleMachine M;

  Machine() {
    TArray2S rows;
    for (std::size_t r = 0; r < kLow.size(); ++r)
      rows.push_back({"r" + std::to_string(r) + " ", FormatGeneral(kLow[r]), FormatGeneral(kHigh[r]),
                      FormatGeneral(kNoise[r])});
    Table = &Script.AddTable(MakeTable({"Name", "Low", "High", "Noise"}, rows));
    for (std::size_t r = 0; r < 4; ++r) Table->Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
    // Column 0 holds the names, so flags 1 to 3 make Low, High and Noise the data set's fields 0,
    // 1 and 2, the indices the tests pass.
    for (int f = 1; f <= 3; ++f) Script.UseFlags[0][static_cast<std::size_t>(f)] = 1;
    Data = &Script.AddData("d");
    EXPECT_TRUE(Data->BuildFromTable());
    // Normalization comes before the machine sees the data, so the weights and margins checked
    // below are in normalized units.
    Data->Normalize();
    M.SetDataSet(*Data);
    M.SetClass(kClass);
  }
};

TEST(LinearMachineProtocol, FindTheBestAndTestWriteTheirLinesByteForByte) {
  Machine fx;
  TArray1S lines;
  // Both Low and High separate with error 0, and High wins on its larger margin (11.24 against
  // 4.38); the result is High's position in the list.
  const int best = FindBestField(fx.M, {0, 1, 2}, {"Low", "High", "Noise"}, true, lines);
  EXPECT_EQ(best, 1);
  const TArray1S want = {"Starting find the best...", "Er=0.00 Low", "Er=0.00 High(11.24) better than Low(4.38)"};
  EXPECT_EQ(lines, want);
  // Of the rules tried, only the winner is left in the machine.
  ASSERT_EQ(fx.M.Rules.size(), 1u);  // the trial rules are gone
  const TLRule& rule = *fx.M.Rules[0];
  ASSERT_EQ(rule.RuleWeights.size(), 2u);
  // The weights are the bias and then the High weight, so the rule's boundary lies at High =
  // 0.0312 / 0.9995 in normalized units.
  EXPECT_NEAR(rule.RuleWeights[0], -0.031234752377721213, 1e-12);
  EXPECT_NEAR(rule.RuleWeights[1], 0.9995120760870788, 1e-12);
  EXPECT_NEAR(rule.Margin, 11.244510855979636, 1e-9);

  // TestAll fills the rule's counts, and RuleTestLines and RuleChartTitle read them.
  fx.M.TestAll();
  const TArray1S test = RuleTestLines(rule);
  const TArray1S wantTest = {rule.GetFormula(), "TP=4 TN=4 (100.00%)", "FP=0 FN=0 (100.00%)", "Overall=100.00%"};
  EXPECT_EQ(test, wantTest);
  EXPECT_EQ(test[0], "-0.031234752+0.999512076High");
  EXPECT_EQ(RuleChartTitle(rule), "TP=4 TN=4 100.00% FP=0 FN=0 100.00% Ov=100.00% Sn=100.00% Sp=100.00%");

  // Without the protocol nothing is written.
  TArray1S quiet;
  // Clear empties the rule list so the quiet search starts again from nothing.
  fx.M.Clear();
  FindBestField(fx.M, {0, 2}, {"Low", "Noise"}, false, quiet);
  EXPECT_TRUE(quiet.empty());
  ASSERT_EQ(fx.M.Rules.size(), 1u);
  EXPECT_EQ(fx.M.Rules[0]->Fields, TArray1I{0});
}

TEST(LinearMachineProtocol, CountsAndPercentagesOfAnImperfectRule) {
  Machine fx;
  TLRule& rule = fx.M.AddRule({2});  // Noise: 2 of 4 on each side
  fx.M.TestAll();
  struct Case {
    int tp, tn, fp, fn;
    const char* second;
    const char* third;
    const char* overall;
  };
  // Percentages come from the counts alone. In the second case TP/(TP+FN) = 1/3 = 33.33%,
  // TP/(TP+FP) = 1/1 = 100%, and the overall (TP+TN)/all = 6/8 = 75%. The third case has TP+FN =
  // 0, which prints 0.00%.
  const Case cases[] = {
      {2, 2, 2, 2, "TP=2 TN=2 (50.00%)", "FP=2 FN=2 (50.00%)", "Overall=50.00%"},
      {1, 5, 0, 2, "TP=1 TN=5 (33.33%)", "FP=0 FN=2 (100.00%)", "Overall=75.00%"},
      {0, 0, 3, 0, "TP=0 TN=0 (0.00%)", "FP=3 FN=0 (0.00%)", "Overall=0.00%"},  // no class record
  };
  for (const Case& c : cases) {
    // The counts are overwritten after TestAll, so the lines reflect these numbers and not the
    // data.
    rule.TP = c.tp, rule.TN = c.tn, rule.FP = c.fp, rule.FN = c.fn;
    const TArray1S lines = RuleTestLines(rule);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], c.second);
    EXPECT_EQ(lines[2], c.third);
    EXPECT_EQ(lines[3], c.overall);
  }
}

TEST(LinearMachineProtocol, AFieldWithEqualClassMeansIsNamedAndPassedOver) {
  Machine fx;
  // Noise gets the mean 0 in the class and among the others.
  for (std::size_t r = 0; r < 8; ++r) fx.Data->Values[r][2] = r < 4 ? (r % 2 ? 1.0 : -1.0) : (r % 2 ? 2.0 : -2.0);
  try {
    fx.M.AddRule({2});
    FAIL() << "a zero rule was accepted";
  } catch (const TessavoError& e) {
    EXPECT_NE(std::string(e.what()).find("equal means in \"Noise\""), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fx.M.Rules.empty());
  TArray1S lines;
  // The refusal for Noise becomes a protocol line and the search goes on. The result 1 is Low's
  // position in the list, not its field index 0.
  EXPECT_EQ(FindBestField(fx.M, {2, 0}, {"Noise", "Low"}, true, lines), 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("Noise: The class and the other records have equal means", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Er=0.00 Low");
  ASSERT_EQ(fx.M.Rules.size(), 1u);
  // Only such fields: the refusal passes on, nothing is added.
  fx.M.Clear();
  EXPECT_THROW(FindBestField(fx.M, {2}, {"Noise"}, false, lines), TessavoError);
  EXPECT_TRUE(fx.M.Rules.empty());
}

TEST(LinearMachineChart, PointsLabelsAndTheSeparatingLineFollowTheRule) {
  Machine fx;
  // With a single field every point has y = 0, and the boundary is the vertical line at High =
  // -w0/w1.
  TLRule& first = fx.M.AddRule({1});  // High alone: a vertical line
  TRuleChart c = RuleChart(first, *fx.Data, fx.M.Targets, 0);
  ASSERT_EQ(c.ClassPoints.size(), 4u);
  ASSERT_EQ(c.OtherPoints.size(), 4u);
  EXPECT_EQ(c.ClassLabels, (TArray1S{"r0", "r1", "r2", "r3"}));
  EXPECT_EQ(c.OtherLabels, (TArray1S{"r4", "r5", "r6", "r7"}));
  EXPECT_EQ(c.ClassPoints[1], (TArray1D{fx.Data->Values[1][1], 0.0}));
  // The y values run from -1 in steps of 0.02, so the last sample lies at 0.98.
  ASSERT_EQ(c.Line.size(), 100u);
  const double x0 = -first.RuleWeights[0] / first.RuleWeights[1];
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(c.Line[static_cast<std::size_t>(k)][0], x0);
    EXPECT_DOUBLE_EQ(c.Line[static_cast<std::size_t>(k)][1], -1 + 0.02 * k);
  }
  // A second rule on Low: x is Low, y the first rule's output; the line's
  // points lie where the rule's output is 0.
  TLRule& second = fx.M.AddRule({0});
  c = RuleChart(second, *fx.Data, fx.M.Targets, 0);
  ASSERT_EQ(c.Line.size(), 100u);
  const TArray1D& w = second.RuleWeights;
  for (const TArray1D& p : c.Line) EXPECT_NEAR(w[0] + w[1] * p[0] + w[2] * p[1], 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(c.Line.front()[0], c.MinX);
  // x starts at MinX and takes 100 steps of (MaxX-MinX)/100, so the last point stops one step
  // short of MaxX.
  EXPECT_DOUBLE_EQ(c.Line.back()[0], c.MinX + 99 * (c.MaxX - c.MinX) / 100);
  for (std::size_t i = 0; i < c.ClassPoints.size(); ++i)
    EXPECT_DOUBLE_EQ(c.ClassPoints[i][1], first.Evaluate(fx.Data->Values[i]));
  // A weight that the line divides by is 0: no line.
  second.RuleWeights = {0.5, 0, 0};
  SeparatingLine(second, c);
  EXPECT_TRUE(c.Line.empty());
}

TEST(LinearMachineChart, TableChartReadsTheMarkedRowsOfAnotherTable) {
  Machine fx;
  TLRule& rule = fx.M.AddRule({1});
  TArray2S rows = {{"a", "9", "1.5", "0"}, {"b", "9", "-2", "0"}, {"c", "9", "x", "0"}, {"d", "9", "0.5", "0"}};
  // The fields come in another order, so High is found by name. The last argument of TableChart
  // names the column whose cells become labels: column 3 here, which gives the label "0".
  auto other = MakeTable({"Noise", "Low", "High", "Name"}, rows, "other.tvt");
  other->Marks[0][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
  other->Marks[3][TPointMark::Marked] = 0;  // not counted, not drawn
  const TRuleChart c = TableChart(rule, *fx.Data, *other, kClass, 3);
  ASSERT_EQ(c.ClassPoints.size(), 1u);
  ASSERT_EQ(c.OtherPoints.size(), 1u);  // row 2 does not convert
  EXPECT_EQ(c.ClassPoints[0], (TArray1D{1.5, 0.0}));
  EXPECT_EQ(c.OtherPoints[0], (TArray1D{-2.0, 0.0}));
  EXPECT_EQ(c.ClassLabels, TArray1S{"0"});
  // A table without a field the rule needs is refused, naming the field.
  auto lacking = MakeTable({"Low", "Noise"}, {{"1", "2"}}, "lacking.tvt");
  try {
    (void)TableChart(rule, *fx.Data, *lacking, kClass, 0);
    FAIL() << "the missing field was not refused";
  } catch (const TessavoError& e) {
    EXPECT_STREQ(e.what(), "The table \"lacking.tvt\" has no field \"High\".");
  }
}

}  // namespace
}  // namespace tessavo
