/*
 * Small helpers on the shared array types: searches, a guarded delete, file-name and number
 * formatting for grids, and splitting text into words.
 */
#include "core/comtypes.h"

#include <cmath>

#include "core/numtext.h"

namespace tessavo {

int IndexOfStr(const TArray1S& a, std::string_view s) {
  // Searches from the end, so with duplicates the highest index is returned.
  for (int i = static_cast<int>(a.size()) - 1; i >= 0; --i)
    if (a[static_cast<size_t>(i)] == s) return i;
  return -1;
}

int IndexOfInt(const TArray1I& a, std::int32_t v) {
  for (int i = static_cast<int>(a.size()) - 1; i >= 0; --i)
    if (a[static_cast<size_t>(i)] == v) return i;
  return -1;
}

void DeleteIndex(TArray1I& a, int index) {
  if (index < 0 || static_cast<size_t>(index) >= a.size()) return;
  a.erase(a.begin() + index);
}

std::string FileNameWithoutExt(std::string_view path) {
  // The name starts after the last '/', '\' or ':' and loses everything from its last dot on:
  // "C:\data\map.tab.bak" gives "map.tab". ".profile" gives an empty name, and a name without a
  // dot stays whole.
  const size_t sep = path.find_last_of("/\\:");
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::string FormatCellNumber(double x) {
  if (IsMissing(x)) return std::string();
  if (!std::isfinite(x)) return FormatGeneral(x);
  double y = x;
  // Tries 0 to 5 decimals: 2.5 fails at k = 0 (y = 2.5), then y = 25 is whole at k = 1, so it is
  // written with one decimal.
  for (int k = 0; k <= 5; ++k) {
    if (k > 0) y *= 10.0;
    if (std::fabs(y - std::nearbyint(y)) < 1e-64) return FormatFixed(x, k);
  }
  // Reached only when five decimals are not enough; the form then depends on the magnitude.
  const double m = std::fabs(x);
  if (m < 1e-6 || m > 1e6) return FormatExponent(x, 4);
  if (m < 1) return FormatFixed(x, 9);
  if (m < 100) return FormatFixed(x, 6, 10);
  // Below 100000 the grids show three decimals; the few non-round values up to
  // 1e6 keep the same form rather than jumping to the exponent form.
  return FormatFixed(x, 3, 10);
}

TArray1S SplitWords(std::string_view s) {
  TArray1S words;
  size_t i = 0;
  const size_t n = s.size();
  auto isControl = [](char c) { return static_cast<unsigned char>(c) < 32; };
  while (i < n) {
    while (i < n && s[i] == ' ') ++i;
    const size_t start = i;
    while (i < n && s[i] != ' ') ++i;
    if (i > start) {
      size_t b = start, e = i;
      while (b < e && isControl(s[b])) ++b;
      while (e > b && isControl(s[e - 1])) --e;
      // A word made only of control characters becomes an empty string here. Control characters
      // inside a word, such as a tab, are kept.
      words.emplace_back(s.substr(b, e - b));
    }
  }
  return words;
}

}  // namespace tessavo
