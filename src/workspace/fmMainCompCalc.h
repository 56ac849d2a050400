// The small window in which an interactive principal-component run asks for
// the number of components and then shows its progress. It is created once at
// start-up and installed as the run's prompt for as long as it lives.
#pragma once

#include <QDialog>
#include <memory>

#include "core/numerics/pca.h"

namespace Ui {
class fmMainCompCalc;
}

namespace tessavo {

class TfmMainCompCalc : public QDialog, public ComponentPrompt {
  Q_OBJECT
public:
  explicit TfmMainCompCalc(QWidget* parent = nullptr);
  ~TfmMainCompCalc() override;

  Ui::fmMainCompCalc& Form() { return *ui_; }

  // ComponentPrompt
  bool AskCount(int fieldCount) override;
  void ShowRunning() override;
  void SetProgress(int percent) override;
  int CurrentLimit() override;
  void ProcessEvents() override;
  void Hide() override;
  int AskedCount() override;

  // "Calculate": ends the modal wait with result 1.
  void CalculateClick();

protected:
  void showEvent(QShowEvent* event) override;  // FormShow

private:
  // The count box was edited: a count above the fields is remembered and
  // said at once (the box brings it down to them when it loses the focus).
  void CountEdited();
  void ShowNote();

  std::unique_ptr<Ui::fmMainCompCalc> ui_;
  int typed_ = 0;  // the user's count above the fields, else 0
};

}  // namespace tessavo
