// Table reading of arbitrary files: the first byte chooses the kind (Paradox,
// dBase, keyword table file, plain data file), the rest is the file. A table
// that loads must save, reload and save again to the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/comtypes.h"
#include "core/table.h"
#include "core/textio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  using namespace tessavo;
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("tessavo_table_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  static const char* const kExt[] = {".db", ".dbf", ".tvt", ".dat"};
  const int choice = data[0] % 4;
  const std::string path = (dir / (std::string("in") + kExt[choice])).string();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  const int kind = choice < 2 ? tkDatabase : choice == 2 ? tkTableFile : tkDataFile;
  TEDataSet t;
  try {
    t.LoadFromFile(path, kind);
  } catch (const TessavoError&) {
    return 0;
  }
  // Types other than those of table files change once on the first reload.
  const std::string a = (dir / "a.tvt").string();
  t.SaveToFile(a);
  TEDataSet r;
  r.LoadFromFile(a, tkTableFile);
  r.SaveToFile(a);
  const std::string once = ReadFileBytes(a);
  TEDataSet r2;
  r2.LoadFromFile(a, tkTableFile);
  if (r2.Cells != r.Cells || r2.FieldNames != r.FieldNames || r2.FieldTypes != r.FieldTypes) __builtin_trap();
  r2.SaveToFile(a);
  if (ReadFileBytes(a) != once) __builtin_trap();
  return 0;
}
