#include "core/io/savecommit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "core/comtypes.h"

namespace tessavo {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalHead = "Tessavo save journal 1\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr std::string_view kJournalSuffix = ".~journal";

struct JournalEntry {
  std::string target, stage, backup;
  bool existed = false;
};

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A field of the journal: its length, ":", its bytes and a line end, so
// that any name reads back.
void AppendField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

std::string JournalText(bool undo, const std::vector<JournalEntry>& entries) {
  std::string out(kJournalHead);
  out += undo ? "undo\n" : "forward\n";
  out += std::to_string(entries.size()) + "\n";
  for (const JournalEntry& e : entries) {
    AppendField(out, e.target);
    AppendField(out, e.stage);
    AppendField(out, e.backup);
    AppendField(out, e.existed ? "1" : "0");
  }
  out += kJournalEnd;
  return out;
}

// An entry a save could have written: an absolute, normal target; its stage
// and backup are save temporaries beside it; an old file has its backup.
// A journal with any other entry did not come from a save and is not carried
// out: whoever wrote it must not get files renamed or removed elsewhere.
bool PlausibleEntry(const JournalEntry& e) {
  if (e.target.empty() || e.target[0] != '/' || e.target.back() == '/') return false;
  if (e.target.find('\0') != std::string::npos || fs::path(e.target).lexically_normal().string() != e.target)
    return false;
  if (!IsTemporaryOf(e.stage, e.target)) return false;
  if (!e.backup.empty() && !IsTemporaryOf(e.backup, e.target)) return false;
  return !e.existed || !e.backup.empty();
}

class JournalReader {
public:
  explicit JournalReader(std::string_view text) : text_(text) {}
  // False for a text that is not a whole journal.
  bool Read(bool& undo, std::vector<JournalEntry>& entries) {
    if (!Take(kJournalHead)) return false;
    if (Take("undo\n")) undo = true;
    else if (Take("forward\n")) undo = false;
    else return false;
    size_t count = 0;
    if (!Number(count, '\n') || count > 100000) return false;
    entries.resize(count);
    for (JournalEntry& e : entries) {
      std::string existed;
      if (!Field(e.target) || !Field(e.stage) || !Field(e.backup) || !Field(existed)) return false;
      if (e.target.empty() || e.stage.empty() || (existed != "0" && existed != "1")) return false;
      e.existed = existed == "1";
    }
    return Take(kJournalEnd) && pos_ == text_.size();
  }

private:
  bool Take(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  bool Number(size_t& n, char end) {
    n = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && digits < 9) {
      n = n * 10 + static_cast<size_t>(text_[pos_++] - '0');
      ++digits;
    }
    return digits > 0 && pos_ < text_.size() && text_[pos_++] == end;
  }
  bool Field(std::string& out) {
    size_t n = 0;
    if (!Number(n, ':') || n > text_.size() - pos_) return false;
    out.assign(text_.substr(pos_, n));
    pos_ += n;
    return Take("\n");
  }
  std::string_view text_;
  size_t pos_ = 0;
};

// The folders of the targets (and so of their stages and backups).
std::set<std::string> Folders(const std::vector<JournalEntry>& entries) {
  std::set<std::string> dirs;
  for (const JournalEntry& e : entries) dirs.insert(FolderOfFile(e.target));
  return dirs;
}

int FlushFolders(const std::set<std::string>& dirs) {
  int err = 0;
  for (const std::string& d : dirs)
    if (const int e = FlushFolder(d); e != 0 && err == 0) err = e;
  return err;
}

// Carries out a journal left by an interrupted save; the folder is locked.
void Recover(const std::string& journal) {
  std::string text;
  try {
    text = ReadFileBytes(journal);
  } catch (const TessavoError&) {
    return;
  }
  bool undo = false;
  std::vector<JournalEntry> entries;
  const std::string folder = FolderOfFile(journal);
  if (!JournalReader(text).Read(undo, entries) || !std::all_of(entries.begin(), entries.end(), PlausibleEntry)) {
    // Not written by a save (journals are written whole): nothing to do.
    ::unlink(journal.c_str());
    return;
  }
  auto fail = [&](const JournalEntry& e, int err) {
    throw TessavoError("The interrupted save of " + e.target + " cannot be " + (undo ? "undone" : "completed") + ": " +
                       std::strerror(err));
  };
  for (const JournalEntry& e : entries) {
    if (!undo) {
      if (Exists(e.stage) && ::rename(e.stage.c_str(), e.target.c_str()) != 0) fail(e, errno);
    } else if (!e.backup.empty() && Exists(e.backup)) {
      if (::rename(e.backup.c_str(), e.target.c_str()) != 0) fail(e, errno);
    } else if (!e.existed && !Exists(e.stage) && FolderOfFile(e.target) == folder) {
      // A file the save made: it goes again. Nothing beside it proves the
      // journal's claim, so this is done only in the journal's own folder.
      if (::unlink(e.target.c_str()) != 0 && errno != ENOENT) fail(e, errno);
    }
  }
  if (const int err = FlushFolders(Folders(entries))) fail(entries.front(), err);
  ::unlink(journal.c_str());
  (void)FlushFolder(FolderOfFile(journal));
  for (const JournalEntry& e : entries) {
    if (!e.backup.empty()) ::unlink(e.backup.c_str());
    ::unlink(e.stage.c_str());
  }
}

// Locks a folder against other saves; -1 with errno EWOULDBLOCK when another
// save holds it past the wait.
int LockFolder(const std::string& dir, double waitSeconds) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(waitSeconds, 0.0));
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: saves there are not serialised.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return fd;
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      errno = EWOULDBLOCK;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string LockFailure(int err) {
  return err == EWOULDBLOCK ? std::string("another save into its folder is under way") : std::strerror(err);
}

// Completes every journal of the locked folder and removes the leftovers of
// killed saves.
void RecoverFolder(const std::string& dir) {
  std::vector<std::string> journals;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name.size() > kJournalSuffix.size() + 1 && name[0] == '.' &&
          name.substr(name.size() - kJournalSuffix.size()) == kJournalSuffix)
        journals.push_back(dir + "/" + std::string(name));
    }
    ::closedir(d);
  }
  std::sort(journals.begin(), journals.end());
  for (const std::string& j : journals) Recover(j);
  RemoveSaveLeftovers(dir);
}

}  // namespace

std::string SaveJournalName(const std::string& mainFile) {
  const std::string abs = Absolute(mainFile);
  return FolderOfFile(abs) + "/." + BaseNameOf(abs) + std::string(kJournalSuffix);
}

TSaveFolderLock::TSaveFolderLock(const std::string& mainFile, double waitSeconds, const char* verb) {
  const std::string abs = Absolute(mainFile);
  const std::string dir = FolderOfFile(abs);
  fd_ = LockFolder(dir, waitSeconds);
  if (fd_ < 0) {
    if (errno != EWOULDBLOCK) return;
    throw TessavoError(std::string("Cannot ") + verb + " " + abs + ": " + LockFailure(errno));
  }
  try {
    RecoverFolder(dir);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

TSaveFolderLock::~TSaveFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

void CompleteInterruptedSave(const std::string& mainFile, double waitSeconds) {
  TSaveFolderLock lock(mainFile, waitSeconds);
}

TSaveTransaction::TSaveTransaction(const std::string& mainFile, double waitSeconds)
    : main_(Absolute(mainFile)),
      dir_(FolderOfFile(main_)),
      journal_(SaveJournalName(main_)),
      lock_(main_, waitSeconds, "save") {}

TSaveTransaction::~TSaveTransaction() { Discard(); }

void TSaveTransaction::Discard() {
  for (const TStagedFile& f : files_) ::unlink(f.Stage.c_str());
  files_.clear();
}

void TSaveTransaction::Stage(const std::string& path, std::string_view bytes) {
  const std::string abs = Absolute(path);
  for (const TStagedFile& f : files_)
    if (f.Path == abs) throw TessavoError("Cannot write file " + abs + ": it is written twice by one save");
  files_.push_back(StageFile(abs, bytes));
}

std::vector<std::string> TSaveTransaction::Paths() const {
  std::vector<std::string> paths;
  for (const TStagedFile& f : files_) paths.push_back(f.Path);
  return paths;
}

void TSaveTransaction::Commit() {
  if (files_.empty()) return;
  std::vector<JournalEntry> entries;
  auto removeBackups = [&] {
    for (const JournalEntry& e : entries)
      if (!e.backup.empty()) ::unlink(e.backup.c_str());
  };
  auto fail = [&](const TStagedFile& f, const std::string& why) {
    const std::string path = f.Path;  // f goes with the staged files
    removeBackups();
    Discard();
    throw TessavoError("Cannot write file " + path + ": " + why);
  };

  // 1. Backups of the old files, that an undo puts back.
  for (const TStagedFile& f : files_) {
    JournalEntry e{f.Target, f.Stage, {}, f.Existed};
    if (f.Existed) {
      std::string backup;
      try {
        // A hard link to the old file, under a temporary name; a copy
        // where the file system has no links.
        int r = -1;
        for (int attempt = 0; r != 0 && attempt < 100; ++attempt) {
          backup = TemporaryName(f.Target);
          r = ::link(f.Target.c_str(), backup.c_str());
          if (r != 0 && errno != EEXIST) break;
        }
        if (r != 0) backup = StageFile(f.Target, ReadFileBytes(f.Target)).Stage;
      } catch (const TessavoError& err) {
        entries.push_back(e);
        const std::string why = err.what();
        const std::string prefix = "Cannot write file " + f.Target + ": ";
        fail(f, why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why);
      }
      e.backup = std::move(backup);
    }
    entries.push_back(std::move(e));
  }
  const std::set<std::string> dirs = Folders(entries);

  // 2. The journal (its folder flushed, and with it the backups beside it):
  // from here on the save is carried out whatever happens.
  try {
    WriteFileAtomic(journal_, JournalText(false, entries));
  } catch (const TessavoError& err) {
    ::unlink(journal_.c_str());
    fail(files_.front(), std::string("the save journal cannot be written: ") + err.what());
  }

  // 3. The renames.
  for (size_t i = 0; i < files_.size(); ++i) {
    if (::rename(files_[i].Stage.c_str(), files_[i].Target.c_str()) == 0) continue;
    const int err = errno;
    // Back to the old files: the journal says so first, so that a save
    // killed while it undoes is undone by the next reading.
    bool undone = true;
    try {
      WriteFileAtomic(journal_, JournalText(true, entries));
    } catch (const TessavoError&) {
      undone = false;
    }
    for (size_t j = 0; undone && j < i; ++j) {
      const JournalEntry& e = entries[j];
      const int r = e.existed ? ::rename(e.backup.c_str(), e.target.c_str()) : ::unlink(e.target.c_str());
      if (r != 0) undone = false;
    }
    if (undone && FlushFolders(dirs) == 0) {
      ::unlink(journal_.c_str());
      (void)FlushFolder(dir_);
      fail(files_[i], std::string(std::strerror(err)) + " (no file was changed)");
    }
    // What could not be undone now is undone (or, when the journal could not
    // be turned, completed) when the main file is read or saved next.
    const std::string why = std::string(std::strerror(err)) + " (the save is finished when " + main_ +
                            " is opened or saved again)";
    const std::string path = files_[i].Path;
    files_.clear();  // the journal names the stages now
    throw TessavoError("Cannot write file " + path + ": " + why);
  }
  const int flushErr = FlushFolders(dirs);

  // 4. Done: the journal goes, then the backups (a journal that outlives a
  // crash only finds its work done).
  ::unlink(journal_.c_str());
  removeBackups();
  const std::string first = files_.front().Path;
  files_.clear();
  if (flushErr != 0)
    throw TessavoError("Cannot write file " + first + ": the folder cannot be flushed: " + std::strerror(flushErr));
}

}  // namespace tessavo
