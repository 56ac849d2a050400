// The object panels of the "Object manipulations" window and the menus and
// tool bars that follow the current objects: which panel is shown, refilling
// a panel from the current objects, and which menu items and tool bars exist
// for the objects at hand.
#include <QStackedWidget>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_frmMainWnd.h"
#include "workspace/frmMainWnd.h"

namespace tessavo {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string MapName(const TMap* m) { return m->Name; }
}  // namespace

// ---- object panels ----

void TfrmMainWnd::SetObjPanel(int tag) {
  UpdateSB(tag);
  if (ShownPanelTag != tag && KeepObjPanel == 0) {
    QStackedWidget* stack = ui_->pObjMeth;
    for (int i = 0; i < stack->count(); ++i)
      if (stack->widget(i)->property("Tag").toInt() == tag) stack->setCurrentIndex(i);
  }
  ShownPanelTag = tag;
  KeepObjPanel = 0;
}

void TfrmMainWnd::UpdateSB(int kind) {
  GetCurrentObjects();
  UpdateMenus();
  Ui::frmMainWnd& f = *ui_;
  switch (kind) {
    case 1:
      f.clbProject->Clear();
      if (CurScript != nullptr) {
        for (const auto& s : Project->Scripts) f.clbProject->AddItem(Q(s->Name));
        f.clbProject->SetItemIndex(Project->CurrentScript);
      }
      break;
    case 2:
      f.lbTable->clear();
      if (CurTable == nullptr) {
        // TODO(table window): free the table window.
        break;
      }
      for (const auto& t : CurScript->Tables) f.lbTable->addItem(Q(t->Name));
      f.lbTable->setCurrentRow(CurScript->CurrentTable);
      // TODO(table window): create or clear it, one page per table.
      break;
    case 4:
      f.clbData->Clear();
      if (CurScript != nullptr) {
        for (const auto& d : CurScript->DataSets) f.clbData->AddItem(Q(d->Name));
        f.clbData->SetItemIndex(CurScript->CurrentData);
      }
      break;
    case 5:
      f.clbMaps->Clear();
      if (CurMap != nullptr) {
        for (const auto& m : CurDataset->Maps) f.clbMaps->AddItem(Q(MapName(m.get())));
        f.clbMaps->SetItemIndex(CurDataset->CurrentMap);
      }
      PrevDataset.Set(nullptr);
      ShowMapWindow();
      break;
    default:
      // TODO(panels): the fields, map, data-points, colouring and selections
      // panels.
      break;
  }
  UpdateMenus();
}

void TfrmMainWnd::UpdateSBs() {
  for (int k = 1; k <= 9; ++k) UpdateSB(k);
}

// ---- menus ----

void TfrmMainWnd::UpdateMenus() {
  GetCurrentObjects();
  auto show = [](std::initializer_list<QAction*> items, bool on) {
    for (QAction* a : items) a->setVisible(on);
  };
  Ui::frmMainWnd& f = *ui_;
  QAction* data = f.mData->menuAction();
  QAction* script = f.mScript->menuAction();
  QAction* map = f.mMap->menuAction();
  QAction* window = f.mWindow->menuAction();

  show({f.miCreateDataset, f.miDeleteDataset, f.N46, f.miLoadData, f.Loadobjects1, f.miClose,
        f.miScriptAdd, f.miScriptDelete, f.miStatistics, f.miAnalysisOfObjects, f.sepScript1,
        f.sepData1, f.sepData2, f.miAddTable, f.miDeleteTable, f.miMapAdjust, f.N50,
        f.miMapInterrupt, f.miMapDelete, f.miMapProperties, f.miMapInitialize, f.sepMap1,
        f.sepMap2},
       false);

  if (Project != nullptr) {
    show({f.miClose, f.miScriptAdd, f.miLoadData, f.Loadobjects1, script, window}, true);
    f.tbbSave->setEnabled(true);
  } else {
    show({data, script, map, window}, false);
    f.tbbSave->setEnabled(false);
  }

  if (CurScript != nullptr) {
    show({f.sepScript1, f.miAddTable, f.miScriptDelete}, true);
  } else {
    show({data, map, f.sepScript1, f.miAddTable, f.miScriptDelete}, false);
  }

  if (CurTable != nullptr) {
    show({data, f.miCreateDataset, f.miDeleteTable}, true);
    f.tbTable->show();
    f.NTable->setChecked(true);
  } else {
    data->setVisible(false);
    f.tbTable->hide();
    f.NTable->setChecked(false);
  }

  if (CurDataset != nullptr) {
    f.tbAutoMap->show();
    f.NAutoMap->setChecked(true);
    show({f.N46, f.miDeleteDataset, f.miStatistics, f.miAnalysisOfObjects, f.sepData1, f.sepData2,
          data, map},
         true);
  } else {
    map->setVisible(false);
    f.tbAutoMap->hide();
    f.NAutoMap->setChecked(false);
  }

  if (CurMap != nullptr) {
    show({f.miMapInitialize, f.sepMap1}, true);
    if (CurMap->Grid != nullptr)
      show({f.N50, f.miMapDelete, f.miMapProperties, f.sepMap2, f.miMapAdjust, f.miMapInterrupt},
           true);
    // TODO(panels): enable "Net nodes", "Net lines", "Colorings" and
    // "Selections" with a grid, disable them without.
  }

  // TODO(map window): the "Instruments" bar follows the map window.
  const bool mapWindow = false;
  const bool tableWindow = false;
  f.tbMap->setVisible(mapWindow);
  f.NMap->menuAction()->setCheckable(true);
  f.NMap->menuAction()->setChecked(mapWindow);

  const bool children = mapWindow || tableWindow;
  for (QAction* a : {f.tbbCascade, f.tbbTileHor, f.tbbTileVert, f.tbbChange, f.miCascade,
                     f.miTileHor, f.miTileVert, f.miTableMap, f.NMinAll, f.NClose})
    a->setEnabled(children);
}

}  // namespace tessavo
