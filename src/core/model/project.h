// Projects and scripts: the two top levels of the object tree.
//
// A project owns its scripts; a script owns its tables (TEDataSet) and the
// data sets built from them (TData), and keeps per table and table field the
// use flag and the four normalisation flags from which data sets are built.
// Both keep a current index that the user interface writes and the context
// reads; the add and delete operations keep counts, lists and current indices
// consistent (the counts are the list lengths).
//
// Ownership: children are held by unique_ptr and never move in memory, so a
// data set's Table pointer stays valid while tables before it are deleted. A
// table that a data set is built on cannot be deleted: DeleteTable throws
// TessavoError and changes nothing until those data sets are gone. A script
// frees its data sets (and their maps) before its tables.
//
// Threading: main thread only. Errors: loading a table throws TessavoError
// and leaves the script unchanged; delete operations on an index outside the
// list do nothing and answer false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/io/presets.h"
#include "core/model/dataset.h"
#include "core/serial.h"
#include "core/io/table.h"

namespace tessavo {

class TProject;
class TProjectLoadHooks;
class TMainThreadDispatcher;
class TMap;

class TScript : public TSerialObject {
public:
  TScript() = default;
  ~TScript();
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  std::int32_t CurrentTable = 0;  // index of the current table
  std::int32_t CurrentData = -1;  // index of the current data set
  std::vector<std::unique_ptr<TData>> DataSets;  // owned
  std::vector<std::unique_ptr<TEDataSet>> Tables;  // owned
  std::string Name;
  TProject* Project = nullptr;  // the owner
  // [table][table field]: the field is used by data sets, and the logarithm,
  // hyperbolic tangent, (-1;1) scaling and standard deviation steps that a
  // new data set copies. Entry t has one flag per field of table t.
  TArray2B UseFlags, LogFlags, HypTanFlags, UnitIntFlags, SigFlags;

  // ---- automatic map creation (maps/automap.h, maps/automap.cpp) ----
  // A script carries out one preset schedule at a time on one of its data
  // sets; the fields below are its state and stay readable while it runs.
  using TScriptEvent = std::function<void(TScript&)>;
  // Each is called with the script, in the main thread, only when assigned:
  // OnEpoch before each epoch's run, OnIteration after each fitting
  // iteration and after each grid step, OnExtrapolation and OnInterpolation
  // before each grid step, OnFinish once at the end, however the run ended.
  TScriptEvent OnFinish, OnIteration, OnExtrapolation, OnInterpolation, OnEpoch;
  TEDataSet* RunTable = nullptr;  // table of the data set being mapped
  double InitialEnergy = 0;       // energy of the freshly initialised map
  std::int32_t Epoch = 0;         // index of the current epoch
  std::int32_t RunMapIndex = -1;  // index of the map in its data set; -1 when idle
  TMap* RunMap = nullptr;         // the map being built; nullptr when idle
  TData* RunData = nullptr;       // its data set; nullptr when idle
  TMapCreationAlg RunPreset;      // the copy of the preset being carried out
  // How the last run ended: stopped by StopRun, or failed (the reason; empty
  // after a normal end or a stop). Readable in OnFinish.
  bool RunStopped = false;
  std::string RunFailure;

  // Prepares the map and starts the schedule of Preset on Data (automap.h);
  // nullptr when the user cancelled the component count.
  TMap* RunAlgorithm(TData& Data, const TMapCreationAlg& Preset, bool& NewMap, TMainThreadDispatcher& Dispatcher);
  // Ends the running schedule: the fit in progress stops after its current
  // iteration and nothing follows it but OnFinish. Nothing when idle.
  void StopRun();
  bool IsRunning() const { return RunMap != nullptr; }

  int DataCount() const { return static_cast<int>(DataSets.size()); }
  int TableCount() const { return static_cast<int>(Tables.size()); }

  // Loads a table from the file (source kinds of TEDataSet::LoadFromFile) and
  // appends it as the current table with all its flags false. When the load
  // fails the error passes on and the script is unchanged.
  TEDataSet& AddTable(const std::string& fileName, int kind);
  // Appends a table that is already in memory, as above.
  TEDataSet& AddTable(std::unique_ptr<TEDataSet> table);

  // Appends an empty data set named Name as the current data set, built on
  // the current table (none when the script has no table) with one false use
  // flag per field of that table.
  TData& AddData(const std::string& name);

  // Frees table Index with its five flag entries; the current table moves to
  // the last table when it lies past it (-1 when none is left). Throws
  // TessavoError, changing nothing, while a data set is built on the table.
  bool DeleteTable(int index);
  // Frees data set Index (with its maps); the current data set index as for
  // tables.
  bool DeleteData(int index);

  // Index of Table in Tables, or -1.
  int IndexOfTable(const TEDataSet* table) const;
  // Indices of the data sets built on table Index.
  std::vector<int> DataSetsOfTable(int index) const;

  // The current table or data set, or nullptr when the index names none.
  TEDataSet* CurrentTableObject() const;
  TData* CurrentDataObject() const;

private:
  // The stages of a schedule (automap.cpp).
  bool RunGoesOn(const std::string& failure);
  void NextEpoch(const std::string& failure);
  void GrowthStep(const std::string& failure);
  void ScriptProgress();
  void StartFit(void (TScript::*next)(const std::string&));
  void EndRun(const std::string& failure);
  TMainThreadDispatcher* runDispatcher_ = nullptr;
  bool stopRequested_ = false;
};

// A file of someone else's that a project save found under the name one of
// its files would have had, and kept: the project's file went to SavedAs.
struct TKeptFile {
  std::string Kept, SavedAs;
};

class TProject {
public:
  TProject() = default;
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  std::int32_t CurrentScript = -1;  // index of the current script
  std::string Name;                 // project file name without directory and extension
  std::string FullName;             // full path of the project file
  std::vector<std::unique_ptr<TScript>> Scripts;  // owned
  // The files this project wrote, or read as its own (a project file and
  // the files it names; a data or map file and the files it names), as
  // absolute paths with links resolved. A save writes a companion file
  // (a table, data or map file named after its object) over an existing file
  // only when the project owns it; otherwise it takes the next free name.
  std::set<std::string> OwnFiles;

  int ScriptCount() const { return static_cast<int>(Scripts.size()); }
  // Adds the file to OwnFiles; whether the project owns the file.
  void Own(const std::string& file);
  bool Owns(const std::string& file) const;

  // Appends a new script named Name and makes it the current script.
  TScript& AddScript(const std::string& name);
  // Frees script Index (with its data sets and tables); the current index
  // goes one down, but not below 0, whichever script was deleted.
  bool DeleteScript(int index);

  // The current script, or nullptr when the index names none.
  TScript* CurrentScriptObject() const;

  // The project file (io/projectfile.h). SaveToFile writes the project file
  // under fileName (directory included) and every table, data set and map
  // with a grid beside it; the previous files stay as they were when it
  // throws TessavoError. Afterwards each data set's current map is its last
  // map with a grid. Refused while a map of the project is being fitted.
  // Gives the files of others it passed by (see OwnFiles).
  std::vector<TKeptFile> SaveToFile(const std::string& fileName);
  // Reads the project file and the files it names from its folder into this
  // project (the open one, freshly created); Name comes from the file and
  // FullName becomes the file's full path. False, with the reason in *error,
  // when the project file or one of its tables does not read: the scripts
  // added are deleted again and the project is as it was. A data set or map
  // whose own file does not read is left out and the rest is read: *unread
  // then names each with its file and the reason in one message (empty when
  // everything read), followed by what the recovery of interrupted saves
  // has to say: journals this program did not write for this user that name
  // the files read (left as they are: the files may be mixed).
  bool LoadFromFile(const std::string& fileName, TProjectLoadHooks* hooks = nullptr, std::string* error = nullptr,
                    std::string* unread = nullptr);
};

}  // namespace tessavo
