// Writes small Paradox and dBase tables with one field of each kind the
// readers know, as seeds for db_fuzz and dbf_fuzz:
//   seedgen <output directory>
// (writes db_fuzz/*.db and dbf_fuzz/*.dbf under it; the dBase tables with
// memos carry their memo files as dbf_fuzz reads them).
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/core/io/dbffixture.h"
#include "journalinput.h"

namespace {

namespace fs = std::filesystem;

struct Field {
  const char* name;
  char type;
  int len;
  int dc;
};

// Creates the table with the given fields, then attaches a .mb blob file when asked, then writes
// the records; any library failure prints a message and exits with status 1. Record 2 takes the
// negative or false variants of each value, and record 0 takes the positive ones.
void WriteParadox(const std::string& path, const std::vector<Field>& defs, int records, int codePage,
                  bool withBlobFile) {
  pxdoc_t* doc = PX_new();
  const int n = static_cast<int>(defs.size());
  // The field array comes from the document's own allocator, and each name is duplicated through
  // PX_strdup, before both go to PX_create_file.
  auto* f = static_cast<pxfield_t*>(doc->malloc(doc, n * sizeof(pxfield_t), "fields"));
  for (int i = 0; i < n; ++i) {
    f[i].px_fname = PX_strdup(doc, defs[i].name);
    f[i].px_ftype = defs[i].type;
    f[i].px_flen = defs[i].len;
    f[i].px_fdc = defs[i].dc;
  }
  if (PX_create_file(doc, f, n, path.c_str(), pxfFileTypNonIndexDB) != 0) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::exit(1);
  }
  // A code page of 0 skips the call and leaves the library's default in the header.
  if (codePage) PX_set_value(doc, "codepage", static_cast<float>(codePage));
  pxblob_t* blob = nullptr;
  if (withBlobFile) {
    blob = PX_new_blob(doc);
    // The blob file is named after the table with a .mb extension, which is the name JoinMemoFile
    // later reads and removes.
    const std::string mb = fs::path(path).replace_extension(".mb").string();
    if (PX_create_blob_file(blob, mb.c_str()) < 0) {
      std::fprintf(stderr, "cannot create %s\n", mb.c_str());
      std::exit(1);
    }
    doc->px_blob = blob;
  }
  // One buffer of the library's record size is reused for every record. It is zero-filled each
  // time, so record 1 and any type without a case are written as zero bytes.
  std::vector<char> rec(static_cast<size_t>(PX_get_recordsize(doc)));
  for (int r = 0; r < records; ++r) {
    std::fill(rec.begin(), rec.end(), 0);
    char* p = rec.data();
    for (int i = 0; i < n; ++i) {
      const int len = defs[i].len;
      if (r != 1) {  // record 1 stays all NULL
        switch (defs[i].type) {
          case pxfAlpha: {
            // The trailing bytes lie outside ASCII, so a reader's handling of the table's code
            // page shows in the decoded text.
            char s[] = "Abc \x8f\xae\xab\xa5";
            PX_put_data_alpha(doc, p, len, s);
            break;
          }
          case pxfDate: PX_put_data_long(doc, p, len, 730119 + r); break;
          case pxfShort: PX_put_data_short(doc, p, len, static_cast<short>(r == 2 ? -3 : 12)); break;
          case pxfLong:
          case pxfAutoInc: PX_put_data_long(doc, p, len, r == 2 ? -7 : 100000); break;
          case pxfTime: PX_put_data_long(doc, p, len, 29109000); break;
          case pxfCurrency:
          case pxfNumber: PX_put_data_double(doc, p, len, r == 2 ? -0.1 : 2.5); break;
          case pxfTimestamp: PX_put_data_double(doc, p, len, 63188418615000.0); break;
          case pxfLogical: PX_put_data_byte(doc, p, len, static_cast<char>(r == 2 ? 0 : 1)); break;
          case pxfBCD: {
            char s[] = "-123.45";
            // The BCD writer takes the field's dc value instead of its length.
            PX_put_data_bcd(doc, p, defs[i].dc, s);
            break;
          }
          case pxfBytes: std::memset(p, 0x5A, static_cast<size_t>(len)); break;
          case pxfMemoBLOb:
          case pxfFmtMemoBLOb: {
            char small[] = "hi\r\nyo";
            char big[] = "a memo that is longer than its leader in the record";
            // Record 0 always gets the 6-byte text. With a blob file, record 2 gets the long text,
            // so memo.db holds both a short memo and one that does not fit the record's part of
            // the field.
            if (r == 0 || !blob) PX_put_data_blob(doc, p, len, small, 6);
            else PX_put_data_blob(doc, p, len, big, static_cast<int>(std::strlen(big)));
            break;
          }
          default: break;
        }
      }
      // p walks the record by each field's declared length, in the order of defs.
      p += len;
    }
    if (PX_put_record(doc, rec.data()) < 0) {
      std::fprintf(stderr, "cannot write a record of %s\n", path.c_str());
      std::exit(1);
    }
  }
  PX_close(doc);
  PX_delete(doc);
}

// Adds seven fields, plus four native ones when nativeTypes is set, and writes three records.
// Attribute indices 0 to 10 follow the order the fields were added. Record 1 is then marked
// deleted and the .cpg file is removed.
void WriteDBase(const std::string& path, const char* codePage, bool nativeTypes) {
  DBFHandle h = DBFCreateEx(path.c_str(), codePage);
  if (!h) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::exit(1);
  }
  DBFAddField(h, "NAME", FTString, 12, 0);
  DBFAddField(h, "AGE", FTInteger, 3, 0);
  DBFAddField(h, "COUNT", FTInteger, 8, 0);
  DBFAddField(h, "WEIGHT", FTDouble, 10, 3);
  DBFAddNativeFieldType(h, "OK", 'L', 1, 0);
  DBFAddNativeFieldType(h, "BORN", 'D', 8, 0);
  DBFAddNativeFieldType(h, "NOTE", 'M', 10, 0);
  if (nativeTypes) {
    DBFAddNativeFieldType(h, "ID", 'I', 4, 0);
    DBFAddNativeFieldType(h, "AUTO", '+', 4, 0);
    DBFAddNativeFieldType(h, "DBL", 'O', 8, 0);
    DBFAddNativeFieldType(h, "STAMP", '@', 8, 0);
  }
  for (int r = 0; r < 3; ++r) {
    // The text of record 2 starts with a space. The text of the other records is made only of
    // bytes outside ASCII.
    DBFWriteStringAttribute(h, r, 0, r == 2 ? " x y" : "\xa8\xeb\xea\xe0");
    DBFWriteIntegerAttribute(h, r, 1, 42 + r);
    // The COUNT field of record 2 is written as null, while records 0 and 1 hold a negative value.
    if (r == 2) DBFWriteNULLAttribute(h, r, 2);
    else DBFWriteIntegerAttribute(h, r, 2, -1234567);
    DBFWriteDoubleAttribute(h, r, 3, 70.25 * (r + 1));
    DBFWriteLogicalAttribute(h, r, 4, r == 2 ? 'F' : 'T');
    char born[] = "20030512";
    DBFWriteAttributeDirectly(h, r, 5, born);
    char memo[] = "        12";
    // The memo field holds a block reference written as raw text, padded to the field's 10
    // characters, and no memo file is written beside this table.
    DBFWriteAttributeDirectly(h, r, 6, memo);
    if (nativeTypes) {
      // Big-endian with the sign bit flipped.
      char id[] = {static_cast<char>(0x80), 0, 0, static_cast<char>(r + 1)};
      DBFWriteAttributeDirectly(h, r, 7, id);
      // ID and AUTO get the same 4 bytes. Record 0 writes 80 00 00 01, record 1 ends in 02, and so
      // on.
      DBFWriteAttributeDirectly(h, r, 8, id);
      char dbl[] = {static_cast<char>(0xC0), 0x04, 0, 0, 0, 0, 0, 0};  // 2.5
      DBFWriteAttributeDirectly(h, r, 9, dbl);
      char stamp[] = {0, 0x25, static_cast<char>(0x8C), 0x3C, 0x01, static_cast<char>(0xBC),
                      static_cast<char>(0x2A), 0x68};
      DBFWriteAttributeDirectly(h, r, 10, stamp);
    }
  }
  DBFMarkRecordDeleted(h, 1, 1);
  DBFClose(h);
  // Only the .dbf file is kept as the seed.
  fs::remove(fs::path(path).replace_extension(".cpg"));
}

// Appends the memo file to the table as the db_fuzz target reads it.
void JoinMemoFile(const std::string& db) {
  const std::string mb = fs::path(db).replace_extension(".mb").string();
  std::ifstream in(mb, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The marker is built with an explicit length of 12 so that its NUL bytes are kept; a plain C
  // string would end at the first NUL.
  std::ofstream(db, std::ios::binary | std::ios::app) << std::string("\0TESSAVO-MB\0", 12) << bytes;
  fs::remove(mb);
}

// A dBase table with a text, a memo and FoxPro binary fields, followed by
// its memo file as the dbf_fuzz target reads it (kind byte 0: .dbt, 1: .fpt).
void WriteDBaseWithMemos(const std::string& path, unsigned char version, const tessavo::dbffixture::Memos& memos,
                         bool foxPro) {
  namespace fx = tessavo::dbffixture;
  // Each fixture field is a name, a type letter and a length in bytes.
  std::vector<fx::Field> fields = {{"NAME", 'C', 8}, {"NOTE", 'M', 10}};
  if (foxPro) {
    fields.push_back({"STAMP", 'T', 8});
    fields.push_back({"PRICE", 'Y', 8});
    fields.push_back({"COUNT", 'I', 4});
    fields.push_back({"RATIO", 'B', 8});
  }
  std::vector<std::vector<std::string>> records;
  // The table has one record per memo block, and record i points at block i.
  for (size_t i = 0; i < memos.blocks.size(); ++i) {
    std::vector<std::string> rec = {"r" + std::to_string(i), fx::BlockField(memos.blocks[i])};
    if (foxPro) {
      // The four FoxPro values hold fixed bytes, except PRICE and COUNT, which vary by record:
      // PRICE stores 12345, 24690 and so on, and COUNT stores 42 plus i.
      rec.push_back(fx::Le(2452772, 4) + fx::Le(37815000, 4));
      rec.push_back(fx::Le(12345 * (i + 1), 8));
      rec.push_back(fx::Le(42 + i, 4));
      rec.push_back(fx::Le(0x4004000000000000ULL, 8));
    }
    records.push_back(rec);
  }
  // The file is the table, then a 14-byte marker, then one kind byte, then the memo file's bytes.
  std::ofstream(path, std::ios::binary) << fx::Table(version, 0, fields, records)
                                        << std::string("\0TESSAVO-MEMO\0", 14) << (foxPro ? '\1' : '\0')
                                        << memos.bytes;
}

}  // namespace

// Writes every seed under the given directory. A wrong argument count prints the usage and returns
// 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seedgen <output directory>\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out / "db_fuzz");
  fs::create_directories(out / "dbf_fuzz");
  // PX_boot comes before every Paradox call, and PX_shutdown follows the last one.
  PX_boot();
  // The numbers table has one field of each kind the switch writes, apart from memos. It has three
  // records and code page 866, and it has no blob file.
  WriteParadox((out / "db_fuzz" / "numbers.db").string(),
               {{"Name", pxfAlpha, 12, 0}, {"Day", pxfDate, 4, 0}, {"Cnt", pxfShort, 2, 0},
                {"Big", pxfLong, 4, 0}, {"Val", pxfNumber, 8, 0}, {"Price", pxfCurrency, 8, 0},
                {"Flag", pxfLogical, 1, 0}, {"Tm", pxfTime, 4, 0}, {"Stamp", pxfTimestamp, 8, 0},
                {"Id", pxfAutoInc, 4, 0}, {"Dec", pxfBCD, 17, 2}, {"Raw", pxfBytes, 3, 0}},
               3, 866, false);
  // The memo table uses both memo kinds with a blob file. The blob file is then appended to the
  // table, so that one file carries both.
  WriteParadox((out / "db_fuzz" / "memo.db").string(),
               {{"Id", pxfLong, 4, 0}, {"Note", pxfMemoBLOb, 20, 0}, {"Fmt", pxfFmtMemoBLOb, 15, 0}}, 3, 1251,
               true);
  JoinMemoFile((out / "db_fuzz" / "memo.db").string());
  // Both dBase tables share the same fields and values. They differ in the code page string and in
  // the four native fields.
  WriteDBase((out / "dbf_fuzz" / "plain.dbf").string(), "LDID/201", false);
  WriteDBase((out / "dbf_fuzz" / "native.dbf").string(), "LDID/38", true);
  namespace fx = tessavo::dbffixture;
  const std::vector<std::string> texts = {"short", "two\r\nlines", std::string(700, 'x'), "\xC6\x87\x82"};
  // The values 0x83, 0x8B and 0x30 are passed as each table's version byte. Only the FoxPro table
  // adds the binary fields, and the kind byte after the marker tells them apart.
  WriteDBaseWithMemos((out / "dbf_fuzz" / "dbase3_memo.dbf").string(), 0x83, fx::DBase3(texts), false);
  WriteDBaseWithMemos((out / "dbf_fuzz" / "dbase4_memo.dbf").string(), 0x8B, fx::DBase4(texts, 64), false);
  WriteDBaseWithMemos((out / "dbf_fuzz" / "foxpro_memo.dbf").string(), 0x30,
                      fx::FoxPro({{1u, "short"}, {1u, "two\r\nlines"}, {0u, "\x89PNG"}, {1u, "\xC6\x87"}}, 32), true);
  PX_shutdown();
  // Save journals: the killed save's own, forward and undone, and planted ones.
  fs::create_directories(out / "journal_fuzz");
  // Each journal kind is written to its own file named after the kind, so every seed can be traced
  // back to its case.
  for (const std::string& kind : tessavo::fuzz::JournalSeedKinds()) {
    std::ofstream(out / "journal_fuzz" / kind, std::ios::binary) << tessavo::fuzz::JournalSeed(kind);
  }
  return 0;
}
