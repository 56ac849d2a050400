// The statistics window's copies to a spreadsheet ("In Excel"): a grid of
// texts cell by cell, and the bars of a histogram (bar centres and one
// column of heights per series).
//
// Threading: one thread per sheet.
#pragma once

#include <functional>
#include <string>

#include "core/analysis/datastat.h"
#include "core/export/sheetfile.h"

namespace tessavo {

// Every cell of a grid of rows x cols texts, row by row, into the sheet at
// row + 1, column + 1. Throws TessavoError for a grid larger than a sheet
// (before any cell is written).
void GridToSheet(int rows, int cols, const std::function<std::string(int row, int col)>& text, TSheetCells& sheet);
inline void GridToSheet(const TArray2S& texts, TSheetCells& sheet) {
  int cols = 0;
  for (const TArray1S& row : texts) cols = std::max(cols, static_cast<int>(row.size()));
  GridToSheet(static_cast<int>(texts.size()), cols, [&](int r, int c) {
    const TArray1S& row = texts[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : std::string();
  }, sheet);
}

// Row b + 1: column 1 the centre of bar b, column s + 2 the height of series
// s there, both in the general form.
void BarsToSheet(const TBarChart& chart, TSheetCells& sheet);

}  // namespace tessavo
