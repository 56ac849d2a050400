// Keyword-file reading of arbitrary text: sections, tokens, direct reads and
// matrices with sizes taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/comtypes.h"
#include "core/rwfile.h"
#include "core/textio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  using namespace tessavo;
  TRWFile f;
  f.OpenReadText(DecodeText(std::string(reinterpret_cast<const char*>(data), size)));
  try {
    std::string tok;
    for (int i = 0; i < 8 && f.ReadToken(tok); ++i) {}
    if (f.FindSection("M")) {
      const int cols = f.ReadInteger();
      const int rows = f.ReadInteger();
      f.SkipLine();
      TArray2S s;
      TArray2D d;
      TArray2I n;
      f.ReadStringMatrix(cols, rows, s);
      f.FindSection("M");
      f.ReadLine();
      f.ReadFloatMatrix(cols, rows, d);
      f.FindSection("M");
      f.ReadLine();
      f.ReadIntMatrix(cols, rows, n);
    }
    f.FindSection("N");
    (void)f.ReadNumber();
    (void)f.ReadLine();
  } catch (const TessavoError&) {
  }
  (void)TRWFile::SplitLine(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
