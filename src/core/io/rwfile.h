// Keyword text files: the one reader and writer of the grammar in which the
// program stores presets, tables, data sets, maps and projects.
//
// A file is divided into sections, each starting at a header line whose first
// character is "#" (the writers write "# " and the key). Values are tokens:
// a run of word characters, or a quoted string (the text between two double
// quotes, blanks and line breaks included; there is no escape for a quote).
//
// Word characters: ( ) * + , - . / the digits = @ the Latin letters \ _ and
// every letter outside ASCII (Cyrillic, Latin with diacritics, Greek, ...),
// together with combining accents. Every other character separates tokens:
// blanks, tabs, line ends, # ; : ' ! ? $ % & [ ] < > ^ { } | ~ ` " (outside a
// quoted string) and the non-letters outside ASCII (no-break space, dashes,
// typographic quotes, the numero sign, ...). So 1e-4, -3.5E+02, 1,5 and a/b
// are single tokens.
//
// Reading: the whole file is read into memory once (UTF-8, or Windows-1251
// when it is not valid UTF-8; CR LF or LF line ends) and its header lines are
// indexed in one pass. FindSection positions the reader after a header; from
// then on every read stops at the next header line as at the end of the file:
// tokens come back empty, ReadInteger and ReadNumber give 0, ReadLine gives an
// empty line, and the header is not consumed, so a short section never takes
// the values of the next one. A matrix that its section (or the file) cannot
// fill throws TessavoError. Before the first FindSection (files without
// sections) only the end of the file stops the reads.
//
// Writing: OpenWrite starts an empty text in memory; Close writes it with CR
// LF line ends through a temporary file that replaces the target only when
// everything is on disk. A writer destroyed without Close writes nothing, so a
// save that fails half-way never destroys the previous file.
//
// Errors (a file that cannot be read or written, a count that cannot be
// right, a value that must be a number and is not) throw TessavoError. One
// TRWFile is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

// Keywords and placeholder words of keyword files compared without regard to
// the letter case of A-Z (other characters must be equal).
bool SameKeyword(std::string_view a, std::string_view b);

// The line after the section Key among the first lines of a keyword file
// (its head, up to 64 KiB in whole lines, decoded like the whole file), with
// blanks around it dropped; "" when the head has no such section. For the
// names at the top of data and map files, read without loading the whole
// file. Throws TessavoError when the file cannot be read.
std::string HeadSectionLine(const std::string& path, std::string_view key);

class TRWFile {
public:
  TRWFile() = default;
  TRWFile(const TRWFile&) = delete;
  TRWFile& operator=(const TRWFile&) = delete;
  ~TRWFile() = default;  // an unclosed writer writes nothing

  // ---- reading ----

  // Reads the whole file; throws TessavoError when it cannot be read.
  void OpenRead(const std::string& path);
  // Reads from a text already in memory (UTF-8), as OpenRead would.
  void OpenReadText(std::string text);

  // Rewinds and finds a header line for the key: the first header that reads
  // exactly "# " + key (trailing blanks ignored) or, when there is none, the
  // first header from the top that contains the key anywhere (case-sensitive).
  // On success the reader stands at the start of the line after the header;
  // otherwise at the end of the file.
  bool FindSection(std::string_view key);
  // FindSection for files whose sections come in writing order and whose keys
  // may repeat or contain one another: the first header after the current
  // position that reads exactly "# " + key (trailing blanks ignored); when
  // there is none, FindSection(key).
  bool FindNextSection(std::string_view key);

  // The next token from the current position; false (and an empty token) at
  // the end of the file or of the current section. A quoted empty string is a
  // token: true with an empty text.
  bool ReadToken(std::string& token);
  std::string ReadToken();

  // Skips separators; true when the end of the file or of the current
  // section comes next (no token is left to read).
  bool AtSectionEnd();

  // One integer or one number read directly: blanks and line breaks are
  // skipped, then the text up to the next blank or line break must be a
  // decimal integer (number with "." as separator); otherwise TessavoError.
  // At the end of the file or of the current section the value is 0.
  std::int32_t ReadInteger();
  double ReadNumber();
  // The rest of the current line without its line end (a trailing CR is
  // dropped); the reader moves to the start of the next line. Empty at the
  // end of the file or at the next header.
  std::string ReadLine();
  // ReadLine, discarding the text.
  void SkipLine();
  bool Eof() const { return pos_ >= text_.size(); }
  // Whether the text read holds nothing but blanks and line breaks (an
  // empty file too).
  bool Blank() const;
  // Bytes of text after the current position.
  std::size_t RemainingBytes() const { return pos_ < text_.size() ? text_.size() - pos_ : 0; }

  // Matrices of rows x cols cells, read row by row, one token a cell; line
  // breaks do not matter. Columns first, then rows, as everywhere in the
  // program; the result has `rows` rows of `cols` cells. Throws TessavoError
  // for a negative size, or when the section or file ends before every cell
  // is read (the cells read so far stay in the result).
  //
  // String cells: an unquoted "@" or "NAN" (any letter case) is the empty
  // string; a quoted token is always its own text.
  void ReadStringMatrix(int cols, int rows, TArray2S& m);
  // ReadStringMatrix for large matrices that are read once: every cell goes
  // to `cell` in order, row by row, instead of into a matrix, and the memory
  // of the text read so far is given back to the system while the reading
  // goes on. The reader is closed afterwards, also when it throws (the cells
  // read so far have been delivered then).
  void ReadStringMatrixOnce(int cols, int rows, const std::function<void(std::string_view)>& cell);
  // Number cells: "Nan" (exactly this case) and "@" are missing values;
  // another token is a decimal number with "." as separator, or 0.0 when it
  // does not convert.
  void ReadFloatMatrix(int cols, int rows, TArray2D& m);
  // Integer cells: "Nan" and "@" are 0; a token that is not a decimal integer
  // in the 32-bit range is 0.
  void ReadIntMatrix(int cols, int rows, TArray2I& m);

  // The tokens of a string by the same rules, in order; empty tokens (a
  // quoted empty string) are left out.
  static TArray1S SplitLine(std::string_view line);

  // The key of the section found last ("" before any); for messages.
  const std::string& SectionKey() const { return sectionKey_; }

  // ---- writing ----

  // Starts an empty text; the file is created or replaced on Close.
  void OpenWrite(const std::string& path);
  // Appends text; WriteLine then ends the line with CR LF.
  void Write(std::string_view text);
  void WriteLine(std::string_view line = {});
  // Writes "# " + key as a line.
  void WriteHeader(std::string_view key);
  // One line per row, every cell followed by one blank: strings as TokenText,
  // numbers as NumberText (decimals < 0) or fixed with `decimals` decimals,
  // padded to `width` (missing values as "Nan" padded alike), integers padded
  // to `width`.
  void WriteStringMatrix(const TArray2S& m);
  void WriteFloatMatrix(const TArray2D& m, int decimals = -1, int width = 0);
  void WriteIntMatrix(const TArray2I& m, int width = 0);
  // Writes `rows` lines: Row(r, out) appends the text of line r (without its
  // line end) to out. Blocks of rows are formatted on all cores and written
  // in row order, so Row must only read shared state.
  void WriteRows(std::size_t rows, const std::function<void(std::size_t, std::string&)>& row);

  // Writer: hands over the text written so far (CR LF line ends) and closes
  // without writing any file.
  std::string TakeText();

  // Reader: forgets the text. Writer: writes the file (throws TessavoError
  // when it cannot; the previous file is then untouched). Closing a closed
  // TRWFile does nothing.
  void Close();
  bool IsOpen() const { return mode_ != Mode::Closed; }

  // ---- texts for writers ----

  // The token as written so that it reads back as this one token: bare when
  // it is a plain run of word characters other than "@" and "NAN" in any
  // case, otherwise in double quotes. A double quote inside the text cannot be
  // written in a keyword file and becomes an apostrophe; line breaks become
  // blanks, so that no line of the file written inside a quoted text can
  // pass for a section header.
  static std::string TokenText(std::string_view s);
  // A text written as a whole line (a name read back with ReadLine): line
  // breaks become blanks, and a text that starts with "#" gets a blank before
  // it, so that it cannot pass for a section header.
  static std::string LineText(std::string_view s);
  // The general 15-digit form; a missing or non-finite value is "Nan".
  static std::string NumberText(double x);
  // Fixed form with `decimals` decimals (the general form when decimals < 0)
  // padded on the left to `width`; a missing or non-finite value is "Nan"
  // padded alike.
  static std::string NumberText(double x, int decimals, int width);
  // The text padded on the left with blanks to `width` characters (UTF-8
  // characters, not bytes); longer texts come back whole.
  static std::string RightAlign(std::string_view s, int width);
  // True when the character starting at s[i] is a word character; `len`
  // receives its length in bytes.
  static bool IsWordCharAt(std::string_view s, std::size_t i, std::size_t& len);

private:
  enum class Mode { Closed, Read, Write };
  struct Header {
    std::size_t next;       // start of the line after the header
    std::string_view line;  // the header line without its line end
  };

  void IndexHeaders();
  bool AtHeader(std::size_t p) const;
  bool SkipSeparators();
  bool NextToken(std::string_view& tok, bool& quoted);
  bool SkipBlanksForValue();
  std::string_view ValueText();
  template <class T, class Parse>
  T ReadValue(Parse parse, const char* what);
  template <class Matrix, class Cell>
  void ReadMatrix(int cols, int rows, Matrix& m, Cell cell);
  template <class Matrix, class Cell>
  void WriteMatrix(const Matrix& m, Cell cell);
  void CheckShape(int cols, int rows) const;
  [[noreturn]] void ShortSection(long long done, long long total) const;

  Mode mode_ = Mode::Closed;
  std::string path_;
  std::string text_;  // reader: the file's text; writer: the text written so far
  std::size_t pos_ = 0;
  bool sectioned_ = false;
  std::string sectionKey_;
  std::vector<Header> headers_;
  // "# key" -> every header that reads so, in file order
  std::unordered_map<std::string_view, std::vector<std::size_t>> exact_;
  std::string scratch_;
};

}  // namespace tessavo
