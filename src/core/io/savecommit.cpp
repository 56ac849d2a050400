#include "core/io/savecommit.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/comtypes.h"
#include "core/io/fileops.h"
#include "core/io/savekey.h"
#include "core/numerics/parallel.h"

namespace tessavo {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalHead = "Tessavo save journal 3\n";
// The form before journals were tagged: never carried out, only reported.
constexpr std::string_view kUntaggedHead = "Tessavo save journal 2\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr std::string_view kTagLine = "tag ";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::size_t kMaxEntries = 100000;

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder's real path (links and "..", "." resolved); its absolute path
// when it cannot be resolved.
std::string RealFolder(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return Absolute(dir);
  std::string out(real);
  std::free(real);
  return out;
}

std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
constexpr std::uint64_t Rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// A field of the journal: its length, ":", its bytes and a line end, so
// that any name reads back.
void AppendField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

void AppendHex(std::string& out, std::uint64_t v) {
  char word[17];
  std::snprintf(word, sizeof word, "%016llx", static_cast<unsigned long long>(v));
  out += word;
}

// A plain name of a file in the journal's folder.
bool PlainName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

class JournalReader {
public:
  explicit JournalReader(std::string_view text) : text_(text) {}
  bool Read(TSaveJournal& j, std::string_view head = kJournalHead) {
    if (!Take(head) || !Take("save ") || !Hex(j.SaveId) || !Take("\n")) return false;
    if (Take("main\n")) j.Main = true;
    else if (Take("member\n")) j.Main = false;
    else return false;
    if (Take("undo\n")) j.Undo = true;
    else if (Take("forward\n")) j.Undo = false;
    else return false;
    std::uint64_t count = 0;
    if (!Number(count, '\n') || count > kMaxEntries) return false;
    j.Entries.resize(static_cast<size_t>(count));
    for (TSaveJournal::Entry& e : j.Entries) {
      if (!Field(e.Target) || !Field(e.Stage) || !Field(e.Backup)) return false;
      if (!Number(e.StageSize, ' ') || !Hex(e.StageDigest) || !Take(" ") || !Number(e.BackupSize, ' ') ||
          !Hex(e.BackupDigest) || !Take("\n"))
        return false;
    }
    if (!Number(count, '\n') || count > kMaxEntries || (count > 1 && !j.Main)) return false;
    j.Members.resize(static_cast<size_t>(count));
    for (std::string& m : j.Members)
      if (!Field(m)) return false;
    return Take(kJournalEnd) && pos_ == text_.size();
  }

private:
  bool Take(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  bool Number(std::uint64_t& n, char end) {
    n = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && digits < 18) {
      n = n * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
      ++digits;
    }
    return digits > 0 && pos_ < text_.size() && text_[pos_++] == end;
  }
  bool Hex(std::uint64_t& v) {
    if (text_.size() - pos_ < 16) return false;
    v = 0;
    for (size_t i = 0; i < 16; ++i) {
      const char c = text_[pos_ + i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    pos_ += 16;
    return true;
  }
  bool Field(std::string& out) {
    std::uint64_t n = 0;
    if (!Number(n, ':') || n > text_.size() - pos_) return false;
    out.assign(text_.substr(pos_, static_cast<size_t>(n)));
    pos_ += static_cast<size_t>(n);
    return Take("\n");
  }
  std::string_view text_;
  size_t pos_ = 0;
};

// Whether every name of the journal is one its save writes: targets plain
// names of its folder, each once; stages and backups temporary files of
// their targets, each once; members journals of other folders by normal
// paths, absolute or (relativeMembers) relative to the journal's folder.
bool Plausible(const TSaveJournal& j, bool relativeMembers) {
  std::set<std::string> names;
  for (const TSaveJournal::Entry& e : j.Entries) {
    if (!PlainName(e.Target) || !PlainName(e.Stage) || !IsTemporaryOf(e.Stage, e.Target)) return false;
    if (!e.Backup.empty() && (!PlainName(e.Backup) || !IsTemporaryOf(e.Backup, e.Target))) return false;
    for (const std::string* n : {&e.Target, &e.Stage, &e.Backup})
      if (!n->empty() && !names.insert(*n).second) return false;
  }
  for (const std::string& m : j.Members) {
    if (m.empty() || (m[0] != '/' && !relativeMembers) || m.find('\0') != std::string::npos ||
        fs::path(m).lexically_normal().string() != m || !IsSaveJournalName(BaseNameOf(m)))
      return false;
  }
  return true;
}

// The journal text without its tag line, and the tag; false when the text
// does not end in one.
bool SplitTag(std::string_view text, std::string_view& body, std::string_view& tag) {
  constexpr size_t kLine = 4 + 64 + 1;  // "tag " + 64 hex digits + line end
  if (text.size() < kLine || text.back() != '\n') return false;
  const std::string_view line = text.substr(text.size() - kLine);
  if (line.substr(0, kTagLine.size()) != kTagLine) return false;
  body = text.substr(0, text.size() - kLine);
  tag = line.substr(kTagLine.size(), 64);
  return true;
}

// An open folder of a journal, with its real path (the one its journals'
// relative names are read against).
struct Folder {
  std::string path, real;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  explicit Folder(const std::string& p) : path(p), real(RealFolder(p)) {
    fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
      dev = st.st_dev;
      ino = st.st_ino;
    }
  }
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

// Opens a file of the folder for reading, without following a link and
// without blocking on a pipe or device.
int OpenIn(const Folder& dir, const std::string& name) {
  return ::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Reads exactly size bytes of an open regular file.
bool ReadAll(int fd, std::uint64_t size, std::string& out) {
  out.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t r = ::read(fd, out.data() + done, out.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Reads the rest of an open regular file of size bytes after what text
// holds of it.
bool ReadRest(int fd, std::uint64_t size, std::string& text) {
  std::string rest;
  if (!ReadAll(fd, size - text.size(), rest)) return false;
  text += rest;
  return true;
}

// What a file of a journal's name is: no journal, a journal this program
// wrote for this user (its tag verifies), or one of a journal's form that
// it did not (no tag, a tag that does not verify, the earlier untagged
// form), which is never carried out.
enum class Kind { None, Tagged, Untagged };

// A journal of the folder read as it stands: a regular file of one link, no
// larger than a journal can be, that parses whole and names only what a
// save writes. None for anything else.
Kind ReadJournal(const Folder& dir, const std::string& name, TSaveJournal& j) {
  const int fd = OpenIn(dir, name);
  if (fd < 0) return Kind::None;
  struct stat st {};
  std::string text;
  // Its first line is read before the rest: a large file of a journal's
  // name that is none costs one short read.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == dir.dev &&
                  st.st_size >= static_cast<off_t>(kJournalHead.size()) &&
                  static_cast<std::uint64_t>(st.st_size) <= kMaxSaveJournalBytes &&
                  ReadAll(fd, kJournalHead.size(), text) && (text == kJournalHead || text == kUntaggedHead) &&
                  ReadRest(fd, static_cast<std::uint64_t>(st.st_size), text);
  ::close(fd);
  if (!ok) return Kind::None;
  if (ParseSaveJournal(text, j)) {
    std::string_view body, tag;
    return SplitTag(text, body, tag) && SaveJournalTagMatches(body, tag) ? Kind::Tagged : Kind::Untagged;
  }
  TSaveJournal old;
  if (!JournalReader(text).Read(old, kUntaggedHead) || !Plausible(old, false)) return Kind::None;
  j = std::move(old);
  return Kind::Untagged;
}

// Whether a temporary file of the folder is exactly what the journal
// recorded: a regular file of one link (a backup may share its inode with
// the target, sameAs), on the folder's device, of that size and digest.
bool AsRecorded(const Folder& dir, const std::string& name, std::uint64_t size, std::uint64_t digest,
                const struct stat* sameAs = nullptr) {
  const int fd = OpenIn(dir, name);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dir.dev &&
            (st.st_nlink == 1 ||
             (st.st_nlink == 2 && sameAs != nullptr && sameAs->st_ino == st.st_ino && sameAs->st_dev == st.st_dev)) &&
            static_cast<std::uint64_t>(st.st_size) == size;
  std::string bytes;
  ok = ok && ReadAll(fd, size, bytes) && ContentDigest(bytes) == digest;
  ::close(fd);
  return ok;
}

// A target as it stands: absent, or a regular file holding the new or the
// old bytes (or neither).
struct TargetState {
  bool absent = false, isNew = false, isOld = false;
  struct stat st {};
};

TargetState TargetOf(const Folder& dir, const TSaveJournal::Entry& e) {
  TargetState t;
  if (::fstatat(dir.fd, e.Target.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) {
    t.absent = errno == ENOENT;
    return t;
  }
  if (!S_ISREG(t.st.st_mode)) return t;
  const auto size = static_cast<std::uint64_t>(t.st.st_size);
  const bool maybeOld = !e.Backup.empty() && size == e.BackupSize;
  if (size != e.StageSize && !maybeOld) return t;
  const int fd = OpenIn(dir, e.Target);
  std::string bytes;
  if (fd >= 0 && ReadAll(fd, size, bytes)) {
    const std::uint64_t digest = ContentDigest(bytes);
    t.isNew = size == e.StageSize && digest == e.StageDigest;
    t.isOld = maybeOld && digest == e.BackupDigest;
  }
  if (fd >= 0) ::close(fd);
  return t;
}

// Whether a temporary file may be removed: its save's process has ended (or
// is this one) and nobody holds it locked.
bool Removable(const Folder& dir, const std::string& name) {
  pid_t pid = 0;
  if (!IsSaveTemporary(name, pid)) return false;
  if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) return false;
  const int fd = OpenIn(dir, name);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

std::string LockFailure(int err) {
  return err == EWOULDBLOCK ? std::string("another save into its folder is under way") : std::strerror(err);
}

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::clamp(seconds, 0.0, 1e6)));
}

// The folders this process holds against saves, by device and inode. A
// folder it holds already is never waited for: only this process could
// let it go, so the wait could only run out.
std::mutex g_heldMutex;
std::vector<std::pair<dev_t, ino_t>> g_held;

// Locks a folder against other saves, waiting for another process's save
// until the deadline; -1 with errno EWOULDBLOCK when the folder stays held,
// at once when this process holds it. Let go by UnlockFolder.
int LockFolder(const std::string& dir, Clock::time_point until) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  for (;;) {
    int err = 0;
    {
      std::lock_guard<std::mutex> held(g_heldMutex);
      if (std::find(g_held.begin(), g_held.end(), id) != g_held.end()) {
        err = EWOULDBLOCK;
      } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0 ||
                 // A file system without locks: saves there are not serialised.
                 errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
        g_held.push_back(id);
        return fd;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        err = errno;
      }
    }
    if (err == 0 && Clock::now() >= until) err = EWOULDBLOCK;
    if (err != 0) {
      ::close(fd);
      errno = err;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void UnlockFolder(int fd) {
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    std::lock_guard<std::mutex> held(g_heldMutex);
    const auto it = std::find(g_held.begin(), g_held.end(), std::pair<dev_t, ino_t>{st.st_dev, st.st_ino});
    if (it != g_held.end()) g_held.erase(it);
  }
  ::close(fd);
}

// A lock of LockFolder, let go when it goes out of scope.
struct HeldFolder {
  int fd = -1;
  HeldFolder() = default;
  explicit HeldFolder(int f) : fd(f) {}
  HeldFolder(HeldFolder&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { UnlockFolder(fd); }
};

// The path of a journal named in a journal of the folder whose real path
// is realDir: absolute, or relative to that folder (a member inside the
// main folder's tree, and its main journal), so that a folder moved or
// copied finds its own.
std::string JournalPath(const std::string& realDir, const std::string& named) {
  return named[0] == '/' ? named : fs::path(realDir + "/" + named).lexically_normal().string();
}

// The name under which a journal of the folder realDir names the journal
// at path: relative when it lies in realDir's tree or realDir in its.
std::string JournalName(const std::string& realDir, const std::string& path) {
  const std::string folder = FolderOfFile(path);
  auto inside = [](const std::string& inner, const std::string& outer) {
    return outer == "/" ? inner.size() > 1 : inner.rfind(outer + "/", 0) == 0;
  };
  if (inside(folder, realDir)) return path.substr(realDir == "/" ? 1 : realDir.size() + 1);
  if (inside(realDir, folder)) {
    std::string up;
    for (const char c : realDir.substr(folder == "/" ? 0 : folder.size()))
      if (c == '/') up += "../";
    return up + BaseNameOf(path);
  }
  return path;
}

// Where a member journal's main journal is: there, never written (its
// folder stands without it), or out of reach (its folder is gone).
enum class MainIs { There, NeverWritten, OutOfReach };

MainIs MainJournalOf(const std::string& mainJournal) {
  const int dir = ::open(FolderOfFile(mainJournal).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return MainIs::OutOfReach;
  struct stat st {};
  const bool there = ::fstatat(dir, BaseNameOf(mainJournal).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int err = errno;
  ::close(dir);
  return there ? MainIs::There : err == ENOENT ? MainIs::NeverWritten : MainIs::OutOfReach;
}

enum class Outcome { Done, Pending, Void };

enum class Act { None, Stage, Backup, Remove };

// A journal's files as they stand, against the way its recovery goes.
struct Survey {
  std::vector<Act> acts;
  std::string disagree;   // the first target that is not as the save left it
  size_t missing = 0;     // entries none of whose files is there
  bool replaced = false;  // forward: a target holds its new bytes, its stage gone
  bool changed = false;   // a target holds its new bytes and not its old ones
  bool Pending() const {
    return std::any_of(acts.begin(), acts.end(), [](Act a) { return a != Act::None; });
  }
};

Survey SurveyJournal(const Folder& dir, const TSaveJournal& j, bool undo) {
  Survey s;
  s.acts.assign(j.Entries.size(), Act::None);
  for (size_t i = 0; i < j.Entries.size(); ++i) {
    const TSaveJournal::Entry& e = j.Entries[i];
    const bool existed = !e.Backup.empty();
    const TargetState t = TargetOf(dir, e);
    const bool stageOk = AsRecorded(dir, e.Stage, e.StageSize, e.StageDigest);
    s.changed = s.changed || (t.isNew && !t.isOld);
    bool disagrees = false;
    if (!undo) {
      if (!stageOk && !t.isNew) ++s.missing;
      else if (stageOk && (t.isNew || (existed ? t.isOld : t.absent))) s.acts[i] = Act::Stage;
      else if (!stageOk && t.isNew) s.replaced = true;
      else disagrees = true;
    } else {
      const bool backupOk =
          existed && AsRecorded(dir, e.Backup, e.BackupSize, e.BackupDigest, t.absent ? nullptr : &t.st);
      if (!stageOk && !backupOk && !t.isNew) ++s.missing;
      else if (existed && backupOk && (t.isNew || t.isOld)) s.acts[i] = Act::Backup;
      else if (existed && !backupOk && t.isOld) {
      } else if (!existed && t.isNew) s.acts[i] = Act::Remove;
      else if (!existed) {
      } else disagrees = true;
    }
    if (disagrees && s.disagree.empty()) s.disagree = e.Target;
  }
  return s;
}

// A journal of another folder of the same save, held and read.
struct Member {
  HeldFolder lock;
  std::unique_ptr<Folder> own;
  const Folder* folder = nullptr;
  std::string name;
  TSaveJournal journal;
  Survey survey;
};

// Keeps a journal and the temporary files it names from the clean-up.
void KeepJournal(const std::string& name, const TSaveJournal& j, std::set<std::string>& keep) {
  keep.insert(name);
  for (const TSaveJournal::Entry& e : j.Entries) {
    keep.insert(e.Stage);
    if (!e.Backup.empty()) keep.insert(e.Backup);
  }
}

bool SameFolder(const Folder& a, const Folder& b) { return a.fd >= 0 && b.fd >= 0 && a.dev == b.dev && a.ino == b.ino; }

// Removes what is left of a journal's save in its folder once the journal
// is gone: its temporary files, where they are still what it wrote.
void RemoveTemporaries(const Folder& dir, const TSaveJournal& j) {
  for (const TSaveJournal::Entry& e : j.Entries) {
    if (AsRecorded(dir, e.Stage, e.StageSize, e.StageDigest) && Removable(dir, e.Stage))
      fileops::UnlinkAt(dir.fd, e.Stage.c_str());
    if (e.Backup.empty()) continue;
    struct stat st {};
    const bool target = ::fstatat(dir.fd, e.Target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (AsRecorded(dir, e.Backup, e.BackupSize, e.BackupDigest, target ? &st : nullptr) && Removable(dir, e.Backup))
      fileops::UnlinkAt(dir.fd, e.Backup.c_str());
  }
}

void AddTargets(const Folder& dir, const TSaveJournal& j, std::vector<std::string>* files) {
  if (files == nullptr) return;
  for (const TSaveJournal::Entry& e : j.Entries) files->push_back(dir.real + "/" + e.Target);
}

// Carries out the journal `name` of the locked folder, forward or back as
// `undo` says, and with a main journal the journals of the other folders of
// its save (held, or `held` itself when it is one of them). First every
// file of the whole save is surveyed: the recovery acts only when they are
// all at one point of the save, so that it leaves them wholly old or wholly
// new; otherwise it changes nothing, keeps everything and throws. Then the
// targets are put in place in every folder, then the member journals go,
// then the main one, then the temporary files: a journal is removed only
// after everything it covers is done, so a recovery killed at any step
// finishes when run again. A member journal whose main journal is gone
// once the main folder's files are done (or whose main folder is out of
// reach: `alone`) goes forward only once one of its files was replaced.
// The targets of the journals read are added to `files`.
Outcome CarryOut(const Folder& dir, const std::string& name, const TSaveJournal& j, bool undo, bool alone,
                 Clock::time_point until, std::set<std::string>* keep, const Folder* held,
                 std::vector<std::string>* files) {
  AddTargets(dir, j, files);
  const char* verb = undo ? "undone" : "completed";
  auto keepAll = [&] { KeepJournal(name, j, *keep); };
  auto refuse = [&](const std::string& why) {
    keepAll();
    throw TessavoError("The interrupted save in " + dir.path + " cannot be " + verb + ": " + why + "; its journal " +
                       dir.real + "/" + name + " is kept and no file was changed");
  };
  auto fail = [&](const Folder& where, const std::string& file, int err) {
    keepAll();
    throw TessavoError("The interrupted save of " + where.path + "/" + file + " cannot be " + verb + ": " +
                       std::strerror(err));
  };
  const Survey own = SurveyJournal(dir, j, undo);
  if (alone && !undo && !own.replaced && own.missing < j.Entries.size() && own.disagree.empty()) {
    // Perhaps its main journal was never written: wait for it.
    keepAll();
    return Outcome::Pending;
  }
  std::vector<Member> members;
  std::string gone;
  if (j.Main) {
    struct stat self {};
    const bool selfOk = ::fstatat(dir.fd, name.c_str(), &self, AT_SYMLINK_NOFOLLOW) == 0;
    for (const std::string& named : j.Members) {
      const std::string path = JournalPath(dir.real, named);
      Member m;
      m.name = BaseNameOf(path);
      m.own = std::make_unique<Folder>(FolderOfFile(path));
      if (held != nullptr && SameFolder(*m.own, *held)) {
        m.folder = held;
      } else if (m.own->fd >= 0) {
        m.lock.fd = LockFolder(FolderOfFile(path), until);
        if (m.lock.fd < 0 && errno == EWOULDBLOCK) fail(*m.own, BaseNameOf(named), EWOULDBLOCK);
        if (m.lock.fd >= 0) m.folder = m.own.get();
      }
      struct stat st {};
      Kind kind = Kind::None;
      if (m.folder == nullptr ||
          (::fstatat(m.folder->fd, m.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
        // Removed after its work (members go before their main journal),
        // or never reachable: the rest of the save tells which.
        if (gone.empty()) gone = path;
        continue;
      }
      kind = ReadJournal(*m.folder, m.name, m.journal);
      // The member names this journal and its save: the same file, or,
      // when the folder it names is gone (the main folder was moved), a
      // journal of this name.
      const TSaveJournal& mj = m.journal;
      bool ours = kind == Kind::Tagged && selfOk && !mj.Main && mj.SaveId == j.SaveId && mj.Members.size() == 1;
      if (ours) {
        const std::string namedMain = JournalPath(m.folder->real, mj.Members.front());
        switch (MainJournalOf(namedMain)) {
          case MainIs::There:
            ours = ::lstat(namedMain.c_str(), &st) == 0 && st.st_dev == self.st_dev && st.st_ino == self.st_ino;
            break;
          case MainIs::OutOfReach: ours = BaseNameOf(namedMain) == name; break;
          case MainIs::NeverWritten: ours = false; break;
        }
      }
      if (!ours) refuse("its journal " + path + " is not one of this save");
      AddTargets(*m.folder, mj, files);
      m.survey = SurveyJournal(*m.folder, mj, undo);
      members.push_back(std::move(m));
    }
  }
  // The whole save, before anything changes.
  size_t entries = j.Entries.size(), missing = own.missing;
  std::string disagree = own.disagree;
  bool pending = own.Pending();
  for (const Member& m : members) {
    entries += m.journal.Entries.size();
    missing += m.survey.missing;
    if (disagree.empty() && !m.survey.disagree.empty()) disagree = m.folder->real + "/" + m.survey.disagree;
    pending = pending || m.survey.Pending();
  }
  // None of the save's files is there: nothing of it is left to do (or it
  // never was a save's).
  if (entries > 0 && missing == entries) return Outcome::Void;
  if (!disagree.empty()) refuse(disagree + " is not as it left it");
  if (missing > 0) refuse("files it wrote are missing");
  if (!gone.empty() && pending) refuse("its journal " + gone + " cannot be found");

  auto act = [&](const Folder& f, const TSaveJournal& jj, const Survey& s) {
    for (size_t i = 0; i < jj.Entries.size(); ++i) {
      const TSaveJournal::Entry& e = jj.Entries[i];
      int r = 0;
      if (s.acts[i] == Act::Stage) r = fileops::RenameAt(f.fd, e.Stage.c_str(), f.fd, e.Target.c_str());
      else if (s.acts[i] == Act::Backup) r = fileops::RenameAt(f.fd, e.Backup.c_str(), f.fd, e.Target.c_str());
      else if (s.acts[i] == Act::Remove) r = fileops::UnlinkAt(f.fd, e.Target.c_str());
      if (r != 0 && !(s.acts[i] == Act::Remove && errno == ENOENT)) fail(f, e.Target, errno);
    }
    if (s.Pending() && fileops::FlushFolderFd(f.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
      fail(f, jj.Entries.empty() ? name : jj.Entries.front().Target, errno);
  };
  for (const Member& m : members) act(*m.folder, m.journal, m.survey);
  act(dir, j, own);
  for (const Member& m : members) {
    fileops::UnlinkAt(m.folder->fd, m.name.c_str());
    (void)fileops::FlushFolderFd(m.folder->fd);
  }
  fileops::UnlinkAt(dir.fd, name.c_str());
  (void)fileops::FlushFolderFd(dir.fd);
  for (const Member& m : members) RemoveTemporaries(*m.folder, m.journal);
  RemoveTemporaries(dir, j);
  return Outcome::Done;
}

// A member journal whose main journal's folder stands without it: either
// its save was killed before it wrote its main journal, so before it
// replaced any file (its files are all old: only its own journal and
// temporary files are left to remove), or it is a leftover that came back
// after its save was finished, which is kept and touches nothing.
void ForgetUnstarted(const Folder& dir, const std::string& name, const TSaveJournal& j, std::set<std::string>* keep,
                     std::vector<std::string>* files) {
  AddTargets(dir, j, files);
  // Forgotten only when none of its targets holds its new bytes.
  const Survey s = SurveyJournal(dir, j, true);
  if (!s.disagree.empty() || s.changed) {
    KeepJournal(name, j, *keep);
    throw TessavoError("The interrupted save in " + dir.path +
                       " cannot be carried out: its files were changed after it and its main journal is gone; its journal " +
                       dir.real + "/" + name + " is kept and no file was changed");
  }
  fileops::UnlinkAt(dir.fd, name.c_str());
  (void)fileops::FlushFolderFd(dir.fd);
  RemoveTemporaries(dir, j);
}

// Carries out every journal of the locked folder this program wrote and
// removes the leftovers of killed saves (but what a journal that waits or
// is kept still needs, and what a journal it did not write names). A
// member journal whose main journal stands in another folder that is free
// is decided there and then, so that the folder's files are done before
// anyone reads them. What cannot be carried out goes to problems; the
// journals it did not write are left as they are and added to foreign.
void RecoverFolder(const std::string& path, Clock::time_point until, std::vector<TForeignJournal>* foreign,
                   std::vector<TSaveProblem>* problems) {
  Folder dir(path);
  if (dir.fd < 0) return;
  std::vector<std::string> journals;
  if (DIR* d = ::opendir(path.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (IsSaveJournalName(e->d_name)) journals.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(journals.begin(), journals.end());
  std::set<std::string> keep;
  for (const std::string& name : journals) {
    TSaveJournal j;
    const Kind kind = ReadJournal(dir, name, j);
    if (kind == Kind::None) continue;  // not a save's: not touched
    if (kind == Kind::Untagged) {
      KeepJournal(name, j, keep);
      if (foreign) {
        TForeignJournal f{dir.real + "/" + name, {}};
        for (const TSaveJournal::Entry& entry : j.Entries) f.Files.push_back(dir.real + "/" + entry.Target);
        foreign->push_back(std::move(f));
      }
      continue;
    }
    std::vector<std::string> files;
    try {
      const MainIs main =
          j.Main || j.Members.size() != 1 ? MainIs::OutOfReach : MainJournalOf(JournalPath(dir.real, j.Members.front()));
      if (j.Main) {
        if (CarryOut(dir, name, j, j.Undo, false, until, &keep, nullptr, &files) == Outcome::Void) KeepJournal(name, j, keep);
      } else if (main == MainIs::There) {
        // Its main journal decides for it (and removes it): now, when its
        // folder is free; else when that folder is recovered.
        const std::string mainPath = JournalPath(dir.real, j.Members.front());
        HeldFolder lock(LockFolder(FolderOfFile(mainPath), until));
        if (lock.fd >= 0) {
          Folder there(FolderOfFile(mainPath));
          TSaveJournal mj;
          std::set<std::string> keepThere;
          if (there.fd >= 0 && ReadJournal(there, BaseNameOf(mainPath), mj) == Kind::Tagged && mj.Main)
            CarryOut(there, BaseNameOf(mainPath), mj, mj.Undo, false, until, &keepThere, &dir, &files);
        }
        struct stat st {};
        if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          KeepJournal(name, j, keep);
        }
      } else if (main == MainIs::NeverWritten) {
        ForgetUnstarted(dir, name, j, &keep, &files);
      } else if (CarryOut(dir, name, j, j.Undo, true, until, &keep, nullptr, &files) == Outcome::Void) {
        KeepJournal(name, j, keep);
      }
    } catch (const TessavoError& e) {
      KeepJournal(name, j, keep);
      if (problems) problems->push_back({e.what(), dir.real + "/" + name, std::move(files)});
    }
  }
  RemoveSaveLeftovers(path, keep);
}

}  // namespace

std::uint64_t ContentDigest(std::string_view bytes) {
  // Four lanes of 64-bit words mixed by multiplication and rotation, then
  // the tail and the length, and a final avalanche.
  constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL, P2 = 0xC2B2AE3D27D4EB4FULL, P3 = 0x165667B19E3779F9ULL,
                          P4 = 0x85EBCA77C2B2AE63ULL, P5 = 0x27D4EB2F165667C5ULL;
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  std::uint64_t h;
  if (n >= 32) {
    std::uint64_t v[4] = {P1 + P2, P2, 0, 0 - P1};
    for (; i + 32 <= n; i += 32)
      for (int k = 0; k < 4; ++k) v[k] = Rotl(v[k] + Load64(p + i + 8 * k) * P2, 31) * P1;
    h = Rotl(v[0], 1) + Rotl(v[1], 7) + Rotl(v[2], 12) + Rotl(v[3], 18);
    for (int k = 0; k < 4; ++k) h = (h ^ (Rotl(v[k] * P2, 31) * P1)) * P1 + P4;
  } else {
    h = P5;
  }
  h += n;
  for (; i + 8 <= n; i += 8) h = Rotl(h ^ (Rotl(Load64(p + i) * P2, 31) * P1), 27) * P1 + P4;
  for (; i < n; ++i) h = Rotl(h ^ (static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) * P5), 11) * P1;
  h ^= h >> 33;
  h *= P2;
  h ^= h >> 29;
  h *= P3;
  h ^= h >> 32;
  return h;
}

std::string SaveJournalText(const TSaveJournal& j) {
  std::string out(kJournalHead);
  out += "save ";
  AppendHex(out, j.SaveId);
  out += j.Main ? "\nmain\n" : "\nmember\n";
  out += j.Undo ? "undo\n" : "forward\n";
  out += std::to_string(j.Entries.size()) + "\n";
  for (const TSaveJournal::Entry& e : j.Entries) {
    AppendField(out, e.Target);
    AppendField(out, e.Stage);
    AppendField(out, e.Backup);
    out += std::to_string(e.StageSize) + " ";
    AppendHex(out, e.StageDigest);
    out += " " + std::to_string(e.BackupSize) + " ";
    AppendHex(out, e.BackupDigest);
    out += "\n";
  }
  out += std::to_string(j.Members.size()) + "\n";
  for (const std::string& m : j.Members) AppendField(out, m);
  out += kJournalEnd;
  return out;
}

bool ParseSaveJournal(std::string_view text, TSaveJournal& journal) {
  std::string_view body = text, tag;
  if (!SplitTag(text, body, tag)) body = text;
  TSaveJournal j;
  if (!JournalReader(body).Read(j) || !Plausible(j, true)) return false;
  journal = std::move(j);
  return true;
}

std::string SignSaveJournal(std::string body) {
  const std::string tag = SaveJournalTag(body);
  body += kTagLine;
  body += tag;
  body += '\n';
  return body;
}

TSaveFolderLock::TSaveFolderLock(const std::string& mainFile, double waitSeconds, const char* verb)
    : until_(DeadlineAfter(waitSeconds)) {
  const std::string abs = Absolute(mainFile);
  const std::string dir = FolderOfFile(abs);
  fd_ = LockFolder(dir, until_);
  if (fd_ < 0) {
    if (errno != EWOULDBLOCK) return;
    throw TessavoError(std::string("Cannot ") + verb + " " + abs + ": " + LockFailure(errno));
  }
  try {
    RecoverFolder(dir, until_, &foreign_, &problems_);
    held_.push_back(RealFolder(dir));
    // A main file that links into another folder: that folder's journals
    // are carried out too before the file is read.
    if (char* real = ::realpath(abs.c_str(), nullptr)) {
      const std::string there = FolderOfFile(real);
      std::free(real);
      if (there != held_.front()) {
        HeldFolder other(LockFolder(there, until_));
        if (other.fd < 0 && errno == EWOULDBLOCK)
          throw TessavoError(std::string("Cannot ") + verb + " " + abs + ": " + LockFailure(errno));
        if (other.fd >= 0) RecoverFolder(there, until_, &foreign_, &problems_);
        held_.push_back(there);
      }
    }
  } catch (...) {
    UnlockFolder(fd_);
    throw;
  }
}

TSaveFolderLock::~TSaveFolderLock() { UnlockFolder(fd_); }

void TSaveFolderLock::CompleteSavesBeside(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    char* real = ::realpath(file.c_str(), nullptr);
    if (real == nullptr) continue;
    const std::string folder = FolderOfFile(real);
    std::free(real);
    if (std::find(held_.begin(), held_.end(), folder) != held_.end()) continue;
    held_.push_back(folder);
    HeldFolder lock(LockFolder(folder, until_));
    if (lock.fd < 0) {
      if (errno == EWOULDBLOCK)
        problems_.push_back({"The interrupted saves in " + folder + " are left: " + LockFailure(errno), "", {}});
      continue;
    }
    RecoverFolder(folder, until_, &foreign_, &problems_);
  }
}

std::string TSaveFolderLock::Notice(const std::vector<std::string>& files) const {
  std::set<std::string> real;
  for (const std::string& file : files) {
    if (char* r = ::realpath(file.c_str(), nullptr)) {
      real.insert(r);
      std::free(r);
    }
  }
  std::string text;
  auto sentence = [&text](const std::string& s) {
    if (!text.empty()) text += ' ';
    text += s;
    if (text.back() != '.') text += '.';
  };
  // The names of those of files that were read, each once.
  auto named = [&real](const std::vector<std::string>& files) {
    std::string names;
    std::set<std::string> said;
    for (const std::string& file : files)
      if (real.count(file) > 0 && said.insert(BaseNameOf(file)).second)
        names += (names.empty() ? "" : ", ") + BaseNameOf(file);
    return names;
  };
  for (const TForeignJournal& f : foreign_) {
    if (const std::string names = named(f.Files); !names.empty())
      sentence("The journal " + f.Journal + " of an interrupted save could not be verified as this user's and is left as it is: " +
               names + " may be mixed (some files old, some new); removing the journal clears this notice");
  }
  for (const TSaveProblem& p : problems_) {
    if (p.Journal.empty()) {
      sentence(p.Text);
    } else if (const std::string names = named(p.Files); !names.empty()) {
      sentence(p.Text + ": " + names + " may be mixed (some files old, some new); removing the journal clears this notice");
    }
  }
  return text;
}

void CompleteInterruptedSave(const std::string& mainFile, double waitSeconds) {
  TSaveFolderLock lock(mainFile, waitSeconds);
  if (!lock.Problems().empty()) throw TessavoError(lock.Problems().front().Text);
}

TSaveTransaction::TSaveTransaction(const std::string& mainFile, double waitSeconds)
    : main_(Absolute(mainFile)),
      dir_(RealFolder(FolderOfFile(main_))),
      lock_(main_, waitSeconds, "save"),
      wait_(waitSeconds) {}

TSaveTransaction::~TSaveTransaction() { Discard(); }

void TSaveTransaction::Discard() {
  for (const Staged& f : files_) fileops::Unlink(f.file.Stage.c_str());
  files_.clear();
}

void TSaveTransaction::Stage(const std::string& path, std::string_view bytes) {
  const std::string abs = Absolute(path);
  for (const Staged& f : files_)
    if (f.file.Path == abs) throw TessavoError("Cannot write file " + abs + ": it is written twice by one save");
  // The folder the file really is in is held against other saves (and its
  // interrupted saves completed) before anything is written there.
  auto hold = [&](const std::string& folder, const std::string& file) {
    if (folder == dir_) return;
    for (const auto& [held, lock] : others_)
      if (held == folder) return;
    others_.emplace_back(folder, std::make_unique<TSaveFolderLock>(file, wait_, "save"));
  };
  if (char* real = ::realpath(abs.c_str(), nullptr)) {
    const std::string file(real);
    std::free(real);
    hold(FolderOfFile(file), file);
  }
  Staged s;
  s.file = StageFile(abs, bytes);
  s.folder = RealFolder(FolderOfFile(s.file.Target));
  s.name = BaseNameOf(s.file.Target);
  s.stage = BaseNameOf(s.file.Stage);
  s.size = bytes.size();
  s.digest = ContentDigest(bytes);
  s.file.Target = s.folder + "/" + s.name;
  s.file.Stage = s.folder + "/" + s.stage;
  files_.push_back(std::move(s));
  try {
    hold(files_.back().folder, files_.back().file.Target);
  } catch (...) {
    fileops::Unlink(files_.back().file.Stage.c_str());
    files_.pop_back();
    throw;
  }
}

std::vector<std::string> TSaveTransaction::Paths() const {
  std::vector<std::string> paths;
  for (const Staged& f : files_) paths.push_back(f.file.Path);
  return paths;
}

void TSaveTransaction::Commit() {
  if (files_.empty()) return;
  std::vector<std::string> backups(files_.size());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> old(files_.size());
  std::vector<char> linked(files_.size(), 0);
  auto removeBackups = [&] {
    for (const std::string& b : backups)
      if (!b.empty()) fileops::Unlink(b.c_str());
  };
  auto fail = [&](std::string path, const std::string& why) {  // path outlives the staged files
    removeBackups();
    Discard();
    throw TessavoError("Cannot write file " + path + ": " + why);
  };
  auto cause = [](const TessavoError& err, const std::string& file) {
    const std::string why = err.what();
    const std::string prefix = "Cannot write file " + file + ": ";
    return why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why;
  };

  // 1. Backups of the old files, that an undo puts back, with the size and
  // digest of their bytes.
  for (size_t i = 0; i < files_.size(); ++i) {
    const Staged& f = files_[i];
    if (!f.file.Existed) continue;
    const std::string& target = f.file.Target;
    try {
      // A hard link to the old file, under a temporary name; a copy where
      // the file system has no links.
      std::string backup;
      int r = -1;
      for (int attempt = 0; r != 0 && attempt < 100; ++attempt) {
        backup = TemporaryName(target);
        r = fileops::Link(target.c_str(), backup.c_str());
        if (r != 0 && errno != EEXIST) break;
      }
      if (r != 0) {
        const std::string bytes = ReadFileBytes(target);
        backup = StageFile(target, bytes).Stage;
        old[i] = {bytes.size(), ContentDigest(bytes)};
      } else {
        linked[i] = 1;
      }
      backups[i] = backup;
    } catch (const TessavoError& err) {
      fail(f.file.Path, cause(err, target));
    }
  }
  // The digests of the linked backups (the old files' bytes), on all cores.
  std::vector<std::string> unread(files_.size());
  detail::RunRanges(files_.size(), [&](std::size_t i) {
    if (!linked[i]) return;
    try {
      const std::string bytes = ReadFileBytes(backups[i]);
      old[i] = {bytes.size(), ContentDigest(bytes)};
    } catch (const TessavoError& err) {
      unread[i] = cause(err, backups[i]);
    }
  });
  for (size_t i = 0; i < files_.size(); ++i)
    if (!unread[i].empty()) fail(files_[i].file.Path, unread[i]);

  // 2. The journals, one in every real folder written into (each flushed
  // with its folder, and with it the backups beside it); the main folder's
  // last, naming the others: from here on the save is carried out whatever
  // happens.
  struct Journal {
    std::string folder, path;
    TSaveJournal text;
  };
  std::vector<Journal> journals;  // the main folder's last
  const std::uint64_t saveId = ContentDigest(TemporaryName(main_));
  // The main journal's name comes first: the others name it.
  std::string mainJournal = TemporaryName(dir_ + "/" + BaseNameOf(main_));
  mainJournal.replace(mainJournal.size() - 4, 4, std::string(kJournalSuffix));
  auto journalOf = [&](const std::string& folder, const std::string& firstName) -> Journal& {
    for (Journal& j : journals)
      if (j.folder == folder) return j;
    Journal j;
    j.folder = folder;
    std::string name = TemporaryName(folder + "/" + firstName);
    name.replace(name.size() - 4, 4, std::string(kJournalSuffix));
    j.path = folder == dir_ ? mainJournal : std::move(name);
    j.text.SaveId = saveId;
    // Each names the main journal: relatively when one folder lies in the
    // other's tree, so that a folder moved or copied finds its own.
    if (folder != dir_) j.text.Members = {JournalName(folder, mainJournal)};
    journals.push_back(std::move(j));
    return journals.back();
  };
  for (size_t i = 0; i < files_.size(); ++i) {
    const Staged& f = files_[i];
    if (f.folder == dir_) continue;
    journalOf(f.folder, f.name)
        .text.Entries.push_back({f.name, f.stage, backups[i].empty() ? std::string() : BaseNameOf(backups[i]), f.size, f.digest, old[i].first, old[i].second});
  }
  {
    Journal& main = journalOf(dir_, BaseNameOf(main_));
    main.text.Main = true;
    main.text.Members.clear();
    for (size_t i = 0; i < files_.size(); ++i) {
      const Staged& f = files_[i];
      if (f.folder == dir_)
        main.text.Entries.push_back({f.name, f.stage, backups[i].empty() ? std::string() : BaseNameOf(backups[i]),
                                     f.size, f.digest, old[i].first, old[i].second});
    }
    for (const Journal& j : journals)
      if (j.folder != dir_) main.text.Members.push_back(JournalName(dir_, j.path));
  }
  // The main journal is the one made first above only when the save writes
  // nowhere else; it goes last.
  std::stable_partition(journals.begin(), journals.end(), [](const Journal& j) { return !j.text.Main; });
  std::vector<std::string> written;
  auto removeJournals = [&] {
    for (const std::string& path : written) fileops::Unlink(path.c_str());
  };
  for (const Journal& j : journals) {
    try {
      WriteFileAtomic(j.path, SignSaveJournal(SaveJournalText(j.text)));
      written.push_back(j.path);
    } catch (const TessavoError& err) {
      fileops::Unlink(j.path.c_str());
      removeJournals();
      fail(files_.front().file.Path, "the save journal cannot be written: " + cause(err, j.path));
    }
  }
  std::set<std::string> dirs;
  for (const Journal& j : journals) dirs.insert(j.folder);
  auto flushFolders = [&] {
    int err = 0;
    for (const std::string& d : dirs)
      if (const int e = FlushFolder(d); e != 0 && err == 0) err = e;
    return err;
  };

  // 3. The renames.
  for (size_t i = 0; i < files_.size(); ++i) {
    if (fileops::Rename(files_[i].file.Stage.c_str(), files_[i].file.Target.c_str()) == 0) continue;
    const int err = errno;
    // Back to the old files: the journals say so first (the main one
    // first, which decides for the others), so that a save killed while it
    // undoes is undone by the next reading.
    bool undone = true;
    for (auto j = journals.rbegin(); undone && j != journals.rend(); ++j) {
      j->text.Undo = true;
      try {
        WriteFileAtomic(j->path, SignSaveJournal(SaveJournalText(j->text)));
      } catch (const TessavoError&) {
        undone = false;
      }
    }
    for (size_t k = 0; undone && k < i; ++k) {
      const Staged& f = files_[k];
      const int r = f.file.Existed ? fileops::Rename(backups[k].c_str(), f.file.Target.c_str()) : fileops::Unlink(f.file.Target.c_str());
      if (r != 0) undone = false;
    }
    if (undone && flushFolders() == 0) {
      removeJournals();
      for (const std::string& d : dirs) (void)FlushFolder(d);
      fail(files_[i].file.Path, std::string(std::strerror(err)) + " (no file was changed)");
    }
    // What could not be undone now is undone (or, when the journal could not
    // be turned, completed) when the main file is read or saved next.
    const std::string why = std::string(std::strerror(err)) + " (the save is finished when " + main_ +
                            " is opened or saved again)";
    const std::string path = files_[i].file.Path;
    files_.clear();  // the journals name the stages now
    throw TessavoError("Cannot write file " + path + ": " + why);
  }
  const int flushErr = flushFolders();

  // 4. Done: the journals go (the main one last), then the backups (a
  // journal that outlives a crash only finds its work done).
  removeJournals();
  removeBackups();
  const std::string first = files_.front().file.Path;
  files_.clear();
  if (flushErr != 0)
    throw TessavoError("Cannot write file " + first + ": the folder cannot be flushed: " + std::strerror(flushErr));
}

}  // namespace tessavo
