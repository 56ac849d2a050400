// Map file reading of arbitrary texts into a map of a two-field data set. A
// read that fails must leave the map as it was; a map that reads must be
// whole (its grid checked, its work arrays and components sized) and save,
// read and save again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/mapfile.h"
#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "fuzzinput.h"

namespace {

using namespace tessavo;

// The data set every input is read for (four records of two fields) with
// the two maps the inputs are read into; made once, since a map's view is
// costly to build.
struct FuzzData {
  TData Data;
  TMap* Read = nullptr;
  TMap* Again = nullptr;

  FuzzData() {
    Data.Name = "fuzz";
    Data.Dimension = 2;
    Data.RecordCount = 4;
    Data.Values = {{0, 1}, {1, 0}, {2, 3}, {5, 1}};
    Data.RecordRows = {0, 1, 2, 3};
    Read = &Data.AddMap("read");
    Again = &Data.AddMap("again");
  }
  // What a failed read must leave as it is.
  static void Reset(TMap& m) {
    m.Grid.reset();
    m.Lambda = 7;
    m.TonePairs.clear();
    m.Components.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  static FuzzData* fuzzData = new FuzzData;
  TData& data = fuzzData->Data;
  TMap& map = *fuzzData->Read;
  FuzzData::Reset(map);
  try {
    ReadMapText(std::string(reinterpret_cast<const char*>(bytes), size), map);
  } catch (const TessavoError&) {
    if (map.Grid || map.Lambda != 7 || !map.TonePairs.empty() || !map.Components.empty()) __builtin_trap();
    return 0;
  }
  const TRectangularGrid* grid = map.Grid.get();
  if (!grid || grid->NodeCount() < 1 || map.NodeCount != grid->NodeCount() ||
      map.TaxonSizes.size() != grid->Nodes.size() || map.Components.size() != 2)
    __builtin_trap();
  for (const TArray1D& node : grid->Nodes)
    if (node.size() != 2) __builtin_trap();
  grid->CheckLists();  // throws (and so fails the run) on any mismatch
  // From the first save on, saving and reading change nothing.
  const std::string once = MapFileText(data, map);
  TMap& again = *fuzzData->Again;
  FuzzData::Reset(again);
  ReadMapText(once, again);
  if (MapFileText(data, again) != once) __builtin_trap();
  return 0;
}
