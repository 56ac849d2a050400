// The data file of a data set: exact text, round trips, the flags and marks a
// load sets, and files that must fail without changing anything.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/scene/scene.h"
#include "../datasetfixture.h"
#include "../tablefixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

const char kFixtureText[] =
    "# TABLENAME\r\n"
    "t.tvt\r\n"
    "\r\n"
    "# FIELDCOUNT\r\n"
    "3\r\n"
    "\r\n"
    "\r\n"
    "# TABLEFIELDS\r\n"
    "x FLOAT TRUE\r\n"
    "name STRING FALSE\r\n"
    "n INTEGER TRUE\r\n"
    "\r\n"
    "# COORDCOUNT\r\n"
    "2\r\n"
    "\r\n"
    "# XCOUNT\r\n"
    "3\r\n"
    "\r\n"
    "# INCLUDEGAPS\r\n"
    "FALSE\r\n"
    "\r\n"
    "# DATAFIELDS\r\n"
    "x FALSE FALSE TRUE TRUE \r\n"
    "n FALSE FALSE FALSE FALSE \r\n"
    "\r\n"
    "# NORMSTAT\r\n"
    "x  1.0000  3.0000    1E-7  2.0000 -1.0000  1.0000 -1.0000  1.0000 \r\n"
    "n  5.0000  7.0000  1.0000  6.0000  5.0000  7.0000  5.0000  7.0000 \r\n"
    "\r\n"
    "# DATAVALUES\r\n"
    "      -1.000000               5 \r\n"
    "       0.250000             Nan \r\n"
    "    0.123456789               7 \r\n"
    "\r\n"
    "# NUMXI\r\n"
    "0 1 2 \r\n"
    "\r\n"
    "# SELECTED\r\n"
    "1 1 1 \r\n"
    "# POINTTYPE\r\n"
    "1 1 1 \r\n"
    "# RADIUS\r\n"
    "4 6 4 \r\n"
    "# FILLCOLOR\r\n"
    "800000 00FF 800000 \r\n"
    "# BRDCOLOR\r\n"
    "800000 800000 800000 \r\n"
    "# FLFILL\r\n"
    "1 1 1 \r\n"
    "# FLBRD\r\n"
    "0 0 0 \r\n"
    "# FLTIMESER\r\n"
    "0 0 0 \r\n";

std::vector<std::vector<std::uint64_t>> Bits(const TArray2D& m) {
  std::vector<std::vector<std::uint64_t>> b;
  for (const TArray1D& row : m) {
    b.emplace_back();
    for (double x : row) b.back().push_back(std::bit_cast<std::uint64_t>(x));
  }
  return b;
}

// Everything a load may change, to see that a failed one changed nothing.
struct Snapshot {
  std::string Name;
  std::int32_t Dimension, RecordCount;
  std::uint8_t ExcludeGaps;
  TArray1S FieldNames;
  TArray1B UseFlags, LogFlags, HypTanFlags, UnitIntFlags, SigFlags;
  std::vector<std::vector<std::uint64_t>> Values, Low, High;
  TArray1I RecordRows;
  int Maps;
  std::size_t Objects;
  TArray2I Marks;
  TArray2B ScriptFlags[5];
  bool operator==(const Snapshot&) const = default;

  explicit Snapshot(const DataSetFixture& fx) {
    const TData& d = *fx.Data;
    Name = d.Name;
    Dimension = d.Dimension;
    RecordCount = d.RecordCount;
    ExcludeGaps = d.ExcludeGaps;
    FieldNames = d.FieldNames;
    UseFlags = d.UseFlags;
    LogFlags = d.LogFlags;
    HypTanFlags = d.HypTanFlags;
    UnitIntFlags = d.UnitIntFlags;
    SigFlags = d.SigFlags;
    Values = Bits(d.Values);
    Low = Bits(d.NormStatLow);
    High = Bits(d.NormStatHigh);
    RecordRows = d.RecordRows;
    Maps = d.MapCount();
    Objects = d.Objects.size();
    Marks = fx.Table->Marks;
    ScriptFlags[0] = fx.Script.UseFlags;
    ScriptFlags[1] = fx.Script.LogFlags;
    ScriptFlags[2] = fx.Script.HypTanFlags;
    ScriptFlags[3] = fx.Script.UnitIntFlags;
    ScriptFlags[4] = fx.Script.SigFlags;
  }
};

class DataFileTest : public ::testing::Test {
protected:
  TempDir dir_;
  CurrentDirGuard cwd_{dir_.File("")};
};

TEST_F(DataFileTest, WritesEverySectionInOrderWithCrLf) {
  DataSetFixture fx;
  fx.Data->SaveToFile("d.tvd");
  EXPECT_EQ(ReadFileBytes("d.tvd"), kFixtureText);
}

TEST_F(DataFileTest, TheDirectoryIsDroppedAndTheExtensionReplaced) {
  DataSetFixture fx;
  fx.Data->SaveToFile("/nowhere/else/saved.dat");
  EXPECT_EQ(ReadFileBytes("saved.tvd"), kFixtureText);
  DataSetFixture other;
  ASSERT_TRUE(other.Data->LoadFromFile("/another/place/saved.tvd"));
  EXPECT_EQ(other.Data->Name, "saved");
}

TEST_F(DataFileTest, WithoutATableTheNameAndMarksAreLeftOut) {
  DataSetFixture fx;
  fx.Data->Table = nullptr;
  fx.Data->SaveToFile("d");
  const std::string text = ReadFileBytes("d.tvd");
  EXPECT_TRUE(text.starts_with("\r\n# FIELDCOUNT\r\n3\r\n\r\n\r\n# TABLEFIELDS\r\n\"\" UNKNOWN TRUE\r\n"));
  EXPECT_TRUE(text.ends_with("# FLBRD\r\n\r\n# FLTIMESER\r\n\r\n"));
}

TEST_F(DataFileTest, ALoadGivesBackTheDataSetAndSavesToTheSameBytes) {
  DataSetFixture saved;
  saved.Data->SaveToFile("d");
  DataSetFixture fx;
  fx.Table->ResetMarks();
  TData& d = *fx.Data;
  d.Name = "other";
  d.Values.clear();
  d.RecordCount = 0;
  d.FieldNames.clear();
  d.AddMap("m");
  std::string error;
  ASSERT_TRUE(d.LoadFromFile("d.tvd", &error)) << error;
  EXPECT_EQ(d.MapCount(), 0);
  EXPECT_EQ(Snapshot(fx), Snapshot(saved));
  d.SaveToFile("again");
  EXPECT_EQ(ReadFileBytes("again.tvd"), kFixtureText);
}

TEST_F(DataFileTest, NormalisedValuesAndStatisticsSurviveBitForBit) {
  // Values one part in 10^12 apart: the standard deviation is tiny and the
  // standardised values have every digit a double has.
  TScript script;
  script.AddTable(
      MakeTable({"a", "b"}, {{"1", "1e20"}, {"1.000000000001", "-3.5e19"}, {"1.000000000003", "12345.678901234"}}));
  script.UseFlags[0] = {1, 1};
  script.SigFlags[0] = {1, 0};
  script.UnitIntFlags[0] = {0, 1};
  TData& d = script.AddData("d");
  ASSERT_TRUE(d.BuildFromTable());
  d.Normalize();
  ASSERT_GT(d.NormStatLow[1][0], 0.0);
  ASSERT_LT(d.NormStatLow[1][0], 1e-11);
  d.SaveToFile("tiny");
  const std::string bytes = ReadFileBytes("tiny.tvd");

  TData& r = script.AddData("r");
  ASSERT_TRUE(r.LoadFromFile("tiny"));
  EXPECT_EQ(Bits(r.Values), Bits(d.Values));
  EXPECT_EQ(Bits(r.NormStatLow), Bits(d.NormStatLow));
  EXPECT_EQ(Bits(r.NormStatHigh), Bits(d.NormStatHigh));
  EXPECT_EQ(r.TransformValue(0, 1.000000000002), d.TransformValue(0, 1.000000000002));
  EXPECT_EQ(r.InverseTransform(1, 0.5), d.InverseTransform(1, 0.5));
  r.SaveToFile("tiny");
  EXPECT_EQ(ReadFileBytes("tiny.tvd"), bytes);
}

TEST_F(DataFileTest, LoadingSetsTheScriptFlagsAndTheTableMarks) {
  DataSetFixture saved;
  saved.Data->SaveToFile("d");
  DataSetFixture fx;
  fx.Table->ResetMarks();
  fx.Script.UseFlags[0] = {0, 1, 0};
  fx.Script.SigFlags[0] = {0, 1, 1};
  fx.Script.LogFlags[0] = {1, 1, 1};
  ASSERT_TRUE(fx.Data->LoadFromFile("d"));
  EXPECT_EQ(fx.Script.UseFlags[0], (TArray1B{1, 0, 1}));
  // Table field "name" has no data field: its steps stay as they were.
  EXPECT_EQ(fx.Script.SigFlags[0], (TArray1B{1, 1, 0}));
  EXPECT_EQ(fx.Script.LogFlags[0], (TArray1B{0, 1, 0}));
  EXPECT_EQ(fx.Script.UnitIntFlags[0], (TArray1B{1, 0, 0}));
  EXPECT_EQ(fx.Table->Marks, saved.Table->Marks);
}

TEST_F(DataFileTest, AbsentMarkSectionsLeaveTheMarksAndObjectsAreLoadedLast) {
  std::string text = kFixtureText;
  text.erase(text.find("# RADIUS"), std::string("# RADIUS\r\n4 6 4 \r\n").size());
  text += "# OBJECTS\r\nballs.tvo\r\n";
  dir_.Write("d.tvd", text);
  dir_.Write("balls.tvo", "S1 sphere 1 2 0.1 255 0 0\r\nS2 sphere 3 4 0.2 0 255 0\r\n"
                          "C CYLINDER CONNECT S1 S2 0.05 0.05 0 0 255\r\n");
  DataSetFixture fx;
  fx.Table->Marks[2][TPointMark::Size] = 9;
  ASSERT_TRUE(fx.Data->LoadFromFile("d"));
  EXPECT_EQ(fx.Table->Marks[2][TPointMark::Size], 9);
  EXPECT_EQ(fx.Table->Marks[1][TPointMark::FillColor], 0x0000FF);
  ASSERT_EQ(fx.Data->Objects.size(), 3u);
  EXPECT_EQ(fx.Data->Objects[2]->Geometry, (TArray2D{{1, 2}, {3, 4}, {0.05}, {0.05}}));
}

TEST_F(DataFileTest, OnlyALineThatIsExactlyFalseClearsExcludeGaps) {
  const std::string head = "# INCLUDEGAPS\r\nFALSE\r\n";
  for (const auto& [line, exclude] : std::vector<std::pair<std::string, int>>{
           {"FALSE", 0}, {"TRUE", 1}, {"false", 1}, {"FALSE ", 1}, {"", 1}}) {
    std::string text = kFixtureText;
    text.replace(text.find(head), head.size(), "# INCLUDEGAPS\r\n" + line + "\r\n");
    dir_.Write("d.tvd", text);
    DataSetFixture fx;
    fx.Data->ExcludeGaps = static_cast<std::uint8_t>(1 - exclude);
    ASSERT_TRUE(fx.Data->LoadFromFile("d")) << line;
    EXPECT_EQ(fx.Data->ExcludeGaps, exclude) << '"' << line << '"';
  }
}

TEST_F(DataFileTest, AFieldCountBelowTheScriptListsIsNotReadPast) {
  // A table with a fourth field: the file's three table fields do not match.
  DataSetFixture saved;
  saved.Data->SaveToFile("d");
  DataSetFixture fx;
  fx.Script.UseFlags[0].push_back(1);
  ASSERT_TRUE(fx.Data->LoadFromFile("d"));
  EXPECT_EQ(fx.Script.UseFlags[0], (TArray1B{1, 0, 1, 1}));
  EXPECT_EQ(fx.Data->UseFlags.size(), 3u);
}

TEST_F(DataFileTest, TableFieldsAreMatchedByNameOnceTheTableChanged) {
  // The file lists x, name and n with x and n used; the table now has other
  // fields. Each takes the use flag of the listed field of its name (none:
  // not used), and the data field of its name gives its normalisation flags.
  struct Case {
    const char* what;
    TArray1S fields;
    TArray1B use, sig;
  };
  const Case cases[] = {
      {"moved", {"n", "name", "x"}, {1, 0, 1}, {0, 0, 1}},
      {"gained one", {"x", "name", "n", "y"}, {1, 0, 1, 0}, {1, 0, 0, 0}},
      {"lost an unused one", {"x", "n"}, {1, 1}, {1, 0}},
  };
  dir_.Write("d.tvd", kFixtureText);
  for (const Case& c : cases) {
    DataSetFixture fx;
    fx.Table->FieldNames = c.fields;
    fx.Table->FieldTypes.assign(c.fields.size(), ftFloat);
    fx.Table->FieldCount = static_cast<std::int32_t>(c.fields.size());
    for (TArray2B* list : {&fx.Script.UseFlags, &fx.Script.LogFlags, &fx.Script.HypTanFlags, &fx.Script.UnitIntFlags,
                           &fx.Script.SigFlags})
      (*list)[0].assign(c.fields.size(), 0);
    std::string error;
    ASSERT_TRUE(fx.Data->LoadFromFile("d", &error)) << c.what << ": " << error;
    EXPECT_EQ(fx.Data->UseFlags, c.use) << c.what;
    EXPECT_EQ(fx.Script.UseFlags[0], c.use) << c.what;
    EXPECT_EQ(fx.Script.SigFlags[0], c.sig) << c.what;
    EXPECT_EQ(fx.Data->FieldNames, (TArray1S{"x", "n"})) << c.what;
    EXPECT_EQ(fx.Data->RecordCount, 3) << c.what;
    // Saved on the changed table, the file names the data fields and reads
    // back the same.
    fx.Data->UseFlags = {1, 0, 1};
    fx.Data->SaveToFile("again");
    const std::string again = ReadFileBytes("again.tvd");
    EXPECT_NE(again.find("# FIELDCOUNT\r\n2\r\n\r\n\r\n# TABLEFIELDS\r\nx FLOAT TRUE\r\nn "), std::string::npos)
        << c.what << ": " << again.substr(0, 120);
    ASSERT_TRUE(fx.Data->LoadFromFile("again", &error)) << c.what << ": " << error;
    EXPECT_EQ(fx.Data->UseFlags, c.use) << c.what;
  }
}

TEST_F(DataFileTest, MatchedByNameEveryDataFieldNeedsAFieldOfItsOwn) {
  // On a table that lost a used field, or with two data fields of one name,
  // the values fit no field set of the table: the file is refused and the
  // data set stays as it was.
  struct Case {
    const char* what;
    TArray1S fields;
    std::string dataFields;  // the DATAFIELDS lines' names
    const char* message;
  };
  const Case cases[] = {
      {"lost a used one", {"name", "x"}, "", "\"n\" has no field of its own in the table t.tvt"},
      {"a name twice", {"n", "name", "x"}, "n", "\"n\" has no field of its own in the table t.tvt"},
  };
  for (const Case& c : cases) {
    std::string text = kFixtureText;
    if (!c.dataFields.empty()) text.replace(text.find("x FALSE FALSE TRUE TRUE"), 1, c.dataFields);
    dir_.Write("d.tvd", text);
    DataSetFixture fx;
    fx.Table->FieldNames = c.fields;
    fx.Table->FieldCount = static_cast<std::int32_t>(c.fields.size());
    fx.Table->FieldTypes.assign(c.fields.size(), ftFloat);
    for (TArray2B* list : {&fx.Script.UseFlags, &fx.Script.LogFlags, &fx.Script.HypTanFlags, &fx.Script.UnitIntFlags,
                           &fx.Script.SigFlags})
      (*list)[0].assign(c.fields.size(), 0);
    fx.Data->UseFlags.assign(c.fields.size(), 0);
    const Snapshot before(fx);
    std::string error;
    EXPECT_FALSE(fx.Data->LoadFromFile("d", &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(Snapshot(fx) == before) << c.what;
  }
}

TEST_F(DataFileTest, TheTablesOwnFieldsGiveTheFlagsByPosition) {
  // The file lists the table's own fields a b c d, a and b used, but names
  // its data fields b and b: the flags hold by position, the data fields are
  // a and b, and a second save gives the same file.
  DataSetFixture fx;
  fx.Table->FieldNames = {"a", "b", "c", "d"};
  fx.Table->FieldTypes.assign(4, ftFloat);
  fx.Table->FieldCount = 4;
  fx.Table->Cells = {{"-1", "a", "5", "0"}, {"0.25", "b", "", "0"}, {"0.123456789", "c", "7", "0"}};
  for (TArray2B* list : {&fx.Script.UseFlags, &fx.Script.LogFlags, &fx.Script.HypTanFlags, &fx.Script.UnitIntFlags,
                         &fx.Script.SigFlags})
    (*list)[0].assign(4, 0);
  fx.Data->UseFlags = {1, 1, 0, 0};
  fx.Data->FieldNames = {"a", "b"};
  fx.Data->SaveToFile("first");
  std::string text = ReadFileBytes("first.tvd");
  const std::size_t at = text.find("# DATAFIELDS\r\na ");
  ASSERT_NE(at, std::string::npos);
  text[at + 14] = 'b';
  const std::size_t stat = text.find("# NORMSTAT\r\na ");
  ASSERT_NE(stat, std::string::npos);
  text[stat + 12] = 'b';
  dir_.Write("d.tvd", text);
  fx.Data->UseFlags.assign(4, 0);
  fx.Data->FieldNames.clear();
  std::string error;
  ASSERT_TRUE(fx.Data->LoadFromFile("d", &error)) << error;
  EXPECT_EQ(fx.Data->Dimension, 2);
  EXPECT_EQ(fx.Data->UseFlags, (TArray1B{1, 1, 0, 0}));
  EXPECT_EQ(fx.Data->FieldNames, (TArray1S{"a", "b"}));
  fx.Data->SaveToFile("second");
  EXPECT_EQ(ReadFileBytes("second.tvd"), ReadFileBytes("first.tvd"));
}

TEST_F(DataFileTest, AFieldNameWithADoubleQuoteSavesAndReadsBack) {
  // The files write a double quote as an apostrophe. The table in memory
  // still has x"q: the file's x'q is that field, both used fields stay
  // used, and the data set saves to the same bytes again.
  DataSetFixture fx;
  fx.Table->FieldNames[0] = "x\"q";
  fx.Data->FieldNames[0] = "x\"q";
  fx.Data->SaveToFile("first");
  const std::string first = ReadFileBytes("first.tvd");
  EXPECT_NE(first.find("\"x'q\" FLOAT TRUE"), std::string::npos) << first.substr(0, 120);
  fx.Data->UseFlags = {0, 0, 0};
  fx.Data->FieldNames = {"other", "names"};
  std::string error;
  ASSERT_TRUE(fx.Data->LoadFromFile("first", &error)) << error;
  EXPECT_EQ(fx.Data->UseFlags, (TArray1B{1, 0, 1}));
  EXPECT_EQ(fx.Data->FieldNames, (TArray1S{"x\"q", "n"}));
  fx.Data->SaveToFile("second");
  EXPECT_EQ(ReadFileBytes("second.tvd"), first);
  // On a table whose fields moved, the name matches as well.
  fx.Table->FieldNames = {"n", "name", "x\"q"};
  ASSERT_TRUE(fx.Data->LoadFromFile("first", &error)) << error;
  EXPECT_EQ(fx.Data->UseFlags, (TArray1B{1, 0, 1}));
  EXPECT_EQ(fx.Data->FieldNames, (TArray1S{"x\"q", "n"}));
}

TEST_F(DataFileTest, AFieldMatchedByNameIsUsedOnlyWhenItIsADataField) {
  // The file calls name used although it is no data field; matched by name
  // on a table whose fields moved, only x and n are used.
  std::string text = kFixtureText;
  const std::string from = "name STRING FALSE", to = "name STRING TRUE";
  text.replace(text.find(from), from.size(), to);
  dir_.Write("d.tvd", text);
  DataSetFixture fx;
  fx.Table->FieldNames = {"n", "name", "x"};
  for (TArray2B* list : {&fx.Script.UseFlags, &fx.Script.LogFlags, &fx.Script.HypTanFlags, &fx.Script.UnitIntFlags,
                         &fx.Script.SigFlags})
    (*list)[0].assign(3, 0);
  std::string error;
  ASSERT_TRUE(fx.Data->LoadFromFile("d", &error)) << error;
  EXPECT_EQ(fx.Data->UseFlags, (TArray1B{1, 0, 1}));
  EXPECT_EQ(fx.Script.UseFlags[0], (TArray1B{1, 0, 1}));
}

struct BadFile {
  const char* what;
  std::string find, replace;  // the fixture's text with find replaced
  const char* message;        // part of the error
};

TEST_F(DataFileTest, BrokenFilesFailWithAReasonAndChangeNothing) {
  const std::vector<BadFile> cases = {
      {"no XCOUNT", "# XCOUNT", "# XCNT", "no section XCOUNT"},
      {"negative count", "# XCOUNT\r\n3", "# XCOUNT\r\n-3", "negative"},
      {"count no integer", "# COORDCOUNT\r\n2", "# COORDCOUNT\r\n2.5", "COORDCOUNT"},
      {"more records than values", "# XCOUNT\r\n3", "# XCOUNT\r\n4", "DATAVALUES"},
      {"fewer used fields", "n INTEGER TRUE", "n INTEGER FALSE", "1 table fields are used"},
      {"row outside the table", "0 1 2 \r\n", "0 3 2 \r\n", "table row 3"},
      {"negative row", "0 1 2 \r\n", "0 -1 2 \r\n", "table row -1"},
      {"short mark line", "# RADIUS\r\n4 6 4 ", "# RADIUS\r\n4 6 ", "RADIUS"},
      {"mark no number", "# FLBRD\r\n0 0 0", "# FLBRD\r\n0 x 0", "\"x\""},
      {"colour no hex", "800000 00FF", "800000 00FG", "\"00FG\""},
      {"statistic no number", " 2.0000 -1.0000", " 2.0000 -1.00x0", "NORMSTAT"},
      {"short statistics", "n  5.0000  7.0000  1.0000", "n  5.0000", "NORMSTAT"},
      {"objects file missing", "# FLTIMESER", "# OBJECTS\r\nnone.tvo\r\n# FLTIMESER", "none.tvo"},
  };
  DataSetFixture fx;
  fx.Data->AddMap("kept");
  const Snapshot before(fx);
  for (const BadFile& c : cases) {
    std::string text = kFixtureText;
    const std::size_t at = text.find(c.find);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.find.size(), c.replace);
    dir_.Write("bad.tvd", text);
    std::string error;
    EXPECT_FALSE(fx.Data->LoadFromFile("bad", &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(Snapshot(fx) == before) << c.what;
  }
  // Cut anywhere before the end of the record rows, the file fails as well.
  const std::string whole = kFixtureText;
  // (Up to the middle of the record rows, so that NUMXI stays short.)
  for (std::size_t cut = 0; cut < whole.find("# NUMXI") + 13; cut += 3) {
    dir_.Write("cut.tvd", whole.substr(0, cut));
    std::string error;
    EXPECT_FALSE(fx.Data->LoadFromFile("cut", &error)) << cut;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(Snapshot(fx) == before) << cut;
  }
  std::string error;
  EXPECT_FALSE(fx.Data->LoadFromFile("absent", &error));
  EXPECT_NE(error.find("absent.tvd"), std::string::npos) << error;
  EXPECT_TRUE(Snapshot(fx) == before);
}

TEST_F(DataFileTest, ADataSetWhoseMapIsBeingFittedIsNotReplaced) {
  DataSetFixture fx;
  fx.Data->SaveToFile("d");
  TMap& map = fx.Data->AddMap("busy");
  map.Fitting = true;
  std::string error;
  EXPECT_FALSE(fx.Data->LoadFromFile("d", &error));
  EXPECT_NE(error.find("being fitted"), std::string::npos) << error;
  EXPECT_EQ(fx.Data->MapCount(), 1);
  map.Fitting = false;
}

TEST_F(DataFileTest, CompanionsThatNoLongerFitTheRecordsAreEmptied) {
  DataSetFixture small;
  small.Data->RecordCount = 1;
  small.Data->Values.resize(1);
  small.Data->RecordRows.resize(1);
  small.Data->SaveToFile("small");
  DataSetFixture fx;
  TData& d = *fx.Data;
  d.SelectRecords({0, 2}, 255, 3, smAdd);
  d.Weights = {1, 2, 3};
  d.MergeLinks = {{0, 2}};
  d.DiscriminantFunction = {1, 2, 3};
  ASSERT_TRUE(d.LoadFromFile("small"));
  EXPECT_TRUE(d.SelRecords.empty() && d.SelColors.empty() && d.SelSizes.empty());
  EXPECT_TRUE(d.Weights.empty());
  EXPECT_TRUE(d.MergeLinks.empty());
  EXPECT_EQ(d.DiscriminantFunction, (TArray1D{1, 2, 3}));  // still one per field and the bias
}

}  // namespace
}  // namespace tessavo
