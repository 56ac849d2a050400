// The field conditions of the selection window, evaluated over the cells of
// a table, and the date texts they compare.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/numerics/parallel.h"

namespace tessavo {

std::string_view TrimText(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

namespace {

// Digits at s[i..i+n) as a number; false when any is not a digit.
bool Digits(std::string_view s, size_t i, size_t n, int& out) {
  if (i + n > s.size()) return false;
  out = 0;
  for (size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    out = out * 10 + (s[k] - '0');
  }
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (civil calendar).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<double> ParseDateTime(std::string_view text) {
  const std::string_view s = TrimText(text);
  int y = 0, m = 0, d = 0;
  size_t at = 0;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-' && Digits(s, 0, 4, y) && Digits(s, 5, 2, m) &&
      Digits(s, 8, 2, d)) {
    at = 10;
  } else if (s.size() >= 10 && s[2] == '.' && s[5] == '.' && Digits(s, 0, 2, d) &&
             Digits(s, 3, 2, m) && Digits(s, 6, 4, y)) {
    at = 10;
  } else {
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  double day = static_cast<double>(DaysFromCivil(y, m, d));
  if (at == s.size()) return day;
  if (s[at] != ' ' && s[at] != 'T') return std::nullopt;
  const std::string_view t = TrimText(s.substr(at + 1));
  int hh = 0, mm = 0, ss = 0;
  if (t.size() != 5 && t.size() != 8) return std::nullopt;
  if (!Digits(t, 0, 2, hh) || t[2] != ':' || !Digits(t, 3, 2, mm)) return std::nullopt;
  if (t.size() == 8 && (t[5] != ':' || !Digits(t, 6, 2, ss))) return std::nullopt;
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  return day + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

namespace {

// How a field's cells are compared.
enum class TCompareKind { Text, Integer, Float, Date, Never };

TCompareKind KindOfType(int type) {
  switch (type) {
    case ftString: return TCompareKind::Text;
    case ftSmallint:
    case ftInteger: return TCompareKind::Integer;
    case ftFloat: return TCompareKind::Float;
    case ftDate:
    case ftDateTime: return TCompareKind::Date;
    default: return TCompareKind::Never;
  }
}

template <class T>
bool Compare(int cond, const T& cell, const T& value) {
  switch (cond) {
    case cnEqual: return cell == value;
    case cnNotEqual: return cell != value;
    case cnLess: return cell < value;
    case cnGreater: return cell > value;
    case cnLessEqual: return cell <= value;
    case cnGreaterEqual: return cell >= value;
    default: return false;
  }
}

// One term of a condition, prepared once: the field, the operator and the
// value converted as the field's type says.
struct TTerm {
  int Field = -1;
  int Cond = cnNone;
  std::string_view Value;  // as given
  TCompareKind Kind = TCompareKind::Never;
  bool ValueConverts = false;
  bool ValueIsWhole = true;  // an integer field's value read as an integer
  long long IntValue = 0;
  double RealValue = 0;

  TTerm(const TEDataSet& table, std::string_view field, std::string_view value, int cond)
      : Field(IndexOfStr(table.FieldNames, field)), Cond(cond), Value(value) {
    if (Field >= 0 && static_cast<size_t>(Field) < table.FieldTypes.size())
      Kind = KindOfType(table.FieldTypes[static_cast<size_t>(Field)]);
    switch (Kind) {
      case TCompareKind::Integer:
        // A value in any number form ("9", "9.00000" from the percent
        // fill-in, "4.5") compares as the number it is.
        if (auto v = ParseInt64(value)) {
          ValueConverts = true, IntValue = *v, RealValue = static_cast<double>(*v);
        } else if (auto r = ParseDouble(value)) {
          ValueConverts = true, ValueIsWhole = false, RealValue = *r;
        }
        break;
      case TCompareKind::Float:
        if (auto v = ParseDouble(value)) ValueConverts = true, RealValue = *v;
        break;
      case TCompareKind::Date:
        if (auto v = ParseDateTime(value)) ValueConverts = true, RealValue = *v;
        break;
      default: ValueConverts = true; break;
    }
  }

  // Whether the (trimmed, not empty) cell satisfies the term; nullopt when a
  // text does not convert.
  std::optional<bool> Holds(std::string_view cell) const {
    if (Cond <= cnNone || Cond > cnContains) return false;
    if (Kind == TCompareKind::Never) return false;
    if (Cond == cnContains) return Kind == TCompareKind::Text && cell.find(Value) != std::string_view::npos;
    if (Kind == TCompareKind::Text) return Compare(Cond, cell, Value);
    if (!ValueConverts) return std::nullopt;
    if (Kind == TCompareKind::Integer) {
      // The cell converts as an integer or not at all ("5.0", "4.5" and
      // "1e1" are conversion errors that reject the row); the value is the
      // number it is in any form, so "9.00000" finds the 9s.
      const auto c = ParseInt64(cell);
      if (!c) return std::nullopt;
      if (ValueIsWhole) return Compare(Cond, *c, IntValue);
      return Compare(Cond, static_cast<double>(*c), RealValue);
    }
    const auto c = Kind == TCompareKind::Float ? ParseDouble(cell) : ParseDateTime(cell);
    if (!c) return std::nullopt;
    return Compare(Cond, *c, RealValue);
  }
};

}  // namespace

void TEDataSet::FindRows(std::string_view field1, std::string_view field2, std::string_view value1,
                         std::string_view value2, int cond1, int cond2, bool andFlag,
                         TArray1I& rows) const {
  rows.clear();
  const TTerm term1(*this, field1, value1, cond1);
  const TTerm term2(*this, field2, value2, cond2);
  const size_t n = std::min(Cells.size(), static_cast<size_t>(std::max(RowCount, 0)));
  if (term1.Field < 0 || n == 0) return;

  auto cellOf = [this](size_t r, int field) -> std::string_view {
    if (field < 0 || static_cast<size_t>(field) >= Cells.RowSize(r)) return {};
    return TrimText(Cells.Cell(r, static_cast<size_t>(field)));
  };

  std::vector<std::uint8_t> taken(n, 0);
  ParallelFor(
      n,
      [&](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
          const std::string_view c1 = cellOf(r, term1.Field);
          if (c1.empty()) continue;  // a gap in the first field: never taken
          bool t1 = false;
          if (!value1.empty()) {
            const auto h = term1.Holds(c1);
            if (!h) continue;  // a text that does not convert rejects the row
            t1 = *h;
          }
          bool t2 = andFlag && value2.empty();
          const std::string_view c2 = cellOf(r, term2.Field);
          if (c2.empty()) {
            t2 = false;  // a gap never matches
          } else if (!value2.empty()) {
            const auto h = term2.Holds(c2);
            if (!h) continue;
            if (*h) t2 = true;
          }
          const bool take = term2.Field < 0 ? t1 : andFlag ? (t1 && t2) : (t1 || t2);
          taken[r] = take ? 1 : 0;
        }
      },
      4096);
  for (size_t r = 0; r < n; ++r)
    if (taken[r]) rows.push_back(static_cast<std::int32_t>(r));
}

}  // namespace tessavo
