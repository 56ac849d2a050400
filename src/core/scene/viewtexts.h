// Texts of the map view commands: the hover hint of the records under the
// mouse, the zoom box and the projection-pursuit items of the view list.
// Plain functions; nothing throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/comtypes.h"
#include "core/io/table.h"

namespace tessavo {

// The hint of the records Indices (in this order): one line per record, the
// trimmed cells of its table row (RecordRows[record]) in the label fields,
// joined by "/"; lines separated by a single "\r", none after the last.
// Records and fields outside the table give empty values.
std::string PointsHintText(const TEDataSet& table, const TArray1I& recordRows,
                           const TArray1I& labelFields, const TArray1I& indices);

// The zoom position a zoom text asks for: the whole number it holds, limited
// to 20..500; nullopt for a text that is no whole number.
std::optional<int> ZoomFromText(std::string_view text);

// The result number of a view-list item "PP<n> ...": every digit after
// "PP" (blanks before them allowed), so that numbers of any length are read
// whole; nullopt for another item.
std::optional<int> PursuitItemNumber(std::string_view item);

}  // namespace tessavo
