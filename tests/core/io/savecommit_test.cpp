// Saves of several files as one (TSaveTransaction): injected failures of
// every step, saves cut short at each rename and completed or undone by the
// next reading, attributes and links of the targets, read-only targets and
// saves of one folder at once.
#include "core/io/savecommit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/io/textio.h"
#include "faultinject.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder (hidden ones too) with its bytes.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? ReadFileBytes(e.path().string()) : "<other>";
  return files;
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// A folder with the old files a and b (c does not exist yet) and the save
// that makes them new: a, b and c written as one, a being the main file.
struct SaveFolder {
  TempDir dir;
  std::string Dir = fs::path(dir.File("x")).parent_path().string();
  std::map<std::string, std::string> Old{{"a", "old a\r\n"}, {"b", "old b\r\n"}};
  std::map<std::string, std::string> New{{"a", "new a\r\n"}, {"b", "new b\r\n"}, {"c", "new c\r\n"}};
  SaveFolder() {
    for (const auto& [name, bytes] : Old) dir.Write(name, bytes);
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  // Stages and commits the new files; the error text, or "saved".
  std::string Save(double wait = 10) {
    try {
      TSaveTransaction save(File("a"), wait);
      for (const char* name : {"a", "b", "c"}) save.Stage(File(name), New.at(name));
      save.Commit();
    } catch (const TessavoError& e) {
      return e.what();
    }
    return "saved";
  }
};

TEST(SaveCommit, SavesEveryFileAndLeavesNothingElse) {
  SaveFolder f;
  EXPECT_EQ(f.Save(), "saved");
  EXPECT_EQ(Contents(f.Dir), f.New);
}

TEST(SaveCommit, AStagingFailureChangesNothingAndNamesTheFileAndTheCause) {
  struct Case {
    const char* what;
    void (*inject)();
    int err;
  };
  const Case cases[] = {
      {"write, disk full", [] { faults::FailWrite(ENOSPC); }, ENOSPC},
      {"flush", [] { faults::FailFsync(EIO); }, EIO},
      {"close", [] { faults::FailClose(EIO); }, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveFolder f;
    {
      TSaveTransaction save(f.File("a"));
      save.Stage(f.File("a"), f.New.at("a"));
      faults::Reset reset;
      c.inject();
      try {
        save.Stage(f.File("b"), f.New.at("b"));
        ADD_FAILURE() << "staged";
      } catch (const TessavoError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file " + f.File("b") + ": " + std::strerror(c.err));
      }
    }
    EXPECT_EQ(Contents(f.Dir), f.Old);
  }
}

TEST(SaveCommit, AFailedFolderFlushBeforeTheRenamesChangesNothing) {
  SaveFolder f;
  faults::Reset reset;
  faults::FailFsync(EIO, true);
  EXPECT_EQ(f.Save(), "Cannot write file " + f.File("a") + ": the save journal cannot be written: the folder cannot be flushed: " +
                          std::strerror(EIO));
  faults::FailFsync(0);
  EXPECT_EQ(Contents(f.Dir), f.Old);
}

// Renames in order: 1 the journal, 2 a, 3 b, 4 c. A failure at any of them
// puts back what was replaced.
TEST(SaveCommit, ARenameFailurePutsTheOldFilesBack) {
  const struct {
    int nth;
    const char* expected;
  } cases[] = {
      {1, "a: the save journal cannot be written: Input/output error"},
      {2, "a: Input/output error (no file was changed)"},
      {3, "b: Input/output error (no file was changed)"},
      {4, "c: Input/output error (no file was changed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nth);
    SaveFolder f;
    std::string error;
    {
      faults::Reset reset;
      faults::FailRename(EIO, c.nth);
      error = f.Save();
    }
    const std::string expected = "Cannot write file " + f.Dir + "/" + c.expected;
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_EQ(Contents(f.Dir), f.Old);
  }
}

TEST(SaveCommit, FolderWithoutHardLinksCopiesTheOldFiles) {
  SaveFolder f;
  {
    faults::Reset reset;
    faults::FailLink(EPERM);
    faults::FailRename(EIO, 4);
    EXPECT_NE(f.Save().find("(no file was changed)"), std::string::npos);
  }
  EXPECT_EQ(Contents(f.Dir), f.Old);
  faults::Reset reset;
  faults::FailLink(EPERM);
  EXPECT_EQ(f.Save(), "saved");
  EXPECT_EQ(Contents(f.Dir), f.New);
}

// A child process saves and ends at the nth rename (as if killed there);
// reading the main file afterwards gives the old files or the new ones.
TEST(SaveCommit, ASaveCutShortIsCompletedOrUndoneWhenTheMainFileIsRead) {
  const struct {
    int failAt, exitAt;
    bool isNew;
  } cases[] = {
      {0, 1, false},  // before the journal: nothing was replaced
      {0, 2, true},   // the journal stands: the save is completed
      {0, 3, true},   // a replaced
      {0, 4, true},   // a and b replaced
      {3, 4, true},   // b failed, killed before the journal was turned to undo
      {3, 5, false},  // killed while undoing, the journal turned
      {4, 6, false},  // c failed, a put back, killed before b was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.failAt << " " << c.exitAt);
    SaveFolder f;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.failAt > 0) faults::FailRename(EIO, c.failAt);
      faults::ExitAtRename(c.exitAt);
      f.Save();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
    CompleteInterruptedSave(f.File("a"));
    EXPECT_EQ(Contents(f.Dir), c.isNew ? f.New : f.Old);
  }
}

// A journal is carried out only when every entry is one a save writes: a
// journal dropped into a folder by someone else (a project folder received
// from elsewhere) must not rename or remove the user's files anywhere.
TEST(SaveCommit, AJournalThatNoSaveWroteTouchesNoFile) {
  SaveFolder f;
  const std::string otherDir = f.Dir + "/elsewhere";
  fs::create_directory(otherDir);
  const std::string victim = otherDir + "/victim", bait = otherDir + "/bait";
  WriteFileAtomic(victim, "keep me\r\n");
  WriteFileAtomic(bait, "planted\r\n");
  std::map<std::string, std::string> unchanged = f.Old;
  unchanged["elsewhere"] = "<other>";
  const std::string tmp = ".victim.~123.0123456789abcdef.tmp";
  auto field = [](const std::string& s) { return std::to_string(s.size()) + ":" + s + "\n"; };
  auto journal = [&](const char* mode, const std::string& target, const std::string& stage, const std::string& backup,
                     const char* existed) {
    return std::string("Tessavo save journal 1\n") + mode + "\n1\n" + field(target) + field(stage) + field(backup) +
           field(existed) + "end\n";
  };
  const std::string cases[] = {
      // undo of a file the save made, the target outside the journal's folder
      journal("undo", victim, otherDir + "/" + tmp, "", "0"),
      // a stage that is no temporary of its target
      journal("forward", victim, bait, "", "0"),
      // a backup that is no temporary of its target
      journal("undo", victim, otherDir + "/" + tmp, bait, "1"),
      // a target that is not absolute and normal
      journal("undo", otherDir + "/../" + fs::path(otherDir).filename().string() + "/victim",
              otherDir + "/" + tmp, "", "0"),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    f.dir.Write(".a.~journal", text);
    CompleteInterruptedSave(f.File("a"));
    EXPECT_EQ(ReadFileBytes(victim), "keep me\r\n");
    EXPECT_EQ(ReadFileBytes(bait), "planted\r\n");
    // A file of the earlier journals' name is no journal now: it stays too.
    auto withJournal = unchanged;
    withJournal[".a.~journal"] = text;
    EXPECT_EQ(Contents(f.Dir), withJournal);
  }
}

TEST(SaveCommit, TargetsKeepTheirPermissionsAndOwnerAndLinksAreWrittenThrough) {
  SaveFolder f;
  ASSERT_EQ(::chmod(f.File("a").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(f.File("b").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(f.File("b").c_str(), 4321, 4322), 0);
  }
  // c is a link to a file of another folder.
  fs::create_directories(f.File("real"));
  f.dir.Write("real/c", "old c\r\n");
  ASSERT_EQ(::chmod(f.File("real/c").c_str(), 0604), 0);
  fs::create_symlink("real/c", f.File("c"));
  EXPECT_EQ(f.Save(), "saved");
  EXPECT_EQ(Mode(f.File("a")), 0600u);
  EXPECT_EQ(Mode(f.File("b")), 0640u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(f.File("b").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_TRUE(fs::is_symlink(f.File("c")));
  EXPECT_EQ(ReadFileBytes(f.File("real/c")), "new c\r\n");
  EXPECT_EQ(Mode(f.File("real/c")), 0604u);
  EXPECT_EQ(Contents(f.File("real")), (std::map<std::string, std::string>{{"c", "new c\r\n"}}));
  EXPECT_EQ(ReadFileBytes(f.File("a")), "new a\r\n");
}

TEST(SaveCommit, AReadOnlyTargetIsRefusedBeforeAnythingIsReplaced) {
  SaveFolder f;
  ASSERT_EQ(::chmod(f.File("b").c_str(), 0444), 0);
  EXPECT_EQ(f.Save(), "Cannot write file " + f.File("b") + ": the file is read-only");
  ::chmod(f.File("b").c_str(), 0644);
  EXPECT_EQ(Contents(f.Dir), f.Old);
}

TEST(SaveCommit, ASecondSaveOfTheFolderWaitsAndIsThenRefused) {
  SaveFolder f;
  TSaveTransaction first(f.File("b"));
  EXPECT_EQ(f.Save(0.05), "Cannot save " + f.File("a") + ": another save into its folder is under way");
  EXPECT_THROW(CompleteInterruptedSave(f.File("a"), 0.05), TessavoError);
}

// Two processes save the same files again and again, each all with its
// own letter: every save is whole, so the files always agree.
TEST(SaveCommit, SavesOfOneFolderAtOnceAreSerialised) {
  SaveFolder f;
  std::vector<pid_t> children;
  for (char letter : {'p', 'q'}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int i = 0; i < 20; ++i) {
        try {
          TSaveTransaction save(f.File("a"));
          for (const char* name : {"a", "b", "c"}) save.Stage(f.File(name), std::string(50000, letter));
          save.Commit();
        } catch (...) {
          ++failed;
        }
      }
      ::_exit(failed);
    }
    children.push_back(child);
  }
  int mixed = 0;
  for (int i = 0; i < 40; ++i) {
    TSaveTransaction look(f.File("a"));  // holds the folder while it reads
    const auto files = Contents(f.Dir);
    if (files.count("c") && (files.at("a") != files.at("b") || files.at("b") != files.at("c"))) ++mixed;
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(mixed, 0);
  const auto files = Contents(f.Dir);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("a"), files.at("b"));
  EXPECT_EQ(files.at("b"), files.at("c"));
}

TEST(SaveCommit, ReadingRemovesWhatKilledSavesLeft) {
  SaveFolder f;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    faults::ExitAtRename(1);  // everything staged and backed up
    f.Save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_GT(Contents(f.Dir).size(), f.Old.size());
  f.dir.Write("a~tvsave", "the user's own");
  CompleteInterruptedSave(f.File("a"));
  auto expected = f.Old;
  expected["a~tvsave"] = "the user's own";
  EXPECT_EQ(Contents(f.Dir), expected);
}

}  // namespace
}  // namespace tessavo
