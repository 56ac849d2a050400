// Saving several files as one: a project with its tables, data and map
// files, or a data or map file with the files it names. Either every file
// is replaced or none is, whatever happens to the process or the disk.
//
// A save stages every file first (StageFile, textio.h: a unique temporary
// file beside its target, created exclusively and flushed, with the old
// file's permissions and owner, links followed; a read-only target or a
// folder is refused there). Only when every file is staged does Commit
// replace them:
//   1. each old file gets a hard link under a temporary name (a copy where
//      the file system has no links), so that it can be put back;
//   2. an intent journal is written beside the main file (the file the user
//      chose), atomically: its hidden name is "." + the main file's name +
//      ".~journal", and it lists every target, stage and backup;
//   3. the stages are renamed over their targets and their folders flushed;
//   4. the journal is removed, then the backups.
// When a rename fails, the journal is turned to undo and the files already
// replaced get their backups back, so the old files stand and the error
// names the file and the cause. A save killed anywhere leaves either no
// journal (nothing was replaced: the old files stand) or a journal that the
// next save or reading of the main file carries out (CompleteInterruptedSave):
// forward while it says so, back when it was turned to undo. Temporary files
// of killed saves are removed then too.
//
// One save at a time per folder: a save holds an exclusive lock on the main
// file's folder (flock) from its start until it ends; a second save waits
// for it a while and is then refused. Reading a main file takes the same
// lock while it completes an interrupted save.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/io/textio.h"

namespace tessavo {

// Holds the folder of a main file against saves (see above) while it lives,
// having first carried out the interrupted saves whose journals stand there
// and removed what killed saves left. Readers hold it while they read the
// files of one save. Throws TessavoError ("Cannot <verb> <main file>: ...")
// when another save holds the folder past waitSeconds or a journal cannot
// be carried out. A folder that cannot be opened is left to the caller's
// own reading or writing to report.
class TSaveFolderLock {
public:
  TSaveFolderLock(const std::string& mainFile, double waitSeconds, const char* verb = "open");
  ~TSaveFolderLock();
  TSaveFolderLock(const TSaveFolderLock&) = delete;
  TSaveFolderLock& operator=(const TSaveFolderLock&) = delete;

private:
  int fd_ = -1;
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
  void Discard();
  std::string main_, dir_, journal_;
  TSaveFolderLock lock_;
  std::vector<TStagedFile> files_;
};

// Completes or undoes an interrupted save whose main file is mainFile, as
// its journal says, and removes the temporary files that killed saves left
// in its folder. Nothing when there is no journal. Throws TessavoError when
// the folder is locked by another save for longer than waitSeconds, or a
// file named in the journal cannot be put in place.
void CompleteInterruptedSave(const std::string& mainFile, double waitSeconds = 10);

// The hidden journal name of a main file's saves.
std::string SaveJournalName(const std::string& mainFile);

}  // namespace tessavo
