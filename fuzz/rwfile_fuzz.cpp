// Keyword-file reading of arbitrary text: sections, tokens, direct reads and
// matrices with sizes taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/comtypes.h"
#include "core/io/rwfile.h"
#include "core/io/textio.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  using namespace tessavo;
  TRWFile f;
  f.OpenReadText(DecodeText(std::string(reinterpret_cast<const char*>(data), size)));
  try {
    std::string tok;
    for (int i = 0; i < 8 && f.ReadToken(tok); ++i) {}
    if (!fuzz::ReadKeywordSections(f)) __builtin_trap();
  } catch (const TessavoError&) {
  }
  (void)TRWFile::SplitLine(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
