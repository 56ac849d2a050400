// The selected records of a map written as text: one line per label field of
// every selected record.
#include <string>

#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/model/map.h"

namespace tessavo {

// Selected records whose index lies outside RecordRows, or whose row lies outside the table, are
// skipped without a line, so a stale selection shortens the output instead of failing.
void TMap::WriteSelectedToFile(const std::string& FileName) const {
  std::string text;
  const TEDataSet* table = Data != nullptr ? Data->Table : nullptr;
  if (table != nullptr) {
    const std::size_t rows = table->Cells.size();
    for (std::int32_t r : Data->SelRecords) {
      if (r < 0 || static_cast<std::size_t>(r) >= Data->RecordRows.size()) continue;
      const std::int32_t row = Data->RecordRows[static_cast<std::size_t>(r)];
      if (row < 0 || static_cast<std::size_t>(row) >= rows) continue;
      const auto cells = table->Cells[static_cast<std::size_t>(row)];
      for (std::int32_t f : LabelFields) {
        if (f < 0 || static_cast<std::size_t>(f) >= cells.size()) continue;
        // A label field past the end of FieldTypes is passed to CellLineText as type 0.
        const std::uint8_t type =
            static_cast<std::size_t>(f) < table->FieldTypes.size() ? table->FieldTypes[static_cast<std::size_t>(f)] : 0;
        AppendLine(text, CellLineText(type, cells[static_cast<std::size_t>(f)].view()));
      }
    }
  }
  // Without a data set or a table the text stays empty, and the file is still written, empty.
  WriteFileAtomic(FileName, text);
}

}  // namespace tessavo
