// The projection pursuit window "Projection Pursuit methods": FastICA
// (core/analysis/fastica.h) on the current data set with the settings of its
// page, run on a thread of its own (core/analysis/pursuitrun.h) while the
// window stays responsive; the log of the run and the loadings of the found
// directions in the memo; "Add to list" appends the window's result to the
// data set's PursuitResults, which the main window offers as map views.
//
// Created once at start-up (form object fmProjectionPursuit), shown by the
// main window, hidden by "Close". Settings the data cannot give are refused
// before the run. "Stop" ends a run at its next fixed-point step; a run that
// is stopped or fails leaves the window's last result as it was (a finished
// run's object replaces it). "Same start" repeats the last run from the
// vectors it started from. A run reads the data set's records, so it is
// registered as a data-set worker (workspace/workerstop.h): a command that
// changes or frees the data set stops it and waits for its end first.
//
// The window's result is added only to the data set it was computed on.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "core/analysis/fastica.h"
#include "core/analysis/pursuitrun.h"
#include "core/model/context.h"
#include "workspace/workerstop.h"

namespace Ui {
class fmProjectionPursuit;
}

namespace tessavo {

class TfmProjectionPursuit : public QDialog, public TDataWorker {
  Q_OBJECT
public:
  explicit TfmProjectionPursuit(QWidget* parent = nullptr);
  ~TfmProjectionPursuit() override;

  Ui::fmProjectionPursuit& Form() { return *ui_; }
  // The window's object: the last finished run's result, or the empty one
  // made when the window was first shown.
  const std::shared_ptr<EFastICA>& Result() const { return ica_; }
  // True while a run is in progress.
  bool Running() const { return run_ != nullptr && run_->Running(); }

  void FormShow();
  // Called by the main window when the current objects move: the log of a
  // run on another data set is cleared (a running one keeps its log).
  void FollowCurrentObjects();
  // Starts a run; refuses (TessavoError) settings the data cannot give.
  void sbCalculateClick();
  void sbStopClick();
  void sbAddToListClick();
  void sbClearLogClick();
  void sbCloseClick();

  // TDataWorker
  const TData* WorkData() const override { return runData_; }
  void StopWork() override;
  bool Working() const override { return Running(); }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void RunEnded(std::shared_ptr<EFastICA> result, const std::string& failure, bool stopped);
  void Log(const std::string& line);
  void EnableButtons();

  std::unique_ptr<Ui::fmProjectionPursuit> ui_;
  bool placed_ = false;  // placed at its first showing
  std::shared_ptr<EFastICA> ica_;
  TObjectRef<TData> icaData_;  // the data set ica_ was computed on (none for the empty one)
  std::unique_ptr<TPursuitRun> run_;
  const TData* runData_ = nullptr;
  TObjectRef<TData> runDataRef_;
  TArray2D lastStarts_;  // the start vectors of the last finished run
  TObjectRef<TData> logData_;  // the data set the log's runs were on
};

}  // namespace tessavo
