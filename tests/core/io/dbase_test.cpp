// dBase tables as other programs write them: memo files of dBase III, dBase
// IV and FoxPro, the FoxPro binary types, code pages declared or not, and
// tables without fields.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/comtypes.h"
#include "core/io/charsetdetect.h"
#include "core/io/dbtables.h"
#include "dbffixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fx = dbffixture;

// Returns the TessavoError message of reading the table, or "read" when it succeeds.
std::string ReadError(const std::string& path) {
  try {
    ReadDatabaseTable(path);
  } catch (const TessavoError& e) {
    return e.what();
  }
  return "read";
}

// Ninety pieces, 70 bytes for "memo 0" to "memo 9" and 640 for the rest, 710 bytes in all, so the
// text spans more than one 512- or 64-byte block.
const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 90; ++i) s += "memo " + std::to_string(i) + " ";
  return s;  // longer than one block of any layout below
}();

TEST(DBaseMemos, TextsOfEveryLayoutReadBack) {
  struct Case {
    const char* what;
    unsigned char version;
    const char* memoName;
    fx::Memos memos;
    int fieldWidth;  // 10 digits, or 4 bytes in Visual FoxPro
  };
  const std::vector<std::string> texts = {"first memo", kLong, "line one\r\nline two", ""};
  std::vector<std::pair<std::uint32_t, std::string>> fox;
  // FoxPro memos are (type, text) pairs; type 1 marks text.
  for (const auto& t : texts) fox.emplace_back(1u, t);
  // Type 0 with picture bytes adds a fifth block; only the two FoxPro cases have it, and it must
  // read as an empty cell.
  fox.emplace_back(0u, std::string("\x89PNG\r\n", 6));  // a picture: no text
  const Case cases[] = {
      {"dBase III", 0x83, "t.dbt", fx::DBase3(texts), 10},
      {"dBase IV, 512-byte blocks", 0x8B, "t.dbt", fx::DBase4(texts, 512), 10},
      {"dBase IV, 1024-byte blocks, upper-case name", 0x8B, "t.DBT", fx::DBase4(texts, 1024), 10},
      {"FoxPro 2, 64-byte blocks", 0xF5, "t.fpt", fx::FoxPro(fox, 64), 10},
      {"Visual FoxPro, binary block numbers", 0x30, "t.FPT", fx::FoxPro(fox, 32), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::vector<std::string>> records;
    // One record per memo; the field holds its block number, as four little-endian bytes for
    // Visual FoxPro or ten right-aligned digits otherwise.
    for (size_t i = 0; i < c.memos.blocks.size(); ++i) {
      const std::uint32_t b = c.memos.blocks[i];
      records.push_back({"r" + std::to_string(i), c.fieldWidth == 4 ? fx::Le(b, 4) : fx::BlockField(b)});
    }
    // A record with no memo: block 0 in the binary form, all blanks in the digit form.
    records.push_back({"blank", c.fieldWidth == 4 ? fx::Le(0, 4) : ""});
    dir.Write(c.memoName, c.memos.bytes);
    const std::string path =
        dir.Write("t.dbf", fx::Table(c.version, 0x57, {{"NAME", 'C', 6}, {"NOTE", 'M', c.fieldWidth}}, records));
    const TDbTableContents t = ReadDatabaseTable(path);
    EXPECT_EQ(t.FieldTypes, (TArray1T{ftString, ftMemo}));
    // CRLF inside a memo reads back as a single LF.
    TArray2S expected = {{"r0", "first memo"}, {"r1", kLong}, {"r2", "line one\nline two"}, {"r3", ""}};
    if (c.memos.blocks.size() == 5) expected.push_back({"r4", ""});
    expected.push_back({"blank", ""});
    EXPECT_EQ(t.Cells, expected);
  }
}

TEST(DBaseMemos, DBaseFourMemosEndAtTheirLengthOrTheirTerminator) {
  // 64-byte blocks. Memo 1 fills its block exactly, so the next memo's
  // header follows its last byte; memo 2 ends with terminators inside its
  // counted length; memo 3 runs right up to the end of the file.
  const std::uint32_t block = 64;
  // The header block: block size at byte 20; the block count at byte 0 is filled in once the file
  // is complete.
  std::string bytes(block, '\0');
  fx::PutLe(bytes, 20, block, 2);
  const std::string full(block - 8, 'a');
  // Each memo is FF FF 08 00 and a length that counts these eight bytes too; with pad set, zeros
  // fill up to the next 64-byte boundary.
  auto add = [&bytes](const std::string& text, bool pad) {
    bytes += std::string("\xFF\xFF\x08\x00", 4) + fx::Le(text.size() + 8, 4) + text;
    if (pad) fx::PadTo(bytes, 64);
  };
  // 56 bytes of text plus the 8 header bytes make exactly 64, so no padding follows and memo 2
  // begins right after it in block 2.
  add(full, true);
  // The counted length is 9, but the text ends at the 0x1A, so only "two" is read.
  add(std::string("two\x1A\x1Fjunk", 9), true);
  // Here the 0x1F comes first and ends the text at "cut".
  add(std::string("cut\x1Fhere\x1A", 9), true);
  // Unpadded, so the file ends at the memo's last byte: 4 blocks of 64 plus 12 bytes, 268 bytes in
  // all.
  add("last", false);
  // Block count rounded up: (268 + 63) / 64 = 5.
  fx::PutLe(bytes, 0, (bytes.size() + block - 1) / block, 4);
  TempDir dir;
  dir.Write("t.dbt", bytes);
  const std::string path = dir.Write(
      "t.dbf", fx::Table(0x8B, 0x57, {{"NOTE", 'M', 10}},
                         {{fx::BlockField(1)}, {fx::BlockField(2)}, {fx::BlockField(3)}, {fx::BlockField(4)}}));
  EXPECT_EQ(ReadDatabaseTable(path).Cells, (TArray2S{{full}, {"two"}, {"cut"}, {"last"}}));
}

TEST(DBaseTypes, DatesThatCannotBeReadAsTheirRawText) {
  // Real calendar dates become YYYY-MM-DD, 2000-02-29 included since 2000 divides by 400;
  // impossible ones such as February 29 of 2023 or 1900, April 31, month 13, day 0, year 0 or a
  // non-digit form stay as raw text; all zeros and blanks read as empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"20030512", "2003-05-12"}, {"20240229", "2024-02-29"}, {"20000229", "2000-02-29"},
      {"19991231", "1999-12-31"}, {"20230231", "20230231"},   {"20230229", "20230229"},
      {"19000229", "19000229"},   {"20230431", "20230431"},   {"20231301", "20231301"},
      {"20230100", "20230100"},   {"00000101", "00000101"},   {"2023-5-1", "2023-5-1"},
      {"00000000", ""},           {"", ""},
  };
  std::vector<std::vector<std::string>> records;
  TArray2S expected;
  for (const auto& [raw, cell] : cases) {
    records.push_back({raw});
    expected.push_back({cell});
  }
  TempDir dir;
  const std::string path = dir.Write("t.dbf", fx::Table(0x03, 0x57, {{"BORN", 'D', 8}}, records));
  EXPECT_EQ(ReadDatabaseTable(path).Cells, expected);
}

TEST(DBaseMemos, DamagedOrMissingMemoFilesAreRefused) {
  const std::string cannot = "Cannot read a memo of the table ";
  struct Case {
    const char* what;
    unsigned char version;
    const char* memoName;
    std::string memo;
    std::string field;
    std::string error;  // after the table's path
  };
  // Each fixture holds the one memo "abc"; for FoxPro, the 512-byte header with 64-byte blocks
  // puts it in block 8.
  fx::Memos d3 = fx::DBase3({"abc"});
  fx::Memos d4 = fx::DBase4({"abc"}, 512);
  fx::Memos fp = fx::FoxPro({{1u, "abc"}}, 64);
  // The dBase III memo starts at byte 512; cutting at 515 keeps "abc" but drops both 0x1A
  // terminators.
  std::string d3Cut = d3.bytes.substr(0, 512 + 3);  // the terminator is gone
  std::string d4Long = d4.bytes;
  // The length field follows FF FF 08 00; 600 from byte 512 runs past the 1024-byte file.
  fx::PutLe(d4Long, 512 + 4, 600, 4);  // longer than the file
  std::string fpLong = fp.bytes;
  // The FoxPro length is the big-endian word at the block start plus 4.
  fx::PutBe(fpLong, 512 + 4, 100000, 4);
  std::string fpNoBlockSize = fp.bytes;
  // The big-endian block size at byte 6 becomes zero.
  fx::PutBe(fpNoBlockSize, 6, 0, 2);
  // Block 1 of the FoxPro file lies inside its header; 9999999999 exceeds the 32-bit maximum of
  // 4294967295.
  const Case cases[] = {
      {"block past the end", 0x83, "t.dbt", d3.bytes, fx::BlockField(9), cannot},
      {"block number too large", 0x83, "t.dbt", d3.bytes, "9999999999", cannot},
      {"the header block", 0xF5, "t.fpt", fp.bytes, fx::BlockField(1), cannot},
      {"dBase III text without its end", 0x83, "t.dbt", d3Cut, fx::BlockField(1), cannot},
      {"dBase IV length past the end", 0x8B, "t.dbt", d4Long, fx::BlockField(1), cannot},
      {"FoxPro length past the end", 0xF5, "t.fpt", fpLong, fx::BlockField(8), cannot},
      {"FoxPro block size 0", 0xF5, "t.fpt", fpNoBlockSize, fx::BlockField(8), "Cannot open the memo file of the table "},
      {"not a number", 0x83, "t.dbt", d3.bytes, "   12x    ", "The table "},
      {"no memo file", 0x83, "none", "", fx::BlockField(1), "The memo file is missing for the table "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write(c.memoName, c.memo);
    const std::string path = dir.Write("t.dbf", fx::Table(c.version, 0x57, {{"NOTE", 'M', 10}}, {{c.field}}));
    const std::string error = ReadError(path);
    // Only the message start up to the table's path is compared; the rest may vary.
    EXPECT_EQ(error.substr(0, c.error.size() + path.size()), c.error + path) << error;
  }
  // A deleted record's memo is not looked at.
  TempDir dir;
  // No memo file exists here, yet there is no error: the deleted record is skipped whole, leaving
  // one row for the blank record.
  const std::string path =
      dir.Write("t.dbf", fx::Table(0x83, 0x57, {{"NOTE", 'M', 10}}, {{"*DELETED*         9"}, {""}}));
  EXPECT_EQ(ReadDatabaseTable(path).Cells, (TArray2S{{""}}));
}

TEST(DBaseTypes, FoxProBinaryTypesDecodeToTheirValues) {
  TempDir dir;
  const std::vector<fx::Field> fields = {{"STAMP", 'T', 8}, {"PRICE", 'Y', 8}, {"COUNT", 'I', 4},
                                         {"RATIO", 'B', 8}, {"VAR", 'V', 6},   {"ODD", 'X', 4}};
  // Copies the double's bits into an integer and writes them as eight little-endian bytes.
  auto dbl = [](double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return fx::Le(bits, 8);
  };
  // 2003-05-12 is Julian day 2452772; 10:30:15 is 37815000 ms.
  const std::vector<std::vector<std::string>> records = {
      {fx::Le(2452772, 4) + fx::Le(37815000, 4), fx::Le(12345, 8), fx::Le(42, 4), dbl(2.5), "abc", "\x01\x02''"},
      {fx::Le(2451545, 4) + fx::Le(0, 4), fx::Le(10000, 8), fx::Le(static_cast<std::uint32_t>(-5), 4), dbl(-1e-7),
       "x", "zzzz"},
      {std::string(8, '\0'), fx::Le(static_cast<std::uint64_t>(-25000), 8), fx::Le(0, 4), dbl(1234567.125), "", ""},
      {std::string(8, ' '), fx::Le(static_cast<std::uint64_t>(INT64_MIN), 8), fx::Le(0x80000000u, 4), dbl(0), "", ""},
  };
  // The same bytes must decode alike under both first bytes.
  for (const unsigned char version : {0x30, 0xF5}) {
    SCOPED_TRACE(version);
    const std::string path = dir.Write("fox.dbf", fx::Table(version, 0x03, fields, records));
    const TDbTableContents t = ReadDatabaseTable(path);
    EXPECT_EQ(t.FieldTypes, (TArray1T{ftDateTime, ftCurrency, ftInteger, ftFloat, ftUnknown, ftUnknown}));
    // Currency is a signed 64-bit count of ten-thousandths: 12345 is 1.2345, -25000 is -2.5;
    // date-time is a Julian day plus milliseconds, with zeros or blanks read as empty.
    EXPECT_EQ(t.Cells, (TArray2S{{"2003-05-12 10:30:15", "1.2345", "42", "2.5", "", ""},
                                 {"2000-01-01 00:00:00", "1", "-5", "-1E-7", "", ""},
                                 {"", "-2.5", "0", "1234567.125", "", ""},
                                 {"", "-922337203685477.5808", "-2147483648", "0", "", ""}}));
  }
  // In dBase tables B is a binary memo: its cells stay empty.
  const std::string path = dir.Write("d.dbf", fx::Table(0x83, 0x57, {{"BIN", 'B', 10}, {"CUR", 'Y', 8}},
                                                        {{fx::BlockField(3), fx::Le(50000, 8)}}));
  const TDbTableContents t = ReadDatabaseTable(path);
  // Under first byte 0x83, B reads as a blob with an empty cell, while Y still decodes: 50000
  // gives 5.
  EXPECT_EQ(t.FieldTypes, (TArray1T{ftBlob, ftCurrency}));
  EXPECT_EQ(t.Cells, (TArray2S{{"", "5"}}));
}

TEST(DBaseTables, ATableWithoutFieldsIsRefusedSaying) {
  TempDir dir;
  for (const unsigned char version : {0x03, 0x30}) {
    // A header of 33 bytes with no field entries and no records.
    const std::string path = dir.Write("empty.dbf", fx::Table(version, 0, {}, {}));
    EXPECT_EQ(ReadError(path), "The table " + path + " has no fields");
  }
}

// Rows of place names and words in three languages, in a code page each.
struct CodePageCase {
  const char* what;
  const char* codePage;  // of the bytes
  std::vector<std::string> utf8;
};

const std::vector<CodePageCase>& CodePageCases() {
  static const std::vector<CodePageCase> cases = {
      {"Portuguese in Latin-1", "ISO-8859-1",
       {"São Paulo", "Coração", "Informação pública", "Açúcar e café", "João Gonçalves", "Eleições"}},
      {"Portuguese in DOS 850", "CP850",
       {"São Paulo", "Coração", "Informação pública", "Açúcar e café", "João Gonçalves", "Eleições"}},
      {"German in DOS 850", "CP850", {"Müller", "Größe", "Zürich", "Ärzte", "Straße", "Köln"}},
      {"Russian in Windows-1251", "CP1251",
       {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Ёлка"}},
  };
  return cases;
}

// Converts with iconv into a buffer twice the input size, then trims it by the room left unused; a
// failed open or conversion is recorded as a test failure.
std::string FromUtf8(const std::string& text, const char* codePage) {
  iconv_t cd = iconv_open(codePage, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(text.size() * 2, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size(), outLeft = out.size();
  char* o = out.data();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Language driver 0 and no .cpg file, so the code page must be found from the bytes of the cells
// and the memo.
TEST(DBaseCodePages, UndeclaredSingleByteTextsReadRight) {
  for (const CodePageCase& c : CodePageCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::vector<std::string>> records;
    std::string memoTexts;
    // Every record points at the same memo, block 1, which joins the first two words.
    for (const std::string& s : c.utf8) records.push_back({FromUtf8(s, c.codePage), fx::BlockField(1)});
    const fx::Memos memo = fx::DBase3({FromUtf8(c.utf8[0] + " " + c.utf8[1], c.codePage)});
    dir.Write("t.dbt", memo.bytes);
    const std::string path =
        dir.Write("t.dbf", fx::Table(0x83, 0, {{"NAME", 'C', 24}, {"NOTE", 'M', 10}}, records));
    const TDbTableContents t = ReadDatabaseTable(path);
    ASSERT_EQ(t.Cells.size(), c.utf8.size());
    for (size_t r = 0; r < c.utf8.size(); ++r) {
      EXPECT_EQ(t.Cells[r][0], c.utf8[r]);
      EXPECT_EQ(t.Cells[r][1], c.utf8[0] + " " + c.utf8[1]);
    }
  }
}

TEST(DBaseCodePages, DeclaredCodePagesHold) {
  TempDir dir;
  const std::string cyrillic = FromUtf8("Иван Петров", "CP866");
  // A code-page file beside the table holds over what the bytes look like;
  // ESRI's names of ISO 8859 parts are understood.
  struct Case {
    const char* cpg;
    unsigned char ldid;
    std::string bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"866", 0, cyrillic, "Иван Петров"},
      {"CP866\r\n", 0x57, cyrillic, "Иван Петров"},
      {"88595", 0, FromUtf8("Иван", "ISO-8859-5"), "Иван"},
      {"8859_1", 0, "Jo\xE3o", "João"},
      {"UTF-8", 0, "João", "João"},
      {nullptr, 0x26, cyrillic, "Иван Петров"},  // language driver 0x26: DOS 866
      {nullptr, 0x02, "Jo\xC6o", "João"},        // 0x02: DOS 850
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpg ? c.cpg : "language driver");
    // The previous case's .cpg is removed, so each case sees only its own.
    std::filesystem::remove(dir.File("t.cpg"));
    if (c.cpg) dir.Write("t.cpg", c.cpg);
    const std::string path = dir.Write("t.dbf", fx::Table(0x03, c.ldid, {{"NAME", 'C', 20}}, {{c.bytes}}));
    EXPECT_EQ(ReadDatabaseTable(path).Cells, (TArray2S{{c.expected}}));
  }
}

// DetectCodePage gives a code page name, or an empty string when unsure.
TEST(DBaseCodePages, DetectionAnswers) {
  EXPECT_EQ(DetectCodePage("plain ascii"), "UTF-8");
  EXPECT_EQ(DetectCodePage("Jo\xC3\xA3o"), "UTF-8");
  for (const char* text : {"Москва Казань Ёлка", "Ёлка"}) {
    const std::string bytes = FromUtf8(text, "CP1251");
    // The Cyrillic texts are checked by their round trip rather than by the name chosen.
    EXPECT_EQ(CodePageToUtf8(bytes, DetectCodePage(bytes)), text);
  }
  EXPECT_EQ(DetectCodePage(FromUtf8("Coração Informação João", "CP850")), "CP850");
  // Signs alone, no words in any code page: unsure.
  EXPECT_EQ(DetectCodePage("\xB0 \xB1 \xA7"), "");
}

}  // namespace
}  // namespace tessavo
