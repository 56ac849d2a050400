// Table loading of arbitrary dBase tables (.dbf).
#include <cstddef>
#include <cstdint>

#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  fuzz::CheckTableLoad(fuzz::WriteInput("in.dbf", data, size), tkDatabase);
  return 0;
}
