// Project files (.tvp): the object tree of a project as a keyword text file
// (rwfile.h) that names its scripts, table files, data files and map files.
// TProject::SaveToFile and TProject::LoadFromFile (declared in project.h)
// write and read it together with those files, all in the project file's
// folder.
//
// Lines in writing order (no empty lines except the one after the full name;
// s, d and k are the script, data-set and saved-map indices, written right
// after the key without separators):
//   # PROJECTNAME, the project's Name
//   # FULLPROJECTNAME, its FullName, an empty line
//   # SCRIPTCOUNT, the number of scripts
//   per script: # SCRIPTNAMEs, its name; # TABLECOUNTs, the number of tables;
//     # TABLENAMESs, one line per table: its file name and a blank;
//     # DATACOUNTs, the number of data sets;
//     per data set: # DATANAMEsd, its file name without extension;
//       # MAPCOUNTsd, the number of its maps that have a grid;
//       per such map: # MAPNAMESsdk, its file name without extension.
//
// Saving writes every table (.tvt), data set (.tvd) and map with a grid
// (.tvm) beside the project file, so a saved project opens on its own. File
// names come from the objects' names, made safe for a file system and
// unique within the project (a second "iris" becomes "iris_2"); the project
// file lists the names used, and the data and map files name their table and
// data file by them. A file that stands in the folder and that
// the project did not write (or read as its own, TProject::OwnFiles) is
// never overwritten: the object's file takes the next free name
// ("iris_2.tvt"), as a clash within the project does. Every object first
// gets the name it asks for where that is free; only then do the others
// take numbered names, so that none takes a name another object of the
// project asks for ("iris" beside a file of others becomes "iris_3.tvt"
// when the project has an "iris_2" of its own). All files are saved as
// one (io/savecommit.h): staged under unique temporary names, then replaced
// together, so the folder holds the old project or the new one, never a mix,
// whether the save fails or the program is killed; reading completes an
// interrupted save first.
//
// Reading finds the indexed sections in writing order (a key of several
// indices may repeat: script 1 with data set 11 and script 11 with data set 1
// both give DATANAME111) and reads the tables, data sets and maps from the
// project file's folder. A project file that does not read, or a table that
// does not, fails the reading as a whole: the scripts it added are deleted
// again. A data set or map whose file does not read is left out (its file
// untouched, to be repaired) and the rest opens; the data sets and maps left
// out are named, each with its file and the reason, in one message. A data
// set none of whose maps read gets a fresh map, as one without saved maps.
//
// Main thread only. Saving and reading make the project file's folder the
// current directory while they run and then return to the previous one.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tessavo {

class TData;
class TMap;
class TProject;
class TSaveFolderLock;
struct TKeptFile;

// What the main window adds to every map of a project that is read. Tests
// fake it; without hooks the maps get no handlers.
class TProjectLoadHooks {
public:
  virtual ~TProjectLoadHooks() = default;
  // Gives the map the main window's hover and selection handlers
  // (OnHoverHandler, OnSelectHandler) before its view is re-created.
  virtual void AttachMapHandlers(TMap& map) = 0;
  // The main window's EnableSB, called once per map after its view is
  // re-created and the current objects are recomputed (kind 0, false).
  virtual void EnableSB(int kind, bool enabled) = 0;
};

// The one message that names the data sets and maps left out of a project
// read from projectFile, each part "what (file): why".
std::string UnreadMessage(const std::string& projectFile, const std::vector<std::string>& parts);

// "Save data set": the data file of data under fileName's bare name with
// ".tvd" in the current directory, with its table beside it under the
// table's name, saved as one (the data file names the table file as
// written). Throws TessavoError naming the file and the cause, with the old
// files in place.
void SaveDataSetFiles(TData& data, const std::string& fileName);
// "Save map": the data set's current map under fileName's bare name with
// ".tvm" in the current directory, together with the data file and the table
// it names, so that the map file loads on its own. Nothing without a current
// map; refused while the map is being fitted. Throws as SaveDataSetFiles.
void SaveMapFiles(TData& data, const std::string& fileName);

// What the files of a save leave out of these data sets (the data file
// holds none of them): the columns tool windows added, the discriminant and
// regression functions, the additional objects, the projection-pursuit
// results and the remembered sets of colors and sizes; one line naming them
// per data set, with where the added columns and the sets can be kept. Empty
// when the files hold everything.
std::string NotSavedMessage(const std::vector<const TData*>& dataSets);
// The same for every data set of the project.
std::string NotSavedMessage(const TProject& project);
// The files of others that a project save kept, and the names the project's
// files took instead: every file of the project that a file of others moved
// aside (empty when there are none).
std::string KeptFilesMessage(const std::vector<TKeptFile>& kept);
// What a project save says: NotSavedMessage and KeptFilesMessage as one
// ("Saved. ..."), empty when there is nothing to say.
std::string SaveMessage(const TProject& project, const std::vector<TKeptFile>& kept);

// "Load dataset" and "Load map": a data file or a map file chosen by the
// user and the files it names, read as one save wrote them. While it lives,
// the chosen file's folder is held against saves (TSaveFolderLock,
// io/savecommit.h); the interrupted saves there are completed before the
// chosen file is read, and those in the real folders of the files it names
// (companions linked into another folder) before any of them is read.
// Throws TessavoError when a folder is held by a save for too long or the
// chosen file cannot be read; a journal that cannot be carried out is kept
// and said by Notice.
class TNamedFilesRead {
public:
  // A data file names its table, which stands beside it; a map file names
  // its data file and its table, both in the current directory.
  enum TKind { DataFile, MapFile };
  TNamedFilesRead(const std::string& file, TKind kind);
  ~TNamedFilesRead();
  TNamedFilesRead(const TNamedFilesRead&) = delete;
  TNamedFilesRead& operator=(const TNamedFilesRead&) = delete;

  // The data file to read: the chosen one, or the name the map file gives
  // ("" when it names none).
  const std::string& Data() const { return data_; }
  // The table the file names: beside a data file, its path there; for a
  // map file, the name as it stands ("" when the file names none).
  const std::string& Table() const { return table_; }
  // What the reading must say besides, in the words of a project's open
  // (TSaveFolderLock::Notice over the chosen file and those it names):
  // journals this program did not write naming any of them, saves that could
  // not be completed. "" when none.
  std::string Notice() const;

private:
  std::unique_ptr<TSaveFolderLock> lock_;
  std::vector<std::string> files_;  // the chosen file and those it names
  std::string data_, table_;
};

// Where "Save project" writes a project: its FullName once it has one (set
// by "Save as" and by reading the project), otherwise its Name followed by
// ".tvp" in the current directory.
std::string ProjectSaveName(const TProject& project);

}  // namespace tessavo
