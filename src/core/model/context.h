// The current-object context: the open project and the chain of current
// objects taken from it (script, table, data set, map, layer, view), which
// every window reads. GetCurrentObjects recomputes the chain from the current
// indices kept in the model; RememberCurrentObjects keeps a copy of it so the
// map window is rebuilt only when the chain has really moved.
//
// Threading: user-interface thread only.
#pragma once

#include <cstdint>

namespace tessavo {

class TProject;
class TScript;
class TEDataSet;
class TData;
class TMap;
class TLayer;
class TVisMap;

// The open project (owned by the main window) or nullptr.
extern TProject* Project;

extern TScript* CurScript;
extern TEDataSet* CurTable;
extern TData* CurDataset;
extern TMap* CurMap;
extern TLayer* CurLayer;
extern TVisMap* CurVisMap;

// When set, the next SetObjPanel refills its panel without switching panels.
extern std::uint8_t KeepObjPanel;
// Tag of the object panel shown in "Object manipulations" (0: none).
extern int ShownPanelTag;
// When 0, the next TDMClick only sets it back to 1.
extern std::uint8_t TDMClickArmed;
// The colouring tree reacts to a selection only when 1.
extern std::uint8_t LayerTreeArmed;

// A remembered current object: its address and its serial (serial.h), so
// that a new object that took the memory of a freed one is not taken for it.
template <class T>
struct TObjectRef {
  T* Object = nullptr;
  std::uint64_t Serial = 0;

  void Set(T* object) {
    Object = object;
    Serial = object != nullptr ? object->Serial : 0;
  }
  // Whether object is the remembered one (nullptr matches nullptr only).
  bool Is(const T* object) const {
    if (object == nullptr) return Object == nullptr;
    return object == Object && object->Serial == Serial;
  }
};

// The chain as kept by RememberCurrentObjects.
extern TObjectRef<TScript> PrevScript;
extern TObjectRef<TEDataSet> PrevTable;
extern TObjectRef<TData> PrevDataset;
extern TObjectRef<TMap> PrevMap;
extern TObjectRef<TVisMap> PrevVisMap;

// Recomputes CurScript .. CurVisMap from Project's current indices; a link
// that is missing (or an index that names nothing) leaves it and everything
// below it nullptr.
void GetCurrentObjects();
// When Project exists, copies each current object that is not nullptr into
// its Prev reference (a nullptr current object leaves its Prev unchanged).
void RememberCurrentObjects();

}  // namespace tessavo
