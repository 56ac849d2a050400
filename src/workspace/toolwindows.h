// The program's other windows as the workspace reaches them. The windows are
// created by the registry of tool windows (tools/appforms.h) when the program
// is put together; the registry installs a TToolWindows here, and the main
// window and the map window show, ask and feed the windows only through it:
// the workspace never names a tool window's class.
//
// Until a registry is installed, and for a window already destroyed, every
// window is missing: Window gives nullptr and the calls do nothing, as the
// commands do when their window is not there.
//
// Threading: user-interface thread.
#pragma once

#include <QWidget>

#include "core/comtypes.h"
#include "core/export/psplot.h"

namespace tessavo {

// The windows the workspace shows by their buttons and menu items.
enum class TToolWindow {
  About,
  SelectData,
  Weights,
  ColorPoints,
  DataStat,
  Annot,
  MapAnalyze,
  ProjectionPursuit,
  TimeSerAnalysis,
  LinearMachine,
  Experiment,
  SelectionProperties,
  Wizard,
  HelpLink,
  AutoMap,
  HTMLViewer,
  PSproperties,
};

class TToolWindows {
public:
  virtual ~TToolWindows() = default;

  // The window, or nullptr when it is not there.
  virtual QWidget* Window(TToolWindow which) const = 0;
  // The selection window lets go of the lists of a table no longer current.
  virtual void SyncSelectData() = 0;
  // A window that shows the current data set's results shows the current
  // objects' state, or nothing (the object analysis, statistics and
  // projection pursuit windows; the others do nothing).
  virtual void FollowCurrentObjects(TToolWindow which) = 0;
  // The hover hand-over: the records under the mouse in the map view, for
  // the map analysis window while it is shown.
  virtual void MapPointsHovered(const TArray1I& records) = 0;
  // The PostScript plot's options as its window holds them.
  virtual TPSOptions PSOptions() const = 0;
  // The automatic-creation window set to the algorithm at index algorithm of
  // its list, then started: false when the run ended at once (nothing to
  // fit, or refused), so that the window need not be shown.
  virtual bool StartAutoMap(int algorithm) = 0;
};

// Installs the program's tool windows (nullptr: none).
void SetToolWindows(TToolWindows* windows);
TToolWindows* ToolWindows();
// The window, or nullptr without a registry or without the window.
QWidget* ToolWindow(TToolWindow which);

}  // namespace tessavo
