// A project, a data set or a map saved with its companion files as one:
// saves killed at random moments, two saves of one project at once, files
// of another project in the folder, a read-only companion, a linked project
// file, and a map saved alone that loads back in a fresh project.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/files/mapfile.h"
#include "core/files/projectfile.h"
#include "core/io/rwfile.h"
#include "core/io/savecommit.h"
#include "core/io/textio.h"
#include "core/model/context.h"
#include "core/model/project.h"
#include "core/numerics/parallel.h"
#include "../io/faultinject.h"
#include "../plantedjournal.h"
#include "../tempdir.h"
#include "mapfixture.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// The files of a folder with their bytes; hidden ones (temporary files,
// journals) only when asked for.
std::map<std::string, std::string> Files(const fs::path& dir, bool hidden = false) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!hidden && name[0] == '.') continue;
    if (e.is_regular_file()) files[name] = ReadFileBytes(e.path().string());
  }
  return files;
}

bool HasHiddenFiles(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') return true;
  return false;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Runs save in a child process that ends at its exitAt-th rename, as a
// kill there would: whether the save ran to its end (else it was stopped
// there; a save that throws fails the test).
bool RanToItsEnd(int exitAt, const std::function<void()>& save) {
  const pid_t child = ::fork();
  if (child == 0) {
    faults::ExitAtRename(exitAt);
    try {
      save();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(completed || (WIFEXITED(status) && WEXITSTATUS(status) == 9)) << status;
  return completed;
}

struct ProjectSave : ::testing::Test {
  TempDir Dir;
  fs::path Folder = fs::path(Dir.File("x")).parent_path();

  ProjectSave() { tessavo::Project = nullptr; }
  ~ProjectSave() override { tessavo::Project = nullptr; }

  // A script "s" with table t.tvt (records x 3 float fields), data set d on
  // it and two fitted maps m1 (4 x 4) and m2 (3 x 5).
  static TData& Fill(TProject& project, int records, const std::string& table = "t.tvt",
                     const std::string& data = "d") {
    TScript& script = project.AddScript("s");
    script.AddTable(FloatTable(table, records, 3));
    script.UseFlags[static_cast<std::size_t>(script.CurrentTable)].assign(3, 1);
    TData& d = script.AddData(data);
    EXPECT_TRUE(d.BuildFromTable());
    d.Normalize();
    AddFittedMap(d, "m1", 4, 4, 1);
    AddFittedMap(d, "m2", 3, 5, 1);
    return d;
  }
  static void Change(TProject& project, const std::string& mark) { ChangeEveryFile(project, mark); }
  static void SaveAs(TProject& project, const fs::path& file) {
    project.Name = FileNameWithoutExt(file.string());
    project.FullName = file.string();
    project.SaveToFile(file.string());
  }
  // Opens the project file in a project of its own: the reason when it
  // does not open whole, else "".
  static std::string OpenProblem(const fs::path& file, int* records = nullptr) {
    TProject read;
    TProject* before = tessavo::Project;
    tessavo::Project = &read;
    std::string error, unread;
    const bool ok = read.LoadFromFile(file.string(), nullptr, &error, &unread);
    tessavo::Project = before;
    if (!ok) return error.empty() ? "does not open" : error;
    if (!unread.empty()) return unread;
    if (records && !read.Scripts.empty() && !read.Scripts[0]->DataSets.empty())
      *records = read.Scripts[0]->DataSets[0]->RecordCount;
    return "";
  }
};

// The harness of killed saves: a project of a table, a data set and two
// maps is saved over its old files by a child process that is killed at a
// random moment of the save, again and again. Every time, opening the
// project afterwards finds the old files or the new ones, never a mix, the
// project opens whole, and no temporary file is left. A run may slow every
// rename (so that kills land between them), keep the table or the project
// file in a folder G beside the project's, reached through a relative or an
// absolute link, or the table and the first map in a sub-folder sub/ of the
// project's (t.tvt -> sub/t.tvt, m1.tvm -> sub/m1.tvm), and move or copy the
// folder after the kill (the copy is opened first and must leave the
// original as it is).
struct KillRun {
  const char* what;
  const char* linked = "";  // "t.tvt" or "p.tvp": a link into G
  bool absolute = false;
  int slowMs = 0;
  enum { Stay, Move, Copy } after = Stay;
  bool sub = false;  // t.tvt and m1.tvm linked into sub/
};

struct KillCount {
  int olds = 0, news = 0, mixed = 0, unopenable = 0, leftBehind = 0, leftAfterOpen = 0, copyChanged = 0;
  // Temporary files in G after the open: those of a save killed before its
  // main journal, whose journal in G waits for the next save there.
  int leftInG = 0;
};

KillCount RunKills(const fs::path& root, const KillRun& run, int kills, int records, std::uint32_t seed) {
  const fs::path work = root / "work", g = root / "G", ref = root / "ref", timing = root / "timing";
  for (const fs::path& p : {work, g, ref, timing}) fs::create_directories(p);
  TProject project;
  tessavo::Project = &project;
  ProjectSave::Fill(project, records);
  // Saved through the links from the first (so the project owns its files).
  auto makeLinks = [&] {
    if (*run.linked)
      fs::create_symlink(run.absolute ? g / run.linked : fs::path("../G") / run.linked, work / run.linked);
    if (run.sub) {
      fs::create_directories(work / "sub");
      for (const char* name : {"t.tvt", "m1.tvm"}) fs::create_symlink(fs::path("sub") / name, work / name);
    }
  };
  makeLinks();
  if (*run.linked) project.Own((work / run.linked).string());
  if (run.sub)
    for (const char* name : {"t.tvt", "m1.tvm"}) project.Own((work / name).string());
  // Hidden files in a folder or its sub/.
  auto hidden = [](const fs::path& folder) {
    return HasHiddenFiles(folder) || (fs::is_directory(folder / "sub") && HasHiddenFiles(folder / "sub"));
  };
  auto everything = [](const fs::path& folder) {
    auto files = Files(folder, true);
    if (fs::is_directory(folder / "sub"))
      for (const auto& [name, bytes] : Files(folder / "sub", true)) files["sub/" + name] = bytes;
    return files;
  };
  ProjectSave::SaveAs(project, work / "p.tvp");
  const auto oldFiles = Files(work);
  EXPECT_EQ(oldFiles.size(), 5u);
  ProjectSave::Change(project, "new");
  project.SaveToFile((ref / "p.tvp").string());
  const auto newFiles = Files(ref);
  // The old files as they stand before each kill, a link into G where asked.
  auto layOut = [&] {
    for (const fs::path& p : {work, g})
      for (const auto& e : fs::directory_iterator(p)) fs::remove_all(e.path());
    makeLinks();
    for (const auto& [name, bytes] : oldFiles) WriteFileAtomic((work / name).string(), bytes);
  };
  auto saveInChild = [&](const fs::path& file) {
    SetHardwareThreads(1);
    faults::SlowRename(run.slowMs);
    try {
      project.SaveToFile(file.string());
    } catch (...) {
    }
  };

  // How long a child takes for the whole save (it saves on one thread: the
  // shared threads do not survive fork), measured from the fork.
  layOut();
  int pipeEnds[2];
  EXPECT_EQ(::pipe(pipeEnds), 0);
  const auto forked = std::chrono::steady_clock::now();
  const pid_t timer = ::fork();
  if (timer == 0) {
    saveInChild(work / "p.tvp");
    const char done = 1;
    ::_exit(::write(pipeEnds[1], &done, 1) == 1 ? 0 : 1);
  }
  char done = 0;
  EXPECT_EQ(::read(pipeEnds[0], &done, 1), 1);
  const double saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - forked).count();
  ::waitpid(timer, nullptr, 0);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  std::mt19937 random(seed);
  // Every other kill falls into the last part of the save, where the files
  // are replaced.
  std::uniform_real_distribution<double> anyMoment(0, 1.1 * saveSeconds), lateMoment(0.6 * saveSeconds, 1.1 * saveSeconds);
  KillCount n;
  for (int k = 0; k < kills; ++k) {
    layOut();
    const pid_t child = ::fork();
    if (child == 0) {
      saveInChild(work / "p.tvp");
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(k % 2 == 0 ? anyMoment(random) : lateMoment(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (hidden(work) || HasHiddenFiles(g)) ++n.leftBehind;
    fs::path folder = work;
    if (run.after == KillRun::Move) {
      folder = root / "moved";
      fs::remove_all(folder);
      fs::rename(work, folder);
    } else if (run.after == KillRun::Copy) {
      const fs::path copy = root / "copy";
      fs::remove_all(copy);
      fs::copy(work, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      const auto original = everything(work);
      if (!ProjectSave::OpenProblem(copy / "p.tvp").empty()) ++n.unopenable;
      const auto copied = Files(copy);
      if (copied != oldFiles && copied != newFiles) ++n.mixed;
      if (hidden(copy)) ++n.leftAfterOpen;
      if (everything(work) != original) ++n.copyChanged;
    }
    if (!ProjectSave::OpenProblem(folder / "p.tvp").empty()) ++n.unopenable;
    const auto files = Files(folder);
    if (files == oldFiles) ++n.olds;
    else if (files == newFiles) ++n.news;
    else {
      ++n.mixed;
      if (std::getenv("TESSAVO_KILL_DEBUG"))
        for (const auto& [name, bytes] : files)
          std::cout << name << (oldFiles.count(name) && oldFiles.at(name) == bytes ? " old" : newFiles.count(name) && newFiles.at(name) == bytes ? " new" : " other") << "\n";
    }
    if (hidden(folder)) ++n.leftAfterOpen;
    if (HasHiddenFiles(g)) ++n.leftInG;
    if (folder != work) fs::rename(folder, work);
  }
  std::cout << run.what << ": kills " << kills << " of a save of " << records << " records (" << saveSeconds
            << " s): old " << n.olds << ", new " << n.news << ", mixed " << n.mixed << ", unopenable " << n.unopenable
            << "; temporary files left by the kill " << n.leftBehind << ", after opening " << n.leftAfterOpen
            << (*run.linked ? ", in the linked folder " + std::to_string(n.leftInG) : "")
            << (run.after == KillRun::Copy ? "; originals changed by opening the copy " + std::to_string(n.copyChanged) : "")
            << "\n";
  return n;
}

// 40 kills of a small project by default; scripts/killsave runs 400 on
// 60,000 records (TESSAVO_SAVE_KILLS, TESSAVO_SAVE_KILL_RECORDS).
TEST_F(ProjectSave, KilledSavesLeaveTheOldOrTheNewProject) {
  const int kills = EnvInt("TESSAVO_SAVE_KILLS", 40);
  const KillCount n = RunKills(Folder, {"plain folder"}, kills, EnvInt("TESSAVO_SAVE_KILL_RECORDS", 3000), 49);
  EXPECT_EQ(n.mixed, 0);
  EXPECT_EQ(n.unopenable, 0);
  EXPECT_EQ(n.leftAfterOpen, 0);
  EXPECT_EQ(n.olds + n.news, kills);
}

// The same with renames slowed, links into another folder, and the folder
// moved or copied after the kill: 4 kills each by default (scripts/killsave
// runs 100 each; TESSAVO_SAVE_KILLS_EACH, TESSAVO_SAVE_KILL_SLOW_MS).
TEST_F(ProjectSave, KilledSavesThroughLinksAndOfMovedFoldersLeaveTheOldOrTheNewProject) {
  const int kills = EnvInt("TESSAVO_SAVE_KILLS_EACH", 4);
  const int slow = EnvInt("TESSAVO_SAVE_KILL_SLOW_MS", 20);
  const int records = EnvInt("TESSAVO_SAVE_KILL_RECORDS", 3000) / 3;
  const KillRun runs[] = {
      {"renames slowed", "", false, slow},
      {"table linked relatively", "t.tvt", false, slow},
      {"table linked absolutely", "t.tvt", true, slow},
      {"project file linked relatively", "p.tvp", false, slow},
      {"project file linked absolutely", "p.tvp", true, slow},
      {"folder moved after the kill", "", false, slow, KillRun::Move},
      {"table linked relatively, folder moved", "t.tvt", false, slow, KillRun::Move},
      {"folder copied after the kill", "", false, slow, KillRun::Copy},
      {"table and a map linked into sub/", "", false, slow, KillRun::Stay, true},
      {"table and a map linked into sub/, folder moved", "", false, slow, KillRun::Move, true},
      {"table and a map linked into sub/, folder copied", "", false, slow, KillRun::Copy, true},
  };
  std::uint32_t seed = 50;
  for (const KillRun& run : runs) {
    SCOPED_TRACE(run.what);
    const fs::path root = Folder / ("run" + std::to_string(seed));
    const KillCount n = RunKills(root, run, kills, records, seed++);
    EXPECT_EQ(n.mixed, 0);
    EXPECT_EQ(n.unopenable, 0);
    EXPECT_EQ(n.leftAfterOpen, 0);
    EXPECT_EQ(n.copyChanged, 0);
    EXPECT_EQ(n.olds + n.news, kills);
  }
}

// Two processes save one project file at once, each its own version of the
// project, several times: the folder always ends as one of them, whole.
TEST_F(ProjectSave, TwoSavesOfOneProjectAtOnceNeverMix) {
  const fs::path work = Folder / "work";
  fs::create_directories(work);
  TProject project;
  tessavo::Project = &project;
  Fill(project, 2000);
  // Both versions are the one project, which wrote the files there.
  SaveAs(project, work / "p.tvp");
  std::vector<std::map<std::string, std::string>> versions;
  std::vector<pid_t> children;
  for (const char* mark : {"A", "B"}) {
    Change(project, mark);
    const fs::path ref = Folder / mark;
    fs::create_directories(ref);
    project.FullName = (work / "p.tvp").string();
    project.SaveToFile((ref / "p.tvp").string());
    versions.push_back(Files(ref));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetHardwareThreads(1);
      int failed = 0;
      for (int i = 0; i < 6; ++i) {
        try {
          project.SaveToFile((work / "p.tvp").string());
        } catch (...) {
          ++failed;
        }
      }
      ::_exit(failed);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto files = Files(work, true);
  EXPECT_TRUE(files == versions[0] || files == versions[1]);
  EXPECT_EQ(OpenProblem(work / "p.tvp"), "");
}

// A second project with a table and data set of the same names, saved into
// the same folder, writes its own files beside the first one's.
TEST_F(ProjectSave, AnotherProjectsFilesInTheFolderAreNotOverwritten) {
  TProject first, second;
  tessavo::Project = &first;
  Fill(first, 10);
  SaveAs(first, Folder / "one.tvp");
  const auto firstFiles = Files(Folder);
  tessavo::Project = &second;
  Fill(second, 12);
  SaveAs(second, Folder / "two.tvp");
  auto files = Files(Folder);
  for (const auto& [name, bytes] : firstFiles) EXPECT_EQ(files.at(name), bytes) << name;
  for (const char* name : {"t_2.tvt", "d_2.tvd", "m1_2.tvm", "m2_2.tvm", "two.tvp"}) EXPECT_TRUE(files.count(name)) << name;
  // Saved again (or opened and saved), it keeps to its own files.
  SaveAs(second, Folder / "two.tvp");
  EXPECT_EQ(Files(Folder).size(), files.size());
  int records = 0;
  EXPECT_EQ(OpenProblem(Folder / "one.tvp", &records), "");
  EXPECT_EQ(records, 10);
  EXPECT_EQ(OpenProblem(Folder / "two.tvp", &records), "");
  EXPECT_EQ(records, 12);
  // A project opened from its file owns the files it read.
  TProject again;
  tessavo::Project = &again;
  ASSERT_TRUE(again.LoadFromFile((Folder / "one.tvp").string()));
  Change(again, "x");
  again.SaveToFile((Folder / "one.tvp").string());
  EXPECT_EQ(Files(Folder).size(), files.size());
  EXPECT_NE(ReadFileBytes((Folder / "t.tvt").string()), firstFiles.at("t.tvt"));
}

TEST_F(ProjectSave, AReadOnlyCompanionStopsTheSaveNamingItsFile) {
  TProject project;
  tessavo::Project = &project;
  Fill(project, 10);
  SaveAs(project, Folder / "p.tvp");
  const auto before = Files(Folder, true);
  ASSERT_EQ(::chmod((Folder / "d.tvd").c_str(), 0444), 0);
  Change(project, "new");
  try {
    project.SaveToFile((Folder / "p.tvp").string());
    ADD_FAILURE() << "saved";
  } catch (const TessavoError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file " + (Folder / "d.tvd").string() + ": the file is read-only");
  }
  EXPECT_EQ(Files(Folder, true), before);
}

TEST_F(ProjectSave, ALinkedProjectFileStaysALinkAndItsFileIsSaved) {
  TProject project;
  tessavo::Project = &project;
  Fill(project, 10);
  fs::create_directories(Folder / "real");
  SaveAs(project, Folder / "real" / "p.tvp");
  fs::create_symlink("real/p.tvp", Folder / "p.tvp");
  ::chmod((Folder / "real" / "p.tvp").c_str(), 0600);
  Change(project, "new");
  SaveAs(project, Folder / "p.tvp");
  EXPECT_TRUE(fs::is_symlink(Folder / "p.tvp"));
  EXPECT_EQ(ReadFileBytes((Folder / "real" / "p.tvp").string()), ReadFileBytes((Folder / "p.tvp").string()));
  struct stat st {};
  ASSERT_EQ(::stat((Folder / "real" / "p.tvp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(OpenProblem(Folder / "p.tvp"), "");
}

// "Save map" of a data set never saved: the map file comes with its data
// file and table, and loads in a fresh project as "Load map" reads it.
TEST_F(ProjectSave, AMapSavedAloneLoadsBackInAFreshProject) {
  TProject project;
  tessavo::Project = &project;
  TData& d = Fill(project, 10, "t.tvt", "Datasets01");
  d.CurrentMap = 1;
  CurrentDir here(Folder);
  SaveMapFiles(d, (Folder / "saved").string());
  EXPECT_EQ(Files(Folder, true).size(), 3u);
  const std::string dataFile = HeadSectionLine("saved.tvm", "DATAFILENAME");
  const std::string table = HeadSectionLine("saved.tvm", "TABLENAME");
  EXPECT_EQ(dataFile, "Datasets01");
  EXPECT_EQ(table, "t.tvt");

  TProject fresh;
  tessavo::Project = &fresh;
  TScript& s = fresh.AddScript("saved.tvm");
  s.AddTable(table, tkTableFile);
  TData& loaded = s.AddData("saved.tvm");
  std::string why;
  ASSERT_TRUE(loaded.LoadFromFile(dataFile, &why)) << why;
  loaded.AddMap("saved.tvm");
  loaded.CurrentMap = 0;
  ASSERT_TRUE(loaded.LoadMap("saved.tvm", &why)) << why;
  EXPECT_EQ(loaded.RecordCount, 10);
  EXPECT_EQ(loaded.Values, d.Values);
  const TArray2D& nodes = loaded.Maps[0]->Grid->Nodes;
  ASSERT_EQ(nodes.size(), d.Maps[1]->Grid->Nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (std::size_t c = 0; c < nodes[i].size(); ++c) EXPECT_NEAR(nodes[i][c], d.Maps[1]->Grid->Nodes[i][c], 1e-9);
}

// Files that the project did not write are left alone: the data set's
// table and data file take the next free names, which the files name.
TEST_F(ProjectSave, DataSetAndMapSavesLeaveOtherFilesAlone) {
  TProject project;
  tessavo::Project = &project;
  TData& d = Fill(project, 10, "t.tvt", "d");
  CurrentDir here(Folder);
  Dir.Write("t.tvt", "the user's own table");
  Dir.Write("d.tvd", "the user's own data");
  SaveDataSetFiles(d, "chosen.tvd");
  EXPECT_EQ(HeadSectionLine("chosen.tvd", "TABLENAME"), "t_2.tvt");
  SaveMapFiles(d, "chosen.tvm");
  EXPECT_EQ(HeadSectionLine("chosen.tvm", "DATAFILENAME"), "d_2");
  EXPECT_EQ(HeadSectionLine("chosen.tvm", "TABLENAME"), "t_2.tvt");
  EXPECT_EQ(ReadFileBytes("t.tvt"), "the user's own table");
  EXPECT_EQ(ReadFileBytes("d.tvd"), "the user's own data");
  EXPECT_EQ(HeadSectionLine("d_2.tvd", "TABLENAME"), "t_2.tvt");
  EXPECT_EQ(Files(Folder, true).size(), 6u);
  // The names in memory stay the objects' own.
  EXPECT_EQ(d.Name, "d");
  EXPECT_EQ(d.Table->Name, "t.tvt");
  // Saved again, the files it wrote are its own.
  SaveMapFiles(d, "chosen.tvm");
  EXPECT_EQ(Files(Folder, true).size(), 6u);
}

// A project whose table and first map are links into its sub-folder sub/
// (t.tvt -> sub/t.tvt, m1.tvm -> sub/m1.tvm), its save killed before each
// of its steps (every rename: the journals' and the files'), the folder
// then left, moved or copied: every open finds the old project or the new
// one, whole, leaves no temporary file or journal in the folder or in sub/,
// and the open of a copy leaves the original as it was.
TEST_F(ProjectSave, ASaveKilledAtEveryStepWithCompanionsInASubfolderOpensWholeMovedOrCopied) {
  const fs::path work = Folder / "work", ref = Folder / "ref";
  fs::create_directories(ref);
  TProject project;
  tessavo::Project = &project;
  Fill(project, 40);
  auto linkAll = [&] {
    fs::create_directories(work / "sub");
    for (const char* name : {"t.tvt", "m1.tvm"}) fs::create_symlink(fs::path("sub") / name, work / name);
  };
  linkAll();
  for (const char* name : {"t.tvt", "m1.tvm"}) project.Own((work / name).string());
  SaveAs(project, work / "p.tvp");
  auto state = [](const fs::path& folder) {
    auto files = Files(folder);
    for (const auto& [name, bytes] : Files(folder / "sub")) files["sub/" + name] = bytes;
    return files;
  };
  auto hidden = [](const fs::path& folder) { return HasHiddenFiles(folder) || HasHiddenFiles(folder / "sub"); };
  const auto oldFiles = state(work);
  ASSERT_EQ(oldFiles.size(), 7u);  // five through the folder, two of them in sub/
  Change(project, "new");
  project.SaveToFile((ref / "p.tvp").string());
  auto newFiles = Files(ref);
  for (const char* name : {"t.tvt", "m1.tvm"}) newFiles["sub/" + std::string(name)] = newFiles.at(name);
  auto layOut = [&] {
    fs::remove_all(work);
    linkAll();
    for (const auto& [name, bytes] : oldFiles)
      if (name.rfind("sub/", 0) == 0 || !fs::is_symlink(work / name)) WriteFileAtomic((work / name).string(), bytes);
  };
  enum After { Stay, Move, Copy };
  for (const After after : {Stay, Move, Copy}) {
    bool completed = false;
    for (int exitAt = 1; !completed && exitAt <= 20; ++exitAt) {
      SCOPED_TRACE(testing::Message() << (after == Stay ? "left" : after == Move ? "moved" : "copied")
                                      << ", killed at rename " << exitAt);
      layOut();
      ASSERT_NO_FATAL_FAILURE(completed = RanToItsEnd(exitAt, [&] {
        SetHardwareThreads(1);
        project.SaveToFile((work / "p.tvp").string());
      }));
      fs::path folder = work;
      if (after == Move) {
        folder = Folder / "moved";
        fs::rename(work, folder);
      } else if (after == Copy) {
        const fs::path copy = Folder / "copy";
        fs::remove_all(copy);
        fs::copy(work, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        auto original = Files(work, true);
        for (const auto& [name, bytes] : Files(work / "sub", true)) original["sub/" + name] = bytes;
        EXPECT_EQ(OpenProblem(copy / "p.tvp"), "");
        const auto copied = state(copy);
        EXPECT_TRUE(copied == oldFiles || copied == newFiles) << "the copy is mixed";
        EXPECT_FALSE(hidden(copy));
        auto originalAfter = Files(work, true);
        for (const auto& [name, bytes] : Files(work / "sub", true)) originalAfter["sub/" + name] = bytes;
        EXPECT_EQ(originalAfter, original) << "the open of the copy changed the original";
        fs::remove_all(copy);
      }
      EXPECT_EQ(OpenProblem(folder / "p.tvp"), "");
      const auto files = state(folder);
      EXPECT_TRUE(files == oldFiles || files == newFiles) << "mixed";
      if (completed) {
        EXPECT_TRUE(files == newFiles);
      }
      EXPECT_FALSE(hidden(folder));
      if (folder != work) fs::rename(folder, work);
    }
    EXPECT_TRUE(completed);
  }
}

// A journal that this program did not write for this user, naming the
// project's table as a file its save replaced (with bytes the sender knows
// staged), is left as it is: the open says so and that the files may be
// mixed, and changes nothing.
TEST_F(ProjectSave, AnOpenSaysWhenAJournalItDidNotWriteNamesTheProjectsFiles) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "the earlier untagged form" : "no tag");
    const fs::path work = Folder / (earlier ? "earlier" : "untagged");
    fs::create_directories(work);
    TProject project;
    tessavo::Project = &project;
    Fill(project, 10);
    SaveAs(project, work / "p.tvp");
    const std::string table = ReadFileBytes((work / "t.tvt").string());
    const TSaveJournal j = test::PlantedJournal("t.tvt", table);
    const TSaveJournal::Entry& e = j.Entries.front();
    std::string text = SaveJournalText(j);
    if (const size_t at = text.find("journal 3"); earlier && at != std::string::npos) text.replace(at, 9, "journal 2");
    const std::string journal = ".p.tvp.~1.0000000000000001.journal";
    WriteFileAtomic((work / e.Stage).string(), "planted");
    WriteFileAtomic((work / journal).string(), text);
    const auto before = Files(work, true);
    TProject read;
    tessavo::Project = &read;
    std::string error, unread;
    EXPECT_TRUE(read.LoadFromFile((work / "p.tvp").string(), nullptr, &error, &unread)) << error;
    EXPECT_NE(unread.find("The journal " + (work / journal).string()), std::string::npos) << unread;
    EXPECT_NE(unread.find("could not be verified as this user's and is left as it is: t.tvt may be mixed"),
              std::string::npos)
        << unread;
    EXPECT_EQ(Files(work, true), before);
  }
}

// "Load dataset" and "Load map" reach their table and data file through
// links into sub/, where a save of those files (with sub/e.tvd as its main
// file) was killed at each of its renames: the open completes that save
// before it reads them, so they are wholly old or wholly new when read.
TEST_F(ProjectSave, ADataOrMapOpenCompletesTheSavesOfTheFilesItNamesFirst) {
  const fs::path f = Folder / "F", sub = Folder / "sub";
  const auto state = [&] {
    const std::string t = ReadFileBytes((sub / "t.tvt").string()), e = ReadFileBytes((sub / "e.tvd").string());
    return t == "old t" && e == "old e" ? "old" : t == "new t" && e == "new e" ? "new" : "mixed: " + t + "|" + e;
  };
  struct Case {
    const char* what;
    const char* file;
    TNamedFilesRead::TKind kind;
  };
  const Case cases[] = {{"data set", "d.tvd", TNamedFilesRead::DataFile}, {"map", "m.tvm", TNamedFilesRead::MapFile}};
  const fs::path home = fs::current_path();
  for (const Case& c : cases) {
    int mixedBefore = 0;
    bool completed = false;
    for (int exitAt = 1; !completed && exitAt <= 20; ++exitAt) {
      SCOPED_TRACE(testing::Message() << c.what << ", killed at rename " << exitAt);
      fs::remove_all(f);
      fs::remove_all(sub);
      fs::create_directories(f);
      fs::create_directories(sub);
      WriteFileAtomic((f / "d.tvd").string(), "# TABLENAME\r\nt.tvt\r\n");
      WriteFileAtomic((f / "m.tvm").string(), "# DATAFILENAME\r\ne\r\n\r\n# TABLENAME\r\nt.tvt\r\n");
      WriteFileAtomic((sub / "t.tvt").string(), "old t");
      WriteFileAtomic((sub / "e.tvd").string(), "old e");
      fs::create_symlink("../sub/t.tvt", f / "t.tvt");
      fs::create_symlink("../sub/e.tvd", f / "e.tvd");
      ASSERT_NO_FATAL_FAILURE(completed = RanToItsEnd(exitAt, [&] {
        TSaveTransaction save((sub / "e.tvd").string());
        save.Stage((sub / "t.tvt").string(), "new t");
        save.Stage((sub / "e.tvd").string(), "new e");
        save.Commit();
      }));
      if (state().rfind("mixed", 0) == 0) ++mixedBefore;
      // The open dialog makes the chosen file's folder the current one.
      fs::current_path(f);
      std::string notice, error;
      try {
        const TNamedFilesRead read((f / c.file).string(), c.kind);
        EXPECT_EQ(read.Table(), c.kind == TNamedFilesRead::DataFile ? (f / "t.tvt").string() : "t.tvt");
        EXPECT_EQ(read.Data(), c.kind == TNamedFilesRead::DataFile ? (f / "d.tvd").string() : "e");
        const std::string now = state();
        EXPECT_TRUE(now == "old" || now == "new") << now;
        if (completed) {
          EXPECT_EQ(now, "new");
        }
        notice = read.Notice();
      } catch (const TessavoError& e) {
        error = e.what();
      }
      fs::current_path(home);
      EXPECT_EQ(error, "");
      EXPECT_EQ(notice, "");
      EXPECT_FALSE(HasHiddenFiles(sub));
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(mixedBefore, 0);
  }
}

}  // namespace
}  // namespace tessavo
