// Tool-window and window commands: the buttons and menu items that show the
// tool windows, switching the tool bars and the two dock windows of the View
// menu, putting the docks back at home, arranging the child windows, and
// keeping the map window in step with the current objects.
#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/placement.h"
#include "workspace/toolwindows.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"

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

void TfrmMainWnd::mObjDispClick() {
  ui_->twObjDisp->setVisible(SwitchOver(ui_->mObjDisp));
  SizeDocks(false);
}

void TfrmMainWnd::mObjMethClick() {
  ui_->twObjMeth->setVisible(SwitchOver(ui_->mObjMeth));
  SizeDocks(false);
}

void TfrmMainWnd::SizeDocks(bool always) {
  // The dispatcher is 200 pixels wide, "Object manipulations" 188 or as
  // wide as its widest panel. Shown before any project, a dock would take
  // the width of its contents' own wish; the first showing gives it its
  // width, later ones keep the width the user left.
  QDockWidget* disp = ui_->twObjDisp;
  QDockWidget* meth = ui_->twObjMeth;
  // Room for a panel's vertical scroll bar, so that a tall panel never
  // needs a horizontal one too.
  int widest = meth->widget()->minimumSizeHint().width();
  for (QScrollArea* panel : ui_->pObjMeth->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly)) {
    QWidget* page = panel->widget();
    if (page == nullptr) continue;
    const int frame = 2 * panel->frameWidth();
    widest = std::max(widest, page->minimumSizeHint().width() + frame);
    // A page control shows all its tabs, whatever its page's layout allows.
    const int margins = page->layout() != nullptr ? page->layout()->contentsMargins().left() +
                                                        page->layout()->contentsMargins().right()
                                                  : 0;
    for (const QTabWidget* pages : page->findChildren<QTabWidget*>())
      widest = std::max(widest, pages->minimumSizeHint().width() + margins + frame);
  }
  const int panels = widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const std::pair<QDockWidget*, int> widths[] = {{disp, 200}, {meth, std::max(188, panels)}};
  QList<QDockWidget*> docks;
  QList<int> sizes;
  for (const auto& [dock, width] : widths) {
    if (!dock->isVisible() || dock->isFloating()) continue;
    if (!always && dock->property("tessavoSized").toBool()) continue;
    dock->setProperty("tessavoSized", true);
    docks << dock;
    sizes << width;
  }
  if (!docks.isEmpty()) resizeDocks(docks, sizes, Qt::Horizontal);
}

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
  SizeDocks(true);
}

void TfrmMainWnd::ToolWindowsFollow() {
  GetCurrentObjects();
  TToolWindows* windows = ToolWindows();
  if (windows == nullptr) return;
  for (TToolWindow w : {TToolWindow::ColorPoints, TToolWindow::DataStat, TToolWindow::ProjectionPursuit})
    RunCommand([windows, w] { windows->FollowCurrentObjects(w); });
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
    KeepInsideArea(qobject_cast<QMdiSubWindow*>(frmMap->parentWidget()));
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
  if (auto* help = qobject_cast<QDialog*>(ToolWindow(TToolWindow::HelpLink))) help->exec();
}


// ---- tool windows ----

namespace {

// Runs a function on the events of one object (a window, a menu) without
// taking them: the object goes on handling them as usual.
class TEventWatcher : public QObject {
public:
  TEventWatcher(QObject* target, std::function<void(QEvent*)> onEvent)
      : QObject(target), onEvent_(std::move(onEvent)) {
    target->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    onEvent_(event);
    return false;
  }

private:
  std::function<void(QEvent*)> onEvent_;
};

// A window hidden by the program or closed by the user raises the button
// that shows it. Hiding by the window system (the main window minimised)
// leaves the button down. Watches each window once.
void RaiseButtonOnClose(QWidget* window, QAction* button) {
  if (window == nullptr || button == nullptr) return;
  const char* key = "tessavoRaises";
  if (window->property(key).value<QObject*>() == button) return;
  window->setProperty(key, QVariant::fromValue(static_cast<QObject*>(button)));
  new TEventWatcher(window, [button = QPointer<QAction>(button)](QEvent* e) {
    if (e->type() == QEvent::Hide && !e->spontaneous() && button != nullptr) button->setChecked(false);
  });
}

// Shows the window in front, restored when the user minimised it with the
// window manager's button (shown as it is, it would stay an icon).
void ShowToolWindow(QWidget* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

// Shows a window modally: a dialog waits for its answer; another window is
// shown blocking the others.
void ShowModal(QWidget* window) {
  if (window == nullptr) return;
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    dialog->exec();
    return;
  }
  window->setWindowModality(Qt::ApplicationModal);
  ShowToolWindow(window);
}

// The toggle's common part: the window shown while the button is down and
// closed when it is up; without what it needs the button springs back. A
// window out of sight with its button down (minimised by the window
// manager, or hidden by the window system) is what the press asks for: it
// comes back in front and the button stays down.
void Toggle(QAction* button, bool needsMet, QWidget* window, const std::function<void()>& show) {
  if (!needsMet) {
    button->setChecked(false);
    return;
  }
  const bool outOfSight = window != nullptr && (!window->isVisible() || window->isMinimized());
  if (!button->isChecked() && outOfSight) button->setChecked(true);
  if (button->isChecked()) {
    show();
    RaiseButtonOnClose(window, button);
  } else if (window != nullptr) {
    window->close();
  }
}

bool HasTable() { return CurTable != nullptr; }
bool HasTableAndData() { return CurTable != nullptr && CurDataset != nullptr; }
bool HasData() { return CurDataset != nullptr; }
bool HasMap() { return CurMap != nullptr; }
bool HasGridMap() { return CurMap != nullptr && CurMap->Grid != nullptr; }

}  // namespace

void TfrmMainWnd::ShowSelectData() { ShowToolWindow(ToolWindow(TToolWindow::SelectData)); }
void TfrmMainWnd::ShowWeights() { ShowToolWindow(ToolWindow(TToolWindow::Weights)); }
void TfrmMainWnd::ShowColorPoints() { ShowToolWindow(ToolWindow(TToolWindow::ColorPoints)); }
void TfrmMainWnd::ShowDataStat() { ShowToolWindow(ToolWindow(TToolWindow::DataStat)); }
void TfrmMainWnd::ShowAnnot() { ShowToolWindow(ToolWindow(TToolWindow::Annot)); }
void TfrmMainWnd::ShowMapAnalyze() { ShowToolWindow(ToolWindow(TToolWindow::MapAnalyze)); }
void TfrmMainWnd::ShowProjectionPursuit() { ShowToolWindow(ToolWindow(TToolWindow::ProjectionPursuit)); }
void TfrmMainWnd::ShowTimeSerAnalysis() { ShowModal(ToolWindow(TToolWindow::TimeSerAnalysis)); }

void TfrmMainWnd::tbbTableSelectClick() {
  GetCurrentObjects();
  Toggle(ui_->tbbTableSelect, HasTable(), ToolWindow(TToolWindow::SelectData), [this] { ShowSelectData(); });
  // The selection window marks rows of the table.
  RefreshTableWindow(0);
}

void TfrmMainWnd::tbbWeightsClick() {
  GetCurrentObjects();
  Toggle(ui_->tbbWeights, HasTableAndData(), ToolWindow(TToolWindow::Weights), [this] { ShowWeights(); });
}

void TfrmMainWnd::TableAnalizeClick() {
  GetCurrentObjects();
  Toggle(ui_->tbbTableAnalize, HasData(), ToolWindow(TToolWindow::ColorPoints), [this] { ShowColorPoints(); });
}

void TfrmMainWnd::TableStatisticClick() {
  GetCurrentObjects();
  Toggle(ui_->tbbTableStatistic, HasData(), ToolWindow(TToolWindow::DataStat), [this] { ShowDataStat(); });
}

void TfrmMainWnd::tbbPushPinClick() {
  GetCurrentObjects();
  Toggle(ui_->tbbAnnotate, HasMap(), ToolWindow(TToolWindow::Annot), [this] { ShowAnnot(); });
}

void TfrmMainWnd::tbbMapAnalyzeClick() {
  GetCurrentObjects();
  Toggle(ui_->tbbMapAnalyze, HasGridMap(), ToolWindow(TToolWindow::MapAnalyze), [this] { ShowMapAnalyze(); });
}

namespace {
// A menu item shows the window whatever the state of its button, and the
// button goes down with it, since its window is now wanted.
void ShowFromMenu(QAction* button, QWidget* window, const std::function<void()>& show) {
  button->setChecked(true);
  show();
  RaiseButtonOnClose(window, button);
}
}  // namespace

void TfrmMainWnd::miSelectingObjectsClick() {
  GetCurrentObjects();
  if (HasTable()) ShowFromMenu(ui_->tbbTableSelect, ToolWindow(TToolWindow::SelectData), [this] { ShowSelectData(); });
  RefreshTableWindow(0);
}

void TfrmMainWnd::miAnalysisOfObjectsClick() {
  GetCurrentObjects();
  if (HasData()) ShowFromMenu(ui_->tbbTableAnalize, ToolWindow(TToolWindow::ColorPoints), [this] { ShowColorPoints(); });
}

void TfrmMainWnd::miStatisticsClick() {
  GetCurrentObjects();
  if (HasData()) ShowFromMenu(ui_->tbbTableStatistic, ToolWindow(TToolWindow::DataStat), [this] { ShowDataStat(); });
}

void TfrmMainWnd::tbbAnnotateClick() {
  GetCurrentObjects();
  if (HasMap()) ShowFromMenu(ui_->tbbAnnotate, ToolWindow(TToolWindow::Annot), [this] { ShowAnnot(); });
}

void TfrmMainWnd::miMapAnalysisClick() {
  GetCurrentObjects();
  if (HasGridMap()) ShowFromMenu(ui_->tbbMapAnalyze, ToolWindow(TToolWindow::MapAnalyze), [this] { ShowMapAnalyze(); });
}

void TfrmMainWnd::tbbProjPursuitClick() {
  // The data set as last computed.
  if (HasData()) ShowProjectionPursuit();
}

void TfrmMainWnd::N28Click() {
  GetCurrentObjects();
  if (HasData()) ShowModal(ToolWindow(TToolWindow::LinearMachine));
}

void TfrmMainWnd::N79Click() {
  // The experiment fits the current map: it needs one with a grid.
  GetCurrentObjects();
  if (HasGridMap()) ShowModal(ToolWindow(TToolWindow::Experiment));
}

void TfrmMainWnd::Button1Click() { ShowModal(ToolWindow(TToolWindow::SelectionProperties)); }

void TfrmMainWnd::N70Click() { ShowModal(ToolWindow(TToolWindow::About)); }

void TfrmMainWnd::tbbWizardClick() { ShowToolWindow(ToolWindow(TToolWindow::Wizard)); }

void TfrmMainWnd::sbmPropDataClick() {
  GetCurrentObjects();
  if (CurScript == nullptr) return;
  ShownPanelTag = -1;
  TDMClick(3, CurScript->CurrentTable);
}

void TfrmMainWnd::UpdateToolButtons() {
  GetCurrentObjects();
  Ui::frmMainWnd& f = *ui_;
  const std::pair<std::vector<QAction*>, bool> needs[] = {
      {{f.tbbTableSelect, f.miSelectingObjects}, HasTable()},
      {{f.tbbWeights}, HasTableAndData()},
      {{f.tbbTableAnalize, f.miAnalysisOfObjects, f.tbbTableStatistic, f.miStatistics,
        f.tbbProjPursuit, f.N28},
       HasData()},
      {{f.tbbAnnotate, f.miAnnotation}, HasMap()},
      {{f.tbbMapAnalyze, f.miMapAnalysis, f.N79}, HasGridMap()},
  };
  for (const auto& [actions, met] : needs)
    for (QAction* a : actions) a->setEnabled(met);
  // The selection window lets go of the lists of a table no longer current.
  if (TToolWindows* tools = ToolWindows()) tools->SyncSelectData();
}

void TfrmMainWnd::RefreshTableWindow(int mode) {
  GetCurrentObjects();
  // The grid of the active page repainted, refilled from CurTable first when
  // mode is 1; nothing to do without the window.
  if (frmTable != nullptr) frmTable->RefreshGrid(mode);
}

// ---- child windows ----

namespace {

// The child windows that take part in an arrangement: shown and not
// minimised, in creation order.
QList<QMdiSubWindow*> ArrangedChildren(QMdiArea* area) {
  QList<QMdiSubWindow*> out;
  for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
    if (w->isVisible() && !w->isMinimized()) out << w;
  return out;
}

// Tiles the children one above the other (rows) or side by side.
void Tile(QMdiArea* area, bool rows) {
  const QList<QMdiSubWindow*> children = ArrangedChildren(area);
  const int n = static_cast<int>(children.size());
  const QRect r = area->viewport()->rect();
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = children[i];
    if (w->isMaximized()) w->showNormal();
    if (rows) {
      const int top = r.height() * i / n, bottom = r.height() * (i + 1) / n;
      w->setGeometry(0, top, r.width(), bottom - top);
    } else {
      const int left = r.width() * i / n, right = r.width() * (i + 1) / n;
      w->setGeometry(left, 0, right - left, r.height());
    }
  }
}

}  // namespace

void TfrmMainWnd::tbbCascadeClick() { ui_->mdiArea->cascadeSubWindows(); }

void TfrmMainWnd::tbbTileHorClick() { Tile(ui_->mdiArea, true); }

void TfrmMainWnd::tbbTileVertClick() { Tile(ui_->mdiArea, false); }

void TfrmMainWnd::NMinAllClick() {
  const QList<QMdiSubWindow*> children = ui_->mdiArea->subWindowList(QMdiArea::CreationOrder);
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->showMinimized();
}

void TfrmMainWnd::NCloseClick() {
  const QList<QMdiSubWindow*> children = ui_->mdiArea->subWindowList(QMdiArea::CreationOrder);
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->close();
}

void TfrmMainWnd::tbbChangeClick() { ui_->mdiArea->activateNextSubWindow(); }

// ---- dock windows at home ----

void TfrmMainWnd::twObjDispDockChanged() { KeepDocksAtHome(); }

void TfrmMainWnd::twObjMethDockChanged() { KeepDocksAtHome(); }

void TfrmMainWnd::KeepDocksAtHome() {
  QDockWidget* disp = ui_->twObjDisp;
  QDockWidget* meth = ui_->twObjMeth;
  auto docked = [this](QDockWidget* d) {
    return d->isVisible() && !d->isFloating() && dockWidgetArea(d) == Qt::RightDockWidgetArea;
  };
  if (!docked(disp) || !docked(meth)) return;
  const bool tabbed = tabifiedDockWidgets(disp).contains(meth);
  const QRect a = disp->geometry(), b = meth->geometry();
  // At home the manipulations window is on the right edge with the
  // dispatcher beside it, both the full height of the area.
  const bool home = !tabbed && b.left() >= a.right() && a.top() == b.top() && a.height() == b.height();
  if (home) return;
  const int dispWidth = a.width(), methWidth = b.width();
  removeDockWidget(meth);
  removeDockWidget(disp);
  addDockWidget(Qt::RightDockWidgetArea, disp);
  splitDockWidget(disp, meth, Qt::Horizontal);
  disp->show();
  meth->show();
  resizeDocks({disp, meth}, {std::max(dispWidth, 150), std::max(methWidth, 188)}, Qt::Horizontal);
}

void TfrmMainWnd::ConnectToolCommands() {
  Ui::frmMainWnd& f = *ui_;
  Bind(f.tbbTableSelect, &TfrmMainWnd::tbbTableSelectClick);
  Bind(f.tbbWeights, &TfrmMainWnd::tbbWeightsClick);
  Bind(f.tbbTableAnalize, &TfrmMainWnd::TableAnalizeClick);
  Bind(f.tbbTableStatistic, &TfrmMainWnd::TableStatisticClick);
  Bind(f.tbbAnnotate, &TfrmMainWnd::tbbPushPinClick);
  Bind(f.tbbMapAnalyze, &TfrmMainWnd::tbbMapAnalyzeClick);
  Bind(f.miSelectingObjects, &TfrmMainWnd::miSelectingObjectsClick);
  Bind(f.miAnalysisOfObjects, &TfrmMainWnd::miAnalysisOfObjectsClick);
  Bind(f.miStatistics, &TfrmMainWnd::miStatisticsClick);
  Bind(f.miAnnotation, &TfrmMainWnd::tbbAnnotateClick);
  Bind(f.miMapAnalysis, &TfrmMainWnd::miMapAnalysisClick);
  Bind(f.tbbProjPursuit, &TfrmMainWnd::tbbProjPursuitClick);
  Bind(f.N28, &TfrmMainWnd::N28Click);
  Bind(f.N79, &TfrmMainWnd::N79Click);
  Bind(f.N70, &TfrmMainWnd::N70Click);
  Bind(f.tbbWizard, &TfrmMainWnd::tbbWizardClick);
  connect(f.Button1, &QPushButton::clicked, this, [this] { RunCommand([this] { Button1Click(); }); });
  connect(f.sbmPropData, &QPushButton::clicked, this,
          [this] { RunCommand([this] { sbmPropDataClick(); }); });

  Bind(f.tbbCascade, &TfrmMainWnd::tbbCascadeClick);
  Bind(f.miCascade, &TfrmMainWnd::tbbCascadeClick);
  Bind(f.tbbTileHor, &TfrmMainWnd::tbbTileHorClick);
  Bind(f.miTileHor, &TfrmMainWnd::tbbTileHorClick);
  Bind(f.tbbTileVert, &TfrmMainWnd::tbbTileVertClick);
  Bind(f.miTileVert, &TfrmMainWnd::tbbTileVertClick);
  Bind(f.tbbChange, &TfrmMainWnd::tbbChangeClick);
  Bind(f.miTableMap, &TfrmMainWnd::tbbChangeClick);
  Bind(f.NMinAll, &TfrmMainWnd::NMinAllClick);
  Bind(f.NClose, &TfrmMainWnd::NCloseClick);

  // The two dock windows live on the right; one dropped in the other's
  // place goes back home once the drop is done.
  for (QDockWidget* d : {f.twObjDisp, f.twObjMeth}) d->setAllowedAreas(Qt::RightDockWidgetArea);
  auto later = [this](void (TfrmMainWnd::*handler)()) {
    return [this, handler] { QTimer::singleShot(0, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); }); };
  };
  connect(f.twObjDisp, &QDockWidget::dockLocationChanged, this, later(&TfrmMainWnd::twObjDispDockChanged));
  connect(f.twObjDisp, &QDockWidget::topLevelChanged, this, later(&TfrmMainWnd::twObjDispDockChanged));
  connect(f.twObjMeth, &QDockWidget::dockLocationChanged, this, later(&TfrmMainWnd::twObjMethDockChanged));
  connect(f.twObjMeth, &QDockWidget::topLevelChanged, this, later(&TfrmMainWnd::twObjMethDockChanged));

  // View "Tools": choosing the item itself switches the "Instruments" bar
  // (its radio items open beside it as usual).
  new TEventWatcher(f.mView, [this](QEvent* e) {
    if (e->type() != QEvent::MouseButtonRelease && e->type() != QEvent::KeyPress) return;
    QAction* tools = ui_->NMap->menuAction();
    bool chosen = false;
    if (e->type() == QEvent::MouseButtonRelease)
      chosen = ui_->mView->actionAt(static_cast<QMouseEvent*>(e)->position().toPoint()) == tools;
    else if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      chosen = ui_->mView->activeAction() == tools &&
               (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
    }
    if (chosen) RunCommand([this] { NMapClick(); });
  });

  // The View items' check marks tell whether their bars are up, however a
  // bar came and went (a floating bar closed by the window manager too).
  const std::pair<QToolBar*, QAction*> bars[] = {{f.tbMainPanel, f.NMainPanel},
                                                 {f.tbOpenFiles, f.NOpenFiles},
                                                 {f.tbTable, f.NTable},
                                                 {f.tbMap, f.NMap->menuAction()},
                                                 {f.tbAutoMap, f.NAutoMap}};
  for (const auto& [bar, item] : bars) {
    item->setCheckable(true);
    connect(bar, &QToolBar::visibilityChanged, item, [item](bool shown) { item->setChecked(shown); });
  }

  // The radio items of the mouse tools show the tool in use, and choosing
  // one chooses that tool.
  QAction* buttons[] = {f.tbbToolSelect, f.tbbToolRotate, f.tbbToolShift, f.tbbToolScale};
  QAction* items[] = {f.miToolSelect, f.miToolRotate, f.miToolShift, f.miToolScale};
  for (int t = 0; t < 4; ++t) {
    QAction* item = items[t];
    connect(buttons[t], &QAction::toggled, item, [item](bool down) {
      if (down) item->setChecked(true);
    });
    connect(item, &QAction::triggered, this, [this, t] {
      RunCommand([&] { SetMapTool(t); });
      // Without a view nothing changed: the items show the buttons again.
      Ui::frmMainWnd& g = *ui_;
      QAction* b[] = {g.tbbToolSelect, g.tbbToolRotate, g.tbbToolShift, g.tbbToolScale};
      QAction* m[] = {g.miToolSelect, g.miToolRotate, g.miToolShift, g.miToolScale};
      for (int i = 0; i < 4; ++i)
        if (b[i]->isChecked()) m[i]->setChecked(true);
    });
  }
}

}  // namespace tessavo
