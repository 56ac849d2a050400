/*
 * Holds the shared current-object pointers, their remembered copies and a few panel flags, and
 * refreshes and snapshots them. GetCurrentObjects walks project, script, then table and data set,
 * then map, then layer and view, and stops at the first missing link. RememberCurrentObjects then
 * stores each non-null link with its serial in the matching Prev reference.
 */
#include "core/model/context.h"

#include "core/model/project.h"
#include "core/model/map.h"
#include "core/scene/vismap.h"

namespace tessavo {

TProject* Project = nullptr;
TScript* CurScript = nullptr;
TEDataSet* CurTable = nullptr;
TData* CurDataset = nullptr;
TMap* CurMap = nullptr;
TLayer* CurLayer = nullptr;
TVisMap* CurVisMap = nullptr;

TObjectRef<TScript> PrevScript;
TObjectRef<TEDataSet> PrevTable;
TObjectRef<TData> PrevDataset;
TObjectRef<TMap> PrevMap;
TObjectRef<TVisMap> PrevVisMap;

std::uint8_t KeepObjPanel = 0;
int ShownPanelTag = 0;
std::uint8_t TDMClickArmed = 1;
std::uint8_t LayerTreeArmed = 1;

void GetCurrentObjects() {
  // All links are cleared first, so an early return leaves the lower links nullptr rather than
  // left over from the previous call.
  CurScript = nullptr;
  CurDataset = nullptr;
  CurMap = nullptr;
  CurTable = nullptr;
  CurLayer = nullptr;
  CurVisMap = nullptr;
  if (Project == nullptr) return;
  if (Project->ScriptCount() > 0) CurScript = Project->CurrentScriptObject();
  if (CurScript == nullptr) return;
  // Table and data set hang off the script separately, so a missing table does not stop the walk
  // down to the map.
  if (CurScript->TableCount() > 0) CurTable = CurScript->CurrentTableObject();
  if (CurScript->DataCount() > 0) CurDataset = CurScript->CurrentDataObject();
  if (CurDataset == nullptr || CurDataset->MapCount() <= 0) return;
  const int k = CurDataset->CurrentMap;
  // An index that names no map leaves CurMap, CurLayer and CurVisMap nullptr.
  if (k >= 0 && k < CurDataset->MapCount()) CurMap = CurDataset->Maps[static_cast<size_t>(k)].get();
  if (CurMap == nullptr) return;
  CurLayer = CurMap->CurrentLayerObject();
  CurVisMap = CurMap->VisMap.get();
}

void RememberCurrentObjects() {
  if (Project == nullptr) return;
  if (CurScript != nullptr) PrevScript.Set(CurScript);
  if (CurTable != nullptr) PrevTable.Set(CurTable);
  if (CurDataset != nullptr) PrevDataset.Set(CurDataset);
  if (CurMap != nullptr) PrevMap.Set(CurMap);
  if (CurVisMap != nullptr) PrevVisMap.Set(CurVisMap);
}

}  // namespace tessavo
