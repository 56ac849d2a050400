// The selection, the colour-and-size sets in memory and the object list of a
// data set.
#include <algorithm>
#include <string>
#include <vector>

#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"

namespace tessavo {

// Applies one selection command to the parallel lists SelRecords, SelColors and SelSizes. Listed
// records outside 0..RecordCount-1, and repeats, are ignored. With smAdd, records are only added
// (already selected ones are just recoloured). With smRemove they are only removed. Any other mode
// toggles each listed record.
void TData::SelectRecords(const TArray1I& records, std::int32_t color, std::int32_t size, int mode) {
  const std::size_t n = static_cast<std::size_t>(std::max(RecordCount, 0));
  // Position of each record in the selection (first entry wins).
  std::vector<std::int32_t> at(n, -1);
  for (std::size_t i = 0; i < SelRecords.size(); ++i) {
    const std::int32_t r = SelRecords[i];
    if (r >= 0 && static_cast<std::size_t>(r) < n && at[static_cast<std::size_t>(r)] < 0)
      at[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(i);
  }
  // Pads colours and sizes to the selection length, so every later index into them is valid.
  SelColors.resize(SelRecords.size(), 0);
  SelSizes.resize(SelRecords.size(), 0);

  // The listed records, each once, in list order.
  std::vector<std::int32_t> list;
  list.reserve(records.size());
  std::vector<std::uint8_t> listed(n, 0);
  for (std::int32_t r : records)
    if (r >= 0 && static_cast<std::size_t>(r) < n && !listed[static_cast<std::size_t>(r)]) {
      listed[static_cast<std::size_t>(r)] = 1;
      list.push_back(r);
    }

  std::vector<std::uint8_t> drop(SelRecords.size(), 0);
  // A single listed record that is already selected with this same colour is deselected whatever
  // the mode. Example: list {7}, record 7 at position 2 with colour 5, color 5: entry 2 is dropped
  // and nothing else changes, even under smAdd.
  if (list.size() == 1 && at[static_cast<std::size_t>(list[0])] >= 0 &&
      SelColors[static_cast<std::size_t>(at[static_cast<std::size_t>(list[0])])] == color) {
    drop[static_cast<std::size_t>(at[static_cast<std::size_t>(list[0])])] = 1;
    list.clear();
  }
  for (std::int32_t r : list) {
    std::int32_t& pos = at[static_cast<std::size_t>(r)];
    if (pos < 0 && mode != smRemove) {
      // A new record goes to the end with a placeholder colour and size, which the loop below
      // fills in. drop grows with it to keep the lists parallel.
      pos = static_cast<std::int32_t>(SelRecords.size());
      SelRecords.push_back(r);
      SelColors.push_back(0);
      SelSizes.push_back(0);
      drop.push_back(0);
    } else if (pos >= 0 && mode != smAdd) {
      drop[static_cast<std::size_t>(pos)] = 1;
      // pos = -1 marks the record as no longer selected, so the colour loop skips it.
      pos = -1;
    }
  }

  // The new colours and sizes of the listed records that are selected now.
  const TArray1I defaults = TPointMark::Default();
  // Takes the record's mark from its table row via RecordRows. When there is no table, the row is
  // unknown, or the row's mark is too short, TPointMark::Default supplies the entry.
  auto markOf = [&](std::int32_t r, int entry) {
    const std::size_t e = static_cast<std::size_t>(entry);
    const std::size_t i = static_cast<std::size_t>(r);
    if (Table && i < RecordRows.size() && RecordRows[i] >= 0 &&
        static_cast<std::size_t>(RecordRows[i]) < Table->Marks.size()) {
      const TArray1I& mark = Table->Marks[static_cast<std::size_t>(RecordRows[i])];
      if (e < mark.size()) return mark[e];
    }
    return defaults[e];
  };
  for (std::int32_t r : list) {
    const std::int32_t pos = at[static_cast<std::size_t>(r)];
    if (pos < 0) continue;
    // A colour or size of -1 means "use the record's own mark from the table" instead of a fixed
    // value.
    SelColors[static_cast<std::size_t>(pos)] = color == -1 ? markOf(r, TPointMark::FillColor) : color;
    SelSizes[static_cast<std::size_t>(pos)] = size == -1 ? markOf(r, TPointMark::Size) : size;
  }

  // Removals close their gaps, keeping the order of the others.
  std::size_t kept = 0;
  // A single compaction pass: kept entries move forward in order, so the surviving records keep
  // their relative order.
  for (std::size_t i = 0; i < SelRecords.size(); ++i) {
    if (drop[i]) continue;
    SelRecords[kept] = SelRecords[i];
    SelColors[kept] = SelColors[i];
    SelSizes[kept] = SelSizes[i];
    ++kept;
  }
  SelRecords.resize(kept);
  SelColors.resize(kept);
  SelSizes.resize(kept);
}

void TData::ClearSelection() {
  SelRecords.clear();
  SelColors.clear();
  SelSizes.clear();
}

void TData::RememberColorsAndSizes() {
  // Stores a copy of the whole mark table; its position in ColorSizeSets is the index that
  // RestoreColorsAndSizes takes.
  if (!Table) throw TessavoError("The data set " + Name + " has no table whose colours and sizes could be kept");
  ColorSizeSets.push_back(Table->Marks);
}

void TData::RestoreColorsAndSizes(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= ColorSizeSets.size())
    throw TessavoError("The data set " + Name + " has no colour-and-size set " + std::to_string(index));
  if (!Table) throw TessavoError("The data set " + Name + " has no table to restore colours and sizes to");
  const TArray2I& set = ColorSizeSets[static_cast<std::size_t>(index)];
  // A set is restored only when it has one row per table row and kSize entries per row, so a set
  // taken before the table changed shape is refused.
  const bool fits = set.size() == Table->Marks.size() &&
                    std::all_of(set.begin(), set.end(), [](const TArray1I& row) {
                      return row.size() == static_cast<std::size_t>(TPointMark::kSize);
                    });
  if (!fits)
    throw TessavoError("The colour-and-size set " + std::to_string(index) + " holds " + std::to_string(set.size()) +
                       " rows; the table " + Table->Name + " has " + std::to_string(Table->Marks.size()));
  Table->Marks = set;
}

void TData::ClearObjects() {
  // The maps' solids point at the objects: they forget them first.
  for (const auto& map : Maps)
    for (const auto& layer : map->Layers)
      if (layer && layer->Solids) layer->Solids->Items.clear();
  Objects.clear();
}

int TData::IndexOfObject(std::string_view name) const { return IndexOfObjectName(Objects, name); }

}  // namespace tessavo
