// Field conditions over the cells of a table: operators on each field type,
// gaps, texts that do not convert, two conditions joined by AND and OR, and
// the date texts they compare.
#include <gtest/gtest.h>

#include "../tablefixture.h"
#include "core/io/table.h"
#include "core/numerics/parallel.h"

namespace tessavo {
namespace {

// s string, i integer, f float, d date, b Boolean, w word.
std::unique_ptr<TEDataSet> Fixture() {
  // Row 4 tests trimming (" apple ", " 7 ") and a date with a time; row 3 holds texts that do not
  // convert; rows 2 and 5 hold gaps; column w is "5" in every row.
  auto t = MakeTable({"s", "i", "f", "d", "b", "w"},
                     {{"apple", "5", "1.5", "2020-01-15", "True", "5"},
                      {"Banana", "-3", "2.25", "2021-06-01", "False", "5"},
                      {"", "10", "", "2019-12-31", "True", "5"},
                      {"pineapple", "x", "abc", "bad", "", "5"},
                      {" apple ", " 7 ", "1e2", "2020-01-15 12:00:00", "True", "5"},
                      {"apricot", "", "-0.5", "", "False", "5"}});
  // FindRows picks each field's comparison from FieldTypes, so the expected rows below follow from
  // these types, which are set after the table is built.
  t->FieldTypes = {ftString, ftInteger, ftFloat, ftDate, ftBoolean, ftWord};
  return t;
}

// One FindRows call and the row indices it must return; the second field, value and condition form
// the second term, and andFlag chooses AND over OR.
struct Case {
  const char* name;
  const char* field1;
  const char* field2;
  const char* value1;
  const char* value2;
  int cond1, cond2;
  bool andFlag;
  TArray1I rows;
};

// As a worked case, "OR: a gap in the first field": f >= 2 holds in rows 1 (2.25) and 4 (1e2), i >
// 8 holds in row 2 (10), but row 2 has a gap in f and is dropped, giving {1, 4}. By code points
// "Banana" < "b" because 'B' (0x42) comes before 'b' (0x62).
const Case kCases[] = {
    // One condition on each type.
    {"string equal, cells trimmed", "s", "", "apple", "", cnEqual, cnNone, true, {0, 4}},
    {"string not equal, gap never", "s", "", "apple", "", cnNotEqual, cnNone, true, {1, 3, 5}},
    {"string less by code points", "s", "", "b", "", cnLess, cnNone, true, {0, 1, 4, 5}},
    {"string greater or equal", "s", "", "b", "", cnGreaterEqual, cnNone, true, {3}},
    {"string contains", "s", "", "app", "", cnContains, cnNone, true, {0, 3, 4}},
    {"string contains is case-sensitive", "s", "", "App", "", cnContains, cnNone, true, {}},
    {"integer greater, bad cell rejected", "i", "", "4", "", cnGreater, cnNone, true, {0, 2, 4}},
    {"integer less or equal", "i", "", "5", "", cnLessEqual, cnNone, true, {0, 1}},
    {"integer not equal, gap never", "i", "", "99", "", cnNotEqual, cnNone, true, {0, 1, 2, 4}},
    {"integer value not a number", "i", "", "abc", "", cnGreater, cnNone, true, {}},
    // An integer field compares numbers whatever the value's text form: the
    // percent fill-in writes "5.00000" for a 5.
    {"integer value with decimals", "i", "", "4.5", "", cnGreater, cnNone, true, {0, 2, 4}},
    {"integer value with zero decimals", "i", "", "5.00000", "", cnEqual, cnNone, true, {0}},
    {"integer value in exponent form", "i", "", "1e1", "", cnEqual, cnNone, true, {2}},
    {"integer value with decimals, not equal", "i", "", "7.00000", "", cnNotEqual, cnNone, true, {0, 1, 2}},
    {"integer value with decimals, less or equal", "i", "", "5.5", "", cnLessEqual, cnNone, true, {0, 1}},
    {"contains on a number field", "i", "", "5", "", cnContains, cnNone, true, {}},
    {"float greater or equal", "f", "", "1.5", "", cnGreaterEqual, cnNone, true, {0, 1, 4}},
    {"float less", "f", "", "0", "", cnLess, cnNone, true, {5}},
    {"float less, gap is not zero", "f", "", "1", "", cnLess, cnNone, true, {5}},
    {"date less", "d", "", "2020-01-15", "", cnLess, cnNone, true, {2}},
    {"date equal, time counts", "d", "", "2020-01-15", "", cnEqual, cnNone, true, {0}},
    {"date greater or equal", "d", "", "15.01.2020", "", cnGreaterEqual, cnNone, true, {0, 1, 4}},
    {"Boolean never", "b", "", "True", "", cnEqual, cnNone, true, {}},
    {"word never", "w", "", "5", "", cnEqual, cnNone, true, {}},
    {"empty condition item", "s", "", "apple", "", cnNone, cnNone, true, {}},
    {"condition out of range", "s", "", "apple", "", 8, cnNone, true, {}},
    {"empty first value", "s", "", "", "", cnEqual, cnNone, true, {}},
    {"first field not there", "zz", "", "apple", "", cnEqual, cnNone, true, {}},
    {"field names are case-sensitive", "S", "", "apple", "", cnEqual, cnNone, true, {}},
    // Two conditions.
    {"AND", "s", "i", "app", "4", cnContains, cnGreater, true, {0, 4}},
    {"OR", "s", "f", "Banana", "0", cnEqual, cnLess, false, {1, 5}},
    {"OR: a gap in the first field is never taken", "f", "i", "2", "8", cnGreaterEqual, cnGreater, false, {1, 4}},
    {"OR: a bad second cell rejects the row", "s", "i", "p", "0", cnContains, cnGreater, false, {0, 4, 5}},
    {"AND with an empty second value wants a second cell", "s", "f", "p", "", cnContains, cnEqual, true, {0, 3, 4, 5}},
    {"OR with an empty second value is the first term", "s", "f", "apple", "", cnEqual, cnEqual, false, {0, 4}},
    {"second field not there: the first term", "s", "zz", "apple", "x", cnEqual, cnEqual, true, {0, 4}},
    {"AND: a gap in the second field never matches", "s", "i", "p", "99", cnContains, cnNotEqual, true, {0, 4}},
};

TEST(FindRows, CasesTable) {
  const auto t = Fixture();
  for (const Case& c : kCases) {
    // The output starts with a stray 42, so each case also checks that FindRows clears the list
    // before filling it.
    TArray1I rows{42};
    t->FindRows(c.field1, c.field2, c.value1, c.value2, c.cond1, c.cond2, c.andFlag, rows);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

TEST(FindRows, AnIntegerFieldsCellConvertsAsAnIntegerOnly) {
  // Cells in other number forms are conversion errors that reject the row,
  // whatever form the value has.
  auto t = MakeTable({"i", "s"}, {{"5", "a"}, {"5.0", "a"}, {"4.5", "a"}, {"1e1", "a"}, {"10", "b"}, {" 9 ", "b"}});
  t->FieldTypes = {ftInteger, ftString};
  struct {
    const char* value;
    int cond;
    const char* value2;
    bool andFlag;
    TArray1I rows;
  } const cases[] = {
      {"5", cnEqual, "", true, {0}},
      {"4", cnGreater, "", true, {0, 4, 5}},
      {"4.5", cnGreater, "", true, {0, 4, 5}},
      {"5.00000", cnEqual, "", true, {0}},
      {"9.00000", cnEqual, "", true, {5}},
      {"1e1", cnEqual, "", true, {4}},
      {"100", cnNotEqual, "", true, {0, 4, 5}},
      // OR with a text term that holds: the bad cell still rejects the row.
      {"0", cnLess, "a", false, {0}},
  };
  for (const auto& c : cases) {
    TArray1I rows;
    // A second condition on "s" with cnEqual is passed only when value2 is set. In the last case
    // no integer cell is below 0 and "a" matches rows 0 to 3, but the bad cells "5.0", "4.5" and
    // "1e1" reject rows 1 to 3, leaving {0}.
    t->FindRows("i", *c.value2 ? "s" : "", c.value, c.value2, c.cond, *c.value2 ? cnEqual : cnNone, c.andFlag, rows);
    EXPECT_EQ(rows, c.rows) << c.value << " " << c.cond;
  }
}

TEST(FindRows, EmptyTableFindsNothing) {
  auto t = MakeTable({"a"}, {});
  // The output is preset to {1} to show that an empty table still clears it.
  TArray1I rows{1};
  t->FindRows("a", "", "1", "", cnEqual, cnNone, true, rows);
  EXPECT_TRUE(rows.empty());
}

TEST(FindRows, ShortRowsAndLastOfEqualNames) {
  // The last of two fields named alike is the one compared; a row without
  // that cell has a gap there.
  auto t = MakeTable({"a", "a"}, {{"1", "2"}, {"2", "1"}, {"2"}});
  TArray1I rows;
  t->FindRows("a", "", "2", "", cnEqual, cnNone, true, rows);
  // "a" resolves to the second column: row 0 holds "2" there, row 1 holds "1", and row 2 has no
  // second cell, so only row 0 matches.
  EXPECT_EQ(rows, (TArray1I{0}));
}

TEST(FindRows, ManyRowsKeepTheirOrderOnAnyThreadCount) {
  TArray2S cells;
  // n is r % 1000 and s is empty in every third row, so a match needs n >= 990 and r not divisible
  // by 3.
  for (int r = 0; r < 50000; ++r) cells.push_back({std::to_string(r % 1000), r % 3 == 0 ? "" : "x"});
  auto t = MakeTable({"n", "s"}, cells);
  t->FieldTypes = {ftInteger, ftString};
  TArray1I expected;
  for (int r = 0; r < 50000; ++r)
    if (r % 1000 >= 990 && r % 3 != 0) expected.push_back(r);
  // The same search under 1, 3 and 0 threads must give one ascending list, so the row order must
  // not depend on how rows are shared among threads.
  for (unsigned threads : {1u, 3u, 0u}) {
    SetHardwareThreads(threads);
    TArray1I rows;
    t->FindRows("n", "s", "990", "x", cnGreaterEqual, cnEqual, true, rows);
    EXPECT_EQ(rows, expected) << threads;
  }
  SetHardwareThreads(0);
}

TEST(ParseDateTime, Texts) {
  EXPECT_EQ(ParseDateTime("1970-01-01"), 0.0);
  // Dates count days from 1970-01-01: 10950 days for 30 years plus 7 leap days (1972 to 1996) give
  // 10957, and January and the 29 days of February 2000 add 60, giving 11017.
  EXPECT_EQ(ParseDateTime("2000-03-01"), 11017.0);
  EXPECT_EQ(ParseDateTime("1900-01-01"), -25567.0);
  EXPECT_EQ(ParseDateTime("01.03.2000"), 11017.0);
  // A time adds a fraction of a day: 12:00 adds 0.5 and 06:00 adds 0.25. Blanks around the text
  // and a 'T' separator are accepted.
  EXPECT_EQ(ParseDateTime(" 2000-03-01 12:00 "), 11017.5);
  EXPECT_EQ(ParseDateTime("2000-03-01T06:00:00"), 11017.25);
  EXPECT_EQ(ParseDateTime("2020-02-29"), ParseDateTime("2020-03-01").value() - 1);
  // Rejected are 29 February in a year that is not leap, month 13, a one-digit month, hour 25,
  // one-digit seconds, trailing text and the empty string.
  for (const char* bad : {"", "2019-02-29", "2020-13-01", "2020-1-15", "2020-01-15 25:00",
                          "2020-01-15 12:00:0", "2020-01-15x", "abc"})
    EXPECT_FALSE(ParseDateTime(bad).has_value()) << bad;
}

TEST(CompareTextIgnoringCase, OrderOfSortedLists) {
  EXPECT_LT(CompareTextIgnoringCase("apple", "Banana"), 0);
  // The strings differ only in case, so the bytes decide: 'A' (0x41) sorts before 'a' (0x61).
  EXPECT_LT(CompareTextIgnoringCase("A", "a"), 0);  // equal but for case: by bytes
  EXPECT_EQ(CompareTextIgnoringCase("a", "a"), 0);
  // Case aside, "ab" is a prefix of "ABC", so the shorter text comes first.
  EXPECT_LT(CompareTextIgnoringCase("ab", "ABC"), 0);
  // Case aside, the texts first differ at 'к' and 'н', and 'к' comes first, so the comparison
  // folds Cyrillic letters too.
  EXPECT_LT(CompareTextIgnoringCase("Яблоко", "яблоня"), 0);
  EXPECT_LT(CompareTextIgnoringCase("", "a"), 0);
}

}  // namespace
}  // namespace tessavo
