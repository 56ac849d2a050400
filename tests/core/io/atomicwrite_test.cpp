// Saves through WriteFileAtomic under injected failures, concurrent saves,
// killed saves, and targets that are links, private, read-only or folders.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/comtypes.h"
#include "core/io/textio.h"
#include "faultinject.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// Lists every name in the test's temporary folder, dot-files included, and sorts them so the
// checks do not depend on the order the directory is read in; the folder is found as the parent of
// the path File gives for an empty name.
std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(dir.File("")).parent_path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the message of a TessavoError thrown by the save, or "saved" when it succeeds;
// exceptions of other types pass through to the test.
std::string SaveError(const std::string& path, std::string_view bytes) {
  try {
    WriteFileAtomic(path, bytes);
  } catch (const TessavoError& e) {
    return e.what();
  }
  return "saved";
}

// Keeps only the permission, setuid, setgid and sticky bits and drops the file-type bits; stat
// follows symbolic links, and st starts zeroed, so a failed stat yields 0 after recording the
// failure.
mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(AtomicWrite, InjectedFailuresReportTheirOwnCauseAndKeepTheOldFile) {
  struct Case {
    const char* what;
    void (*inject)();
    int err;
  };
  // Each case injects one fault, and the expected message must end with strerror of that same
  // errno, not a generic one.
  const Case cases[] = {
      {"flush", [] { faults::FailFsync(EIO); }, EIO},
      {"flush, disk full", [] { faults::FailFsync(ENOSPC); }, ENOSPC},
      {"write, disk full", [] { faults::FailWrite(ENOSPC); }, ENOSPC},
      {"write, quota", [] { faults::FailWrite(EDQUOT); }, EDQUOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder per case, so Entries sees only the files of this case.
    TempDir dir;
    const std::string path = dir.File("t.tvt");
    WriteFileAtomic(path, "old\r\n");
    {
      // The inner block ends reset's lifetime before the file is read back and listed below.
      faults::Reset reset;
      c.inject();
      EXPECT_EQ(SaveError(path, std::string(100000, 'n')),
                "Cannot write file " + path + ": " + std::strerror(c.err));
    }
    // The old bytes, CRLF included, survive the failed save unchanged, and the single entry shows
    // that no temporary file is left behind.
    EXPECT_EQ(ReadFileBytes(path), "old\r\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"t.tvt"});
  }
}

TEST(AtomicWrite, AFailedFlushOfTheFolderIsReported) {
  TempDir dir;
  const std::string path = dir.File("t.tvt");
  faults::Reset reset;
  // With the second argument set, the expected message is the folder-flush one, not the plain
  // errno form of the first test.
  faults::FailFsync(EIO, true);
  EXPECT_EQ(SaveError(path, "new"), "Cannot write file " + path + ": the folder cannot be flushed: " +
                                        std::strerror(EIO));
}

TEST(AtomicWrite, KeepsPermissionBits) {
  TempDir dir;
  // Each file is made, given the mode, then overwritten; the replacement must carry the same bits,
  // including execute and world-read.
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    const std::string path = dir.File("p" + std::to_string(mode));
    WriteFileAtomic(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    WriteFileAtomic(path, "new");
    EXPECT_EQ(Mode(path), mode);
    EXPECT_EQ(ReadFileBytes(path), "new");
  }
  // A new file gets the usual permissions, the process's mask applied.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const std::string fresh = dir.File("fresh");
  WriteFileAtomic(fresh, "x");
  // For example, a mask of 022 gives 0644 and a mask of 077 gives 0600.
  EXPECT_EQ(Mode(fresh), 0666 & ~mask);
}

TEST(AtomicWrite, SavesThroughSymbolicLinks) {
  TempDir dir;
  fs::create_directories(dir.File("real"));
  const std::string file = dir.File("real/data.tvt");
  WriteFileAtomic(file, "old");
  ::chmod(file.c_str(), 0600);
  // A relative link to a relative link.
  fs::create_symlink("real/data.tvt", dir.File("link1"));
  // link2 points to link1, which points to real/data.tvt; relative targets resolve against the
  // link's own folder.
  fs::create_symlink("link1", dir.File("link2"));
  WriteFileAtomic(dir.File("link2"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.File("link2")));
  EXPECT_TRUE(fs::is_symlink(dir.File("link1")));
  EXPECT_EQ(ReadFileBytes(file), "new");
  EXPECT_EQ(Mode(file), 0600u);
  // Neither link is replaced by a regular file, and no temporary file is left in the top folder.
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link1", "link2", "real"}));
  // A link to a file that does not exist yet makes that file.
  fs::create_symlink(dir.File("real/later.tvt"), dir.File("dangling"));
  WriteFileAtomic(dir.File("dangling"), "made");
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
  EXPECT_EQ(ReadFileBytes(dir.File("real/later.tvt")), "made");
  // Links in a loop are refused.
  fs::create_symlink("loop2", dir.File("loop1"));
  fs::create_symlink("loop1", dir.File("loop2"));
  // Two links that point to each other; the save must fail with ELOOP.
  EXPECT_EQ(SaveError(dir.File("loop1"), "x"),
            "Cannot write file " + dir.File("loop1") + ": " + std::strerror(ELOOP));
}

TEST(AtomicWrite, RefusesReadOnlyFilesFoldersAndMissingFolders) {
  TempDir dir;
  const std::string ro = dir.File("ro.tvt");
  WriteFileAtomic(ro, "keep");
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  // The read-only file is refused with its own message, and its contents are kept below.
  EXPECT_EQ(SaveError(ro, "new"), "Cannot write file " + ro + ": the file is read-only");
  EXPECT_EQ(ReadFileBytes(ro), "keep");
  fs::create_directories(dir.File("folder"));
  EXPECT_EQ(SaveError(dir.File("folder"), "new"), "Cannot write file " + dir.File("folder") + ": it is a folder");
  EXPECT_EQ(SaveError(dir.File("none/x.tvt"), "new"),
            "Cannot write file " + dir.File("none/x.tvt") + ": " + std::strerror(ENOENT));
  // None of the three refused saves leaves a temporary file behind.
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder", "ro.tvt"}));
}

TEST(AtomicWrite, LeavesFilesOfSimilarNamesAlone) {
  TempDir dir;
  const std::string path = dir.File("t.tvt");
  // The user's own files, and the temporary file of a save that is still
  // running in a live process (the parent of this one), are kept.
  dir.Write("t.tvt.tmp~", "mine");
  dir.Write(".t.tvt.~notapid.0000000000000000.tmp", "mine too");
  // This name has the temporary-file pattern, dot, file name, ~, pid, sixteen hex digits, .tmp,
  // with the parent process's pid; that process is alive, so its file must stay.
  const std::string live = ".t.tvt.~" + std::to_string(::getppid()) + ".0123456789abcdef.tmp";
  dir.Write(live, "running");
  WriteFileAtomic(path, "new");
  EXPECT_EQ(ReadFileBytes(dir.File("t.tvt.tmp~")), "mine");
  std::vector<std::string> kept = {".t.tvt.~notapid.0000000000000000.tmp", live, "t.tvt", "t.tvt.tmp~"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Entries(dir), kept);
}

// A child process saves and is killed in the middle: the file stays the old
// one, and the next save removes what the killed one left.
TEST(AtomicWrite, TheNextSaveRemovesWhatAKilledSaveLeft) {
  TempDir dir;
  const std::string path = dir.File("t.tvt");
  WriteFileAtomic(path, "old");
  // The child's save is held at the flush by HangFsync; meanwhile the parent polls for the child's
  // temporary file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    faults::HangFsync();
    try {
      WriteFileAtomic(path, std::string(1 << 20, 'k'));
    } catch (...) {
    }
    ::_exit(0);
  }
  bool seen = false;
  // Polls up to 2000 times with 5 ms sleeps, about ten seconds, until a file with the child's pid
  // in its name reaches the full 1 MiB.
  for (int i = 0; i < 2000 && !seen; ++i) {
    for (const auto& name : Entries(dir)) {
      // rfind with position 0 tests for a starting prefix; the size check makes sure all bytes
      // were written before the kill.
      if (name.rfind(".t.tvt.~" + std::to_string(child) + ".", 0) == 0 && fs::file_size(dir.File(name)) == 1u << 20)
        seen = true;
    }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Checked only after the kill and wait, so a failure never leaves the child running.
  ASSERT_TRUE(seen);
  // The target plus the killed save's leftover.
  EXPECT_EQ(Entries(dir).size(), 2u);
  EXPECT_EQ(ReadFileBytes(path), "old");
  // Another file's save leaves it; the same file's next save removes it.
  WriteFileAtomic(dir.File("other.tvt"), "x");
  EXPECT_EQ(Entries(dir).size(), 3u);
  // The leftover's pid now names a dead process, so this save of the same file removes it.
  WriteFileAtomic(path, "new");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"other.tvt", "t.tvt"}));
  EXPECT_EQ(ReadFileBytes(path), "new");
}

// Whole contents of one save each, never a mix, whatever the readers see.
void CheckWhole(const std::string& bytes, size_t size, std::atomic<int>& bad) {
  // A read counts as bad when its length is wrong or it mixes characters; an empty read fails the
  // size test first, so bytes[0] is never read on an empty string.
  if (bytes.size() != size || bytes.find_first_not_of(bytes[0]) != std::string::npos) ++bad;
}

TEST(AtomicWrite, SavesOfOneFileAtOnceNeverMix) {
  TempDir dir;
  const std::string path = dir.File("t.tvt");
  constexpr size_t kSize = 300000;
  WriteFileAtomic(path, std::string(kSize, '0'));
  std::atomic<int> bad{0}, failed{0};
  std::atomic<bool> done{false};
  // Threads of this process and two other processes save at once.
  std::vector<pid_t> children;
  // Both children are forked before any thread is started, so each child holds only the forking
  // thread.
  for (char c : {'p', 'q'}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int errors = 0;
      for (int i = 0; i < 25; ++i) {
        try {
          WriteFileAtomic(path, std::string(kSize, c));
        } catch (...) {
          ++errors;
        }
      }
      ::_exit(errors);
    }
    children.push_back(child);
  }
  // Runs until every writer and child is done, checking each read is one whole save.
  std::thread reader([&] {
    while (!done) CheckWhole(ReadFileBytes(path), kSize, bad);
  });
  std::vector<std::thread> writers;
  for (char c : {'a', 'b', 'c', 'd'}) {
    writers.emplace_back([&, c] {
      for (int i = 0; i < 25; ++i) {
        try {
          WriteFileAtomic(path, std::string(kSize, c));
        } catch (...) {
          ++failed;
        }
      }
    });
  }
  // Writers and children finish before done is set, so the reader overlaps every save.
  for (auto& w : writers) w.join();
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(bad, 0);
  CheckWhole(ReadFileBytes(path), kSize, bad);
  EXPECT_EQ(bad, 0);
  // No temporary file of any of the 150 saves remains.
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"t.tvt"});
}

}  // namespace
}  // namespace tessavo
