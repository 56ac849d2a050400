// A main journal of an interrupted save that this program did not write:
// one entry for target, whose stage ".TARGET.~1.00000000000000aa.tmp"
// holds "planted" and whose backup holds the target's old bytes. Written
// untagged, it is a journal from someone else.
#pragma once

#include <string>

#include "core/io/savecommit.h"

namespace tessavo::test {

inline TSaveJournal PlantedJournal(const std::string& target, const std::string& oldBytes) {
  TSaveJournal j;
  j.Main = true;
  j.SaveId = 5;
  TSaveJournal::Entry e;
  e.Target = target;
  e.Stage = "." + target + ".~1.00000000000000aa.tmp";
  e.Backup = "." + target + ".~1.00000000000000bb.tmp";
  e.StageSize = 7;
  e.StageDigest = ContentDigest("planted");
  e.BackupSize = oldBytes.size();
  e.BackupDigest = ContentDigest(oldBytes);
  j.Entries = {e};
  return j;
}

}  // namespace tessavo::test
