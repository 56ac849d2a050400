#include "core/files/projectfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/files/mapfile.h"
#include "core/io/textio.h"
#include "core/maps/elastic.h"
#include "core/model/context.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "core/model/projpursuit.h"
#include "core/scene/scene.h"
#include "core/model/tablecommands.h"
#include "../tempdir.h"
#include "mapfixture.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

// Counts what the project reader asks of the main window.
struct FakeHooks : TProjectLoadHooks {
  int Attached = 0, Enabled = 0;
  void AttachMapHandlers(TMap& map) override {
    ++Attached;
    map.OnHoverHandler = [](const TArray1I&) {};
    map.OnSelectHandler = [](const TArray1I&) {};
  }
  void EnableSB(int kind, bool enabled) override {
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(enabled);
    ++Enabled;
  }
};

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

struct ProjectFile : ::testing::Test {
  TempDir Dir;
  fs::path Folder = Dir.File("");
  TProject Project;

  ProjectFile() { tessavo::Project = &Project; }
  ~ProjectFile() override { tessavo::Project = nullptr; }

  // A script with a table of `rows` x 3 float fields named tableName (its
  // fields used) and a data set named dataName built and normalised on it.
  TData& AddDataSet(TScript& script, const std::string& tableName, const std::string& dataName, int rows = 6) {
    script.AddTable(FloatTable(tableName, rows, 3));
    const std::size_t t = static_cast<std::size_t>(script.CurrentTable);
    script.UseFlags[t].assign(3, 1);
    TData& data = script.AddData(dataName);
    EXPECT_TRUE(data.BuildFromTable());
    data.Normalize();
    return data;
  }
  std::string Path(const std::string& name) const { return (Folder / name).string(); }
  // The script "Script1" with data set iris on iris.tvt, its fitted map
  // "first" (3 x 3) and a 2 x 2 map "second".
  TData& AddIris() {
    TScript& script = Project.AddScript("Script1");
    TData& iris = AddDataSet(script, "iris.tvt", "iris");
    AddFittedMap(iris, "first", 3, 3);
    TMap& second = iris.AddMap("second");
    GiveGrid(second, gtRectangular, 2, 2);
    return iris;
  }
  // Damages a saved file: removes it (from nullptr), cuts it just before
  // `from` (to nullptr) or replaces `from` by `to`.
  void Damage(const std::string& file, const char* from, const char* to) {
    const std::string path = Path(file);
    if (from == nullptr) {
      fs::remove(path);
      return;
    }
    std::string text = ReadFileBytes(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    if (to == nullptr) text.resize(at);
    else text.replace(at, std::string(from).size(), to);
    Dir.Write(file, text);
  }
  void Save(const std::string& name) {
    Project.Name = FileNameWithoutExt(name);
    Project.FullName = Path(name);
    Project.SaveToFile(Path(name));
  }
};

const char* const kIrisProject = R"(# PROJECTNAME
iris
# FULLPROJECTNAME
@FULL@

# SCRIPTCOUNT
1
# SCRIPTNAME0
Script1
# TABLECOUNT0
1
# TABLENAMES0
iris.tvt 
# DATACOUNT0
1
# DATANAME00
iris
# MAPCOUNT00
2
# MAPNAMES000
first
# MAPNAMES001
second
)";

TEST_F(ProjectFile, KeysAndFilesOfOneDataSetWithTwoMaps) {
  TScript& script = Project.AddScript("Script1");
  TData& iris = AddDataSet(script, "iris.tvt", "iris");
  AddFittedMap(iris, "first", 3, 3);
  iris.AddMap("no grid");  // neither counted nor saved
  AddFittedMap(iris, "second", 4, 1);
  iris.CurrentMap = 0;
  Save("iris.tvp");

  std::string expected = kIrisProject;
  expected.replace(expected.find("@FULL@"), 6, Path("iris.tvp"));
  EXPECT_EQ(ReadFileBytes(Path("iris.tvp")), Crlf(expected));
  const auto files = FolderFiles(Folder);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"first.tvm", "iris.tvd", "iris.tvp", "iris.tvt", "second.tvm"}));
  EXPECT_EQ(files.at("second.tvm"), MapFileText(iris, *iris.Maps[2]));
  EXPECT_EQ(iris.CurrentMap, 2);  // the last map saved
}

TEST_F(ProjectFile, MapsReadWithAProjectHaveTheirSceneBuilt) {
  TScript& script = Project.AddScript("s");
  TData& d = AddDataSet(script, "t.tvt", "d", 7);
  AddFittedMap(d, "m", 3, 2);
  AddDataSet(script, "u.tvt", "e", 5);  // without maps: a fresh one
  Save("p.tvp");
  TProject read;
  tessavo::Project = &read;
  FakeHooks hooks;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), &hooks));
  const TScript& s = *read.Scripts[0];
  for (const auto& set : s.DataSets) {
    SCOPED_TRACE(set->Name);
    ASSERT_EQ(set->MapCount(), 1);
    const TMap& m = *set->Maps[0];
    ASSERT_GE(m.LayerCount(), 1);
    // The records are in the scene as points, at their own coordinates.
    ASSERT_EQ(m.Layers[0]->Points->Count(), static_cast<std::size_t>(set->RecordCount));
    EXPECT_NE(m.Layers[0]->Points->Points, TArray2D(m.Layers[0]->Points->Count(), TArray1D(3, 0.0)));
  }
  const TMap& fitted = *s.DataSets[0]->Maps[0];
  ASSERT_EQ(fitted.LayerCount(), 4);
  EXPECT_FALSE(fitted.Layers[1]->Lines->Lists.empty());  // the net's edges
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, SaveOpenSaveGivesTheSameBytes) {
  // Two scripts with equal table, data-set and map names, a fitted map, a
  // one-dimensional map and a data set without maps.
  for (int s = 0; s < 2; ++s) {
    TScript& script = Project.AddScript("Script" + std::to_string(s + 1));
    TData& iris = AddDataSet(script, "iris.tvt", "iris", 6 + s);
    AddFittedMap(iris, "map", 3, 3);
    AddFittedMap(iris, "map", 5, 1);
    AddDataSet(script, "other.tvt", "iris");
  }
  Save("two.tvp");
  const auto saved = FolderFiles(Folder);
  EXPECT_EQ(saved.size(), 1u + 4 + 4 + 4);  // project, tables, data sets, maps
  EXPECT_TRUE(saved.count("iris_2.tvd") && saved.count("iris_4.tvd") && saved.count("map_4.tvm") &&
              saved.count("iris_2.tvt"));

  TProject read;
  tessavo::Project = &read;
  FakeHooks hooks;
  std::string error;
  ASSERT_TRUE(read.LoadFromFile(Path("two.tvp"), &hooks, &error)) << error;
  EXPECT_EQ(read.Name, "two");
  EXPECT_EQ(read.FullName, Path("two.tvp"));
  ASSERT_EQ(read.ScriptCount(), 2);
  EXPECT_EQ(read.Scripts[1]->Name, "Script2");
  const TData& second = *read.Scripts[1]->DataSets[0];
  EXPECT_EQ(second.Name, "iris_3");
  EXPECT_EQ(second.RecordCount, 7);
  EXPECT_EQ(second.Table, read.Scripts[1]->Tables[0].get());
  ASSERT_EQ(second.MapCount(), 2);
  EXPECT_EQ(second.Maps[1]->Name, "map_4");
  EXPECT_EQ(second.Maps[1]->Grid->GridDimension, 1);
  EXPECT_EQ(second.Maps[0]->LayerCount(), 4);
  EXPECT_EQ(second.Maps[0]->Layers[2]->Name, "Colorings");
  EXPECT_TRUE(second.Maps[0]->OnHoverHandler);
  EXPECT_EQ(hooks.Attached, 6);  // four saved maps and two fresh ones
  EXPECT_EQ(hooks.Enabled, 6);

  fs::remove_all(Folder);
  fs::create_directories(Folder);
  read.SaveToFile(Path("two.tvp"));
  const auto again = FolderFiles(Folder);
  ASSERT_EQ(again.size(), saved.size());
  for (const auto& [name, bytes] : saved) {
    ASSERT_TRUE(again.count(name)) << name;
    EXPECT_EQ(again.at(name), bytes) << name;
  }
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, ADataSetWithoutSavedMapsGetsAFreshOne) {
  TScript& script = Project.AddScript("s");
  AddDataSet(script, "t.tvt", "d");
  Save("p.tvp");
  EXPECT_NE(ReadFileBytes(Path("p.tvp")).find("# MAPCOUNT00\r\n0\r\n"), std::string::npos);

  TProject read;
  tessavo::Project = &read;
  FakeHooks hooks;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), &hooks));
  const TData& d = *read.Scripts[0]->DataSets[0];
  ASSERT_EQ(d.MapCount(), 1);
  const TMap& m = *d.Maps[0];
  EXPECT_EQ(m.Name, "d");
  EXPECT_FALSE(m.Grid);
  ASSERT_EQ(m.LayerCount(), 1);
  EXPECT_EQ(m.Layers[0]->Name, "Datasets");
  // The first three principal components of the records, with their weights.
  TArray2D components;
  TArray1D mean;
  PrincipalComponents(d.Values, components, mean, 3, d.Weights);
  EXPECT_EQ(m.Components, components);
  EXPECT_EQ(m.Mean, mean);
  ASSERT_EQ(m.Components.size(), 3u);
  EXPECT_NE(m.Components[0], TArray1D(3, 0.0));
  EXPECT_EQ(hooks.Attached, 1);
  EXPECT_EQ(CurMap, &m);
  tessavo::Project = &Project;
}

// A project whose own file or a table of which does not read is not opened
// at all.
struct Breakage {
  const char* name;
  const char* file;  // the file of the saved project that is damaged
  const char* from;  // replaced text (nullptr removes the file)
  const char* to;
  const char* message;
};

const Breakage kBreakages[] = {
    {"table_file_missing", "iris.tvt", nullptr, nullptr, "iris.tvt"},
    {"map_count_not_a_number", "p.tvp", "# MAPCOUNT00\r\n2", "# MAPCOUNT00\r\ntwo", "MAPCOUNT00"},
    {"script_missing", "p.tvp", "# SCRIPTCOUNT\r\n1", "# SCRIPTCOUNT\r\n2", "SCRIPTNAME1"},
    {"tables_short", "p.tvp", "# TABLECOUNT0\r\n1", "# TABLECOUNT0\r\n2", "tables of script 0"},
};

class ProjectBreakage : public ProjectFile, public ::testing::WithParamInterface<Breakage> {};

TEST_P(ProjectBreakage, OpenFailsAndAddsNothing) {
  const Breakage& b = GetParam();
  AddIris();
  Save("p.tvp");
  Damage(b.file, b.from, b.to);

  TProject read;
  read.Name = "before";
  tessavo::Project = &read;
  FakeHooks hooks;
  std::string error;
  EXPECT_FALSE(read.LoadFromFile(Path("p.tvp"), &hooks, &error));
  EXPECT_NE(error.find(b.message), std::string::npos) << error;
  EXPECT_EQ(read.ScriptCount(), 0);
  EXPECT_EQ(read.Name, "before");
  EXPECT_EQ(read.FullName, "");
  EXPECT_EQ(CurScript, nullptr);
  EXPECT_EQ(CurMap, nullptr);
  tessavo::Project = &Project;
}

INSTANTIATE_TEST_SUITE_P(Files, ProjectBreakage, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) { return std::string(info.param.name); });

// A data set or map whose own file does not read is left out, its file
// untouched; the rest of the project opens, and one message names what was
// left out with its file and the reason.
struct UnreadPart {
  const char* name;
  const char* file;    // the damaged file
  const char* from;    // replaced text; nullptr removes the file
  const char* to;      // nullptr with a text in `from`: the file is cut just before it
  const char* message; // the part of the message that names it
  const char* reason;
  int irisMaps;        // maps of data set iris after reading (-1: iris left out)
};

const UnreadPart kUnreadParts[] = {
    {"map_edge_beyond_nodes", "second.tvm", "    2     3 \r\n\r\n# GRIDRIBS", "    2    99 \r\n\r\n# GRIDRIBS",
     "map second of data set iris (second.tvm): ", "refers to node 99", 1},
    {"map_file_missing", "second.tvm", nullptr, nullptr, "map second of data set iris (second.tvm): ", "second.tvm", 1},
    {"map_file_truncated", "second.tvm", "\r\n# GRIDRIBS", nullptr, "map second of data set iris (second.tvm): ",
     "ends after", 1},
    {"data_file_missing", "iris.tvd", nullptr, nullptr, "data set iris (iris.tvd): ", "iris.tvd", -1},
    {"data_file_truncated", "iris.tvd", "\r\n# NUMXI", nullptr, "data set iris (iris.tvd): ", "NUMXI", -1},
    {"data_file_for_fewer_rows", "iris.tvd", "\r\n# NUMXI\r\n0 1 2 3 4 5 ", "\r\n# NUMXI\r\n0 1 2 3 4 9 ",
     "data set iris (iris.tvd): ", "table row 9", -1},
};

class ProjectUnreadPart : public ProjectFile, public ::testing::WithParamInterface<UnreadPart> {};

TEST_P(ProjectUnreadPart, OpensWithoutItAndNamesIt) {
  const UnreadPart& b = GetParam();
  AddIris();
  TData& other = AddDataSet(*Project.Scripts[0], "other.tvt", "other", 5);
  AddFittedMap(other, "third", 2, 3);
  Save("p.tvp");
  Damage(b.file, b.from, b.to);
  const auto damaged = FolderFiles(Folder);

  TProject read;
  tessavo::Project = &read;
  FakeHooks hooks;
  std::string error, unread;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), &hooks, &error, &unread)) << error;
  EXPECT_EQ(unread.rfind("The project p.tvp is open without what did not read: " + std::string(b.message), 0), 0u)
      << unread;
  EXPECT_NE(unread.find(b.reason), std::string::npos) << unread;
  EXPECT_EQ(unread.find("; "), std::string::npos) << unread;  // one part left out
  ASSERT_EQ(read.ScriptCount(), 1);
  const TScript& s = *read.Scripts[0];
  EXPECT_EQ(s.TableCount(), 2);
  const TData* readIris = s.DataCount() > 0 && s.DataSets[0]->Name == "iris" ? s.DataSets[0].get() : nullptr;
  if (b.irisMaps < 0) {
    EXPECT_EQ(readIris, nullptr);
    ASSERT_EQ(s.DataCount(), 1);
  } else {
    ASSERT_NE(readIris, nullptr);
    ASSERT_EQ(readIris->MapCount(), b.irisMaps);
    EXPECT_EQ(readIris->Maps[0]->Name, "first");
    EXPECT_TRUE(readIris->Maps[0]->Grid);
    EXPECT_EQ(readIris->CurrentMap, 0);
    ASSERT_EQ(s.DataCount(), 2);
  }
  // The data set that read in full comes with its map.
  const TData& readOther = *s.DataSets.back();
  EXPECT_EQ(readOther.Name, "other");
  EXPECT_EQ(readOther.RecordCount, 5);
  ASSERT_EQ(readOther.MapCount(), 1);
  EXPECT_EQ(readOther.Maps[0]->Name, "third");
  EXPECT_EQ(readOther.Maps[0]->Grid->NodeCount(), 6);
  EXPECT_EQ(hooks.Attached, b.irisMaps < 0 ? 1 : 1 + b.irisMaps);
  EXPECT_EQ(FolderFiles(Folder), damaged);  // nothing is written over the damaged file
  tessavo::Project = &Project;
}

INSTANTIATE_TEST_SUITE_P(Files, ProjectUnreadPart, ::testing::ValuesIn(kUnreadParts),
                         [](const ::testing::TestParamInfo<UnreadPart>& info) { return std::string(info.param.name); });

TEST_F(ProjectFile, EverythingLeftOutIsNamedInOneMessage) {
  TScript& script = Project.AddScript("s");
  TData& a = AddDataSet(script, "a.tvt", "a");
  AddFittedMap(a, "m1", 2, 2);
  AddFittedMap(a, "m2", 2, 2);
  AddDataSet(script, "b.tvt", "b");
  Save("p.tvp");
  fs::remove(Path("m1.tvm"));
  fs::remove(Path("m2.tvm"));
  fs::remove(Path("b.tvd"));

  TProject read;
  tessavo::Project = &read;
  FakeHooks hooks;
  std::string unread;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), &hooks, nullptr, &unread));
  const std::size_t m1 = unread.find("map m1 of data set a (m1.tvm): "), m2 = unread.find("; map m2 of data set a (m2.tvm): "),
                    b = unread.find("; data set b (b.tvd): ");
  EXPECT_NE(m1, std::string::npos) << unread;
  EXPECT_NE(m2, std::string::npos) << unread;
  EXPECT_NE(b, std::string::npos) << unread;
  EXPECT_TRUE(m1 < m2 && m2 < b) << unread;
  EXPECT_EQ(unread.back(), '.');
  // None of a's maps read: it gets a fresh map, as a data set without maps.
  ASSERT_EQ(read.Scripts[0]->DataCount(), 1);
  const TData& readA = *read.Scripts[0]->DataSets[0];
  ASSERT_EQ(readA.MapCount(), 1);
  EXPECT_EQ(readA.Maps[0]->Name, "a");
  EXPECT_FALSE(readA.Maps[0]->Grid);
  EXPECT_EQ(readA.Maps[0]->LayerCount(), 1);
  EXPECT_EQ(readA.Maps[0]->Components.size(), 3u);
  EXPECT_EQ(CurMap, readA.Maps[0].get());

  // A project that reads in full says nothing.
  fs::remove(Path("p.tvp"));
  tessavo::Project = &Project;
  Project.Scripts[0]->DeleteData(1);
  Save("p.tvp");
  TProject again;
  tessavo::Project = &again;
  unread = "stale";
  ASSERT_TRUE(again.LoadFromFile(Path("p.tvp"), nullptr, nullptr, &unread));
  EXPECT_EQ(unread, "");
  tessavo::Project = &Project;
}

// "Change table" puts a table with other fields under a data set; the
// project saved afterwards opens again in full, each table field taking
// the use flag of the field of its name.
TEST_F(ProjectFile, AChangedTableSavesAndReopens) {
  struct Case {
    const char* what;
    TArray1S fields;   // of the new table, of 6 rows
    TArray1B useFlags; // of the table read back
  };
  const Case cases[] = {
      {"gained fields", {"g", "f0", "f1", "h", "f2"}, {0, 1, 0, 0, 1}},
      {"lost an unused field", {"f2", "f0"}, {1, 1}},
      {"the same fields", {"f0", "f1", "f2"}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TProject project;
    tessavo::Project = &project;
    TScript& script = project.AddScript("s");
    script.AddTable(FloatTable("t.tvt", 6, 3));
    script.UseFlags[0] = {1, 0, 1};
    TData& data = script.AddData("d");
    ASSERT_TRUE(data.BuildFromTable());
    data.Normalize();
    TMap& map = data.AddMap("m");
    GiveGrid(map, gtRectangular, 2, 3);
    const TArray2D values = data.Values;
    project.SaveToFile(Path("p.tvp"));

    auto changed = FloatTable("u.tvt", 6, static_cast<int>(c.fields.size()));
    changed->FieldNames = c.fields;
    changed->SaveToFile(Path("u.tvt"));
    ChangeTable(script, 0, Path("u.tvt"), tkTableFile);
    project.SaveToFile(Path("p.tvp"));

    TProject read;
    tessavo::Project = &read;
    std::string error, unread;
    ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), nullptr, &error, &unread)) << error;
    EXPECT_EQ(unread, "");
    ASSERT_EQ(read.Scripts[0]->DataCount(), 1);
    const TData& d = *read.Scripts[0]->DataSets[0];
    EXPECT_EQ(d.FieldNames, (TArray1S{"f0", "f2"}));
    EXPECT_EQ(d.Values, values);
    EXPECT_EQ(d.UseFlags, c.useFlags);
    EXPECT_EQ(read.Scripts[0]->UseFlags[0], c.useFlags);
    ASSERT_EQ(d.MapCount(), 1);
    EXPECT_TRUE(d.Maps[0]->Grid);
    // Saved again as read, it reads the same.
    read.SaveToFile(Path("q.tvp"));
    TProject again;
    tessavo::Project = &again;
    ASSERT_TRUE(again.LoadFromFile(Path("q.tvp"), nullptr, &error, &unread)) << error;
    EXPECT_EQ(unread, "");
    EXPECT_EQ(again.Scripts[0]->DataSets[0]->UseFlags, c.useFlags);
    tessavo::Project = nullptr;
  }
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, ADataSetWhoseFieldTheChangedTableLostIsLeftOut) {
  // The data set holds f0 and f2; its table now has f0 and f1 only. Its
  // values of f2 fit no field of the table: the data set is left out with
  // its file named, the rest of the project opens.
  TProject project;
  tessavo::Project = &project;
  TScript& script = project.AddScript("s");
  script.AddTable(FloatTable("t.tvt", 6, 3));
  script.UseFlags[0] = {1, 0, 1};
  TData& data = script.AddData("d");
  ASSERT_TRUE(data.BuildFromTable());
  data.Normalize();
  project.SaveToFile(Path("p.tvp"));
  auto changed = FloatTable("u.tvt", 6, 2);
  changed->FieldNames = {"f0", "f1"};
  changed->SaveToFile(Path("u.tvt"));
  ChangeTable(script, 0, Path("u.tvt"), tkTableFile);
  project.SaveToFile(Path("p.tvp"));
  TProject read;
  tessavo::Project = &read;
  std::string error, unread;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), nullptr, &error, &unread)) << error;
  EXPECT_NE(unread.find("d.tvd"), std::string::npos) << unread;
  EXPECT_NE(unread.find("\"f2\""), std::string::npos) << unread;
  EXPECT_EQ(read.Scripts[0]->DataCount(), 0);
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, AFailedSaveLeavesThePreviousFiles) {
  TScript& script = Project.AddScript("s");
  AddDataSet(script, "a.tvt", "a");
  TData& b = AddDataSet(script, "b.tvt", "b");
  Save("p.tvp");
  const auto before = FolderFiles(Folder);

  script.Tables[0]->Cells[0][0] = "123";  // would change a.tvt
  b.FieldNames.pop_back();                // b cannot be written
  EXPECT_THROW(Project.SaveToFile(Path("p.tvp")), TessavoError);
  EXPECT_EQ(FolderFiles(Folder), before);  // no temporary file left either
  EXPECT_EQ(b.Name, "b");
  EXPECT_EQ(script.Tables[1]->Name, "b.tvt");
}

TEST_F(ProjectFile, FilesLandBesideTheProjectFile) {
  TScript& script = Project.AddScript("s");
  AddDataSet(script, "t.tvt", "d");
  fs::create_directories(Folder / "elsewhere");
  fs::create_directories(Folder / "chosen");
  CurrentDir here(Folder / "elsewhere");
  Project.Name = "p";
  EXPECT_EQ(ProjectSaveName(Project), "p.tvp");
  Project.FullName = (Folder / "chosen" / "p.tvp").string();
  EXPECT_EQ(ProjectSaveName(Project), Project.FullName);
  Project.SaveToFile(ProjectSaveName(Project));
  EXPECT_EQ(FolderFiles(Folder / "chosen").size(), 3u);
  EXPECT_TRUE(FolderFiles(Folder / "elsewhere").empty());
  EXPECT_EQ(fs::current_path(), Folder / "elsewhere");

  TProject read;
  tessavo::Project = &read;
  ASSERT_TRUE(read.LoadFromFile(Project.FullName));
  EXPECT_EQ(read.Scripts[0]->DataSets[0]->RecordCount, 6);
  EXPECT_EQ(fs::current_path(), Folder / "elsewhere");
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, IndexKeysOfSeveralDigitsFindTheirOwnSections) {
  // Script 1 with data set 11 and script 11 with data set 1 both write the
  // key DATANAME111.
  for (int s = 0; s < 12; ++s) {
    TScript& script = Project.AddScript("s" + std::to_string(s));
    const int sets = s == 1 ? 12 : s == 11 ? 2 : 0;
    script.AddTable(FloatTable("t" + std::to_string(s) + ".tvt", 3, 3));
    script.UseFlags[0].assign(3, 1);
    for (int d = 0; d < sets; ++d) {
      TData& data = script.AddData("s" + std::to_string(s) + "d" + std::to_string(d));
      ASSERT_TRUE(data.BuildFromTable());
      data.Normalize();
    }
  }
  Save("keys.tvp");
  TProject read;
  tessavo::Project = &read;
  std::string error;
  ASSERT_TRUE(read.LoadFromFile(Path("keys.tvp"), nullptr, &error)) << error;
  ASSERT_EQ(read.ScriptCount(), 12);
  ASSERT_EQ(read.Scripts[1]->DataCount(), 12);
  EXPECT_EQ(read.Scripts[1]->DataSets[11]->Name, "s1d11");
  ASSERT_EQ(read.Scripts[11]->DataCount(), 2);
  EXPECT_EQ(read.Scripts[11]->DataSets[1]->Name, "s11d1");
  EXPECT_EQ(read.Scripts[10]->Name, "s10");
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, DataSetsGoOnTheTableTheyWereSavedWith) {
  TScript& script = Project.AddScript("s");
  AddDataSet(script, "first.tvt", "on_first", 5);
  script.AddTable(FloatTable("second.tvt", 8, 3));
  Save("p.tvp");
  TProject read;
  tessavo::Project = &read;
  std::string error;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), nullptr, &error)) << error;
  const TScript& r = *read.Scripts[0];
  EXPECT_EQ(r.DataSets[0]->Table, r.Tables[0].get());
  EXPECT_EQ(r.DataSets[0]->RecordCount, 5);
  tessavo::Project = &Project;
}

TEST_F(ProjectFile, NamesBecomeSafeFileNamesOfTheFolder) {
  TScript& script = Project.AddScript("#1\nscript");
  TData& d = AddDataSet(script, " spaced.tvt ", "../up.one");
  TMap& m = d.AddMap("a/b");
  GiveGrid(m, gtRectangular, 2, 2);
  Save("p.tvp");
  const auto files = FolderFiles(Folder);
  EXPECT_TRUE(files.count("spaced.tvt") && files.count("___up_one.tvd") && files.count("a_b.tvm"));
  EXPECT_NE(files.at("p.tvp").find("# SCRIPTNAME0\r\n #1 script\r\n"), std::string::npos);
  TProject read;
  tessavo::Project = &read;
  std::string error;
  ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), nullptr, &error)) << error;
  EXPECT_EQ(read.Scripts[0]->Tables[0]->Name, "spaced.tvt");
  EXPECT_EQ(read.Scripts[0]->DataSets[0]->Name, "___up_one");
  EXPECT_EQ(read.Scripts[0]->DataSets[0]->Maps[0]->Name, "a_b");
  tessavo::Project = &Project;
}

// The files of others that stand under the names of the project's files are
// kept; the save gives them with the names it took instead, and says so.
TEST_F(ProjectFile, ASaveGivesTheFilesOfOthersItKept) {
  AddIris();
  Dir.Write("iris.tvt", "mine");
  Dir.Write("iris.tvd", "mine");
  Dir.Write("second.tvm", "mine");
  Dir.Write("second_2.tvm", "mine");
  Project.Name = "p";
  Project.FullName = Path("p.tvp");
  const std::vector<TKeptFile> kept = Project.SaveToFile(Path("p.tvp"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"iris.tvt", "iris_2.tvt"}, {"iris.tvd", "iris_2.tvd"}, {"second.tvm", "second_3.tvm"}};
  ASSERT_EQ(kept.size(), expected.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].Kept, expected[i].first);
    EXPECT_EQ(kept[i].SavedAs, expected[i].second);
    EXPECT_EQ(ReadFileBytes(Path(kept[i].Kept)), "mine");
    EXPECT_TRUE(fs::exists(Path(kept[i].SavedAs)));
  }
  EXPECT_EQ(SaveMessage(Project, kept),
            "Saved. The files iris.tvt, iris.tvd and second.tvm already in the folder are not the project's and stay "
            "as they were; the project's are saved as iris_2.tvt, iris_2.tvd and second_3.tvm.");
  // Saved again, the same files stand in the way; its own are replaced.
  EXPECT_EQ(Project.SaveToFile(Path("p.tvp")).size(), 3u);
  // Without files of others, nothing is said.
  for (const char* mine : {"iris.tvt", "iris.tvd", "second.tvm", "second_2.tvm"}) fs::remove(Path(mine));
  EXPECT_TRUE(Project.SaveToFile(Path("p.tvp")).empty());
  EXPECT_EQ(SaveMessage(Project, {}), "");
  EXPECT_EQ(KeptFilesMessage({{"a.tvt", "a_2.tvt"}}),
            "The file a.tvt already in the folder is not the project's and stays as it was; the project's is "
            "saved as a_2.tvt.");
  // Two tables of one name beside the same file of others: each file named once.
  EXPECT_EQ(KeptFilesMessage({{"T.tvt", "T_2.tvt"}, {"T.tvt", "T_3.tvt"}}),
            "The file T.tvt already in the folder is not the project's and stays as it was; the project's are "
            "saved as T_2.tvt and T_3.tvt.");
}

// The names a project save gives its files with files of others in the
// folder: a file moved aside by a file of others takes a name no other
// object of the project asks for, and the status line names every such
// file. Reopened, every table, data set and map has the name the save gave
// it and its own content.
struct NamedSet {
  std::string table, data;
  std::vector<std::string> maps;
  // The names saved under: the table with its extension, the data set and
  // the maps without.
  std::string savedTable, savedData;
  std::vector<std::string> savedMaps;
};
struct NamingCase {
  const char* what;
  std::vector<std::string> others;
  std::vector<NamedSet> sets;  // one script, a table of its own per data set
  std::string message;         // the save's status line
};

const NamingCase kNamingCases[] = {
    {"a file of others before a name the project has numbered itself",
     {"iris.tvt", "iris.tvd"},
     {{"iris.tvt", "iris", {}, "iris_3.tvt", "iris_3", {}}, {"iris_2.tvt", "iris_2", {}, "iris_2.tvt", "iris_2", {}}},
     "Saved. The files iris.tvt and iris.tvd already in the folder are not the project's and stay as they were; "
     "the project's are saved as iris_3.tvt and iris_3.tvd."},
    {"the numbered name first",
     {"iris.tvt", "iris.tvd"},
     {{"iris_2.tvt", "iris_2", {}, "iris_2.tvt", "iris_2", {}}, {"iris.tvt", "iris", {}, "iris_3.tvt", "iris_3", {}}},
     "Saved. The files iris.tvt and iris.tvd already in the folder are not the project's and stay as they were; "
     "the project's are saved as iris_3.tvt and iris_3.tvd."},
    {"maps",
     {"a.tvm"},
     {{"t.tvt", "d", {"a", "a_2", "a_3"}, "t.tvt", "d", {"a_4", "a_2", "a_3"}}},
     "Saved. The file a.tvm already in the folder is not the project's and stays as it was; the project's is saved "
     "as a_4.tvm."},
    {"the numbered names of others too",
     {"iris.tvt", "iris_2.tvt"},
     {{"iris.tvt", "iris", {}, "iris_3.tvt", "iris", {}}, {"iris_2.tvt", "x", {}, "iris_2_2.tvt", "x", {}}},
     "Saved. The files iris.tvt and iris_2.tvt already in the folder are not the project's and stay as they were; "
     "the project's are saved as iris_3.tvt and iris_2_2.tvt."},
    {"two objects of one name beside a file of others",
     {"d.tvd"},
     {{"t.tvt", "d", {}, "t.tvt", "d_2", {}}, {"u.tvt", "d", {}, "u.tvt", "d_3", {}}},
     "Saved. The file d.tvd already in the folder is not the project's and stays as it was; the project's are saved "
     "as d_2.tvd and d_3.tvd."},
    {"no files of others: a second name passes the project's own numbered one",
     {},
     {{"t.tvt", "d", {"m"}, "t.tvt", "d", {"m"}},
      {"t.tvt", "d", {"m"}, "t_3.tvt", "d_3", {"m_2"}},
      {"t_2.tvt", "d_2", {}, "t_2.tvt", "d_2", {}}},
     ""},
};

TEST_F(ProjectFile, ASaveNamesItsFilesSoThatNoneTakesTheNameOfAnother) {
  for (const NamingCase& c : kNamingCases) {
    SCOPED_TRACE(c.what);
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(Folder)) before.push_back(e.path());
    for (const fs::path& file : before) fs::remove_all(file);
    TProject project;
    tessavo::Project = &project;
    TScript& script = project.AddScript("s");
    for (std::size_t i = 0; i < c.sets.size(); ++i) {
      script.AddTable(FloatTable(c.sets[i].table, 5 + static_cast<int>(i), 3));
      script.UseFlags[static_cast<std::size_t>(script.CurrentTable)].assign(3, 1);
      TData& d = script.AddData(c.sets[i].data);
      ASSERT_TRUE(d.BuildFromTable());
      d.Normalize();
      for (std::size_t k = 0; k < c.sets[i].maps.size(); ++k)
        GiveGrid(d.AddMap(c.sets[i].maps[k]), gtRectangular, 2, 2 + static_cast<int>(k + 3 * i));
    }
    for (const std::string& other : c.others) Dir.Write(other, "mine");
    project.Name = "p";
    project.FullName = Path("p.tvp");
    const std::vector<TKeptFile> kept = project.SaveToFile(Path("p.tvp"));
    EXPECT_EQ(SaveMessage(project, kept), c.message);
    for (const std::string& other : c.others) EXPECT_EQ(ReadFileBytes(Path(other)), "mine") << other;
    // The project keeps its names; the files carry the names saved under.
    TProject read;
    tessavo::Project = &read;
    std::string error, unread;
    ASSERT_TRUE(read.LoadFromFile(Path("p.tvp"), nullptr, &error, &unread)) << error;
    EXPECT_EQ(unread, "");
    ASSERT_EQ(read.ScriptCount(), 1);
    const TScript& again = *read.Scripts[0];
    ASSERT_EQ(again.DataCount(), static_cast<int>(c.sets.size()));
    for (std::size_t i = 0; i < c.sets.size(); ++i) {
      const NamedSet& n = c.sets[i];
      const TData& was = *script.DataSets[i];
      const TData& is = *again.DataSets[i];
      SCOPED_TRACE(n.data);
      EXPECT_EQ(is.Name, n.savedData);
      EXPECT_EQ(is.Values, was.Values);
      ASSERT_NE(is.Table, nullptr);
      EXPECT_EQ(is.Table->Name, n.savedTable);
      EXPECT_EQ(is.Table->Cells, was.Table->Cells);
      ASSERT_EQ(is.MapCount(), static_cast<int>(n.savedMaps.size() + (n.savedMaps.empty() ? 1 : 0)));
      for (std::size_t k = 0; k < n.savedMaps.size(); ++k) {
        EXPECT_EQ(is.Maps[k]->Name, n.savedMaps[k]);
        ASSERT_NE(is.Maps[k]->Grid, nullptr);
        EXPECT_EQ(is.Maps[k]->Grid->Nodes, was.Maps[k]->Grid->Nodes);
      }
    }
    tessavo::Project = &Project;
  }
}

TEST_F(ProjectFile, AMapBeingFittedStopsTheSave) {
  TScript& script = Project.AddScript("s");
  TData& d = AddDataSet(script, "t.tvt", "d");
  TMap& m = d.AddMap("m");
  m.Fitting = true;
  EXPECT_THROW(Save("p.tvp"), TessavoError);
  m.Fitting = false;
  EXPECT_TRUE(FolderFiles(Folder).empty());
}

}  // namespace
}  // namespace tessavo

namespace tessavo {
namespace {

TEST(NotSavedMessage, NamesWhatTheFilesLeaveOutOfEachDataSet) {
  TScript script;
  auto table = std::make_unique<TEDataSet>();
  table->Name = "iris.tvt";
  script.AddTable(std::move(table));
  TData& a = script.AddData("Datasets01");
  TData& b = script.AddData("Datasets02");
  TData& c = script.AddData("Datasets03");
  EXPECT_EQ(NotSavedMessage({&a, &b, &c}), "");
  a.AddedNames = {"Class", "Dist."};
  a.AddedValues = {{}, {}};
  a.DiscriminantFunction = {1, 2};
  a.Objects.push_back(std::make_unique<TAddObjectSphere>("c1", TArray1D{0, 0}, 1.0, 0));
  a.Objects.push_back(std::make_unique<TAddObjectSphere>("c2", TArray1D{0, 0}, 1.0, 0));
  c.RegressionFunction = {1};
  c.AddedNames = {"MSE"};
  c.PursuitResults.push_back(std::make_shared<EProjectionPursuit>());
  EXPECT_EQ(NotSavedMessage({&a, &b, &c}),
            "Saved. Not kept in the files: data set Datasets01: the added columns Class, Dist., the discriminant "
            "function, 2 additional objects; data set Datasets03: the added column MSE, the regression function, "
            "1 projection pursuit result. The table window's \"In CSV\" and \"In Excel\" exports keep the added "
            "columns.");
  a.AddedNames.clear();
  c.AddedNames.clear();
  EXPECT_EQ(NotSavedMessage({&b, &c}),
            "Saved. Not kept in the files: data set Datasets03: the regression function, 1 projection pursuit result.");
  // The remembered sets of colors and sizes, and where they can be kept.
  a.ColorSizeSets.assign(1, TArray2I{});
  b.ColorSizeSets.assign(2, TArray2I{});
  b.AddedNames = {"Class"};
  EXPECT_EQ(NotSavedMessage({&a, &b}),
            "Saved. Not kept in the files: data set Datasets01: the discriminant function, 2 additional objects, 1 "
            "remembered set of colors and sizes; data set Datasets02: the added column Class, 2 remembered sets of "
            "colors and sizes. The table window's \"In CSV\" and \"In Excel\" exports keep the added columns. "
            "\"Save this set to file\" keeps the sets of colors and sizes.");
}

}  // namespace
}  // namespace tessavo
