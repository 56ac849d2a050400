// "Selection properties": the colour and size that records picked on the
// map (or from a statistics chart) take in the data set's selection. The
// main window shows it modally; the pickers read Color and Radius.
#pragma once

#include <QDialog>
#include <memory>

#include "core/scene/wincolor.h"

namespace Ui {
class fmSelectionProperties;
}

namespace tessavo {

class TfmSelectionProperties : public QDialog {
  Q_OBJECT
public:
  explicit TfmSelectionProperties(QWidget* parent = nullptr);
  ~TfmSelectionProperties() override;

  Ui::fmSelectionProperties& Form() { return *ui_; }
  // The colour of the panel psColor (yellow at first).
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The whole part of the size box sesRadius (5 at first).
  int Radius() const;

  // A click on the colour panel: the colour dialog on its colour.
  void psColorClick();

private:
  std::unique_ptr<Ui::fmSelectionProperties> ui_;
  TColor color_ = clYellow;
};

// Paints a button as a swatch of Color.
void ShowSwatch(QWidget* swatch, TColor color);

}  // namespace tessavo
