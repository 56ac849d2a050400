// Project and file commands: new, open, save and close a project; add and
// delete scripts; load and delete tables; load, create and delete data sets;
// add, delete, load and save maps; save data sets; the additional objects
// and the colour-and-size sets of a data set. Every command keeps the object
// tree and the object panels in step with the model.
//
// The load commands change the model first and the tree only when every
// file has been read: a load that fails takes back what it added (project,
// script, table, data set, map) and its reason goes to the status bar, so
// the tree and the panels stay as they were.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QStatusBar>
#include <array>
#include <string>
#include <utility>

#include "controls/echecklistbox.h"
#include "core/files/mapfile.h"
#include "core/files/projectfile.h"
#include "core/io/table.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "core/scene/scene.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/questions.h"
#include "workspace/workerstop.h"

namespace tessavo {

namespace {

// Principal components a fresh map gets for its first views.
constexpr int kFreshMapComponents = 3;

struct TDialogSettings {
  const char* openFilter;
  const char* saveExt;
  const char* saveFilter;
};

// Filters and default extensions by kind: project, script, data set, table,
// map.
constexpr std::array<TDialogSettings, 5> kDialogs = {{
    {"Tessavo Project (*.tvp)|*.tvp", ".tvp", "Tessavo Project(*.tvp)|*.tvp"},
    {"Tessavo Script (*.tvs)|*.tvs", ".tvs", "Tessavo Script(*.tvs)|*.tvs"},
    {"Tessavo Data (*.tvd)|*.tvd", ".tvd", "Tessavo Data (*.tvd)|*.tvd"},
    {"Data Files(*.dat)|*.dat|Structured Data Files(*.tvt)|*.tvt|Paradox table (*.db);DBase table (*.dbf)|*.db;*.dbf|All Files|*.*",
     ".tvt",
     "Tessavo Table Files(*.tvt)|*.tvt|Paradox table (*.db);|*.db;|DBase table (*.dbf)|*.dbf|Data Files(*.dat)|*.dat"},
    {"Tessavo Map (*.tvm)|*.tvm", ".tvm", "Tessavo Map (*.tvm)|*.tvm"},
}};
// The table files of the program are offered first when a table is opened.
constexpr int kTableFileFilter = 2;

std::string S(const QString& s) { return s.toStdString(); }

// The chosen file's name without its directory, with and without extension.
std::string FileName(const QString& path) { return S(QFileInfo(path).fileName()); }
std::string BaseName(const QString& path) { return FileNameWithoutExt(S(path)); }

// Source kind of a table file by its extension: plain data files (.dat),
// table files (.tvt), everything else a database table.
int TableSourceKind(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toUpper();
  return ext == "DAT" ? tkDataFile : ext == "TVT" ? tkTableFile : tkDatabase;
}

// A proposed name that keeps only the folder of the last file chosen, so a
// dialog of one kind never proposes the file of another.
QString FolderOf(const QString& file) { return file.isEmpty() ? file : QFileInfo(file).absolutePath() + "/"; }

// After a save: what the files left out of the data sets, and the files of
// others kept in the folder, in the status bar (nothing when there is none).
void SayWhatWasNotSaved(const std::string& message) {
  if (!message.empty()) ReportCommandError(QString::fromStdString(message));
}

void Render(TMap* map) {
  if (map != nullptr && map->VisMap) map->VisMap->Render();
}

// The place a load command adds to: the open project (or a new one, adopted
// only when the load succeeds) and its current script (or a new one). Until
// Commit, the destructor takes back every script, table, data set and map
// added through it and puts back the current indices, the flags and point
// marks of a table that a data file was read onto.
class TLoadTarget {
public:
  explicit TLoadTarget(const std::string& scriptName) {
    project_ = Project;
    if (project_ == nullptr) {
      fresh_ = std::make_unique<TProject>();
      project_ = fresh_.get();
    }
    oldScript_ = project_->CurrentScript;
    script_ = project_->CurrentScriptObject();
    if (script_ == nullptr) {
      script_ = &project_->AddScript(scriptName);
      newScript_ = true;
    }
    tables_ = script_->TableCount();
    data_ = script_->DataCount();
    oldTable_ = script_->CurrentTable;
    oldData_ = script_->CurrentData;
  }
  ~TLoadTarget() {
    if (committed_) return;
    while (script_->DataCount() > data_) script_->DeleteData(script_->DataCount() - 1);
    if (kept_ != nullptr) {
      const int t = script_->IndexOfTable(kept_);
      kept_->Marks = std::move(keptMarks_);
      const std::array<TArray2B*, 5> lists = FlagLists();
      for (std::size_t i = 0; i < keptFlags_.size(); ++i)
        if (t >= 0 && static_cast<std::size_t>(t) < lists[i]->size()) (*lists[i])[static_cast<std::size_t>(t)] = keptFlags_[i];
    }
    while (script_->TableCount() > tables_) script_->DeleteTable(script_->TableCount() - 1);
    script_->CurrentTable = oldTable_;
    script_->CurrentData = oldData_;
    if (newScript_) project_->DeleteScript(project_->ScriptCount() - 1);
    project_->CurrentScript = oldScript_;
    GetCurrentObjects();
  }
  TLoadTarget(const TLoadTarget&) = delete;
  TLoadTarget& operator=(const TLoadTarget&) = delete;

  TScript& Script() { return *script_; }
  bool NewProject() const { return fresh_ != nullptr; }
  bool NewScript() const { return newScript_; }
  bool TableAdded() const { return script_->TableCount() > tables_; }

  // Keeps what reading a data file onto table T of the script may change.
  void KeepTable(int t) {
    kept_ = script_->Tables[static_cast<std::size_t>(t)].get();
    keptMarks_ = kept_->Marks;
    for (TArray2B* list : FlagLists())
      keptFlags_.push_back(static_cast<std::size_t>(t) < list->size() ? (*list)[static_cast<std::size_t>(t)] : TArray1B());
  }

  // Keeps what was added; the new project, when the load made one, for the
  // window to adopt.
  std::unique_ptr<TProject> Commit() {
    committed_ = true;
    return std::move(fresh_);
  }

private:
  std::array<TArray2B*, 5> FlagLists() {
    return {&script_->UseFlags, &script_->LogFlags, &script_->HypTanFlags, &script_->UnitIntFlags, &script_->SigFlags};
  }

  std::unique_ptr<TProject> fresh_;
  TProject* project_ = nullptr;
  TScript* script_ = nullptr;
  bool newScript_ = false;
  bool committed_ = false;
  int tables_ = 0, data_ = 0;
  std::int32_t oldScript_ = -1, oldTable_ = 0, oldData_ = -1;
  TEDataSet* kept_ = nullptr;
  TArray2I keptMarks_;
  std::vector<TArray1B> keptFlags_;
};

// Reads a data file into a data set just added; refuses one without records.
void LoadDataFile(TData& d, const std::string& fileName) {
  std::string why;
  if (!d.LoadFromFile(fileName, &why)) throw TessavoError("The data file " + fileName + " cannot be loaded: " + why);
  if (d.RecordCount < 1) throw TessavoError("The data file " + fileName + " holds no record.");
}

// The main window's part of reading a project: handlers and drawing boxes of
// every map read.
class TWindowLoadHooks : public TProjectLoadHooks {
public:
  explicit TWindowLoadHooks(TfrmMainWnd& w) : w_(w) {}
  void AttachMapHandlers(TMap& map) override { w_.AttachMapHandlers(map); }
  void EnableSB(int kind, bool enabled) override { w_.EnableSB(kind, enabled); }

private:
  TfrmMainWnd& w_;
};

// Counts the cells of a new data set that are not numbers.
class TCountingReport : public TBuildReport {
public:
  void CellNotConverted(int row, int field) override {
    if (Count++ == 0) {
      FirstRow = row;
      FirstField = field;
    }
  }
  int Count = 0, FirstRow = 0, FirstField = 0;
};

}  // namespace

void TfrmMainWnd::ConnectProjectCommands() {
  Ui::frmMainWnd& f = *ui_;
  auto button = [this](QAbstractButton* b, void (TfrmMainWnd::*handler)()) {
    connect(b, &QAbstractButton::clicked, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  auto saving = [this](QAction* a, bool (TfrmMainWnd::*handler)()) {
    connect(a, &QAction::triggered, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  Bind(f.tbbNew, &TfrmMainWnd::NewProject);
  Bind(f.miNew, &TfrmMainWnd::NewProject);
  Bind(f.tbbOpen, &TfrmMainWnd::OpenProject);
  Bind(f.miOpen, &TfrmMainWnd::OpenProject);
  saving(f.tbbSave, &TfrmMainWnd::SaveProject);
  saving(f.miSave, &TfrmMainWnd::SaveProject);
  saving(f.miSaveAs, &TfrmMainWnd::SaveProjectAs);
  Bind(f.miClose, &TfrmMainWnd::CloseProject);
  button(f.sbAddScript, &TfrmMainWnd::sbAddScriptClick);
  Bind(f.miScriptAdd, &TfrmMainWnd::sbAddScriptClick);
  button(f.sbDelScript, &TfrmMainWnd::sbDelScriptClick);
  Bind(f.miScriptDelete, &TfrmMainWnd::sbDelScriptClick);
  button(f.sbAddTable, &TfrmMainWnd::sbAddTableClick);
  Bind(f.tbbAddTable, &TfrmMainWnd::sbAddTableClick);
  Bind(f.miLoadTable, &TfrmMainWnd::sbAddTableClick);
  Bind(f.miAddTable, &TfrmMainWnd::sbAddTableClick);
  button(f.sbDelTable, &TfrmMainWnd::sbDelTableClick);
  Bind(f.tbbOpenData, &TfrmMainWnd::tbbOpenDataClick);
  Bind(f.miLoadDataset, &TfrmMainWnd::tbbOpenDataClick);
  Bind(f.miLoadData, &TfrmMainWnd::tbbOpenDataClick);
  Bind(f.tbbOpenMap, &TfrmMainWnd::tbbOpenMapClick);
  Bind(f.miLoadMap, &TfrmMainWnd::tbbOpenMapClick);
  Bind(f.miMapLoad, &TfrmMainWnd::tbbOpenMapClick);
  button(f.sbAcceptData, &TfrmMainWnd::sbAcceptDataClick);
  Bind(f.miCreateDataset, &TfrmMainWnd::sbAcceptDataClick);
  button(f.sbmDelData, &TfrmMainWnd::sbmDelDataClick);
  button(f.sbmAddMap, &TfrmMainWnd::sbmAddMapClick);
  button(f.sbmDelMap, &TfrmMainWnd::sbmDelMapClick);
  Bind(f.N46, &TfrmMainWnd::N46Click);
  Bind(f.N50, &TfrmMainWnd::N50Click);
  button(f.sbsAdd, &TfrmMainWnd::sbsAddClick);
  Bind(f.Loadobjects1, &TfrmMainWnd::Loadobjects1Click);
  button(f.sbsDelete, &TfrmMainWnd::sbsDeleteClick);
  button(f.SpeedButton1, &TfrmMainWnd::SpeedButton1Click);
  connect(f.cbAdditionalObjects, &TECheckListBox::clickCheck, this,
          [this] { RunCommand([&] { cbAdditionalObjectsClickCheck(); }); });
  button(f.sbRememberSel, &TfrmMainWnd::RememberColorandSizes1Click);
  Bind(f.RememberColorandSizes1, &TfrmMainWnd::RememberColorandSizes1Click);
  connect(f.cbSelections, &QListWidget::itemClicked, this, [this] { RunCommand([&] { cbSelectionsClick(); }); });
  BindKeyboardChoice(this, f.cbSelections, &TfrmMainWnd::cbSelectionsClick);
  button(f.sbSaveSel, &TfrmMainWnd::sbSaveSelClick);
  button(f.sbLoadSelFromFile, &TfrmMainWnd::sbLoadSelFromFileClick);
}

// ---- dialogs ----

bool TfrmMainWnd::OpenDialog(int kind) {
  kind &= 0x7F;
  if (kind >= static_cast<int>(kDialogs.size())) return false;
  dlgOpen.Filter = QString::fromUtf8(kDialogs[static_cast<std::size_t>(kind)].openFilter);
  dlgOpen.FilterIndex = kind == 3 ? kTableFileFilter : 1;
  dlgOpen.DefaultExt.clear();
  dlgOpen.FileName = FolderOf(dlgOpen.FileName);
  return dlgOpen.Execute(this);
}

bool TfrmMainWnd::SaveDialog(int kind) {
  kind &= 0x7F;
  if (kind >= static_cast<int>(kDialogs.size())) return false;
  const TDialogSettings& d = kDialogs[static_cast<std::size_t>(kind)];
  dlgSave.DefaultExt = QString::fromUtf8(d.saveExt);
  dlgSave.Filter = QString::fromUtf8(d.saveFilter);
  dlgSave.FilterIndex = 1;
  dlgSave.FileName = FolderOf(dlgSave.FileName);
  // A data set is offered under its own name.
  if (kind == 2 && CurDataset != nullptr) dlgSave.FileName += QString::fromStdString(CurDataset->Name);
  // The data and map files are written in the chosen folder under the
  // chosen name's base with their own extension, whatever was typed.
  dlgSave.Writes = nullptr;
  if (kind == 2 || kind == 4)
    dlgSave.Writes = [kind](const QString& chosen) {
      const std::string base = kind == 2 ? FileNameWithoutExt(S(chosen)) + ".tvd" : MapFileName(S(chosen));
      return QStringList{QFileInfo(chosen).absolutePath() + "/" + QString::fromStdString(base)};
    };
  return dlgSave.Execute(this);
}

bool TfrmMainWnd::OpenDialogOrRefreshMenus(int kind) {
  if (OpenDialog(kind)) return true;
  UpdateMenus();
  return false;
}

// ---- the project ----

void TfrmMainWnd::AdoptProject(std::unique_ptr<TProject> p) {
  StopAndWait(Project);
  delete Project;
  Project = p.release();
  GetCurrentObjects();
  SetObjPanel(1);
  ResetToolWindows();
  ToolWindowsFollow();
}

void TfrmMainWnd::ShowLoaded(std::unique_ptr<TProject> fresh, bool newScript, bool tableAdded, TMap* map) {
  const bool adopted = fresh != nullptr;
  if (adopted) AdoptProject(std::move(fresh));
  if (newScript) {
    Add(1);
    // The scripts panel of an adopted project listed the script already.
    if (adopted) UpdateSB(1);
  }
  GetCurrentObjects();
  if (tableAdded) {
    Add(3);
    UpdateSB(2);
  }
  if (map == nullptr) return;
  Add(2);
  Add(4);
  Add(5);
  ShowAddedMap(*map);
  UpdateMenus();
}

bool TfrmMainWnd::SaveChangesFirst(const QString& question) {
  if (Project == nullptr) return true;
  switch (AskYesNoCancel(question, this)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::No:
      return true;
    case TAnswer::Yes:
      // The project is about to go: its fits end before it is written.
      StopAndWait(Project);
      return SaveProject();
  }
  return false;
}

void TfrmMainWnd::NewProject() {
  if (Project != nullptr) {
    if (!SaveChangesFirst(QStringLiteral("Save changes in the project?"))) return;
    Del(0, 0);
    UpdateSBs();
  }
  Add(0);
}

void TfrmMainWnd::CloseProject() {
  if (Project == nullptr) return;
  if (!SaveChangesFirst(QStringLiteral("Save changes in the project?"))) return;
  Del(0, 0);
}

void TfrmMainWnd::OpenProject() {
  if (!OpenDialog(0)) return;
  const std::string file = S(dlgOpen.FileName);
  if (!SaveChangesFirst(QStringLiteral("Save chenges in the project?"))) return;
  // The file is read into a project of its own, the open one standing
  // aside: a file that does not read leaves the open project as it was.
  StopAndWait(Project);
  auto fresh = std::make_unique<TProject>();
  TWindowLoadHooks hooks(*this);
  std::string why, unread;
  bool read = false;
  RunFileCommand(false, dlgOpen.FileName, [&] {
    TProject* open = Project;
    Project = fresh.get();
    struct TPutBack {
      TProject* open;
      ~TPutBack() {
        Project = open;
        GetCurrentObjects();
      }
    } putBack{open};
    read = fresh->LoadFromFile(file, &hooks, &why, &unread);
    if (!read) throw TessavoError("The project " + file + " cannot be opened: " + why);
  });
  if (Project != nullptr) Del(0, 0);
  AdoptProject(std::move(fresh));
  BuildObjectTree();
  GetCurrentObjects();
  UpdateSBs();
  UpdateMenus();
  RefreshMapWindow();
  ToolWindowsFollow();
  // The data sets and maps left out, named with their files, in one message.
  if (!unread.empty()) ReportCommandError(QString::fromStdString(unread));
}

bool TfrmMainWnd::SaveProject() {
  if (Project == nullptr) return false;
  if (Project->Name.empty()) return SaveProjectAs();
  const std::string file = ProjectSaveName(*Project);
  std::vector<TKeptFile> kept;
  RunFileCommand(true, QString::fromStdString(file), [&] { kept = Project->SaveToFile(file); });
  SayWhatWasNotSaved(SaveMessage(*Project, kept));
  return true;
}

bool TfrmMainWnd::SaveProjectAs() {
  if (Project == nullptr || !SaveDialog(0)) return false;
  const std::string file = S(dlgSave.FileName);
  const std::string oldName = Project->Name, oldFullName = Project->FullName;
  Project->Name = BaseName(dlgSave.FileName);
  Project->FullName = file;
  std::vector<TKeptFile> kept;
  try {
    RunFileCommand(true, dlgSave.FileName, [&] { kept = Project->SaveToFile(file); });
  } catch (...) {
    // A project that was not written keeps the file it had.
    Project->Name = oldName;
    Project->FullName = oldFullName;
    throw;
  }
  SayWhatWasNotSaved(SaveMessage(*Project, kept));
  return true;
}

// ---- scripts ----

void TfrmMainWnd::sbAddScriptClick() {
  if (Project == nullptr) return;
  Project->AddScript("Script" + std::to_string(Project->ScriptCount() + 1));
  Add(1);
  UpdateMenus();
  TDMClick(1, Project->CurrentScript);
}

void TfrmMainWnd::sbDelScriptClick() { Del(1, ui_->clbProject->ItemIndex()); }

// ---- tables ----

void TfrmMainWnd::sbAddTableClick() {
  if (!OpenDialog(3)) return;
  const QString file = dlgOpen.FileName;
  GetCurrentObjects();
  TLoadTarget target(BaseName(file));
  RunFileCommand(false, file, [&] { target.Script().AddTable(S(file), TableSourceKind(file)); });
  ShowLoaded(target.Commit(), target.NewScript(), true, nullptr);
}

void TfrmMainWnd::sbDelTableClick() { Del(3, ui_->lbTable->currentRow()); }

// ---- data sets ----

void TfrmMainWnd::tbbOpenDataClick() {
  if (!OpenDialogOrRefreshMenus(2)) return;
  const QString file = dlgOpen.FileName;
  GetCurrentObjects();
  TLoadTarget target(FileName(file));
  TScript& s = target.Script();
  TData* data = nullptr;
  std::string tableFile, notice;
  RunFileCommand(false, file, [&] {
    // A save of these files that was cut short is finished first, and none
    // replaces them while they are read.
    const TNamedFilesRead read(S(file), TNamedFilesRead::DataFile);
    // The table stands beside the data file.
    tableFile = read.Table();
    if (tableFile.empty()) throw TessavoError("The data file " + S(file) + " names no table.");
    s.AddTable(tableFile, tkTableFile);
    data = &s.AddData(BaseName(file));
    LoadDataFile(*data, S(file));
    notice = read.Notice();
  });
  TData& d = *data;
  TMap& m = d.AddMap(d.Name);
  if (m.LayerCount() == 0) m.AddLayer(kLayerDatasets);
  PrincipalComponents(d.Values, m.Components, m.Mean, kFreshMapComponents, d.Weights);
  ShowLoaded(target.Commit(), target.NewScript(), true, &m);
  // The data file and its table are the project's own from now on: saves
  // may write them again.
  for (const std::string& own : {S(file), tableFile}) Project->Own(own);
  // A journal left as it is may have left them mixed.
  if (!notice.empty()) ReportCommandError(QString::fromStdString(notice));
}

void TfrmMainWnd::sbAcceptDataClick() {
  GetCurrentObjects();
  if (CurScript == nullptr || CurTable == nullptr) return;
  TScript& s = *CurScript;
  const std::string name = "Datasets" + std::to_string(Project->CurrentScript) + std::to_string(s.DataCount() + 1);
  TData& d = s.AddData(name);
  d.ExcludeGaps = ui_->cbIncGaps->isChecked() ? 1 : 0;
  TCountingReport report;
  bool built = false;
  try {
    built = d.BuildFromTable(&report);
    if (built) d.Normalize();
  } catch (...) {
    s.DeleteData(s.CurrentData);
    throw;
  }
  if (!built) {
    s.DeleteData(s.CurrentData);
    GetCurrentObjects();
    UpdateMenus();
    throw TessavoError("No data set was created: tick at least one numeric field of table " + CurTable->Name +
                       " that has records to take.");
  }
  Add(2);
  UpdateMenus();
  if (report.Count > 0)
    IgnoreException(QString("%1 cells are not numbers (the first in row %2, field %3): those records keep 0 from there on.")
                        .arg(report.Count)
                        .arg(report.FirstRow + 1)
                        .arg(QString::fromStdString(CurTable->FieldNames[static_cast<std::size_t>(report.FirstField)])));
}

void TfrmMainWnd::sbmDelDataClick() { Del(2, ui_->clbData->ItemIndex()); }

void TfrmMainWnd::N46Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  TData& d = *CurDataset;
  if (!SaveDialog(2)) return;
  // The data file names its own table, which is saved beside it, both as one.
  RunFileCommand(true, dlgSave.FileName, [&] { SaveDataSetFiles(d, S(dlgSave.FileName)); });
  SayWhatWasNotSaved(NotSavedMessage({&d}));
}

// ---- maps ----

void TfrmMainWnd::ShowAddedMap(TMap& m) {
  AttachMapHandlers(m);
  m.RecreateView();
  UpdateSB(5);
  EnableSB(0, false);
  m.Update();
  Render(&m);
}

void TfrmMainWnd::sbmAddMapClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  TData& d = *CurDataset;
  const std::string name = "Map" + std::to_string(Project->CurrentScript) + std::to_string(CurScript->CurrentData) +
                           std::to_string(d.MapCount() + 1);
  TMap& m = d.AddMap(name);
  Add(4);
  GetCurrentObjects();
  if (m.LayerCount() == 0) m.AddLayer(kLayerDatasets);
  Add(5);
  PrincipalComponents(d.Values, m.Components, m.Mean, kFreshMapComponents, d.Weights);
  ShowAddedMap(m);
  UpdateMenus();
}

void TfrmMainWnd::sbmDelMapClick() { Del(4, ui_->clbMaps->ItemIndex()); }

void TfrmMainWnd::tbbOpenMapClick() {
  if (!OpenDialogOrRefreshMenus(4)) return;
  const QString file = dlgOpen.FileName;
  RunFileCommand(false, file, [&] { OpenMapFile(file); });
}

void TfrmMainWnd::OpenMapFile(const QString& file) {
  // A save of these files that was cut short is finished first, and none
  // replaces them while they are read.
  const TNamedFilesRead read(S(file), TNamedFilesRead::MapFile);
  const std::string dataFile = read.Data();
  const std::string table = read.Table();
  if (dataFile.empty()) throw TessavoError("The map file " + S(file) + " names no data set.");
  GetCurrentObjects();
  TLoadTarget target(FileName(file));
  TScript& s = target.Script();
  // The map comes with a data set of its own, on the table it names: the
  // current table when it is that one, a table of that name of the script,
  // or the table file read from the map file's folder.
  int t = -1;
  bool tableRead = false;
  if (CurTable != nullptr && CurTable->Name == table && &s == CurScript) t = s.CurrentTable;
  for (int i = 0; t < 0 && i < s.TableCount(); ++i)
    if (s.Tables[static_cast<std::size_t>(i)]->Name == table) t = i;
  if (t >= 0) {
    target.KeepTable(t);
    s.CurrentTable = t;
  } else {
    s.AddTable(table, tkTableFile);
    tableRead = true;
  }
  TData& d = s.AddData(FileName(file));
  LoadDataFile(d, dataFile);
  TMap& m = d.AddMap(FileName(file));
  std::string why;
  if (!d.LoadMap(S(file), &why)) throw TessavoError("The map file " + S(file) + " cannot be loaded: " + why);
  // Reading the files names the data set and the map after them; both
  // carry the map file's name.
  d.Name = m.Name = FileName(file);
  if (m.LayerCount() == 0)
    for (const char* layer : {kLayerDatasets, kLayerNet, kLayerColorings, kLayerObjects}) m.AddLayer(layer);
  const bool tableAdded = target.TableAdded();
  ShowLoaded(target.Commit(), target.NewScript(), tableAdded, &m);
  // The files read are the project's own from now on.
  Project->Own(S(file));
  Project->Own(FileNameWithoutExt(dataFile) + ".tvd");
  if (tableRead) Project->Own(table);
  // A journal left as it is may have left them mixed.
  if (const std::string notice = read.Notice(); !notice.empty()) ReportCommandError(QString::fromStdString(notice));
}

void TfrmMainWnd::N50Click() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  TData& d = *CurDataset;
  TMap& m = *CurMap;
  if (!SaveDialog(4)) return;
  if (IsBeingFitted(m) || m.Stop == 0)
    throw TessavoError("The map " + m.Name + " is being fitted; stop it before saving it.");
  // With the data file and the table it names, so that it loads on its own.
  RunFileCommand(true, dlgSave.FileName, [&] { SaveMapFiles(d, S(dlgSave.FileName)); });
  SayWhatWasNotSaved(NotSavedMessage({&d}));
}

// ---- additional objects ----

namespace {
// The current data set, or a failure saying that the command needs one.
TData& NeedDataset() {
  GetCurrentObjects();
  if (CurDataset == nullptr) throw TessavoError("Select a data set first.");
  return *CurDataset;
}

void RedrawObjects() {
  if (CurMap == nullptr) return;
  CurMap->UpdateObjects();
  Render(CurMap);
}
}  // namespace

void TfrmMainWnd::sbsAddClick() {
  TData& d = NeedDataset();
  dlgOpen.Filter = QStringLiteral("*.tvo");
  dlgOpen.FilterIndex = 1;
  dlgOpen.DefaultExt.clear();
  if (!dlgOpen.Execute(this)) return;
  RunFileCommand(false, dlgOpen.FileName, [&] { d.LoadObjects(S(dlgOpen.FileName)); });
  UpdateSB(9);
  RedrawObjects();
}

void TfrmMainWnd::Loadobjects1Click() { sbsAddClick(); }

void TfrmMainWnd::sbsDeleteClick() {
  TData& d = NeedDataset();
  dlgSave.Filter = QStringLiteral("*.tvo");
  dlgSave.FilterIndex = 1;
  dlgSave.DefaultExt = QStringLiteral("tvo");
  dlgSave.Writes = nullptr;
  if (!dlgSave.Execute(this)) return;
  d.SaveObjects(S(dlgSave.FileName));
}

void TfrmMainWnd::SpeedButton1Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr || CurMap == nullptr) return;
  CurDataset->ClearObjects();
  RedrawObjects();
  UpdateSB(9);
}

void TfrmMainWnd::cbAdditionalObjectsClickCheck() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  TECheckListBox* list = ui_->cbAdditionalObjects;
  const auto& objects = CurDataset->Objects;
  for (int i = 0; i < list->Count() && i < static_cast<int>(objects.size()); ++i)
    objects[static_cast<std::size_t>(i)]->Visible = list->Checked(i) ? 1 : 0;
  RedrawObjects();
}

// ---- colour-and-size sets ----

void TfrmMainWnd::RememberColorandSizes1Click() {
  NeedDataset().RememberColorsAndSizes();
  UpdateSB(9);
}

void TfrmMainWnd::cbSelectionsClick() {
  TData& d = NeedDataset();
  const int i = ui_->cbSelections->currentRow();
  if (i < 0) return;
  d.RestoreColorsAndSizes(i);
  if (CurMap != nullptr) {
    CurMap->UpdatePoints();
    Render(CurMap);
  }
  // The table window shows the rows' colours too.
  RefreshTableWindow(0);
}

void TfrmMainWnd::sbSaveSelClick() {
  TData& d = NeedDataset();
  dlgSave.Filter = QStringLiteral("*.tvc");
  dlgSave.FilterIndex = 1;
  dlgSave.DefaultExt = QStringLiteral("tvc");
  dlgSave.Writes = nullptr;
  if (!dlgSave.Execute(this)) return;
  RunFileCommand(true, dlgSave.FileName, [&] { d.SaveColorsAndSizes(S(dlgSave.FileName)); });
}

void TfrmMainWnd::sbLoadSelFromFileClick() {
  TData& d = NeedDataset();
  dlgOpen.Filter = QStringLiteral("*.tvc");
  dlgOpen.FilterIndex = 1;
  dlgOpen.DefaultExt.clear();
  if (!dlgOpen.Execute(this)) return;
  RunFileCommand(false, dlgOpen.FileName, [&] { d.LoadColorsAndSizes(S(dlgOpen.FileName)); });
  UpdateSB(9);
}

}  // namespace tessavo
