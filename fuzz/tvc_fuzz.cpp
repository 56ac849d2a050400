// Colour-and-size loading of arbitrary files (.tvc). A failed load keeps the
// sets; sets that load fit the table and save, reload and save again to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const std::string path = fuzz::WriteInput("in.tvc", data, size);
  fuzz::TDataSentinel s;
  const std::string before = s.State();
  try {
    s.Data->LoadColorsAndSizes(path);
  } catch (const TessavoError&) {
    if (s.State() != before) __builtin_trap();
    return 0;
  }
  for (const TArray2I& set : s.Data->ColorSizeSets) {
    if (set.size() != static_cast<std::size_t>(s.Table->RowCount)) __builtin_trap();
    for (const TArray1I& row : set)
      if (row.size() != static_cast<std::size_t>(TPointMark::kSize)) __builtin_trap();
  }
  if (!s.Data->ColorSizeSets.empty()) s.Data->RestoreColorsAndSizes(0);
  const std::string saved = (fuzz::InputDir() / "saved.tvc").string();
  s.Data->SaveColorsAndSizes(saved);
  const std::string once = ReadFileBytes(saved);
  fuzz::TDataSentinel r;
  r.Data->LoadColorsAndSizes(saved);
  if (r.Data->ColorSizeSets != s.Data->ColorSizeSets) __builtin_trap();
  r.Data->SaveColorsAndSizes(saved);
  if (ReadFileBytes(saved) != once) __builtin_trap();
  return 0;
}
