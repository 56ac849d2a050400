/*
 * Tests the tree of a project: a TProject owns scripts and keeps a current-script index, and each
 * TScript owns tables, data sets built on its current table, and five flag lists that hold one row
 * per table with one flag per field. Adding a script, table or data set makes it current, and
 * deleting moves the current index by fixed rules. A table that cannot be read, or that a data set
 * is built on, raises TessavoError and leaves the script unchanged. Freeing a project frees
 * scripts, data sets, maps and tables with it.
 */
#include "core/model/project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/map.h"
#include "../tablefixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

TEST(ProjectTest, NewProjectHasNoScriptAndAddScriptMakesItCurrent) {
  TProject p;
  EXPECT_EQ(p.ScriptCount(), 0);
  EXPECT_EQ(p.CurrentScript, -1);
  EXPECT_EQ(p.CurrentScriptObject(), nullptr);
  TScript& s = p.AddScript("Script1");
  EXPECT_EQ(p.ScriptCount(), 1);
  EXPECT_EQ(p.CurrentScript, 0);
  EXPECT_EQ(&s, p.CurrentScriptObject());
  EXPECT_EQ(s.Name, "Script1");
  EXPECT_EQ(s.Project, &p);
  p.AddScript("Script2");
  EXPECT_EQ(p.CurrentScript, 1);
}

// The current index drops by one after any deletion, even of a later script, and stops at 0. With
// current 0 and script 2 deleted it stays 0, and deleting the only script also leaves 0, not -1.
TEST(ProjectTest, DeleteScriptMovesTheCurrentIndexDownButNotBelowZero) {
  struct Case {
    int count, current, deleted;
    int expectCurrent;
    std::vector<std::string> remaining;
  };
  const Case cases[] = {
      {3, 2, 0, 1, {"s1", "s2"}},  // the former script 2 is now at index 1
      {3, 0, 2, 0, {"s0", "s1"}},
      {3, 1, 2, 0, {"s0", "s1"}},  // whichever script was deleted
      {3, 2, 1, 1, {"s0", "s2"}},
      {1, 0, 0, 0, {}},            // none left: 0
  };
  for (const Case& c : cases) {
    TProject p;
    for (int i = 0; i < c.count; ++i) p.AddScript("s" + std::to_string(i));
    p.CurrentScript = c.current;
    EXPECT_TRUE(p.DeleteScript(c.deleted));
    EXPECT_EQ(p.CurrentScript, c.expectCurrent) << c.count << " " << c.current << " " << c.deleted;
    ASSERT_EQ(p.ScriptCount(), static_cast<int>(c.remaining.size()));
    for (std::size_t i = 0; i < c.remaining.size(); ++i) EXPECT_EQ(p.Scripts[i]->Name, c.remaining[i]);
  }
}

// Indices outside 0 to count−1 return false and change neither the list nor the current index.
TEST(ProjectTest, DeleteScriptOutsideTheListDoesNothing) {
  TProject p;
  EXPECT_FALSE(p.DeleteScript(0));
  EXPECT_EQ(p.CurrentScript, -1);
  p.AddScript("a");
  EXPECT_FALSE(p.DeleteScript(1));
  EXPECT_FALSE(p.DeleteScript(-1));
  EXPECT_EQ(p.ScriptCount(), 1);
  EXPECT_EQ(p.CurrentScript, 0);
}

TEST(ScriptTest, NewScriptHasCurrentTableZeroAndNoCurrentDataSet) {
  TScript s;
  EXPECT_EQ(s.TableCount(), 0);
  EXPECT_EQ(s.DataCount(), 0);
  // CurrentTable starts at 0 although there is no table, so CurrentTableObject must range-check
  // the index rather than test for -1.
  EXPECT_EQ(s.CurrentTable, 0);
  EXPECT_EQ(s.CurrentData, -1);
  EXPECT_EQ(s.CurrentTableObject(), nullptr);
  EXPECT_EQ(s.CurrentDataObject(), nullptr);
}

// Each added table adds one row to all five lists, sized to its field count and all false: two
// flags for the first table, three for the second.
TEST(ScriptTest, AddTableGrowsTheFiveFlagListsWithFalseFlags) {
  TScript s;
  s.AddTable(MakeTable({"a", "b"}, {{"1", "2"}}, "one.tvt"));
  s.AddTable(MakeTable({"x", "y", "z"}, {{"1", "2", "3"}}, "two.tvt"));
  EXPECT_EQ(s.TableCount(), 2);
  EXPECT_EQ(s.CurrentTable, 1);
  EXPECT_EQ(s.CurrentTableObject()->Name, "two.tvt");
  for (const TArray2B* list : {&s.UseFlags, &s.LogFlags, &s.HypTanFlags, &s.UnitIntFlags, &s.SigFlags}) {
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], TArray1B(2, 0));
    EXPECT_EQ((*list)[1], TArray1B(3, 0));
  }
}

// For every kind of source the missing file throws before anything is added, so the count, the
// current index and the flags set earlier stay as they were.
TEST(ScriptTest, AddTableOfAFileThatCannotBeReadLeavesTheScriptUnchanged) {
  TScript s;
  s.AddTable(MakeTable({"a"}, {{"1"}}));
  s.UseFlags[0][0] = 1;
  for (int kind : {tkDatabase, tkTableFile, tkDataFile}) {
    EXPECT_THROW(s.AddTable("/nonexistent-dir/missing.tvt", kind), TessavoError) << kind;
    EXPECT_EQ(s.TableCount(), 1);
    EXPECT_EQ(s.CurrentTable, 0);
    EXPECT_EQ(s.UseFlags, TArray2B{{1}});
    EXPECT_EQ(s.SigFlags.size(), 1u);
  }
}

// The table takes the file's base name with the extension .tvt. The '@' cell becomes a missing
// value in Values[1][1].
TEST(ScriptTest, ATableReadFromAFileIsBuiltIntoADataSet) {
  TempDir dir;
  const std::string path = dir.Write("example.dat", "2 3\r\nx FLOAT\r\ny float\r\n1 2\r\n3 @\r\n5 6\r\n");
  TScript s;
  TEDataSet& t = s.AddTable(path, tkDataFile);
  EXPECT_EQ(t.Name, "example.tvt");
  EXPECT_EQ(s.UseFlags, (TArray2B{{0, 0}}));
  s.UseFlags[0] = {1, 1};
  s.SigFlags[0] = {0, 1};
  TData& d = s.AddData("example");
  ASSERT_TRUE(d.BuildFromTable());
  d.Normalize();
  EXPECT_EQ(d.RecordCount, 3);
  EXPECT_EQ(d.Values[0][0], 1);
  EXPECT_TRUE(IsMissing(d.Values[1][1]));
  // Field y holds 2, a gap and 6, so its sum 8 is divided by the 3 records.
  EXPECT_DOUBLE_EQ(d.NormStatHigh[1][1], 8.0 / 3.0);  // the gap counts in the divisor
}

// DeleteTable removes the same row from all five lists, so they stay aligned with Tables. The
// current index goes from 1 to 0, and to -1 once no table is left.
TEST(ScriptTest, DeleteTableMovesTheLaterTableAndItsFlagsDown) {
  TScript s;
  s.AddTable(MakeTable({"a"}, {{"1"}}, "zero.tvt"));
  s.AddTable(MakeTable({"x", "y"}, {{"1", "2"}}, "one.tvt"));
  s.UseFlags[1] = {1, 0};
  s.LogFlags[1] = {0, 1};
  s.HypTanFlags[1] = {1, 1};
  s.UnitIntFlags[1] = {0, 0};
  s.SigFlags[1] = {1, 0};
  ASSERT_EQ(s.CurrentTable, 1);
  EXPECT_TRUE(s.DeleteTable(0));
  EXPECT_EQ(s.TableCount(), 1);
  EXPECT_EQ(s.CurrentTable, 0);
  EXPECT_EQ(s.Tables[0]->Name, "one.tvt");
  EXPECT_EQ(s.UseFlags, (TArray2B{{1, 0}}));
  EXPECT_EQ(s.LogFlags, (TArray2B{{0, 1}}));
  EXPECT_EQ(s.HypTanFlags, (TArray2B{{1, 1}}));
  EXPECT_EQ(s.UnitIntFlags, (TArray2B{{0, 0}}));
  EXPECT_EQ(s.SigFlags, (TArray2B{{1, 0}}));
  EXPECT_TRUE(s.DeleteTable(0));
  EXPECT_EQ(s.CurrentTable, -1);
  EXPECT_TRUE(s.UseFlags.empty());
  EXPECT_FALSE(s.DeleteTable(0));
}

// The data set is built on the current table, the second, so its use flags take that table's three
// fields. Nothing is built yet: no records, no dimension and no maps.
TEST(ScriptTest, AddDataBuildsOnTheCurrentTableWithFalseUseFlags) {
  TScript s;
  s.AddTable(MakeTable({"a"}, {{"1"}}));
  TEDataSet& second = s.AddTable(MakeTable({"x", "y", "z"}, {{"1", "2", "3"}}));
  EXPECT_EQ(s.CurrentData, -1);
  TData& d = s.AddData("Datasets01");
  EXPECT_EQ(s.DataCount(), 1);
  EXPECT_EQ(s.CurrentData, 0);
  EXPECT_EQ(d.Name, "Datasets01");
  EXPECT_EQ(d.Script, &s);
  EXPECT_EQ(d.Table, &second);
  EXPECT_EQ(d.UseFlags, TArray1B(3, 0));
  EXPECT_EQ(d.MapCount(), 0);
  EXPECT_EQ(d.RecordCount, 0);
  EXPECT_EQ(d.Dimension, 0);
  s.AddData("b");
  EXPECT_EQ(s.CurrentData, 1);
}

// Without a table, BuildFromTable returns false rather than throwing.
TEST(ScriptTest, AddDataWithoutTableHasNoTableAndCannotBeBuilt) {
  TScript s;
  TData& d = s.AddData("d");
  EXPECT_EQ(d.Table, nullptr);
  EXPECT_TRUE(d.UseFlags.empty());
  EXPECT_FALSE(d.BuildFromTable());
}

// Unlike DeleteScript, deleting the last data set leaves -1.
TEST(ScriptTest, DeleteDataClampsTheCurrentIndex) {
  TScript s;
  s.AddTable(MakeTable({"a"}, {{"1"}}));
  for (const char* n : {"d0", "d1", "d2"}) s.AddData(n);
  ASSERT_EQ(s.CurrentData, 2);
  EXPECT_TRUE(s.DeleteData(2));
  EXPECT_EQ(s.CurrentData, 1);
  EXPECT_TRUE(s.DeleteData(0));
  EXPECT_EQ(s.CurrentData, 0);
  EXPECT_EQ(s.DataSets[0]->Name, "d1");
  EXPECT_FALSE(s.DeleteData(5));
  EXPECT_TRUE(s.DeleteData(0));
  EXPECT_EQ(s.CurrentData, -1);
  EXPECT_FALSE(s.DeleteData(0));
}

// Refusal throws rather than returning false, and the table count, flag rows and current index
// stay the same.
TEST(ScriptTest, ATableThatADataSetIsBuiltOnIsNotDeleted) {
  TScript s;
  s.AddTable(MakeTable({"a"}, {{"1"}}, "first.tvt"));
  TEDataSet& used = s.AddTable(MakeTable({"b"}, {{"2"}}, "used.tvt"));
  TData& d = s.AddData("d");
  EXPECT_EQ(s.DataSetsOfTable(1), std::vector<int>{0});
  EXPECT_TRUE(s.DataSetsOfTable(0).empty());
  EXPECT_THROW(s.DeleteTable(1), TessavoError);
  EXPECT_EQ(s.TableCount(), 2);
  EXPECT_EQ(s.UseFlags.size(), 2u);
  EXPECT_EQ(s.CurrentTable, 1);
  // Deleting an earlier table leaves the data set's table where it is.
  EXPECT_TRUE(s.DeleteTable(0));
  EXPECT_EQ(d.Table, &used);
  EXPECT_EQ(s.IndexOfTable(d.Table), 0);
  EXPECT_TRUE(s.DeleteData(0));
  EXPECT_TRUE(s.DeleteTable(0));
  EXPECT_EQ(s.TableCount(), 0);
}

// The message names each data set built on the table, with singular or plural wording.
TEST(ScriptTest, RefusingToDeleteATableNamesEveryDataSetBuiltOnIt) {
  struct Case {
    std::vector<std::string> sets;
    std::string message;
  };
  const Case cases[] = {
      {{"d1"}, "The table \"t.tvt\" cannot be deleted: the data set \"d1\" is built on it"},
      {{"d1", "d2"}, "The table \"t.tvt\" cannot be deleted: the data sets \"d1\", \"d2\" are built on it"},
  };
  for (const Case& c : cases) {
    TScript s;
    s.AddTable(MakeTable({"a"}, {{"1"}}, "t.tvt"));
    for (const std::string& name : c.sets) s.AddData(name);
    try {
      s.DeleteTable(0);
      ADD_FAILURE() << "deleted";
    } catch (const TessavoError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(s.TableCount(), 1);
  }
}

TEST(ProjectTest, FreeingAProjectFreesTheWholeTree) {
  // Run under the address sanitiser: every data set, map and table is freed
  // once, data sets before their tables.
  auto p = std::make_unique<TProject>();
  // Each script gets a built data set with a map, and a second table added after the data set so
  // the current table moves on; both scripts then go with the project.
  for (int i = 0; i < 2; ++i) {
    TScript& s = p->AddScript("s");
    s.AddTable(MakeTable({"a", "b"}, {{"1", "2"}, {"3", "4"}}));
    TData& d = s.AddData("d");
    s.UseFlags[0] = {1, 1};
    ASSERT_TRUE(d.BuildFromTable());
    d.Maps.push_back(std::make_unique<TMap>());
    s.AddTable(MakeTable({"c"}, {{"5"}}));
  }
  p.reset();
}

}  // namespace
}  // namespace tessavo
