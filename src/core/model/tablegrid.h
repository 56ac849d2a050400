// The computing half of the table window: what one page's grid shows and
// how its commands change it, without any window.
//
// A grid shows one table: row 0 is the header (field names, then the names
// of the data set's added columns), column 0 the row numbers; grid row
// r >= 1 shows table row TableRow(r), and every command finds a grid row's
// table row through that number, never through the grid position. The
// cells of the table are read in place, so a grid of 10^6 rows costs one
// integer per row (its order) plus the added columns copied at fill time.
//
// The selection colours come from a data set's selection (SelRecords,
// SelColors) through the record of each table row (the last record whose
// RecordRows entry names it); TRecordLookup keeps that index and builds it
// again whenever the arrays it was built from have changed.
//
// Threading: user-interface thread only; the sorts spread key conversion
// over all cores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comtypes.h"
#include "core/io/cells.h"

namespace tessavo {

class TEDataSet;
class TData;
class TProject;

// A cell as the grid shows it: leading and trailing blanks and control
// characters (every byte up to ' ') removed.
std::string_view GridTrim(std::string_view s);

// The marking settings of the selection window, with which the table window
// marks rows (right click on a row number, "Mark").
struct TMarkStyle {
  std::int32_t FillColor = 0x800000;    // fill swatch
  int Shape = 0;                        // shape box item
  bool KeepShape = false;               // the shape box shows "nc": shape and size stay
  double Size = 2;                      // point size, rounded half to even
  std::int32_t BorderColor = 0x800000;  // border swatch
  bool FillNot = false;                 // fill "not" box: fill flag 0
  bool BorderNot = true;                // border "not" box: border flag 0
  bool TimeSeries = false;              // time-series box
};

// Marks one point-mark row with the style (the row grows to its eight
// entries when shorter).
void ApplyMarkStyle(TArray1I& mark, const TMarkStyle& style);
// The right click on a row number: an unmarked row is marked with the style,
// a marked row only loses its marked flag. A row outside the table is left.
void ToggleRowMark(TEDataSet& table, int row, const TMarkStyle& style);

// Whether the object still belongs to the project (tables and data sets of
// any script); windows holding one check it before they read it.
bool TableAlive(const TProject* project, const TEDataSet* table);
bool DataSetAlive(const TProject* project, const TData* data);

// The record of each table row and the selection entry of each record of a
// data set, rebuilt when the data set or its RecordRows, SelRecords or
// SelColors have changed since the last Refresh.
class TRecordLookup {
public:
  // Brings the index in line with data (nullptr: no records).
  void Refresh(const TData* data);
  // The last record that came from table row Row, or -1.
  int RecordOfRow(int row) const;
  // The selection colour of table row Row's record, when it is selected.
  std::optional<std::int32_t> SelectionColorOfRow(int row) const;

private:
  const TData* data_ = nullptr;
  std::uint64_t serial_ = 0;
  std::uint64_t digest_ = 0;
  std::vector<std::int32_t> recordOfRow_;
  std::vector<std::int32_t> selOfRecord_;  // last selection entry, -1
  TArray1I colors_;
};

class TTableGrid {
public:
  // Shows Table (nullptr: an empty grid), with the added columns of Data
  // (nullptr: none) copied for the rows that have a record; rows in table
  // order.
  void Fill(const TEDataSet* table, const TData* data);
  // Forgets the table (it is about to be freed).
  void Clear() { Fill(nullptr, nullptr); }

  const TEDataSet* Table() const { return table_; }
  // Grid rows and columns, the header row and the row-number column included.
  int RowCount() const { return static_cast<int>(order_.size()) + 1; }
  int ColCount() const { return fields_ + 1 + static_cast<int>(addedNames_.size()); }
  int FieldColumns() const { return fields_; }

  // Table row shown in grid row Row (1..RowCount-1).
  int TableRow(int row) const { return order_[static_cast<std::size_t>(row - 1)]; }
  // The text of a grid cell: header names, row numbers, trimmed table cells
  // and the copied added-column texts. Cells the table no longer has are
  // empty.
  std::string Text(int row, int col) const;
  // Header text of column Col (0: empty).
  std::string_view HeaderText(int col) const;

  // Moves grid row From to position To (both >= 1), the rows between moving
  // up or down by one.
  void MoveRow(int from, int to);

  // Sorts the grid rows by column Col (grid column). The column's header is
  // looked up among the field names of FieldsOf (exact comparison); a field
  // of a numeric type (small integer, integer, word, float, currency)
  // compares as numbers, where an empty cell counts as 1e100, anything else
  // as text by character codes. Ascending puts the greatest key first and
  // keeps equal keys in order; descending puts the smallest first, equal
  // keys in reverse order (the exchange rule of the bubble sort these
  // commands have always used). A numeric cell that is no number throws
  // TessavoError and leaves the order as it was.
  void SortByColumn(int col, bool ascending, const TEDataSet* fieldsOf);
  // Sorts the grid rows by the fill colour of their table row's mark (signed),
  // greatest first, equal colours in order.
  void SortByColor();

  // The grid as text lines: rows in grid order, the columns Cols (grid
  // column numbers in the order shown), every item the cell's text between
  // double quotes (a quote inside doubled) followed by ";", lines ended by
  // CR LF.
  std::string CsvText(const std::vector<int>& cols) const;

private:
  std::string_view AddedText(int tableRow, int k) const;

  const TEDataSet* table_ = nullptr;
  int fields_ = 0;
  std::vector<std::int32_t> order_;  // grid row - 1 -> table row
  TArray1S addedNames_;
  TTableCells added_;  // [table row][added column], empty rows without a record
};

// One CSV item: the text between double quotes, quotes doubled, then ";".
void AppendCsvItem(std::string& out, std::string_view text);

}  // namespace tessavo
