// Tables: the in-memory record store (rows are records, columns are typed
// fields, every cell is text) with one point mark per row, and its files:
// the keyword table file (.tvt, read and written), the plain data file (.dat,
// read) and database tables (.db, .dbf, read through dbtables.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/comtypes.h"
#include "core/io/cells.h"
#include "core/io/dbtables.h"
#include "core/serial.h"

namespace tessavo {

// The mark of one table row: eight integers, kept in TEDataSet::Marks as a
// TArray1I of kPointMarkSize entries in this order.
struct TPointMark {
  enum Entry : int {
    Marked = 0,       // 1 when the record takes part in data sets built from the table
    Shape = 1,        // marker polygon, 0..6
    Size = 2,         // marker size
    FillColor = 3,    // 0x00BBGGRR
    BorderColor = 4,  // 0x00BBGGRR
    FillOn = 5,       // 1 or 0
    BorderOn = 6,     // 1 or 0
    TimeSeries = 7,   // member of the time series, 1 or 0
  };
  static constexpr int kSize = 8;
  static constexpr std::int32_t kDefaultColor = 0x800000;  // dark blue

  // The mark every row gets when a table is loaded: marked, shape 1, size 4,
  // dark-blue fill and border, fill on, border off, not in the time series.
  static TArray1I Default() { return {1, 1, 4, kDefaultColor, kDefaultColor, 1, 0, 0}; }
};

// Source kinds of TEDataSet::LoadFromFile.
enum TTableSourceKind : int {
  tkDatabase = 0,   // Paradox or dBase table
  tkTableFile = 1,  // keyword table file (.tvt)
  tkDataFile = 2,   // plain data file (.dat)
};

class TEDataSet : public TSerialObject {
public:
  std::string FileName;  // the path the table was loaded from
  std::string Name;      // bare file name of the source followed by ".tvt"
  int Kind = tkTableFile;
  int RowCount = 0;
  int FieldCount = 0;
  TArray1S FieldNames;  // FieldCount entries
  TArray1T FieldTypes;  // FieldCount type codes (TFieldTypeCode)
  TArray1I ColWidths;   // FieldCount display widths in characters
  TTableCells Cells;    // [row][field]; an empty string is an empty cell
  TArray2I Marks;       // [row][TPointMark::kSize]

  // Reads the table from a file of the given kind. On any failure it throws
  // TessavoError and the table keeps what it held before the call.
  void LoadFromFile(const std::string& fileName, int kind);

  // Writes the keyword table file (through a temporary file, so a failed
  // save leaves the old file); throws TessavoError when it cannot be written.
  // Every cell and field name that would not read back as the same single
  // token is written in double quotes, so the table reads back equal (string
  // cells padded to their column width, as the format has them).
  void SaveToFile(const std::string& fileName) const;

  // Index of the first field whose name equals name without regard to
  // letter case (Latin and Cyrillic), or -1.
  int FieldIndex(std::string_view name) const;

  // The rows, ascending, that satisfy the condition on field Field1 joined
  // with the one on field Field2 (AND when AndFlag, else OR). Fields are
  // found by exact name (the last of equal names; a field that is not there
  // has no cells). Conditions are TCondition values. A term holds when its
  // value is not empty and the trimmed cell compares with it as the field's
  // type says: strings by code points ("cont": the value occurs in the
  // cell), small integers and integers as whole numbers, floats as numbers,
  // dates and date-times as points in time; other types, and "cont" on
  // them, never hold. An empty (blank) cell never holds, and a row whose
  // first cell is empty is never taken. With AND an empty second value
  // asks only for a second cell that is not empty; a row with a cell or
  // value that does not convert where it is compared is not taken. Runs on
  // all cores.
  void FindRows(std::string_view field1, std::string_view field2, std::string_view value1,
                std::string_view value2, int cond1, int cond2, bool andFlag, TArray1I& rows) const;

  // Recomputes ColWidths from the names and cells: the longest cell text of
  // each field, or the name's length plus two when that is longer.
  void ComputeColWidths();
  // Gives every row the default point mark.
  void ResetMarks();
};

// The text of one point-mark entry in the data and colour-and-size files: the
// colours (FillColor, BorderColor) as upper-case hexadecimal digits without
// prefix, at least four of them ("800000", "00FF"; a negative value as its 32
// bits), the other entries in decimal.
std::string PointMarkText(int entry, std::int32_t value);
// The value of such a text; nullopt when it does not convert.
std::optional<std::int32_t> ParsePointMark(int entry, std::string_view text);

// The cell of field type `code` as it stands alone on a line of a text file
// and reads back unchanged: a text field in double quotes as the table file
// has it (a double quote inside becomes an apostrophe, a line break a blank,
// a text that is not UTF-8 its Windows-1251 reading), without padding; any
// other cell as it is stored (a line break again a blank).
std::string CellLineText(std::uint8_t code, std::string_view cell);
// The operators of a field condition, in the order of the selection
// window's condition lists (the empty item first).
enum TCondition : int {
  cnNone = 0,
  cnEqual = 1,         // "="
  cnNotEqual = 2,      // "<>"
  cnLess = 3,          // "<"
  cnGreater = 4,       // ">"
  cnLessEqual = 5,     // "<="
  cnGreaterEqual = 6,  // ">="
  cnContains = 7,      // "cont"
};

// The day number of a date "YYYY-MM-DD" or "DD.MM.YYYY", with an optional
// time "HH:MM" or "HH:MM:SS" after a blank (or "T") as the fraction of the
// day; nullopt for any other text or an impossible date or time.
std::optional<double> ParseDateTime(std::string_view text);

// Texts in the order of the program's sorted lists: letters compared
// without regard to case (Latin and Cyrillic), then code point by code
// point; texts that differ only in case are ordered by their bytes, so that
// equal texts always end up side by side. Negative, 0 or positive.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);

// The text without the blanks and control characters at both ends.
std::string_view TrimText(std::string_view s);

// Number of characters (code points) of a UTF-8 text.
int Utf8Length(std::string_view s);

// The keyword table file of a table, as TEDataSet::SaveToFile writes it
// (CR LF line ends).
std::string TableFileText(const TEDataSet& table);

// The type code of a type word of a table file: "FLOAT" 6, "INTEGER" 3,
// "STRING" 1, "DATE" 9, "BOOLEAN" 5 (exact comparison); 0 for another word.
std::uint8_t TypeCodeOfWord(std::string_view word);
// The type word under which a field of the given type code is written.
const char* TypeWordOfCode(std::uint8_t code);

}  // namespace tessavo
