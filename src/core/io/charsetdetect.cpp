#include "core/io/charsetdetect.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/textio.h"

namespace tessavo {

namespace {

// The bytes as Unicode code points under the code page; false when the code
// page is unknown or the bytes do not convert.
bool Decode(std::string_view bytes, const std::string& codePage, std::vector<char32_t>& out) {
  const iconv_t cd = iconv_open("UTF-32LE", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buf(bytes.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = buf.data();
  size_t outLeft = buf.size();
  const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  if (!ok) return false;
  const size_t n = (buf.size() - outLeft) / 4;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(buf.data() + 4 * i);
    out[i] = static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  }
  return true;
}

enum Script { kNone, kLatin, kGreek, kCyrillic, kEastAsian };
enum Case { kNoCase, kUpper, kLower };

struct Letter {
  Script script = kNone;
  Case letterCase = kNoCase;
};

// The script and letter case of a character, for the alphabets that single-
// byte code pages carry; kNone for anything that is not a letter.
Letter Classify(char32_t c) {
  if ((c >= 'A' && c <= 'Z')) return {kLatin, kUpper};
  if ((c >= 'a' && c <= 'z')) return {kLatin, kLower};
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) return {kLatin, c <= 0xDE ? kUpper : kLower};
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x138 || c == 0x149 || c == 0x17F) return {kLatin, kLower};
    const bool evenUpper = (c < 0x139) || (c > 0x148 && c < 0x179);
    return {kLatin, ((c % 2 == 0) == evenUpper) ? kUpper : kLower};
  }
  if (c >= 0x391 && c <= 0x3A9) return {kGreek, kUpper};
  if (c >= 0x3AC && c <= 0x3CE) return {kGreek, kLower};
  if (c >= 0x400 && c <= 0x42F) return {kCyrillic, kUpper};
  if (c >= 0x430 && c <= 0x45F) return {kCyrillic, kLower};
  if (c == 0x490) return {kCyrillic, kUpper};
  if (c == 0x491) return {kCyrillic, kLower};
  if ((c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF61 && c <= 0xFF9F))
    return {kEastAsian, kNoCase};
  return {};
}

// How much the text reads like words: every character outside ASCII counts
// for a letter that fits its neighbours (same script; no capital inside a
// small-letter word) and against a sign or control character in a word.
long Score(const std::vector<char32_t>& text) {
  long score = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    if (c < 0x80) continue;
    const Letter prev = i > 0 ? Classify(text[i - 1]) : Letter{};
    const Letter next = i + 1 < n ? Classify(text[i + 1]) : Letter{};
    const Letter me = Classify(c);
    if (c >= 0x80 && c <= 0x9F) {
      score -= 3;
    } else if (me.script == kNone) {
      if (prev.script != kNone || next.script != kNone) score -= 2;
    } else {
      score += 1;
      if ((prev.script != kNone && prev.script != me.script) || (next.script != kNone && next.script != me.script))
        score -= 2;
      if (me.letterCase == kUpper && next.letterCase == kLower && prev.script != kNone) score -= 1;
      if (me.letterCase == kUpper && prev.letterCase == kLower) score -= 1;
    }
  }
  return score;
}

struct UchardetDeleter {
  void operator()(uchardet* u) const { uchardet_delete(u); }
};

}  // namespace

std::string DetectCodePage(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return "UTF-8";
  std::vector<std::string> candidates;
  {
    std::unique_ptr<uchardet, UchardetDeleter> u(uchardet_new());
    if (u && uchardet_handle_data(u.get(), bytes.data(), bytes.size()) == 0) {
      uchardet_data_end(u.get());
      std::string name = uchardet_get_charset(u.get());
      // Windows-1252 reads every Latin-1 text the same and more besides.
      if (name == "ISO-8859-1") name = "WINDOWS-1252";
      if (!name.empty() && name != "ASCII" && name != "UTF-8") candidates.push_back(name);
    }
  }
  // The detector does not know the DOS code pages of Western Europe, and
  // where it is unsure the program's own default holds.
  candidates.push_back("CP1251");
  candidates.push_back("CP850");
  std::string best;
  long bestScore = 0;
  std::vector<char32_t> text;
  for (const std::string& cp : candidates) {
    if (!Decode(bytes, cp, text)) continue;
    const long s = Score(text);
    if (best.empty() || s > bestScore) {
      best = cp;
      bestScore = s;
    }
  }
  return bestScore > 0 ? best : std::string();
}

}  // namespace tessavo
