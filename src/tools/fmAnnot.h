// "Annotation": writes text labels for chosen records (a random share of
// the unlabelled ones, those of one fill colour, or the selected ones) into
// the current map's annotation list, which the map draws beside the
// records' points. A label holds the values of the checked fields joined by
// "/", or the names of the fields in which the record is most extreme or
// most unexpected. "Clear" empties the list; "To table" copies the labels
// into the added column "Annot" of the data set.
//
// Created at start-up, shown and hidden by the main window's "Annotation"
// button; stays on top. The computing is core's (core/analysis/annotate.h).
// Main thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "core/analysis/annotate.h"

namespace Ui {
class fmAnnot;
}

namespace tessavo {

class TfmAnnot : public QDialog {
  Q_OBJECT
public:
  explicit TfmAnnot(QWidget* parent = nullptr);
  ~TfmAnnot() override;

  Ui::fmAnnot& Form() { return *ui_; }

  // The settings the controls show.
  TAnnotSettings Settings() const;
  // The colour list of "By color" (the table's fill colours in row order).
  const TArray1I& ColorList() const { return colors_; }
  // The rows built by the last "Apply".
  const TArray2S& Rows() const { return rows_; }

  // Handlers.
  void FormShow();
  void rbRandClick();
  void rbColorClick();
  void rbSelectedClick();
  void cbFieldsDblClick();
  void btApplyClick();
  void btClearClick();
  void AnnoToTable();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose

private:
  std::unique_ptr<Ui::fmAnnot> ui_;
  TArray1I colors_;
  TArray2S rows_;
  bool placed_ = false;
};

}  // namespace tessavo
