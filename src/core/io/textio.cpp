#include "core/io/textio.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/io/fileops.h"
#include "core/numerics/parallel.h"

namespace tessavo {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + static_cast<size_t>(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

namespace {

// Unicode code points of Windows-1251 bytes 0x80..0xBF (0xC0..0xFF map to
// U+0410..U+044F). 0x98 is unassigned and maps to U+FFFD.
constexpr unsigned short kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out.push_back(ch);
    else if (c < 0xC0) AppendUtf8(out, kCp1251High[c - 0x80]);
    else AppendUtf8(out, 0x0410u + (c - 0xC0u));
  }
  return out;
}

std::string DecodeText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

std::string ReadFileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw TessavoError("Cannot open file " + path + ": " + std::strerror(errno));
  std::string data;
  // Sized once from the file's length (the loop still reads to the real end).
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, got);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) throw TessavoError("Cannot read file " + path);
  return data;
}

std::string ReadTextFile(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  // Valid UTF-8 is kept in place rather than copied: files may be large.
  const size_t bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (IsValidUtf8(std::string_view(bytes).substr(bom))) {
    bytes.erase(0, bom);
    return bytes;
  }
  return DecodeText(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = next;
  }
  return lines;
}

namespace {

// Whether the temporary name belongs to a save of the file named prefix...:
// prefix, a process id, ".", sixteen hex digits and ".tmp". The process id
// is returned.
bool ParseTempName(std::string_view name, std::string_view prefix, pid_t& pid) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 10) return false;
  long long v = 0;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  name.remove_prefix(dot + 1);
  if (name.size() != 16 + 4 || name.substr(16) != ".tmp") return false;
  for (char c : name.substr(0, 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  if (v <= 0 || v > 0x7FFFFFFF) return false;
  pid = static_cast<pid_t>(v);
  return true;
}

// Removes the temporary files that killed saves left in the folder (those
// of the file named prefix... only, when prefix is given): those of a
// process that no longer exists and that nobody holds locked, but the ones
// kept. Saves under way (this process's other threads, other processes)
// keep theirs. With journalsKeep, nothing is removed while any file of a
// save journal's name stands in the folder: what a journal names is for
// its recovery to decide. The folder is read once.
void RemoveLeftovers(const std::string& dir, const std::string* prefix, const std::set<std::string>& keep,
                     bool journalsKeep) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  const pid_t self = ::getpid();
  std::vector<std::string> dead;
  bool journal = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (journalsKeep && !journal && IsSaveJournalName(name)) journal = true;
    pid_t pid = 0;
    const bool ours = prefix != nullptr ? ParseTempName(name, *prefix, pid) : IsSaveTemporary(name, pid);
    if (!ours || pid == self || keep.count(e->d_name) > 0) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    dead.emplace_back(name);
  }
  if (!journal) {
    for (const std::string& name : dead) {
      const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        fileops::UnlinkAt(dfd, name.c_str());
      ::close(fd);
    }
  }
  ::closedir(d);
}

// The file that path names after following symbolic links; throws when
// links loop or cannot be read. A link to a file that does not exist yet
// gives that file.
std::string FollowLinks(const std::string& userPath, const std::string& path) {
  std::string p = path;
  for (int hop = 0;; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (hop >= 40) throw TessavoError("Cannot write file " + userPath + ": " + std::strerror(ELOOP));
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) throw TessavoError("Cannot write file " + userPath + ": " + std::strerror(errno));
    link.resize(static_cast<size_t>(n));
    if (!link.empty() && link[0] == '/') {
      p = link;
    } else {
      const size_t slash = p.rfind('/');
      p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
  }
}

std::uint64_t RandomWord() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t r = 0;
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) r = 0;
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return r ^ (now * 0x9E3779B97F4A7C15ULL) ^ (counter.fetch_add(1) << 48);
}

}  // namespace

namespace {

// The start of the temporary names of a file's saves: hidden, and short
// enough for any name the file may have.
std::string TemporaryPrefix(const std::string& name) { return "." + name.substr(0, 200) + ".~"; }

}  // namespace

std::string TemporaryName(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  char word[17];
  std::snprintf(word, sizeof word, "%016llx", static_cast<unsigned long long>(RandomWord()));
  // Beside the target: a rename does not cross file systems.
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + TemporaryPrefix(name) +
         std::to_string(::getpid()) + "." + word + ".tmp";
}

bool IsSaveTemporary(std::string_view name, pid_t& pid) {
  // "." + the file's name (at most 200 bytes) + ".~" + process id + "." +
  // sixteen hex digits + ".tmp".
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t mark = name.rfind(".~");
  if (mark == std::string_view::npos || mark < 1) return false;
  return ParseTempName(name, name.substr(0, mark + 2), pid);
}

bool IsSaveJournalName(std::string_view name) {
  constexpr std::string_view suffix = ".journal";
  if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return false;
  pid_t pid = 0;
  return IsSaveTemporary(std::string(name.substr(0, name.size() - suffix.size())) + ".tmp", pid);
}

bool IsTemporaryOf(const std::string& path, const std::string& target) {
  if (FolderOfFile(path) != FolderOfFile(target)) return false;
  auto baseName = [](const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
  };
  pid_t pid = 0;
  return ParseTempName(baseName(path), TemporaryPrefix(baseName(target)), pid);
}

void RemoveSaveLeftovers(const std::string& dir, const std::set<std::string>& keep) {
  RemoveLeftovers(dir, nullptr, keep, false);
}

std::string FolderOfFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int FlushFolder(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  int err = 0;
  if (fileops::FlushFolderFd(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
  ::close(dfd);
  return err;
}

TStagedFile StageFile(const std::string& path, std::string_view bytes) {
  auto fail = [&](const std::string& why) -> void { throw TessavoError("Cannot write file " + path + ": " + why); };
  TStagedFile staged;
  staged.Path = path;
  staged.Target = FollowLinks(path, path);
  const std::string& target = staged.Target;
  const size_t slash = target.rfind('/');
  const std::string dir = FolderOfFile(target);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) fail(std::strerror(EISDIR));

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) fail(std::strerror(errno));
  if (exists) {
    if (S_ISDIR(old.st_mode)) fail("it is a folder");
    if (!S_ISREG(old.st_mode)) fail("it is not a regular file");
    // Root may write anything; a file without write permission is still
    // taken as one its owner meant to keep.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || (::access(target.c_str(), W_OK) != 0 && errno == EACCES))
      fail("the file is read-only");
  }
  staged.Existed = exists;

  // What killed saves of this file left, unless a journal stands beside
  // it that may name it.
  const std::string prefix = TemporaryPrefix(name);
  RemoveLeftovers(dir, &prefix, {}, true);
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = TemporaryName(target);
    // Private until the old file's permissions are copied onto it.
    fd = fileops::CreateExclusive(tmp.c_str(), exists ? 0600 : 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) fail(std::strerror(errno));
  }
  // Held until the file is closed, so that no other save takes it for the
  // leftover of a killed one.
  ::flock(fd, LOCK_EX | LOCK_NB);
  int err = 0;
  size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    const ssize_t w = fileops::Write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno != EINTR) err = errno;
    } else {
      done += static_cast<size_t>(w);
    }
  }
  if (err == 0 && exists) {
    // The new file keeps the old one's owner (when allowed) and permissions.
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  }
  if (err == 0 && fileops::FlushFile(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    fileops::Unlink(tmp.c_str());
    fail(std::strerror(err));
  }
  staged.Stage = std::move(tmp);
  return staged;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  const TStagedFile staged = StageFile(path, bytes);
  auto fail = [&](const std::string& why) -> void { throw TessavoError("Cannot write file " + path + ": " + why); };
  if (fileops::Rename(staged.Stage.c_str(), staged.Target.c_str()) != 0) {
    const int err = errno;
    fileops::Unlink(staged.Stage.c_str());
    fail(std::strerror(err));
  }
  // The rename is only lasting once the folder is on disk too.
  if (const int err = FlushFolder(FolderOfFile(staged.Target)))
    fail(std::string("the folder cannot be flushed: ") + std::strerror(err));
}

std::vector<std::string> FormatInBlocks(std::size_t count, const std::function<void(std::size_t, std::string&)>& item,
                                        std::size_t blockItems) {
  blockItems = std::max<std::size_t>(blockItems, 1);
  std::vector<std::string> blocks((count + blockItems - 1) / blockItems);
  ParallelFor(
      blocks.size(),
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b)
          for (std::size_t i = b * blockItems, last = std::min(count, i + blockItems); i < last; ++i) item(i, blocks[b]);
      },
      1);
  return blocks;
}

}  // namespace tessavo
