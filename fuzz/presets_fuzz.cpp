// Presets file reading of arbitrary files: a read either ends with an error
// or lists presets that a map can be made from.
#include <cstddef>
#include <cstdint>

#include "core/io/presets.h"
#include "core/io/rwfile.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const std::string path = fuzz::WriteInput("Tessavo.alg", data, size);
  TRWFile f;
  try {
    ReadAlgorithms(f, path);
  } catch (const TessavoError&) {
  }
  // Whatever the outcome, the presets listed are whole ones.
  for (const TMapCreationAlg& a : Algorithms)
    if (a.NumKl.size() != a.NumKm.size() || a.GridType == gtCustom || a.Size == 0 || a.NumCol < 1 ||
        a.NumRow < 1 || a.NumDep < 1)
      __builtin_trap();
  Algorithms.clear();
  return 0;
}
