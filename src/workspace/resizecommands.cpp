// Map resizing, growth and flat tuning commands of the map panel: the
// "Interpolation/Extrapolation" page enlarges or shrinks the grid of the
// current map and grows it node by node, "FlatTuning" on the "Creation" page
// tunes a flat map; and the three automatic creation commands that hand the
// whole job to the automatic map creation window.
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <typeinfo>

#include "core/numtext.h"
#include "core/maps/automap.h"
#include "core/grids/grids.h"
#include "core/maps/growth.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "ui_frmMainWnd.h"
#include "controls/espinedit.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/workerstop.h"
#include "workspace/toolwindows.h"

namespace tessavo {

namespace {

// The current map with a grid to work on, its worker (if any) stopped
// first; nullptr without a current map. Throws, saying why, for a map that
// has not been initialised.
TMap* MapToChange() {
  GetCurrentObjects();
  if (CurMap == nullptr) return nullptr;
  TMap& m = *CurMap;
  RequireGrid(m);
  StopAndWait(&m);
  GetCurrentObjects();
  return CurMap == &m ? &m : nullptr;
}

}  // namespace

void RequireGrid(const TMap& map) {
  if (!map.Grid || map.Grid->NodeCount() == 0)
    throw TessavoError("The map has no grid yet: initialise the map first.");
}

void TfrmMainWnd::ConnectResizeCommands() {
  Ui::frmMainWnd& f = *ui_;
  for (QPushButton* b : {f.sbExtrapOk, f.sbExtrapMin})
    connect(b, &QPushButton::clicked, this, [this, b] { RunCommand([&] { sbExtrapOkClick(b); }); });
  auto button = [this](QPushButton* b, void (TfrmMainWnd::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  button(f.SpeedButton7, &TfrmMainWnd::SpeedButton7Click);
  button(f.sbFlatTuning, &TfrmMainWnd::sbFlatTuningClick);
  button(f.sbAutoMap, &TfrmMainWnd::sbAutoMapClick);
  button(f.sbmAutoMap, &TfrmMainWnd::tbbAutoMapClick);
  Bind(f.tbbAutoMap, &TfrmMainWnd::tbbAutoMapClick);
  Bind(f.miMapAutosetting, &TfrmMainWnd::tbbAutoMapClick);
  Bind(f.tbbReplace2, &TfrmMainWnd::tbbReplace2Click);
}

void TfrmMainWnd::sbExtrapOkClick(QObject* sender) {
  TMap* map = MapToChange();
  if (map == nullptr) return;
  TMap& m = *map;
  Ui::frmMainWnd& f = *ui_;
  if (f.cbExtrapMethod->currentIndex() != 0) return;
  const bool shrink = sender != nullptr && sender->objectName() == QLatin1String("sbExtrapMin");
  const bool interpolation = f.rbInterpolate->isChecked();
  TRectangularGrid& g = *m.Grid;
  const std::string why = GridStepRefusal(m.GridType, g.NumRow, g.NumCol, g.GridDimension, interpolation);
  if (!why.empty()) throw TessavoError(why);
  if (m.GridType == gtCircle) {
    // A circle grid only gains rings.
    if (shrink) throw TessavoError("A circle map can only gain a ring: \"--\" does not shrink it.");
    ExtrapolateCircleGrid(g);
  } else {
    const int s = shrink ? -1 : 1;
    auto count = [s](const QDoubleSpinBox* box) { return s * static_cast<int>(RoundToInt(box->value())); };
    const int left = count(f.seExtraLeft), right = count(f.seExtraRight);
    const int up = count(f.seExtraUp), down = count(f.seExtraDown);
    if (interpolation)
      InterpolateNetGrid(left, right, up, down, g);
    else
      ExtrapolateNetGrid(left, right, up, down, g);
  }
  m.NumRow = g.NumRow;
  m.NumCol = g.NumCol;
  m.UpdateNet();
  m.UpdateColoring();
  m.ProjectionsValid = 0;
  m.UpdatePoints();
  if (frmMap != nullptr && m.VisMap) m.VisMap->Render();
  f.seRNumNode->SetValue(g.NumRow);
  f.seCNumNode->SetValue(g.NumCol);
}

void TfrmMainWnd::SpeedButton7Click() {
  if (ui_->cbAdapt->currentIndex() != 1) return;  // "No": nothing to grow
  TMap* map = MapToChange();
  if (map == nullptr) return;
  FractalGrowthStep(*map);
  map->UpdateNet();
  map->UpdatePoints();
  if (map->VisMap) map->VisMap->Render();
}

void TfrmMainWnd::sbFlatTuningClick() {
  TMap* map = MapToChange();
  if (map == nullptr) return;
  TMap& m = *map;
  m.FlatTuning();
  if (CurDataset != nullptr)
    PrincipalComponents(CurDataset->Values, m.Components, m.Mean, 3, CurDataset->Weights);
  m.Update();
  if (CurVisMap != nullptr) CurVisMap->Render();
}

// ---- automatic creation ----

void TfrmMainWnd::tbbAutoMapClick() {
  GetCurrentObjects();
  auto* window = qobject_cast<QDialog*>(ToolWindow(TToolWindow::AutoMap));
  if (CurDataset == nullptr || window == nullptr) return;
  CurDataset->AutoNewMap = 1;
  window->exec();
  AfterAutoMap();
}

void TfrmMainWnd::sbAutoMapClick() {
  GetCurrentObjects();
  auto* window = qobject_cast<QDialog*>(ToolWindow(TToolWindow::AutoMap));
  if (CurDataset == nullptr || window == nullptr) return;
  CurDataset->AutoNewMap = 0;
  window->exec();
}

void TfrmMainWnd::tbbReplace2Click() {
  GetCurrentObjects();
  auto* window = qobject_cast<QDialog*>(ToolWindow(TToolWindow::AutoMap));
  if (CurDataset == nullptr || window == nullptr) return;
  CurDataset->AutoNewMap = 1;
  // A run that ended at once (nothing to fit, or refused) needs no window.
  if (ToolWindows()->StartAutoMap(cbAlgType_->currentIndex())) window->exec();
  ui_->lbViewType->setCurrentRow(2);
  AfterAutoMap();
}

void TfrmMainWnd::AfterAutoMap() {
  GetCurrentObjects();
  if (CurDataset != nullptr && CurDataset->MapCount() > 0) TDMClick(4, CurDataset->CurrentMap);
  UpdateMenus();
}

}  // namespace tessavo
