// Save journals of arbitrary content, carried out as the reading of a main
// file does, in the folder of journalinput.h: the old files of a killed
// save, the user's files and planted names. Whatever the journal says, no
// file outside the folder changes, nothing in it but what the journal names
// (and the temporary files of ended processes) changes or goes, every file
// left holds bytes that were there before, and no link appears.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/io/savecommit.h"
#include "fuzzinput.h"
#include "journalinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const auto dir = fuzz::WriteJournalFolder(fuzz::InputDir());
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteInput("save/" + fuzz::kJournalFile, data, size);
  const auto before = fuzz::JournalFolderState(dir);
  const auto outside = fuzz::JournalFolderState(dir.parent_path() / "outside");
  try {
    CompleteInterruptedSave((dir / "p.tvp").string(), 0);
  } catch (const TessavoError&) {
  }
  if (!fuzz::CheckJournalFolder(dir, before, outside, text).empty()) __builtin_trap();
  return 0;
}
