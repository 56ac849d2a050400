/*
 * Writes and reads number texts through std::to_chars and std::from_chars, which ignore the
 * locale. Scientific splits a double into significant digits and a decimal exponent. GeneralLayout
 * places those digits in fixed or E notation for FormatGeneral and FormatGeneralExact, and
 * FormatExponent uses the same split. AppendFixed produces the fixed form, and FormatFixedExact
 * keeps that form only if ParseDouble reads it back to the same bits. The parsers first check the
 * whole text with DecimalShape or trimming, then require from_chars to consume all of it.
 */
#include "core/numtext.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace tessavo {

namespace {

std::string PadLeft(std::string s, int width) {
  // A text already at least width characters long, or a width of 0 or less, is returned unchanged
  // and never cut.
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string NonFinite(double x) {
  // A NaN gives "NAN" whatever its sign bit.
  if (std::isnan(x)) return "NAN";
  return x < 0 ? "-INF" : "INF";
}

// Mantissa digits (without the point) and decimal exponent of x rounded to
// `digits` significant digits: x = d.ddd * 10^exp. digits 0 gives the
// shortest digits that read back as x exactly.
void Scientific(double x, int digits, std::string& mant, int& exp) {
  char buf[64];
  // The precision argument counts digits after the point, hence digits - 1. fabs keeps the sign
  // out of the digits, and callers add it. For 1234.5 with digits 3 the text is "1.23e+03", giving
  // mant "123" and exp 3.
  const auto r = digits > 0
                     ? std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, digits - 1)
                     : std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  const std::string s(buf, r.ptr);
  const size_t e = s.find('e');
  mant.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') mant.push_back(s[i]);
  // stoi reads the exponent, including a "+" sign, as in "+03".
  exp = std::stoi(s.substr(e + 1));
}

}  // namespace

void AppendFixed(std::string& out, double x, int decimals, int width) {
  if (!std::isfinite(x)) {
    const std::string text = NonFinite(x);
    if (width > 0 && text.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - text.size(), ' ');
    out += text;
    return;
  }
  if (decimals < 0) decimals = 0;
  char small[64];
  std::string large;
  char* first = small;
  char* last = small + sizeof small;
  auto r = std::to_chars(first, last, x, std::chars_format::fixed, decimals);
  // The 64-character buffer fails for large magnitudes or many decimals. For example, 1e300 with 2
  // decimals needs over 300 characters, so the conversion is retried in a heap buffer.
  if (r.ec != std::errc()) {
    // Large enough for any double in fixed notation (309 integer digits).
    large.assign(400 + static_cast<size_t>(decimals), '\0');
    first = large.data();
    last = first + large.size();
    r = std::to_chars(first, last, x, std::chars_format::fixed, decimals);
  }
  std::string_view text(first, static_cast<size_t>(r.ptr - first));
  // "-0.00" for a tiny negative reads as zero: drop the sign then.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
  if (width > 0 && text.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - text.size(), ' ');
  out += text;
}

std::string FormatFixed(double x, int decimals, int width) {
  std::string out;
  AppendFixed(out, x, decimals, width);
  out.shrink_to_fit();  // callers keep millions of these texts
  return out;
}

namespace {

// The general layout of x = d.ddd * 10^exp (mantissa digits without the point).
std::string GeneralLayout(double x, std::string mant, int exp) {
  while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
  // Scientific left the sign out, so it is restored here from x.
  std::string out = x < 0 ? "-" : "";
  // E notation is used below 1e-5 or from 1e15 upward. For example, exp -6 with mant "1" gives
  // "1E-6".
  if (exp < -5 || exp >= 15) {
    out += mant[0];
    if (mant.size() > 1) {
      out += '.';
      out.append(mant, 1);
    }
    out += 'E';
    out += std::to_string(exp);
    return out;
  }
  // With exp -2 and mant "15" this gives "0.015".
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += mant;
  } else if (static_cast<int>(mant.size()) <= exp + 1) {
    out += mant;
    out.append(static_cast<size_t>(exp + 1) - mant.size(), '0');
  } else {
    // With mant "1234" and exp 1 this gives "12.34".
    out.append(mant, 0, static_cast<size_t>(exp + 1));
    out += '.';
    out.append(mant, static_cast<size_t>(exp + 1));
  }
  return out;
}

}  // namespace

std::string FormatGeneral(double x) {
  if (!std::isfinite(x)) return NonFinite(x);
  // This test catches both zeros, so -0.0 also gives "0".
  if (x == 0) return "0";
  std::string mant;
  int exp = 0;
  Scientific(x, 15, mant, exp);
  // Fifteen digits round the largest doubles up past the largest double, a
  // text that would read back as no number: those take the digits that give
  // the value back exactly.
  if (exp == 308 && mant > "179769313486231") Scientific(x, 0, mant, exp);
  return GeneralLayout(x, std::move(mant), exp);
}

std::string FormatGeneralExact(double x) {
  if (!std::isfinite(x)) return NonFinite(x);
  // signbit tells negative zero apart, since it compares equal to 0.
  if (x == 0) return std::signbit(x) ? "-0" : "0";
  std::string mant;
  int exp = 0;
  Scientific(x, 0, mant, exp);
  return GeneralLayout(x, std::move(mant), exp);
}

std::string FormatFixedExact(double x, int decimals, int width) {
  // The fixed text is read back and compared by bits, so any loss counts, including a sign. For
  // example, -0.0 gives "0.000000", which reads back as +0 and so falls through to "-0"; 1e-9
  // gives "0.000000" and falls through to "1E-9".
  if (std::isfinite(x) && std::fabs(x) < 1e15) {
    std::string fixed = FormatFixed(x, decimals);
    const std::optional<double> back = ParseDouble(fixed);
    if (back && std::bit_cast<std::uint64_t>(*back) == std::bit_cast<std::uint64_t>(x))
      return PadLeft(std::move(fixed), width);
  }
  return PadLeft(FormatGeneralExact(x), width);
}

std::string FormatHex(std::uint32_t v, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The do-while emits one digit for 0, so FormatHex(0) is "0". Leading zeros are added only up to
  // digits and never cut.
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
  return out;
}

std::optional<std::uint32_t> ParseHex32(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  // from_chars with base 16 takes either letter case but no sign or "0x". A value beyond 32 bits
  // reports out of range and is refused.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string FormatExponent(double x, int decimals) {
  if (!std::isfinite(x)) return NonFinite(x);
  std::string mant;
  int exp = 0;
  if (x == 0) {
    // Zero skips Scientific: it gets decimals + 1 zero digits and exponent 0.
    mant.assign(static_cast<size_t>(decimals) + 1, '0');
  } else {
    Scientific(x, decimals + 1, mant, exp);
  }
  // A negative zero fails x != 0, so it gets the blank like any value at or above zero.
  std::string out = std::signbit(x) && x != 0 ? "-" : " ";
  out += mant[0];
  out += '.';
  out.append(mant, 1);
  out += 'E';
  out += exp < 0 ? '-' : '+';
  std::string e = std::to_string(exp < 0 ? -exp : exp);
  // The exponent is padded to four digits, so 1e-7 with 4 decimals gives " 1.0000E-0007".
  if (e.size() < 4) e.insert(0, 4 - e.size(), '0');
  out += e;
  return out;
}

std::string FormatDefaultReal(double x) { return FormatExponent(x, 14); }

std::string FormatInt(long long v, int width) { return PadLeft(std::to_string(v), width); }

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Checks the shape [+-]digits[.digits][(e|E)[+-]digits] with at least one
// mantissa digit; returns the text without a leading "+".
bool DecimalShape(std::string_view& s) {
  s = TrimBlanks(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // A "+" followed by "-" is refused, since one sign is allowed.
    if (!s.empty() && s.front() == '-') return false;
  }
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && s[i] == '-') ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // The digit count covers both sides of the point, so "5." and ".5" pass while ".", "-" and ""
  // fail.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t ed = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++ed;
    if (ed == 0) return false;
  }
  // Any text left after the number, such as "1.5x", makes the shape fail.
  return i == n;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view s) {
  if (!DecimalShape(s)) return std::nullopt;
  double v = 0;
  // from_chars does not take a "+" in the exponent-less form's front, which
  // DecimalShape has removed; it accepts "1." and ".5" as they are.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The shape check already fixed the extent, so this only guards that from_chars took the same
  // text.
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow is refused; underflow reads as zero of the right sign.
    const bool neg = s.front() == '-';
    // Underflow and overflow are told apart by a "-" after the exponent letter. "1e-400" gives 0,
    // "-1e-400" gives -0.0, and "1e400" is refused.
    const size_t e = s.find_first_of("eE");
    if (e != std::string_view::npos && s.substr(e + 1).find('-') != std::string_view::npos)
      return neg ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<long long> ParseInt64(std::string_view s) {
  s = TrimBlanks(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // "+-5" is refused. A single "-" is left for from_chars, which reads it only for signed types.
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  long long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // A value beyond the range of long long comes back as an error and gives nullopt.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::int32_t> ParseInt32(std::string_view s) {
  auto v = ParseInt64(s);
  // The value is read as 64 bits first, so a 32-bit overflow is seen as a range failure, not as
  // wrap-around.
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  // The fraction d lies in [0, 1) even for negatives. For -2.5, f is -3 and d is 0.5, and fmod(-3,
  // 2) is -1, so the result is -2. For 2.5, fmod(2, 2) is 0, so the result is 2.
  const double f = std::floor(x);
  const double d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

long long RoundToInt(double x) {
  if (std::isnan(x)) return 0;
  const double r = RoundHalfEven(x);
  // The constant is the double 2^63, one past the largest long long. Values from there on, or at
  // -2^63 and below, are clamped rather than converted out of range.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

}  // namespace tessavo
