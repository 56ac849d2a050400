// "Syncronize" (records rebuilt from the marked rows, all or nothing, with
// everything kept per record following its row) and the transposed table.
#include "core/model/tablecommands.h"

#include <gtest/gtest.h>

#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "../datasetfixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

// The fixture's table grown to ten rows: x = row, n = 10 * row (row 4's n empty).
struct SyncFixture : DataSetFixture {
  // Every row starts with a record of its own, so record r sits on row r. All stored values start
  // as zeros, so a sync that kept stale values would fail the comparison with Expected. The tests
  // clear marks only for the rows that should leave, so they rely on ResetMarks leaving every row
  // marked.
  SyncFixture() {
    TEDataSet& t = *Table;
    TArray2S rows;
    for (int r = 0; r < 10; ++r)
      rows.push_back({std::to_string(r), "s" + std::to_string(r), r == 4 ? "" : std::to_string(10 * r)});
    t.Cells = rows;
    t.RowCount = 10;
    t.ResetMarks();
    Data->RecordRows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Data->RecordCount = 10;
    Data->Values.assign(10, TArray1D{0, 0});
  }
  // Gives the values a record on the given row should get. Field 0 comes from the row number and
  // field 1 from ten times it, both through TransformValue. Row 4's empty n cell gives a missing
  // value instead.
  TArray1D Expected(int row) const {
    TArray1D v = {Data->TransformValue(0, row), row == 4 ? MissingValue() : Data->TransformValue(1, 10.0 * row)};
    return v;
  }
};

// Missing entries are compared with IsMissing rather than by value. Two missing entries match, and
// a missing entry against a number does not.
bool SameValues(const TArray1D& a, const TArray1D& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (IsMissing(a[i]) != IsMissing(b[i]) || (!IsMissing(a[i]) && a[i] != b[i])) return false;
  return true;
}

TEST(Syncronize, TakesTheMarkedRowsWithTheStoredNormalisation) {
  SyncFixture fx;
  // Unmarking rows 1, 5 and 8 leaves seven marked rows. Row 4 still gets a record even though its
  // n cell is empty, with a missing second value.
  for (int r : {1, 5, 8}) fx.Table->Marks[r][TPointMark::Marked] = 0;
  SyncDataFromTable(*fx.Data);
  const TArray1I rows = {0, 2, 3, 4, 6, 7, 9};
  EXPECT_EQ(fx.Data->RecordCount, 7);
  EXPECT_EQ(fx.Data->RecordRows, rows);
  ASSERT_EQ(fx.Data->Values.size(), 7u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(SameValues(fx.Data->Values[i], fx.Expected(rows[i]))) << i;
  // With "Exclude gaps" the row with the empty cell gives no record.
  fx.Data->ExcludeGaps = 1;
  SyncDataFromTable(*fx.Data);
  EXPECT_EQ(fx.Data->RecordRows, (TArray1I{0, 2, 3, 6, 7, 9}));
}

TEST(Syncronize, AFieldTheTableLacksGivesMissingValues) {
  SyncFixture fx;
  fx.Data->FieldNames = {"X", "gone"};  // letter case ignored for the first
  SyncDataFromTable(*fx.Data);
  EXPECT_EQ(fx.Data->Values[3][0], fx.Data->TransformValue(0, 3));
  // "gone" matches no table column, so every record's second value is missing rather than the sync
  // failing.
  EXPECT_TRUE(IsMissing(fx.Data->Values[3][1]));
}

TEST(Syncronize, KeepsWhatBelongsToARecordWithItsRow) {
  SyncFixture fx;
  TData& d = *fx.Data;
  d.SelRecords = {5, 1, 9};
  d.SelColors = {0x0000FF, 0x00FF00, 0xFF0000};
  d.SelSizes = {3, 4, 5};
  d.AddedNames = {"Annot"};
  d.AddedValues = {{"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}};
  d.Weights = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  d.MergeLinks = {{1, 2}, {5, 9}};
  TMap& m = d.AddMap("m");
  m.Annotations = {{"9", "8", "0", "nine"}, {"1", "8", "0", "one"}, {"x", "8", "0", "kept"}};
  m.ProjectionsValid = 1;
  m.Taxons = {{0, 9}, {5}};
  m.TaxonSizes = {2, 1};
  // Rows 0 and 1 leave; row 1 had a selected record.
  fx.Table->Marks[0][TPointMark::Marked] = 0;
  fx.Table->Marks[1][TPointMark::Marked] = 0;
  EXPECT_EQ(SyncDataFromTable(d), 1);  // the label of record 1 goes with it
  // New records: rows 2..9 -> 0..7; old record r is new record r - 2.
  EXPECT_EQ(d.SelRecords, (TArray1I{3, 7}));
  EXPECT_EQ(d.SelColors, (TArray1I{0x0000FF, 0xFF0000}));
  EXPECT_EQ(d.SelSizes, (TArray1I{3, 5}));
  EXPECT_EQ(d.AddedValues, (TArray2S{{"a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}}));
  EXPECT_EQ(d.Weights, (TArray1D{2, 3, 4, 5, 6, 7, 8, 9}));
  // A link that touches a removed record disappears whole: {1, 2} goes, and {5, 9} becomes {3, 7}.
  EXPECT_EQ(d.MergeLinks, (TArray2I{{3, 7}}));
  // The first annotation item is read as a record number. "9" becomes "7", "1" is removed with its
  // record, and "x", not a number, is kept unchanged.
  EXPECT_EQ(m.Annotations, (TArray2S{{"7", "8", "0", "nine"}, {"x", "8", "0", "kept"}}));
  // The records changed, so the map's projections are marked invalid and every taxon's member list
  // is emptied, while the number of taxa stays two.
  EXPECT_EQ(m.ProjectionsValid.load(), 0);
  EXPECT_EQ(m.Taxons, (TArray2I{{}, {}}));
  EXPECT_EQ(m.TaxonSizes, (TArray1I{0, 0}));
  // A row marked again gets a record with an empty text and weight 1.
  fx.Table->Marks[0][TPointMark::Marked] = 1;
  SyncDataFromTable(d);
  // There are now nine records with row 0's first, so the surviving selection shifts by one: 3 to
  // 4 and 7 to 8.
  EXPECT_EQ(d.RecordRows.front(), 0);
  EXPECT_EQ(d.AddedValues[0].front(), "");
  EXPECT_EQ(d.Weights.front(), 1.0);
  EXPECT_EQ(d.AddedValues[0].size(), 9u);
  EXPECT_EQ(d.SelRecords, (TArray1I{4, 8}));
}

TEST(Syncronize, AFailureLeavesEverythingAsItWas) {
  SyncFixture fx;
  TData& d = *fx.Data;
  d.SelRecords = {1};
  d.SelColors = {1};
  d.SelSizes = {1};
  d.AddedNames = {"W"};
  d.AddedValues = {TArray1S(10, "w")};
  fx.Table->Marks[2][TPointMark::Marked] = 0;
  // Row index 7 now holds text in the float field x, and the message counts rows from 1, hence
  // "row 8". Row 2 is unmarked too, so a success would have changed the record count.
  fx.Table->Cells[7][0] = "abc";
  const TArray2D values = d.Values;
  try {
    SyncDataFromTable(d);
    FAIL() << "no error";
  } catch (const TessavoError& e) {
    EXPECT_STREQ(e.what(), "\"abc\" in row 8, field \"x\" is not a valid floating point value");
  }
  // Nothing is half applied: the count, rows, values, selection and added texts all match what
  // they were before the call.
  EXPECT_EQ(d.RecordCount, 10);
  EXPECT_EQ(d.RecordRows.size(), 10u);
  EXPECT_EQ(d.Values, values);
  EXPECT_EQ(d.SelRecords, (TArray1I{1}));
  EXPECT_EQ(d.AddedValues[0].size(), 10u);
  // A map being fitted refuses it too.
  fx.Table->Cells[7][0] = "7";
  TMap& m = d.AddMap("m");
  m.Fitting = true;
  EXPECT_THROW(SyncDataFromTable(d), TessavoError);
  EXPECT_EQ(d.RecordCount, 10);
  m.Fitting = false;
  SyncDataFromTable(d);
  // With fitting off, the same table syncs: ten rows less the unmarked row 2 give nine records.
  EXPECT_EQ(d.RecordCount, 9);
}

// The result has a text column "Feature" holding the field names, then one float column per
// record, named F1 and F2 here. Numbers are written with four decimals, and a missing value as "
// Nan", six characters wide like "0.1234".
TEST(Transpose, GivesOneRowPerFieldWithFixedNumbers) {
  TData d;
  d.FieldNames = {"a", "b"};
  d.Values = {{0.1234, -1.5}, {2, MissingValue()}};
  d.RecordCount = 2;
  d.Dimension = 2;
  std::unique_ptr<TEDataSet> t = d.TransposeToTable();
  EXPECT_EQ(t->RowCount, 2);
  EXPECT_EQ(t->FieldCount, 3);
  EXPECT_EQ(t->FieldNames, (TArray1S{"Feature", "F1", "F2"}));
  EXPECT_EQ(t->FieldTypes, (TArray1T{ftString, ftFloat, ftFloat}));
  EXPECT_EQ(t->ColWidths, (TArray1I{5, 5, 5}));
  EXPECT_EQ(t->Cells, (TArray2S{{"a", "0.1234", "2.0000"}, {"b", "-1.5000", "   Nan"}}));
  EXPECT_EQ(t->Marks.size(), 2u);
  EXPECT_TRUE(t->Name.empty());
  EXPECT_TRUE(t->FileName.empty());

  // Written and read back as a table file, the cells come back.
  TempDir dir;
  // Saving and loading back keeps the field names, the row count and the formatted cell texts
  // unchanged.
  t->SaveToFile(dir.File("iris.tvt_T.tvt"));
  TEDataSet back;
  back.LoadFromFile(dir.File("iris.tvt_T.tvt"), tkTableFile);
  EXPECT_EQ(back.FieldNames, t->FieldNames);
  EXPECT_EQ(back.RowCount, 2);
  EXPECT_EQ(back.Cells[0][1], "0.1234");
  EXPECT_EQ(back.Cells[1][1], "-1.5000");
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

// The fixture's flags are kept per field of table 0, and the new file's fields are "N", "new" and
// "x".
TEST(ChangeTable, SwapsInTheNewFileAndKeepsFlagsByFieldName) {
  TempDir dir;
  DataSetFixture fx;
  fx.Script.LogFlags[0] = {0, 1, 1};
  auto other = std::make_unique<TEDataSet>();
  other->FieldNames = {"N", "new", "x"};
  other->FieldTypes = {ftInteger, ftFloat, ftFloat};
  other->FieldCount = 3;
  other->Cells = {{"1", "2", "3"}};
  other->RowCount = 1;
  other->ComputeColWidths();
  other->ResetMarks();
  other->SaveToFile(dir.File("other.tvt"));
  // A file that does not read changes nothing.
  EXPECT_THROW(ChangeTable(fx.Script, 0, dir.File("missing.tvt"), tkTableFile), TessavoError);
  EXPECT_EQ(fx.Table->RowCount, 3);
  EXPECT_EQ(fx.Script.UseFlags[0], (TArray1B{1, 0, 1}));
  ChangeTable(fx.Script, 0, dir.File("other.tvt"), tkTableFile);
  EXPECT_EQ(fx.Script.Tables[0].get(), fx.Table);  // the same table, new content
  EXPECT_EQ(fx.Table->RowCount, 1);
  EXPECT_EQ(fx.Table->FieldNames, (TArray1S{"N", "new", "x"}));
  // Flags are carried over by field name, with letter case ignored. "N" takes the old n field's
  // flags, "x" keeps its own, and "new", unknown before, gets zeros.
  EXPECT_EQ(fx.Script.UseFlags[0], (TArray1B{1, 0, 1}));    // n, -, x
  EXPECT_EQ(fx.Script.SigFlags[0], (TArray1B{0, 0, 1}));
  EXPECT_EQ(fx.Script.LogFlags[0], (TArray1B{1, 0, 0}));
  // Only table index 0 exists here, so index 3 is refused with an error.
  EXPECT_THROW(ChangeTable(fx.Script, 3, dir.File("other.tvt"), tkTableFile), TessavoError);
}

TEST(AddColumns, JoinsTheFilesColumnsByRowOrderOneTextPerRecord) {
  DataSetFixture fx;
  TData& d = *fx.Data;
  d.RecordRows = {0, 2, 5};  // row 5 lies past the file
  d.RecordCount = 3;
  d.AddedNames = {"Annot", "W"};
  d.AddedValues = {{"a", "b", "c"}, {"1"}};  // one short
  TEDataSet file;
  file.FieldNames = {"W", "Class"};
  file.FieldCount = 2;
  file.Cells = {{"w0", "c0"}, {"w1", "c1"}, {"  w2 "}};
  file.RowCount = 3;
  // Records sit on rows 0, 2 and 5, and the file is matched by row order. Record 1 takes file row
  // 2, whose "  w2 " is trimmed. Record 2, past the file's three rows, gets empty texts.
  AddColumnsFromTable(d, file);
  EXPECT_EQ(d.AddedNames, (TArray1S{"Annot", "W", "Class"}));
  // A file column named like an added column ("W") replaces that column's texts and fills the
  // short list to one text per record. A new name ("Class") is appended, and file row 2 has only
  // one cell, so its Class text is empty. "Annot", absent from the file, keeps its texts.
  EXPECT_EQ(d.AddedValues, (TArray2S{{"a", "b", "c"}, {"w0", "w2", ""}, {"c0", "", ""}}));
}

}  // namespace
}  // namespace tessavo
