// Marking rows of a table: styles, random drawing, the value list and the
// percentile fill-in of a field, colour classes, "Auto" colours, marker
// shapes and colour bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../tablefixture.h"
#include "core/model/map.h"
#include "core/model/marking.h"
#include "core/numerics/random.h"

namespace tessavo {
namespace {

// Builds a one-field table named "v" with one row per cell, then overwrites its field type so each
// test decides whether the cells are read as numbers, texts or dates.
std::unique_ptr<TEDataSet> Column(const TArray1S& cells, int type) {
  TArray2S rows;
  for (const std::string& c : cells) rows.push_back({c});
  auto t = MakeTable({"v"}, rows);
  t->FieldTypes = {static_cast<std::uint8_t>(type)};
  return t;
}

// Row indices 7 and -1 name no row of the three-row table, so only row 1 is expected to change.
// Its Marked entry, cleared just before, is set again by StyleRows.
TEST(Marking, StylesKeepShapeAndSizeWithKeepShape) {
  auto t = Column({"1", "2", "3"}, ftFloat);
  TMarkStyle style;
  style.Shape = 3;
  style.Size = 9;
  style.FillColor = 0x0000FF;
  style.BorderColor = 0x00FF00;
  style.FillNot = true;
  style.BorderNot = false;
  style.TimeSeries = true;
  t->Marks[1][TPointMark::Marked] = 0;
  StyleRows(*t, {1, 7, -1}, style);
  EXPECT_EQ(t->Marks[1], (TArray1I{1, 3, 9, 0x0000FF, 0x00FF00, 0, 1, 1}));
  EXPECT_EQ(t->Marks[0], TPointMark::Default());
  // With KeepShape the row keeps the shape 1 and size 4 it already had, and only the colours and
  // flags are written.
  style.KeepShape = true;
  StyleRows(*t, {2}, style);
  EXPECT_EQ(t->Marks[2], (TArray1I{1, 1, 4, 0x0000FF, 0x00FF00, 0, 1, 1}));
  // Only the first entry of row 2 is cleared and its style stays; row 5 does not exist and is
  // passed over.
  UnmarkRows(*t, {2, 5});
  EXPECT_EQ(t->Marks[2], (TArray1I{0, 1, 4, 0x0000FF, 0x00FF00, 0, 1, 1}));
  // Row 0 was never styled but is listed as marked, so the default mark already carries the marked
  // flag.
  EXPECT_EQ(RowsMarked(*t, true), (TArray1I{0, 1}));
  EXPECT_EQ(RowsMarked(*t, false), (TArray1I{2}));
}

// Each case is count, percent and expected result: count·percent/100 rounded half to even. 5·50 %
// = 2.5 gives 2, 5·30 % = 1.5 gives 2, 7·50 % = 3.5 gives 4, and 1·50 % = 0.5 gives 0.
TEST(Marking, PercentCountRoundsHalvesToEven) {
  const int cases[][3] = {{5, 50, 2}, {5, 30, 2}, {7, 50, 4}, {3, 50, 2}, {1, 50, 0}, {100, 100, 100}, {0, 50, 0}};
  for (const auto& c : cases) EXPECT_EQ(PercentCount(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// The fixed seed makes the draws repeatable. Each draw returns min(candidates, max(count, 0))
// distinct rows, all taken from the candidates, so asking for 9 of 5 gives 5.
TEST(Marking, RandomDrawingTakesEachCandidateOnceAndEnds) {
  SetRandSeed(7);
  const TArray1I candidates{3, 8, 9, 12, 20};
  for (int count : {0, 2, 5, 9}) {
    const TArray1I drawn = DrawRandomRows(candidates, count);
    EXPECT_EQ(drawn.size(), std::min<size_t>(candidates.size(), std::max(count, 0)));
    EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()).size(), drawn.size());
    for (int r : drawn) EXPECT_TRUE(std::count(candidates.begin(), candidates.end(), r) == 1);
  }
  EXPECT_TRUE(DrawRandomRows({}, 10).empty());
  EXPECT_TRUE(DrawRandomRows({1, 2}, -3).empty());
  // Every candidate can be drawn first.
  std::set<int> firsts;
  // 400 single draws from five candidates should start with every candidate at least once; a draw
  // that never picks some position first would leave the set short.
  for (int i = 0; i < 400; ++i) firsts.insert(DrawRandomRows(candidates, 1)[0]);
  EXPECT_EQ(firsts.size(), candidates.size());
}

// The list is sorted with the capital before the small letter of the same letter, and the padded "
// b " adds no entry of its own. Field indices outside the table give an empty list.
TEST(Marking, DistinctValuesHoldEachValueOnce) {
  auto t = Column({"b", "B", "a", "b", "A", "a", " b ", "B"}, ftString);
  EXPECT_EQ(DistinctValues(*t, 0), (TArray1S{"A", "a", "B", "b"}));
  EXPECT_EQ(DistinctValues(*t, 1), TArray1S{});
  EXPECT_EQ(DistinctValues(*t, -1), TArray1S{});
}

TEST(Marking, PercentValueOfAFloatField) {
  // 0.5, 1.5, ..., 99.5 in a shuffled order.
  TArray1S cells;
  // 37 and 100 share no factor, so (i·37) mod 100 runs through 0 to 99 once each, giving every x.5
  // value exactly once.
  for (int i = 0; i < 100; ++i) cells.push_back(std::to_string((i * 37) % 100) + ".5");
  auto t = Column(cells, ftFloat);
  // "<", "<=" and "<>" all take the value at index percent/100·count of the ascending list: 25 %
  // of 100 is index 25, 25.5. ">" and ">=" count from the top, so index 100 − 25 = 75 gives 75.5.
  // An index of 100 falls outside the list and gives no value, as do other conditions, non-integer
  // percents and negative percents.
  struct {
    const char* cond;
    const char* percent;
    std::optional<std::string> value;
  } cases[] = {{"<", "25", "25.50000"},  {"<=", "25", "25.50000"}, {"<>", "25", "25.50000"},
               {">", "25", "75.50000"},  {">=", "25", "75.50000"}, {"<", "0", "0.50000"},
               {">", "100", "0.50000"},  {"<", "100", std::nullopt}, {">", "0", std::nullopt},
               {"=", "25", std::nullopt}, {"", "25", std::nullopt}, {"<", "x", std::nullopt},
               {"<", "", std::nullopt},  {"<", "2.5", std::nullopt}, {"<", "-5", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(PercentValue(*t, "v", c.cond, c.percent), c.value) << c.cond << c.percent;
  // The field name is matched with its case, so "V" finds no field.
  EXPECT_EQ(PercentValue(*t, "V", "<", "25"), std::nullopt);
}

TEST(Marking, PercentValueSortsNumbersAsNumbers) {
  // As texts "  -5.00000" would come after "   3.00000".
  auto t = Column({"10", "-5", "2", "100", "3"}, ftInteger);
  // Sorted as numbers the cells are -5, 2, 3, 10, 100; 20 % of 5 is index 1, the 2, written with
  // five decimals.
  EXPECT_EQ(PercentValue(*t, "v", "<", "20"), "2.00000");
  EXPECT_EQ(PercentValue(*t, "v", "<", "0"), "-5.00000");
  auto wide = Column({"1234567.5", "99", "-0.25"}, ftFloat);
  // 34 % of 3 is 1.02, rounded to 1, so ">" takes index 3 − 1 = 2 of -0.25, 99, 1234567.5.
  EXPECT_EQ(PercentValue(*wide, "v", ">", "34"), "1234567.50000");
  // Empty cells come first; 50 % of 3 is 1.5, taken to 2.
  auto gaps = Column({"", "3", "1"}, ftCurrency);
  EXPECT_EQ(PercentValue(*gaps, "v", "<", "0"), "");
  EXPECT_EQ(PercentValue(*gaps, "v", "<", "50"), "3.00000");
  // A numeric cell that is no number leaves the box alone.
  auto bad = Column({"1", "x", "2"}, ftFloat);
  EXPECT_EQ(PercentValue(*bad, "v", "<", "50"), std::nullopt);
}

TEST(Marking, PercentValueOfAnIntegerFieldFindsItsRecords) {
  // The filled value has five decimals; the condition still finds the
  // records holding that number, exactly as the typed integer does.
  for (int type : {ftSmallint, ftInteger}) {
    // Sorted, the cells are 3, 4, 9, 9, 9, 9, 12, with the padded " 9 " read as 9. 50 % of 7 is
    // 3.5, rounded to 4, and index 4 holds 9.
    auto t = Column({"9", "3", "9", "12", "4", "9", " 9 "}, type);
    const auto filled = PercentValue(*t, "v", "<", "50");
    ASSERT_EQ(filled, "9.00000") << type;
    TArray1I byFill, byTyping;
    t->FindRows("v", "", *filled, "", cnEqual, cnNone, true, byFill);
    t->FindRows("v", "", "9", "", cnEqual, cnNone, true, byTyping);
    EXPECT_EQ(byFill, (TArray1I{0, 2, 5, 6})) << type;
    EXPECT_EQ(byFill, byTyping) << type;
    TArray1I below;
    // The rows below 9 are rows 1 (value 3) and 4 (value 4).
    t->FindRows("v", "", *filled, "", cnLess, cnNone, true, below);
    EXPECT_EQ(below, (TArray1I{1, 4})) << type;
  }
}

TEST(Marking, PercentValueOfTextsInListOrder) {
  // Texts sort as in the value list, A before b before c. 34 % of 3 rounds to 1, so ">" takes
  // index 2, "c".
  auto t = Column({"c", "A", "b"}, ftString);
  EXPECT_EQ(PercentValue(*t, "v", "<", "0"), "A");
  EXPECT_EQ(PercentValue(*t, "v", ">", "34"), "c");
  // The dates sort as 2019, 2020, 2021, and index 1 is the 2020 date.
  auto dates = Column({"2020-01-02", "2019-05-01", "2021-01-01"}, ftDate);
  EXPECT_EQ(PercentValue(*dates, "v", "<", "34"), "2020-01-02");
}

TEST(Marking, ColorClassesAndRowsOfAColor) {
  auto t = Column({"1", "2", "3", "4", "5"}, ftFloat);
  // Sets the fill and border colours and their on-flags of one row, leaving the other mark entries
  // at their defaults.
  auto set = [&](int r, int fill, int border, int fillOn, int borderOn) {
    t->Marks[r][TPointMark::FillColor] = fill;
    t->Marks[r][TPointMark::BorderColor] = border;
    t->Marks[r][TPointMark::FillOn] = fillOn;
    t->Marks[r][TPointMark::BorderOn] = borderOn;
  };
  set(0, 0xFF, 0x01, 0, 0);  // neither fill nor border: passed over
  set(1, 0xFF, 0x02, 1, 0);
  set(2, 0xAA, 0x03, 0, 1);
  set(3, 0xFF, 0x04, 1, 1);  // a known fill colour: border of row 1 kept
  set(4, 0xAA, 0x03, 1, 0);
  // One class per distinct fill colour, in order of first appearance among rows with fill or
  // border switched on. The border is taken from the first such row. Row 2 counts through its
  // border alone.
  EXPECT_EQ(ColorClasses(*t), (std::vector<TColorClass>{{0xFF, 0x02}, {0xAA, 0x03}}));
  // With only a fill colour given, rows match on the fill whether or not it is switched on, so row
  // 0 is included.
  EXPECT_EQ(RowsOfColor(*t, 0xFF), (TArray1I{0, 1, 3}));
  EXPECT_EQ(RowsOfColor(*t, 0xFF, 0x02), (TArray1I{1}));
  EXPECT_EQ(RowsOfColor(*t, 0xAA, 0x03), (TArray1I{2, 4}));
}

TEST(Marking, AutoColorsRunAlongTheSpectrum) {
  // The colour sits at position i/(n−1) along blue, green, red. The bytes run blue-green-red, so
  // 0xFF0000 is blue and 0x0000FF red.
  EXPECT_EQ(AutoColor(0, 3), 0xFF0000);  // blue
  EXPECT_EQ(AutoColor(1, 3), 0x00FF00);  // green
  EXPECT_EQ(AutoColor(2, 3), 0x0000FF);  // red
  EXPECT_EQ(AutoColor(1, 5), 0xFFFF00);  // 0.25: cyan
  EXPECT_EQ(AutoColor(0, 1), 0xFF0000);  // a single value: the start
}

TEST(Marking, PointShapes) {
  using P = std::vector<std::array<int, 2>>;
  // Seven polygons, each listed as vertex offsets from the point's centre inside a ±6 box: a
  // square, a triangle, a diamond, and then shapes of 5, 6, 10 and 20 vertices. All but the square
  // start at {0, -6}.
  const auto s = PointShapes();
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[0], (P{{4, 4}, {4, -4}, {-4, -4}, {-4, 4}}));
  EXPECT_EQ(s[1], (P{{0, -6}, {5, 3}, {-5, 3}}));
  EXPECT_EQ(s[2], (P{{0, -6}, {6, 0}, {0, 6}, {-6, 0}}));
  EXPECT_EQ(s[3], (P{{0, -6}, {6, -2}, {4, 5}, {-4, 5}, {-6, -2}}));
  EXPECT_EQ(s[4], (P{{0, -6}, {5, -3}, {5, 3}, {0, 6}, {-5, 3}, {-5, -3}}));
  EXPECT_EQ(s[5], (P{{0, -6}, {4, -5}, {6, -2}, {6, 2}, {4, 5}, {0, 6}, {-4, 5}, {-6, 2}, {-6, -2}, {-4, -5}}));
  EXPECT_EQ(s[6], (P{{0, -6}, {2, -6}, {4, -5}, {5, -4}, {6, -2}, {6, 0}, {6, 2}, {5, 4}, {4, 5}, {2, 6},
                     {0, 6}, {-2, 6}, {-4, 5}, {-5, 4}, {-6, 2}, {-6, 0}, {-6, -2}, {-5, -4}, {-4, -5}, {-2, -6}}));
}

TEST(Marking, ToneRows) {
  // Each of the n rows spans [k/n, (k+1)/n] and carries the tone k/(n−1), rounded to a whole step
  // of 255 and stored twice. For four rows, 255/3 = 85 and 2·255/3 = 170.
  EXPECT_EQ(ToneRows(4), (TArray2D{{0, 0.25, 0, 0},
                                   {0.25, 0.5, 85 / 255.0, 85 / 255.0},
                                   {0.5, 0.75, 170 / 255.0, 170 / 255.0},
                                   {0.75, 1, 1, 1}}));
  EXPECT_EQ(ToneRows(5), DefaultTones());
  EXPECT_EQ(ToneRows(2), (TArray2D{{0, 0.5, 0, 0}, {0.5, 1, 1, 1}}));
  EXPECT_EQ(ToneRows(1), (TArray2D{{0, 1, 0, 0}}));
  EXPECT_TRUE(ToneRows(0).empty());
  // 255 · 1/2 = 127.5 goes to the even 128.
  EXPECT_EQ(ToneRows(3)[1][2], 128 / 255.0);
}

}  // namespace
}  // namespace tessavo
