/*
 * Provides the table helpers: field lookup that ignores case over UTF-8 names (Latin and Cyrillic
 * letters), column widths measured in code points, and loading a table from a database source.
 * LoadFromFile builds a complete TEDataSet in a temporary, with widths and marks computed from its
 * rows, and only then moves it over this one.
 */
#include "core/table.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/parallel.h"
#include "core/textio.h"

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
  // A multi-byte lead whose sequence would run past the end of the text falls through and is taken
  // as a single byte.
  if (len > 1 && i + static_cast<size_t>(len) <= s.size()) {
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) ok = false;
      // The value is built even when a byte turns out not to be a continuation, but it is then
      // discarded and the lead byte is returned alone.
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
  // The second Cyrillic block sits 80 above its capitals, e.g. Ё 0x0401 folds to ё 0x0451.
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 80;  // Ѐ..Џ, Ё among them
  return cp;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  // Both texts must be used up, so a prefix such as "Ab" against "abc" is not a match.
  return i == a.size() && j == b.size();
}

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "Ёж" (4 bytes) has length
// 2.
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
          const TArray1S& row = Cells[r];
          const size_t n = std::min(fields, row.size());
          // Cells past FieldCount are ignored, and a short row adds nothing for its missing
          // fields.
          for (size_t f = 0; f < n; ++f) local[f] = std::max(local[f], Utf8Length(row[f]));
        }
        // Each chunk merges its maxima once under the lock, and since max does not depend on
        // order, the widths are the same however the rows are split.
        std::lock_guard lock(merge);
        for (size_t f = 0; f < fields; ++f) widths[f] = std::max(widths[f], local[f]);
      },
      4096);
  for (size_t f = 0; f < fields; ++f) {
    // A column is at least its header plus 2 wide; a field with no name still gets 2.
    const int nameWidth = f < FieldNames.size() ? Utf8Length(FieldNames[f]) + 2 : 2;
    widths[f] = std::max(widths[f], nameWidth);
  }
  ColWidths = std::move(widths);
}

void TEDataSet::ResetMarks() { Marks.assign(static_cast<size_t>(RowCount), TPointMark::Default()); }

void TEDataSet::LoadFromFile(const std::string& fileName, int kind) {
  // Building into a temporary means that a throw from the reader or from an unknown kind leaves
  // *this unchanged.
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
      t.Cells = std::move(db.Cells);
      break;
    }
    default:
      throw TessavoError("Unknown table source kind " + std::to_string(kind));
  }
  t.ComputeColWidths();
  // Marks depend on RowCount, so this must come after the row count is set, giving one default
  // mark per row.
  t.ResetMarks();
  // Whatever the source kind, the loaded table ends up marked as tkTableFile.
  t.Kind = tkTableFile;
  *this = std::move(t);
}

}  // namespace tessavo
