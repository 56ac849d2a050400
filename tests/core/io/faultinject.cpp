/*
 * Defines fsync, write, close, rename, link, flock, open and open64 with C linkage inside the test
 * program, so each call first reads atomic switches set by the tessavo::faults setters and then,
 * unless a failure is due, passes on to the next definition of that symbol found through
 * dlsym(RTLD_NEXT). The setters only store values and the wrappers read them on every call, so a
 * test sets a switch before the save it wants to break and clears it afterwards (faults::Reset
 * clears most of them). Rename consumes two countdowns, link and creating opens may plant a
 * symbolic link at every other temporary name, and flock counts answers of EWOULDBLOCK.
 */
#include "faultinject.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <string_view>

namespace {

std::atomic<int> g_fsyncErr{0};
std::atomic<bool> g_fsyncFoldersOnly{false};
std::atomic<bool> g_fsyncHang{false};
std::atomic<int> g_writeErr{0};
std::atomic<int> g_closeErr{0};
std::atomic<int> g_renameErr{0};
std::atomic<int> g_renameCountdown{0};
std::atomic<int> g_renameExitCountdown{0};
std::atomic<int> g_linkErr{0};
std::atomic<const char*> g_plantTarget{nullptr};
std::atomic<int> g_plantCount{0};
std::atomic<int> g_plantToggle{0};
std::atomic<int> g_renameSleepMs{0};
std::atomic<int> g_busyLocks{0};

// Whether path names a save's temporary file (".NAME.~PID.WORD.tmp").
bool IsTemporaryPath(const char* path) {
  const std::string_view p(path);
  const size_t slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // Only the last path component is tested: it must start with '.', hold ".~", end in ".tmp" and
  // be longer than six characters, so ".a.~1.w.tmp" passes while "a.~1.tmp" fails for lack of the
  // leading dot.
  return name.size() > 6 && name[0] == '.' && name.find(".~") != std::string_view::npos && name.ends_with(".tmp");
}

// Plants a link under every other temporary name about to be created.
void MaybePlant(const char* path) {
  const char* target = g_plantTarget.load();
  // The toggle advances only for temporary names, because of the short-circuit, and fetch_add
  // returns the value before the increment, so after PlantAtTemporaries resets it to 0 the 1st,
  // 3rd, 5th… temporary creation gets the link.
  if (target == nullptr || !IsTemporaryPath(path) || g_plantToggle.fetch_add(1) % 2 != 0) return;
  const int saved = errno;
  if (::symlink(target, path) == 0) ++g_plantCount;
  // errno is put back so that the planting leaves no trace in the error state seen by the caller
  // of the intercepted call.
  errno = saved;
}

template <class F>
F Next(const char* name) {
  // RTLD_NEXT looks the symbol up in the objects after this one, which skips these overrides and
  // reaches the C library's version.
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace tessavo::faults {

void FailFsync(int err, bool foldersOnly) {
  g_fsyncFoldersOnly = foldersOnly;
  g_fsyncErr = err;
  // Clearing the fsync error with 0 also releases a hang started by HangFsync.
  if (err == 0) g_fsyncHang = false;
}
void HangFsync() { g_fsyncHang = true; }
void FailWrite(int err) { g_writeErr = err; }
void FailClose(int err) { g_closeErr = err; }
void FailRename(int err, int nth) {
  // The countdown is stored before the error number, which rename reads first, so a rename that
  // sees the new error also sees its countdown.
  g_renameCountdown = nth;
  g_renameErr = err;
}
void ExitAtRename(int nth) { g_renameExitCountdown = nth; }
void FailLink(int err) { g_linkErr = err; }
void PlantAtTemporaries(const char* linkTarget) {
  g_plantToggle = 0;
  g_plantTarget = linkTarget;
}
int Planted() { return g_plantCount.load(); }
void SlowRename(int milliseconds) { g_renameSleepMs = milliseconds; }
int BusyLocks() { return g_busyLocks.load(); }

}  // namespace tessavo::faults

extern "C" int fsync(int fd) {
  while (g_fsyncHang) ::pause();
  if (const int err = g_fsyncErr.load()) {
    struct stat st {};
    // With foldersOnly, a descriptor that fstat cannot examine is passed through instead of
    // failing.
    if (!g_fsyncFoldersOnly || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) {
      errno = err;
      return -1;
    }
  }
  // The function-local static is resolved once, on the first call, and C++ makes that first
  // initialization safe across threads.
  static const auto real = Next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  // Descriptors 0 to 2 are exempt, so the test's own output to stdout and stderr still works while
  // file writes fail.
  if (const int err = g_writeErr.load(); err != 0 && fd > 2) {
    errno = err;
    return -1;
  }
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buf, n);
}

extern "C" int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  // The real close runs first, so the descriptor is released even when an error is reported; the
  // error replaces only a successful result.
  const int r = real(fd);
  if (const int err = g_closeErr.load(); err != 0 && fd > 2 && r == 0) {
    errno = err;
    return -1;
  }
  return r;
}

extern "C" int rename(const char* from, const char* to) {
  if (const int ms = g_renameSleepMs.load(); ms > 0) ::usleep(static_cast<useconds_t>(ms) * 1000);
  // The countdown is decremented only while it is positive: after ExitAtRename(2), the first
  // rename takes it to 1 and goes ahead, and the second takes it to 0 and exits. _exit skips
  // atexit handlers and stdio flushing, much as a kill would.
  if (g_renameExitCountdown.load() > 0 && --g_renameExitCountdown == 0) ::_exit(9);
  if (const int err = g_renameErr.load(); err != 0 && --g_renameCountdown == 0) {
    // While an error is set, every rename decrements the countdown; the one that reaches 0 clears
    // the error, so the failure fires once.
    g_renameErr = 0;
    errno = err;
    return -1;
  }
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int link(const char* from, const char* to) {
  if (const int err = g_linkErr.load()) {
    errno = err;
    return -1;
  }
  // Planting comes after the failure check and before the real link, so that link finds the name
  // already taken.
  MaybePlant(to);
  static const auto real = Next<int (*)(const char*, const char*)>("link");
  return real(from, to);
}

extern "C" int flock(int fd, int operation) {
  static const auto real = Next<int (*)(int, int)>("flock");
  const int r = real(fd, operation);
  // flock returns EWOULDBLOCK only for a non-blocking request on a lock that another holder has,
  // so only those refusals are counted.
  if (r != 0 && errno == EWOULDBLOCK) ++g_busyLocks;
  return r;
}

namespace {

int OpenThrough(const char* name, const char* path, int flags, va_list args) {
  mode_t mode = 0;
  // The third argument exists only with O_CREAT or O_TMPFILE, and reading it otherwise is
  // undefined. O_TMPFILE is compared as a whole because its value includes the O_DIRECTORY bit.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = static_cast<mode_t>(va_arg(args, int));
  if ((flags & O_CREAT) != 0) MaybePlant(path);
  using Open = int (*)(const char*, int, ...);
  static const auto real = Next<Open>("open");
  static const auto real64 = Next<Open>("open64");
  // name[4] is '6' only for "open64"; for "open" it is the terminating '\0', so each entry point
  // reaches its own real function.
  return (name[4] == '6' ? real64 : real)(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  // Only the variadic function itself can call va_start, so each entry point opens the list and
  // hands it to the shared OpenThrough.
  va_start(args, flags);
  const int fd = OpenThrough("open", path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = OpenThrough("open64", path, flags, args);
  va_end(args);
  return fd;
}
