// Save journals (the hidden ".NAME.~journal" beside a main file) of
// arbitrary content, carried out as the reading of the main file does. The
// folder holds an old main file, a companion and the staged and backup
// files of a save; "@DIR@" in the input stands for the folder's path, so
// that inputs can name them. Whatever the journal says, no file outside the
// folder changes, every file left in it holds bytes that were there before,
// and the journal is gone unless the call failed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "core/io/savecommit.h"
#include "fuzzinput.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string>& Files() {
  static const std::map<std::string, std::string> files{
      {"p.tvp", "old p"},
      {".p.tvp.~1.0123456789abcdef.tmp", "new p"},
      {".p.tvp.~1.00000000000000ab.tmp", "backup p"},
      {"d.tvd", "old d"},
      {".d.tvd.~1.fedcba9876543210.tmp", "new d"},
      {".n.tvm.~1.0000000000000001.tmp", "new n"},
  };
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const fs::path dir = fuzz::InputDir() / "save";
  const fs::path outside = fuzz::InputDir() / "outside";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : Files()) fuzz::WriteInput("save/" + name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  fuzz::WriteInput("outside", reinterpret_cast<const std::uint8_t*>("keep"), 4);

  std::string text(reinterpret_cast<const char*>(data), size);
  const std::string mark = "@DIR@";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + dir.string().size()))
    text.replace(at, mark.size(), dir.string());
  const std::string journal = SaveJournalName((dir / "p.tvp").string());
  fuzz::WriteInput("save/" + fs::path(journal).filename().string(), reinterpret_cast<const std::uint8_t*>(text.data()),
                   text.size());

  bool failed = false;
  try {
    CompleteInterruptedSave((dir / "p.tvp").string(), 0);
  } catch (const TessavoError&) {
    failed = true;
  }
  if (ReadFileBytes(outside.string()) != "keep") __builtin_trap();
  if (!failed && fs::exists(journal)) __builtin_trap();
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path() == fs::path(journal)) continue;
    if (!e.is_regular_file()) __builtin_trap();
    const std::string bytes = ReadFileBytes(e.path().string());
    bool known = false;
    for (const auto& [name, old] : Files()) known = known || bytes == old;
    if (!known) __builtin_trap();
  }
  return 0;
}
