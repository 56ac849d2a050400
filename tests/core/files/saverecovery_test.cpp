// Interrupted saves of a project as an unlucky user meets them after the
// kill: the key of the journals changed (a colleague, a reset configuration
// folder), the save's leftovers brought back by a backup or a sync after the
// folder was recovered and saved again, or copied into another project, and
// a stale journal of one project beside another.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/io/fileops.h"
#include "core/io/textio.h"
#include "core/model/context.h"
#include "core/model/project.h"
#include "core/numerics/parallel.h"
#include "../tempdir.h"
#include "mapfixture.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// Every file of a folder and of its sub/ with its bytes ("sub/NAME" for
// those of sub/); a symbolic link as "<link>". Hidden ones only when asked.
std::map<std::string, std::string> State(const fs::path& dir, bool hidden) {
  std::map<std::string, std::string> files;
  for (const fs::path& folder : {dir, dir / "sub"}) {
    if (!fs::is_directory(folder)) continue;
    const std::string prefix = folder == dir ? "" : "sub/";
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if ((!hidden && name[0] == '.') || e.is_directory()) continue;
      files[prefix + name] = e.is_symlink() ? "<link>" : ReadFileBytes(e.path().string());
    }
  }
  return files;
}

std::map<std::string, std::string> Hidden(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : State(dir, true))
    if (name[0] == '.' || name.rfind("sub/.", 0) == 0) files[name] = bytes;
  return files;
}

// Stops the save before the rename that puts its first file named target
// in place, as a kill would there.
struct KillBeforeRenameOf {
  std::string target;
  static void Observe(fileops::TOp op, const char* name, void* self) {
    const std::string& target = static_cast<KillBeforeRenameOf*>(self)->target;
    const std::string n(name);
    if (op == fileops::TOp::Rename && n.size() >= target.size() + 1 &&
        n.compare(n.size() - target.size() - 1, std::string::npos, "/" + target) == 0)
      ::_exit(9);
  }
};

// The open of a project file: whether it opened, and what it said besides.
struct Opened {
  bool ok = false;
  std::string error, notice;
};

Opened Open(const fs::path& file) {
  TProject read;
  TProject* before = tessavo::Project;
  tessavo::Project = &read;
  Opened o;
  o.ok = read.LoadFromFile(file.string(), nullptr, &o.error, &o.notice);
  tessavo::Project = before;
  return o;
}

struct SaveRecovery : ::testing::Test {
  TempDir Dir;
  fs::path Root = fs::path(Dir.File("x")).parent_path();
  fs::path Work = Root / "work";
  TProject Project;

  SaveRecovery() { tessavo::Project = &Project; }
  ~SaveRecovery() override { tessavo::Project = nullptr; }

  // A project p of a table t.tvt (12 records), a data set d and a map m1,
  // saved in work/ (with t.tvt and m1.tvm linked into work/sub/ when sub).
  void SaveOld(bool sub, const std::string& table = "t.tvt", const std::string& name = "p") {
    fs::create_directories(Work);
    if (sub) {
      fs::create_directories(Work / "sub");
      for (const std::string& f : {table, std::string("m1.tvm")}) {
        fs::create_symlink(fs::path("sub") / f, Work / f);
        Project.Own((Work / f).string());
      }
    }
    if (Project.Scripts.empty()) {
      TScript& script = Project.AddScript("s");
      script.AddTable(FloatTable(table, 12, 3));
      script.UseFlags[0].assign(3, 1);
      TData& d = script.AddData("d");
      EXPECT_TRUE(d.BuildFromTable());
      d.Normalize();
      AddFittedMap(d, "m1", 3, 3, 1);
    }
    Project.Name = name;
    Project.FullName = (Work / (name + ".tvp")).string();
    Project.SaveToFile(Project.FullName);
  }
  // Changes the table, the data set and the map.
  void Change(double by) {
    TScript& script = *Project.Scripts[0];
    script.Tables[0]->Cells[0][0] = std::to_string(by);
    TData& d = *script.DataSets[0];
    d.Values[0][0] += by;
    d.Maps[0]->Grid->Nodes[0][0] += by;
  }
  // Saves the project in a child killed before the rename of target.
  void SaveKilledBefore(const std::string& target) {
    const pid_t child = ::fork();
    if (child == 0) {
      SetHardwareThreads(1);
      KillBeforeRenameOf kill{target};
      fileops::SetObserver(&KillBeforeRenameOf::Observe, &kill);
      try {
        Project.SaveToFile(Project.FullName);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the save was not stopped";
  }
  void Restore(const std::map<std::string, std::string>& files, const fs::path& into) {
    for (const auto& [name, bytes] : files) WriteFileAtomic((into / name).string(), bytes);
  }
};

// A killed save whose journal this user's key no longer verifies: the open
// keeps the journal and what it names and says the files may be mixed; a
// save of what was opened keeps them too, so the whole old copies of the
// table and the data set stay beside the journal.
TEST_F(SaveRecovery, ASaveKeepsEveryFileOfAJournalItCannotVerify) {
  SaveOld(false);
  Change(1);
  SaveKilledBefore("t.tvt");
  const auto left = Hidden(Work);
  ASSERT_GE(left.size(), 5u);  // the journal, stages and backups
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string ownConfig = config != nullptr ? config : "";
  const fs::path other = Root / "other-config";
  fs::create_directories(other);
  ::setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  const Opened o = Open(Work / "p.tvp");
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_NE(o.notice.find("could not be verified as this user's and is left as it is"), std::string::npos) << o.notice;
  EXPECT_NE(o.notice.find("removing the journal clears this notice"), std::string::npos) << o.notice;
  EXPECT_EQ(Hidden(Work), left);
  Project.SaveToFile(Project.FullName);
  for (const auto& [name, bytes] : left) {
    ASSERT_TRUE(fs::exists(Work / name)) << name << " was removed by the save";
    EXPECT_EQ(ReadFileBytes((Work / name).string()), bytes) << name;
  }
  ::setenv("XDG_CONFIG_HOME", ownConfig.c_str(), 1);
}

// The leftovers of a killed save, kept aside by a backup or a sync while
// the folder was recovered and saved again, then brought back: they change
// no file (the files stay those of the later save) and the open says which
// journal is kept and how to clear the notice; the open is never refused.
// The same for leftovers copied into another project of the same names.
TEST_F(SaveRecovery, LeftoversThatComeBackAfterALaterSaveChangeNothing) {
  struct Case {
    const char* what;
    bool sub;          // t.tvt and m1.tvm linked into sub/
    double laterBy;    // what the later save changes (0: the same bytes again)
    bool elsewhere;    // the leftovers are copied into another project's folder
  };
  const Case cases[] = {
      {"members in sub/, saved again unchanged", true, 0, false},
      {"members in sub/, saved again changed", true, 2, false},
      {"the main journal, saved again changed", false, 2, false},
      {"the main journal, saved again unchanged", false, 0, false},
      {"copied into another project of the same names", true, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Work);
    while (!Project.Scripts.empty()) Project.DeleteScript(0);
    Project.OwnFiles.clear();
    SaveOld(c.sub);
    Change(1);
    // Killed once the files of sub/ are in place, or before the first
    // file is.
    SaveKilledBefore(c.sub ? "p.tvp" : "t.tvt");
    // What a backup or sync kept aside: the journal of sub/ and what it
    // names, or the main folder's.
    std::map<std::string, std::string> leftovers;
    for (const auto& [name, bytes] : Hidden(Work))
      if (c.elsewhere || (name.rfind("sub/", 0) == 0) == c.sub) leftovers[name] = bytes;
    ASSERT_FALSE(leftovers.empty());
    const Opened recovered = Open(Work / "p.tvp");
    ASSERT_TRUE(recovered.ok && recovered.notice.empty()) << recovered.error << recovered.notice;
    ASSERT_TRUE(Hidden(Work).empty());
    fs::path target = Work;
    if (c.elsewhere) {
      // Another project of the same names, in a folder of its own.
      target = Root / "elsewhere";
      fs::remove_all(target);
      std::swap(Work, target);
      Project.OwnFiles.clear();
      Change(c.laterBy);
      SaveOld(c.sub);
      std::swap(Work, target);
    } else {
      Change(c.laterBy);
      Project.SaveToFile(Project.FullName);
    }
    const auto later = State(target, false);
    Restore(leftovers, target);
    const Opened o = Open(target / "p.tvp");
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(State(target, false), later) << "the leftovers changed the files";
    // Kept as they are, and said; or, where the later save wrote back the
    // very bytes of the one killed, gone with nothing changed.
    const auto kept = Hidden(target);
    EXPECT_TRUE(kept.empty() || kept == leftovers);
    if (!kept.empty()) {
      EXPECT_NE(o.notice.find("removing the journal clears this notice"), std::string::npos) << o.notice;
    }
    if (c.laterBy != 0) {
      EXPECT_FALSE(kept.empty());
    }
  }
}

// A journal of project q that can no longer be carried out (q's table was
// changed since) blocks only q's files: project p beside it opens and saves
// without a word about it; q opens as it is, with a notice naming the
// journal and how to clear it, and once the journal is removed opens
// without one.
TEST_F(SaveRecovery, AStaleJournalOfOneProjectLeavesTheOthersInTheFolderAlone) {
  SaveOld(false, "qt.tvt", "q");
  Change(1);
  SaveKilledBefore("qt.tvt");
  WriteFileAtomic((Work / "qt.tvt").string(), "a table the user wrote since");
  const auto qFiles = State(Work, true);

  TProject p;
  tessavo::Project = &p;
  TScript& script = p.AddScript("s");
  script.AddTable(FloatTable("pt.tvt", 5, 2));
  p.Name = "p";
  p.FullName = (Work / "p.tvp").string();
  EXPECT_NO_THROW(p.SaveToFile(p.FullName));
  const Opened po = Open(Work / "p.tvp");
  EXPECT_TRUE(po.ok) << po.error;
  EXPECT_EQ(po.notice, "");
  EXPECT_NO_THROW(p.SaveToFile(p.FullName));
  tessavo::Project = &Project;
  for (const auto& [name, bytes] : qFiles) {
    EXPECT_EQ(State(Work, true).count(name), 1u) << name;
  }

  const Opened qo = Open(Work / "q.tvp");
  EXPECT_TRUE(qo.ok) << qo.error;
  EXPECT_NE(qo.notice.find("its journal " + fs::canonical(Work).string() + "/.q.tvp.~"), std::string::npos) << qo.notice;
  EXPECT_NE(qo.notice.find("qt.tvt is not as it left it"), std::string::npos) << qo.notice;
  EXPECT_NE(qo.notice.find("removing the journal clears this notice"), std::string::npos) << qo.notice;
  for (const auto& e : fs::directory_iterator(Work))
    if (e.path().extension() == ".journal") fs::remove(e.path());
  const Opened cleared = Open(Work / "q.tvp");
  EXPECT_TRUE(cleared.ok) << cleared.error;
  EXPECT_EQ(cleared.notice.find("journal"), std::string::npos) << cleared.notice;
  EXPECT_TRUE(Hidden(Work).empty());
}

}  // namespace
}  // namespace tessavo
