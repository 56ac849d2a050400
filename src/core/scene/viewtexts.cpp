/*
 * Turns hover indices, zoom texts and view-list items into text or numbers. PointsHintText looks
 * up each record's table row through recordRows and joins the trimmed label cells. ZoomFromText
 * and PursuitItemNumber parse with ParseInt64 and ParseInt32 and return nullopt when parsing
 * fails.
 */
#include "core/scene/viewtexts.h"

#include <algorithm>
#include <limits>

#include "core/numtext.h"
#include "core/scene/vismap.h"

namespace tessavo {

std::string PointsHintText(const TEDataSet& table, const TArray1I& recordRows,
                           const TArray1I& labelFields, const TArray1I& indices) {
  std::string text;
  for (std::int32_t record : indices) {
    std::int32_t row = -1;
    // A record outside recordRows keeps row -1, so its line still has one "/" between each pair of
    // label fields but no values.
    if (record >= 0 && static_cast<size_t>(record) < recordRows.size())
      row = recordRows[static_cast<size_t>(record)];
    bool first = true;
    for (std::int32_t field : labelFields) {
      if (!first) text += '/';
      first = false;
      if (row >= 0 && static_cast<size_t>(row) < table.Cells.size() && field >= 0)
        text += TrimText(table.Cells.Cell(static_cast<size_t>(row), static_cast<size_t>(field)));
    }
    text += '\r';
  }
  // Drops the "\r" after the last line; no indices give an empty text.
  if (!text.empty()) text.pop_back();
  return text;
}

std::optional<int> ZoomFromText(std::string_view text) {
  const auto value = ParseInt64(text);
  if (!value) return std::nullopt;
  // The value is clamped as a 64-bit number before narrowing, so "100000" gives 500 and "3" gives
  // 20.
  return static_cast<int>(std::clamp<long long>(*value, kMinZoomPosition, kMaxZoomPosition));
}

std::optional<int> PursuitItemNumber(std::string_view item) {
  if (item.substr(0, 2) != "PP") return std::nullopt;
  size_t i = 2;
  while (i < item.size() && item[i] == ' ') ++i;
  const size_t begin = i;
  while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i;
  // "PP" followed by no digits, as in "PP x", is not an item number; "PP 12 x" gives 12.
  if (i == begin) return std::nullopt;
  const auto value = ParseInt32(item.substr(begin, i - begin));
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace tessavo
