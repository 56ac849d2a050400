#include "core/io/table.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/io/rwfile.h"
#include "core/io/textio.h"

namespace tessavo {

namespace {

// Next code point of a UTF-8 text from position i (advanced); a byte that
// does not start a valid sequence counts as one character of its own value.
unsigned NextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int len = 1;
  unsigned cp = c;
  if (c >= 0xC0 && c < 0xE0) len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c < 0xF0) len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c < 0xF8) len = 4, cp = c & 0x07;
  if (len > 1 && i + static_cast<size_t>(len) <= s.size()) {
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok) {
      i += static_cast<size_t>(len);
      return cp;
    }
  }
  ++i;
  return c;
}

// Lower case of Latin and Cyrillic letters; other code points unchanged.
unsigned FoldCase(unsigned cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;  // А..Я
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 80;  // Ѐ..Џ, Ё among them
  return cp;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  return i == a.size() && j == b.size();
}

}  // namespace

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned x = FoldCase(NextCodePoint(a, i));
    const unsigned y = FoldCase(NextCodePoint(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return a.compare(b);
}

namespace {

// How the cells of a field are written.
enum class CellStyle {
  Quoted,  // in double quotes, padded inside them to the column width
  Padded,  // one token right-aligned in a fixed width
  Alone,   // one token
};

struct FieldFormat {
  const char* word;
  CellStyle style;
  int width;  // for Padded
};

FieldFormat FormatOfCode(std::uint8_t code) {
  switch (code) {
    case ftString:
    case ftTime:
    case ftMemo:
    case ftFmtMemo:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle: return {"STRING", CellStyle::Quoted, 0};
    case ftSmallint: return {"INTEGER", CellStyle::Padded, 3};
    case ftInteger:
    case ftWord:
    case ftAutoInc: return {"INTEGER", CellStyle::Padded, 10};
    case ftDate:
    case ftDateTime: return {"DATE", CellStyle::Padded, 10};
    case ftFloat:
    case ftCurrency:
    case ftBCD: return {"FLOAT", CellStyle::Padded, 15};
    case ftBoolean: return {"BOOLEAN", CellStyle::Alone, 0};
    default: return {"UNKNOWN", CellStyle::Alone, 0};
  }
}

// The text as it can stand in a table file and read back unchanged. Files
// are read as Windows-1251 when they are not valid UTF-8, so one stray byte
// would garble every other text of the table: such a text is written as its
// Windows-1251 reading. A table file holds one record per line, and a line
// inside a quoted text that began with "#" would be taken for a section
// header, so line breaks are written as blanks.
std::string_view FileText(std::string_view text, std::string& scratch) {
  const bool valid = IsValidUtf8(text);
  if (valid && text.find_first_of("\r\n") == std::string_view::npos) return text;
  scratch = valid ? std::string(text) : DecodeText(text);
  std::replace(scratch.begin(), scratch.end(), '\r', ' ');
  std::replace(scratch.begin(), scratch.end(), '\n', ' ');
  return scratch;
}

// Appends the text in double quotes; a double quote cannot stand inside a
// quoted string, so it becomes an apostrophe.
void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  const size_t start = out.size();
  out += text;
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '"', '\'');
  out.push_back('"');
}

void AppendCell(std::string& out, std::string_view raw, CellStyle style, int width) {
  std::string scratch;
  const std::string_view text = FileText(raw, scratch);
  if (text.empty()) {
    out += style == CellStyle::Alone ? std::string("@") : TRWFile::RightAlign("@", width);
    return;
  }
  switch (style) {
    case CellStyle::Quoted: AppendQuoted(out, TRWFile::RightAlign(text, width)); break;
    case CellStyle::Padded: out += TRWFile::RightAlign(TRWFile::TokenText(text), width); break;
    case CellStyle::Alone: out += TRWFile::TokenText(text); break;
  }
}

// A table file or plain data file with no text at all would read as a table
// of no fields and no records: it is refused, as an empty dBase file is.
void RefuseBlank(const TRWFile& rw, const std::string& fileName) {
  if (rw.Blank()) throw TessavoError("The table " + fileName + " is empty: it holds no fields and no records.");
}
// A plain data file whose counts say so ("0 0") is as empty.
void RefuseEmpty(const TEDataSet& t, const std::string& fileName) {
  if (t.FieldCount == 0 && t.RowCount == 0)
    throw TessavoError("The table " + fileName + " is empty: it holds no fields and no records.");
}

// Checks a count read from a file before anything is sized by it.
int CheckCount(std::int32_t n, const char* what, const std::string& fileName) {
  if (n < 0) throw TessavoError("The table " + fileName + " has a negative " + what + " (" + std::to_string(n) + ")");
  return n;
}

// The field list of a table file: FieldCount rows of `cols` tokens, the name
// first and the type word second.
void ReadFields(TRWFile& rw, int cols, bool anyCase, TEDataSet& t) {
  TArray2S fields;
  rw.ReadStringMatrix(cols, t.FieldCount, fields);
  t.FieldNames.resize(fields.size());
  t.FieldTypes.resize(fields.size());
  for (size_t f = 0; f < fields.size(); ++f) {
    std::string& word = fields[f][1];
    if (anyCase)
      for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    t.FieldNames[f] = std::move(fields[f][0]);
    t.FieldTypes[f] = TypeCodeOfWord(word);
  }
}

// The cells of a table file: RowCount rows of FieldCount tokens, kept as they
// are read, without a copy of the file's text left over.
void ReadCells(TRWFile& rw, TEDataSet& t) {
  TTableCells cells;
  const size_t fields = static_cast<size_t>(t.FieldCount), rows = static_cast<size_t>(t.RowCount);
  size_t field = fields;
  bool reserved = false;
  rw.ReadStringMatrixOnce(t.FieldCount, t.RowCount, [&](std::string_view cell) {
    if (!reserved) {
      // The counts are checked against the file's size by now; the cells'
      // text is not longer than the file.
      cells.reserve(rows);
      cells.ReserveCells(rows * fields);
      cells.ReserveText(rw.RemainingBytes());
      reserved = true;
    }
    if (field == fields) {
      cells.BeginRow();
      field = 0;
    }
    cells.AppendCell(cell);
    ++field;
  });
  // A table without fields still has its rows.
  while (cells.size() < rows) cells.BeginRow();
  t.Cells = std::move(cells);
}

}  // namespace

std::uint8_t TypeCodeOfWord(std::string_view word) {
  if (word == "FLOAT") return ftFloat;
  if (word == "INTEGER") return ftInteger;
  if (word == "STRING") return ftString;
  if (word == "DATE") return ftDate;
  if (word == "BOOLEAN") return ftBoolean;
  return ftUnknown;
}

const char* TypeWordOfCode(std::uint8_t code) { return FormatOfCode(code).word; }

namespace {
bool IsColorEntry(int entry) { return entry == TPointMark::FillColor || entry == TPointMark::BorderColor; }
}  // namespace

std::string PointMarkText(int entry, std::int32_t value) {
  return IsColorEntry(entry) ? FormatHex(static_cast<std::uint32_t>(value), 4) : std::to_string(value);
}

std::optional<std::int32_t> ParsePointMark(int entry, std::string_view text) {
  if (!IsColorEntry(entry)) return ParseInt32(text);
  const std::optional<std::uint32_t> v = ParseHex32(text);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::string CellLineText(std::uint8_t code, std::string_view cell) {
  std::string scratch;
  const std::string_view text = FileText(cell, scratch);
  if (FormatOfCode(code).style != CellStyle::Quoted) return std::string(text);
  std::string out;
  AppendQuoted(out, text);
  return out;
}

int Utf8Length(std::string_view s) {
  int n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

int TEDataSet::FieldIndex(std::string_view name) const {
  for (size_t f = 0; f < FieldNames.size(); ++f)
    if (SameTextIgnoringCase(FieldNames[f], name)) return static_cast<int>(f);
  return -1;
}

void TEDataSet::ComputeColWidths() {
  const size_t fields = static_cast<size_t>(FieldCount);
  TArray1I widths(fields, 0);
  std::mutex merge;
  ParallelFor(
      Cells.size(),
      [&](size_t begin, size_t end) {
        TArray1I local(fields, 0);
        for (size_t r = begin; r < end; ++r) {
          const size_t n = std::min(fields, Cells.RowSize(r));
          for (size_t f = 0; f < n; ++f) local[f] = std::max(local[f], Utf8Length(Cells.Cell(r, f)));
        }
        std::lock_guard lock(merge);
        for (size_t f = 0; f < fields; ++f) widths[f] = std::max(widths[f], local[f]);
      },
      4096);
  for (size_t f = 0; f < fields; ++f) {
    const int nameWidth = f < FieldNames.size() ? Utf8Length(FieldNames[f]) + 2 : 2;
    widths[f] = std::max(widths[f], nameWidth);
  }
  ColWidths = std::move(widths);
}

void TEDataSet::ResetMarks() { Marks.assign(static_cast<size_t>(RowCount), TPointMark::Default()); }

void TEDataSet::LoadFromFile(const std::string& fileName, int kind) {
  TEDataSet t;
  t.FileName = fileName;
  t.Name = FileNameWithoutExt(fileName) + ".tvt";
  t.Kind = kind;
  switch (kind) {
    case tkDatabase: {
      TDbTableContents db = ReadDatabaseTable(fileName);
      t.FieldCount = static_cast<int>(db.FieldNames.size());
      t.RowCount = static_cast<int>(db.Cells.size());
      t.FieldNames = std::move(db.FieldNames);
      t.FieldTypes = std::move(db.FieldTypes);
      t.Cells = db.Cells;
      break;
    }
    case tkTableFile: {
      TRWFile rw;
      rw.OpenRead(fileName);
      RefuseBlank(rw, fileName);
      t.FieldCount = rw.FindSection("FIELDCOUNT") ? CheckCount(rw.ReadInteger(), "field count", fileName) : 0;
      t.RowCount = rw.FindSection("TABLECOUNT") ? CheckCount(rw.ReadInteger(), "record count", fileName) : 0;
      // Name, type word and a third token that is not used.
      rw.FindSection("TABLEFIELDS");
      ReadFields(rw, 3, false, t);
      rw.FindSection("STRINGTABLE");
      ReadCells(rw, t);
      break;
    }
    case tkDataFile: {
      TRWFile rw;
      rw.OpenRead(fileName);
      RefuseBlank(rw, fileName);
      t.FieldCount = CheckCount(rw.ReadInteger(), "field count", fileName);
      t.RowCount = CheckCount(rw.ReadInteger(), "record count", fileName);
      RefuseEmpty(t, fileName);
      rw.SkipLine();
      // Name and type word, in any letter case.
      ReadFields(rw, 2, true, t);
      ReadCells(rw, t);
      break;
    }
    default:
      throw TessavoError("Unknown table source kind " + std::to_string(kind));
  }
  t.ComputeColWidths();
  t.ResetMarks();
  t.Kind = tkTableFile;
  *this = std::move(t);
}

void TEDataSet::SaveToFile(const std::string& fileName) const { WriteFileAtomic(fileName, TableFileText(*this)); }

std::string TableFileText(const TEDataSet& table) {
  TRWFile rw;
  rw.OpenWrite({});
  rw.WriteHeader("TABLENAME");
  std::string scratch;
  rw.WriteLine(FileText(table.Name, scratch));
  rw.WriteLine();
  rw.WriteHeader("FIELDCOUNT");
  rw.WriteLine(std::to_string(table.FieldCount));
  rw.WriteLine();
  rw.WriteHeader("TABLECOUNT");
  rw.WriteLine(std::to_string(table.Cells.size()));
  rw.WriteLine();
  rw.WriteLine();

  const size_t fields = static_cast<size_t>(std::max(table.FieldCount, 0));
  std::vector<FieldFormat> formats(fields);
  std::vector<int> widths(fields, 0);
  rw.WriteHeader("TABLEFIELDS");
  for (size_t f = 0; f < fields; ++f) {
    formats[f] = FormatOfCode(f < table.FieldTypes.size() ? table.FieldTypes[f] : std::uint8_t{ftUnknown});
    widths[f] = formats[f].style == CellStyle::Quoted ? (f < table.ColWidths.size() ? table.ColWidths[f] : 0) : formats[f].width;
    const std::string name = f < table.FieldNames.size() ? table.FieldNames[f] : std::string();
    rw.Write(TRWFile::TokenText(FileText(name, scratch)));
    rw.Write(" ");
    rw.Write(formats[f].word);
    rw.WriteLine(" TRUE");
  }
  rw.WriteLine();

  rw.WriteHeader("STRINGTABLE");
  rw.WriteRows(table.Cells.size(), [&](size_t r, std::string& out) {
    for (size_t f = 0; f < fields; ++f) {
      AppendCell(out, table.Cells.Cell(r, f), formats[f].style, widths[f]);
      out.push_back(' ');
    }
  });
  rw.WriteLine();
  return rw.TakeText();
}

}  // namespace tessavo
