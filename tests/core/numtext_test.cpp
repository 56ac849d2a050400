/*
 * Tests the number-text helpers: the fixed, general, exponent, default-real, integer and hex
 * formatters, the parsers for doubles, 32- and 64-bit integers and hex, and RoundToInt. Formatters
 * round the exact binary value with halves to even, and widths pad on the left without truncating.
 * The parsers return an empty optional for any text outside the accepted decimal or hex forms and
 * for overflow. The exact formatters are checked by parsing their text back to the identical
 * double and sign.
 */
#include "core/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tessavo {
namespace {

TEST(NumberText, FixedFormPadsAndRoundsTheExactValue) {
  struct Case {
    double value;
    int decimals, width;
    const char* text;
  } cases[] = {
      {3.14159, 2, 0, "3.14"},   {3.14159, 2, 8, "    3.14"}, {-2.5, 1, 6, "  -2.5"},
      {1234.5, 0, 3, "1234"},    {0.125, 2, 0, "0.12"},      {0.375, 2, 0, "0.38"},
      {1.005, 2, 0, "1.00"},     {0.135, 2, 0, "0.14"},      {2.5, 0, 0, "2"},
      {3.5, 0, 0, "4"},          {-0.001, 2, 0, "0.00"},     {1e21, 0, 0, "1000000000000000000000"},
      {7.0, 3, 10, "     7.000"}, {0.0, 4, 0, "0.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals, c.width), c.text) << c.value;
}

TEST(NumberText, GeneralFormHasFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {0.5, "0.5"},
      {12.0, "12"},
      {-12.25, "-12.25"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {1e-6, "1E-6"},
      {-2.5e-7, "-2.5E-7"},
      {1.5e20, "1.5E20"},
      {1e15, "1E15"},
      {999999999999999.0, "999999999999999"},
      {128.0 / 255.0, "0.501960784313725"},
      {1.0 / 3.0, "0.333333333333333"},
      {0.1 + 0.2, "0.3"},
      {1e100, "1E100"},
      {123456789.125, "123456789.125"},
      // Fifteen digits would round past the largest double: full digits.
      {1.7976931348623157e308, "1.7976931348623157E308"},
      {-1.7976931348623157e308, "-1.7976931348623157E308"},
      {1.797693134862315e308, "1.79769313486231E308"},
      {1.7976931348623155e308, "1.7976931348623155E308"},
      {1.7976931348623e308, "1.7976931348623E308"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text) << c.value;
  // ParseDouble rejects overflow, so value_or(0.0) is zero when a formatted extreme does not read
  // back.
  for (double x : {1.7976931348623157e308, 1.7976931348623155e308, 1.797693134862315e308, 4.9e-324, 2.2250738585072014e-308})
    EXPECT_EQ(ParseDouble(FormatGeneral(x)).value_or(0.0) != 0.0, true) << x;
}

TEST(NumberText, ExponentAndDefaultRealForms) {
  // A space or minus sign, one digit, the given decimals and a signed four-digit exponent.
  EXPECT_EQ(FormatExponent(1e-7, 4), " 1.0000E-0007");
  EXPECT_EQ(FormatExponent(-1234567.8901234, 4), "-1.2346E+0006");
  EXPECT_EQ(FormatExponent(0.0, 4), " 0.0000E+0000");
  // Fixed at 14 decimals, so every value gives 23 characters.
  EXPECT_EQ(FormatDefaultReal(1.0), " 1.00000000000000E+0000");
  EXPECT_EQ(FormatDefaultReal(-0.03125), "-3.12500000000000E-0002");
  EXPECT_EQ(FormatDefaultReal(6.02214076e23), " 6.02214076000000E+0023");
  EXPECT_EQ(FormatDefaultReal(1.0).size(), 23u);
  EXPECT_EQ(FormatDefaultReal(-1e-300).size(), 23u);
}

TEST(NumberText, IntegersAlignRight) {
  EXPECT_EQ(FormatInt(42, 5), "   42");
  EXPECT_EQ(FormatInt(-42, 0), "-42");
  EXPECT_EQ(FormatInt(123456, 3), "123456");
}

TEST(NumberText, ParseDoubleAcceptsDecimalTextsOnly) {
  struct Good {
    const char* text;
    double value;
  } good[] = {
      {"0", 0.0},    {"-1.5", -1.5}, {"+2", 2.0},        {" 3.25 ", 3.25}, {"1e-6", 1e-6},
      {"1E20", 1e20}, {"1.5E+3", 1500.0}, {".5", 0.5},  {"5.", 5.0},      {"1e-400", 0.0},
  };
  for (const auto& g : good) {
    auto v = ParseDouble(g.text);
    ASSERT_TRUE(v.has_value()) << g.text;
    EXPECT_EQ(*v, g.value) << g.text;
  }
  // An underflowing negative number keeps its sign.
  const auto tiny = ParseDouble("-1e-400");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(*tiny, 0.0);
  EXPECT_TRUE(std::signbit(*tiny));
  EXPECT_FALSE(std::signbit(*ParseDouble("1e-400")));
  const char* bad[] = {"", " ", "inf", "-inf", "nan", "NaN", "0x10", "1,5", "1.2.3", "e5", "1e", "--1",
                       "+-1", "1 2", "abc", "1e400", ".", "-"};
  for (const char* b : bad) EXPECT_FALSE(ParseDouble(b).has_value()) << b;
}

TEST(NumberText, ParseIntegers) {
  EXPECT_EQ(ParseInt32("42"), 42);
  EXPECT_EQ(ParseInt32(" -7 "), -7);
  EXPECT_EQ(ParseInt32("+3"), 3);
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_FALSE(ParseInt32("2147483648").has_value());
  EXPECT_FALSE(ParseInt32("1.0").has_value());
  EXPECT_FALSE(ParseInt32("").has_value());
  EXPECT_FALSE(ParseInt32("0x1F").has_value());
  EXPECT_FALSE(ParseInt64("99999999999999999999").has_value());
}

TEST(NumberText, RoundingTakesHalvesToEven) {
  struct Case {
    double value;
    long long rounded;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.4999999, 2}, {2.5000001, 3}, {127.5, 128}, {-7.2, -7}, {1e300, std::numeric_limits<long long>::max()}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
  // NaN rounds to 0.
  EXPECT_EQ(RoundToInt(std::nan("")), 0);
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

// The requested decimals are used only when that text reads back to the same double; otherwise the
// shortest text that does is used, so 1e-7 at 4 decimals, which would read 0.0000, becomes 1E-7
// padded to width 7.
TEST(NumberText, ExactFixedFormKeepsItsDecimalsOnlyWhereTheyGiveTheValueBack) {
  struct Case {
    double value;
    int decimals, width;
    const char* text;
  } cases[] = {
      {0.5, 6, 15, "       0.500000"},
      {-1, 4, 7, "-1.0000"},
      {0.1, 6, 0, "0.100000"},  // the nearest double to 0.1 reads back from either text
      {0.123456789, 6, 15, "    0.123456789"},
      {1e-7, 4, 7, "   1E-7"},
      {1.0 / 3, 4, 0, "0.3333333333333333"},
      {0.1 + 0.2, 6, 0, "0.30000000000000004"},
      {123456789012.5, 4, 0, "123456789012.5000"},
      {1e100, 4, 7, "  1E100"},
      {-2.5e-300, 4, 0, "-2.5E-300"},
      {-0.0, 4, 0, "-0"},
      {4.9406564584124654e-324, 4, 0, "5E-324"},  // the smallest subnormal
  };
  for (const auto& c : cases) {
    const std::string text = FormatFixedExact(c.value, c.decimals, c.width);
    EXPECT_EQ(text, c.text) << c.value;
    const auto back = ParseDouble(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(std::signbit(*back), std::signbit(c.value)) << text;
    EXPECT_EQ(*back, c.value) << text;
  }
  EXPECT_EQ(FormatGeneralExact(0.1), "0.1");
  EXPECT_EQ(FormatGeneralExact(5), "5");
  EXPECT_EQ(FormatGeneralExact(1.5e20), "1.5E20");
}

TEST(NumberText, HexadecimalTexts) {
  // The width is a minimum that pads with zeros; longer values are not cut.
  EXPECT_EQ(FormatHex(0x800000, 4), "800000");
  EXPECT_EQ(FormatHex(0xFF, 4), "00FF");
  EXPECT_EQ(FormatHex(0, 4), "0000");
  EXPECT_EQ(FormatHex(0xFFFFFFFFu, 4), "FFFFFFFF");
  EXPECT_EQ(FormatHex(0xABC), "ABC");
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"800000", 0x800000u}, {"00ff", 0xFFu},      {" 0A ", 0xAu},        {"FFFFFFFF", 0xFFFFFFFFu},
      {"000000001", 1u},     {"100000000", std::nullopt}, {"-1", std::nullopt}, {"0x10", std::nullopt},
      {"", std::nullopt},    {"G", std::nullopt},  {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHex32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tessavo
