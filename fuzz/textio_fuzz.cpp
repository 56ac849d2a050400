// Decoding and line splitting of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/io/textio.h"

// Any bytes must decode to valid UTF-8, or the run traps, and splitting the decoded text into
// lines must not fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = tessavo::DecodeText(bytes);
  if (!tessavo::IsValidUtf8(text)) __builtin_trap();
  (void)tessavo::SplitLines(text);
  return 0;
}
