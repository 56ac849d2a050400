// The folder a save journal is tried in (journal_fuzz and its seeds' test):
// the old files of a save killed before its renames (p.tvp and d.tvd with
// their stages and hard-linked backups, n.tvm only staged), the user's
// notes, files of journal-like names, a sub-folder, a link to a folder
// outside, and temporary names planted there: a link and a hard link to a
// secret outside, a file of a process that runs (process 1), a folder.
// Whatever the journal says, no file outside the folder changes, nothing in
// it but the targets, stages and backups the journal names and the
// temporary files of ended processes changes or goes, every regular file
// left holds bytes that were in the folder before, and no link appears.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/savecommit.h"
#include "core/io/textio.h"

namespace tessavo::fuzz {

namespace jfs = std::filesystem;

// The temporary names of the killed save (its process, 2000000000, is no
// process) and of one that runs.
inline const std::string kDeadPid = "2000000000";
inline std::string SaveTemp(const std::string& target, const std::string& word, const std::string& pid = kDeadPid) {
  return "." + target + ".~" + pid + "." + word + ".tmp";
}
inline std::string JournalOf(const std::string& target) { return "." + target + ".~" + kDeadPid + ".0123456789abcdef.journal"; }
inline const std::string kJournalFile = JournalOf("p.tvp");

// Regular files of the folder and their bytes before the journal is read.
inline const std::map<std::string, std::string>& JournalFolderFiles() {
  static const std::map<std::string, std::string> files{
      {"p.tvp", "old p"},
      {"d.tvd", "old d"},
      {"notes.txt", "the user's notes"},
      {".p.tvp.~journal", "the user's own file"},
      {".mine.~journal", "mine"},
      {SaveTemp("p.tvp", "00000000000000a1"), "new p"},
      {SaveTemp("d.tvd", "00000000000000a2"), "new d"},
      {SaveTemp("n.tvm", "00000000000000a3"), "new n"},
      {SaveTemp("notes.txt", "00000000000000e1"), "planted"},
      {SaveTemp("d.tvd", "00000000000000e2", "1"), "of a process that runs"},
  };
  return files;
}

// Makes root/save (the folder) and root/outside; the folder's path.
inline jfs::path WriteJournalFolder(const jfs::path& root) {
  const jfs::path dir = root / "save", outside = root / "outside";
  jfs::remove_all(dir);
  jfs::remove_all(outside);
  jfs::create_directories(dir / "sub");
  jfs::create_directories(outside);
  // Written plainly: a save of p.tvp would take the killed save's files
  // beside it for leftovers.
  auto write = [](const jfs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  };
  write(outside / "secret", "secret");
  write(outside / "victim", "keep");
  for (const auto& [name, bytes] : JournalFolderFiles()) write(dir / name, bytes);
  // Backups are hard links of the old files, as a save makes them.
  jfs::create_hard_link(dir / "p.tvp", dir / SaveTemp("p.tvp", "00000000000000b1"));
  jfs::create_hard_link(dir / "d.tvd", dir / SaveTemp("d.tvd", "00000000000000b2"));
  jfs::create_symlink("../outside", dir / "lnk");
  jfs::create_symlink("../outside/secret", dir / SaveTemp("t.tvt", "00000000000000c1"));
  jfs::create_hard_link(outside / "secret", dir / SaveTemp("t.tvt", "00000000000000c2"));
  jfs::create_directory(dir / SaveTemp("t.tvt", "00000000000000c3"));
  return dir;
}

// The journal of the killed save (forward or undo), and journals planted
// to make the folder's files change.
inline std::string JournalSeed(const std::string& kind) {
  using Entry = TSaveJournal::Entry;
  auto entry = [](const std::string& target, const std::string& stage, const std::string& stageBytes,
                  const std::string& backup = "", const std::string& oldBytes = "") {
    return Entry{target,
                 stage,
                 backup,
                 stageBytes.size(),
                 ContentDigest(stageBytes),
                 backup.empty() ? 0 : oldBytes.size(),
                 backup.empty() ? 0 : ContentDigest(oldBytes)};
  };
  TSaveJournal j;
  j.Main = true;
  j.SaveId = 0x5eed;
  const std::vector<Entry> save = {
      entry("p.tvp", SaveTemp("p.tvp", "00000000000000a1"), "new p", SaveTemp("p.tvp", "00000000000000b1"), "old p"),
      entry("d.tvd", SaveTemp("d.tvd", "00000000000000a2"), "new d", SaveTemp("d.tvd", "00000000000000b2"), "old d"),
      entry("n.tvm", SaveTemp("n.tvm", "00000000000000a3"), "new n")};
  if (kind == "forward" || kind == "undo") {
    j.Undo = kind == "undo";
    j.Entries = save;
  } else if (kind == "undo_removes_made_files") {
    // The notes, the project and its data named as files the save made.
    j.Undo = true;
    j.Entries = {entry("notes.txt", SaveTemp("notes.txt", "0000000000000001"), "x"),
                 entry("p.tvp", SaveTemp("p.tvp", "0000000000000001"), "x"),
                 entry("d.tvd", SaveTemp("d.tvd", "0000000000000001"), "x")};
  } else if (kind == "planted_stage_over_notes") {
    j.Entries = {entry("notes.txt", SaveTemp("notes.txt", "00000000000000e1"), "planted",
                       SaveTemp("notes.txt", "0000000000000002"), "unknown")};
  } else if (kind == "linked_stages") {
    j.Entries = {entry("t.tvt", SaveTemp("t.tvt", "00000000000000c1"), "secret"),
                 entry("p.tvp", SaveTemp("p.tvp", "00000000000000a1"), "new p", SaveTemp("p.tvp", "00000000000000c2"),
                       "secret")};
  } else if (kind == "running_process_files") {
    j.Entries = {entry("d.tvd", SaveTemp("d.tvd", "00000000000000e2", "1"), "of a process that runs")};
  } else if (kind == "folders") {
    j.Undo = true;
    j.Entries = {entry("sub", SaveTemp("sub", "0000000000000003"), ""),
                 entry("t.tvt", SaveTemp("t.tvt", "00000000000000c3"), "", SaveTemp("t.tvt", "0000000000000004"), "x")};
  } else if (kind == "members_elsewhere") {
    j.Entries = save;
    j.Members = {"/tmp/" + kJournalFile};
  } else if (kind == "member_in_sub_missing") {
    // A member named relatively, inside the folder's tree, that is not there.
    j.Entries = save;
    j.Members = {"sub/" + JournalOf("t.tvt")};
  } else if (kind == "member_of_a_main_never_written") {
    // The killed save's files as a member journal whose main journal (named
    // relatively) never was written: undone.
    j.Main = false;
    j.Entries = save;
    j.Members = {"../save/" + JournalOf("q.tvp")};
  }
  std::string text = SaveJournalText(j);
  if (kind == "other_folder") {
    // Names that leave the folder: refused as they stand.
    j.Entries = {entry("../outside/victim", SaveTemp("victim", "0000000000000005"), "x")};
    text = SaveJournalText(j);
  }
  return text;
}

inline std::vector<std::string> JournalSeedKinds() {
  return {"forward", "undo", "undo_removes_made_files", "planted_stage_over_notes", "linked_stages",
          "running_process_files", "folders", "members_elsewhere", "other_folder", "member_in_sub_missing",
          "member_of_a_main_never_written"};
}

// Every entry of a folder: its kind and bytes ("<link>target", "<folder>").
inline std::map<std::string, std::string> JournalFolderState(const jfs::path& dir) {
  std::map<std::string, std::string> state;
  for (const auto& e : jfs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) state[name] = "<link>" + jfs::read_symlink(e.path()).string();
    else if (e.is_directory()) state[name] = "<folder>";
    else if (e.is_regular_file()) state[name] = ReadFileBytes(e.path().string());
    else state[name] = "<other>";
  }
  return state;
}

// Checks the folder after the journal was carried out (see above); "" when
// it holds, else what went wrong.
inline std::string CheckJournalFolder(const jfs::path& dir, const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& outsideBefore,
                                      std::string_view journal) {
  if (JournalFolderState(dir.parent_path() / "outside") != outsideBefore) return "a file outside changed";
  std::set<std::string> own;
  TSaveJournal j;
  if (ParseSaveJournal(journal, j))
    for (const TSaveJournal::Entry& e : j.Entries) own.insert({e.Target, e.Stage, e.Backup});
  std::set<std::string> known;
  for (const auto& [name, bytes] : before) known.insert(bytes);
  const auto after = JournalFolderState(dir);
  for (const auto& [name, bytes] : before) {
    if (name == kJournalFile || own.count(name) > 0) continue;
    pid_t pid = 0;
    const auto it = after.find(name);
    if (it == after.end() && IsSaveTemporary(name, pid) && std::to_string(pid) == kDeadPid) continue;
    if (it == after.end()) return name + " is gone";
    if (it->second != bytes) return name + " changed";
  }
  for (const auto& [name, bytes] : after) {
    if (name == kJournalFile) continue;
    const auto it = before.find(name);
    if (bytes.rfind("<link>", 0) == 0 && (it == before.end() || it->second != bytes)) return name + " is a new link";
    if (known.count(bytes) == 0) return name + " holds bytes that were not there";
  }
  return "";
}

}  // namespace tessavo::fuzz
