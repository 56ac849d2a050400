// A project for driving the main window's map commands: one script with one
// table and one data set of a fixed cloud (every record of the table), its
// object tree built and the data set current; with a map when asked. Also
// mouse moves sent straight to a widget.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtGlobal>

#include "../core/elasticfixture.h"
#include "../core/tablefixture.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "findcontrol.h"
#include "workspace/frmMainWnd.h"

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

// A mouse move delivered to the widget at once (QTest's moves go through
// the window system's cursor and may be merged).
inline void SendMouseMove(QWidget* w, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace tessavo::testing
