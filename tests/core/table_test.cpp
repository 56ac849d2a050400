/*
 * Unit tests of the table model: the default point mark's eight values, case-insensitive lookup of
 * a field by name, and column widths worked out from cell texts and field names. The TableTest
 * fixture gives each test a fresh directory named after the test, with Path and Write to place
 * files in it.
 */
#include "core/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/textio.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

class TableTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessavo_table_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removing first clears files left by an earlier run of the same test before the directory is
    // made again.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  fs::path dir_;
};

TEST(TPointMarkTest, DefaultMarkIsMarkedDarkBlueFilledShapeOneSizeFour) {
  const TArray1I m = TPointMark::Default();
  ASSERT_EQ(m.size(), static_cast<size_t>(TPointMark::kSize));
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
  // Both "x" and "X" exist, at 0 and 2, yet "X" gives 0; "ВЕС" finds "Вес", so case folding covers
  // Cyrillic letters too.
  for (const auto& c : cases) EXPECT_EQ(t.FieldIndex(c.name), c.index) << c.name;
}

TEST(TableModel, ColWidthsTakeTheLongestCellOrTheNamePlusTwo) {
  TEDataSet t;
  t.FieldCount = 3;
  t.FieldNames = {"id", "Имя", "comment"};
  t.RowCount = 2;
  t.Cells = {{"12345", "Ёж", ""}, {"1", "Александра", "ok"}};
  t.ComputeColWidths();
  // Widths count characters, not bytes: "Александра" gives 10, and "comment" with only "ok" below
  // it gives 7+2=9.
  EXPECT_EQ(t.ColWidths, (TArray1I{5, 10, 9}));
  t.RowCount = 0;
  t.Cells.clear();
  t.ComputeColWidths();
  EXPECT_EQ(t.ColWidths, (TArray1I{4, 5, 9}));
}

}  // namespace
}  // namespace tessavo
