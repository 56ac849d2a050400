// The spreadsheet writer: which texts go onto the sheet as numbers (and with
// which number format, so the sheet shows them as written), and a workbook
// read back by an independent reader (openpyxl) with the same cells.
#include "core/export/sheetfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/comtypes.h"
#include "../pyrun.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

// One classification case: the text, the expected kind, and, for numbers only, the expected value
// and number format.
struct ClassCase {
  const char* text;
  TSheetValue::Kind type;
  double value;
  const char* format;
};

// A text becomes a number only in a written form that its format shows back identically. Leading
// blanks are trimmed, a leading zero or plus sign keeps it as text, and so do -0 and a bare point
// on either side. The format copies the written digits: " 1.50000000000000E-0003" gives fourteen
// decimals and a four-digit exponent, and "-2.5e+07" keeps the lower-case e.
TEST(SheetCells, NumbersGoAsNumbersThatShowAsWrittenOtherTextsAsTexts) {
  const ClassCase cases[] = {
      {"", TSheetValue::Empty, 0, ""},
      {"   ", TSheetValue::Empty, 0, ""},
      {"12", TSheetValue::Number, 12, "0"},
      {"-7", TSheetValue::Number, -7, "0"},
      {"0", TSheetValue::Number, 0, "0"},
      {"0.1234", TSheetValue::Number, 0.1234, "0.0000"},
      {" 2.0000", TSheetValue::Number, 2, "0.0000"},
      {"-1.5000", TSheetValue::Number, -1.5, "0.0000"},
      {"123456789012345", TSheetValue::Number, 123456789012345.0, "0"},
      {" 1.50000000000000E-0003", TSheetValue::Number, 1.5e-3, "0.00000000000000E+0000"},
      {"-2.5e+07", TSheetValue::Number, -2.5e7, "0.0e+00"},
      {"1E+5", TSheetValue::Number, 1e5, "0E+0"},
      {"0.0E+00", TSheetValue::Number, 0, "0.0E+00"},
      {"1234567890123456", TSheetValue::Text, 0, ""},  // 16 digits would not come back
      {"007", TSheetValue::Text, 0, ""},
      {"+5", TSheetValue::Text, 0, ""},
      {".5", TSheetValue::Text, 0, ""},
      {"5.", TSheetValue::Text, 0, ""},
      {"-0", TSheetValue::Text, 0, ""},
      {"-0.0000", TSheetValue::Text, 0, ""},
      {"1e5", TSheetValue::Text, 0, ""},   // no exponent sign
      {"12E+03", TSheetValue::Text, 0, ""},  // two mantissa digits
      {"0.5E+01", TSheetValue::Text, 0, ""},
      {"1.0E-00", TSheetValue::Text, 0, ""},
      {"1E+00005", TSheetValue::Text, 0, ""},
      {"Nan", TSheetValue::Text, 0, ""},
      {"inf", TSheetValue::Text, 0, ""},
      {"1,5", TSheetValue::Text, 0, ""},
      {"2020-01-02", TSheetValue::Text, 0, ""},
      {"abc", TSheetValue::Text, 0, ""},
  };
  for (const ClassCase& c : cases) {
    const TSheetValue v = ClassifySheetText(c.text);
    EXPECT_EQ(v.Type, c.type) << c.text;
    if (c.type == TSheetValue::Number) {
      EXPECT_EQ(v.Value, c.value) << c.text;
      EXPECT_EQ(v.Format, c.format) << c.text;
    }
    // A text cell keeps the given characters unchanged.
    if (c.type == TSheetValue::Text) {
      EXPECT_EQ(v.Chars, c.text);
    }
  }
  // Texts longer than a cell holds are cut at a character boundary.
  std::string longText;
  // 40000 two-byte characters make 80000 bytes. They are cut to 32767 characters, which is 65534
  // bytes, never inside a character.
  for (int i = 0; i < 40000; ++i) longText += "Ж";
  EXPECT_EQ(ClassifySheetText(longText).Chars.size(), 32767u * 2);
}

// Cells are numbered from 1 and may be set in any order. Rows() is the highest row set and Cols(r)
// the highest column set in row r, and unset cells read as empty. Row 0, column 16385 and row
// 1048577 all throw.
TEST(SheetCells, CollectsCellsInAnyOrderAndRefusesCellsOutsideTheSheet) {
  TSheetCells cells;
  cells.Set(2, 3, "c");
  cells.Set(1, 1, "a");
  cells.Set(2, 1, "b");
  EXPECT_EQ(cells.Rows(), 2);
  EXPECT_EQ(cells.Cols(1), 1);
  EXPECT_EQ(cells.Cols(2), 3);
  EXPECT_EQ(cells.Get(2, 3), "c");
  EXPECT_EQ(cells.Get(2, 2), "");
  EXPECT_EQ(cells.Get(5, 5), "");
  EXPECT_THROW(cells.Set(0, 1, "x"), TessavoError);
  EXPECT_THROW(cells.Set(1, 16385, "x"), TessavoError);
  EXPECT_THROW(cells.Set(1048577, 1, "x"), TessavoError);
}

TEST(SheetFile, ReadsBackWithTheSameCellsNumbersAsNumbersTextsAsTexts) {
  TempDir dir;
  TSheetCells cells;
  // A1 is empty, so it is missing from the read-back list, which shows only cells with a value.
  // "007" stays text, while the exponent text comes back as 0.0015 with its written format.
  const TArray2S grid = {{"", "a", "b", "Annot"},
                         {"1", "0.1234", "x \"q\"", "007"},
                         {"2", "-1.5000", "Ёжик", "1.50000000000000E-0003"},
                         {"3", "", "tab\there\x01", "123456789012345"}};
  for (std::size_t r = 0; r < grid.size(); ++r)
    for (std::size_t c = 0; c < grid[r].size(); ++c) cells.Set(static_cast<int>(r + 1), static_cast<int>(c + 1), grid[r][c]);
  const std::string path = dir.File("sheet.xlsx");
  WriteSheetFile(path, cells);
  // Prints the sheet title, the number of sheets and, in row order, each filled cell's coordinate,
  // type ('s' for text, 'n' for number), value and number format.
  const char* reader = R"(import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = [ws.title, len(wb.worksheets)]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            out.append([c.coordinate, c.data_type, c.value, c.number_format])
print(json.dumps(out, ensure_ascii=False))
)";
  int status = 0;
  const std::string out = RunPython(dir, reader, path, &status);
  ASSERT_EQ(status, 0) << out;
  const std::string expected =
      R"(["Sheet1", 1, ["B1", "s", "a", "General"], ["C1", "s", "b", "General"], ["D1", "s", "Annot", "General"], )"
      R"(["A2", "n", 1, "0"], ["B2", "n", 0.1234, "0.0000"], ["C2", "s", "x \"q\"", "General"], ["D2", "s", "007", "General"], )"
      R"(["A3", "n", 2, "0"], ["B3", "n", -1.5, "0.0000"], ["C3", "s", "Ёжик", "General"], ["D3", "n", 0.0015, "0.00000000000000E+0000"], )"
      R"(["A4", "n", 3, "0"], ["C4", "s", "tab\there_x0001_", "General"], ["D4", "n", 123456789012345, "0"]])"
      "\n";
  // A control character is stored in the sheet's escaped form, which the
  // spreadsheet programs turn back into the character (this reader leaves it).
  EXPECT_EQ(out, expected);
  // No temporary file is left beside it.
  int files = 0;
  // Files ending in .py are left out of the count, so the workbook must be the only other file in
  // the folder.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    if (e.path().extension() != ".py") ++files;
  EXPECT_EQ(files, 1);
}

TEST(SheetFile, TextsThatLookLikeTheSheetsCharacterEscapesStayAsWritten) {
  TempDir dir;
  TSheetCells cells;
  // Both texts look like the sheet's _xHHHH_ character escapes. In the expected XML only the
  // four-hex-digit forms, of either letter case, get their "_" written as _x005F_, while "_x41_"
  // stays as written.
  cells.Set(1, 1, "_x0041_");
  cells.Set(1, 2, "a_x41_b_X00e9_");
  const std::string path = dir.File("escape.xlsx");
  WriteSheetFile(path, cells);
  // The sheet's XML as written: the "_" of a literal escape is itself escaped.
  const char* reader = R"(import sys, zipfile, re
xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
print('|'.join(re.findall(r'<t[^>]*>(.*?)</t>', xml)))
)";
  int status = 0;
  const std::string out = RunPython(dir, reader, path, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "_x005F_x0041_|a_x41_b_x005F_X00e9_\n");
}

TEST(SheetFile, AFolderThatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
  TempDir dir;
  TSheetCells cells;
  cells.Set(1, 1, "x");
  // The folder "missing" does not exist. Writing into it throws, and the folder is not created.
  EXPECT_THROW(WriteSheetFile(dir.File("missing/sheet.xlsx"), cells), TessavoError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
}  // namespace tessavo
