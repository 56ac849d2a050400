// The spreadsheet sink of the exports: cells are collected, then written as
// a workbook (.xlsx, one worksheet) to a new file in the temporary folder
// and opened with the desktop's default application for that kind of file.
// The table window writes its whole grid through it; the statistics and
// object analysis windows write their result tables.
//
// Usage: create, SetCell once per cell (rows and columns from 1), Show. An
// object kept for later exports shows all its cells again in a new file.
// Opening goes through a TDocumentOpener (QDesktopServices unless a test
// installed another one). Main thread only.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "core/export/sheetfile.h"

namespace tessavo {

class TDocumentOpener {
public:
  virtual ~TDocumentOpener() = default;
  // Opens the file with the application the desktop gives its kind; false
  // when none could be started.
  virtual bool Open(const QString& fileName) = 0;
};

// The opener every export asks; SetDocumentOpener(nullptr) puts the
// desktop's back.
TDocumentOpener& DocumentOpener();
// The desktop's opener (what DocumentOpener gives when no other is set): false
// when xdg-open reports that no application took the file.
std::unique_ptr<TDocumentOpener> MakeDesktopOpener();
void SetDocumentOpener(std::unique_ptr<TDocumentOpener> opener);

class TXLApplication {
public:
  // The sheet's cell at Row (down) and Col (across), both from 1, := Value.
  // Texts that are plain numbers go onto the sheet as numbers
  // (core/export/sheetfile.h). Throws TessavoError outside the sheet.
  void SetCell(int row, int col, std::string_view value) { cells_.Set(row, col, value); }
  const TSheetCells& Cells() const { return cells_; }
  // The cells, for writers that fill many at once (core/export/statsheet.h).
  TSheetCells& Sheet() { return cells_; }

  // Writes the workbook to a new file and opens it; returns the file's name.
  // Throws TessavoError when the file cannot be written, or when no
  // application opens it: the message then names the file, which stays
  // for the user.
  QString Show();

private:
  TSheetCells cells_;
};

}  // namespace tessavo
