// Save journals of arbitrary content, untagged and tagged with this user's
// key (kept in the fuzz folder), carried out as the reading of a main file
// does, in the folder of journalinput.h: the old files of a killed
// save, the user's files and planted names. Whatever the journal says, no
// file outside the folder changes, nothing in it but what the journal names
// (and the temporary files of ended processes) changes or goes, every file
// left holds bytes that were there before, and no link appears.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/io/savecommit.h"
#include "fuzzinput.h"
#include "journalinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  // The journal as it stands (no tag of this user's key: never carried out,
  // so it changes nothing it names), then tagged as this program's own.
  for (const bool tagged : {false, true}) {
    const auto dir = fuzz::WriteJournalFolder(fuzz::InputDir());
    std::string text(reinterpret_cast<const char*>(data), size);
    if (tagged) text = SignSaveJournal(std::move(text));
    fuzz::WriteInput("save/" + fuzz::kJournalFile, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const auto before = fuzz::JournalFolderState(dir);
    const auto outside = fuzz::JournalFolderState(dir.parent_path() / "outside");
    try {
      CompleteInterruptedSave((dir / "p.tvp").string(), 0);
    } catch (const TessavoError&) {
    }
    if (!fuzz::CheckJournalFolder(dir, before, outside, tagged ? std::string_view(text) : std::string_view()).empty())
      __builtin_trap();
  }
  return 0;
}
