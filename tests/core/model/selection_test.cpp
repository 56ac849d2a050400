// The selection of a data set, its colour-and-size sets in memory and its
// object list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"
#include "../datasetfixture.h"

namespace tessavo {
namespace {

// Colours are stored blue-green-red, so 0x0000FF is red and 0x800000 navy.
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kNavy = 0x800000;

// Holds the three parallel selection lists so that one EXPECT_EQ compares them and a failure
// prints them.
struct Selection {
  TArray1I Records, Colors, Sizes;
  bool operator==(const Selection&) const = default;
};

// Prints (record colour size) triples; -9 stands in for a missing entry, so lists of unequal
// length show up in the output.
std::ostream& operator<<(std::ostream& os, const Selection& s) {
  for (std::size_t i = 0; i < s.Records.size(); ++i)
    os << "(" << s.Records[i] << " " << (i < s.Colors.size() ? s.Colors[i] : -9) << " "
       << (i < s.Sizes.size() ? s.Sizes[i] : -9) << ")";
  return os;
}

struct SelectCase {
  const char* what;
  Selection before;
  TArray1I records;
  std::int32_t color, size;
  int mode;
  Selection after;
};

// Records 0, 1, 2 stand on table rows 0, 1, 2; row 1 has size 6 and a red
// fill, the others size 4 and a navy fill.
TEST(Selection, SelectRecordsModes) {
  // A single record already selected in the given colour leaves under every mode. Toggle removes
  // selected records whatever their colour, and add recolours them. A record repeated in the input
  // is acted on once. A colour or size of -1 takes the row's own fill colour or size from the
  // table marks.
  const std::vector<SelectCase> cases = {
      {"toggle adds", {}, {0, 2}, kGreen, 5, smToggle, {{0, 2}, {kGreen, kGreen}, {5, 5}}},
      {"one record in its colour leaves, even when adding", {{0}, {kRed}, {3}}, {0}, kRed, 5, smAdd, {}},
      {"one record in its colour leaves when removing", {{0}, {kRed}, {3}}, {0}, kRed, 5, smRemove, {}},
      {"toggle removes a record in another colour", {{0}, {kRed}, {3}}, {0}, kGreen, 5, smToggle, {}},
      {"add recolours a record in another colour", {{0}, {kRed}, {3}}, {0}, kGreen, 5, smAdd, {{0}, {kGreen}, {5}}},
      {"remove leaves records that are not selected", {{0}, {kRed}, {3}}, {1, 2}, kGreen, 5, smRemove,
       {{0}, {kRed}, {3}}},
      {"add appends and updates", {{0, 1}, {kRed, kRed}, {3, 3}}, {1, 2}, kGreen, 7, smAdd,
       {{0, 1, 2}, {kRed, kGreen, kGreen}, {3, 7, 7}}},
      {"toggle of a mixed list", {{0, 1}, {kRed, kRed}, {3, 3}}, {1, 2}, kGreen, 7, smToggle,
       {{0, 2}, {kRed, kGreen}, {3, 7}}},
      {"remove closes the gaps", {{0, 1, 2}, {1, 2, 3}, {4, 5, 6}}, {0, 2}, kGreen, 7, smRemove, {{1}, {2}, {5}}},
      {"a repeated record toggles once", {}, {1, 1, 2, 1}, kGreen, 7, smToggle, {{1, 2}, {kGreen, kGreen}, {7, 7}}},
      {"a repeated selected record leaves once", {{1, 0}, {kRed, kRed}, {3, 3}}, {1, 1}, kGreen, 7, smToggle,
       {{0}, {kRed}, {3}}},
      {"repeated records are added once", {{2}, {kRed}, {3}}, {2, 0, 2, 0}, kGreen, 7, smAdd,
       {{2, 0}, {kGreen, kGreen}, {7, 7}}},
      {"-1 takes the row's own fill colour and size", {}, {0, 1}, -1, -1, smAdd, {{0, 1}, {kNavy, kRed}, {4, 6}}},
      {"-1 for one of the two", {{1}, {kGreen}, {3}}, {1}, kRed, -1, smAdd, {{1}, {kRed}, {6}}},
      {"-1 recolours a record that is selected", {{2}, {kRed}, {3}}, {2}, -1, -1, smAdd, {{2}, {kNavy}, {4}}},
      {"indices that name no record are passed over", {}, {5, -1, 2, 3}, kGreen, 7, smAdd, {{2}, {kGreen}, {7}}},
      {"an empty list changes nothing", {{1}, {kRed}, {3}}, {}, kGreen, 7, smToggle, {{1}, {kRed}, {3}}},
  };
  for (const SelectCase& c : cases) {
    // A fresh fixture per case keeps one case's selection from leaking into the next.
    DataSetFixture fx;
    TData& d = *fx.Data;
    d.SelRecords = c.before.Records;
    d.SelColors = c.before.Colors;
    d.SelSizes = c.before.Sizes;
    d.SelectRecords(c.records, c.color, c.size, c.mode);
    EXPECT_EQ((Selection{d.SelRecords, d.SelColors, d.SelSizes}), c.after) << c.what;
  }
}

TEST(Selection, ClearSelectionEmptiesTheThreeLists) {
  DataSetFixture fx;
  fx.Data->SelectRecords({0, 1}, kGreen, 3, smAdd);
  fx.Data->ClearSelection();
  EXPECT_TRUE(fx.Data->SelRecords.empty() && fx.Data->SelColors.empty() && fx.Data->SelSizes.empty());
}

// Its time on 10^6 records: bench/model/selection_bench.cpp.
TEST(Selection, ManyRecordsToggleOnAndOffInTheirOrder) {
  DataSetFixture fx;
  TData& d = *fx.Data;
  const int n = 200000;
  // Sets every record to two values on table row 0, so all 200000 record indices are valid.
  d.RecordCount = n;
  d.Values.assign(n, {0, 0});
  d.RecordRows.assign(n, 0);
  TArray1I all(n), odd;
  for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = n - 1 - i;  // backwards
  for (int i = 1; i < n; i += 2) odd.push_back(i);
  d.SelectRecords(all, kGreen, 3, smToggle);
  ASSERT_EQ(d.SelRecords, all);  // in the order given
  EXPECT_EQ(d.SelColors, TArray1I(n, static_cast<std::int32_t>(kGreen)));
  EXPECT_EQ(d.SelSizes, TArray1I(n, 3));
  // Toggling the odd records off keeps the even ones in their order.
  d.SelectRecords(odd, kGreen, 3, smToggle);
  ASSERT_EQ(d.SelRecords.size(), static_cast<std::size_t>(n / 2));
  for (std::size_t i = 0; i < d.SelRecords.size(); ++i)
    ASSERT_EQ(d.SelRecords[i], n - 2 - 2 * static_cast<int>(i)) << i;
  EXPECT_EQ(d.SelColors.size(), d.SelRecords.size());
  // Adding all again only appends the odd ones, in the order given; then
  // toggling all empties the selection.
  d.SelectRecords(all, kRed, 5, smAdd);
  ASSERT_EQ(d.SelRecords.size(), static_cast<std::size_t>(n));
  // The first odd record appended is n−1, right after the n/2 even records kept. Adding also
  // recolours the records already selected, so every colour becomes red.
  EXPECT_EQ(d.SelRecords[static_cast<std::size_t>(n / 2)], n - 1);
  EXPECT_EQ(d.SelColors, TArray1I(n, static_cast<std::int32_t>(kRed)));
  d.SelectRecords(all, kGreen, 3, smToggle);
  EXPECT_TRUE(d.SelRecords.empty() && d.SelColors.empty() && d.SelSizes.empty());
}

TEST(ColorSizeSets, RememberChangeRestoreGivesBackAllEightEntries) {
  DataSetFixture fx;
  TData& d = *fx.Data;
  const TArray2I marks = fx.Table->Marks;
  // Each call appends a copy of the table's marks, and restoring set i copies all eight entries of
  // every row back.
  d.RememberColorsAndSizes();
  ASSERT_EQ(d.ColorSizeSets.size(), 1u);
  for (TArray1I& row : fx.Table->Marks) row = {0, 3, 9, 7, 7, 0, 1, 1};
  d.RememberColorsAndSizes();
  d.RestoreColorsAndSizes(0);
  EXPECT_EQ(fx.Table->Marks, marks);
  d.RestoreColorsAndSizes(1);
  EXPECT_EQ(fx.Table->Marks[2], (TArray1I{0, 3, 9, 7, 7, 0, 1, 1}));
}

TEST(ColorSizeSets, ASetThatDoesNotFitTheTableIsRefused) {
  DataSetFixture fx;
  TData& d = *fx.Data;
  // Set 0 has two rows and set 1 a row of only two entries. Neither fits the table, and indices 2
  // and -1 name no set, so each restore throws and the marks stay unchanged.
  d.ColorSizeSets = {TArray2I(2, TPointMark::Default()), {TPointMark::Default(), {1, 2}, TPointMark::Default()}};
  const TArray2I marks = fx.Table->Marks;
  for (int set : {0, 1, 2, -1}) {
    EXPECT_THROW(d.RestoreColorsAndSizes(set), TessavoError) << set;
    EXPECT_EQ(fx.Table->Marks, marks);
  }
  // Without a table, remembering throws and adds no set.
  d.Table = nullptr;
  EXPECT_THROW(d.RememberColorsAndSizes(), TessavoError);
  EXPECT_EQ(d.ColorSizeSets.size(), 2u);
}

TEST(Objects, ClearObjectsFreesThemAndTheMapsForgetThem) {
  DataSetFixture fx;
  TData& d = *fx.Data;
  d.Objects.push_back(std::make_unique<TAddObjectSphere>("s", TArray1D{1, 2}, 0.5, 0xFF));
  TMap& map = d.AddMap("m");
  map.AddLayer("Objects");
  // The layer holds a plain pointer to an object owned by d.Objects, so ClearObjects must also
  // empty the layer or it would point to a freed object.
  map.Layers[0]->Solids->Items.push_back(d.Objects[0].get());
  d.ClearObjects();
  EXPECT_TRUE(d.Objects.empty());
  EXPECT_TRUE(map.Layers[0]->Solids->Items.empty());
}

TEST(Objects, LookupByNameFindsTheLastOfThatExactName) {
  DataSetFixture fx;
  TData& d = *fx.Data;
  for (const char* name : {"a", "B", "a", "b"})
    d.Objects.push_back(std::make_unique<TAddObjectSphere>(name, TArray1D{0, 0}, 1, 0));
  // Names match exactly, with case, and the last match wins: "a" is at 0 and 2, so 2. A name with
  // no match gives -1.
  EXPECT_EQ(d.IndexOfObject("a"), 2);
  EXPECT_EQ(d.IndexOfObject("B"), 1);
  EXPECT_EQ(d.IndexOfObject("A"), -1);
  EXPECT_EQ(d.IndexOfObject(""), -1);
}

}  // namespace
}  // namespace tessavo
