/*
 * Implements adding, deleting and looking up scripts, tables and data sets. Each list is a vector
 * of unique_ptr; every add makes the new entry current, and every delete either clamps the current
 * index or moves it down. A script's five per-table flag lists are resized and erased together
 * with Tables, so that entry t describes table t. Deleting a table is refused with TessavoError
 * while DataSetsOfTable finds data sets built on it. OwnFileKey normalises paths, so Own and Owns
 * compare the same key for a file written in different ways.
 */
#include "core/model/project.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/model/map.h"

namespace tessavo {

namespace {

template <class T>
bool ValidIndex(const std::vector<T>& list, int index) {
  // A negative index fails before the cast, so -1 never wraps to a huge size_t.
  return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The key of a file in OwnFiles: its absolute path, links resolved.
std::string OwnFileKey(const std::string& file) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(file, ec);
  // When no absolute path can be formed, the name is kept as given, so Own and Owns still agree
  // for the same string.
  if (ec) return file;
  // weakly_canonical resolves links only in the part of the path that exists, so the file itself
  // need not exist. If it fails, lexically_normal still folds . and .. segments.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

// After a deletion: an index past the last entry becomes the last index (-1
// for an empty list).
void ClampCurrent(std::int32_t& current, int count) {
  // Example: deleting table 0 of 3 while current is 2 leaves a count of 2 and a current of 1;
  // deleting the only table gives -1. An index below the count, including -1, is left alone even
  // when an earlier entry was removed.
  if (current > count - 1) current = count - 1;
}

}  // namespace

// ---- TScript ----

TScript::~TScript() {
  // Data sets refer to the tables: they go first.
  while (!DataSets.empty()) DeleteData(0);
  Tables.clear();
}

TEDataSet& TScript::AddTable(const std::string& fileName, int kind) {
  auto table = std::make_unique<TEDataSet>();
  table->LoadFromFile(fileName, kind);  // throws before anything changes
  return AddTable(std::move(table));
}

TEDataSet& TScript::AddTable(std::unique_ptr<TEDataSet> table) {
  if (!table) throw TessavoError("No table to add");
  // Each flag list gets one zero flag per field of the new table; a negative FieldCount gives an
  // empty entry.
  const TArray1B none(table->FieldCount > 0 ? static_cast<std::size_t>(table->FieldCount) : 0, 0);
  Tables.push_back(std::move(table));
  // Each list is first cut or padded to the old table count, so the new entry lands at the same
  // index as the table even if a list had fallen out of step.
  for (TArray2B* list : {&UseFlags, &LogFlags, &HypTanFlags, &UnitIntFlags, &SigFlags}) {
    list->resize(Tables.size() - 1);  // keeps every list in step with the tables
    list->push_back(none);
  }
  // The new table becomes current, so data sets added afterwards are built on it.
  CurrentTable = TableCount() - 1;
  return *Tables.back();
}

TData& TScript::AddData(const std::string& name) {
  auto data = std::make_unique<TData>();
  data->Name = name;
  data->Script = this;
  // The data set is bound to whichever table is current now, which may be nullptr. Its use flags
  // start as all zero; they are not copied from the script's UseFlags.
  data->Table = CurrentTableObject();
  if (data->Table && data->Table->FieldCount > 0)
    data->UseFlags.assign(static_cast<std::size_t>(data->Table->FieldCount), 0);
  DataSets.push_back(std::move(data));
  CurrentData = DataCount() - 1;
  return *DataSets.back();
}

bool TScript::DeleteTable(int index) {
  if (!ValidIndex(Tables, index)) return false;
  // This check comes before any erase, so a refused delete leaves tables, flags and the current
  // index untouched.
  const std::vector<int> users = DataSetsOfTable(index);
  if (!users.empty()) {
    std::string names;
    // Builds the quoted list, e.g. "A", "B"; the message then chooses singular or plural from the
    // number of users.
    for (std::size_t i = 0; i < users.size(); ++i)
      names += (i > 0 ? ", \"" : "\"") + DataSets[static_cast<std::size_t>(users[i])]->Name + "\"";
    throw TessavoError("The table \"" + Tables[static_cast<std::size_t>(index)]->Name + "\" cannot be deleted: " +
                       (users.size() == 1 ? "the data set " + names + " is built on it"
                                          : "the data sets " + names + " are built on it"));
  }
  Tables.erase(Tables.begin() + index);
  // A flag list shorter than the table list is skipped here rather than erased out of range.
  for (TArray2B* list : {&UseFlags, &LogFlags, &HypTanFlags, &UnitIntFlags, &SigFlags})
    if (ValidIndex(*list, index)) list->erase(list->begin() + index);
  ClampCurrent(CurrentTable, TableCount());
  return true;
}

bool TScript::DeleteData(int index) {
  if (!ValidIndex(DataSets, index)) return false;
  // Erasing the unique_ptr frees the data set, and later data sets move down one index.
  DataSets.erase(DataSets.begin() + index);
  ClampCurrent(CurrentData, DataCount());
  return true;
}

int TScript::IndexOfTable(const TEDataSet* table) const {
  for (std::size_t i = 0; i < Tables.size(); ++i)
    if (Tables[i].get() == table) return static_cast<int>(i);
  return -1;
}

std::vector<int> TScript::DataSetsOfTable(int index) const {
  std::vector<int> result;
  if (!ValidIndex(Tables, index)) return result;
  const TEDataSet* table = Tables[static_cast<std::size_t>(index)].get();
  for (std::size_t d = 0; d < DataSets.size(); ++d)
    if (DataSets[d]->Table == table) result.push_back(static_cast<int>(d));
  return result;
}

TEDataSet* TScript::CurrentTableObject() const {
  return ValidIndex(Tables, CurrentTable) ? Tables[static_cast<std::size_t>(CurrentTable)].get() : nullptr;
}

TData* TScript::CurrentDataObject() const {
  return ValidIndex(DataSets, CurrentData) ? DataSets[static_cast<std::size_t>(CurrentData)].get() : nullptr;
}

// ---- TProject ----

TProject::~TProject() {
  while (!Scripts.empty()) DeleteScript(0);
}

TScript& TProject::AddScript(const std::string& name) {
  auto script = std::make_unique<TScript>();
  script->Name = name;
  script->Project = this;
  Scripts.push_back(std::move(script));
  CurrentScript = ScriptCount() - 1;
  return *Scripts.back();
}

bool TProject::DeleteScript(int index) {
  if (!ValidIndex(Scripts, index)) return false;
  Scripts.erase(Scripts.begin() + index);
  // Example: deleting script 3 while current is 1 gives 0. After the last script is deleted the
  // index is 0 with no script left, and CurrentScriptObject then answers nullptr.
  CurrentScript = CurrentScript - 1 < 0 ? 0 : CurrentScript - 1;
  return true;
}

TScript* TProject::CurrentScriptObject() const {
  return ValidIndex(Scripts, CurrentScript) ? Scripts[static_cast<std::size_t>(CurrentScript)].get() : nullptr;
}

// Own and Owns both go through OwnFileKey, so a relative name and its absolute form hit the same
// entry.
void TProject::Own(const std::string& file) { OwnFiles.insert(OwnFileKey(file)); }

bool TProject::Owns(const std::string& file) const { return OwnFiles.count(OwnFileKey(file)) > 0; }

}  // namespace tessavo
