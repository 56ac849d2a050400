// A project for driving the main window's map commands: one script with one
// table and one data set of a fixed cloud (every record of the table), its
// object tree built and the data set current; with a map when asked. Also
// mouse moves sent straight to a widget.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <vector>

#include "../core/elasticfixture.h"
#include "../core/tablefixture.h"
#include "controls/espinedit.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "findcontrol.h"
#include "core/maps/calcthread.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "workspace/mapview.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"

namespace tessavo::testing {

// A new project in w with data set "D" of `records` records in three fields
// "a", "b", "c" (CloudData of seed 5); the data set is current.
inline TData& MakeDataProject(TfrmMainWnd& w, int records = 400) {
  w.Add(0);
  TScript& s = Project->AddScript("S");
  const TArray2D values = CloudData(records, 3, 5);
  s.AddTable(MakeTable({"a", "b", "c"}, TArray2S(values.size(), TArray1S(3, "0"))));
  s.CurrentTable = 0;
  TData& d = s.AddData("D");
  d.Table = s.Tables[0].get();
  d.Dimension = 3;
  d.RecordCount = static_cast<int>(values.size());
  d.Values = values;
  d.FieldNames = {"a", "b", "c"};
  for (std::size_t r = 0; r < values.size(); ++r) d.RecordRows.push_back(static_cast<int>(r));
  d.LogFlags = d.HypTanFlags = d.UnitIntFlags = d.SigFlags = TArray1B(3, 0);
  d.NormStatLow.assign(4, TArray1D(3, 0.0));
  d.NormStatHigh.assign(4, TArray1D(3, 0.0));
  Project->CurrentScript = 0;
  s.CurrentData = 0;
  w.BuildObjectTree();
  w.TDMClick(2, 0);
  GetCurrentObjects();
  if (CurDataset != &d) qFatal("the data set is not the current one");
  return d;
}

// The same with one map "M" (no grid yet), current and selected in the tree.
inline TMap& MakeMapProject(TfrmMainWnd& w, int records = 400) {
  TData& d = MakeDataProject(w, records);
  TMap& m = d.AddMap("M");
  d.CurrentMap = 0;
  w.BuildObjectTree();
  w.TDMClick(4, 0);
  w.TDMClick(4, 0);
  GetCurrentObjects();
  if (CurMap != &m) qFatal("the map is not the current one");
  return m;
}

// A map project whose table has the string fields "name" (" rec<i> ") and
// "kind" ("K<i mod 3>") and the float fields a, b, c holding the records'
// values; its map is initialised on the principal components as a Rows x
// Cols rectangular grid from the map panel, fitted from the panel until it
// stops, and shown in the map window (520 x 520, white, without axes).
inline TMap& MakeFittedMapProject(TfrmMainWnd& w, int records, int rows, int cols) {
  TMap& m = MakeMapProject(w, records);
  TData& d = *CurDataset;
  TEDataSet& t = *d.Table;
  TArray2S cells;
  for (int r = 0; r < records; ++r) {
    const TArray1D& v = d.Values[static_cast<std::size_t>(r)];
    cells.push_back({" rec" + std::to_string(r) + " ", "K" + std::to_string(r % 3), std::to_string(v[0]),
                     std::to_string(v[1]), std::to_string(v[2])});
  }
  t.FieldNames = {"name", "kind", "a", "b", "c"};
  t.FieldTypes = {ftString, ftString, ftFloat, ftFloat, ftFloat};
  t.FieldCount = 5;
  t.Cells = cells;
  t.ComputeColWidths();
  FindControl<QRadioButton>(w, "rbmMainComp")->setChecked(true);
  FindControl<QComboBox>(w, "cbGridType")->setCurrentIndex(0);
  FindControl<TESpinEdit>(w, "seRNumNode")->SetValue(rows);
  FindControl<TESpinEdit>(w, "seCNumNode")->SetValue(cols);
  FindControl<TESpinEdit>(w, "seDNumNode")->SetValue(1);
  FindControl<QPushButton>(w, "sbmInit")->click();
  GetCurrentObjects();
  if (CurMap != &m || m.Grid == nullptr || frmMap == nullptr) qFatal("no map initialised and shown");
  FindControl<QPushButton>(w, "sbnStart")->click();
  for (int i = 0; i < 3000 && IsBeingFitted(m); ++i) QTest::qWait(10);
  if (IsBeingFitted(m)) qFatal("the fit does not end");
  frmMap->parentWidget()->resize(520, 520);
  TVisMap& v = *m.VisMap;
  v.ShowAxisX = v.ShowAxisY = v.ShowAxisZ = 0;
  v.SetBackColor(clWhite);
  v.Render();
  return m;
}

// The window position (logical pixels) of the record of the current map
// window farthest from every other record on screen, and its number; -1
// when no record is alone by more than 12 pixels.
inline int LoneRecord(TMap& m, QPoint& at) {
  const TVisPoint& p = *m.Layers[0]->Points;
  std::vector<QPoint> pos(p.Points.size());
  for (std::size_t i = 0; i < pos.size(); ++i) {
    int x = 0, y = 0;
    if (!p.GetWindowPos(static_cast<int>(i), x, y)) return -1;
    pos[i] = QPoint(x, y);
  }
  int best = -1;
  double bestGap = -1;
  const QRect inside = QRect(QPoint(0, 0), frmMap->View()->size() * frmMap->View()->devicePixelRatioF()).adjusted(20, 20, -20, -20);
  for (std::size_t i = 0; i < pos.size(); ++i) {
    if (!inside.contains(pos[i])) continue;
    double gap = 1e9;
    for (std::size_t j = 0; j < pos.size(); ++j)
      if (j != i) gap = std::min(gap, std::hypot(pos[i].x() - pos[j].x(), pos[i].y() - pos[j].y()));
    if (gap > bestGap) bestGap = gap, best = static_cast<int>(i);
  }
  if (best < 0) return -1;
  const qreal ratio = frmMap->View()->devicePixelRatioF();
  at = QPoint(qRound(pos[static_cast<std::size_t>(best)].x() / ratio), qRound(pos[static_cast<std::size_t>(best)].y() / ratio));
  return bestGap > 12 ? best : -1;
}

// Gives the map a rectangular grid of rows x columns placed by init (on two
// principal components, size 1) and a fresh view.
inline void InitGridMap(TMap& m, int rows, int cols, TMapInit init) {
  m.GridType = gtRectangular;
  m.NumRow = rows;
  m.NumCol = cols;
  m.NumDep = 1;
  m.Size = 1;
  m.Initialization = init;
  m.Init(2);
  m.RecreateView();
  GetCurrentObjects();
}

// A mouse move delivered to the widget at once (QTest's moves go through
// the window system's cursor and may be merged).
inline void SendMouseMove(QWidget* w, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace tessavo::testing
