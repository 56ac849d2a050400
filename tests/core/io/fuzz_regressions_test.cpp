// Inputs that once crashed a reader or made it run away, fed to the reader
// again: each must end in a clean failure (TessavoError, the reader's object
// unchanged) or a clean result, as the table says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "core/files/mapfile.h"
#include "core/io/presets.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "../../../fuzz/fuzzinput.h"
#include "../../../fuzz/projectinput.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

enum class Outcome { Fails, Loads };

struct Case {
  const char* file;  // under tests/data/fuzz/
  Outcome outcome;
  // For tables that load: one cell that must read so (row, field, text).
  int row = -1;
  int field = -1;
  const char* cell = nullptr;
};

const Case kCases[] = {
    // A matrix of a billion columns and no rows built one empty row of that width.
    {"rwfile_fuzz/wide_matrix_without_rows.txt", Outcome::Loads},
    // A quoted field name holding a header line; saved, it read as that header.
    {"tvt_fuzz/header_inside_quoted_name.tvt", Outcome::Loads, 0, 0, "b"},
    // Opening a memo file through the Paradox library overran its stack.
    {"db_fuzz/memo_file.db", Outcome::Loads, 2, 1, "a memo that is longer than its leader in the record"},
    // A BCD value whose count of decimals differs from its field's: the
    // Paradox library lost its buffer.
    {"db_fuzz/bcd_decimals_differ.db", Outcome::Loads, 0, 10, ""},
    // A key at 0x25 of a version 7 table: the library decrypted the blocks and
    // followed a chain that loops.
    {"db_fuzz/encrypted_block_chain_loops.db", Outcome::Fails},
    // A table name of control characters and stray bytes, longer than a file
    // name may be: cut differently on the second save, it named another file.
    {"tvp_fuzz/long_table_name.tvp", Outcome::Loads},
    // Two such names: the second got its number past the longest name and
    // lost part of it on the next save.
    {"tvp_fuzz/numbered_long_names.tvp", Outcome::Loads},
    // Fields listed under broken names, matched by name: a field the file
    // calls used that is no data field left more used fields than data fields.
    {"tvd_fuzz/used_field_not_a_data_field.tvd", Outcome::Loads},
    // Table fields in their places whose used ones are not the data fields
    // (the data field list is broken): saved, it read back differently.
    {"tvd_fuzz/used_fields_not_the_data_fields.tvd", Outcome::Loads},
    // Grid sizes of 2097152 x 2097152 x 4194304 multiply to 0 in 64 bits: the
    // map read as one of 8 nodes.
    {"tvm_fuzz/grid_sizes_product_wraps.tvm", Outcome::Fails},
};

std::string FixturePath(const char* file) { return std::string(TESSAVO_TEST_DATA_DIR) + "/fuzz/" + file; }

// The reads the keyword-file fuzz target makes.
void ReadMatrices(const std::string& path) {
  TRWFile f;
  f.OpenRead(path);
  EXPECT_TRUE(fuzz::ReadKeywordSections(f));
}

int TableKind(const std::string& ext) {
  if (ext == ".tvt") return tkTableFile;
  if (ext == ".dat") return tkDataFile;
  return tkDatabase;
}

class FuzzRegressionsTest : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessavo_fuzz_regression_" + fs::path(GetParam().file).stem().string() + "_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(FuzzRegressionsTest, ReaderEndsCleanly) {
  const Case& c = GetParam();
  const std::string path = FixturePath(c.file);
  ASSERT_TRUE(fs::exists(path)) << path;
  const std::string dir = fs::path(c.file).parent_path().string();
  if (dir == "rwfile_fuzz") {
    if (c.outcome == Outcome::Fails) EXPECT_THROW(ReadMatrices(path), TessavoError);
    else EXPECT_NO_THROW(ReadMatrices(path));
  } else if (dir == "tvp_fuzz") {
    // Read in a folder with the files of the fuzz target's seed project.
    fuzz::WriteSeedProject(dir_);
    const std::string in = (dir_ / "in.tvp").string();
    fs::copy_file(path, in);
    TProject read;
    Project = &read;
    EXPECT_EQ(read.LoadFromFile(in), c.outcome == Outcome::Loads);
    Project = nullptr;
    EXPECT_TRUE(fuzz::CheckProjectLoad(in, dir_));
  } else if (dir == "tvd_fuzz") {
    // Data files are read from the current directory.
    const fs::path home = fs::current_path();
    fs::copy_file(path, dir_ / "in.tvd");
    fs::current_path(dir_);
    fuzz::TDataSentinel s;
    const std::string before = s.State();
    const bool loaded = s.Data->LoadFromFile("in");
    EXPECT_EQ(loaded, c.outcome == Outcome::Loads);
    if (loaded) {
      EXPECT_TRUE(fuzz::DataSetConsistent(*s.Data));
      // Saved, read back and saved again, the file stays the same.
      s.Data->SaveToFile("saved");
      const std::string once = ReadFileBytes("saved.tvd");
      fuzz::TDataSentinel r;
      EXPECT_TRUE(r.Data->LoadFromFile("saved"));
      r.Data->SaveToFile("saved");
      EXPECT_EQ(ReadFileBytes("saved.tvd"), once);
    } else {
      EXPECT_EQ(s.State(), before);
    }
    fs::current_path(home);
  } else if (dir == "tvm_fuzz") {
    // Read into a map of a data set of two fields, as the fuzz target does.
    TData data;
    data.Dimension = 2;
    data.RecordCount = 4;
    data.Values = {{0, 1}, {1, 0}, {2, 3}, {5, 1}};
    data.RecordRows = {0, 1, 2, 3};
    TMap& map = data.AddMap("read");
    map.Lambda = 7;
    if (c.outcome == Outcome::Fails) {
      EXPECT_THROW(ReadMapText(ReadFileBytes(path), map), TessavoError);
      EXPECT_FALSE(map.Grid);
      EXPECT_EQ(map.Lambda, 7);
    } else {
      EXPECT_NO_THROW(ReadMapText(ReadFileBytes(path), map));
    }
  } else if (dir == "presets_fuzz") {
    TRWFile f;
    if (c.outcome == Outcome::Fails) EXPECT_THROW(ReadAlgorithms(f, path), TessavoError);
    else EXPECT_NO_THROW(ReadAlgorithms(f, path));
    Algorithms.clear();
  } else {
    TEDataSet t = fuzz::SentinelTable();
    const int kind = TableKind(fs::path(path).extension().string());
    if (c.outcome == Outcome::Fails) {
      EXPECT_THROW(t.LoadFromFile(path, kind), TessavoError);
      EXPECT_TRUE(fuzz::SameTable(t, fuzz::SentinelTable()));
      return;
    }
    ASSERT_NO_THROW(t.LoadFromFile(path, kind));
    if (c.cell) {
      ASSERT_LT(c.row, t.RowCount);
      ASSERT_LT(c.field, t.FieldCount);
      EXPECT_EQ(t.Cells[static_cast<size_t>(c.row)][static_cast<size_t>(c.field)], c.cell);
    }
    // Saved and read back, the table no longer changes.
    const std::string saved = (dir_ / "saved.tvt").string();
    t.SaveToFile(saved);
    // The five section headers are the only lines that start with "#".
    const std::string text = ReadFileBytes(saved);
    int headers = text.starts_with('#') ? 1 : 0;
    for (size_t at = 0; (at = text.find("\n#", at)) != std::string::npos; ++at) ++headers;
    EXPECT_EQ(headers, 5);
    TEDataSet r;
    ASSERT_NO_THROW(r.LoadFromFile(saved, tkTableFile));
    r.SaveToFile(saved);
    const std::string bytes = ReadFileBytes(saved);
    TEDataSet r2;
    ASSERT_NO_THROW(r2.LoadFromFile(saved, tkTableFile));
    EXPECT_EQ(r2.FieldNames, r.FieldNames);
    EXPECT_EQ(r2.Cells, r.Cells);
    r2.SaveToFile(saved);
    EXPECT_EQ(ReadFileBytes(saved), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegressionsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = fs::path(info.param.file).stem().string();
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tessavo
