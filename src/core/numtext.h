// Number texts: every number the program writes to a file or shows in a
// window goes through these routines, and every number it reads through the
// parsers. They never depend on the process locale: "." is the separator.
//
// Rounding to d decimals rounds the exact binary value of the double; only a
// value that lies exactly halfway goes to the even last digit: 0.125 to two
// decimals gives "0.12" and 0.375 gives "0.38", while 1.005 (stored as
// 1.00499999...) gives "1.00" and 0.135 (stored as 0.13500000000000000888)
// gives "0.14".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo {

// Fixed form w:d: d decimals, padded on the left with blanks to at least
// width characters. Negative values carry "-"; no thousands separators.
std::string FormatFixed(double x, int decimals, int width = 0);
// FormatFixed appended to out, for writers of millions of numbers.
void AppendFixed(std::string& out, double x, int decimals, int width = 0);

// General form: the shortest text that gives the value to 15 significant
// digits; fixed notation without trailing zeros for magnitudes from 0.00001 to
// below 1e15, otherwise mantissa, "E" and the exponent without leading zeros,
// signed only when negative: 0.5, 12, 0.00001, 1E-6, 1.5E20.
std::string FormatGeneral(double x);

// General form with as many significant digits (at most 17) as give the
// value back exactly when read: 0.1, 1E-300, 0.30000000000000004; "-0" for a
// negative zero.
std::string FormatGeneralExact(double x);

// Fixed form with `decimals` decimals when that text reads back as exactly
// x (and |x| < 1e15); otherwise FormatGeneralExact. Padded on the left to
// `width`. For files whose fixed columns must not lose a value: 0.5 with six
// decimals is "0.500000", 1e-9 is "1E-9".
std::string FormatFixedExact(double x, int decimals, int width = 0);

// Upper-case hexadecimal digits without prefix, at least `digits` of them:
// FormatHex(0x800000, 4) is "800000", FormatHex(0xFF, 4) is "00FF".
std::string FormatHex(std::uint32_t v, int digits = 1);
// One to eight hexadecimal digits in any letter case (blanks around allowed,
// leading zeros too); no sign, no prefix.
std::optional<std::uint32_t> ParseHex32(std::string_view s);

// Exponent form with a sign position (blank or "-"), one digit, ".",
// `decimals` digits, "E", the exponent's sign and four exponent digits.
// decimals = 4 gives 13 characters (" 1.0000E-0007").
std::string FormatExponent(double x, int decimals);

// Default real form: 23 characters, FormatExponent with 14 decimals
// (" 1.00000000000000E+0000").
std::string FormatDefaultReal(double x);

// An integer right-aligned to at least width characters.
std::string FormatInt(long long v, int width = 0);

// Strict parsers: the whole text (blanks around it allowed) must be a decimal
// number; an optional leading "+" or "-", digits with an optional "." and an
// optional exponent. "inf", "nan" and hexadecimal texts are refused.
std::optional<double> ParseDouble(std::string_view s);
std::optional<long long> ParseInt64(std::string_view s);
// As ParseInt64, refusing values outside the 32-bit range.
std::optional<std::int32_t> ParseInt32(std::string_view s);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double x);
// RoundHalfEven as an integer; NaN gives 0 and values beyond the range are
// clamped to it.
long long RoundToInt(double x);

}  // namespace tessavo
