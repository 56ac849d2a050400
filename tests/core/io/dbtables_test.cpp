#include "core/io/dbtables.h"

#include <gtest/gtest.h>
// The Paradox library's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/io/table.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

class DbTablesTest : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Write(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }
  TempDir dir_;
};

// A Paradox table in code page 866 with one field of each common type: a
// filled record, an all-NULL record and one with negative values.
std::string WriteParadoxFixture(const std::string& path) {
  PX_boot();
  pxdoc_t* doc = PX_new();
  // The library takes over the field list and frees it with its own allocator.
  auto* f = static_cast<pxfield_t*>(doc->malloc(doc, 10 * sizeof(pxfield_t), "fields"));
  auto def = [&](int i, const char* name, char type, int len) {
    f[i].px_fname = PX_strdup(doc, name);
    f[i].px_ftype = type;
    f[i].px_flen = len;
    f[i].px_fdc = 0;
  };
  def(0, "\x8f\xae\xab\xa5", pxfAlpha, 20);  // "Поле" in CP866
  def(1, "Cnt", pxfShort, 2);
  def(2, "Big", pxfLong, 4);
  def(3, "Val", pxfNumber, 8);
  def(4, "Flag", pxfLogical, 1);
  def(5, "Day", pxfDate, 4);
  def(6, "Stamp", pxfTimestamp, 8);
  def(7, "Price", pxfCurrency, 8);
  def(8, "Tm", pxfTime, 4);
  def(9, "Pic", pxfBytes, 6);
  EXPECT_EQ(PX_create_file(doc, f, 10, path.c_str(), pxfFileTypNonIndexDB), 0);
  PX_set_value(doc, "codepage", 866);
  const int size = PX_get_recordsize(doc);
  std::vector<char> rec(static_cast<size_t>(size));
  std::vector<int> off(10);
  for (int i = 1; i < 10; ++i) off[static_cast<size_t>(i)] = off[static_cast<size_t>(i - 1)] + f[i - 1].px_flen;
  auto at = [&](int i) { return rec.data() + off[static_cast<size_t>(i)]; };

  // Record 0. Day numbers count from 1 = 0001-01-01: 2003-05-12 is 731347.
  char name0[] = "\x88\xa2\xa0\xad";  // "Иван" in CP866
  PX_put_data_alpha(doc, at(0), 20, name0);
  PX_put_data_short(doc, at(1), 2, 12);
  PX_put_data_long(doc, at(2), 4, 100000);
  PX_put_data_double(doc, at(3), 8, 2.5);
  at(4)[0] = static_cast<char>(0x81);  // true
  PX_put_data_long(doc, at(5), 4, 731347);
  PX_put_data_double(doc, at(6), 8, 63188418615000.0);  // 2003-05-12 10:30:15
  PX_put_data_double(doc, at(7), 8, 1.25);
  PX_put_data_long(doc, at(8), 4, (8 * 3600 + 5 * 60 + 9) * 1000);
  std::memcpy(at(9), "\x01\x02\x03\x04\x05\x06", 6);
  EXPECT_GE(PX_put_record(doc, rec.data()), 0);

  // Record 1: every value NULL.
  std::fill(rec.begin(), rec.end(), 0);
  EXPECT_GE(PX_put_record(doc, rec.data()), 0);

  // Record 2.
  std::fill(rec.begin(), rec.end(), 0);
  char name2[] = "ab c";
  PX_put_data_alpha(doc, at(0), 20, name2);
  PX_put_data_short(doc, at(1), 2, -3);
  PX_put_data_long(doc, at(2), 4, -7);
  PX_put_data_double(doc, at(3), 8, -0.1);
  at(4)[0] = static_cast<char>(0x80);  // false
  PX_put_data_long(doc, at(5), 4, 730119);  // 1999-12-31
  PX_put_data_double(doc, at(7), 8, 1e20);
  EXPECT_GE(PX_put_record(doc, rec.data()), 0);

  PX_close(doc);
  PX_delete(doc);
  return path;
}

TEST_F(DbTablesTest, ParadoxTableReadsNamesTypesAndCells) {
  const std::string path = WriteParadoxFixture(Path("people.db"));
  const TDbTableContents t = ReadDatabaseTable(path);
  EXPECT_EQ(t.FieldNames,
            (TArray1S{"Поле", "Cnt", "Big", "Val", "Flag", "Day", "Stamp", "Price", "Tm", "Pic"}));
  EXPECT_EQ(t.FieldTypes, (TArray1T{1, 2, 3, 6, 5, 9, 11, 7, 10, 12}));
  ASSERT_EQ(t.Cells.size(), 3u);
  EXPECT_EQ(t.Cells[0], (TArray1S{"Иван", "12", "100000", "2.5", "True", "2003-05-12", "2003-05-12 10:30:15",
                                  "1.25", "08:05:09", ""}));
  EXPECT_EQ(t.Cells[1], TArray1S(10, ""));
  EXPECT_EQ(t.Cells[2], (TArray1S{"ab c", "-3", "-7", "-0.1", "False", "1999-12-31", "", "1E20", "", ""}));
}

TEST_F(DbTablesTest, TableLoadsParadoxTableUnderItsTvtName) {
  const std::string path = WriteParadoxFixture(Path("people.db"));
  TEDataSet t;
  t.LoadFromFile(path, tkDatabase);
  EXPECT_EQ(t.Name, "people.tvt");
  EXPECT_EQ(t.FileName, path);
  EXPECT_EQ(t.Kind, tkTableFile);
  EXPECT_EQ(t.RowCount, 3);
  EXPECT_EQ(t.FieldCount, 10);
  EXPECT_EQ(t.Marks.size(), 3u);
  // Widths in characters: "Иван" is 4 characters, its name "Поле" + 2 is 6.
  EXPECT_EQ(t.ColWidths, (TArray1I{6, 5, 6, 5, 6, 10, 19, 7, 8, 5}));
}

// A Paradox table with a memo field of a 10-byte leader: the memo of record 0
// fits into the leader, the one of record 1 lies in a memo file.
std::string WriteParadoxMemoFixture(const std::string& path) {
  PX_boot();
  pxdoc_t* doc = PX_new();
  auto* f = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t), "fields"));
  f[0].px_fname = PX_strdup(doc, "Note");
  f[0].px_ftype = pxfMemoBLOb;
  f[0].px_flen = 20;
  f[0].px_fdc = 0;
  EXPECT_EQ(PX_create_file(doc, f, 1, path.c_str(), pxfFileTypNonIndexDB), 0);
  // Leader, then offset (4 bytes), size (4 bytes) and modification number.
  char rec[20] = "hi\r\nyo";
  rec[14] = 6;
  EXPECT_GE(PX_put_record(doc, rec), 0);
  char longMemo[20] = "0123456789";
  longMemo[14] = 40;
  EXPECT_GE(PX_put_record(doc, longMemo), 0);
  PX_close(doc);
  PX_delete(doc);
  return path;
}

TEST_F(DbTablesTest, ParadoxMemoInTheRecordIsReadAndOneInAMissingMemoFileIsAnError) {
  const std::string path = WriteParadoxMemoFixture(Path("memo.db"));
  EXPECT_THROW(ReadDatabaseTable(path), TessavoError);
  pxdoc_t* doc = PX_new();
  ASSERT_EQ(PX_open_file(doc, path.c_str()), 0);
  EXPECT_EQ(PX_delete_record(doc, 1), 1);
  PX_close(doc);
  PX_delete(doc);
  const TDbTableContents t = ReadDatabaseTable(path);
  EXPECT_EQ(t.FieldTypes, (TArray1T{ftMemo}));
  EXPECT_EQ(t.Cells, (TArray2S{{"hi\nyo"}}));
}

// A dBase table with a deleted record, NULLs and a Cyrillic code page.
std::string WriteDBaseFixture(const std::string& path, const char* codePage) {
  DBFHandle h = DBFCreateEx(path.c_str(), codePage);
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(DBFAddField(h, "NAME", FTString, 12, 0), 0);
  EXPECT_EQ(DBFAddField(h, "AGE", FTInteger, 3, 0), 1);
  EXPECT_EQ(DBFAddField(h, "COUNT", FTInteger, 8, 0), 2);
  EXPECT_EQ(DBFAddField(h, "WEIGHT", FTDouble, 10, 3), 3);
  EXPECT_EQ(DBFAddNativeFieldType(h, "OK", 'L', 1, 0), 4);
  EXPECT_EQ(DBFAddNativeFieldType(h, "BORN", 'D', 8, 0), 5);
  EXPECT_EQ(DBFAddField(h, "BIG", FTDouble, 15, 0), 6);
  // Record 0.
  DBFWriteStringAttribute(h, 0, 0, "\xa8\xeb\xea\xe0");  // "Ёлка" in Windows-1251
  DBFWriteIntegerAttribute(h, 0, 1, 42);
  DBFWriteIntegerAttribute(h, 0, 2, -1234567);
  DBFWriteDoubleAttribute(h, 0, 3, 70.25);
  DBFWriteLogicalAttribute(h, 0, 4, 'T');
  char born[] = "20030512";
  DBFWriteAttributeDirectly(h, 0, 5, born);
  DBFWriteDoubleAttribute(h, 0, 6, 12345678901.0);
  // Record 1: deleted.
  DBFWriteStringAttribute(h, 1, 0, "gone");
  for (int f = 1; f < 7; ++f) DBFWriteNULLAttribute(h, 1, f);
  DBFMarkRecordDeleted(h, 1, 1);
  // Record 2: NULLs, a blank-led name and false.
  DBFWriteStringAttribute(h, 2, 0, " x y");
  DBFWriteNULLAttribute(h, 2, 1);
  DBFWriteNULLAttribute(h, 2, 2);
  DBFWriteDoubleAttribute(h, 2, 3, -0.5);
  DBFWriteLogicalAttribute(h, 2, 4, 'F');
  DBFWriteNULLAttribute(h, 2, 5);
  DBFWriteNULLAttribute(h, 2, 6);
  DBFClose(h);
  return path;
}

TEST_F(DbTablesTest, DBaseTableReadsNamesTypesAndCellsAndSkipsDeletedRecords) {
  for (const char* cp : {"LDID/201", "1251"}) {
    SCOPED_TRACE(cp);
    const std::string path = WriteDBaseFixture(Path("t.dbf"), cp);
    const TDbTableContents t = ReadDatabaseTable(path);
    EXPECT_EQ(t.FieldNames, (TArray1S{"NAME", "AGE", "COUNT", "WEIGHT", "OK", "BORN", "BIG"}));
    EXPECT_EQ(t.FieldTypes, (TArray1T{1, 2, 3, 6, 5, 9, 6}));
    ASSERT_EQ(t.Cells.size(), 2u);
    EXPECT_EQ(t.Cells[0], (TArray1S{"Ёлка", "42", "-1234567", "70.25", "True", "2003-05-12", "12345678901"}));
    EXPECT_EQ(t.Cells[1], (TArray1S{" x y", "", "", "-0.5", "False", "", ""}));
    fs::remove(path);
    fs::remove(Path("t.cpg"));
  }
  // Any letter case of the extension, with the code page in a file beside.
  WriteDBaseFixture(Path("m.dbf"), "1251");
  fs::rename(Path("m.dbf"), Path("Mixed.Dbf"));
  fs::rename(Path("m.cpg"), Path("Mixed.CPG"));
  EXPECT_EQ(ReadDatabaseTable(Path("Mixed.Dbf")).Cells[0][0], "Ёлка");
}

TEST_F(DbTablesTest, DBaseBinaryIntegersDoublesAndTimestampsAreDecoded) {
  const std::string path = Path("bin.dbf");
  DBFHandle h = DBFCreate(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFAddNativeFieldType(h, "I", 'I', 4, 0), 0);
  EXPECT_EQ(DBFAddNativeFieldType(h, "O", 'O', 8, 0), 1);
  EXPECT_EQ(DBFAddNativeFieldType(h, "T", '@', 8, 0), 2);
  for (int r = 0; r < 2; ++r)
    for (int f = 0; f < 3; ++f) DBFWriteNULLAttribute(h, r, f);
  DBFClose(h);
  // Records follow the 32-byte header, three 32-byte field descriptors and
  // the terminator; each starts with its deletion flag. Values are
  // big-endian with the sign bit flipped (doubles: all bits when negative);
  // the timestamp is a Julian day number and milliseconds since midnight.
  const unsigned char rec0[21] = {' ',  0x80, 0x00, 0x00, 0x2A,                          // 42
                                  0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,        // 2.5
                                  0x00, 0x25, 0x6D, 0x24, 0x02, 0x41, 0x02, 0xD8};       // 2003-05-12 10:30:15
  const unsigned char rec1[21] = {' ',  0x7F, 0xFF, 0xFF, 0xFB,                          // -5
                                  0x3F, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,        // -2.5
                                  0, 0, 0, 0, 0, 0, 0, 0};                               // NULL
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(32 + 3 * 32 + 1);
    f.write(reinterpret_cast<const char*>(rec0), 21);
    f.write(reinterpret_cast<const char*>(rec1), 21);
  }
  const TDbTableContents t = ReadDatabaseTable(path);
  EXPECT_EQ(t.FieldTypes, (TArray1T{ftInteger, ftFloat, ftDateTime}));
  EXPECT_EQ(t.Cells, (TArray2S{{"42", "2.5", "2003-05-12 10:30:15"}, {"-5", "-2.5", ""}}));
}

TEST_F(DbTablesTest, CodePagesConvertToUtf8) {
  EXPECT_EQ(CodePageToUtf8("\x88\xa2\xa0\xad", "CP866"), "Иван");
  EXPECT_EQ(CodePageToUtf8("\x88\xa2\xa0\xad", "LDID/38"), "Иван");
  EXPECT_EQ(CodePageToUtf8("\xa8\xeb\xea\xe0", "ANSI 1251"), "Ёлка");
  EXPECT_EQ(CodePageToUtf8("\xe9", "1252"), "é");
  EXPECT_EQ(CodePageToUtf8("plain", "CP866"), "plain");
  // Unknown or missing: UTF-8 when valid, else Windows-1251.
  EXPECT_EQ(CodePageToUtf8("Иван", ""), "Иван");
  EXPECT_EQ(CodePageToUtf8("\xa8\xeb\xea\xe0", "LDID/999"), "Ёлка");
}

TEST_F(DbTablesTest, BrokenOrMissingTablesAreErrors) {
  EXPECT_THROW(ReadDatabaseTable(Path("none.db")), TessavoError);
  EXPECT_THROW(ReadDatabaseTable(Path("none.dbf")), TessavoError);
  {
    std::ofstream(Path("text.db")) << "this is not a table at all, just some text that is long enough to "
                                      "fill a header of a Paradox table file and more";
    std::ofstream(Path("text.dbf")) << "neither is this";
  }
  EXPECT_THROW(ReadDatabaseTable(Path("text.db")), TessavoError);
  EXPECT_THROW(ReadDatabaseTable(Path("text.dbf")), TessavoError);

  // A Paradox table cut short after its header.
  const std::string path = WriteParadoxFixture(Path("cut.db"));
  fs::resize_file(path, 0x800 + 10);
  EXPECT_THROW(ReadDatabaseTable(path), TessavoError);

  // A Paradox table whose data block names itself as the next one.
  {
    const std::string loop = WriteParadoxFixture(Path("loop.db"));
    std::fstream f(loop, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0x800);  // the first data block follows the 2048-byte header
    f.write("\x01\x00", 2);
  }
  EXPECT_THROW(ReadDatabaseTable(Path("loop.db")), TessavoError);

  // A header that counts other records than its blocks hold (the library
  // took minutes over this one, found by fuzzing).
  EXPECT_THROW(ReadDatabaseTable(TESSAVO_TEST_DATA_DIR "/paradox_blocks_disagree.db"), TessavoError);
  {
    const std::string miscounted = WriteParadoxFixture(Path("miscounted.db"));
    std::fstream f(miscounted, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(6);
    f.write("\x04\x00\x00\x00", 4);
  }
  EXPECT_THROW(ReadDatabaseTable(Path("miscounted.db")), TessavoError);

  // An encrypted table (the library took minutes over a damaged one).
  {
    const std::string encrypted = WriteParadoxFixture(Path("encrypted.db"));
    std::fstream f(encrypted, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0x5C);
    f.write("\x01\x02\x03\x04", 4);
  }
  EXPECT_THROW(ReadDatabaseTable(Path("encrypted.db")), TessavoError);

  // A failed load leaves the table as it was.
  TEDataSet t;
  t.LoadFromFile(WriteParadoxFixture(Path("ok.db")), tkDatabase);
  EXPECT_THROW(t.LoadFromFile(Path("text.db"), tkDatabase), TessavoError);
  EXPECT_EQ(t.Name, "ok.tvt");
  EXPECT_EQ(t.RowCount, 3);
}

}  // namespace
}  // namespace tessavo
