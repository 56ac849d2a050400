// Map view commands: the mouse tool of the current view.
#include <QAction>

#include "core/model/context.h"
#include "core/scene/vismap.h"
#include "ui_frmMainWnd.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"

namespace tessavo {

void TfrmMainWnd::SetMapTool(int tool) {
  if (tool < kToolSelect || tool > kToolScale) return;
  GetCurrentObjects();
  if (CurVisMap == nullptr) return;
  CurVisMap->Tool = static_cast<std::uint8_t>(tool);
  if (frmMap != nullptr) frmMap->SetToolIcon(tool);
  QAction* buttons[] = {ui_->tbbToolSelect, ui_->tbbToolRotate, ui_->tbbToolShift, ui_->tbbToolScale};
  for (int t = 0; t < 4; ++t) {
    buttons[t]->setCheckable(true);
    buttons[t]->setChecked(t == tool);
  }
}

}  // namespace tessavo
