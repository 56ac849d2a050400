#include "core/context.h"

namespace tessavo {

TProject* Project = nullptr;
TScript* CurScript = nullptr;
TEDataSet* CurTable = nullptr;
TData* CurDataset = nullptr;
TMap* CurMap = nullptr;
TLayer* CurLayer = nullptr;
TVisMap* CurVisMap = nullptr;

std::uint8_t KeepObjPanel = 0;
int ShownPanelTag = 0;
std::uint8_t TDMClickArmed = 1;
std::uint8_t LayerTreeArmed = 1;

void GetCurrentObjects() {
  CurScript = nullptr;
  CurTable = nullptr;
  CurDataset = nullptr;
  CurMap = nullptr;
  CurLayer = nullptr;
  CurVisMap = nullptr;
  if (Project == nullptr) return;
  // TODO(model): walk the chain of current indices once projects, scripts,
  // data sets and maps are in the core.
}

}  // namespace tessavo
