/*
 * Wraps the POSIX calls that a save or a recovery uses. Each wrapper first reports the operation's
 * kind and the name it acts on to one process-wide observer, then makes the call and returns its
 * result unchanged. The observer and its context live in two plain globals set by SetObserver,
 * with no locking.
 */
#include "core/io/fileops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tessavo::fileops {

namespace {

TObserver g_observer = nullptr;
void* g_context = nullptr;

// The context stored with the observer is handed back to it as given.
void Tell(TOp op, const char* name) {
  if (g_observer != nullptr) g_observer(op, name, g_context);
}

}  // namespace

void SetObserver(TObserver observer, void* context) {
  g_observer = observer;
  g_context = context;
}

int CreateExclusive(const char* path, mode_t mode) {
  Tell(TOp::Create, path);
  // O_CREAT with O_EXCL fails when the name already exists, and O_NOFOLLOW refuses a symbolic link
  // as the last component, so no existing file is opened for writing here.
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

ssize_t Write(int fd, const void* bytes, std::size_t count) {
  Tell(TOp::Write, "");
  return ::write(fd, bytes, count);
}

int FlushFile(int fd) {
  Tell(TOp::FlushFile, "");
  return ::fsync(fd);
}

int FlushFolderFd(int dirFd) {
  Tell(TOp::FlushFolder, "");
  return ::fsync(dirFd);
}

int Link(const char* from, const char* to) {
  Tell(TOp::Link, to);
  return ::link(from, to);
}

int Rename(const char* from, const char* to) {
  Tell(TOp::Rename, to);
  return ::rename(from, to);
}

int RenameAt(int fromDir, const char* from, int toDir, const char* to) {
  Tell(TOp::Rename, to);
  return ::renameat(fromDir, from, toDir, to);
}

int Unlink(const char* path) {
  Tell(TOp::Unlink, path);
  return ::unlink(path);
}

int UnlinkAt(int dirFd, const char* name) {
  Tell(TOp::Unlink, name);
  return ::unlinkat(dirFd, name, 0);
}

}  // namespace tessavo::fileops
