// The journals of saves as a received folder and an unlucky user meet them:
// saves killed into linked files, folders moved or copied after a killed
// save, journals planted by someone else, files of journal-like names, and
// temporary files created only where nothing stands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/io/savecommit.h"
#include "core/io/textio.h"
#include "faultinject.h"
#include "../../../fuzz/journalinput.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder (hidden ones too) with its bytes; "<link>" for a
// symbolic link, "<other>" for anything else that is no regular file.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) files[name] = "<link>";
    else if (e.is_regular_file()) files[name] = ReadFileBytes(e.path().string());
    else files[name] = "<other>";
  }
  return files;
}

// The bytes of a file read through links; "" when it does not exist.
std::string Read(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec) ? ReadFileBytes(file.string()) : std::string();
}

// Runs fn in a child process; its exit status (128 + signal when killed),
// or 200 when it does not end within seconds.
int InChild(const std::function<int()>& fn, int seconds = 20) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(static_cast<unsigned>(seconds));
    int code = 1;
    try {
      code = fn();
    } catch (...) {
      code = 2;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? 200 : 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// A folder F of a main file a and companions b and c (c new), some of them
// symbolic links into a sibling folder G, saved as one.
struct LinkedSave {
  TempDir dir;
  fs::path Root = fs::path(dir.File("x")).parent_path();
  fs::path F = Root / "F", G = Root / "G";
  LinkedSave(const std::vector<std::string>& linked, bool absolute) {
    fs::create_directories(F);
    fs::create_directories(G);
    for (const char* name : {"a", "b", "c"}) {
      const bool link = std::find(linked.begin(), linked.end(), name) != linked.end();
      const fs::path real = (link ? G : F) / name;
      if (std::string(name) != "c") WriteFileAtomic(real.string(), std::string("old ") + name);
      if (link) fs::create_symlink(absolute ? G / name : fs::path("../G") / name, F / name);
    }
  }
  std::string Save() {
    try {
      TSaveTransaction save((F / "a").string());
      for (const char* name : {"a", "b", "c"}) save.Stage((F / name).string(), std::string("new ") + name);
      save.Commit();
    } catch (const TessavoError& e) {
      return e.what();
    }
    return "saved";
  }
  // "old", "new" or "mixed: ..." as the three files read through F.
  std::string State() const {
    const std::string a = Read(F / "a"), b = Read(F / "b"), c = Read(F / "c");
    if (a == "old a" && b == "old b" && c.empty()) return "old";
    if (a == "new a" && b == "new b" && c == "new c") return "new";
    return "mixed: " + a + "|" + b + "|" + c;
  }
};

struct Layout {
  const char* what;
  std::vector<std::string> linked;
  bool absolute;
};

const Layout kLayouts[] = {
    {"a companion linked relatively", {"b"}, false},
    {"a companion linked absolutely", {"b"}, true},
    {"the main file linked relatively", {"a"}, false},
    {"the main file linked absolutely", {"a"}, true},
    {"a folder of links", {"a", "b", "c"}, false},
};

// A save killed at each of its renames into files reached through links:
// reading the main file afterwards gives the old files or the new ones.
// With openG, a file of G is opened (or saved) first, as another project
// there would.
void KillAtEveryRename(bool openG) {
  for (const Layout& layout : kLayouts) {
    for (int exitAt = 1; exitAt <= 12; ++exitAt) {
      SCOPED_TRACE(testing::Message() << layout.what << ", killed at rename " << exitAt);
      LinkedSave s(layout.linked, layout.absolute);
      const int code = InChild([&] {
        faults::ExitAtRename(exitAt);
        return s.Save() == "saved" ? 0 : 3;
      });
      ASSERT_TRUE(code == 0 || code == 9) << code;
      if (openG) {
        WriteFileAtomic((s.G / "other").string(), "other");
        EXPECT_NO_THROW(CompleteInterruptedSave((s.G / "other").string()));
      }
      std::string error;
      try {
        CompleteInterruptedSave((s.F / "a").string());
      } catch (const TessavoError& e) {
        error = e.what();
      }
      EXPECT_EQ(error, "");
      const std::string state = s.State();
      EXPECT_TRUE(state == "old" || state == "new") << state;
      if (code == 0) {
        EXPECT_EQ(state, "new");
      }
    }
  }
}

TEST(SaveJournal, AKilledSaveIntoLinkedFilesLeavesTheOldOrTheNewFiles) { KillAtEveryRename(false); }

TEST(SaveJournal, AnOpenInTheLinkedFolderKeepsTheKilledSaveWhole) { KillAtEveryRename(true); }

// A folder renamed or copied after a save was killed in it: each copy
// recovers by itself, and opening a copy leaves the original as it was.
TEST(SaveJournal, AFolderMovedOrCopiedAfterAKilledSaveRecoversWithinItself) {
  for (int exitAt = 1; exitAt <= 5; ++exitAt) {
    SCOPED_TRACE(exitAt);
    LinkedSave s({}, false);
    const int code = InChild([&] {
      faults::ExitAtRename(exitAt);
      return s.Save() == "saved" ? 0 : 3;
    });
    ASSERT_TRUE(code == 0 || code == 9) << code;
    const fs::path copy = s.Root / "copy", moved = s.Root / "moved";
    fs::copy(s.F, copy, fs::copy_options::recursive);
    fs::rename(s.F, moved);
    const auto movedBefore = Contents(moved);
    std::string error;
    try {
      CompleteInterruptedSave((copy / "a").string());
    } catch (const TessavoError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(Contents(moved), movedBefore);  // the copy recovered on its own
    try {
      CompleteInterruptedSave((moved / "a").string());
    } catch (const TessavoError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "");
    for (const fs::path& folder : {copy, moved}) {
      const std::string a = Read(folder / "a"), b = Read(folder / "b"), c = Read(folder / "c");
      const bool old = a == "old a" && b == "old b" && c.empty(), now = a == "new a" && b == "new b" && c == "new c";
      EXPECT_TRUE(old || now) << folder << ": " << a << "|" << b << "|" << c;
      for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
  }
}

// A folder received from someone else, holding a project, its table, the
// user's notes, a sub-folder, a link to a folder outside and journals of
// the earlier form (".p.tvp.~journal", absolute paths) planted to make an
// open rename or remove files.
struct Received {
  TempDir dir;
  fs::path Root = fs::path(dir.File("x")).parent_path();
  fs::path F = Root / "F", Out = Root / "outside";
  // Temporary names of a process that runs (this one): no clean-up of
  // leftovers takes them.
  std::string Tmp = ".~" + std::to_string(::getpid()) + ".0123456789abcdef.tmp";
  Received() {
    fs::create_directories(F / "sub");
    fs::create_directories(Out);
    WriteFileAtomic((F / "p.tvp").string(), "project");
    WriteFileAtomic((F / "t.tvt").string(), "table");
    WriteFileAtomic((F / "notes.txt").string(), "the user's notes");
    WriteFileAtomic((Out / "victim.txt").string(), "keep me");
    WriteFileAtomic((Out / "secret.txt").string(), "secret");
    fs::create_symlink("../outside", F / "lnk");
  }
  static std::string Field(const std::string& s) { return std::to_string(s.size()) + ":" + s + "\n"; }
  struct Entry {
    std::string target, stage, backup;
    bool existed;
  };
  static std::string V1(const char* mode, const std::vector<Entry>& entries) {
    std::string text = std::string("Tessavo save journal 1\n") + mode + "\n" + std::to_string(entries.size()) + "\n";
    for (const Entry& e : entries)
      text += Field(e.target) + Field(e.stage) + Field(e.backup) + Field(e.existed ? "1" : "0");
    return text + "end\n";
  }
  std::string In(const fs::path& folder, const std::string& name) const { return (folder / name).string(); }
  std::string TmpOf(const fs::path& folder, const std::string& name) const { return (folder / ("." + name + Tmp)).string(); }
  // Opens p.tvp: the error, "" when it opens.
  std::string Open() const {
    try {
      CompleteInterruptedSave(In(F, "p.tvp"));
    } catch (const TessavoError& e) {
      return e.what();
    }
    return "";
  }
  // Opens p.tvp, which must open and leave every file, in the folder and
  // outside, as it was.
  void ExpectAnOpenLeavesEveryFile() const {
    const auto before = Contents(F), outside = Contents(Out);
    EXPECT_EQ(Open(), "");
    EXPECT_EQ(Contents(F), before);
    EXPECT_EQ(Contents(Out), outside);
  }
};

TEST(SaveJournal, PlantedJournalsOfTheEarlierFormTouchNoFile) {
  struct Case {
    const char* what;
    std::function<std::string(Received&)> plant;  // plants files, gives the journal
  };
  const Case cases[] = {
      {"undo removing the notes as a file the save made",
       [](Received& r) { return Received::V1("undo", {{r.In(r.F, "notes.txt"), r.TmpOf(r.F, "notes.txt"), "", false}}); }},
      {"undo removing the project and its table",
       [](Received& r) {
         return Received::V1("undo", {{r.In(r.F, "p.tvp"), r.TmpOf(r.F, "p.tvp"), "", false},
                                      {r.In(r.F, "t.tvt"), r.TmpOf(r.F, "t.tvt"), "", false}});
       }},
      {"forward with a planted stage over the notes",
       [](Received& r) {
         WriteFileAtomic(r.TmpOf(r.F, "notes.txt"), "planted");
         return Received::V1("forward", {{r.In(r.F, "notes.txt"), r.TmpOf(r.F, "notes.txt"), "", true}});
       }},
      {"forward in another folder",
       [](Received& r) {
         WriteFileAtomic(r.TmpOf(r.Out, "victim.txt"), "planted");
         return Received::V1("forward", {{r.In(r.Out, "victim.txt"), r.TmpOf(r.Out, "victim.txt"), "", false}});
       }},
      {"forward through a linked folder",
       [](Received& r) {
         WriteFileAtomic(r.TmpOf(r.Out, "victim.txt"), "planted");
         return Received::V1("forward",
                             {{r.In(r.F / "lnk", "victim.txt"), r.TmpOf(r.F / "lnk", "victim.txt"), "", false}});
       }},
      {"a stage that links to a file outside",
       [](Received& r) {
         fs::create_symlink(r.Out / "secret.txt", r.TmpOf(r.F, "t.tvt"));
         return Received::V1("forward", {{r.In(r.F, "t.tvt"), r.TmpOf(r.F, "t.tvt"), "", false}});
       }},
      {"a stage that is a hard link of a file outside",
       [](Received& r) {
         fs::create_hard_link(r.Out / "secret.txt", r.TmpOf(r.F, "t.tvt"));
         return Received::V1("forward", {{r.In(r.F, "t.tvt"), r.TmpOf(r.F, "t.tvt"), "", false}});
       }},
      {"a backup that links to a file outside",
       [](Received& r) {
         fs::create_symlink(r.Out / "secret.txt", r.TmpOf(r.F, "t.tvt"));
         return Received::V1("undo", {{r.In(r.F, "t.tvt"), r.TmpOf(r.F, "t.tvt") + "x", r.TmpOf(r.F, "t.tvt"), true}});
       }},
      {"the clean-up of a live process's file elsewhere",
       [](Received& r) {
         const std::string live = (r.Out / (".victim.txt.~" + std::to_string(::getpid()) + ".0123456789abcdef.tmp")).string();
         WriteFileAtomic(live, "a save under way");
         return Received::V1("forward", {{r.In(r.Out, "victim.txt"), r.TmpOf(r.Out, "victim.txt"), live, true}});
       }},
      {"undo of a sub-folder",
       [](Received& r) { return Received::V1("undo", {{r.In(r.F, "sub"), r.TmpOf(r.F, "sub"), "", false}}); }},
      {"a stage that is a folder",
       [](Received& r) {
         fs::create_directory(r.TmpOf(r.F, "t.tvt"));
         return Received::V1("forward", {{r.In(r.F, "t.tvt"), r.TmpOf(r.F, "t.tvt"), "", true}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Received r;
    const std::string journal = c.plant(r);
    WriteFileAtomic(r.In(r.F, ".p.tvp.~journal"), journal);
    r.ExpectAnOpenLeavesEveryFile();
  }
}

// Journals that cannot be read as text of a bounded size: a pipe, a link to
// an endless device, sparse files of 1 and 8 GiB. An open neither blocks
// nor reads them whole, and leaves them.
TEST(SaveJournal, AJournalThatIsNoBoundedFileNeitherBlocksNorFailsAnOpen) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  static auto sparse = [](const std::string& p, off_t size) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
      {"1 GiB of zeros", [](const std::string& p) { sparse(p, off_t{1} << 30); }},
      {"8 GiB of zeros", [](const std::string& p) { sparse(p, off_t{8} << 30); }},
  };
  for (const Case& c : cases) {
    for (const char* name : {".p.tvp.~journal", ".p.tvp.~123.0123456789abcdef.journal"}) {
      SCOPED_TRACE(testing::Message() << c.what << " as " << name);
      TempDir dir;
      const fs::path F = fs::path(dir.File("x")).parent_path();
      WriteFileAtomic((F / "p.tvp").string(), "project");
      const std::string journal = (F / name).string();
      c.make(journal);
      const int code = InChild([&] {
        CompleteInterruptedSave((F / "p.tvp").string());
        return 0;
      });
      EXPECT_EQ(code, 0);
      struct stat st {};
      EXPECT_EQ(::lstat(journal.c_str(), &st), 0);
      EXPECT_EQ(ReadFileBytes((F / "p.tvp").string()), "project");
    }
  }
}

// Files of the user's whose names look like journals stay.
TEST(SaveJournal, TheUsersFilesOfJournalLikeNamesStay) {
  TempDir dir;
  const fs::path F = fs::path(dir.File("x")).parent_path();
  WriteFileAtomic((F / "p.tvp").string(), "old");
  WriteFileAtomic((F / ".p.tvp.~journal").string(), "the user's own");
  WriteFileAtomic((F / ".mine.~journal").string(), "mine");
  {
    TSaveTransaction save((F / "p.tvp").string());
    save.Stage((F / "p.tvp").string(), "new");
    save.Commit();
  }
  CompleteInterruptedSave((F / "p.tvp").string());
  EXPECT_EQ(Contents(F), (std::map<std::string, std::string>{
                             {"p.tvp", "new"}, {".p.tvp.~journal", "the user's own"}, {".mine.~journal", "mine"}}));
}

// The same attacks with journals of the present form, tagged as this
// program's own (as a save of this user's could have left them): a journal
// acts only on files of its own folder that are exactly what its save left.
TEST(SaveJournal, PlantedJournalsTouchNoFileTheirSaveDidNotLeave) {
  using Entry = TSaveJournal::Entry;
  struct Case {
    const char* what;
    std::function<TSaveJournal(Received&)> plant;
    bool refused;  // the open says the save cannot be carried out
  };
  auto entry = [](const Received& r, const std::string& target, const std::string& stageBytes, bool existed,
                  const std::string& oldBytes = "") {
    Entry e;
    e.Target = target;
    e.Stage = "." + target + r.Tmp;
    e.StageSize = stageBytes.size();
    e.StageDigest = ContentDigest(stageBytes);
    if (existed) {
      e.Backup = "." + target + ".~" + std::to_string(::getpid()) + ".00000000000000bb.tmp";
      e.BackupSize = oldBytes.size();
      e.BackupDigest = ContentDigest(oldBytes);
    }
    return e;
  };
  auto journal = [](bool undo, std::vector<Entry> entries) {
    TSaveJournal j;
    j.Undo = undo;
    j.Main = true;
    j.SaveId = 42;
    j.Entries = std::move(entries);
    return j;
  };
  const Case cases[] = {
      {"undo removing the notes as a file the save made",
       [&](Received& r) { return journal(true, {entry(r, "notes.txt", "new notes", false)}); }, false},
      {"undo removing the project and its table",
       [&](Received& r) {
         return journal(true, {entry(r, "p.tvp", "new", false), entry(r, "t.tvt", "new", false)});
       },
       false},
      {"forward with a planted stage over the notes",
       [&](Received& r) {
         WriteFileAtomic(r.TmpOf(r.F, "notes.txt"), "planted");
         return journal(false, {entry(r, "notes.txt", "planted", true, "what the notes were")});
       },
       true},
      {"forward with a planted stage over a new file of the user's",
       [&](Received& r) {
         WriteFileAtomic(r.TmpOf(r.F, "notes.txt"), "planted");
         return journal(false, {entry(r, "notes.txt", "planted", false)});
       },
       true},
      {"a stage that links to a file outside",
       [&](Received& r) {
         fs::create_symlink(r.Out / "secret.txt", r.TmpOf(r.F, "t.tvt"));
         return journal(false, {entry(r, "t.tvt", "secret", true, "table")});
       },
       false},
      {"a stage that is a hard link of a file outside",
       [&](Received& r) {
         fs::create_hard_link(r.Out / "secret.txt", r.TmpOf(r.F, "t.tvt"));
         return journal(false, {entry(r, "t.tvt", "secret", true, "table")});
       },
       false},
      {"a backup that links to a file outside",
       [&](Received& r) {
         Entry e = entry(r, "t.tvt", "table", true, "secret");
         fs::create_symlink(r.Out / "secret.txt", r.In(r.F, e.Backup));
         return journal(true, {e});
       },
       true},
      {"undo of a sub-folder", [&](Received& r) { return journal(true, {entry(r, "sub", "", false)}); }, false},
      {"a stage that is a folder",
       [&](Received& r) {
         fs::create_directory(r.TmpOf(r.F, "t.tvt"));
         return journal(false, {entry(r, "t.tvt", "", true, "table")});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Received r;
    const std::string journalName = ".p.tvp.~" + std::to_string(::getpid()) + ".0123456789abcdef.journal";
    WriteFileAtomic(r.In(r.F, journalName), SignSaveJournal(SaveJournalText(c.plant(r))));
    const auto before = Contents(r.F), outside = Contents(r.Out);
    const std::string error = r.Open();
    if (c.refused) {
      EXPECT_NE(error.find("cannot be"), std::string::npos) << error;
      EXPECT_NE(error.find("is kept and no file was changed"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
    EXPECT_EQ(Contents(r.F), before);
    EXPECT_EQ(Contents(r.Out), outside);
  }
}

// A journal whose work is done still names its save's temporary files; the
// clean-up removes those of ended processes only, and never a file whose
// process runs or that is not what the journal recorded.
TEST(SaveJournal, TheCleanUpRemovesOnlyWhatAnEndedSaveLeft) {
  Received r;
  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  auto name = [](const std::string& target, pid_t pid, const char* word) {
    return "." + target + ".~" + std::to_string(pid) + "." + word + ".tmp";
  };
  TSaveJournal j;
  j.Main = true;
  j.SaveId = 7;
  // t.tvt replaced: its backup (of an ended save) goes; notes.txt replaced
  // too, but its backup belongs to a process that runs.
  const std::pair<const char*, pid_t> files[] = {{"t.tvt", ended}, {"notes.txt", live}};
  for (const auto& [target, pid] : files) {
    TSaveJournal::Entry e;
    e.Target = target;
    e.Stage = name(target, pid, "00000000000000aa");
    const std::string now = ReadFileBytes(r.In(r.F, target));
    e.StageSize = now.size();
    e.StageDigest = ContentDigest(now);
    e.Backup = name(target, pid, "00000000000000bb");
    e.BackupSize = 3;
    e.BackupDigest = ContentDigest("old");
    WriteFileAtomic(r.In(r.F, e.Backup), "old");
    j.Entries.push_back(e);
  }
  WriteFileAtomic(r.In(r.F, ".p.tvp.~" + std::to_string(ended) + ".0123456789abcdef.journal"),
                  SignSaveJournal(SaveJournalText(j)));
  EXPECT_NO_THROW(CompleteInterruptedSave(r.In(r.F, "p.tvp")));
  const auto after = Contents(r.F);
  EXPECT_EQ(after.count(name("t.tvt", ended, "00000000000000bb")), 0u);
  EXPECT_EQ(after.count(name("notes.txt", live, "00000000000000bb")), 1u);
  for (const auto& [file, bytes] : after) EXPECT_EQ(file.find(".journal"), std::string::npos) << file;
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

// The journal fuzz target's seeds, tagged as the target tags them: the
// killed save's own journal recovers it (forward: the new files; undo: the
// old ones), the planted ones change nothing they must not, and the
// committed seeds are the ones made here.
TEST(SaveJournal, TheJournalFuzzSeedsRecoverTheSaveOrTouchNothing) {
  TempDir root;
  for (const std::string& kind : fuzz::JournalSeedKinds()) {
    SCOPED_TRACE(kind);
    const std::string seed = SignSaveJournal(fuzz::JournalSeed(kind));
    EXPECT_EQ(ReadFileBytes(std::string(TESSAVO_TEST_DATA_DIR) + "/../../fuzz/seeds/journal_fuzz/" + kind),
              fuzz::JournalSeed(kind));
    const fs::path dir = fuzz::WriteJournalFolder(fs::path(root.File("x")).parent_path());
    WriteFileAtomic((dir / fuzz::kJournalFile).string(), seed);
    const auto before = fuzz::JournalFolderState(dir), outside = fuzz::JournalFolderState(dir.parent_path() / "outside");
    std::string error;
    try {
      CompleteInterruptedSave((dir / "p.tvp").string(), 0);
    } catch (const TessavoError& e) {
      error = e.what();
    }
    EXPECT_EQ(fuzz::CheckJournalFolder(dir, before, outside, seed), "");
    const auto after = fuzz::JournalFolderState(dir);
    // The save's own journal. One naming a member journal elsewhere that is
    // not there is kept, and its files: a member that cannot be found never
    // lets the save go on.
    if (kind == "members_elsewhere" || kind == "member_in_sub_missing") {
      EXPECT_NE(error.find("cannot be found"), std::string::npos) << error;
      // The old files, the journal and what it names stay.
      for (const auto& [name, bytes] : before) {
        const bool leftover = name.find(fuzz::kDeadPid + ".00000000000000") != std::string::npos &&
                              name.find(".00000000000000a") == std::string::npos &&
                              name.find(".00000000000000b") == std::string::npos;
        if (!leftover) {
          EXPECT_EQ(after.count(name) ? after.at(name) : "<gone>", bytes) << name;
        }
      }
      EXPECT_EQ(after.count(fuzz::kJournalFile), 1u);
    } else if (kind == "member_of_a_main_never_written") {
      // Undone by itself: the old files stand, and nothing of the save stays.
      EXPECT_EQ(error, "");
      EXPECT_EQ(after.at("p.tvp"), "old p");
      EXPECT_EQ(after.at("d.tvd"), "old d");
      EXPECT_EQ(after.count("n.tvm"), 0u);
      EXPECT_EQ(after.count(fuzz::kJournalFile), 0u);
    } else if (kind == "forward" || kind == "undo") {
      EXPECT_EQ(error, "");
      const bool undo = kind == "undo";
      EXPECT_EQ(after.at("p.tvp"), undo ? "old p" : "new p");
      EXPECT_EQ(after.at("d.tvd"), undo ? "old d" : "new d");
      EXPECT_EQ(after.count("n.tvm"), undo ? 0u : 1u);
      for (const auto& [name, bytes] : after) {  // the save's stages and backups are gone
        EXPECT_EQ(name.find(fuzz::kDeadPid + ".00000000000000a"), std::string::npos) << name;
        EXPECT_EQ(name.find(fuzz::kDeadPid + ".00000000000000b"), std::string::npos) << name;
      }
      EXPECT_EQ(after.count(fuzz::kJournalFile), 0u);
    } else {
      EXPECT_EQ(after.at("p.tvp"), "old p");
      EXPECT_EQ(after.at("notes.txt"), "the user's notes");
    }
  }
}

// A name a save's temporary file is about to take may already stand, as a
// link to a file elsewhere (planted there, or left): stages, backups and
// journals are created only where nothing stands and never through a link,
// so the save takes another name and the file elsewhere stays as it is.
TEST(SaveJournal, TemporaryFilesAreCreatedOnlyWhereNothingStands) {
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "backups copied" : "backups linked");
    LinkedSave s({}, false);
    const fs::path secret = s.G / "secret.txt";
    WriteFileAtomic(secret.string(), "secret");
    std::string result;
    int planted = 0;
    {
      faults::Reset reset;
      if (copies) faults::FailLink(EPERM);
      const int before = faults::Planted();
      faults::PlantAtTemporaries(secret.c_str());
      result = s.Save();
      planted = faults::Planted() - before;
    }
    EXPECT_EQ(result, "saved");
    EXPECT_GE(planted, 4);  // three stages and a journal at least
    EXPECT_EQ(ReadFileBytes(secret.string()), "secret");
    EXPECT_EQ(s.State(), "new");
    for (const auto& e : fs::directory_iterator(s.F)) {
      if (e.path().filename().string()[0] == '.') {
        EXPECT_TRUE(e.is_symlink()) << e.path();  // only the planted links
        fs::remove(e.path());
      } else {
        EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
      }
    }
  }
}

// The forms a journal that this program did not write for this user comes
// in, made of the body of a journal of the present form: the earlier
// untagged form, no tag, a tag of other bytes and a tag of another key.
std::vector<std::pair<std::string, std::string>> ForgedForms(const std::string& body) {
  std::string earlier = body;
  if (const size_t at = earlier.find("journal 3"); at != std::string::npos) earlier.replace(at, 9, "journal 2");
  const std::string other = SignSaveJournal(body + " ");
  return {{"the earlier form", earlier},
          {"no tag", body},
          {"the tag of other bytes", body + other.substr(other.size() - 69)},
          {"a tag of another key", body + "tag " + std::string(64, 'a') + "\n"}};
}

// Journals of the present form sent by someone who knows the bytes of some
// of the user's files (an empty file, a table once sent): whatever they say,
// an open leaves every file as it is, the journals too.
TEST(SaveJournal, ForgedJournalsNeverDeleteOrReplaceTheUsersFiles) {
  using Entry = TSaveJournal::Entry;
  auto entry = [](const std::string& target, const std::string& stageBytes, const std::string& oldBytes = "-") {
    Entry e;
    e.Target = target;
    e.Stage = "." + target + ".~" + std::to_string(::getpid()) + ".00000000000000aa.tmp";
    e.StageSize = stageBytes.size();
    e.StageDigest = ContentDigest(stageBytes);
    if (oldBytes != "-") {
      e.Backup = "." + target + ".~" + std::to_string(::getpid()) + ".00000000000000bb.tmp";
      e.BackupSize = oldBytes.size();
      e.BackupDigest = ContentDigest(oldBytes);
    }
    return e;
  };
  auto journal = [](bool main, bool undo, std::vector<Entry> entries, std::vector<std::string> members = {}) {
    TSaveJournal j;
    j.Main = main;
    j.Undo = undo;
    j.SaveId = 77;
    j.Entries = std::move(entries);
    j.Members = std::move(members);
    return SaveJournalText(j);
  };
  auto name = [](int k) { return ".p.tvp.~1.000000000000000" + std::to_string(k) + ".journal"; };
  struct Case {
    const char* what;
    // Plants what the journals need; the journals by their names.
    std::function<std::map<std::string, std::string>(Received&)> plant;
  };
  const Case cases[] = {
      {"an undo saying the empty file was made by this save",
       [&](Received&) { return std::map<std::string, std::string>{{name(0), journal(true, true, {entry("empty.txt", "")})}}; }},
      {"a member whose main journal was never written",
       [&](Received& r) {
         return std::map<std::string, std::string>{
             {name(0), journal(false, false, {entry("other.tvt", "a table once sent")}, {(r.F / name(9)).string()})}};
       }},
      {"a forward journal with a planted stage over the notes",
       [&](Received& r) {
         WriteFileAtomic(r.In(r.F, entry("notes.txt", "").Stage), "planted");
         return std::map<std::string, std::string>{
             {name(0), journal(true, false, {entry("notes.txt", "planted", "the user's notes")})}};
       }},
      {"seven journals guessing common names",
       [&](Received&) {
         std::map<std::string, std::string> journals;
         int k = 0;
         for (const char* guess : {"readme.txt", "data.csv", "empty.txt", "todo.txt", "log.txt", "a.tvt", "new.txt"}) {
           journals[name(k)] = journal(true, true, {entry(guess, "")});
           ++k;
         }
         return journals;
       }},
  };
  for (const Case& c : cases) {
    for (const char* form : {"the earlier form", "no tag", "the tag of other bytes", "a tag of another key"}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << form);
      Received r;
      WriteFileAtomic(r.In(r.F, "empty.txt"), "");
      WriteFileAtomic(r.In(r.F, "other.tvt"), "a table once sent");
      for (const auto& [file, body] : c.plant(r))
        for (const auto& [formName, text] : ForgedForms(body))
          if (formName == form) WriteFileAtomic(r.In(r.F, file), text);
      r.ExpectAnOpenLeavesEveryFile();
    }
  }
}

// How often an open of the received p.tvp (in a child process, waiting up
// to wait seconds for a save's lock) found a lock held: 200 when it did not
// end within 20 s.
int BusyLocksOfAnOpen(const Received& r, double wait) {
  return InChild([&] {
    const int before = faults::BusyLocks();
    try {
      CompleteInterruptedSave(r.In(r.F, "p.tvp"), wait);
    } catch (const TessavoError&) {
    }
    return std::min(faults::BusyLocks() - before, 150);
  });
}

// Main journals whose members are paths into the folder the open holds
// (through /proc/self/fd), untagged as planted and tagged as if this
// program had written them: the open never waits for a lock it holds.
TEST(SaveJournal, PlantedJournalsIntoTheHeldFolderNeverMakeAnOpenWait) {
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "tagged" : "planted");
    Received r;
    for (int k = 0; k < 4; ++k) {
      TSaveJournal j;
      j.Main = true;
      j.SaveId = 99;
      for (int fd = 3; fd < 24; ++fd)
        j.Members.push_back("/proc/self/fd/" + std::to_string(fd) + "/.t.tvt.~1.000000000000000" + std::to_string(k) +
                            ".journal");
      std::string text = SaveJournalText(j);
      text = tagged ? SignSaveJournal(text) : ForgedForms(text).front().second;
      WriteFileAtomic(r.In(r.F, ".p.tvp.~1.000000000000000" + std::to_string(k) + ".journal"), text);
    }
    EXPECT_EQ(BusyLocksOfAnOpen(r, 10), 0);  // 200: it still waited when the alarm came
    EXPECT_EQ(ReadFileBytes(r.In(r.F, "p.tvp")), "project");
  }
}

// Four journals whose members lie in a folder that another process holds:
// their waits end together at the open's deadline, instead of one full wait
// each.
TEST(SaveJournal, TheWaitsOfOneOpenEndTogether) {
  Received r;
  const fs::path g = r.Root / "G";
  fs::create_directories(g);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(g.c_str(), O_RDONLY | O_DIRECTORY);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    const char c = held ? 1 : 0;
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  for (int k = 0; k < 4; ++k) {
    TSaveJournal j;
    j.Main = true;
    j.SaveId = 98;
    j.Members = {(g / (".t.tvt.~1.000000000000000" + std::to_string(k) + ".journal")).string()};
    WriteFileAtomic(r.In(r.F, ".p.tvp.~1.000000000000000" + std::to_string(k) + ".journal"),
                    SignSaveJournal(SaveJournalText(j)));
  }
  const int busy = BusyLocksOfAnOpen(r, 0.3);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // One wait of 0.3 s tries at most 31 times (every 10 ms), the other
  // journals once each; four waits would try four times as often.
  EXPECT_GE(busy, 4);
  EXPECT_LE(busy, 35);
}

// A save killed with a companion in a folder G: a main journal of another
// save (the same save id, naming the member journal in G) is found first.
// It never decides for that member: the files end old or new, never mixed.
TEST(SaveJournal, AMainJournalOfAnotherSaveNeverDecidesAMemberJournal) {
  for (const int exitAt : {3, 4, 5}) {
    for (const bool tagged : {false, true}) {
      SCOPED_TRACE(testing::Message() << "killed at rename " << exitAt << (tagged ? ", tagged" : ", planted"));
      LinkedSave s({"b"}, false);
      const int code = InChild([&] {
        faults::ExitAtRename(exitAt);
        return s.Save() == "saved" ? 0 : 3;
      });
      ASSERT_EQ(code, 9);
      std::string mainName, memberName;
      for (const auto& [file, bytes] : Contents(s.F))
        if (IsSaveJournalName(file)) mainName = file;
      for (const auto& [file, bytes] : Contents(s.G))
        if (IsSaveJournalName(file)) memberName = file;
      ASSERT_FALSE(mainName.empty());
      ASSERT_FALSE(memberName.empty());
      TSaveJournal own;
      ASSERT_TRUE(ParseSaveJournal(ReadFileBytes((s.F / mainName).string()), own));
      TSaveJournal other;
      other.Main = true;
      other.Undo = true;
      other.SaveId = own.SaveId;
      other.Members = {(s.G / memberName).string()};
      std::string text = SaveJournalText(other);
      text = tagged ? SignSaveJournal(text) : ForgedForms(text).front().second;
      WriteFileAtomic((s.F / ".a.~1.0000000000000001.journal").string(), text);
      try {
        CompleteInterruptedSave((s.F / "a").string());
      } catch (const TessavoError&) {
      }
      const std::string state = s.State();
      EXPECT_TRUE(state == "old" || state == "new") << state;
    }
  }
}

}  // namespace
}  // namespace tessavo
