#include "faultinject.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace tessavo::faults {

void FailFsync(int err, bool foldersOnly) {
  g_fsyncFoldersOnly = foldersOnly;
  g_fsyncErr = err;
  if (err == 0) g_fsyncHang = false;
}
void HangFsync() { g_fsyncHang = true; }
void FailWrite(int err) { g_writeErr = err; }
void FailClose(int err) { g_closeErr = err; }
void FailRename(int err, int nth) {
  g_renameCountdown = nth;
  g_renameErr = err;
}
void ExitAtRename(int nth) { g_renameExitCountdown = nth; }
void FailLink(int err) { g_linkErr = err; }

}  // namespace tessavo::faults

extern "C" int fsync(int fd) {
  while (g_fsyncHang) ::pause();
  if (const int err = g_fsyncErr.load()) {
    struct stat st {};
    if (!g_fsyncFoldersOnly || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) {
      errno = err;
      return -1;
    }
  }
  static const auto real = Next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  if (const int err = g_writeErr.load(); err != 0 && fd > 2) {
    errno = err;
    return -1;
  }
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buf, n);
}

extern "C" int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  const int r = real(fd);
  if (const int err = g_closeErr.load(); err != 0 && fd > 2 && r == 0) {
    errno = err;
    return -1;
  }
  return r;
}

extern "C" int rename(const char* from, const char* to) {
  if (g_renameExitCountdown.load() > 0 && --g_renameExitCountdown == 0) ::_exit(9);
  if (const int err = g_renameErr.load(); err != 0 && --g_renameCountdown == 0) {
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
  static const auto real = Next<int (*)(const char*, const char*)>("link");
  return real(from, to);
}
