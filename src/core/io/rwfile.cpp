/*
 * Implements a keyword text file that is read or written as a whole in memory. Reading indexes
 * every line that begins with '#' as a header. FindSection and FindNextSection place the read
 * position after a header, and the token, value and line readers then stop at the next header,
 * which ends the section. A token is either a run of word characters, including non-ASCII letters
 * decoded from UTF-8, or a double-quoted string. The matrix readers cut tokens in order and
 * convert them in parallel. Writing appends to the same buffer, and Close writes it out with
 * WriteFileAtomic.
 */
#include "core/io/rwfile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>

#include <sys/mman.h>
#include <unistd.h>

#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/io/textio.h"

namespace tessavo {

namespace {

// A separator ends a token; a byte of 0x80 or above must be decoded as UTF-8 before it can be
// classed.
enum CharClass : unsigned char { kSep = 0, kWord = 1, kQuote = 2, kHigh = 3 };

// Every byte not listed is a separator, including '#', blanks, control bytes, ':' and ';'.
constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> t{};
  for (int c = 0x80; c < 256; ++c) t[static_cast<size_t>(c)] = kHigh;
  for (char c : std::string_view("()*+,-./=@\\_")) t[static_cast<unsigned char>(c)] = kWord;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = kWord;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = kWord;
  t['"'] = kQuote;
  return t;
}
constexpr std::array<unsigned char, 256> kClass = MakeClasses();

// Letters (and combining accents) outside ASCII count as word characters.
bool IsLetterCodePoint(unsigned cp) {
  // The ranges are sorted and disjoint, so the scan below can stop at the first range lying above
  // cp.
  struct Range {
    unsigned lo, hi;
  };
  static constexpr Range kLetters[] = {
      {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02AF},  // Latin with diacritics, IPA
      {0x0300, 0x036F},                                      // combining accents
      {0x0370, 0x0373}, {0x0376, 0x0377}, {0x037B, 0x037D}, {0x037F, 0x037F},
      {0x0386, 0x0386}, {0x0388, 0x03FF},                    // Greek
      {0x0400, 0x0481}, {0x048A, 0x052F},                    // Cyrillic
      {0x0531, 0x0556}, {0x0561, 0x0587},                    // Armenian
      {0x05D0, 0x05EA}, {0x0620, 0x064A},                    // Hebrew, Arabic
      {0x1E00, 0x1FBC}, {0x1FC2, 0x1FCC}, {0x1FD0, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FFC},
      {0x3041, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3},  // CJK, Hangul
  };
  for (const Range& r : kLetters) {
    if (cp < r.lo) return false;
    if (cp <= r.hi) return true;
  }
  return false;
}

// Decodes the UTF-8 sequence at s[i] (i < s.size()). A byte that does not start
// a valid sequence is taken alone, as a separator.
unsigned DecodeAt(std::string_view s, size_t i, size_t& len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  unsigned cp;
  // The lead byte gives the sequence length and its payload bits. For example, 0xC3 0xA9 gives
  // (0x03 << 6) | 0x29 = 0xE9.
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1Fu;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0Fu;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07u;
  else {
    len = 1;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is also taken as one lone byte.
  if (i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  for (size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  len = n;
  return cp;
}

// Used on header texts so that trailing blanks or a CR do not stop an exact match.
std::string_view TrimRightBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Every control byte counts as a blank, as does the space.
bool IsValueBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// Reads at most the first 64 KiB of the file and looks for the section only there. It returns the
// section's first line trimmed of blanks and tabs, or an empty string when the section is absent
// or that line is blank.
std::string HeadSectionLine(const std::string& path, std::string_view key) {
  constexpr std::size_t kHead = 1 << 16;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TessavoError("The file " + path + " cannot be read.");
  std::string head(kHead, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  // A head cut inside a character would not decode as UTF-8: only whole
  // lines are read.
  if (head.size() == kHead) head.resize(head.rfind('\n') == std::string::npos ? 0 : head.rfind('\n') + 1);
  TRWFile f;
  f.OpenReadText(DecodeText(head));
  if (!f.FindSection(key)) return {};
  std::string line = f.ReadLine();
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// Folds ASCII letters only, so "gtcustom" matches "gtCustom", while non-ASCII bytes must match
// exactly.
bool SameKeyword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// len receives the byte length of the character at i, so callers can step over multi-byte letters.
bool TRWFile::IsWordCharAt(std::string_view s, size_t i, size_t& len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const unsigned char cls = kClass[c];
  if (cls != kHigh) {
    len = 1;
    return cls == kWord;
  }
  return IsLetterCodePoint(DecodeAt(s, i, len));
}

// ---------------------------------------------------------------- reading

void TRWFile::OpenRead(const std::string& path) {
  // path_ is set after OpenReadText, because OpenReadText clears it.
  std::string text = ReadTextFile(path);
  OpenReadText(std::move(text));
  path_ = path;
}

void TRWFile::OpenReadText(std::string text) {
  // Close comes first, so a file still open for writing is written out before its buffer is
  // replaced.
  Close();
  mode_ = Mode::Read;
  path_.clear();
  text_ = std::move(text);
  pos_ = 0;
  sectioned_ = false;
  sectionKey_.clear();
  IndexHeaders();
}

// Each header records the position just after its line and its text without a trailing CR. exact_
// maps the right-trimmed text to header indexes in file order, which FindNextSection's binary
// search relies on. The keys are views into text_, so text_ must not change while the index
// exists.
void TRWFile::IndexHeaders() {
  headers_.clear();
  exact_.clear();
  const std::string_view t(text_);
  size_t start = 0;
  while (start < t.size()) {
    const void* nl = std::memchr(t.data() + start, '\n', t.size() - start);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - t.data()) : t.size();
    if (t[start] == '#') {
      std::string_view line = t.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      headers_.push_back({nl ? end + 1 : t.size(), line});
      exact_[TrimRightBlanks(line)].push_back(headers_.size() - 1);
    }
    start = end + 1;
  }
}

// A header stops reading only after FindSection or FindNextSection; before that, a '#' line is
// read as ordinary separators.
bool TRWFile::AtHeader(size_t p) const {
  return sectioned_ && p < text_.size() && text_[p] == '#' && (p == 0 || text_[p - 1] == '\n');
}

// Tries the exact header "# key" first and takes its first occurrence; otherwise it takes the
// first header whose text contains key anywhere. When nothing is found, the position moves to the
// end, so later reads return nothing. The key is kept for error messages in every case.
bool TRWFile::FindSection(std::string_view key) {
  sectioned_ = true;
  sectionKey_.assign(key);
  std::string exact = "# ";
  exact.append(key);
  auto it = exact_.find(std::string_view(exact));
  if (it != exact_.end()) {
    pos_ = headers_[it->second.front()].next;
    return true;
  }
  for (const Header& h : headers_) {
    if (h.line.find(key) != std::string_view::npos) {
      pos_ = h.next;
      return true;
    }
  }
  pos_ = text_.size();
  return false;
}

bool TRWFile::FindNextSection(std::string_view key) {
  std::string exact = "# ";
  exact.append(key);
  auto it = exact_.find(std::string_view(exact));
  if (it != exact_.end()) {
    const std::vector<size_t>& at = it->second;
    // Picks the first exact header whose next position lies beyond pos_. With occurrences whose
    // next positions are 100 and 500 and pos_ at 300, the one at 500 is chosen.
    const auto after = std::upper_bound(at.begin(), at.end(), pos_,
                                        [this](size_t p, size_t h) { return p < headers_[h].next; });
    if (after != at.end()) {
      sectioned_ = true;
      sectionKey_.assign(key);
      pos_ = headers_[*after].next;
      return true;
    }
  }
  // With no later exact match, it falls back to FindSection, which may go back to the first match.
  return FindSection(key);
}

// Moves to the next word character or double quote; false at the end of the
// file or (after FindSection) at the next header line.
bool TRWFile::SkipSeparators() {
  const std::string_view t(text_);
  const size_t n = t.size();
  while (pos_ < n) {
    const unsigned char c = static_cast<unsigned char>(t[pos_]);
    const unsigned char cls = kClass[c];
    if (cls == kWord || cls == kQuote) return true;
    if (cls == kHigh) {
      size_t len;
      if (IsLetterCodePoint(DecodeAt(t, pos_, len))) return true;
      pos_ += len;
      continue;
    }
    // Only a '#' at the start of a line, in sectioned reading, ends the scan.
    if (c == '#' && AtHeader(pos_)) return false;
    ++pos_;
  }
  return false;
}

// A quoted token runs to the next double quote, across line breaks and headers; an unclosed quote
// runs to the end. The view returned points into text_, or into scratch_, which the next quoted
// token containing a CR overwrites.
bool TRWFile::NextToken(std::string_view& tok, bool& quoted) {
  tok = {};
  quoted = false;
  if (mode_ != Mode::Read || !SkipSeparators()) return false;
  const std::string_view t(text_);
  const size_t n = t.size();
  if (t[pos_] == '"') {
    quoted = true;
    const size_t start = pos_ + 1;
    const size_t end = t.find('"', start);
    const size_t stop = end == std::string_view::npos ? n : end;
    tok = t.substr(start, stop - start);
    pos_ = end == std::string_view::npos ? n : end + 1;
    if (tok.find('\r') != std::string_view::npos) {
      // Line breaks inside a quoted string read the same from CR LF and LF files.
      scratch_.clear();
      for (size_t i = 0; i < tok.size(); ++i)
        if (!(tok[i] == '\r' && i + 1 < tok.size() && tok[i + 1] == '\n')) scratch_.push_back(tok[i]);
      tok = scratch_;
    }
    return true;
  }
  const size_t start = pos_;
  // len keeps the length of the last decoded character, so a non-letter multi-byte character that
  // ends a word is consumed whole below.
  size_t len = 1;
  while (pos_ < n) {
    const unsigned char cls = kClass[static_cast<unsigned char>(t[pos_])];
    if (cls == kWord) {
      ++pos_;
      continue;
    }
    if (cls == kHigh && IsLetterCodePoint(DecodeAt(t, pos_, len))) {
      pos_ += len;
      continue;
    }
    break;
  }
  tok = t.substr(start, pos_ - start);
  // The separator after a word is consumed with it (a CR LF line end whole).
  if (pos_ < n) {
    const unsigned char c = static_cast<unsigned char>(t[pos_]);
    if (c == '\r' && pos_ + 1 < n && t[pos_ + 1] == '\n') pos_ += 2;
    else if (kClass[c] == kHigh) pos_ += len;
    else ++pos_;
  }
  return true;
}

// Quoted and bare tokens come back alike, without the quotes; the result is false at the section
// end.
bool TRWFile::ReadToken(std::string& token) {
  std::string_view tok;
  bool quoted;
  const bool got = NextToken(tok, quoted);
  token.assign(tok);
  return got;
}

std::string TRWFile::ReadToken() {
  std::string s;
  ReadToken(s);
  return s;
}

bool TRWFile::Blank() const {
  return std::all_of(text_.begin(), text_.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Also moves the position to the start of the next token.
bool TRWFile::AtSectionEnd() { return mode_ != Mode::Read || !SkipSeparators(); }

// Skips blanks and line breaks before a directly read value; false at the end
// of the file or at the next header.
bool TRWFile::SkipBlanksForValue() {
  if (mode_ != Mode::Read) return false;
  while (pos_ < text_.size() && IsValueBlank(text_[pos_])) ++pos_;
  return pos_ < text_.size() && !AtHeader(pos_);
}

// A value runs to the next blank or control byte, so "12;" is handed to the parser whole and
// quotes are not treated specially.
std::string_view TRWFile::ValueText() {
  const size_t start = pos_;
  while (pos_ < text_.size() && !IsValueBlank(text_[pos_])) ++pos_;
  return std::string_view(text_).substr(start, pos_ - start);
}

template <class T, class Parse>
T TRWFile::ReadValue(Parse parse, const char* what) {
  // At the section end or the end of the text, the result is T{}, which is zero, and no error is
  // raised.
  if (!SkipBlanksForValue()) return T{};
  const std::string_view s = ValueText();
  const auto v = parse(s);
  if (!v) {
    throw TessavoError((sectionKey_.empty() ? std::string() : "Section " + sectionKey_ + ": ") + "\"" +
                       std::string(s) + "\" is not " + what);
  }
  return *v;
}

std::int32_t TRWFile::ReadInteger() { return ReadValue<std::int32_t>(ParseInt32, "an integer"); }

double TRWFile::ReadNumber() { return ReadValue<double>(ParseDouble, "a number"); }

// Returns the rest of the current line without its LF or CR LF, or an empty string at a header or
// the end.
std::string TRWFile::ReadLine() {
  if (mode_ != Mode::Read || pos_ >= text_.size() || AtHeader(pos_)) return {};
  const std::string_view t(text_);
  size_t end = t.find('\n', pos_);
  const size_t next = end == std::string_view::npos ? t.size() : end + 1;
  if (end == std::string_view::npos) end = t.size();
  size_t stop = end;
  if (stop > pos_ && t[stop - 1] == '\r') --stop;
  std::string line(t.substr(pos_, stop - pos_));
  pos_ = next;
  return line;
}

void TRWFile::SkipLine() { (void)ReadLine(); }

// The +1 allows for the last cell, which needs no separator. With 9 characters left, at most (9 +
// 1) / 2 = 5 cells fit, so a 3 x 2 matrix is refused before any memory is allocated.
void TRWFile::CheckShape(int cols, int rows) const {
  if (cols < 0 || rows < 0)
    throw TessavoError("Section " + sectionKey_ + ": negative matrix size " + std::to_string(cols) + " x " +
                       std::to_string(rows));
  // Every cell takes at least one character and a separator, every row of a
  // matrix without columns at least a line end: larger counts cannot be met.
  const long long remaining = static_cast<long long>(text_.size() - std::min(pos_, text_.size()));
  const long long cells = static_cast<long long>(cols) * rows;
  if (cells > (remaining + 1) / 2 || (cols == 0 && rows > static_cast<long long>(text_.size()) + 1))
    ShortSection(0, cells);
}

void TRWFile::ShortSection(long long done, long long total) const {
  const std::string where = sectionKey_.empty() ? std::string("The file") : "Section " + sectionKey_;
  throw TessavoError(where + " ends after " + std::to_string(done) + " of " + std::to_string(total) + " values");
}

// Tokens are cut sequentially, a block at a time, and the block's cells are
// converted on all cores; each cell is converted alone, so the result is that
// of a serial loop.
template <class Matrix, class Cell>
void TRWFile::ReadMatrix(int cols, int rows, Matrix& m, Cell cell) {
  CheckShape(cols, rows);
  // No row is built for a matrix without rows, whatever its column count.
  if (rows == 0) {
    m.clear();
    return;
  }
  // Every row gets its full column count up front, so each cell has a fixed place for the parallel
  // conversion.
  m.assign(static_cast<size_t>(rows), typename Matrix::value_type(static_cast<size_t>(cols)));
  const long long total = static_cast<long long>(rows) * cols;
  // Up to 262144 tokens are held as views at a time, which bounds the memory used beyond the
  // matrix itself.
  constexpr long long kBlock = 1 << 18;
  struct Token {
    std::string_view text;
    bool quoted;
  };
  std::vector<Token> block;
  block.reserve(static_cast<size_t>(std::min(total, kBlock)));
  // A deque keeps the earlier copies in place as new ones are added, so the views in block stay
  // valid.
  std::deque<std::string> owned;  // quoted tokens rewritten in scratch_
  // Token at goes to row at / cols, column at % cols; with cols 3, token 7 lands in row 2, column
  // 1.
  auto convert = [&](long long first) {
    ParallelFor(
        block.size(),
        [&](size_t b, size_t e) {
          for (size_t k = b; k < e; ++k) {
            const long long at = first + static_cast<long long>(k);
            cell(block[k].text, block[k].quoted, m[static_cast<size_t>(at / cols)][static_cast<size_t>(at % cols)]);
          }
        },
        4096);
  };
  for (long long done = 0; done < total;) {
    block.clear();
    owned.clear();
    const long long take = std::min(total - done, kBlock);
    std::string_view tok;
    bool quoted;
    for (long long k = 0; k < take; ++k) {
      if (!NextToken(tok, quoted)) {
        convert(done);  // the cells read so far stay
        ShortSection(done + k, total);
      }
      // A view into scratch_ is copied out, because the next quoted token with a CR would
      // overwrite it.
      if (!scratch_.empty() && tok.data() == scratch_.data()) tok = owned.emplace_back(tok);
      block.push_back({tok, quoted});
    }
    convert(done);
    done += take;
  }
}

void TRWFile::ReadStringMatrix(int cols, int rows, TArray2S& m) {
  ReadMatrix(cols, rows, m, [](std::string_view tok, bool quoted, std::string& out) {
    // An unquoted @ or NAN, in any case, leaves the cell empty; quoted, the same texts are kept as
    // text.
    if (quoted || (tok != "@" && !SameKeyword(tok, "NAN"))) out.assign(tok);
  });
}

// Streams each cell to the callback instead of storing it, and closes the file on every exit,
// including a throw. The view passed to the callback is valid only during the call.
void TRWFile::ReadStringMatrixOnce(int cols, int rows, const std::function<void(std::string_view)>& cell) {
  struct Closer {
    TRWFile& f;
    ~Closer() { f.Close(); }
  } closer{*this};
  CheckShape(cols, rows);
  const long long total = static_cast<long long>(rows) * cols;
  const long long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
  std::size_t released = pos_;  // text before this position is given back
  std::string_view tok;
  bool quoted;
  for (long long done = 0; done < total; ++done) {
    if (!NextToken(tok, quoted)) ShortSection(done, total);
    cell(quoted || (tok != "@" && !SameKeyword(tok, "NAN")) ? tok : std::string_view());
    // Every few megabytes the whole pages behind the reader are dropped:
    // nothing reads them again, as the reader closes when done.
    if (pos_ - released >= (std::size_t{1} << 22)) {
      // from rounds up and to rounds down to page boundaries, so only pages lying wholly behind
      // the reader are dropped. With a 4096-byte page and base + released at 5000, from is 8192.
      const std::uintptr_t from = (base + released + static_cast<std::uintptr_t>(page) - 1) &
                                  ~static_cast<std::uintptr_t>(page - 1);
      const std::uintptr_t to = (base + pos_ - 1) & ~static_cast<std::uintptr_t>(page - 1);
      if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
      released = pos_ - 1;
    }
  }
}

void TRWFile::ReadFloatMatrix(int cols, int rows, TArray2D& m) {
  ReadMatrix(cols, rows, m, [](std::string_view tok, bool, double& out) {
    // Only the exact texts "Nan" and "@" mean missing; any other token that does not convert,
    // quoted text included, becomes 0.
    if (tok == "Nan" || tok == "@") {
      out = MissingValue();
    } else {
      const auto v = ParseDouble(tok);
      out = v ? *v : 0.0;
    }
  });
}

void TRWFile::ReadIntMatrix(int cols, int rows, TArray2I& m) {
  ReadMatrix(cols, rows, m, [](std::string_view tok, bool, std::int32_t& out) {
    const auto v = ParseInt32(tok);
    // A token that does not convert, or that is out of range for 32 bits, becomes 0.
    out = v ? *v : 0;
  });
}

// The temporary file never calls FindSection, so a '#' line is not treated as a header here; empty
// quoted tokens are dropped.
TArray1S TRWFile::SplitLine(std::string_view line) {
  TRWFile f;
  f.OpenReadText(std::string(line));
  TArray1S out;
  std::string_view tok;
  bool quoted;
  while (f.NextToken(tok, quoted))
    if (!tok.empty()) out.emplace_back(tok);
  return out;
}

// ---------------------------------------------------------------- writing

void TRWFile::OpenWrite(const std::string& path) {
  // Close first writes out any earlier write buffer.
  Close();
  mode_ = Mode::Write;
  path_ = path;
  text_.clear();
  pos_ = 0;
}

// Throws unless the file is open for writing, which also guards WriteLine and WriteHeader.
void TRWFile::Write(std::string_view text) {
  if (mode_ != Mode::Write) throw TessavoError("Keyword file is not open for writing");
  text_.append(text);
}

void TRWFile::WriteLine(std::string_view line) {
  Write(line);
  text_.append(kLineEnd);
}

void TRWFile::WriteHeader(std::string_view key) {
  Write("# ");
  WriteLine(key);
}

// Every cell is followed by a blank, the last one included, and each row ends with a line end; a
// matrix with no rows writes nothing.
template <class Matrix, class Cell>
void TRWFile::WriteMatrix(const Matrix& m, Cell cell) {
  for (const auto& row : m) {
    for (const auto& x : row) {
      Write(cell(x));
      text_.push_back(' ');
    }
    WriteLine();
  }
}

void TRWFile::WriteStringMatrix(const TArray2S& m) {
  WriteMatrix(m, [](const std::string& s) { return TokenText(s); });
}

void TRWFile::WriteFloatMatrix(const TArray2D& m, int decimals, int width) {
  WriteMatrix(m, [=](double x) { return NumberText(x, decimals, width); });
}

void TRWFile::WriteIntMatrix(const TArray2I& m, int width) {
  WriteMatrix(m, [=](std::int32_t v) { return FormatInt(v, width); });
}

// Hands the buffer to the caller instead of writing it, so a later Close writes nothing.
std::string TRWFile::TakeText() {
  if (mode_ != Mode::Write) throw TessavoError("Keyword file is not open for writing");
  std::string text = std::move(text_);
  text_.clear();
  mode_ = Mode::Closed;
  pos_ = 0;
  return text;
}

void TRWFile::Close() {
  const Mode mode = mode_;
  // The mode is already Closed while the text is written, and only a write-mode file is written,
  // to path_.
  mode_ = Mode::Closed;
  headers_.clear();
  exact_.clear();
  if (mode == Mode::Write) {
    std::string text = std::move(text_);
    text_.clear();
    WriteFileAtomic(path_, text);
  }
  text_.clear();
  // Releases the buffer's memory, which for a large file read whole can be large.
  text_.shrink_to_fit();
  pos_ = 0;
  sectioned_ = false;
}

// A leading '#' gets a blank in front so the line is not read as a header, and line breaks become
// blanks; "#a\nb" becomes " #a b".
std::string TRWFile::LineText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 1);
  if (!s.empty() && s.front() == '#') out.push_back(' ');
  for (const char c : s) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  return out;
}

// Rows are formatted in blocks, each row followed by kLineEnd. The blocks are appended in order
// and freed one by one, so the full text and all the blocks are not both held at the end.
void TRWFile::WriteRows(std::size_t rows, const std::function<void(std::size_t, std::string&)>& row) {
  std::vector<std::string> blocks = FormatInBlocks(rows, [&](std::size_t r, std::string& out) {
    row(r, out);
    out.append(kLineEnd);
  });
  for (std::string& block : blocks) {
    Write(block);
    std::string().swap(block);
  }
}

// A string stays bare only if every character is a word character; otherwise it is quoted, with
// each '"' written as '\''. An empty string, "@" or "NaN" is quoted so that it reads back as text
// and not as a missing cell.
std::string TRWFile::TokenText(std::string_view s) {
  bool bare = !s.empty() && s != "@" && !SameKeyword(s, "NAN");
  for (size_t i = 0, len = 1; bare && i < s.size(); i += len) bare = IsWordCharAt(s, i, len);
  if (bare) return std::string(s);
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  // Line breaks become blanks: a "#" after one would begin a header line.
  for (char c : s) out.push_back(c == '"' ? '\'' : c == '\r' || c == '\n' ? ' ' : c);
  out.push_back('"');
  return out;
}

std::string TRWFile::NumberText(double x) { return NumberText(x, -1, 0); }

std::string TRWFile::NumberText(double x, int decimals, int width) {
  // Missing and non-finite values are written as "Nan", which ReadFloatMatrix reads back as
  // missing.
  if (IsMissing(x) || !std::isfinite(x)) return RightAlign("Nan", width);
  if (decimals >= 0) return FormatFixed(x, decimals, width);
  return RightAlign(FormatGeneral(x), width);
}

// Counts code points by skipping UTF-8 continuation bytes; "Nan" at width 5 becomes "  Nan", and a
// longer text is returned unchanged.
std::string TRWFile::RightAlign(std::string_view s, int width) {
  long long chars = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  std::string out;
  if (chars < width) out.assign(static_cast<size_t>(width - chars), ' ');
  out.append(s);
  return out;
}

}  // namespace tessavo
