// Objects loading of arbitrary files (.tvo). A failed load adds nothing;
// objects that load have the shape of their kind, and save, reload and save
// again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const std::string path = fuzz::WriteInput("in.tvo", data, size);
  fuzz::TDataSentinel s;
  const std::string before = s.State();
  try {
    s.Data->LoadObjects(path);
  } catch (const TessavoError&) {
    if (s.State() != before) __builtin_trap();
    return 0;
  }
  const std::size_t dim = static_cast<std::size_t>(s.Data->Dimension);
  for (const auto& o : s.Data->Objects) {
    const TArray2D& g = o->Geometry;
    const bool sphere = o->Kind == 0 && g.size() == 2 && g[0].size() == dim && g[1].size() == 1;
    const bool cylinder = o->Kind == 1 && g.size() == 4 && g[0].size() == dim && g[1].size() == dim &&
                          g[2].size() == 1 && g[3].size() == 1;
    if (!sphere && !cylinder) __builtin_trap();
  }
  const std::string saved = (fuzz::InputDir() / "saved.tvo").string();
  s.Data->SaveObjects(saved);
  const std::string once = ReadFileBytes(saved);
  fuzz::TDataSentinel r;
  r.Data->ClearObjects();
  r.Data->LoadObjects(saved);
  if (r.Data->Objects.size() != s.Data->Objects.size()) __builtin_trap();
  r.Data->SaveObjects(saved);
  if (ReadFileBytes(saved) != once) __builtin_trap();
  return 0;
}
