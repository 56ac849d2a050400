// The operations by which saves and their recoveries change what a folder
// holds: creating a file, writing and flushing it, linking, renaming and
// removing names, flushing a folder. Each goes through here, so that one
// observer sees them all in order: the tests stop a save or a recovery
// before any one of them, as a crash would, and check what it leaves.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tessavo::fileops {

enum class TOp { Create, Write, FlushFile, FlushFolder, Link, Rename, Unlink };

// Called before each operation with its kind and the name it acts on ("" for
// a write or flush of an open file). Never called when none is set.
using TObserver = void (*)(TOp op, const char* name, void* context);
// Sets the observer of this process (nullptr: none); not for use while a
// save runs on another thread.
void SetObserver(TObserver observer, void* context);

// As the C library's calls of the same names, each told to the observer
// first.
int CreateExclusive(const char* path, mode_t mode);  // open(O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC)
ssize_t Write(int fd, const void* bytes, std::size_t count);
int FlushFile(int fd);
int FlushFolderFd(int dirFd);
int Link(const char* from, const char* to);
int Rename(const char* from, const char* to);
int RenameAt(int fromDir, const char* from, int toDir, const char* to);
int Unlink(const char* path);
int UnlinkAt(int dirFd, const char* name);

}  // namespace tessavo::fileops
