/*
 * Tests linear rules and the machine that chains them, on a 22-row table where rows 11 to 17 form
 * the class: a band of Height with other records below and above it. The Fixture builds the table,
 * marks the class rows by fill colour, and turns the two numeric fields into a normalized data set
 * for a TLRuleMachine. After the first rule, each AddRule also feeds the previous rule's output
 * into the fit. In this way two one-field rules separate a band that no single rule can. Other
 * tests check formula text, evaluation with gaps, testing on other tables by field name, rates
 * without a denominator, and refusals.
 */
#include "core/analysis/linrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "../tablefixture.h"

namespace tessavo {
namespace {

// Reference weights and counts: tests/core/reference/linrules_reference.py.

// The class lies in a band of Height with other records on both sides;
// Weight is a weak second field. Rows 11..17 are of the class.
const TArray1D kHeight = {-0.95, -0.8, -0.72, -0.6, -0.45, -0.3, -0.22, -0.1, 0.0, 0.12, 0.2,
                          0.3,   0.36, 0.42,  0.5,  0.55,  0.61, 0.68, 0.8,  0.88, 0.95, 1.0};
const TArray1D kWeight = {0.1,  -0.3, 0.25, 0.4, -0.15, 0.05,  -0.5, 0.3,  0.2,  -0.25, 0.15,
                          0.35, -0.1, 0.45, 0.0, 0.2,   -0.35, 0.1,  -0.2, 0.3,  -0.05, 0.25};
constexpr int kFirstClassRow = 11, kClassRows = 7;
constexpr TColor kClass = clRed;

// A missing value becomes an empty cell, so the table has gaps wherever the arrays hold
// MissingValue.
std::string Cell(double v) { return IsMissing(v) ? std::string() : FormatGeneral(v); }

// A script whose table holds Height and Weight (and a text field between
// them that the data set does not use), a data set on the two numbers and a
// machine on that data set with the class colour chosen.
struct Fixture {
  TScript Script;
  TEDataSet* Table = nullptr;
  TData* Data = nullptr;
  TLRuleMachine Machine;

  explicit Fixture(const TArray1D& height = kHeight, const TArray1D& weight = kWeight,
                   const std::vector<bool>& inClass = {}) {
    TArray2S rows;
    for (std::size_t r = 0; r < height.size(); ++r)
      rows.push_back({Cell(height[r]), "n" + std::to_string(r), Cell(weight[r])});
    Table = &Script.AddTable(MakeTable({"Height", "Name", "Weight"}, rows));
    for (std::size_t r = 0; r < height.size(); ++r) {
      // An empty inClass means rows 11 to 17; otherwise inClass needs one flag per row of height.
      const bool c = inClass.empty() ? (r >= kFirstClassRow && r < kFirstClassRow + kClassRows) : inClass[r];
      if (c) Table->Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
    }
    // Columns 0 and 2 are used and the name column is left out, so field 0 is Height and field 1
    // is Weight.
    Script.UseFlags[0][0] = 1;
    Script.UseFlags[0][2] = 1;
    Data = &Script.AddData("d");
    EXPECT_TRUE(Data->BuildFromTable());
    Data->Normalize();
    Machine.SetDataSet(*Data);
    Machine.SetClass(kClass);
  }
};

void ExpectCounts(const TLRule& r, int tp, int tn, int fp, int fn) {
  EXPECT_EQ(r.TP, tp);
  EXPECT_EQ(r.TN, tn);
  EXPECT_EQ(r.FP, fp);
  EXPECT_EQ(r.FN, fn);
}

void ExpectWeights(const TArray1D& got, const TArray1D& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "weight " << i;
}

TEST(LinearRuleFormula, ExactTexts) {
  Fixture fx;
  TLRule first(fx.Machine, {0, 1}, nullptr);
  // A rule built with a previous rule takes bias, its fields and then the previous output; in the
  // formula that last term is written as "*".
  TLRule second(fx.Machine, {1}, &first);
  struct Case {
    const TLRule* rule;
    TArray1D weights;
    const char* text;
  };
  // Short values print as they are. Long fractions and very small or large values switch to padded
  // fixed or exponent forms, and each sign joins its term to the one before.
  const Case cases[] = {
      {&first, {0.5, 1.25, -0.3}, "0.5+1.25Height-0.3Weight"},
      {&first, {-0.5, -1.25, -0.3}, "-0.5-1.25Height-0.3Weight"},
      {&first, {0, 2, 0}, "0+2Height+0Weight"},
      {&first, {1.0 / 3, -10.0 / 3, 1000.0 / 7}, "0.333333333 -3.333333Height+   142.857Weight"},
      {&first, {1e-7, -1234567.8901234, 3}, " 1.0000E-0007-1.2346E+0006Height+3Weight"},
      {&second, {0.25, -2, 0.75}, "0.25-2Weight+0.75*"},
      {&second, {-0.25, 2, -0.75}, "-0.25+2Weight-0.75*"},
  };
  for (const Case& c : cases) {
    // The cases hold const pointers to rules that are not const, so the cast lets the loop set
    // their weights.
    const_cast<TLRule*>(c.rule)->RuleWeights = c.weights;
    EXPECT_EQ(c.rule->GetFormula(), c.text);
  }
}

TEST(LinearRuleEvaluate, MissingTermsAreSkippedAndDiscreteAnswersChain) {
  Fixture fx;
  TLRule first(fx.Machine, {0, 1}, nullptr);
  first.RuleWeights = {0.5, 2, -1};
  TLRule second(fx.Machine, {1}, &first);
  second.RuleWeights = {-0.25, 1, 0.5};
  // The bias plus each weight times its value: 0.5 + 2*1 - 1*3 = -0.5.
  EXPECT_DOUBLE_EQ(first.Evaluate({1, 3}), 0.5 + 2 - 3);
  EXPECT_DOUBLE_EQ(first.Evaluate({MissingValue(), 3}), 0.5 - 3);
  EXPECT_DOUBLE_EQ(first.Evaluate({1}), 2.5);  // past the end counts as missing
  // The second rule takes the first one's output -0.5 as its last input: -0.25 + 1*3 + 0.5*(-0.5)
  // = 2.5.
  EXPECT_DOUBLE_EQ(second.Evaluate({1, 3}), -0.25 + 3 + 0.5 * -0.5);
  // A discrete rule gives only the sign, -1 or 1. For (0, 0.5) the sum is 0.5 + 0 - 0.5 = 0, which
  // counts as negative.
  first.DiscreteAnswer = 1;
  EXPECT_EQ(first.Evaluate({1, 3}), -1.0);
  EXPECT_EQ(first.Evaluate({1, 0}), 1.0);
  EXPECT_EQ(first.Evaluate({0, 0.5}), -1.0);  // exactly 0 is negative
  // The first rule now gives -1, so the chained term becomes 0.5*(-1).
  EXPECT_DOUBLE_EQ(second.Evaluate({1, 3}), -0.25 + 3 - 0.5);
  second.DiscreteAnswer = 1;
  EXPECT_EQ(second.Evaluate({1, 3}), 1.0);
  // For (1, 0) the first rule gives 2.5 and so 1, and the second sums to -0.25 + 0 + 0.5 = 0.25,
  // which is positive.
  EXPECT_EQ(second.Evaluate({1, 0}), 1.0);
  EXPECT_EQ(second.Evaluate({1, -1}), -1.0);
}

TEST(LinearRuleMachine, ACascadeSeparatesABandThatOneRuleCannot) {
  Fixture fx;
  TLRuleMachine& m = fx.Machine;
  m.DiscreteAnswer = 1;
  m.Step = 50;  // has no effect
  ASSERT_EQ(m.Targets.size(), kHeight.size());

  // Height alone puts all 7 class rows on the positive side, but 4 other rows on one side of the
  // band go there too, so Sn = 7/7 and Sp = TP/(TP+FP) = 7/11.
  TLRule& one = m.AddRule({0});
  ExpectWeights(one.RuleWeights, {-0.2490400123778004, 0.9684931967932789});
  ExpectCounts(one, 7, 11, 4, 0);
  EXPECT_NEAR(one.Margin, 8.00805079429454, 1e-12);
  EXPECT_EQ(one.DiscreteAnswer, 1);
  EXPECT_EQ(one.Previous, nullptr);
  EXPECT_DOUBLE_EQ(one.Sn, 1.0);
  EXPECT_DOUBLE_EQ(one.Sp, 7.0 / 11);

  // The second rule chains to the first, with weights for bias, Height and the first rule's ±1
  // output, and gets all 22 records right.
  TLRule& two = m.AddRule({0});
  EXPECT_EQ(two.Previous, &one);
  ExpectWeights(two.RuleWeights, {-0.1220187094815425, -0.7126962880156321, 0.6907788615651163});
  ExpectCounts(two, 7, 15, 0, 0);
  EXPECT_NEAR(two.Margin, 8.074220138027535, 1e-12);
  EXPECT_EQ(two.GetFormula(), "-0.122018709-0.712696288Height+0.690778862*");

  m.TestAll();
  ExpectCounts(*m.Rules[0], 7, 11, 4, 0);
  ExpectCounts(*m.Rules[1], 7, 15, 0, 0);
  EXPECT_DOUBLE_EQ(two.Sn, 1.0);
  EXPECT_DOUBLE_EQ(two.Sp, 1.0);

  // Neither field nor both together separate the band in one rule.
  TLRuleMachine single;
  single.SetDataSet(*fx.Data);
  single.SetClass(kClass);
  TLRule& both = single.AddRule({0, 1});
  ExpectWeights(both.RuleWeights, {-0.26113781138861414, 0.8779236295500377, 0.4013192546350756});
  ExpectCounts(both, 7, 11, 4, 0);

  // RemoveLast drops only the newest rule and leaves the counts of the ones before it as they
  // were.
  m.RemoveLast();
  ASSERT_EQ(m.Rules.size(), 1u);
  ExpectCounts(*m.Rules[0], 7, 11, 4, 0);
  m.Clear();
  EXPECT_TRUE(m.Rules.empty());
}

TEST(LinearRuleMachine, TestOnATableFindsTheFieldsByName) {
  Fixture fx;
  TLRuleMachine& m = fx.Machine;
  m.DiscreteAnswer = 1;
  m.AddRule({0});
  m.AddRule({0, 1});
  m.TestAll();
  const int counts[2][4] = {{m.Rules[0]->TP, m.Rules[0]->TN, m.Rules[0]->FP, m.Rules[0]->FN},
                            {m.Rules[1]->TP, m.Rules[1]->TN, m.Rules[1]->FP, m.Rules[1]->FN}};

  // The same rows with the fields in another order and names in another case.
  TArray2S rows;
  // Weight comes first, names differ in case and Height cells are padded with spaces; none of this
  // changes the counts.
  for (std::size_t r = 0; r < kHeight.size(); ++r) rows.push_back({Cell(kWeight[r]), "x", " " + Cell(kHeight[r]) + " "});
  auto other = MakeTable({"WEIGHT", "Extra", "height"}, rows, "other.tvt");
  for (std::size_t r = kFirstClassRow; r < kFirstClassRow + kClassRows; ++r)
    other->Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
  m.TestAllOnTable(*other);
  for (int i = 0; i < 2; ++i)
    ExpectCounts(*m.Rules[static_cast<std::size_t>(i)], counts[i][0], counts[i][1], counts[i][2], counts[i][3]);

  // An unmarked row and a row with a cell that is no number count nowhere;
  // a cell of a field no rule uses does not matter.
  other->Marks[0][TPointMark::Marked] = 0;          // outside the class, answered negative
  other->Cells[kFirstClassRow][2] = "tall";         // a class row
  other->Cells[kFirstClassRow + 1][1] = "anything";  // not a used field
  m.TestAllOnTable(*other);
  // Row 0 leaves the count as a TN, and the "tall" row leaves it as a TP; the other two counts
  // stay the same.
  ExpectCounts(*m.Rules[1], counts[1][0] - 1, counts[1][1] - 1, counts[1][2], counts[1][3]);

  // A table without a field the rules use is refused; the counts stay.
  auto lacking = MakeTable({"height"}, {{"-0.5"}}, "lacking.tvt");
  try {
    // The second rule uses Weight, which the table lacks, so the whole test is refused before any
    // count changes.
    m.TestAllOnTable(*lacking);
    FAIL() << "no refusal";
  } catch (const TessavoError& e) {
    EXPECT_STREQ(e.what(), "The table \"lacking.tvt\" has no field \"Weight\".");
  }
  ExpectCounts(*m.Rules[1], counts[1][0] - 1, counts[1][1] - 1, counts[1][2], counts[1][3]);
  // The first rule alone needs only Height.
  m.Rules[0]->TestOnTable(*lacking);
  // The single row has Height -0.5, is not of the class, and is answered negative: one TN.
  ExpectCounts(*m.Rules[0], 0, 1, 0, 0);
}

TEST(LinearRuleMachine, AnEmptyCellOfAnotherTableIsAGapOfThatTerm) {
  // The bias alone answers positive; the Weight term, were it taken as the
  // value 0, would turn the answer negative. Empty and blank cells are
  // gaps: the row counts, evaluated without the term.
  Fixture fx;
  TLRuleMachine& m = fx.Machine;
  m.AddRule({0, 1});
  TLRule& rule = *m.Rules[0];
  // The normalized value of a raw Weight of 0. A weight of -2/zero makes that cell add exactly -2,
  // turning the bias 1 into -1.
  const double zero = fx.Data->TransformValue(1, 0.0);
  rule.RuleWeights = {1.0, 0.0, zero != 0.0 ? -2.0 / zero : 0.0};
  auto other = MakeTable({"Height", "Weight"}, {{"0.5", ""}, {"0.5", "   "}}, "other.tvt");
  other->Marks[0][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
  rule.TestOnTable(*other);
  // Both rows answer positive; the class row counts as a TP and the other as an FP, so Sn = 1/1
  // and Sp = 1/2.
  ExpectCounts(rule, 1, 0, 1, 0);
  EXPECT_EQ(rule.Sn, 1.0);
  EXPECT_EQ(rule.Sp, 0.5);
  // The same rows with the value 0 written answer negative.
  auto zeros = MakeTable({"Height", "Weight"}, {{"0.5", "0"}, {"0.5", "0"}}, "zeros.tvt");
  zeros->Marks[0][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
  rule.TestOnTable(*zeros);
  // An explicit 0 adds -2 and gives -1, so the class row becomes an FN and the other a TN.
  if (zero != 0.0) ExpectCounts(rule, 0, 1, 0, 1);
}

TEST(LinearRuleMachine, RatesWithoutADenominatorAreZero) {
  // Sn = TP / (TP + FN), Sp = TP / (TP + FP); a count sum of 0 gives 0.
  struct Case {
    const char* what;
    double bias;
    bool firstInClass, secondInClass;
    int tp, tn, fp, fn;
    double sn, sp;
  };
  const Case cases[] = {
      {"nothing answered positive", -1.0, true, false, 0, 1, 0, 1, 0.0, 0.0},
      {"no class row", 1.0, false, false, 0, 0, 2, 0, 0.0, 0.0},
      {"no class row, all negative", -1.0, false, false, 0, 2, 0, 0, 0.0, 0.0},
      {"all found", 1.0, true, true, 2, 0, 0, 0, 1.0, 1.0},
  };
  Fixture fx;
  TLRuleMachine& m = fx.Machine;
  m.AddRule({0});
  TLRule& rule = *m.Rules[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With the Height weight at 0, the bias alone decides the answer for every row.
    rule.RuleWeights = {c.bias, 0.0};
    auto table = MakeTable({"Height", "Weight"}, {{"0.1", "0.2"}, {"0.3", "0.4"}}, "t2.tvt");
    if (c.firstInClass) table->Marks[0][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
    if (c.secondInClass) table->Marks[1][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
    // Both rates are set to 7 first, so the test shows that TestOnTable overwrites them even when
    // a denominator is 0.
    rule.Sn = rule.Sp = 7.0;
    rule.TestOnTable(*table);
    ExpectCounts(rule, c.tp, c.tn, c.fp, c.fn);
    EXPECT_EQ(rule.Sn, c.sn);
    EXPECT_EQ(rule.Sp, c.sp);
  }
}

TEST(LinearRuleMachine, RecordsWithGapsInTheRuleFieldsAreLeftOutOfTraining) {
  TArray1D height = kHeight, weight = kWeight;
  std::vector<bool> inClass(kHeight.size(), false);
  for (int r = kFirstClassRow; r < kFirstClassRow + kClassRows; ++r) inClass[static_cast<std::size_t>(r)] = true;
  // Row 22 is of the class but has no Height; row 23 is outside the class and has no Weight.
  height.push_back(MissingValue());
  weight.push_back(0.2);
  inClass.push_back(true);
  height.push_back(0.9);
  weight.push_back(MissingValue());
  inClass.push_back(false);
  Fixture fx(height, weight, inClass);
  TLRuleMachine& m = fx.Machine;
  m.DiscreteAnswer = 1;

  TLRule& one = m.AddRule({0, 1});
  // The weights match the plain fixture's exactly, because both gap rows are left out of this
  // two-field fit.
  ExpectWeights(one.RuleWeights, {-0.26113781138861414, 0.8779236295500377, 0.4013192546350756});
  ExpectCounts(one, 7, 11, 4, 0);
  TLRule& two = m.AddRule({0});
  ExpectWeights(two.RuleWeights, {-0.1101012911608801, -0.7386620090914647, 0.665023414632649});
  // The second rule's own field is Height alone, so row 23 now joins the fit: 23 records and one
  // more TN.
  ExpectCounts(two, 7, 16, 0, 0);

  m.TestAll();  // every record counts; a missing term is skipped
  // The first rule now counts row 22 as an FN and row 23 as an FP; the second rule adds only row
  // 22's FN.
  ExpectCounts(one, 7, 11, 5, 1);
  ExpectCounts(two, 7, 16, 0, 1);
}

TEST(LinearRuleMachine, ClassesThatCannotBeSeparatedAreRefused) {
  struct Case {
    std::vector<bool> inClass;
    TArray1D height;
    TArray1I fields;
    const char* message;
  };
  const std::vector<bool> none(4, false), all(4, true), some{true, false, true, false};
  const TArray1D full{0.1, 0.2, 0.3, 0.4};
  const double gap = MissingValue();
  const Case cases[] = {
      {none, full, {0}, "No record of the data set belongs to the class."},
      {all, full, {0}, "Every record of the data set belongs to the class: nothing to separate."},
      {some, {gap, 0.2, gap, 0.4}, {0}, "No record of the class has values in every field of the rule."},
      {some, {0.1, gap, 0.3, gap}, {0}, "No record outside the class has values in every field of the rule."},
      {some, full, {}, "A linear rule needs at least one field."},
      {some, full, {2}, "Linear rules: the data set has no field 2."},
  };
  for (const Case& c : cases) {
    // Four rows with a Weight of 1 to 4; the case sets the Height gaps and the class flags.
    Fixture fx(c.height, {1, 2, 3, 4}, c.inClass);
    try {
      fx.Machine.AddRule(c.fields);
      ADD_FAILURE() << "no refusal: " << c.message;
    } catch (const TessavoError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(fx.Machine.Rules.empty());
  }

  Fixture fx;
  // Zero iterations are refused.
  fx.Machine.NumIt = 0;
  EXPECT_THROW(fx.Machine.AddRule({0}), TessavoError);
  fx.Machine.NumIt = 100;
  // A target list one shorter than the records is refused both by AddRule and by TestAll.
  fx.Machine.Targets.pop_back();
  EXPECT_THROW(fx.Machine.AddRule({0}), TessavoError);
  EXPECT_THROW(fx.Machine.TestAll(), TessavoError);
  EXPECT_TRUE(fx.Machine.Rules.empty());
}

TEST(LinearRuleMachine, ClassTargetsFollowTheFillColoursOfTheRecordRows) {
  Fixture fx;
  // An unmarked row drops out of the data set, so the targets number 21 and target r ≥ 1 belongs
  // to table row r+1.
  fx.Table->Marks[1][TPointMark::Marked] = 0;  // row 1 is no record
  ASSERT_TRUE(fx.Data->BuildFromTable());
  const TArray1I t = ClassTargets(*fx.Data, kClass);
  ASSERT_EQ(t.size(), kHeight.size() - 1);
  for (std::size_t r = 0; r < t.size(); ++r) {
    const std::size_t row = r < 1 ? r : r + 1;
    EXPECT_EQ(t[r], row >= kFirstClassRow && row < kFirstClassRow + kClassRows ? 1 : 0) << r;
  }
}

}  // namespace
}  // namespace tessavo
