// The computations of the annotation window: the records chosen and the
// label texts, byte for byte, in every mode.
#include "core/analysis/annotate.h"

#include <gtest/gtest.h>

#include <set>

#include "../tablefixture.h"
#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/random.h"

namespace tessavo {
namespace {

constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kBlue = 0xFF0000;

// Name (string), A (float), B (integer), C (float); B of row 1 is empty.
// Rows 0-2 are red, rows 3-4 blue. One record per row.
struct AnnotFixture {
  std::unique_ptr<TEDataSet> Table;
  TData Data;
  explicit AnnotFixture(int records = 5) {
    TArray2S cells = {{" x1 ", "3", "9", "5"}, {"x2", "1", "", "8"}, {"x3", "7", "2", "5"},
                      {"x4", "7", "4", "1"},   {"x5", "2", "6", "5"}};
    while (static_cast<int>(cells.size()) < records) cells.push_back({"y", "1", "1", "1"});
    Table = MakeTable({"Name", "A", "B", "C"}, cells);
    Table->FieldTypes = {ftString, ftFloat, ftInteger, ftFloat};
    for (std::size_t r = 0; r < cells.size(); ++r) Table->Marks[r][TPointMark::FillColor] = r < 3 ? kRed : kBlue;
    Data.Table = Table.get();
    for (int r = 0; r < records; ++r) {
      Data.Values.push_back({0.0});
      Data.RecordRows.push_back(r);
    }
    Data.RecordCount = records;
  }
};

TAnnotSettings Settings(TAnnotText text, int depth, TArray1I fields = {0, 1, 2, 3}) {
  TAnnotSettings s;
  s.Points = TAnnotPoints::Selected;
  s.Text = text;
  s.Depth = depth;
  s.Fields = std::move(fields);
  return s;
}

TEST(AnnotateTest, LabelTextsInEveryMode) {
  AnnotFixture fx;
  struct Case {
    TAnnotText text;
    int depth;
    TArray1S labels;  // of records 0 .. 4
  } cases[] = {
      {TAnnotText::AllFields, 1, {"x1/3/9/5", "x2/1//8", "x3/7/2/5", "x4/7/4/1", "x5/2/6/5"}},
      // The empty cell of record 1 takes no part: no third name, never "B".
      {TAnnotText::MaxValues, 2, {"B/C", "C/A", "A/C", "A/B", "B/C"}},
      {TAnnotText::MaxValues, 3, {"B/C/A", "C/A", "A/C/B", "A/B/C", "B/C/A"}},
      {TAnnotText::MinValues, 3, {"A/C/B", "A/C", "B/C/A", "C/B/A", "A/C/B"}},
      // Bin frequencies over the table (10 bins): A 0.2 0.2 0.4 0.4 0.2,
      // B 0.25 each, C 0.6 0.2 0.6 0.2 0.6.
      {TAnnotText::Unexpected, 2, {"A/B", "A/C", "B/A", "C/B", "A/B"}},
      {TAnnotText::Unexpected, 3, {"A/B/C", "A/C", "B/A/C", "C/B/A", "A/B/C"}},
      // Within the class: red A 1/3 each, B 1/2, C 2/3 (5) and 1/3 (8);
      // blue 1/2 everywhere.
      {TAnnotText::UnexpectedInClass, 3, {"A/B/C", "A/C", "A/B/C", "A/B/C", "A/B/C"}},
      {TAnnotText::MaxValues, 0, {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.text) * 10 + c.depth);
    TAnnotSettings s = Settings(c.text, c.depth);
    s.FontSize = 9;
    fx.Data.SelRecords = {0, 1, 2, 3, 4};
    TArray2S rows;
    ASSERT_TRUE(BuildAnnotations(fx.Data, {}, s, rows));
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t r = 0; r < 5; ++r)
      EXPECT_EQ(rows[r], (TArray1S{std::to_string(r), "9", "N", c.labels[r]}));
  }
}

TEST(AnnotateTest, AllFieldsKeepsTheEmptyCellsPlace) {
  AnnotFixture fx;
  fx.Table->Cells[0][3] = "  ";
  TAnnotSettings s = Settings(TAnnotText::AllFields, 1, {1, 2, 3});
  s.Border = true;
  fx.Data.SelRecords = {0};
  TArray2S rows;
  ASSERT_TRUE(BuildAnnotations(fx.Data, {}, s, rows));
  EXPECT_EQ(rows, (TArray2S{{"0", "7", "Y", "3/9/"}}));
}

TEST(AnnotateTest, NoFieldNoRowsAndANumberThatIsNotOneEndsTheCommand) {
  AnnotFixture fx;
  fx.Data.SelRecords = {0};
  TArray2S rows{{"old"}};
  EXPECT_FALSE(BuildAnnotations(fx.Data, {}, Settings(TAnnotText::AllFields, 1, {}), rows));
  EXPECT_TRUE(rows.empty());
  TAnnotSettings none = Settings(TAnnotText::AllFields, 1);
  none.Points = TAnnotPoints::None;
  EXPECT_TRUE(BuildAnnotations(fx.Data, {}, none, rows));
  EXPECT_TRUE(rows.empty());
  fx.Table->Cells[0][1] = "abc";
  EXPECT_THROW(BuildAnnotations(fx.Data, {}, Settings(TAnnotText::MaxValues, 1), rows), TessavoError);
}

TEST(AnnotateTest, ByColorAndSelectedRecords) {
  AnnotFixture fx;
  TAnnotSettings s = Settings(TAnnotText::AllFields, 1, {0});
  s.Points = TAnnotPoints::ByColor;
  s.HasColor = true;
  s.Color = kBlue;
  EXPECT_EQ(AnnotationRecords(fx.Data, {}, s), (TArray1I{3, 4}));
  s.HasColor = false;  // no item chosen
  EXPECT_TRUE(AnnotationRecords(fx.Data, {}, s).empty());
  s.Points = TAnnotPoints::Selected;
  fx.Data.SelRecords = {4, 9, 1, -1};  // records that are not there are passed over
  EXPECT_EQ(AnnotationRecords(fx.Data, {}, s), (TArray1I{4, 1}));
}

TEST(AnnotateTest, RandomRecordsAreDistinctAndUnlabelled) {
  AnnotFixture fx(10);
  SetRandSeed(7);
  TAnnotSettings s = Settings(TAnnotText::AllFields, 1, {0});
  s.Points = TAnnotPoints::Random;
  s.Percent = 50;
  TArray2S labels;
  ASSERT_TRUE(BuildAnnotations(fx.Data, labels, s, labels));
  ASSERT_EQ(labels.size(), 5u);
  std::set<std::string> first;
  for (const TArray1S& r : labels) first.insert(r[kAnnotRecord]);
  EXPECT_EQ(first.size(), 5u);
  // A second run adds nearest(5 · 0.5) = 2 (halves to even), among the others.
  TArray2S more;
  ASSERT_TRUE(BuildAnnotations(fx.Data, labels, s, more));
  ASSERT_EQ(more.size(), 2u);
  for (const TArray1S& r : more) EXPECT_EQ(first.count(r[kAnnotRecord]), 0u);
  EXPECT_NE(more[0][kAnnotRecord], more[1][kAnnotRecord]);
}

TEST(AnnotateTest, RandomAnnotationOfAllRecordsEndsWithAllLabelled) {
  // More records than the old draw could reach (it took nearest((N-1)·k/1000)).
  AnnotFixture fx(2500);
  Randomize();
  TAnnotSettings s = Settings(TAnnotText::AllFields, 1, {0});
  s.Points = TAnnotPoints::Random;
  s.Percent = 100;
  TArray2S rows;
  ASSERT_TRUE(BuildAnnotations(fx.Data, {}, s, rows));
  std::set<std::string> labelled;
  for (const TArray1S& r : rows) labelled.insert(r[kAnnotRecord]);
  EXPECT_EQ(labelled.size(), 2500u);
  EXPECT_EQ(rows.size(), 2500u);
  // Nothing left to draw: ends at once with no rows.
  TArray2S again;
  ASSERT_TRUE(BuildAnnotations(fx.Data, rows, s, again));
  EXPECT_TRUE(again.empty());
  // Rows of records that are not there count in A but block no record.
  TArray2S odd(3, TArray1S{"9999", "7", "N", "z"});
  ASSERT_TRUE(BuildAnnotations(fx.Data, odd, s, again));
  EXPECT_EQ(again.size(), 2497u);
}

TEST(AnnotateTest, LabelsToTheTableColumn) {
  AnnotFixture fx;
  AnnotationsToTable(fx.Data, {});
  EXPECT_EQ(fx.Data.AddedNames, (TArray1S{"Annot"}));
  EXPECT_EQ(fx.Data.AddedValues[0], TArray1S(5));
  AnnotationsToTable(fx.Data, {{"3", "7", "N", "three"}, {"x", "7", "N", "bad"}, {"8", "7", "N", "gone"}, {"0", "7", "N", "zero"}});
  EXPECT_EQ(fx.Data.AddedValues[1], (TArray1S{"zero", "", "", "three", ""}));
}

}  // namespace
}  // namespace tessavo
