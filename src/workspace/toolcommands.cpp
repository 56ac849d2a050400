// Tool-window and window commands: switching the tool bars and the two dock
// windows of the View menu, putting the docks back at home, and keeping the
// map window in step with the current objects.
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_frmMainWnd.h"
#include "workspace/appforms.h"
#include "workspace/fmHelp.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"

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
  if (CurMap != nullptr) {
    if (frmMap != nullptr) {
      frmMap->ReleaseViews();
    } else {
      auto* window = new TfrmMap();
      QMdiSubWindow* frame = ui_->mdiArea->addSubWindow(window);
      frame->setAttribute(Qt::WA_DeleteOnClose);
      frame->resize(window->size());
    }
    frmMap->ShowMaps(CurDataset);
    frmMap->show();
    frmMap->parentWidget()->show();
    ui_->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frmMap->parentWidget()));
    frmMap->parentWidget()->raise();
  } else {
    FreeMapWindow();
  }
  RememberCurrentObjects();
}

void TfrmMainWnd::RefreshMapWindow() {
  GetCurrentObjects();
  if (frmMap == nullptr || !PrevDataset.Is(CurDataset)) ShowMapWindow();
  if (!PrevMap.Is(CurMap) && frmMap != nullptr) frmMap->AttachView();
  // Maps added, deleted or renamed by commands that do not rebuild the
  // window: its tabs follow the data set.
  if (frmMap != nullptr) frmMap->SyncTabs();
  GetCurrentObjects();
  if (frmMap != nullptr && CurVisMap != nullptr) frmMap->SetZoomPosition(ZoomFromDistance(CurVisMap->Distance));
  if (CurVisMap != nullptr) SetMapTool(CurVisMap->Tool);
}

void TfrmMainWnd::tbbHelpClick() {
  if (fmHelpLink != nullptr) fmHelpLink->exec();
}

}  // namespace tessavo
