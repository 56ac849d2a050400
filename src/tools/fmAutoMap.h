// The automatic map creation window "Auto-create map": one map-creation
// preset of the global list in a working copy the user may edit (never
// written back to the list or the presets file), the run of that copy by the
// current script on the current data set, its error curves and stage texts
// in a chart, and the new map handed to the main window when the run ends.
//
// Created once at start-up (form object fmAutoMap, tools/appforms.h) and shown modally by the
// main window's automatic creation commands. While a run is in progress
// Start is disabled; Stop, "Close" and hiding the window end the whole run
// (the fit stops after its current iteration and no further epoch, grid step
// or growth follows), and hiding waits for that end. Start is enabled again
// however the run ends; a run that cannot start or that fails says why in
// the main window's status bar.
//
// Iterations: the chart's x position of every point is the run's iteration
// count (the map's Iteration, which counts the whole schedule, epochs and
// growth runs together); the point after a grid step stands at the count
// of the iteration before it.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "core/io/presets.h"
#include "core/model/context.h"

class QComboBox;

namespace Ui {
class fmAutoMap;
}

namespace tessavo {

class TScript;

class TfmAutoMap : public QDialog {
  Q_OBJECT
public:
  explicit TfmAutoMap(QWidget* parent = nullptr);
  ~TfmAutoMap() override;

  Ui::fmAutoMap& Form() { return *ui_; }
  // The working copy of the preset shown.
  const TMapCreationAlg& Alg() const { return alg_; }
  // Whether the last run made a new map.
  bool NewMap() const { return newMap_; }

  QComboBox* cbAlgType = nullptr;

  // The preset at the index of cbAlgType into the working copy and the
  // controls; "Save..." disabled.
  void cbAlgTypeChange();
  // Starts the run of the working copy; true while it is in progress
  // afterwards (false when it was refused, or ended at once because there
  // was nothing to fit).
  bool StartClick();
  // Ends the run in progress after the current iteration of its fit.
  void StopClick();
  void sbCloseClick();
  void btAddEpochClick();
  void btDelEpochClick();
  void lbEpochsClick();
  void seLaChange();

  void LoadAlg(int index);
  void ShowAlg();
  void ReadAlg();

  // The script's events during a run.
  void ScriptFinish(TScript& script);
  void ScriptIteration(TScript& script);
  void ScriptExtrapolation(TScript& script);
  void ScriptInterpolation(TScript& script);
  void ScriptEpoch(TScript& script);

protected:
  // Between runs the chart shows the current map's own error curves.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;  // FormHide

private:
  void FormCreate();
  void SetStatus(const QString& text);
  void ConnectChanges(bool on);
  void Idle();
  // The chart: the current map's curves (shown when it has any), its title
  // kept only while it is the map the chart showed before.
  void ShowCurrentCurves();

  std::unique_ptr<Ui::fmAutoMap> ui_;
  TMapCreationAlg alg_;
  bool newMap_ = false;
  // The script whose run this window started, while it runs.
  TScript* runScript_ = nullptr;
  bool changesConnected_ = false;
  // The run was stopped through this window (Stop, Close, hiding it) rather
  // than by a command about to change or free its map.
  bool stopClicked_ = false;
  // The map whose curves the chart shows; whether the next iteration of a
  // run starts its map's curves afresh.
  TObjectRef<TMap> curvesMap_;
  bool freshCurves_ = false;
};

}  // namespace tessavo
