/*
 * Tests for the table model and its file formats: marks, field lookup, column widths, reading
 * plain data files and table files, and saving table files. Tables come either from files written
 * into a per-test temporary folder or from MakeTable, which fills a TEDataSet the way a load does.
 * Save tests check exact bytes and that a save, load and save again repeats itself. Error tests
 * load a good table first, then check that a failing load throws TessavoError and leaves that
 * table as it was.
 */
#include "core/io/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/io/textio.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

class TableTest : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Write(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }
  TempDir dir_;
};

TEST(TPointMarkTest, DefaultMarkIsMarkedDarkBlueFilledShapeOneSizeFour) {
  const TArray1I m = TPointMark::Default();
  ASSERT_EQ(m.size(), static_cast<size_t>(TPointMark::kSize));
  // Compares the whole eight-entry array, then checks that the named indices FillColor and
  // BorderOn point at entries holding those values.
  EXPECT_EQ(m, (TArray1I{1, 1, 4, 0x800000, 0x800000, 1, 0, 0}));
  EXPECT_EQ(m[TPointMark::FillColor], 0x800000);
  EXPECT_EQ(m[TPointMark::BorderOn], 0);
}

TEST(TableModel, FieldIndexIgnoresLetterCaseAndTakesTheFirstMatch) {
  TEDataSet t;
  t.FieldNames = {"x", "Вес", "X", "y"};
  t.FieldCount = 4;
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"X", 0}, {"x", 0}, {"Y", 3}, {"ВЕС", 1}, {"вес", 1}, {"z", -1}, {"", -1}, {"xx", -1}};
  // Lookup ignores case for Latin and Cyrillic letters, and the first match wins: "X" finds "x" at
  // 0, not "X" at 2. An empty name, or a longer one such as "xx", gives -1.
  for (const auto& c : cases) EXPECT_EQ(t.FieldIndex(c.name), c.index) << c.name;
  // Letter case beyond А..Я: Ѐ..Џ pair with ѐ..џ.
  t.FieldNames = {"ёж", "ђак", "Џ"};
  t.FieldCount = 3;
  EXPECT_EQ(t.FieldIndex("Ёж"), 0);
  EXPECT_EQ(t.FieldIndex("ЂАК"), 1);
  EXPECT_EQ(t.FieldIndex("џ"), 2);
}

TEST(TableModel, ColWidthsTakeTheLongestCellOrTheNamePlusTwo) {
  TEDataSet t;
  t.FieldCount = 3;
  t.FieldNames = {"id", "Имя", "comment"};
  t.RowCount = 2;
  t.Cells = {{"12345", "Ёж", ""}, {"1", "Александра", "ok"}};
  // Widths count characters, not bytes. Column 0: "12345" is 5, beating "id"+2=4. Column 1:
  // "Александра" is 10, beating "Имя"+2=5. Column 2: "comment"+2=9, beating "ok" at 2.
  t.ComputeColWidths();
  EXPECT_EQ(t.ColWidths, (TArray1I{5, 10, 9}));
  t.RowCount = 0;
  t.Cells.clear();
  t.ComputeColWidths();
  // With no rows only the names count: 2+2, 3+2 and 7+2.
  EXPECT_EQ(t.ColWidths, (TArray1I{4, 5, 9}));
}

TEST_F(TableTest, PlainDataFileReadsTypesCellsAndDefaultMarks) {
  // The first line holds the field count, then the row count. One "name type" line follows per
  // field, with type words matched in any case; then one line per row, where "@" stands for an
  // empty cell.
  const std::string path = Write("example.dat", "2 3\r\nx FLOAT\r\ny float\r\n1 2\r\n3 @\r\n5 6\r\n");
  TEDataSet t;
  t.LoadFromFile(path, tkDataFile);
  EXPECT_EQ(t.FieldCount, 2);
  EXPECT_EQ(t.RowCount, 3);
  EXPECT_EQ(t.FieldNames, (TArray1S{"x", "y"}));
  EXPECT_EQ(t.FieldTypes, (TArray1T{ftFloat, ftFloat}));
  EXPECT_EQ(t.Cells, (TArray2S{{"1", "2"}, {"3", ""}, {"5", "6"}}));
  // Each width is 3, from "x"+2 and "y"+2, which beat the one-character cells.
  EXPECT_EQ(t.ColWidths, (TArray1I{3, 3}));
  EXPECT_EQ(t.Marks, TArray2I(3, TPointMark::Default()));
  // The loaded table becomes a table file: Name takes the .tvt extension, while FileName keeps the
  // .dat path it was read from.
  EXPECT_EQ(t.Name, "example.tvt");
  EXPECT_EQ(t.FileName, path);
  EXPECT_EQ(t.Kind, tkTableFile);
}

TEST_F(TableTest, PlainDataFileTakesQuotedCellsPlaceholdersAndTheRestOfTheCountLine) {
  // Text after the two counts is ignored. A quoted cell keeps its inner space. NAN and nan read as
  // empty cells, and the last line needs no line end.
  const std::string path = Write("q.dat",
                                 "2 2 anything here\n"
                                 "name string\nwhen Date\n"
                                 "\"Ann Lee\" NAN\n"
                                 "nan \"2003-05-12 10:30\"");
  TEDataSet t;
  t.LoadFromFile(path, tkDataFile);
  EXPECT_EQ(t.FieldTypes, (TArray1T{ftString, ftDate}));
  EXPECT_EQ(t.Cells, (TArray2S{{"Ann Lee", ""}, {"", "2003-05-12 10:30"}}));
}

// A table made in memory, with column widths and marks as after a load.
TEDataSet MakeTable(const std::string& name, TArray1S names, TArray1T types, TArray2S cells) {
  TEDataSet t;
  t.Name = name;
  // The counts are set from the vector sizes, so they always match the data.
  t.FieldCount = static_cast<int>(names.size());
  t.FieldNames = std::move(names);
  t.FieldTypes = std::move(types);
  t.RowCount = static_cast<int>(cells.size());
  t.Cells = std::move(cells);
  // Widths and marks are computed after the cells are in place, as a load leaves them.
  t.ComputeColWidths();
  t.ResetMarks();
  return t;
}

// A table with the field types of table files, an empty row and cells that
// need quotes to read back as one token.
TEDataSet MixedTable() {
  // Uses every type that a table file writes, plus an all-empty row and cells with spaces, which
  // need quotes to read back.
  return MakeTable("mixed.tvt", {"name", "n", "day", "ok", "v", "raw"},
                   {ftString, ftInteger, ftDateTime, ftBoolean, ftFloat, ftUnknown},
                   {{"Ann", "12", "2003-05-12", "True", "2.5", "x1"},
                    {"", "", "", "", "", ""},
                    {"Bob Lee", "-3", "2003-05-12 10:30:15", "False", "nan", "a b"}});
}

TEST_F(TableTest, SavedTableHasTheFileLayout) {
  MixedTable().SaveToFile(Path("mixed.tvt"));
  // Each section is a "# NAME" line followed by a blank line; TABLECOUNT has two. Fields are
  // written as "name TYPE TRUE", and ftDateTime is written DATE. String cells are right-aligned to
  // the column width (7, from "Bob Lee") and quoted when padded or spaced. Empty cells become "@",
  // and every cell ends with one space.
  const std::string expected =
      "# TABLENAME\r\nmixed.tvt\r\n\r\n"
      "# FIELDCOUNT\r\n6\r\n\r\n"
      "# TABLECOUNT\r\n3\r\n\r\n\r\n"
      "# TABLEFIELDS\r\n"
      "name STRING TRUE\r\nn INTEGER TRUE\r\nday DATE TRUE\r\nok BOOLEAN TRUE\r\nv FLOAT TRUE\r\n"
      "raw UNKNOWN TRUE\r\n\r\n"
      "# STRINGTABLE\r\n"
      "\"    Ann\"         12 2003-05-12 True             2.5 x1 \r\n"
      "      @          @          @ @               @ @ \r\n"
      "\"Bob Lee\"         -3 \"2003-05-12 10:30:15\" False           \"nan\" \"a b\" \r\n"
      "\r\n";
  EXPECT_EQ(ReadFileBytes(Path("mixed.tvt")), expected);
}

TEST_F(TableTest, SavedTableReloadsEqualAndSavesAgainByteIdentical) {
  TEDataSet t = MixedTable();
  t.Name = "a.tvt";
  // The quote makes this cell 8 characters, which widens column 0 to 8 once widths are recomputed.
  t.Cells[0][0] = "say \"hi\"";
  t.Cells.push_back({"@", "7", "1999-12-31", "True", "-1E-6", "Ёж"});
  t.RowCount = 4;
  t.FieldNames[5] = "my field";
  t.ComputeColWidths();
  t.ResetMarks();
  t.SaveToFile(Path("a.tvt"));

  TEDataSet r;
  // The float cell "nan" comes back as "nan" here, whereas a plain data file turns nan into an
  // empty cell.
  r.LoadFromFile(Path("a.tvt"), tkTableFile);
  EXPECT_EQ(r.Name, "a.tvt");
  EXPECT_EQ(r.FieldNames, t.FieldNames);
  // ftDateTime comes back as ftDate, because both are written with the same word.
  EXPECT_EQ(r.FieldTypes, (TArray1T{ftString, ftInteger, ftDate, ftBoolean, ftFloat, ftUnknown}));
  ASSERT_EQ(r.RowCount, 4);
  // String cells come back padded to the column width; a double quote, which
  // a table file cannot hold, comes back as an apostrophe.
  EXPECT_EQ(r.Cells[0], (TArray1S{"say 'hi'", "12", "2003-05-12", "True", "2.5", "x1"}));
  EXPECT_EQ(r.Cells[1], TArray1S(6, ""));
  EXPECT_EQ(r.Cells[2], (TArray1S{" Bob Lee", "-3", "2003-05-12 10:30:15", "False", "nan", "a b"}));
  // The string "@" is padded to width 8, so it reads back as text rather than as an empty cell.
  EXPECT_EQ(r.Cells[3], (TArray1S{"       @", "7", "1999-12-31", "True", "-1E-6", "Ёж"}));
  EXPECT_EQ(r.ColWidths, t.ColWidths);
  EXPECT_EQ(r.Marks, TArray2I(4, TPointMark::Default()));

  // Saved under its own name, as the save commands do.
  r.SaveToFile(Path(r.Name));
  // Load and save reach a fixed point after the first round: a second round must give the same
  // bytes.
  const std::string once = ReadFileBytes(Path("a.tvt"));
  TEDataSet r2;
  r2.LoadFromFile(Path("a.tvt"), tkTableFile);
  EXPECT_EQ(r2.Cells, r.Cells);
  r2.SaveToFile(Path(r2.Name));
  EXPECT_EQ(ReadFileBytes(Path("a.tvt")), once);
}

TEST_F(TableTest, OneCharacterStringCellsThatLookLikePlaceholdersKeepTheirText) {
  TEDataSet t = MakeTable("p.tvt", {"a", ""}, {ftString, ftFloat}, {{"@", "NaN"}});
  // Without padding the lone "@" would look exactly like the empty-cell placeholder. The reload
  // must still give "@", and "NaN" and the empty field name must also survive.
  t.ColWidths[0] = 1;  // a width that leaves the cell without padding
  t.SaveToFile(Path("p.tvt"));
  TEDataSet r;
  r.LoadFromFile(Path("p.tvt"), tkTableFile);
  EXPECT_EQ(r.FieldNames, t.FieldNames);
  EXPECT_EQ(r.Cells, t.Cells);
}

TEST_F(TableTest, StrayBytesAndLineBreaksInTextsAreWrittenSoThatTheFileKeepsItsShape) {
  // A Windows-1251 byte among UTF-8 texts; line breaks, one of them before a
  // "#" that would start a section header if it began a line of the file.
  MakeTable("u.tvt", {"Имя", "v\n# STRINGTABLE"}, {ftString, ftFloat},
            {{"Ёж", "\xc9"}, {"a\r\n# TABLECOUNT", "1\r\n2"}})
      .SaveToFile(Path("u.tvt"));
  TEDataSet r;
  r.LoadFromFile(Path("u.tvt"), tkTableFile);
  // A line break in a field name reads back as a space.
  EXPECT_EQ(r.FieldNames, (TArray1S{"Имя", "v # STRINGTABLE"}));
  // The string column is 15 characters wide, as "a\r\n# TABLECOUNT".
  EXPECT_EQ(r.Cells, (TArray2S{{std::string(13, ' ') + "Ёж", "Й"}, {"a  # TABLECOUNT", "1  2"}}));
}

TEST_F(TableTest, TypeWordsAndTheirCodes) {
  struct Case {
    std::uint8_t code;
    const char* word;
  } cases[] = {{ftString, "STRING"}, {ftSmallint, "INTEGER"}, {ftInteger, "INTEGER"}, {ftBoolean, "BOOLEAN"},
               {ftFloat, "FLOAT"},   {ftDate, "DATE"},        {ftDateTime, "DATE"},   {ftCurrency, "FLOAT"},
               {ftAutoInc, "INTEGER"}, {ftMemo, "STRING"},   {ftTime, "STRING"},     {ftUnknown, "UNKNOWN"}};
  // Several codes share one word: Smallint and AutoInc are written INTEGER, Currency is FLOAT, and
  // Memo and Time are STRING.
  for (const auto& c : cases) EXPECT_STREQ(TypeWordOfCode(c.code), c.word) << int(c.code);
  EXPECT_EQ(TypeCodeOfWord("FLOAT"), ftFloat);
  EXPECT_EQ(TypeCodeOfWord("BOOLEAN"), ftBoolean);
  EXPECT_EQ(TypeCodeOfWord("float"), ftUnknown);  // table files compare exactly
  EXPECT_EQ(TypeCodeOfWord("UNKNOWN"), ftUnknown);

  // Small integers are right-aligned in three characters.
  MakeTable("s.tvt", {"s"}, {ftSmallint}, {{"7"}, {"-123"}}).SaveToFile(Path("s.tvt"));
  const std::string text = ReadFileBytes(Path("s.tvt"));
  // "-123" is wider than three characters and is written whole, not cut.
  EXPECT_NE(text.find("# STRINGTABLE\r\n  7 \r\n-123 \r\n"), std::string::npos) << text;
}

TEST_F(TableTest, TableFileWithoutCountsIsEmpty) {
  TEDataSet t;
  // With no count sections, the file reads as zero fields and zero rows without error, unlike a
  // file with no text at all.
  t.LoadFromFile(Write("e.tvt", "# TABLENAME\r\ne.tvt\r\n"), tkTableFile);
  EXPECT_EQ(t.FieldCount, 0);
  EXPECT_EQ(t.RowCount, 0);
  EXPECT_TRUE(t.Cells.empty());
  EXPECT_TRUE(t.Marks.empty());
}

TEST_F(TableTest, EmptyFilesAreRefusedInEveryFormat) {
  // A file without any text would make a table of no fields and no records:
  // each reader refuses it, saying so, and the table stays as it was.
  const std::string good = Write("good.dat", "1 1\nx FLOAT\n5\n");
  struct Case {
    const char* name;
    std::string text;
    int kind;
    const char* message;
  } cases[] = {
      {"empty.tvt", "", tkTableFile, "is empty"},
      {"blank.tvt", " \r\n\t\r\n", tkTableFile, "is empty"},
      {"bom.tvt", "\xEF\xBB\xBF\r\n", tkTableFile, "is empty"},
      {"empty.dat", "", tkDataFile, "is empty"},
      {"blank.dat", "\n\n   \n", tkDataFile, "is empty"},
      {"zero.dat", "0 0\r\n", tkDataFile, "is empty: it holds no fields and no records."},
      {"zero2.dat", " 0  0", tkDataFile, "is empty: it holds no fields and no records."},
      {"empty.dbf", "", tkDatabase, "is not a dBase table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEDataSet t;
    // A good table is loaded first so the test can check that a failed load leaves it unchanged.
    t.LoadFromFile(good, tkDataFile);
    const std::string path = Write(c.name, c.text);
    try {
      // Every case is a file whose text is blank or whose counts are zero; the .dbf case fails
      // with its own message.
      t.LoadFromFile(path, c.kind);
      ADD_FAILURE() << "read without error";
    } catch (const TessavoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // "good.tvt" is the Name derived from good.dat.
    EXPECT_EQ(t.Name, "good.tvt");
    EXPECT_EQ(t.Cells, (TArray2S{{"5"}}));
  }
  // A declared table of no records still reads.
  TEDataSet t;
  // A nonzero field count with zero rows is accepted.
  t.LoadFromFile(Write("none.dat", "1 0\nx FLOAT\n"), tkDataFile);
  EXPECT_EQ(t.FieldCount, 1);
  EXPECT_EQ(t.RowCount, 0);
}

TEST_F(TableTest, BadFilesAreErrorsAndLeaveTheTableAsItWas) {
  const std::string good = Write("good.dat", "1 1\nx FLOAT\n5\n");
  // A row or field count far larger than the file's content.
  const std::string huge = "999999999";
  struct Case {
    const char* name;
    std::string text;
    int kind;
  } cases[] = {
      {"negfields.dat", "-1 2\n", tkDataFile},
      {"negrows.dat", "1 -2\nx FLOAT\n", tkDataFile},
      {"hugerows.dat", "2 " + huge + "\nx FLOAT\ny FLOAT\n1 2\n", tkDataFile},
      {"hugefields.dat", huge + " 1\n", tkDataFile},
      {"notanumber.dat", "two 3\n", tkDataFile},
      {"short.dat", "2 3\nx FLOAT\ny FLOAT\n1 2\n3\n", tkDataFile},
      {"neg.tvt", "# FIELDCOUNT\r\n-3\r\n# TABLECOUNT\r\n1\r\n", tkTableFile},
      {"huge.tvt",
       "# FIELDCOUNT\r\n1\r\n# TABLECOUNT\r\n" + huge + "\r\n# TABLEFIELDS\r\nx FLOAT TRUE\r\n"
       "# STRINGTABLE\r\n1\r\n",
       tkTableFile},
      {"short.tvt",
       "# FIELDCOUNT\r\n2\r\n# TABLECOUNT\r\n2\r\n# TABLEFIELDS\r\nx FLOAT TRUE\r\ny FLOAT TRUE\r\n"
       "# STRINGTABLE\r\n1 2\r\n3\r\n",
       tkTableFile},
      {"nofields.tvt", "# FIELDCOUNT\r\n2\r\n# TABLECOUNT\r\n0\r\n", tkTableFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEDataSet t;
    t.LoadFromFile(good, tkDataFile);
    // Covers negative counts, huge counts, a count that is not a number, fewer cells than
    // declared, and a field count with no field lines.
    EXPECT_THROW(t.LoadFromFile(Write(c.name, c.text), c.kind), TessavoError);
    EXPECT_EQ(t.Name, "good.tvt");
    EXPECT_EQ(t.Cells, (TArray2S{{"5"}}));
    EXPECT_EQ(t.Marks.size(), 1u);
  }
  TEDataSet t;
  EXPECT_THROW(t.LoadFromFile(Path("missing.tvt"), tkTableFile), TessavoError);
  // 7 is not one of the file kinds.
  EXPECT_THROW(t.LoadFromFile(good, 7), TessavoError);
  // Saving into a folder that does not exist throws.
  EXPECT_THROW(MixedTable().SaveToFile(Path("no_such_dir/x.tvt")), TessavoError);
}

}  // namespace
}  // namespace tessavo
