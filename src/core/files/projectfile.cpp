#include "core/files/projectfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/files/mapfile.h"
#include "core/numtext.h"
#include "core/io/rwfile.h"
#include "core/io/savecommit.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"

namespace tessavo {

namespace {

namespace fs = std::filesystem;

// Longest file name made from an object's name, in bytes (file systems take
// 255; the unique number, the extension and the temporary name of a save
// need the rest).
constexpr std::size_t kMaxNameBytes = 200;
// Principal components of a data set that gets a fresh map.
constexpr int kFreshMapComponents = 3;

// Makes a folder the current directory while it lives (the data, map and
// table files are named without a directory).
class FolderScope {
public:
  explicit FolderScope(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    old_ = fs::current_path(ec);
    if (ec) throw TessavoError("The current directory cannot be read: " + ec.message());
    fs::current_path(folder, ec);
    if (ec) throw TessavoError("The folder " + folder.string() + " cannot be opened: " + ec.message());
    moved_ = true;
  }
  ~FolderScope() {
    std::error_code ec;
    if (moved_) fs::current_path(old_, ec);
  }
  FolderScope(const FolderScope&) = delete;
  FolderScope& operator=(const FolderScope&) = delete;

private:
  fs::path old_;
  bool moved_ = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EndsWithNoCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && AsciiLower(s.substr(s.size() - end.size())) == AsciiLower(end);
}

// The file name part of a name read from the project file: what follows its
// last "\", ":" or "/", without blanks around it.
std::string FileNamePart(std::string_view line) {
  const std::size_t sep = line.find_last_of("\\:/");
  return std::string(Trim(sep == std::string_view::npos ? line : line.substr(sep + 1)));
}

// An object's name made into a file name of the project's folder: blanks
// around it dropped, the extension `ext` (any letter case) dropped, characters
// that file systems refuse or that would name another folder made "_" (with
// keepDots false also ".", since the data and map files drop what follows
// the last dot), bytes that are not UTF-8 and a leading "#" (a header line of
// the project file) made "_", cut to a safe length in whole characters; an
// empty name gives the fallback. Applied to its own result (with the
// extension put back) it changes nothing.
std::string SafeName(std::string_view name, std::string_view ext, bool keepDots, const char* fallback) {
  name = Trim(name);
  if (!ext.empty() && name.size() > ext.size() && EndsWithNoCase(name, ext)) name.remove_suffix(ext.size());
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto u = static_cast<unsigned char>(name[i]);
    const std::size_t len = u < 0x80 ? 1 : u >= 0xC2 && u <= 0xDF ? 2 : u >= 0xE0 && u <= 0xEF ? 3
                                                                  : u >= 0xF0 && u <= 0xF4 ? 4 : 0;
    if (len > 1 && i + len <= name.size() && IsValidUtf8(name.substr(i, len))) {
      if (out.size() + len > kMaxNameBytes) break;
      out.append(name.substr(i, len));
      i += len;
      continue;
    }
    if (out.size() + 1 > kMaxNameBytes) break;
    const char c = name[i];
    const bool bad = len != 1 || u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr ||
                     (!keepDots && c == '.');
    out.push_back(bad ? '_' : c);
    ++i;
  }
  if (!out.empty() && out.front() == '#') out.front() = '_';
  out.resize(Trim(out).size());  // a cut may end in a blank
  if (out.empty() || out == "." || out == "..") out = fallback;
  return out;
}

// File names taken so far, compared without regard to the letter case of
// A-Z, so that no two files of a save can be one file anywhere.
class UniqueNames {
public:
  void Reserve(std::string_view file) { used_.insert(AsciiLower(file)); }
  // Takes the base with the extension when that names no file taken yet and
  // no file that `foreign` says belongs to someone else.
  bool TakeAsIs(const std::string& base, const std::string& ext,
                const std::function<bool(const std::string&)>& foreign = {}) {
    if (!Free(base + ext, foreign)) return false;
    used_.insert(AsciiLower(base + ext));
    return true;
  }
  // The base, or the base followed by "_2", "_3", ..., whichever with the
  // extension names no file taken yet and no file that `foreign` says
  // belongs to someone else; that file is taken. The name with its number
  // stays within the safe length, so that the next save makes the same name
  // of it.
  std::string Take(const std::string& base, const std::string& ext,
                   const std::function<bool(const std::string&)>& foreign = {}) {
    std::string name = base;
    for (int i = 2; !Free(name + ext, foreign); ++i) {
      const std::string number = "_" + std::to_string(i);
      std::size_t keep = std::min(base.size(), kMaxNameBytes - number.size());
      while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
      name = base.substr(0, keep) + number;
    }
    used_.insert(AsciiLower(name + ext));
    return name;
  }

private:
  // Whether the file is taken by no file of the save and belongs to no one else.
  bool Free(const std::string& file, const std::function<bool(const std::string&)>& foreign) const {
    return used_.count(AsciiLower(file)) == 0 && !(foreign && foreign(file));
  }
  std::unordered_set<std::string> used_;
};

// The file names of one save: [script][table] table files with extension,
// [script][data set] data and map names without it.
struct SavePlan {
  struct MapEntry {
    std::size_t map;
    std::string name;
  };
  std::vector<std::vector<std::string>> tables;
  std::vector<std::vector<std::string>> data;
  std::vector<std::vector<std::vector<MapEntry>>> maps;
  // The files of others that the names above pass by.
  std::vector<TKeptFile> kept;
};

// Whether a file of the current directory belongs to someone else: it
// stands there and the project (when there is one) did not write it or read
// it as its own.
std::function<bool(const std::string&)> ForeignFiles(const TProject* project) {
  return [project](const std::string& file) {
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return false;
    return project == nullptr || !project->Owns(file);
  };
}

std::string TableFileName(UniqueNames& names, const TEDataSet& table, const std::function<bool(const std::string&)>& foreign) {
  return names.Take(SafeName(table.Name, ".tvt", true, "Table"), ".tvt", foreign) + ".tvt";
}

std::string DataFileBase(UniqueNames& names, const TData& set, const std::function<bool(const std::string&)>& foreign) {
  return names.Take(SafeName(set.Name, {}, false, "Data"), ".tvd", foreign);
}

SavePlan MakePlan(const TProject& project, const std::string& projectFile) {
  SavePlan plan;
  UniqueNames names;
  names.Reserve(projectFile);
  const auto foreign = ForeignFiles(&project);
  // Every file of the project with the name its object asks for, in writing
  // order, and where the name taken goes (a table's with its extension).
  struct Wanted {
    std::string base, ext;
    std::string* name;
  };
  std::vector<Wanted> wanted;
  for (const auto& script : project.Scripts) {
    plan.tables.emplace_back(script->Tables.size());
    plan.data.emplace_back(script->DataSets.size());
    auto& maps = plan.maps.emplace_back(script->DataSets.size());
    for (std::size_t d = 0; d < script->DataSets.size(); ++d)
      for (std::size_t m = 0; m < script->DataSets[d]->Maps.size(); ++m)
        if (script->DataSets[d]->Maps[m]->Grid) maps[d].push_back({m, {}});
  }
  for (std::size_t s = 0; s < project.Scripts.size(); ++s) {
    const TScript& script = *project.Scripts[s];
    for (std::size_t t = 0; t < script.Tables.size(); ++t)
      wanted.push_back({SafeName(script.Tables[t]->Name, ".tvt", true, "Table"), ".tvt", &plan.tables[s][t]});
    for (std::size_t d = 0; d < script.DataSets.size(); ++d) {
      const TData& set = *script.DataSets[d];
      wanted.push_back({SafeName(set.Name, {}, false, "Data"), ".tvd", &plan.data[s][d]});
      for (SavePlan::MapEntry& m : plan.maps[s][d])
        wanted.push_back({SafeName(set.Maps[m.map]->Name, {}, false, "Map"), ".tvm", &m.name});
    }
  }
  // Each file gets the name its object asks for when that is free; only then
  // do the files whose names are taken (by a file of others, or by an
  // earlier object of the same name) take the next free ones, so that no
  // file of the project is moved aside onto a name another object of the
  // project asks for ("iris" beside a file of others becomes "iris_3" when
  // the project has an "iris_2" of its own).
  std::vector<const Wanted*> later;
  for (const Wanted& w : wanted)
    if (names.TakeAsIs(w.base, w.ext, foreign)) *w.name = w.base;
    else later.push_back(&w);
  for (const Wanted* w : later) *w->name = names.Take(w->base, w->ext, foreign);
  // The files of others that stand under the names objects ask for.
  for (const Wanted& w : wanted) {
    if (*w.name != w.base && foreign(w.base + w.ext)) plan.kept.push_back({w.base + w.ext, *w.name + w.ext});
    if (w.ext == ".tvt") *w.name += w.ext;
  }
  return plan;
}

// While the files of a save are written, every table and data set carries
// the name it is saved under, so that the files name each other as they
// stand on disk; the old names come back afterwards.
class SaveNames {
public:
  SaveNames() = default;
  SaveNames(TProject& project, const SavePlan& plan) {
    for (std::size_t s = 0; s < project.Scripts.size(); ++s) {
      TScript& script = *project.Scripts[s];
      for (std::size_t t = 0; t < script.Tables.size(); ++t) Swap(script.Tables[t]->Name, plan.tables[s][t]);
      for (std::size_t d = 0; d < script.DataSets.size(); ++d) Swap(script.DataSets[d]->Name, plan.data[s][d]);
    }
  }
  ~SaveNames() {
    for (auto& [name, old] : kept_) *name = std::move(old);
  }
  SaveNames(const SaveNames&) = delete;
  SaveNames& operator=(const SaveNames&) = delete;

  void Swap(std::string& name, const std::string& now) {
    kept_.emplace_back(&name, name);
    name = now;
  }

private:
  std::vector<std::pair<std::string*, std::string>> kept_;
};

std::string ProjectText(const TProject& project, const SavePlan& plan) {
  TRWFile w;
  w.OpenWrite({});
  w.WriteHeader("PROJECTNAME");
  w.WriteLine(TRWFile::LineText(project.Name));
  w.WriteHeader("FULLPROJECTNAME");
  w.WriteLine(TRWFile::LineText(project.FullName));
  w.WriteLine();
  w.WriteHeader("SCRIPTCOUNT");
  w.WriteLine(FormatInt(project.ScriptCount()));
  for (std::size_t s = 0; s < project.Scripts.size(); ++s) {
    const TScript& script = *project.Scripts[s];
    const std::string si = std::to_string(s);
    w.WriteHeader("SCRIPTNAME" + si);
    w.WriteLine(TRWFile::LineText(script.Name));
    w.WriteHeader("TABLECOUNT" + si);
    w.WriteLine(FormatInt(script.TableCount()));
    w.WriteHeader("TABLENAMES" + si);
    for (const std::string& table : plan.tables[s]) w.WriteLine(table + " ");
    w.WriteHeader("DATACOUNT" + si);
    w.WriteLine(FormatInt(script.DataCount()));
    for (std::size_t d = 0; d < script.DataSets.size(); ++d) {
      const std::string di = si + std::to_string(d);
      w.WriteHeader("DATANAME" + di);
      w.WriteLine(plan.data[s][d]);
      w.WriteHeader("MAPCOUNT" + di);
      w.WriteLine(FormatInt(static_cast<long long>(plan.maps[s][d].size())));
      for (std::size_t k = 0; k < plan.maps[s][d].size(); ++k) {
        w.WriteHeader("MAPNAMES" + di + std::to_string(k));
        w.WriteLine(plan.maps[s][d][k].name);
      }
    }
  }
  return w.TakeText();
}

class ProjectReader {
public:
  // beforeReading is called with each file of the project before it is
  // read.
  ProjectReader(TProject& project, TProjectLoadHooks* hooks, std::function<void(const std::string&)> beforeReading)
      : project_(project), hooks_(hooks), before_(std::move(beforeReading)) {}

  // The data sets and maps that did not read, each with its file and why.
  const std::vector<std::string>& Unread() const { return unread_; }

  void Read(std::string text) {
    f_.OpenReadText(std::move(text));
    f_.FindSection("PROJECTNAME");
    project_.Name = f_.ReadLine();
    const int scripts = Count("SCRIPTCOUNT", false);
    for (int s = 0; s < scripts; ++s) ReadScript(std::to_string(s));
  }

private:
  void Require(const std::string& key, bool next = true) {
    if (!(next ? f_.FindNextSection(key) : f_.FindSection(key)))
      throw TessavoError("The project file has no section " + key + ".");
  }
  int Count(const std::string& key, bool next = true) {
    Require(key, next);
    const int n = f_.ReadInteger();
    if (n < 0) throw TessavoError("The project file's " + key + " is negative.");
    return n;
  }
  std::string Line(const std::string& key) {
    Require(key);
    return f_.ReadLine();
  }

  void ReadScript(const std::string& si) {
    const std::string name = Line("SCRIPTNAME" + si);
    TScript& script = project_.AddScript(FileNamePart(name));
    script.Name = name;
    const int tables = Count("TABLECOUNT" + si);
    GetCurrentObjects();
    if (tables > 0) Require("TABLENAMES" + si);
    for (int t = 0; t < tables; ++t) {
      const std::string entry(Trim(f_.ReadLine()));
      if (entry.empty())
        throw TessavoError("The project file names " + std::to_string(t) + " of the " + std::to_string(tables) +
                           " tables of script " + si + ".");
      // Table names are bare file names; a directory in an old file is dropped.
      const std::string file = FileNamePart(entry);
      before_(file);
      script.AddTable(file, tkTableFile).Name = file;
      project_.Own(file);
    }
    const int data = Count("DATACOUNT" + si);
    for (int d = 0; d < data; ++d) ReadData(script, si + std::to_string(d));
  }

  void ReadData(TScript& script, const std::string& di) {
    const std::string name = FileNamePart(Line("DATANAME" + di));
    if (name.empty()) throw TessavoError("The project file's DATANAME" + di + " names no data set.");
    // The data set goes on the table it was saved with; files that name none
    // of the script's tables take the last table read.
    const std::string dataFile = FileNameWithoutExt(name) + ".tvd";
    std::string table, why;
    try {
      before_(dataFile);
      table = HeadSectionLine(dataFile, "TABLENAME");
    } catch (const std::exception& e) {
      LeaveOut("data set " + name + " (" + dataFile + "): " + e.what());
      return;
    }
    for (int t = 0; t < script.TableCount(); ++t)
      if (!table.empty() && script.Tables[static_cast<std::size_t>(t)]->Name == table) {
        script.CurrentTable = t;
        break;
      }
    TData& set = script.AddData(name);
    if (!set.LoadFromFile(name, &why)) {
      // Left out, its file untouched, so that it can be repaired and the
      // project opened again; its maps are not read.
      script.DeleteData(script.DataCount() - 1);
      LeaveOut("data set " + name + " (" + dataFile + "): " + why);
      return;
    }
    project_.Own(dataFile);
    const int maps = f_.FindNextSection("MAPCOUNT" + di) ? f_.ReadInteger() : 0;
    for (int k = 0; k < maps; ++k) {
      const std::string mapName = FileNamePart(Line("MAPNAMES" + di + std::to_string(k)));
      if (mapName.empty()) throw TessavoError("The project file's MAPNAMES" + di + std::to_string(k) + " names no map.");
      before_(MapFileName(mapName));
      TMap& map = set.AddMap(mapName);
      set.CurrentMap = set.MapCount() - 1;
      if (!set.LoadMap(mapName, &why)) {
        set.DeleteMap(set.MapCount() - 1);
        LeaveOut("map " + FileNameWithoutExt(mapName) + " of data set " + set.Name + " (" + MapFileName(mapName) +
                 "): " + why);
        continue;
      }
      project_.Own(MapFileName(mapName));
      for (const char* layer : {kLayerDatasets, kLayerNet, kLayerColorings, kLayerObjects}) map.AddLayer(layer);
      Finish(map);
    }
    // A data set without saved maps, or none of whose maps read, gets a
    // fresh one.
    if (set.MapCount() == 0) {
      TMap& map = set.AddMap(set.Name);
      map.AddLayer(kLayerDatasets);
      PrincipalComponents(set.Values, map.Components, map.Mean, kFreshMapComponents, set.Weights);
      Finish(map);
    }
  }

  // Notes a data set or map that is left out, once it is taken away again.
  void LeaveOut(std::string what) {
    unread_.push_back(std::move(what));
    GetCurrentObjects();
  }

  void Finish(TMap& map) {
    if (hooks_) hooks_->AttachMapHandlers(map);
    map.RecreateView();
    GetCurrentObjects();
    if (hooks_) hooks_->EnableSB(0, false);
    map.Update();
  }

  TProject& project_;
  TProjectLoadHooks* hooks_;
  std::function<void(const std::string&)> before_;
  TRWFile f_;
  std::vector<std::string> unread_;
};

}  // namespace

std::string UnreadMessage(const std::string& projectFile, const std::vector<std::string>& parts) {
  std::string text = "The project " + fs::path(projectFile).filename().string() + " is open without what did not read: ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += "; ";
    std::string part = parts[i];
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    text += part;
  }
  return text + ".";
}

std::string NotSavedMessage(const std::vector<const TData*>& dataSets) {
  std::string parts;
  bool columns = false, colorSets = false;
  for (const TData* d : dataSets) {
    if (d == nullptr) continue;
    std::vector<std::string> left;
    if (!d->AddedNames.empty()) {
      std::string names;
      for (const std::string& n : d->AddedNames) names += (names.empty() ? "" : ", ") + n;
      left.push_back("the added column" + std::string(d->AddedNames.size() > 1 ? "s " : " ") + names);
      columns = true;
    }
    if (!d->DiscriminantFunction.empty()) left.push_back("the discriminant function");
    if (!d->RegressionFunction.empty()) left.push_back("the regression function");
    if (!d->Objects.empty())
      left.push_back(std::to_string(d->Objects.size()) + " additional object" + (d->Objects.size() > 1 ? "s" : ""));
    if (!d->PursuitResults.empty())
      left.push_back(std::to_string(d->PursuitResults.size()) + " projection pursuit result" +
                     (d->PursuitResults.size() > 1 ? "s" : ""));
    if (!d->ColorSizeSets.empty()) {
      left.push_back(std::to_string(d->ColorSizeSets.size()) + " remembered set" +
                     (d->ColorSizeSets.size() > 1 ? "s" : "") + " of colors and sizes");
      colorSets = true;
    }
    if (left.empty()) continue;
    parts += (parts.empty() ? "" : "; ") + std::string("data set ") + d->Name + ": ";
    for (std::size_t i = 0; i < left.size(); ++i) parts += (i > 0 ? ", " : "") + left[i];
  }
  if (parts.empty()) return {};
  // A name ending in a full stop ("Dist.") ends the sentence as well.
  std::string text = "Saved. Not kept in the files: " + parts + (parts.back() == '.' ? "" : ".");
  if (columns) text += " The table window's \"In CSV\" and \"In Excel\" exports keep the added columns.";
  if (colorSets) text += " \"Save this set to file\" keeps the sets of colors and sizes.";
  return text;
}

std::string NotSavedMessage(const TProject& project) {
  std::vector<const TData*> all;
  for (const auto& script : project.Scripts)
    for (const auto& d : script->DataSets) all.push_back(d.get());
  return NotSavedMessage(all);
}

namespace {
// "a", "a and b", "a, b and c".
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}
}  // namespace

std::string KeptFilesMessage(const std::vector<TKeptFile>& kept) {
  if (kept.empty()) return {};
  std::vector<std::string> theirs, ours;
  for (const TKeptFile& k : kept) {
    // Two of the project's files of one name stand behind the same file of others.
    if (std::find(theirs.begin(), theirs.end(), k.Kept) == theirs.end()) theirs.push_back(k.Kept);
    if (std::find(ours.begin(), ours.end(), k.SavedAs) == ours.end()) ours.push_back(k.SavedAs);
  }
  const bool one = theirs.size() == 1;
  return (one ? "The file " : "The files ") + NameList(theirs) +
         (one ? " already in the folder is not the project's and stays as it was; "
              : " already in the folder are not the project's and stay as they were; ") +
         (ours.size() == 1 ? "the project's is saved as " : "the project's are saved as ") + NameList(ours) + ".";
}

std::string SaveMessage(const TProject& project, const std::vector<TKeptFile>& kept) {
  std::string text = NotSavedMessage(project);
  const std::string files = KeptFilesMessage(kept);
  if (!files.empty()) text = (text.empty() ? std::string("Saved.") : text) + " " + files;
  return text;
}

std::string ProjectSaveName(const TProject& project) {
  return project.FullName.empty() ? project.Name + ".tvp" : project.FullName;
}

std::vector<TKeptFile> TProject::SaveToFile(const std::string& fileName) {
  const fs::path target(fileName);
  const std::string projectFile = target.filename().string();
  if (projectFile.empty()) throw TessavoError("The project needs a file name to be saved.");
  for (const auto& script : Scripts)
    for (const auto& set : script->DataSets)
      for (const auto& map : set->Maps)
        if (IsBeingFitted(*map))
          throw TessavoError("The map " + map->Name + " is being fitted; stop it before saving the project.");

  FolderScope here(target.parent_path());
  // Every file is staged first and replaced in one commit (savecommit.h).
  TSaveTransaction save(projectFile);
  const SavePlan plan = MakePlan(*this, projectFile);
  {
    SaveNames names(*this, plan);
    for (std::size_t s = 0; s < Scripts.size(); ++s) {
      TScript& script = *Scripts[s];
      for (std::size_t t = 0; t < script.Tables.size(); ++t)
        save.Stage(plan.tables[s][t], TableFileText(*script.Tables[t]));
      for (std::size_t d = 0; d < script.DataSets.size(); ++d) {
        TData& set = *script.DataSets[d];
        save.Stage(plan.data[s][d] + ".tvd", set.FileText());
        for (const SavePlan::MapEntry& m : plan.maps[s][d])
          save.Stage(m.name + ".tvm", MapFileText(set, *set.Maps[m.map]));
      }
    }
    save.Stage(projectFile, ProjectText(*this, plan));
  }
  const std::vector<std::string> written = save.Paths();
  save.Commit();
  for (const std::string& file : written) Own(file);
  // As if each map had been made current and saved in turn.
  for (std::size_t s = 0; s < Scripts.size(); ++s)
    for (std::size_t d = 0; d < Scripts[s]->DataSets.size(); ++d)
      if (!plan.maps[s][d].empty())
        Scripts[s]->DataSets[d]->CurrentMap = static_cast<std::int32_t>(plan.maps[s][d].back().map);
  return plan.kept;
}

namespace {

TProject* ProjectOf(const TData& data) { return data.Script != nullptr ? data.Script->Project : nullptr; }

// Stages the data set's table under a name of the current directory that
// no other file claims, and names the table so while the texts naming it
// are made.
void StageTable(TSaveTransaction& save, TData& data, UniqueNames& names, SaveNames& swap,
                const std::function<bool(const std::string&)>& foreign) {
  if (data.Table == nullptr) return;
  const std::string file = TableFileName(names, *data.Table, foreign);
  swap.Swap(data.Table->Name, file);
  save.Stage(file, TableFileText(*data.Table));
}

void OwnAll(TProject* project, const std::vector<std::string>& files) {
  if (project == nullptr) return;
  for (const std::string& file : files) project->Own(file);
}

}  // namespace

void SaveDataSetFiles(TData& data, const std::string& fileName) {
  const std::string dataFile = FileNameWithoutExt(fileName) + ".tvd";
  TSaveTransaction save(dataFile);
  TProject* project = ProjectOf(data);
  UniqueNames names;
  names.Reserve(dataFile);
  {
    SaveNames swap;
    StageTable(save, data, names, swap, ForeignFiles(project));
    save.Stage(dataFile, data.FileText());
  }
  const std::vector<std::string> written = save.Paths();
  save.Commit();
  OwnAll(project, written);
}

void SaveMapFiles(TData& data, const std::string& fileName) {
  if (data.CurrentMap < 0 || data.CurrentMap >= data.MapCount()) return;
  const TMap& map = *data.Maps[static_cast<std::size_t>(data.CurrentMap)];
  if (IsBeingFitted(map)) throw TessavoError("The map " + map.Name + " is being fitted; stop it before saving it.");
  const std::string mapFile = MapFileName(fileName);
  TSaveTransaction save(mapFile);
  TProject* project = ProjectOf(data);
  const auto foreign = ForeignFiles(project);
  UniqueNames names;
  names.Reserve(mapFile);
  {
    // The map file names its data file and table; both are written with it.
    SaveNames swap;
    swap.Swap(data.Name, DataFileBase(names, data, foreign));
    StageTable(save, data, names, swap, foreign);
    save.Stage(data.Name + ".tvd", data.FileText());
    save.Stage(mapFile, MapFileText(data, map));
  }
  const std::vector<std::string> written = save.Paths();
  save.Commit();
  OwnAll(project, written);
}

bool TProject::LoadFromFile(const std::string& fileName, TProjectLoadHooks* hooks, std::string* error,
                            std::string* unread) {
  if (unread) unread->clear();
  const std::size_t before = Scripts.size();
  const std::string oldName = Name, oldFullName = FullName;
  const std::int32_t oldCurrent = CurrentScript;
  const std::set<std::string> oldOwn = OwnFiles;
  try {
    const fs::path target(fileName);
    // A save that was killed or failed half-way is finished (or undone)
    // before anything is read, and no save replaces the files while they
    // are read.
    TSaveFolderLock lock(fileName, 10);
    std::string text = ReadTextFile(fileName);
    std::error_code ec;
    const fs::path full = fs::absolute(target, ec);
    FolderScope here(target.parent_path());
    // The folders the project's files live in besides its own (companions
    // linked into a sub-folder) are recovered too, each before the first
    // of its files is read; journals that name the project's files and
    // were not carried out are said.
    std::vector<std::string> read{fileName};
    ProjectReader reader(*this, hooks, [&](const std::string& file) {
      lock.CompleteSavesBeside({file});
      std::error_code absent;
      read.push_back(fs::absolute(file, absent).lexically_normal().string());
    });
    reader.Read(std::move(text));
    FullName = ec ? fileName : full.lexically_normal().string();
    Own(FullName);
    read[0] = FullName;
    if (unread && !reader.Unread().empty()) *unread = UnreadMessage(fileName, reader.Unread());
    if (const std::string notice = lock.Notice(read); unread && !notice.empty())
      *unread += (unread->empty() ? "" : " ") + notice;
    return true;
  } catch (const std::exception& e) {
    while (Scripts.size() > before) DeleteScript(static_cast<int>(Scripts.size()) - 1);
    Name = oldName;
    FullName = oldFullName;
    CurrentScript = oldCurrent;
    OwnFiles = oldOwn;
    GetCurrentObjects();
    if (error) *error = e.what();
    return false;
  }
}

TNamedFilesRead::TNamedFilesRead(const std::string& file, TKind kind)
    : lock_(std::make_unique<TSaveFolderLock>(file, 10)), files_{file} {
  // The chosen file's folder is recovered: what it names is as its save
  // left it.
  std::vector<std::string> named;
  if (kind == DataFile) {
    data_ = file;
    if (const std::string table = HeadSectionLine(file, "TABLENAME"); !table.empty()) {
      std::error_code ec;
      const fs::path full = fs::absolute(fs::path(file), ec);
      table_ = (ec ? fs::path(file) : full).parent_path().string() + "/" + table;
      named.push_back(table_);
    }
  } else {
    data_ = HeadSectionLine(file, "DATAFILENAME");
    table_ = HeadSectionLine(file, "TABLENAME");
    if (!data_.empty()) named.push_back(FileNameWithoutExt(data_) + ".tvd");
    if (!table_.empty()) named.push_back(table_);
  }
  lock_->CompleteSavesBeside(named);
  files_.insert(files_.end(), named.begin(), named.end());
}

TNamedFilesRead::~TNamedFilesRead() = default;

std::string TNamedFilesRead::Notice() const { return lock_->Notice(files_); }

}  // namespace tessavo
