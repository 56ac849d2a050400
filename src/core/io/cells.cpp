/*
 * TTableCells keeps every cell's text in one string arena, text_, and stores per cell only the end
 * offset of its text measured from its row's start. Each Row record points at its row's text and
 * its first end. The builders (assignment from nested strings, push_back, assign) only append,
 * through BeginRow and AppendCell. Edits (SetCell, ResizeRow, resize) move a row to the ends of
 * the arrays when it has to grow, and count what they leave behind in garbage_ and garbageEnds_.
 * CompactIfWasteful then rebuilds the arrays once garbage dominates, so views returned by Cell can
 * dangle after any write.
 */
#include "core/io/cells.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>

namespace tessavo {

namespace {

// Cell ends are 32-bit and relative to the row, so the whole text of one row must fit this bound,
// not each cell alone.
constexpr std::uint64_t kMaxRowText = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void RowTooLong() { throw TessavoError("A table row holds more than 4 GB of text"); }

}  // namespace

// Bytes and cells are summed first so that each array reserves once. The table is built into a
// separate object and moved in, so a RowTooLong throw leaves *this untouched.
TTableCells& TTableCells::operator=(const TArray2S& rows) {
  TTableCells built;
  std::size_t bytes = 0, cells = 0;
  for (const TArray1S& row : rows) {
    cells += row.size();
    for (const std::string& s : row) bytes += s.size();
  }
  built.text_.reserve(bytes);
  built.ends_.reserve(cells);
  built.rows_.reserve(rows.size());
  for (const TArray1S& row : rows) {
    built.BeginRow();
    for (const std::string& s : row) built.AppendCell(s);
  }
  *this = std::move(built);
  return *this;
}

void TTableCells::clear() {
  text_.clear();
  ends_.clear();
  rows_.clear();
  garbage_ = garbageEnds_ = 0;
}

// Dropped rows keep their text and ends in the arrays and only count as garbage until a compaction
// reclaims them.
void TTableCells::resize(std::size_t rows) {
  if (rows < rows_.size()) {
    for (std::size_t r = rows; r < rows_.size(); ++r) {
      garbage_ += RowTextLength(rows_[r]);
      garbageEnds_ += rows_[r].cells;
    }
    rows_.resize(rows);
    CompactIfWasteful();
    return;
  }
  while (rows_.size() < rows) BeginRow();
}

void TTableCells::push_back(const TArray1S& row) {
  // The row may be a copy of one of ours; it is a separate vector, so
  // appending cannot invalidate it.
  BeginRow();
  for (const std::string& s : row) AppendCell(s);
}

void TTableCells::assign(std::size_t rows, const TArray1S& row) {
  clear();
  for (std::size_t r = 0; r < rows; ++r) push_back(row);
}

// A new row starts at the current ends with zero cells. AppendCell grows rows_.back(), so it must
// only follow BeginRow.
void TTableCells::BeginRow() {
  Row row;
  row.text = text_.size();
  row.first = ends_.size();
  rows_.push_back(row);
}

void TTableCells::AppendCell(std::string_view text) {
  Row& row = rows_.back();
  // Ends are cumulative within the row: cells "ab" and "c" give ends 2 and 3, and the last end is
  // the row's text length.
  const std::uint64_t length = RowTextLength(row) + static_cast<std::uint64_t>(text.size());
  // The bound is checked before anything is appended, so a throw leaves the row as it was.
  if (length > kMaxRowText) RowTooLong();
  text_.append(text);
  ends_.push_back(static_cast<std::uint32_t>(length));
  ++row.cells;
}

std::string_view TTableCells::Cell(std::size_t row, std::size_t field) const {
  // Out-of-range rows and fields give an empty view rather than an error.
  if (row >= rows_.size()) return {};
  const Row& r = rows_[row];
  if (field >= r.cells) return {};
  const std::uint32_t* ends = ends_.data() + r.first;
  // With ends {2, 3}, field 1 begins at 2 and has length 1, and field 0 begins at 0.
  const std::uint32_t begin = field == 0 ? 0 : ends[field - 1];
  // An empty row may start past the arena's end (a cell before it shrank).
  if (ends[field] == begin) return {};
  return std::string_view(text_.data() + r.text + begin, ends[field] - begin);
}

bool TTableCells::RowAtEnd(const Row& row) const {
  // True only when both the row's text and its ends are last in their arrays, so both can grow
  // without overwriting another row.
  return row.text + RowTextLength(row) == text_.size() && row.first + row.cells == ends_.size();
}

void TTableCells::MoveRowToEnd(std::size_t row) {
  Row& r = rows_[row];
  if (RowAtEnd(r)) return;
  const std::uint32_t length = RowTextLength(r);
  const std::size_t text = text_.size(), first = ends_.size();
  // Appending may move the arrays, so the row is copied by position. A row
  // without text may start past the arena's end (a cell before it shrank).
  if (length > 0) text_.append(text_, static_cast<std::size_t>(r.text), length);
  ends_.resize(first + r.cells);
  std::copy_n(ends_.begin() + static_cast<std::ptrdiff_t>(r.first), r.cells,
              ends_.begin() + static_cast<std::ptrdiff_t>(first));
  // The old copy stays where it was and is now counted as garbage.
  garbage_ += length;
  garbageEnds_ += r.cells;
  r.text = text;
  r.first = first;
}

void TTableCells::SetCell(std::size_t row, std::size_t field, std::string_view text) {
  if (row >= rows_.size() || field >= rows_[row].cells)
    throw TessavoError("Table cell " + std::to_string(row) + ", " + std::to_string(field) + " does not exist");
  // The text may lie in the arena, which is about to change.
  const bool inside = !text.empty() && text.data() >= text_.data() && text.data() < text_.data() + text_.size();
  const std::string copy = inside ? std::string(text) : std::string();
  if (inside) text = copy;

  // Writing the text a cell already holds returns before the row is moved, so it leaves no
  // garbage.
  if (Cell(row, field) == text) return;
  MoveRowToEnd(row);
  Row& r = rows_[row];
  std::uint32_t* ends = ends_.data() + r.first;
  const std::uint32_t begin = field == 0 ? 0 : ends[field - 1];
  const std::uint32_t old = ends[field] - begin;
  // This is computed in 64 bits so that growth past the row limit is caught before replace.
  const std::uint64_t length = static_cast<std::uint64_t>(RowTextLength(r)) - old + text.size();
  if (length > kMaxRowText) RowTooLong();
  text_.replace(static_cast<std::size_t>(r.text) + begin, old, text);
  const std::int64_t delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old);
  // Every end from this field on shifts by delta: ends {2, 3} with "ab" set to "xyz" become {3,
  // 4}.
  for (std::size_t f = field; f < r.cells; ++f) ends[f] = static_cast<std::uint32_t>(ends[f] + delta);
  CompactIfWasteful();
}

void TTableCells::ResizeRow(std::size_t row, std::size_t fields) {
  if (row >= rows_.size()) throw TessavoError("Table row " + std::to_string(row) + " does not exist");
  Row& r = rows_[row];
  if (fields == r.cells) return;
  if (fields > std::numeric_limits<std::uint32_t>::max()) RowTooLong();
  // Shrinking stays in place; the text past the new last end is counted as garbage.
  if (fields < r.cells) {
    const std::uint32_t length = RowTextLength(r);
    r.cells = static_cast<std::uint32_t>(fields);
    garbage_ += length - RowTextLength(r);
    return;  // the dropped ends stay behind the row, unused
  }
  MoveRowToEnd(row);
  Row& moved = rows_[row];
  // The new ends equal the current row length, so every added cell is empty (its begin equals its
  // end).
  ends_.resize(moved.first + fields, RowTextLength(moved));
  moved.cells = static_cast<std::uint32_t>(fields);
}

void TTableCells::CompactIfWasteful() {
  // std::min keeps the live counts from wrapping if a counter exceeds its array's size.
  const std::size_t live = text_.size() - std::min(garbage_, text_.size());
  const std::size_t liveEnds = ends_.size() - std::min(garbageEnds_, ends_.size());
  // Compaction runs only when text garbage is at least 1 MiB and no less than the live text, or
  // when end garbage is at least 2^18 and no less than the live ends.
  if ((garbage_ < (1u << 20) || garbage_ < live) && (garbageEnds_ < (1u << 18) || garbageEnds_ < liveEnds)) return;
  TTableCells packed;
  packed.text_.reserve(live);
  packed.ends_.reserve(liveEnds);
  packed.rows_.reserve(rows_.size());
  // Rows are copied in order, each contiguous, and the packed object starts with zero garbage.
  for (const Row& r : rows_) {
    Row n;
    n.text = packed.text_.size();
    n.first = packed.ends_.size();
    n.cells = r.cells;
    packed.text_.append(text_, static_cast<std::size_t>(r.text), RowTextLength(r));
    packed.ends_.insert(packed.ends_.end(), ends_.begin() + static_cast<std::ptrdiff_t>(r.first),
                        ends_.begin() + static_cast<std::ptrdiff_t>(r.first + r.cells));
    packed.rows_.push_back(n);
  }
  *this = std::move(packed);
}

TArray2S TTableCells::ToStrings() const {
  TArray2S out(rows_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r) out[r] = (*this)[r].ToStrings();
  return out;
}

// Tables are compared by content, so tables with different layouts or garbage still compare equal.
bool operator==(const TTableCells& a, const TTableCells& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < a.size(); ++r) {
    if (a.RowSize(r) != b.RowSize(r)) return false;
    for (std::size_t f = 0; f < a.RowSize(r); ++f)
      if (a.Cell(r, f) != b.Cell(r, f)) return false;
  }
  return true;
}

bool operator==(const TTableCells& a, const TArray2S& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t r = 0; r < b.size(); ++r)
    if (!(a[r] == b[r])) return false;
  return true;
}

namespace {

// Cell text is printed between quotes without escaping.
std::ostream& PrintCell(std::ostream& os, std::string_view s) { return os << '"' << s << '"'; }

template <class Row>
std::ostream& PrintRow(std::ostream& os, const Row& row) {
  os << '{';
  for (std::size_t f = 0; f < row.size(); ++f) PrintCell(os << (f ? ", " : ""), row[f].view());
  return os << '}';
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const TCellView& cell) { return PrintCell(os, cell.view()); }
std::ostream& operator<<(std::ostream& os, const TCellMut& cell) { return PrintCell(os, cell.view()); }
std::ostream& operator<<(std::ostream& os, const TRowView& row) { return PrintRow(os, row); }
std::ostream& operator<<(std::ostream& os, const TRowMut& row) { return PrintRow(os, row); }
std::ostream& operator<<(std::ostream& os, const TTableCells& cells) {
  os << '{';
  // The table is printed as nested braces, for example {{"a", "b"}, {}}.
  for (std::size_t r = 0; r < cells.size(); ++r) PrintRow(os << (r ? ", " : ""), cells[r]);
  return os << '}';
}

}  // namespace tessavo
