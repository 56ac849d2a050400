// The time-series window "Data Analysis as Time Series": the records of the
// current data set, in record order, analysed in a window of seW records
// that slides from record "from" on ("to" bounds the passes), each window
// giving one point of the chart: its effective dimension at "Quality" or
// the share of its variance that "Part of " first components explain
// (core/analysis/timeseries.h).
//
// Created once at start-up (form object fmTimeSerAnalysis) and shown
// modally by the main window's ShowTimeSerAnalysis (the statistics window's
// "TS analysis"). "Analyze" computes on a thread of its own while the curve
// grows; "Stop", hiding or closing the window cancels it, and hiding waits
// for the thread. What the analysis had to leave out (windows past the last
// record, weights that do not match) is said under the controls and in the
// main window's status bar.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>

#include "core/analysis/timeseries.h"

class QLineSeries;
class QValueAxis;

namespace Ui {
class fmTimeSerAnalysis;
}

namespace tessavo {

class TfmTimeSerAnalysis : public QDialog {
  Q_OBJECT
public:
  explicit TfmTimeSerAnalysis(QWidget* parent = nullptr);
  ~TfmTimeSerAnalysis() override;

  Ui::fmTimeSerAnalysis& Form() { return *ui_; }
  QLineSeries* Series1() const { return series_; }

  // "to" := the current data set's record count, seW := its field count + 1.
  void FormShow();
  // "Analyze": starts the analysis of the current data set with the
  // settings of the controls; the chart shows the points as they come.
  void Analyze();
  // "Stop": the running analysis ends after its current block of windows.
  void StopAnalysis();
  // Whether an analysis is running.
  bool Running() const { return worker_.joinable(); }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void ShowPoints(const TSeriesCurve& curve, int from, int to);
  void Finished(const TSeriesCurve& curve);
  void JoinWorker();

  std::unique_ptr<Ui::fmTimeSerAnalysis> ui_;
  QLineSeries* series_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  int shown_ = 0;  // points of the running analysis already in the chart
  QString title_;  // the title of the measure being analysed
  unsigned runs_ = 0;  // analyses started, so late reports of an old one are dropped
};

}  // namespace tessavo
