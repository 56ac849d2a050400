// The example table's road in the GUI tests: from the open dialog to an
// initialised map, as a user takes it.
#pragma once

#include <QAction>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "controls/etreeview.h"
#include "core/grids/grids.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "scripteddialogs.h"
#include "ui_frmMainWnd.h"
#include "workspace/frmMainWnd.h"

namespace tessavo::testing {

// The node of the first data set of the project's first script.
inline QTreeWidgetItem* FirstDataNode(TfrmMainWnd& w) {
  TETreeView* tree = w.Form().tvObjects;
  QTreeWidgetItem* script = tree->FindByKind(10000);
  if (script == nullptr || script->childCount() < 2) return nullptr;
  return TETreeView::ChildByKind(script->child(1), 30000);
}

// The example table as a user takes it: loaded through the open dialog,
// a data set of its numeric fields accepted, a map added and initialised
// from the map panel. The map, or nullptr when a step did not give one.
inline TMap* IrisMapByHand(TfrmMainWnd& w, ScopedScriptedDialogs& dialogs) {
  Ui::frmMainWnd& f = w.Form();
  TETreeView* tree = f.tvObjects;
  dialogs->Answers = {QStringLiteral(TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt")};
  f.tbbAddTable->trigger();
  if (Project == nullptr) return nullptr;
  tree->SelectNode(tree->FindByKind(20000));
  w.pmField()->findChild<QAction*>("miSelect")->trigger();
  w.pmField()->findChild<QAction*>("miCheck")->trigger();
  f.sbAcceptData->click();
  QTreeWidgetItem* dataNode = FirstDataNode(w);
  if (dataNode == nullptr) return nullptr;
  tree->SelectNode(dataNode);
  f.sbmAddMap->click();
  tree->SelectNode(TETreeView::ChildByKind(dataNode, 40000));
  f.sbmInit->click();
  GetCurrentObjects();
  return CurMap != nullptr && CurMap->Grid != nullptr ? CurMap : nullptr;
}

}  // namespace tessavo::testing
