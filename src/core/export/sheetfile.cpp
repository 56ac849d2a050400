/*
 * Turns collected cell texts into an .xlsx workbook through libxlsxwriter. ClassifySheetText
 * decides per text whether it goes down as a number with a format that shows it as written, as
 * text, or not at all, and EscapeForSheet protects literal escape runs in texts. TSheetCells holds
 * the texts by row and column; WriteSheetFile walks them row by row into a temporary workbook
 * beside the target, renamed over the target only after the workbook closes without error.
 */
#include "core/export/sheetfile.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <unistd.h>

#include "core/comtypes.h"
#include "core/numtext.h"

namespace tessavo {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Significant digits of a digit string made of the integer and fraction
// digits (leading zeros do not count; zero itself has one).
std::size_t Significant(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  // Example: "00120" counts 3 and "000" counts 1; trailing zeros count, so "1.50" (digits "150")
  // counts 3.
  return i == digits.size() ? 1 : digits.size() - i;
}

// The first `chars` characters of a UTF-8 text.
std::string_view CutChars(std::string_view s, std::size_t chars) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A byte not of the form 10xxxxxx starts a character; the cut falls before the start of
    // character number chars, so a multibyte character is never split.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == chars) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

constexpr std::size_t kMaxTextChars = 32767;

bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The sheet reads "_xHHHH_" as the character HHHH, so a text that holds
// such a run literally gets its "_" written as "_x005F_".
void EscapeForSheet(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs seven characters from i: "_x0041_" becomes "_x005F_x0041_", the rest being copied as
    // is on the following steps.
    if (text[i] == '_' && i + 6 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && Hex(text[i + 2]) &&
        Hex(text[i + 3]) && Hex(text[i + 4]) && Hex(text[i + 5]) && text[i + 6] == '_') {
      out += "_x005F_";
      continue;
    }
    out.push_back(text[i]);
  }
}
constexpr std::size_t kMaxDigits = 15;

}  // namespace

TSheetValue ClassifySheetText(std::string_view text) {
  TSheetValue out;
  const std::string_view t = TrimBlanks(text);
  if (t.empty()) return out;
  out.Type = TSheetValue::Text;
  // Chars is set before the number test, so every early return below yields Text; it cuts the
  // untrimmed text, blanks included.
  out.Chars = CutChars(text, kMaxTextChars);

  // -?digits(.digits)?([eE][+-]digits)?
  std::size_t i = 0;
  // Only "-" is taken as a sign, so "+5" stays text.
  const bool negative = t[0] == '-';
  if (negative) ++i;
  const std::size_t intStart = i;
  while (i < t.size() && Digit(t[i])) ++i;
  const std::string_view intDigits = t.substr(intStart, i - intStart);
  if (intDigits.empty()) return out;
  std::string_view fracDigits;
  if (i < t.size() && t[i] == '.') {
    const std::size_t f = ++i;
    while (i < t.size() && Digit(t[i])) ++i;
    fracDigits = t.substr(f, i - f);
    if (fracDigits.empty()) return out;
  }
  char e = 0, expSign = 0;
  std::string_view expDigits;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    e = t[i++];
    // The exponent needs a sign and one to four digits: "1e5" and "1E+00001" stay text.
    if (i >= t.size() || (t[i] != '+' && t[i] != '-')) return out;
    expSign = t[i++];
    const std::size_t x = i;
    while (i < t.size() && Digit(t[i])) ++i;
    expDigits = t.substr(x, i - x);
    if (expDigits.empty() || expDigits.size() > 4) return out;
  }
  if (i != t.size()) return out;

  const std::string digits = std::string(intDigits) + std::string(fracDigits);
  // With more significant digits than kMaxDigits the sheet would not show the number as written,
  // so the text stays text.
  if (Significant(digits) > kMaxDigits) return out;
  const std::optional<double> v = ParseDouble(t);
  if (!v || !std::isfinite(*v)) return out;
  if (negative && *v == 0) return out;  // a sheet shows -0 as 0

  std::string format;
  if (e == 0) {
    // Leading zeros ("007") would not come back.
    if (intDigits.size() > 1 && intDigits[0] == '0') return out;
    format = "0";
  } else {
    // One mantissa digit, not 0 unless the number is 0; a sheet shows the
    // exponent with its sign, so "E-0" of zero would come back as "E+0".
    if (intDigits.size() != 1) return out;
    const bool zero = *v == 0;
    if (intDigits[0] == '0' && !zero) return out;
    if (expSign == '-' && expDigits.find_first_not_of('0') == std::string_view::npos) return out;
    if (zero && expDigits.find_first_not_of('0') != std::string_view::npos) return out;
    format = "0";
  }
  // Example: "1.50E-0003" gives "0.00E+0000", one zero per written fraction and exponent digit,
  // with "E" or "e" as written.
  if (!fracDigits.empty()) format += "." + std::string(fracDigits.size(), '0');
  if (e != 0) format += std::string(1, e) + "+" + std::string(expDigits.size(), '0');
  out.Type = TSheetValue::Number;
  out.Value = *v;
  out.Format = std::move(format);
  // A number carries no text.
  out.Chars = {};
  return out;
}

void TSheetCells::Set(int row, int col, std::string_view text) {
  // Row and column are checked before anything grows, so a failing call leaves the cells
  // unchanged.
  if (row < 1 || col < 1 || row > kSheetMaxRows || col > kSheetMaxCols)
    throw TessavoError("Cell (" + std::to_string(row) + ", " + std::to_string(col) +
                       ") lies outside a worksheet of 1048576 rows and 16384 columns");
  const std::size_t r = static_cast<std::size_t>(row - 1), c = static_cast<std::size_t>(col - 1);
  // Rows grow to hold row r, then row r grows to column c; rows in between stay empty.
  if (r >= cells_.size()) cells_.resize(r + 1);
  if (c >= cells_.RowSize(r)) cells_.ResizeRow(r, c + 1);
  cells_.SetCell(r, c, text);
}

std::string_view TSheetCells::Get(int row, int col) const {
  // Rows past the last set one read as empty.
  if (row < 1 || col < 1 || static_cast<std::size_t>(row) > cells_.size()) return {};
  return cells_.Cell(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(col - 1));
}

namespace {

// Closes an unfinished workbook without writing it.
struct TWorkbookGuard {
  // Non-null only while the workbook is being filled; WriteSheetFile clears it before closing.
  lxw_workbook* Book = nullptr;
  std::string Path;
  ~TWorkbookGuard() {
    if (Book != nullptr) {
      // workbook_close writes the file; freeing alone leaves none behind.
      lxw_workbook_free(Book);
      std::remove(Path.c_str());
    }
  }
};

void Check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw TessavoError(std::string(what) + ": " + lxw_strerror(error));
}

std::string TemporaryBeside(const std::string& path) {
  std::random_device rd;
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Example: "out/a.xlsx" gives "out/.a.xlsx.<process id>.<random number>.tmp" in the same
  // directory; only "/" separates directories here.
  return dir + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(rd()) + ".tmp";
}

}  // namespace

void WriteSheetFile(const std::string& path, const TSheetCells& cells) {
  const std::string tmp = TemporaryBeside(path);
  lxw_workbook_options options{};
  // In this mode rows must be written in ascending order, which the row-by-row loop below keeps.
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  // Zip64 is switched on once the texts exceed 1 GiB (1 << 30 bytes).
  options.use_zip64 = cells.TextBytes() > (std::size_t{1} << 30) ? LXW_TRUE : LXW_FALSE;
  TWorkbookGuard guard;
  guard.Path = tmp;
  guard.Book = workbook_new_opt(tmp.c_str(), &options);
  if (guard.Book == nullptr) throw TessavoError("Cannot create the workbook " + path);
  lxw_worksheet* sheet = workbook_add_worksheet(guard.Book, nullptr);
  if (sheet == nullptr) throw TessavoError("Cannot add a worksheet to " + path);

  std::map<std::string, lxw_format*> formats;
  // One format per distinct format string: "0.00" met twice is added to the workbook once.
  auto formatOf = [&](const std::string& f) {
    auto it = formats.find(f);
    if (it != formats.end()) return it->second;
    lxw_format* fmt = workbook_add_format(guard.Book);
    format_set_num_format(fmt, f.c_str());
    formats.emplace(f, fmt);
    return fmt;
  };
  // Reused by every text cell to hold its escaped copy.
  std::string text;
  for (int r = 1; r <= cells.Rows(); ++r)
    for (int c = 1; c <= cells.Cols(r); ++c) {
      // Empty and all-blank texts classify as Empty and write nothing.
      const TSheetValue v = ClassifySheetText(cells.Get(r, c));
      const auto row = static_cast<lxw_row_t>(r - 1);
      const auto col = static_cast<lxw_col_t>(c - 1);
      if (v.Type == TSheetValue::Number) {
        Check(worksheet_write_number(sheet, row, col, v.Value, formatOf(v.Format)), "Cannot write a number");
      } else if (v.Type == TSheetValue::Text) {
        EscapeForSheet(v.Chars, text);
        Check(worksheet_write_string(sheet, row, col, text.c_str(), nullptr), "Cannot write a text");
      }
    }
  lxw_workbook* book = guard.Book;
  // The guard lets go first, since workbook_close frees the workbook whether or not it succeeds
  // and the guard must not free it again.
  guard.Book = nullptr;
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    std::remove(tmp.c_str());
    Check(closed, ("Cannot write " + path).c_str());
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // errno is saved before remove can change it.
    const int err = errno;
    std::remove(tmp.c_str());
    throw TessavoError("Cannot write " + path + ": " + std::strerror(err));
  }
}

}  // namespace tessavo
