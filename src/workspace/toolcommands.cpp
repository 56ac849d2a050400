// Tool-window and window commands: switching the tool bars and the two dock
// windows of the View menu, putting the docks back at home, and keeping the
// map window in step with the current objects.
#include <QDockWidget>
#include <algorithm>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_frmMainWnd.h"
#include "workspace/frmMainWnd.h"

namespace tessavo {

// ---- View menu ----

namespace {
// Switches the item's check mark over and returns the new state.
bool SwitchOver(QAction* item) {
  item->setCheckable(true);
  item->setChecked(!item->isChecked());
  return item->isChecked();
}
}  // namespace

void TfrmMainWnd::mObjDispClick() { ui_->twObjDisp->setVisible(SwitchOver(ui_->mObjDisp)); }

void TfrmMainWnd::mObjMethClick() { ui_->twObjMeth->setVisible(SwitchOver(ui_->mObjMeth)); }

void TfrmMainWnd::NMainPanelClick() { ui_->tbMainPanel->setVisible(SwitchOver(ui_->NMainPanel)); }

void TfrmMainWnd::NOpenFilesClick() { ui_->tbOpenFiles->setVisible(SwitchOver(ui_->NOpenFiles)); }

void TfrmMainWnd::NTableClick() {
  GetCurrentObjects();
  if (CurTable != nullptr) ui_->tbTable->setVisible(SwitchOver(ui_->NTable));
}

void TfrmMainWnd::NMapClick() {
  if (CurMap != nullptr) ui_->tbMap->setVisible(SwitchOver(ui_->NMap->menuAction()));
}

void TfrmMainWnd::NAutoMapClick() {
  if (CurMap != nullptr) ui_->tbAutoMap->setVisible(SwitchOver(ui_->NAutoMap));
}

void TfrmMainWnd::ResetToolWindows() {
  for (QDockWidget* d : {ui_->twObjDisp, ui_->twObjMeth}) d->setFloating(false);
  addDockWidget(Qt::RightDockWidgetArea, ui_->twObjDisp);
  splitDockWidget(ui_->twObjDisp, ui_->twObjMeth, Qt::Horizontal);
  ui_->mObjDisp->setChecked(false);
  ui_->mObjMeth->setChecked(false);
  mObjDispClick();
  mObjMethClick();
  // "Object manipulations" is 188 pixels wide, or as wide as its widest panel.
  const int panels = ui_->twObjMeth->widget()->minimumSizeHint().width();
  resizeDocks({ui_->twObjDisp, ui_->twObjMeth}, {200, std::max(188, panels)}, Qt::Horizontal);
}

void TfrmMainWnd::ShowMapWindow() {
  GetCurrentObjects();
  // TODO(map window): show the maps of CurDataset, or close the window when
  // there is no current map.
  RememberCurrentObjects();
}

void TfrmMainWnd::RefreshMapWindow() {
  GetCurrentObjects();
  const bool mapWindow = false;  // TODO(map window)
  if (!mapWindow || !PrevDataset.Is(CurDataset)) ShowMapWindow();
  // TODO(map window): re-attach the view when the map changed, zoom track
  // bar from the view's distance, and the view's mouse tool.
}

}  // namespace tessavo
