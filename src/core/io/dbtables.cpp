#include "core/io/dbtables.h"

// The Paradox library's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <memory>
#include <mutex>

#include "core/io/charsetdetect.h"
#include "core/numtext.h"
#include "core/io/textio.h"

namespace tessavo {

namespace {

// ---------------------------------------------------------------- code pages

// dBase language driver ids and their code pages.
struct LdidCodePage {
  int ldid;
  int codePage;
};
constexpr LdidCodePage kLdidCodePages[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
    {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},
    {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},
    {0x1B, 437},  {0x1C, 863},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},
    {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},
    {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},
    {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x6C, 863},  {0x78, 950},  {0x79, 949},  {0x7A, 936},
    {0x7B, 932},  {0x7C, 874},  {0x86, 737},  {0x87, 852},  {0x88, 857},  {0xC8, 1250}, {0xC9, 1251},
    {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
};

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The iconv name of a code page as files give it: "LDID/201", "1251",
// "CP1251", "ANSI 1251", "UTF-8", "65001", or a name iconv knows.
// Empty when nothing is known.
std::string IconvName(const std::string& codePage) {
  const std::string cp = Upper(Trim(codePage));
  if (cp.empty()) return {};
  if (cp.rfind("LDID/", 0) == 0) {
    const auto ldid = ParseInt32(cp.substr(5));
    if (!ldid) return {};
    for (const auto& e : kLdidCodePages)
      if (e.ldid == *ldid) return "CP" + std::to_string(e.codePage);
    return {};
  }
  if (cp.rfind("UTF", 0) == 0 || cp == "65001") return "UTF-8";
  // "88591", "8859_5", "ISO8859-2": the ISO 8859 parts.
  for (const char* lead : {"ISO8859", "ISO_8859", "8859"}) {
    if (cp.rfind(lead, 0) != 0) continue;
    std::string part = cp.substr(std::strlen(lead));
    if (!part.empty() && (part[0] == '-' || part[0] == '_')) part.erase(0, 1);
    if (const auto n = ParseInt32(part); n && *n > 0) return "ISO-8859-" + std::to_string(*n);
    return {};
  }
  if (const auto n = ParseInt32(cp); n && *n > 0) return "CP" + std::to_string(*n);
  if (cp.rfind("ANSI ", 0) == 0 || cp.rfind("OEM ", 0) == 0) {
    if (const auto n = ParseInt32(cp.substr(cp.find(' ') + 1)); n && *n > 0) return "CP" + std::to_string(*n);
    return {};
  }
  return cp;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Converts texts of one code page to UTF-8; falls back to DecodeText.
class Utf8Converter {
public:
  explicit Utf8Converter(const std::string& codePage) {
    const std::string name = IconvName(codePage);
    if (name.empty() || name == "UTF-8") return;
    cd_ = iconv_open("UTF-8", name.c_str());
  }
  ~Utf8Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Utf8Converter(const Utf8Converter&) = delete;
  Utf8Converter& operator=(const Utf8Converter&) = delete;

  std::string operator()(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    if (cd_ != reinterpret_cast<iconv_t>(-1)) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      std::string out(bytes.size() * 4 + 4, '\0');
      char* in = const_cast<char*>(bytes.data());
      size_t inLeft = bytes.size();
      char* o = out.data();
      size_t outLeft = out.size();
      if (iconv(cd_, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
        out.resize(out.size() - outLeft);
        return out;
      }
    }
    return DecodeText(bytes);
  }

private:
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// ---------------------------------------------------------------- texts

std::string Pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string DateText(int y, int m, int d) {
  std::string ys = std::to_string(y);
  while (ys.size() < 4) ys.insert(ys.begin(), '0');
  return ys + "-" + Pad2(m) + "-" + Pad2(d);
}

// Days of month m (1..12) of year y in the proleptic Gregorian calendar.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Milliseconds since midnight as HH:MM:SS (milliseconds dropped).
std::string TimeText(long long ms) {
  ms = std::clamp<long long>(ms, 0, 86399999);
  const long long s = ms / 1000;
  return Pad2(static_cast<int>(s / 3600)) + ":" + Pad2(static_cast<int>(s / 60 % 60)) + ":" +
         Pad2(static_cast<int>(s % 60));
}

std::string BoolText(bool v) { return v ? "True" : "False"; }

// A date from a Julian day number (serial day number) in the proleptic
// Gregorian calendar.
std::string DateFromSdn(long sdn) {
  int y = 0, m = 0, d = 0;
  PX_SdnToGregorian(sdn, &y, &m, &d);
  if (y == 0) return {};
  return DateText(y, m, d);
}

// Days between the serial day number and the day counts in Paradox dates
// (day 1 is 1 January of year 1).
constexpr long kParadoxSdnOffset = 1721425;

// Bytes of a Paradox BCD number: sign and decimals, then 32 digits.
constexpr int kBcdLength = 17;

// Binary numbers of Paradox and dBase 7 records: big-endian, with the sign
// bit flipped so that bytes sort like values; all bytes zero is NULL.
bool AllZero(const unsigned char* p, int n) {
  return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

std::uint32_t Be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A signed integer of n (2 or 4) bytes; false for NULL.
bool FlippedInt(const unsigned char* p, int n, long long& v) {
  if (AllZero(p, n)) return false;
  std::uint32_t u = 0;
  for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
  const std::uint32_t sign = 1u << (8 * n - 1);
  u ^= sign;
  v = (u & sign) ? static_cast<long long>(u) - 2 * static_cast<long long>(sign) : static_cast<long long>(u);
  return true;
}

// A double: positive values have the sign bit set, negative values are
// stored with every bit inverted. False for NULL and for non-finite values.
bool FlippedDouble(const unsigned char* p, double& d) {
  if (AllZero(p, 8)) return false;
  std::uint64_t v = (static_cast<std::uint64_t>(Be32(p)) << 32) | Be32(p + 4);
  if (v & 0x8000000000000000ULL) v ^= 0x8000000000000000ULL;
  else v = ~v;
  std::memcpy(&d, &v, sizeof d);
  return std::isfinite(d);
}

// ---------------------------------------------------------------- Paradox

std::once_flag g_pxBoot;

struct PxErrors {
  std::string message;
};

void PxErrorHandler(pxdoc_t*, int level, const char* msg, void* data) {
  auto* errors = static_cast<PxErrors*>(data);
  if (level == PX_Warning || !errors || !errors->message.empty()) return;
  errors->message = msg ? msg : "error";
}

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Checks the fixed part of a Paradox header and the chain of data blocks
// before the library reads them, so that a file of another kind, a cut file
// or a chain that loops is refused with a message instead of being walked.
void CheckParadoxFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw TessavoError("Cannot open the table " + path + ": " + std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  unsigned char h[0x78] = {};
  const size_t got = std::fread(h, 1, sizeof h, f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  const std::string bad = "The file " + path + " is not a Paradox table";
  if (got < 0x58 || size < 0) throw TessavoError(bad);
  const std::uint32_t recordSize = Le16(h);
  const std::uint32_t headerSize = Le16(h + 2);
  const int fileType = h[4];
  const std::uint32_t blockSize = h[5] * 1024u;
  const std::uint32_t fileBlocks = Le16(h + 0x0C);
  const std::uint32_t firstBlock = Le16(h + 0x0E);
  const std::uint32_t fields = Le16(h + 0x21);
  if ((fileType != 0 && fileType != 2) || recordSize == 0 || fields == 0 || fields > 255 ||
      headerSize < 0x58 + 2 * fields || blockSize < 1024 || blockSize > 32 * 1024 ||
      static_cast<unsigned long long>(headerSize) + static_cast<unsigned long long>(fileBlocks) * blockSize >
          static_cast<unsigned long long>(size))
    throw TessavoError(bad);
  // Encrypted tables are refused: their block chain cannot be checked here.
  // Files of version 4 and later keep the key at 0x5C (and 0xFF00FF00 at
  // 0x25), older ones at 0x25. The library decrypts with any other value at
  // 0x25 whatever the version, so that is taken as a key as well.
  const std::uint32_t key1 = Le32(h + 0x25);
  const std::uint32_t key2 = got >= 0x60 ? Le32(h + 0x5C) : 1;
  const bool newKey = h[0x39] >= 5 || key1 == 0xFF00FF00u;
  if ((key1 != 0 && key1 != 0xFF00FF00u) || (newKey && key2 != 0))
    throw TessavoError("The table " + path + " is encrypted; decrypt it in the database program first");
  // Blocks are numbered from 1; each starts with the number of the next
  // block, the previous one, and the offset of its last record (negative in
  // an empty block). Together they must hold the records the header counts.
  const std::string damaged = "The table " + path + " is damaged: its data blocks do not hold its records";
  const long long perBlock = (blockSize - 6) / recordSize;
  long long records = 0;
  std::vector<bool> seen(fileBlocks + 1, false);
  for (std::uint32_t b = firstBlock; b != 0;) {
    if (b > fileBlocks || seen[b]) throw TessavoError(damaged);
    seen[b] = true;
    unsigned char head[6];
    if (std::fseek(f, static_cast<long>(headerSize + (b - 1) * blockSize), SEEK_SET) != 0 ||
        std::fread(head, 1, 6, f) != 6)
      throw TessavoError(damaged);
    const long long lastOffset = static_cast<std::int16_t>(Le16(head + 4));
    const long long inBlock = lastOffset < 0 ? 0 : lastOffset / recordSize + 1;
    if (inBlock > perBlock) throw TessavoError(damaged);
    records += inBlock;
    b = Le16(head);
  }
  if (records != Le32(h + 6)) throw TessavoError(damaged);
}

// The memo file (.mb) of a Paradox table, read here rather than through the
// Paradox library, whose memo-file opening overruns a stack buffer on every
// memo file. The file is a chain of 4096-byte blocks; a memo is either a
// block of its own (type 2) or one of up to 64 entries of a block shared by
// small memos (type 3). Every offset and size is checked against the file.
class ParadoxMemoFile {
public:
  ParadoxMemoFile() = default;
  ParadoxMemoFile(const ParadoxMemoFile&) = delete;
  ParadoxMemoFile& operator=(const ParadoxMemoFile&) = delete;
  ~ParadoxMemoFile() {
    if (f_) std::fclose(f_);
  }

  bool Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_ || std::fseek(f_, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f_);
    if (size < 0) return false;
    size_ = static_cast<std::uint64_t>(size);
    return true;
  }
  bool IsOpen() const { return f_ != nullptr; }

  // The memo that a record's memo field points at (the offset word and the
  // size of its last ten bytes); false when the file does not hold it.
  bool Read(std::uint32_t offset, std::uint32_t size, std::string& out) {
    const std::uint64_t block = offset & 0xFFFFFF00u;
    const unsigned index = offset & 0xFFu;
    unsigned char head[12];
    if (block == 0 || !ReadAt(block, head, sizeof head)) return false;
    std::uint64_t at = 0;
    if (index == 0xFF) {
      if (head[0] != 2 || Le32(head + 3) != size) return false;
      at = block + 9;
    } else {
      unsigned char entry[5];
      if (head[0] != 3 || index >= 64 || !ReadAt(block + 12 + 5 * index, entry, sizeof entry) || entry[1] == 0 ||
          16u * (entry[1] - 1u) + entry[4] != size)
        return false;
      at = block + 16u * entry[0];
      if (at + size > block + 4096) return false;
    }
    if (at + size > size_) return false;
    out.assign(size, '\0');
    return ReadAt(at, reinterpret_cast<unsigned char*>(out.data()), size);
  }

private:
  bool ReadAt(std::uint64_t at, unsigned char* to, std::size_t n) {
    return at + n <= size_ && std::fseek(f_, static_cast<long>(at), SEEK_SET) == 0 && std::fread(to, 1, n, f_) == n;
  }

  std::FILE* f_ = nullptr;
  std::uint64_t size_ = 0;
};

struct PxDocDeleter {
  void operator()(pxdoc_t* d) const {
    PX_close(d);
    PX_delete(d);
  }
};

}  // namespace

std::string CodePageToUtf8(const std::string& bytes, const std::string& codePage) {
  Utf8Converter conv(codePage);
  return conv(bytes);
}

TDbTableContents ReadParadoxTable(const std::string& path) {
  CheckParadoxFile(path);
  std::call_once(g_pxBoot, [] { PX_boot(); });
  // The file is opened for reading only (read-only tables open too) and
  // closed after the library is done with it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw TessavoError("Cannot open the table " + path + ": " + std::strerror(errno));
  PxErrors errors;
  pxdoc_t* raw = PX_new3(PxErrorHandler, nullptr, nullptr, nullptr, &errors);
  if (!raw) throw TessavoError("Cannot open the table " + path);
  std::unique_ptr<pxdoc_t, PxDocDeleter> doc(raw);
  auto fail = [&](const std::string& what) {
    throw TessavoError(what + " " + path + (errors.message.empty() ? "" : ": " + errors.message));
  };
  if (PX_open_fp(raw, file.get()) < 0) fail("Cannot open the table");

  const int fieldCount = PX_get_num_fields(raw);
  const int recordCount = PX_get_num_records(raw);
  const int recordSize = PX_get_recordsize(raw);
  pxfield_t* fields = PX_get_fields(raw);
  if (fieldCount <= 0 || recordCount < 0 || recordSize <= 0 || !fields) fail("Cannot read the table");
  long sumLen = 0;
  for (int f = 0; f < fieldCount; ++f) {
    if (fields[f].px_flen <= 0) fail("Cannot read the table");
    sumLen += fields[f].px_flen;
  }
  if (sumLen != recordSize) fail("Cannot read the table");
  // The library reads missing blocks as zeros without a word, so the file
  // must hold every block its header counts, and the blocks every record.
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(path, ec);
  const pxhead_t* head = raw->px_head;
  if (ec || !head || head->px_maxtablesize < 1 || head->px_maxtablesize > 32) fail("Cannot read the table");
  const unsigned long long blockSize = static_cast<unsigned long long>(head->px_maxtablesize) * 1024;
  const unsigned long long blocks = head->px_fileblocks;
  if (static_cast<unsigned long long>(head->px_headersize) + blocks * blockSize > fileSize ||
      static_cast<unsigned long long>(recordCount) > blocks * ((blockSize - 6) / static_cast<unsigned>(recordSize)))
    fail("The table is damaged or cut short:");

  bool hasMemo = false;
  for (int f = 0; f < fieldCount; ++f)
    hasMemo |= fields[f].px_ftype == pxfMemoBLOb || fields[f].px_ftype == pxfFmtMemoBLOb;
  ParadoxMemoFile memos;
  if (hasMemo) {
    const std::filesystem::path p(path);
    for (const char* ext : {".mb", ".MB"}) {
      auto mb = p;
      mb.replace_extension(ext);
      if (std::filesystem::exists(mb, ec)) {
        if (!memos.Open(mb.string())) fail("Cannot open the memo file of the table");
        break;
      }
    }
  }

  const int codePage = head->px_doscodepage;
  Utf8Converter conv(codePage > 0 ? std::to_string(codePage) : std::string());

  TDbTableContents t;
  t.FieldNames.resize(static_cast<size_t>(fieldCount));
  t.FieldTypes.resize(static_cast<size_t>(fieldCount));
  std::vector<int> offsets(static_cast<size_t>(fieldCount));
  int offset = 0;
  for (int f = 0; f < fieldCount; ++f) {
    const pxfield_t& fd = fields[f];
    offsets[static_cast<size_t>(f)] = offset;
    offset += fd.px_flen;
    t.FieldNames[static_cast<size_t>(f)] = conv(fd.px_fname ? fd.px_fname : "");
    std::uint8_t code = ftUnknown;
    switch (fd.px_ftype) {
      case pxfAlpha: code = ftString; break;
      case pxfDate: code = ftDate; break;
      case pxfShort: code = ftSmallint; break;
      case pxfLong: code = ftInteger; break;
      case pxfCurrency: code = ftCurrency; break;
      case pxfNumber: code = ftFloat; break;
      case pxfLogical: code = ftBoolean; break;
      case pxfMemoBLOb: code = ftMemo; break;
      case pxfBLOb: code = ftBlob; break;
      case pxfFmtMemoBLOb: code = ftFmtMemo; break;
      case pxfOLE: code = ftParadoxOle; break;
      case pxfGraphic: code = ftGraphic; break;
      case pxfTime: code = ftTime; break;
      case pxfTimestamp: code = ftDateTime; break;
      case pxfAutoInc: code = ftAutoInc; break;
      case pxfBCD: code = ftBCD; break;
      case pxfBytes: code = ftBytes; break;
      default: code = ftUnknown; break;
    }
    t.FieldTypes[static_cast<size_t>(f)] = code;
  }

  std::vector<char> rec(static_cast<size_t>(recordSize));
  t.Cells.resize(static_cast<size_t>(recordCount));
  auto takeString = [&](char* value) {
    std::string s = value ? conv(value) : std::string();
    if (value) raw->free(raw, value);
    return s;
  };
  for (int r = 0; r < recordCount; ++r) {
    if (!PX_get_record(raw, r, rec.data())) fail("Cannot read a record of the table");
    TArray1S& row = t.Cells[static_cast<size_t>(r)];
    row.resize(static_cast<size_t>(fieldCount));
    for (int f = 0; f < fieldCount; ++f) {
      const pxfield_t& fd = fields[f];
      char* p = rec.data() + offsets[static_cast<size_t>(f)];
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      const int len = fd.px_flen;
      std::string& cell = row[static_cast<size_t>(f)];
      switch (fd.px_ftype) {
        case pxfAlpha: {
          char* value = nullptr;
          if (PX_get_data_alpha(raw, p, len, &value) > 0) cell = TrimRight(takeString(value));
          else if (value) raw->free(raw, value);
          break;
        }
        case pxfDate: {
          long long v = 0;
          if (len == 4 && FlippedInt(u, 4, v)) cell = DateFromSdn(static_cast<long>(v) + kParadoxSdnOffset);
          break;
        }
        case pxfShort:
        case pxfLong:
        case pxfAutoInc: {
          long long v = 0;
          if ((len == 2 || len == 4) && FlippedInt(u, len, v)) cell = std::to_string(v);
          break;
        }
        case pxfCurrency:
        case pxfNumber: {
          double v = 0;
          if (len == 8 && FlippedDouble(u, v)) cell = FormatGeneral(v);
          break;
        }
        case pxfLogical:
          if (len == 1 && u[0] != 0) cell = BoolText((u[0] & 0x7F) != 0);
          break;
        case pxfTime: {
          long long v = 0;
          if (len == 4 && FlippedInt(u, 4, v)) cell = TimeText(v);
          break;
        }
        case pxfTimestamp: {
          double v = 0;
          if (len == 8 && FlippedDouble(u, v) && v >= 0 && v < 1e17) {
            const long long ms = std::llround(v);
            const long long days = ms / 86400000LL;
            const std::string date = DateFromSdn(static_cast<long>(days) + kParadoxSdnOffset);
            if (!date.empty()) cell = date + " " + TimeText(ms % 86400000LL);
          }
          break;
        }
        case pxfBCD: {
          // The library reads 17 bytes whatever the field's length, and loses
          // its buffer when the value's own count of decimals differs from
          // the field's: such values are not passed to it.
          if (len != kBcdLength || (u[0] & 0x3F) != fd.px_fdc) break;
          char* value = nullptr;
          if (PX_get_data_bcd(raw, reinterpret_cast<unsigned char*>(p), fd.px_fdc, &value) > 0 && value) {
            cell = Trim(value);
            std::replace(cell.begin(), cell.end(), ',', '.');
          }
          if (value) raw->free(raw, value);
          break;
        }
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb: {
          if (len <= 10) break;
          const std::uint32_t size = Le32(u + len - 10 + 4);
          if (size == 0) break;
          if (size <= static_cast<std::uint32_t>(len - 10)) {
            cell = conv(std::string_view(p, size));
          } else {
            if (!memos.IsOpen()) fail("The memo file is missing for the table");
            std::string memo;
            if (!memos.Read(Le32(u + len - 10), size, memo)) fail("Cannot read a memo of the table");
            cell = conv(memo);
          }
          // A memo ends at its first zero byte; its lines end with LF alone.
          if (const auto z = cell.find('\0'); z != std::string::npos) cell.resize(z);
          for (size_t at; (at = cell.find("\r\n")) != std::string::npos;) cell.erase(at, 1);
          break;
        }
        default:
          break;  // binary fields stay empty
      }
    }
  }
  return t;
}

// ---------------------------------------------------------------- dBase

namespace {

struct DbfCloser {
  void operator()(DBFInfo* h) const { DBFClose(h); }
};

// The library derives the names of the table and of its code-page file from
// the path it is given, in two fixed letter cases; these hooks open the
// table's own path whatever its case, its code-page file beside it, and keep
// the library's messages for the error.
thread_local const std::string* t_dbfPath = nullptr;
thread_local std::string t_dbfError;

// The file beside path with the same name and the extension ext (in lower
// or upper case); empty when there is none.
std::string FileBeside(const std::string& path, const char* lower, const char* upper) {
  std::filesystem::path p(path);
  std::error_code ec;
  for (const char* e : {lower, upper}) {
    p.replace_extension(e);
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

SAFile DbfOpen(const char* name, const char* access) {
  if (!t_dbfPath || std::strchr(access, 'w') || std::strchr(access, '+')) return nullptr;
  const std::string ext = Upper(std::filesystem::path(name).extension().string());
  if (ext == ".DBF") return reinterpret_cast<SAFile>(std::fopen(t_dbfPath->c_str(), "rb"));
  if (ext == ".CPG") {
    const std::string cpg = FileBeside(*t_dbfPath, ".cpg", ".CPG");
    if (!cpg.empty()) return reinterpret_cast<SAFile>(std::fopen(cpg.c_str(), "rb"));
  }
  return nullptr;
}

void DbfError(const char* message) {
  if (t_dbfError.empty() && message) t_dbfError = message;
}

// Tables of FoxPro and Visual FoxPro, by the first byte of the file. Their
// integers and doubles are little-endian, and their memos live in .fpt files.
bool IsFoxProVersion(unsigned char version) {
  return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 || version == 0xFB;
}

std::uint8_t DbfTypeCode(char type, int width, int decimals, bool foxPro) {
  switch (type) {
    case 'C': return ftString;
    case 'N':
      if (decimals > 0) return ftFloat;
      if (width <= 4) return ftSmallint;
      if (width <= 9) return ftInteger;
      return ftFloat;
    case 'F':
    case 'O': return ftFloat;
    case 'D': return ftDate;
    case 'L': return ftBoolean;
    case 'M': return ftMemo;
    case 'I': return ftInteger;
    case '+': return ftAutoInc;
    case '@':
    case 'T': return ftDateTime;
    case 'Y': return ftCurrency;
    case 'B': return foxPro ? ftFloat : ftBlob;
    case 'G': return ftDBaseOle;
    case 'P': return ftGraphic;
    case 'W': return ftBlob;
    case 'Q': return ftVarBytes;
    default: return ftUnknown;
  }
}

std::uint64_t Le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

// A currency value (a count of ten-thousandths) as a decimal text without
// trailing zeros.
std::string CurrencyText(std::int64_t v) {
  const bool negative = v < 0;
  const std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string text = (negative ? "-" : "") + std::to_string(u / 10000);
  std::string frac = std::to_string(u % 10000);
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? text : text + "." + frac;
}

// The memo file of a dBase table: a .dbt of dBase III (512-byte blocks, a
// text ends at 0x1A) or of dBase IV (block size in the header; a memo
// block starts FF FF 08 00 and its length), or a FoxPro .fpt (big-endian
// block size in the header; a memo block starts with its type and length).
// Every block number, length and terminator is checked against the file.
class DbfMemoFile {
public:
  enum class Result { kText, kBinary, kDamaged };

  DbfMemoFile() = default;
  DbfMemoFile(const DbfMemoFile&) = delete;
  DbfMemoFile& operator=(const DbfMemoFile&) = delete;
  ~DbfMemoFile() {
    if (f_) std::fclose(f_);
  }

  bool Open(const std::string& path, bool foxPro) {
    foxPro_ = foxPro;
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_ || std::fseek(f_, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f_);
    if (size < 0) return false;
    size_ = static_cast<std::uint64_t>(size);
    unsigned char h[22] = {};
    if (!ReadAt(0, h, sizeof h)) return false;
    if (foxPro_) {
      blockSize_ = (static_cast<std::uint32_t>(h[6]) << 8) | h[7];
      return blockSize_ > 0;
    }
    const std::uint32_t declared = Le16(h + 20);
    blockSize_ = declared >= 64 ? declared : 512;
    return true;
  }
  bool IsOpen() const { return f_ != nullptr; }

  Result Read(std::uint64_t block, std::string& out) {
    const std::uint64_t at = block * blockSize_;
    // Block 0 holds the header (FoxPro: the first 512 bytes).
    if (block == 0 || at < (foxPro_ ? 512u : 1u) || at >= size_) return Result::kDamaged;
    unsigned char head[8];
    const bool full = ReadAt(at, head, sizeof head);
    if (foxPro_) {
      if (!full) return Result::kDamaged;
      const std::uint32_t type = Be32(head);
      const std::uint64_t length = Be32(head + 4);
      if (at + 8 + length > size_) return Result::kDamaged;
      if (type != 1) return Result::kBinary;
      return Take(at + 8, length, out) ? Result::kText : Result::kDamaged;
    }
    if (full && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00) {
      const std::uint64_t length = Le32(head + 4);
      if (length < 8 || at + length > size_ || !Take(at + 8, length - 8, out)) return Result::kDamaged;
      // Some writers end the text with terminators inside the counted length.
      if (const auto end = out.find_first_of("\x1A\x1F"); end != std::string::npos) out.resize(end);
      return Result::kText;
    }
    // dBase III: the text runs to its 0x1A, which must lie inside the file.
    out.clear();
    char buf[4096];
    for (std::uint64_t pos = at; pos < size_;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, size_ - pos));
      if (!ReadAt(pos, reinterpret_cast<unsigned char*>(buf), n)) return Result::kDamaged;
      if (const void* end = std::memchr(buf, 0x1A, n)) {
        out.append(buf, static_cast<std::size_t>(static_cast<const char*>(end) - buf));
        return Result::kText;
      }
      out.append(buf, n);
      pos += n;
    }
    return Result::kDamaged;
  }

private:
  bool ReadAt(std::uint64_t at, unsigned char* to, std::size_t n) {
    return at + n <= size_ && std::fseek(f_, static_cast<long>(at), SEEK_SET) == 0 && std::fread(to, 1, n, f_) == n;
  }
  bool Take(std::uint64_t at, std::uint64_t n, std::string& out) {
    out.assign(static_cast<std::size_t>(n), '\0');
    return n == 0 || ReadAt(at, reinterpret_cast<unsigned char*>(out.data()), out.size());
  }

  std::FILE* f_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint32_t blockSize_ = 512;
  bool foxPro_ = false;
};

// The block number a memo field holds: ten digits (blank for none) or,
// four bytes wide, a little-endian number. False when it is neither.
bool MemoBlock(const unsigned char* raw, int width, std::uint64_t& block) {
  block = 0;
  if (width == 4) {
    block = Le32(raw);
    return true;
  }
  const std::string digits = Trim(std::string_view(reinterpret_cast<const char*>(raw), static_cast<size_t>(width)));
  if (digits.empty()) return true;
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  block = std::stoull(digits);
  return true;
}

}  // namespace

TDbTableContents ReadDBaseTable(const std::string& path) {
  unsigned char version = 0;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw TessavoError("Cannot open the table " + path + ": " + std::strerror(errno));
    unsigned char h[33] = {};
    const size_t got = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    version = h[0];
    // The field descriptors end with 0x0D; here it follows the header.
    if (got == sizeof h && h[32] == 0x0D && Le16(h + 8) >= 33 && Le16(h + 8) <= 264)
      throw TessavoError("The table " + path + " has no fields");
  }
  const bool foxPro = IsFoxProVersion(version);
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  hooks.FOpen = DbfOpen;
  hooks.Error = DbfError;
  t_dbfPath = &path;
  t_dbfError.clear();
  std::unique_ptr<DBFInfo, DbfCloser> h(DBFOpenLL(path.c_str(), "rb", &hooks));
  t_dbfPath = nullptr;
  if (!h) throw TessavoError("The file " + path + " is not a dBase table" + (t_dbfError.empty() ? "" : ": " + t_dbfError));
  DBFInfo* dbf = h.get();
  const int fieldCount = DBFGetFieldCount(dbf);
  const int recordCount = DBFGetRecordCount(dbf);
  if (fieldCount == 0) throw TessavoError("The table " + path + " has no fields");
  if (fieldCount < 0 || recordCount < 0) throw TessavoError("Cannot read the table " + path);
  // Texts stay in the table's code page until every record is read: a table
  // that declares none is converted as its texts read best.
  const char* declared = DBFGetCodePage(dbf);
  const std::string codePage = declared ? Trim(declared) : std::string();

  TDbTableContents t;
  std::vector<char> types(static_cast<size_t>(fieldCount));
  std::vector<int> widths(static_cast<size_t>(fieldCount));
  t.FieldNames.resize(static_cast<size_t>(fieldCount));
  t.FieldTypes.resize(static_cast<size_t>(fieldCount));
  bool hasMemo = false;
  for (int f = 0; f < fieldCount; ++f) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(dbf, f, name, &width, &decimals);
    const char type = DBFGetNativeFieldType(dbf, f);
    types[static_cast<size_t>(f)] = type;
    widths[static_cast<size_t>(f)] = width;
    t.FieldNames[static_cast<size_t>(f)] = Trim(name);
    t.FieldTypes[static_cast<size_t>(f)] = DbfTypeCode(type, width, decimals, foxPro);
    hasMemo |= type == 'M';
  }

  // The memo file: .fpt for FoxPro tables, .dbt for the others (the other
  // kind when that one is missing).
  DbfMemoFile memos;
  if (hasMemo) {
    std::string dbt = FileBeside(path, ".dbt", ".DBT");
    std::string fpt = FileBeside(path, ".fpt", ".FPT");
    const bool useFpt = !fpt.empty() && (foxPro || dbt.empty());
    const std::string memoPath = useFpt ? fpt : dbt;
    if (!memoPath.empty() && !memos.Open(memoPath, useFpt))
      throw TessavoError("Cannot open the memo file of the table " + path);
  }

  t.Cells.reserve(static_cast<size_t>(std::min(recordCount, 1 << 20)));
  for (int r = 0; r < recordCount; ++r) {
    const char* tuple = DBFReadTuple(dbf, r);
    if (!tuple) throw TessavoError("Cannot read a record of the table " + path + (t_dbfError.empty() ? "" : ": " + t_dbfError));
    if (tuple[0] == '*') continue;  // deleted
    TArray1S row(static_cast<size_t>(fieldCount));
    for (int f = 0; f < fieldCount; ++f) {
      const char type = types[static_cast<size_t>(f)];
      const std::uint8_t code = t.FieldTypes[static_cast<size_t>(f)];
      std::string& cell = row[static_cast<size_t>(f)];
      const auto* raw = reinterpret_cast<const unsigned char*>(tuple + dbf->panFieldOffset[f]);
      const int width = widths[static_cast<size_t>(f)];
      switch (type) {
        case 'I':
          if (width != 4) continue;
          if (foxPro) cell = std::to_string(static_cast<std::int32_t>(Le32(raw)));
          else if (long long v = 0; FlippedInt(raw, 4, v)) cell = std::to_string(v);
          continue;
        case '+':
          if (long long v = 0; width == 4 && FlippedInt(raw, 4, v)) cell = std::to_string(v);
          continue;
        case 'O':
          if (double v = 0; width == 8 && FlippedDouble(raw, v)) cell = FormatGeneral(v);
          continue;
        case '@':
          if (width == 8 && !AllZero(raw, 8)) {
            const long jd = static_cast<long>(Be32(raw));
            const std::string date = DateFromSdn(jd);
            if (!date.empty()) cell = date + " " + TimeText(Be32(raw + 4));
          }
          continue;
        case 'T':
          // A Julian day number and milliseconds since midnight; blank or
          // zero when empty.
          if (width == 8 && Le32(raw) != 0 && Le32(raw) != 0x20202020u) {
            const std::string date = DateFromSdn(static_cast<long>(Le32(raw)));
            if (!date.empty()) cell = date + " " + TimeText(Le32(raw + 4));
          }
          continue;
        case 'Y':
          if (width == 8) cell = CurrencyText(static_cast<std::int64_t>(Le64(raw)));
          continue;
        case 'B':
          if (double v = 0; foxPro && width == 8) {
            const std::uint64_t bits = Le64(raw);
            std::memcpy(&v, &bits, sizeof v);
            if (std::isfinite(v)) cell = FormatGeneral(v);
          }
          continue;
        case 'M': {
          std::uint64_t block = 0;
          if (!MemoBlock(raw, width, block))
            throw TessavoError("The table " + path + " is damaged: a memo field holds no block number");
          if (block == 0) continue;
          if (!memos.IsOpen()) throw TessavoError("The memo file is missing for the table " + path);
          const auto result = memos.Read(block, cell);
          if (result == DbfMemoFile::Result::kDamaged) throw TessavoError("Cannot read a memo of the table " + path);
          if (result == DbfMemoFile::Result::kBinary) {
            cell.clear();
            continue;
          }
          // A memo ends at its first zero byte; its lines end with LF alone.
          if (const auto z = cell.find('\0'); z != std::string::npos) cell.resize(z);
          for (size_t at; (at = cell.find("\r\n")) != std::string::npos;) cell.erase(at, 1);
          continue;
        }
        case 'C':
        case 'N':
        case 'F':
        case 'L':
        case 'D':
          break;
        default:
          continue;  // binary and unknown fields stay empty
      }
      std::string_view field(reinterpret_cast<const char*>(raw), static_cast<size_t>(width));
      field = field.substr(0, field.find('\0'));  // texts end at a zero byte
      // Character fields keep their leading blanks, as they were typed.
      const std::string text = type == 'C' ? TrimRight(field) : Trim(field);
      if (text.empty()) continue;
      switch (type) {
        case 'N':
        case 'F': {
          if (text.find_first_not_of('*') == std::string::npos) break;  // overflow marker
          std::string num = text;
          std::replace(num.begin(), num.end(), ',', '.');
          if (code == ftFloat) {
            if (const auto v = ParseDouble(num)) cell = FormatGeneral(*v);
            else cell = num;
          } else {
            if (const auto v = ParseInt64(num)) cell = std::to_string(*v);
            else if (const auto d = ParseDouble(num)) cell = FormatGeneral(*d);
            else cell = num;
          }
          break;
        }
        case 'L': {
          const char c = text[0];
          if (c == 'T' || c == 't' || c == 'Y' || c == 'y') cell = BoolText(true);
          else if (c == 'F' || c == 'f' || c == 'N' || c == 'n') cell = BoolText(false);
          break;
        }
        case 'D': {
          if (text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int v = std::stoi(text);
            const int y = v / 10000, m = v / 100 % 100, d = v % 100;
            // "00000000" is an empty date; a day the calendar does not have
            // reads as the raw text.
            if (v == 0) cell.clear();
            else cell = y > 0 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m) ? DateText(y, m, d) : text;
          } else {
            cell = text;
          }
          break;
        }
        default:
          cell = text;
          break;
      }
    }
    t.Cells.push_back(std::move(row));
  }

  // Texts to UTF-8: in the declared code page, or else in the one their
  // bytes read best in (Windows-1251 when that cannot be told).
  std::string convertFrom = codePage;
  if (convertFrom.empty()) {
    std::string sample;
    auto add = [&](const std::string& text) {
      if (sample.size() < (1u << 20) && !IsAscii(text)) sample.append(text).push_back('\n');
    };
    for (const std::string& name : t.FieldNames) add(name);
    for (const TArray1S& row : t.Cells)
      for (const std::string& cell : row) add(cell);
    if (!sample.empty()) convertFrom = DetectCodePage(sample);
  }
  Utf8Converter conv(convertFrom);
  for (std::string& name : t.FieldNames)
    if (!IsAscii(name)) name = conv(name);
  for (TArray1S& row : t.Cells)
    for (std::string& cell : row)
      if (!IsAscii(cell)) cell = conv(cell);
  return t;
}

TDbTableContents ReadDatabaseTable(const std::string& path) {
  const std::string ext = Upper(std::filesystem::path(path).extension().string());
  if (ext == ".DBF") return ReadDBaseTable(path);
  return ReadParadoxTable(path);
}

}  // namespace tessavo
