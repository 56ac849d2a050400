// Spreadsheet cells and the workbook file they are written to (.xlsx, one
// worksheet), the writer behind the program's spreadsheet exports.
//
// Cells are texts collected by row and column (both from 1). When written,
// a text that is a plain decimal number is written as a number with a
// number format that shows it exactly as it was written ("2.0000" stays
// 2.0000 on the sheet, " 1.50000000000000E-0003" shows 1.50000000000000E-0003);
// every other text, including numbers a sheet would show differently
// ("007", "+5", "-0.0000", more than 15 significant digits), is written as
// text. Empty texts leave the cell empty. A text holding a run the sheet
// would read as an escaped character ("_x0041_") has its "_" escaped, so it
// shows as written.
//
// Threading: one thread per object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/io/cells.h"

namespace tessavo {

// How one text goes onto the sheet.
struct TSheetValue {
  enum Kind { Empty, Number, Text } Type = Empty;
  double Value = 0;        // Number
  std::string Format;      // Number: the sheet's number format
  std::string_view Chars;  // Text: the text to write (at most 32767 characters)
};
TSheetValue ClassifySheetText(std::string_view text);

// The most rows and columns one worksheet holds.
inline constexpr int kSheetMaxRows = 1048576;
inline constexpr int kSheetMaxCols = 16384;

class TSheetCells {
public:
  // Cell (Row, Col) := Text; Row and Col count from 1. Throws TessavoError
  // for a cell outside the sheet.
  void Set(int row, int col, std::string_view text);
  int Rows() const { return static_cast<int>(cells_.size()); }
  // Columns of row Row up to its last set cell.
  int Cols(int row) const {
    return row >= 1 && row <= Rows() ? static_cast<int>(cells_.RowSize(static_cast<std::size_t>(row - 1))) : 0;
  }
  // The text of cell (Row, Col), empty where nothing was set.
  std::string_view Get(int row, int col) const;
  std::size_t TextBytes() const { return cells_.TextBytes(); }
  bool Empty() const { return cells_.empty(); }

private:
  TTableCells cells_;  // [row - 1][col - 1]
};

// Writes the cells as a workbook with one worksheet "Sheet1" to path
// (through a temporary file beside it, renamed over path once complete).
// Throws TessavoError naming the cause when the file cannot be written; the
// file at path is then left as it was.
void WriteSheetFile(const std::string& path, const TSheetCells& cells);

}  // namespace tessavo
