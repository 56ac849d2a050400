// Table loading of arbitrary plain data files (.dat).
#include <cstddef>
#include <cstdint>

#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  fuzz::CheckTableLoad(fuzz::WriteInput("in.dat", data, size), tkDataFile);
  return 0;
}
