// Reading Paradox (.db) and dBase (.dbf) tables into text cells.
//
// A database table is read once, whole, into field names, field type codes
// and one text per cell; the file is closed before the reader returns. Texts
// come back as UTF-8, converted from the table's code page. Cell texts follow
// one convention whatever the source:
//   - a NULL or blank value is the empty string;
//   - numbers use "." as decimal separator (floats with up to 15 significant
//     digits, integers in decimal);
//   - dates are one token, "YYYY-MM-DD"; times "HH:MM:SS"; date-times
//     "YYYY-MM-DD HH:MM:SS";
//   - Booleans are "True" or "False";
//   - binary fields (BLOb, graphic, OLE, bytes) give empty cells.
// Deleted dBase records are skipped. Failures throw TessavoError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

// One type code per field, one byte each.
using TArray1T = std::vector<std::uint8_t>;

// Field type codes, in the numbering that tables keep in FieldTypes.
enum TFieldTypeCode : std::uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
};

// Whether a field of type Code holds numbers a data set can be built from:
// small integer, integer, word, float or currency.
inline bool IsNumericFieldType(int code) {
  return code == ftSmallint || code == ftInteger || code == ftWord || code == ftFloat || code == ftCurrency;
}

// The whole content of a database table.
struct TDbTableContents {
  TArray1S FieldNames;
  TArray1T FieldTypes;
  TArray2S Cells;  // [record][field]
};

// Reads a Paradox table, or a dBase table when the file name ends in ".dbf"
// (letter case ignored). Throws TessavoError when the file is missing, is not
// a table of that kind, or cannot be read.
TDbTableContents ReadDatabaseTable(const std::string& path);

TDbTableContents ReadParadoxTable(const std::string& path);
TDbTableContents ReadDBaseTable(const std::string& path);

// Bytes in the given code page ("CP866", "1251", "UTF-8", "LDID/201", ...)
// as UTF-8. An empty or unknown code page, or bytes that do not convert, are
// taken as UTF-8 when valid and as Windows-1251 otherwise.
std::string CodePageToUtf8(const std::string& bytes, const std::string& codePage);

}  // namespace tessavo
