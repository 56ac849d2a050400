// Saving several files as one: a project with its tables, data and map
// files, or a data or map file with the files it names. Either every file
// is replaced or none is, whatever happens to the process or the disk.
//
// A save stages every file first (StageFile, textio.h: a unique temporary
// file beside its target, created exclusively and never through a link,
// flushed, with the old file's permissions and owner; a read-only target or
// a folder is refused there). The targets are taken in their real folders
// (links followed, the folder's own path resolved). Only when every file is
// staged does Commit replace them:
//   1. each old file gets a hard link under a temporary name (a copy where
//      the file system has no links), so that it can be put back;
//   2. every real folder the save writes into gets an intent journal, written
//      atomically under a hidden name of a save's own form
//      (".NAME.~PID.WORD.journal"); it names the targets, stages and backups
//      of that folder only, by their names in it, each stage and backup with
//      the size and a digest of its bytes. The journal of the main file's
//      folder is written last and also names the others;
//   3. the stages are renamed over their targets and the folders flushed;
//   4. the journals are removed (the main one last), then the backups.
// When a rename fails, the journals are turned to undo and the files already
// replaced get their backups back, so the old files stand and the error
// names the file and the cause. A save killed anywhere leaves either no
// journal of the main folder (nothing was replaced: the old files stand) or
// one that the next save or reading of a file in that folder carries out
// (CompleteInterruptedSave): forward while it says so, back when it was
// turned to undo, and in the other folders it names as well.
//
// A journal is input: a folder may come from someone else. Every journal
// ends in a tag, a keyed digest of its text under this user's own key
// (savekey.h); a journal whose tag does not verify (or that has none, as
// journals of the earlier form) was not written by this program for this
// user and is never carried out nor removed: it is left as it is, and a
// reading of files it names says so. A journal acts only in its own folder, on files that are still exactly what its save
// left (stages and backups regular files of one link on the folder's device,
// opened without following links, of the recorded size and digest; targets
// as old or as new as the journal says). A recovery surveys every file of
// the whole save (its main folder and every member's) before it changes
// one, and acts only when they all stand at one point of that save; it puts
// every file in place before it removes a journal, the main one last, so a
// recovery killed at any step finishes when run again. A journal none of
// whose files is there is left alone; one whose files disagree with it is
// kept with every file it names, and a reading of those files says so (it
// blocks nothing else); anything that is no journal of this form (no
// regular file, larger than a journal can be, without the first line) is
// not touched. Temporary files are removed only when a journal names them
// and they are what it says, or when their process has ended and nobody
// holds them.
//
// A main journal names the others, and each of them the main one, by paths
// relative to its folder when one folder lies in the other's tree (so that
// a folder moved or copied recovers within itself), else absolute. A main
// journal acts only when each journal it names is there, tagged, of its
// save and naming it back; one that is gone is taken for removed after its
// work only when the main folder's files are done too.
//
// One save at a time per folder: a save holds an exclusive lock on every
// real folder it writes into (flock) from its start until it ends; a second
// save waits for it a while and is then refused. Reading a main file takes
// the same lock while it completes an interrupted save. A folder this
// process holds already is never waited for, and the waits of one reading
// end together at its deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/textio.h"

namespace tessavo {

// A journal found in a folder that this program did not write for this
// user (Journal, its path), left as it is, with the files it names (real
// paths).
struct TForeignJournal {
  std::string Journal;
  std::vector<std::string> Files;
};

// An interrupted save that could not be carried out: why (Text), the journal
// kept (its path; "" when the folder could not be held) and the files its
// save writes (real paths).
struct TSaveProblem {
  std::string Text, Journal;
  std::vector<std::string> Files;
};

// Holds the folder of a main file against saves (see above) while it lives,
// having first carried out the interrupted saves whose journals stand there
// and removed what killed saves left. Readers hold it while they read the
// files of one save. Throws TessavoError ("Cannot <verb> <main file>: ...")
// when another save holds the folder past waitSeconds; a journal that
// cannot be carried out is kept and goes to Problems. A folder that cannot
// be opened is left to the caller's own reading or writing to report.
class TSaveFolderLock {
public:
  TSaveFolderLock(const std::string& mainFile, double waitSeconds, const char* verb = "open");
  ~TSaveFolderLock();
  TSaveFolderLock(const TSaveFolderLock&) = delete;
  TSaveFolderLock& operator=(const TSaveFolderLock&) = delete;

  // Carries out the interrupted saves in the real folders of files that
  // were not recovered yet (companions linked into another folder), each
  // folder held while it is and within what is left of the lock's wait, and
  // removes what killed saves left there. What cannot be carried out there
  // goes to Notice.
  void CompleteSavesBeside(const std::vector<std::string>& files);
  // The journals found that this program did not write for this user.
  const std::vector<TForeignJournal>& Foreign() const { return foreign_; }
  // The interrupted saves that could not be carried out (kept as they are).
  const std::vector<TSaveProblem>& Problems() const { return problems_; }
  // What a reading of files must say besides: each journal this program did
  // not write that names any of them (left as it is; those files may be
  // mixed), and what CompleteSavesBeside could not carry out. "" when none.
  std::string Notice(const std::vector<std::string>& files) const;

private:
  int fd_ = -1;
  std::chrono::steady_clock::time_point until_;
  std::vector<std::string> held_;  // the real folders recovered
  std::vector<TForeignJournal> foreign_;
  std::vector<TSaveProblem> problems_;
};

class TSaveTransaction {
public:
  // Locks the folder of mainFile (waits up to waitSeconds for another save,
  // then throws TessavoError) and completes the interrupted saves whose
  // journals stand in it.
  explicit TSaveTransaction(const std::string& mainFile, double waitSeconds = 10);
  // Removes the staged files of a save that was not committed.
  ~TSaveTransaction();
  TSaveTransaction(const TSaveTransaction&) = delete;
  TSaveTransaction& operator=(const TSaveTransaction&) = delete;

  // Writes the bytes that are to replace path (made absolute against the
  // current directory) into a staged file. Throws TessavoError naming path
  // and the cause; the files staged before stay staged until the
  // transaction ends.
  void Stage(const std::string& path, std::string_view bytes);
  // Replaces every staged file (see above). Throws TessavoError naming the
  // file that failed and the cause, with the old files in place.
  void Commit();

  // The files staged so far, as absolute paths in staging order.
  std::vector<std::string> Paths() const;

private:
  struct Staged {
    TStagedFile file;
    std::string folder, name, stage;  // the real folder and the names in it
    std::uint64_t size = 0, digest = 0;
  };
  void Discard();
  std::string main_, dir_;
  TSaveFolderLock lock_;
  // Locks of the other real folders written into, by folder.
  std::vector<std::pair<std::string, std::unique_ptr<TSaveFolderLock>>> others_;
  std::vector<Staged> files_;
  double wait_ = 10;
};

// Completes or undoes an interrupted save whose main file is mainFile, as
// its journal says, and removes the temporary files that killed saves left
// in its folder. Nothing when there is no journal. Throws TessavoError when
// the folder is locked by another save for longer than waitSeconds, or a
// journal of the folder is kept (the first problem's text).
void CompleteInterruptedSave(const std::string& mainFile, double waitSeconds = 10);

// A digest of bytes (64 bits, not cryptographic): what a journal records of
// a stage or backup besides its size.
std::uint64_t ContentDigest(std::string_view bytes);

// A save journal as it stands in its folder. Names are of files in the
// journal's folder; a backup is empty for a target that did not exist.
struct TSaveJournal {
  struct Entry {
    std::string Target, Stage, Backup;
    std::uint64_t StageSize = 0, StageDigest = 0, BackupSize = 0, BackupDigest = 0;
  };
  bool Undo = false;
  bool Main = false;  // the journal of the main file's folder
  std::uint64_t SaveId = 0;
  std::vector<Entry> Entries;
  // A main journal: the other journals of the save; any other: its main
  // journal. Absolute paths, or paths relative to the journal's folder.
  std::vector<std::string> Members;
};
// The journal's text without its tag; its first line is "Tessavo save
// journal 3", its last "end".
std::string SaveJournalText(const TSaveJournal& journal);
// The text followed by its tag under this user's key ("tag " and 64 hex
// digits), as a save writes it. Throws TessavoError when the key cannot be
// had.
std::string SignSaveJournal(std::string text);
// False for a text that is not a whole journal of that form (with its tag
// line or without; the tag is not checked here), or one naming anything but
// files of its folder in a save's forms.
bool ParseSaveJournal(std::string_view text, TSaveJournal& journal);
// The largest journal file that is read.
inline constexpr std::size_t kMaxSaveJournalBytes = std::size_t{16} << 20;

}  // namespace tessavo
