// Colour-and-size files: exact text, round trips, and files that must fail
// without changing the sets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "../datasetfixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

// One set of three rows: the count line, then eight lines of three values, one value per row.
// Colours are hexadecimal without a prefix (800000, 00FF) and the other values decimal. Each value
// is followed by a blank, and lines end in CR LF.
const char kOneSet[] =
    "1\r\n"
    "1 1 1 \r\n"
    "1 1 1 \r\n"
    "4 6 4 \r\n"
    "800000 00FF 800000 \r\n"
    "800000 800000 800000 \r\n"
    "1 1 1 \r\n"
    "0 0 0 \r\n"
    "0 0 0 \r\n";

// RememberColorsAndSizes stores the fixture's current marks as one set.
TEST(ColorSizeFile, WritesTheCountAndEightLinesPerSet) {
  TempDir dir;
  DataSetFixture fx;
  fx.Data->RememberColorsAndSizes();
  fx.Data->SaveColorsAndSizes(dir.File("s.tvc"));
  EXPECT_EQ(ReadFileBytes(dir.File("s.tvc")), kOneSet);
  fx.Data->ColorSizeSets.clear();
  fx.Data->SaveColorsAndSizes(dir.File("none.tvc"));
  // With no sets, only the count 0 is written.
  EXPECT_EQ(ReadFileBytes(dir.File("none.tvc")), "0\r\n");
}

TEST(ColorSizeFile, SetsReadBackAndSaveToTheSameBytes) {
  TempDir dir;
  DataSetFixture fx;
  TData& d = *fx.Data;
  d.RememberColorsAndSizes();
  // Row 0's marks change before a second Remember, so the two stored sets differ.
  fx.Table->Marks[0] = {0, 6, 12, 0x12345678, -1, 0, 1, 1};
  d.RememberColorsAndSizes();
  d.SaveColorsAndSizes(dir.File("s.tvc"));
  const TArray3I sets = d.ColorSizeSets;
  // One empty set is put in place, so the load must replace the sets rather than add to them.
  d.ColorSizeSets = {{}};
  d.LoadColorsAndSizes(dir.File("s.tvc"));
  EXPECT_EQ(d.ColorSizeSets, sets);
  // 8388608 is 0x800000.
  EXPECT_EQ(d.ColorSizeSets[0][0][TPointMark::FillColor], 8388608);
  // A colour of -1 is written as its 32-bit pattern FFFFFFFF and read back as -1.
  EXPECT_EQ(d.ColorSizeSets[1][0][TPointMark::BorderColor], -1);
  const std::string bytes = ReadFileBytes(dir.File("s.tvc"));
  EXPECT_NE(bytes.find("\r\n12345678 00FF 800000 \r\nFFFFFFFF 800000 800000 \r\n"), std::string::npos);
  d.SaveColorsAndSizes(dir.File("again.tvc"));
  EXPECT_EQ(ReadFileBytes(dir.File("again.tvc")), bytes);
}

TEST(ColorSizeFile, AnyLineEndAndTheRestOfTheCountLineAreAccepted) {
  TempDir dir;
  DataSetFixture fx;
  std::string text = kOneSet;
  // The count line becomes "1 sets", so text after the count must be ignored. Every CR is then
  // removed, leaving LF line ends.
  text.replace(0, 1, "1 sets");
  std::string lf;
  for (char c : text)
    if (c != '\r') lf.push_back(c);
  fx.Data->LoadColorsAndSizes(dir.Write("lf.tvc", lf));
  ASSERT_EQ(fx.Data->ColorSizeSets.size(), 1u);
  EXPECT_EQ(fx.Data->ColorSizeSets[0], fx.Table->Marks);
}

TEST(ColorSizeFile, EntriesMayBeSpreadOverAnyLines) {
  // Each entry is RowCount values in a row of the whole text: where the lines
  // break does not matter.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"as written", kOneSet},
      {"all on one line", "1\r\n1 1 1 1 1 1 4 6 4 800000 00FF 800000 800000 800000 800000 1 1 1 0 0 0 0 0 0\r\n"},
      {"broken inside entries", "1 set\r\n1 1\r\n1 1 1 1\r\n4\r\n6 4 800000\r\n\r\n00FF 800000 800000 800000 800000 1 1\n"
                                "1 0 0 0 0 0\r\n0"},
      {"one value a line", [] {
         std::string t = "1\n";
         for (const char* v : {"1", "1", "1", "1", "1", "1", "4", "6", "4", "800000", "00FF", "800000", "800000", "800000",
                               "800000", "1", "1", "1", "0", "0", "0", "0", "0", "0"})
           t += std::string(v) + "\n";
         return t;
       }()},
  };
  TempDir dir;
  DataSetFixture fx;
  // The same fixture serves every case, so the sets are cleared before each load.
  for (const auto& [what, text] : cases) {
    fx.Data->ColorSizeSets.clear();
    fx.Data->LoadColorsAndSizes(dir.Write("spread.tvc", text));
    ASSERT_EQ(fx.Data->ColorSizeSets.size(), 1u) << what;
    EXPECT_EQ(fx.Data->ColorSizeSets[0], fx.Table->Marks) << what;
    // "00FF" reads as 255.
    EXPECT_EQ(fx.Data->ColorSizeSets[0][1][TPointMark::FillColor], 0xFF) << what;
  }
}

TEST(ColorSizeFile, ShortOrWrongFilesFailAndKeepTheSets) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const std::string one = kOneSet;
  // With 2 sets of 3 rows, 8 values each, the file needs 48 values, but the one set written gives
  // 24. The huge count needs 2000000000 × 24 = 48000000000 values, beyond the int range. Cutting
  // the last 8 bytes "0 0 0 \r\n" leaves 21 values. A value after the 24 is reported with its line
  // number, 10.
  const std::vector<Case> cases = {
      {"empty", "", "number of sets"},
      {"no count", "x\r\n", "number of sets"},
      {"negative count", "-1\r\n", "number of sets"},
      {"two sets, one written", "2" + one.substr(1), "ends after 24 of 48 values: 2 sets of 3 rows"},
      {"a huge count", "2000000000\r\n", "ends after 0 of 48000000000 values"},
      {"truncated", one.substr(0, one.size() - 8), "ends after 21 of 24 values"},
      {"a line one entry short", "1\r\n1 1 1 \r\n1 1 \r\n4 6 4 \r\n" + one.substr(one.find("800000 00FF")),
       "ends after 23 of 24 values"},
      {"a value left over", one + "7 \r\n", "line 10 holds a value after the 24 of 1 set of 3 rows"},
      {"a decimal that does not convert", "1\r\n1 1 1 \r\n1 x 1 \r\n" + one.substr(one.find("4 6 4")), "\"x\""},
      {"a colour that does not convert", "1\r\n1 1 1 \r\n1 1 1 \r\n4 6 4 \r\n800000 00FG 1 \r\n" +
                                             one.substr(one.find("800000 800000")),
       "\"00FG\""},
  };
  TempDir dir;
  DataSetFixture fx;
  // One set of three default marks; every failed load below must leave exactly this.
  fx.Data->ColorSizeSets = {TArray2I(3, TPointMark::Default())};
  const TArray3I before = fx.Data->ColorSizeSets;
  for (const Case& c : cases) {
    try {
      fx.Data->LoadColorsAndSizes(dir.Write("bad.tvc", c.text));
      ADD_FAILURE() << c.what << " loaded";
    } catch (const TessavoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_EQ(fx.Data->ColorSizeSets, before) << c.what;
  }
  // A missing file throws as well, and leaves the sets unchanged.
  EXPECT_THROW(fx.Data->LoadColorsAndSizes(dir.File("absent.tvc")), TessavoError);
  EXPECT_EQ(fx.Data->ColorSizeSets, before);
}

}  // namespace
}  // namespace tessavo
