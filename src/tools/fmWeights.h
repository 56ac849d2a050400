// The weights window "Weights": gives every record of the current data set
// a weight, which the map fit, the principal components and the clustering
// take into account. Weights come from a numeric table field or are
// assigned automatically (inversely to the class size, one class only, or
// by the distance from the data mean; core/analysis/weights.h). The window
// also writes the weights to the table ("Weights" column), recomputes the
// current map's principal axes with them and shows them as point sizes
// through the object analysis window.
//
// Created at start-up (form object fmWeights), stays on top; the main
// window's tbbWeights shows and hides it. A rule that cannot give usable
// weights is refused with a message in the main window's status bar and the
// old weights stay. Commands that change the weights or the map first stop
// the data set's fits and wait for them (workspace/workerstop.h).
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "core/comtypes.h"

namespace Ui {
class fmWeights;
}

namespace tessavo {

class TfmWeights : public QDialog {
  Q_OBJECT
public:
  explicit TfmWeights(QWidget* parent = nullptr);
  ~TfmWeights() override;

  Ui::fmWeights& Form() { return *ui_; }
  // The fill colours behind the items of cbColor.
  const TArray1I& Colors() const { return colors_; }

  // The colour list rebuilt from the current table's rows.
  void FormShow();
  // The numeric fields of the current table in cbFields; the automatic
  // group shown unless the field radio is checked.
  void FormActivate();
  void SpeedButton1Click();  // "Assign"
  void SpeedButton2Click();  // "Clear"
  void SpeedButton3Click();  // "To table"
  void Button1Click();       // "Recalc PC"
  void SpeedButton6Click();  // "Show Values"

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void UpdateGroup();

  std::unique_ptr<Ui::fmWeights> ui_;
  bool placed_ = false;  // placed at its first showing
  TArray1I colors_;
};

}  // namespace tessavo
