// The experiment window "Уголок экспериментатора": a series of random
// starts of the current map's fit, one after another on the map's worker
// (core/maps/experiment.h), listing the energy of every different minimum,
// its distance to the nearest earlier one and the mean edge length of its
// grid, and finally the number of minima.
//
// Created once at start-up (form object fmExperiment) and shown modally by
// the main window's "Experiments" (which needs a current map with a grid).
// While a series runs "Run" is disabled and counts the finished runs;
// "Stop" ends the series after the running fit's current iteration; hiding
// or closing the window ends it and waits for the fit through StopAndWait
// (workspace/workerstop.h), and so does any command that stops the map. A
// series that cannot start or fails says why in the main window's status
// bar.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "core/maps/experiment.h"

namespace Ui {
class fmExperiment;
}

namespace tessavo {

class TMap;

class TfmExperiment : public QDialog, private TExperimentEvents {
  Q_OBJECT
public:
  explicit TfmExperiment(QWidget* parent = nullptr);
  ~TfmExperiment() override;

  Ui::fmExperiment& Form() { return *ui_; }
  const TExperiment& Experiment() const { return experiment_; }

  // seQ := the current map's Eps.
  void FormShow();
  // "Run": a new series on the current map with the window's settings.
  void btRun1Click();
  // "Stop": the series ends after the running fit's current iteration.
  void StopClick();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void RunCounted(int counter) override;
  void MinimumFound(const TMinimumEntry& entry) override;
  void SeriesEnded(int minima, bool stopped, const std::string& failure) override;
  // Ends a running series and waits for its fit.
  void StopAndWaitSeries();

  std::unique_ptr<Ui::fmExperiment> ui_;
  TExperiment experiment_;
  TMap* map_ = nullptr;  // the map of the running series
};

}  // namespace tessavo
