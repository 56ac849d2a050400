// Project file reading of arbitrary texts, in a folder that holds the files
// of a small saved project (a table, a data set and two maps). A read that
// fails must leave the project empty; a project that reads must save, read
// and save again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzzinput.h"
#include "projectinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  static const bool seeded = [] {
    fuzz::WriteSeedProject(fuzz::InputDir());
    return true;
  }();
  (void)seeded;
  const std::string path = fuzz::WriteInput("in.tvp", bytes, size);
  if (!fuzz::CheckProjectLoad(path, fuzz::InputDir())) __builtin_trap();
  return 0;
}
