// The cell texts of a table, kept compactly: every row's texts stand one
// after another in one character arena, and each cell is the end offset of
// its text within its row (four bytes a cell instead of a string object and
// a heap block). A table of 10^6 x 20 short cells takes a third of what one
// string per cell takes.
//
// TTableCells reads and writes like the nested vector of strings it replaces:
// cells[r] is a row (size, resize, operator[], comparison with a TArray1S)
// and cells[r][f] a cell that converts to std::string and std::string_view
// and can be assigned a text. Rows may have different lengths.
//
// Changing a cell rewrites its row: in place when the row's text ends the
// arena, otherwise as a new copy at the arena's end (the old one becomes
// garbage, and the arena is compacted once the garbage outweighs the live
// texts). Filling rows one after another, cell by cell, therefore stays
// linear in the row length; readers append whole rows.
//
// A cell view (string_view) stays valid until the table is changed. Not
// thread-safe for writing; concurrent reads are fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

class TTableCells;

// One cell of a TTableCells (Const: read-only).
template <bool Const>
class TCellRef {
public:
  using Table = std::conditional_t<Const, const TTableCells, TTableCells>;
  TCellRef(Table* table, std::size_t row, std::size_t field) : table_(table), row_(row), field_(field) {}
  TCellRef(const TCellRef&) = default;

  std::string_view view() const;
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

  // Assigning a text (not for Const references).
  const TCellRef& operator=(std::string_view text) const
    requires(!Const);
  const TCellRef& operator=(const std::string& text) const
    requires(!Const)
  {
    return *this = std::string_view(text);
  }
  const TCellRef& operator=(const char* text) const
    requires(!Const)
  {
    return *this = std::string_view(text);
  }
  const TCellRef& operator=(const TCellRef& other) const
    requires(!Const)
  {
    return *this = std::string(other.view());
  }

  friend bool operator==(const TCellRef& a, const TCellRef& b) { return a.view() == b.view(); }
  friend bool operator==(const TCellRef& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TCellRef& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const TCellRef& a, const char* b) { return a.view() == b; }

private:
  Table* table_;
  std::size_t row_, field_;
};

using TCellMut = TCellRef<false>;
using TCellView = TCellRef<true>;

// One row of a TTableCells (Const: read-only).
template <bool Const>
class TRowRef {
public:
  using Table = std::conditional_t<Const, const TTableCells, TTableCells>;
  TRowRef(Table* table, std::size_t row) : table_(table), row_(row) {}

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  TCellRef<Const> operator[](std::size_t field) const { return {table_, row_, field}; }
  // Grows the row with empty cells or drops its last cells.
  void resize(std::size_t fields) const
    requires(!Const);
  // The row as strings.
  TArray1S ToStrings() const;
  operator TArray1S() const { return ToStrings(); }

  friend bool operator==(const TRowRef& a, const TArray1S& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t f = 0; f < b.size(); ++f)
      if (a[f].view() != b[f]) return false;
    return true;
  }

private:
  Table* table_;
  std::size_t row_;
};

using TRowMut = TRowRef<false>;
using TRowView = TRowRef<true>;

class TTableCells {
public:
  TTableCells() = default;
  explicit TTableCells(const TArray2S& rows) { *this = rows; }
  TTableCells& operator=(const TArray2S& rows);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  void clear();
  // Grows with empty rows or drops the last rows.
  void resize(std::size_t rows);
  void reserve(std::size_t rows) { rows_.reserve(rows); }
  void push_back(const TArray1S& row);
  // `rows` copies of one row.
  void assign(std::size_t rows, const TArray1S& row);

  TRowMut operator[](std::size_t row) { return {this, row}; }
  TRowView operator[](std::size_t row) const { return {this, row}; }
  TRowMut back() { return {this, rows_.size() - 1}; }

  // Fast access.
  std::size_t RowSize(std::size_t row) const { return rows_[row].cells; }
  std::string_view Cell(std::size_t row, std::size_t field) const;
  void SetCell(std::size_t row, std::size_t field, std::string_view text);
  void ResizeRow(std::size_t row, std::size_t fields);
  TArray2S ToStrings() const;

  // Building row by row: BeginRow, then AppendCell for each cell of the row.
  // ReserveText and ReserveCells size the storage ahead (an upper bound of
  // the text bytes and the number of cells), so that large tables are built
  // without copies.
  void ReserveText(std::size_t bytes) { text_.reserve(bytes); }
  void ReserveCells(std::size_t cells) { ends_.reserve(cells); }
  void BeginRow();
  void AppendCell(std::string_view text);

  // Bytes of cell text held and of garbage left by changed cells (tests).
  std::size_t TextBytes() const { return text_.size(); }
  std::size_t GarbageBytes() const { return garbage_; }

  class const_iterator {
  public:
    using value_type = TArray1S;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const TTableCells* t, std::size_t r) : t_(t), r_(r) {}
    TRowView operator*() const { return {t_, r_}; }
    const_iterator& operator++() {
      ++r_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++r_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return r_ == o.r_; }

  private:
    const TTableCells* t_ = nullptr;
    std::size_t r_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rows_.size()}; }

  friend bool operator==(const TTableCells& a, const TTableCells& b);
  friend bool operator==(const TTableCells& a, const TArray2S& b);

private:
  struct Row {
    std::uint64_t text = 0;   // start of the row's text in text_
    std::uint64_t first = 0;  // index of the row's first cell end in ends_
    std::uint32_t cells = 0;  // number of cells
  };

  std::uint32_t RowTextLength(const Row& row) const { return row.cells == 0 ? 0 : ends_[row.first + row.cells - 1]; }
  // Moves the row's text and cell ends to the ends of the arrays, where they
  // can grow in place.
  void MoveRowToEnd(std::size_t row);
  bool RowAtEnd(const Row& row) const;
  void CompactIfWasteful();

  std::string text_;
  std::vector<std::uint32_t> ends_;  // per cell: end of its text, from the row's start
  std::vector<Row> rows_;
  std::size_t garbage_ = 0;      // text bytes no longer used
  std::size_t garbageEnds_ = 0;  // cell ends no longer used
};

std::ostream& operator<<(std::ostream& os, const TCellView& cell);
std::ostream& operator<<(std::ostream& os, const TCellMut& cell);
std::ostream& operator<<(std::ostream& os, const TRowView& row);
std::ostream& operator<<(std::ostream& os, const TRowMut& row);
std::ostream& operator<<(std::ostream& os, const TTableCells& cells);

// ---- inline members of the references ----

template <bool Const>
std::string_view TCellRef<Const>::view() const {
  return table_->Cell(row_, field_);
}

template <bool Const>
const TCellRef<Const>& TCellRef<Const>::operator=(std::string_view text) const
  requires(!Const)
{
  table_->SetCell(row_, field_, text);
  return *this;
}

template <bool Const>
std::size_t TRowRef<Const>::size() const {
  return table_->RowSize(row_);
}

template <bool Const>
void TRowRef<Const>::resize(std::size_t fields) const
  requires(!Const)
{
  table_->ResizeRow(row_, fields);
}

template <bool Const>
TArray1S TRowRef<Const>::ToStrings() const {
  TArray1S out(size());
  for (std::size_t f = 0; f < out.size(); ++f) out[f] = std::string((*this)[f].view());
  return out;
}

}  // namespace tessavo
