/*
 * Checks the helpers for missing values, arrays, file names, cell numbers and word splitting
 * against pinned results. The missing-value tests work on the raw 64-bit pattern of a double, so
 * they fix the exact encoding that SetMissing writes and that IsMissing accepts. The other tests
 * pin edge cases: empty input, indices outside the array, repeated elements, mixed path
 * separators, numbers that switch to exponent form, and blanks mixed with tabs and line breaks.
 */
#include "core/comtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tessavo {
namespace {

// Reinterprets the double's bytes unchanged, so the tests can compare exact bit patterns rather
// than values that would compare unequal as NaN.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// SetMissing must overwrite only the top 16 bits and keep the low 48 bits of any input, including
// zero, infinity and a denormal; on 0.0 the result is exactly the pattern that MissingValue
// returns.
TEST(MissingValue, SetMissingKeepsLowBitsAndIsRecognised) {
  const double samples[] = {0.0, -1.5, 1e300, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(), 123456.789};
  for (double x : samples) {
    double y = x;
    SetMissing(y);
    EXPECT_TRUE(IsMissing(y)) << x;
    EXPECT_EQ(Bits(y) >> 48, 0x7FFFu);
    EXPECT_EQ(Bits(y) & 0xFFFFFFFFFFFFull, Bits(x) & 0xFFFFFFFFFFFFull);
  }
  double z = 0.0;
  SetMissing(z);
  EXPECT_EQ(Bits(z), 0x7FFF000000000000ull);
  EXPECT_EQ(Bits(MissingValue()), 0x7FFF000000000000ull);
}

// IsMissing must accept only the one pattern SetMissing writes in the top 16 bits. A flipped sign
// bit, a neighbouring exponent pattern or an ordinary NaN are all rejected, so a NaN produced by
// arithmetic is never read as a gap.
TEST(MissingValue, OtherNaNsAreNotMissing) {
  volatile double zero = 0.0;
  const double computed = zero / zero;  // sign bit set on x86
  EXPECT_TRUE(std::isnan(computed));
  EXPECT_FALSE(IsMissing(computed));
  EXPECT_FALSE(IsMissing(-std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(IsMissing(std::bit_cast<double>(0x7FFE000000000001ull)));
  EXPECT_FALSE(IsMissing(std::bit_cast<double>(0xFFFF000000000000ull)));
  EXPECT_FALSE(IsMissing(0.0));
  EXPECT_FALSE(IsMissing(std::numeric_limits<double>::infinity()));
}

// With duplicates the search returns the highest matching index, for example 2 for "a" in
// {"a","b","a"}; matching is case-sensitive and an empty array gives -1.
TEST(ArrayHelpers, IndexOfFindsTheLastEqualElement) {
  const TArray1S s = {"a", "b", "a"};
  EXPECT_EQ(IndexOfStr(s, "a"), 2);
  EXPECT_EQ(IndexOfStr(s, "b"), 1);
  EXPECT_EQ(IndexOfStr(s, "A"), -1);
  EXPECT_EQ(IndexOfStr({}, "a"), -1);
  const TArray1I v = {5, 7, 5, 9};
  EXPECT_EQ(IndexOfInt(v, 5), 2);
  EXPECT_EQ(IndexOfInt(v, 9), 3);
  EXPECT_EQ(IndexOfInt(v, 4), -1);
  EXPECT_EQ(IndexOfInt({}, 0), -1);
}

// An index past the end or below 0 leaves the array untouched instead of failing, and deleting the
// last element leaves an empty array.
TEST(ArrayHelpers, DeleteIndex) {
  TArray1I a = {4, 5, 6};
  DeleteIndex(a, 0);
  EXPECT_EQ(a, (TArray1I{5, 6}));
  DeleteIndex(a, 1);
  EXPECT_EQ(a, (TArray1I{5}));
  TArray1I one = {4};
  DeleteIndex(one, 0);
  EXPECT_TRUE(one.empty());
  TArray1I empty;
  DeleteIndex(empty, 0);
  EXPECT_TRUE(empty.empty());
  TArray1I b = {1, 2};
  DeleteIndex(b, 2);   // outside: unchanged
  DeleteIndex(b, -1);  // outside: unchanged
  EXPECT_EQ(b, (TArray1I{1, 2}));
}

// Both backslash and slash end a directory, as does the colon after a drive letter; only the last
// dot-suffix is dropped, a dot in a directory name is ignored, and a path ending in a separator
// gives an empty name.
TEST(ArrayHelpers, FileNameWithoutExt) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\data\\a.b.c", "a.b"}, {"/home/u/map.tvm", "map"}, {"d:name.txt", "name"},
      {"noext", "noext"},         {"dir.x/noext", "noext"},   {"", ""},
      {"/tmp/dir/", ""},          {"mixed\\dir/x.tvt", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameWithoutExt(c.path), c.name) << c.path;
}

// Whole numbers print without decimals even at 1e20, while other values switch between plain
// decimals and a padded exponent form; the leading blanks in the expected texts are part of the
// pinned width.
TEST(FormatCellNumber, PinnedCases) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-7.0, "-7"},
      {0.5, "0.5"},
      {3.0, "3"},
      {2.5, "2.5"},
      {-0.125, "-0.125"},
      {0.1, "0.1"},
      {1234567.0, "1234567"},
      {2e7, "20000000"},
      {1e20, "100000000000000000000"},
      {1234567.8901234, " 1.2346E+0006"},
      {-1234567.8901234, "-1.2346E+0006"},
      {1e-7, " 1.0000E-0007"},
      {1.0 / 3.0, "0.333333333"},
      {-1.0 / 3.0, "-0.333333333"},
      {10.0 / 3.0, "  3.333333"},
      {1000.0 / 7.0, "   142.857"},
      // Scaled by ten four times, rounding to double after each step, 123.4567
      // becomes exactly 1234567: it shows with four decimals.
      {123.4567, "123.4567"},
      {-99999.123456, "-99999.123"},
      {0.000123456789, "0.000123457"},
      {123456.789012, "123456.789"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCellNumber(c.value), c.text) << c.value;
  EXPECT_EQ(FormatCellNumber(MissingValue()), "");
}

// Only spaces separate words; a tab inside a word stays. Tabs and line breaks at a piece's ends
// are trimmed, and a piece that trims to nothing remains as an empty word.
TEST(SplitWords, SplitsAtBlanksOnly) {
  EXPECT_EQ(SplitWords("  a  bb   c "), (TArray1S{"a", "bb", "c"}));
  EXPECT_TRUE(SplitWords("").empty());
  EXPECT_TRUE(SplitWords("    ").empty());
  EXPECT_EQ(SplitWords("x\ty z"), (TArray1S{"x\ty", "z"}));
  EXPECT_EQ(SplitWords("\tword\r\n next"), (TArray1S{"word", "next"}));
  EXPECT_EQ(SplitWords("a \t\t b"), (TArray1S{"a", "", "b"}));
}

}  // namespace
}  // namespace tessavo
