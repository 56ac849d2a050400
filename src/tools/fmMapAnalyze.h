// "Map/value analyze": follows the mouse over the current map's view. While
// it is visible the main window's hover handler hands it the records under
// the mouse (SetPoints) and it refreshes its active page: a dot plot of the
// records' float fields ("Objects"), a line chart of them ("Graph"), or the
// map's own values at the point under the cursor ("Map values"). "Move"
// turns and shifts the map's nodes along its principal axes, relative to a
// copy taken at showing; "Subtract" replaces the records by their
// differences from the map; the map's coordinates of the records and the
// principal axes of the nodes are written on request.
//
// Created at start-up, shown and hidden by the main window's "Map analysis"
// button; stays on top. The computing is core's (core/analysis/mapanalyze.h).
// Main thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "core/analysis/mapanalyze.h"
#include "core/model/context.h"

namespace Ui {
class fmMapAnalyze;
}

namespace tessavo {

class TMap;
class TData;

class TfmMapAnalyze : public QDialog {
  Q_OBJECT
public:
  explicit TfmMapAnalyze(QWidget* parent = nullptr);
  ~TfmMapAnalyze() override;

  Ui::fmMapAnalyze& Form() { return *ui_; }

  // The records under the mouse (the hover handler's list); then RefreshPage.
  void SetPoints(const TArray1I& records);
  // The active page shown afresh ("Move" has nothing to show).
  void RefreshPage();
  void ShowObjectValues();
  void ShowObjectGraph();
  void ShowMapValues();

  // Handlers.
  void FormShow();
  void tRotBarXChange();  // any of the six track bars
  void Button1Click();    // "Subtract"
  void Button2Click();    // "Data point projections to table"
  void Button3Click();    // "Recalc PC view to map nodes"

  // What the window holds (for checks).
  const TArray1I& Points() const { return points_; }
  const TArray2D& NodeCopy() const { return nodes_; }
  const TValueFields& ValueFields() const { return fields_; }
  const TArray1D& XCoordinates() const { return xs_; }
  // The colour of a dot value on the chosen scale.
  QColor DotColor(double v) const;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose

private:
  // The value fields and x coordinates of the current data set, taken again
  // when the data set is another than at the last taking.
  void TakeValueFields(bool force);
  // The node copy of the current map with all bars at 0.
  void TakeNodeCopy();

  std::unique_ptr<Ui::fmMapAnalyze> ui_;
  bool loading_ = false;
  TArray2D nodes_;
  TObjectRef<TMap> map_;    // the map the node copy was taken from
  TObjectRef<TData> data_;  // the data set of the value fields
  TValueFields fields_;
  TArray1D xs_;
  TArray3D corners_;
  TArray1I points_;
  bool placed_ = false;
};

}  // namespace tessavo
