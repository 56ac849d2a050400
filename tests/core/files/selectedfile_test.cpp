// The selected records of a map written as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/dataset.h"
#include "core/model/map.h"
#include "../datasetfixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

constexpr std::int32_t kGreen = 0x00FF00;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct WriteSelectedCase {
  const char* what;
  TArray1I selection, labelFields;
  std::string file;
};

// The fixture's table: rows {-1, a, 5}, {0.25, b, ""}, {0.123456789, c, 7}
// (x float, name string, n integer); records 0 1 2 on rows 0 1 2. Row 1's
// name is changed to a text with a double quote and a line break.
TEST(WriteSelected, OneLinePerRecordAndLabelFieldInSelectionOrder) {
  const std::vector<WriteSelectedCase> cases = {
      {"two records, two fields", {2, 0}, {1, 0}, "\"c\"\r\n0.123456789\r\n\"a\"\r\n-1\r\n"},
      {"the default label field", {0, 1}, {0}, "-1\r\n0.25\r\n"},
      {"a text that would not read back", {1}, {1, 2}, "\"say 'hi' there\"\r\n\r\n"},
      {"records and fields that name nothing", {7, -1, 2}, {9, 2, -1}, "7\r\n"},
      {"an empty selection", {}, {0, 1}, ""},
  };
  TempDir dir;
  for (const WriteSelectedCase& c : cases) {
    DataSetFixture fx;
    fx.Table->Cells[1][1] = std::string("say \"hi\"\nthere");
    TMap& map = fx.Data->AddMap("m");
    fx.Data->SelectRecords(c.selection, kGreen, 3, smAdd);
    fx.Data->SelRecords = c.selection;  // out-of-range entries as a stale list may hold them
    map.LabelFields = c.labelFields;
    const std::string file = dir.File("selected.txt");
    map.WriteSelectedToFile(file);
    EXPECT_EQ(FileBytes(file), c.file) << c.what;
  }
}

TEST(WriteSelected, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  DataSetFixture fx;
  TMap& map = fx.Data->AddMap("m");
  fx.Data->SelectRecords({0}, kGreen, 3, smAdd);
  const std::string file = dir.Write("selected.txt", "old\r\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_THROW(map.WriteSelectedToFile(file), TessavoError);
  EXPECT_EQ(FileBytes(file), "old\r\n");
  EXPECT_THROW(map.WriteSelectedToFile(dir.File("missing/selected.txt")), TessavoError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
}  // namespace tessavo
