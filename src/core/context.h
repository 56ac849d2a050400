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

// Recomputes CurScript .. CurVisMap from Project's current indices; a link
// that is missing leaves it and everything below it nullptr.
void GetCurrentObjects();

}  // namespace tessavo
