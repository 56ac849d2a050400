/*
 * Copies statistics results into TSheetCells: a grid of texts produced by a callback, and a bar
 * chart's centres with per-series heights.
 */
#include "core/export/statsheet.h"

#include "core/numtext.h"

namespace tessavo {

void GridToSheet(int rows, int cols, const std::function<std::string(int row, int col)>& text, TSheetCells& sheet) {
  // Checked before the loop, so an oversized grid writes no cell; zero or negative sizes write
  // nothing.
  if (rows > kSheetMaxRows || cols > kSheetMaxCols)
    throw TessavoError("A grid of " + std::to_string(rows) + " rows and " + std::to_string(cols) +
                       " columns does not fit on one sheet.");
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) sheet.Set(r + 1, c + 1, text(r, c));
}

void BarsToSheet(const TBarChart& chart, TSheetCells& sheet) {
  for (std::size_t b = 0; b < chart.Centres.size(); ++b) {
    const int row = static_cast<int>(b) + 1;
    sheet.Set(row, 1, FormatGeneral(chart.Centres[b]));
    // A series shorter than the bar list leaves its cells in the later rows unset.
    for (std::size_t s = 0; s < chart.Heights.size(); ++s)
      if (b < chart.Heights[s].size()) sheet.Set(row, static_cast<int>(s) + 2, FormatGeneral(chart.Heights[s][b]));
  }
}

}  // namespace tessavo
