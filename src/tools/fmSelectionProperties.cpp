/*
 * Holds the colour and size that picked records take. The colour lives in color_ and is mirrored
 * on the psColor swatch, while the size is read from sesRadius on every call. For as long as the
 * window exists, it installs a pick style source built from both, and the destructor removes it. A
 * click on the swatch runs the colour dialog as a command, and the choice is stored through
 * SetColor, which updates the field and the swatch together.
 */
#include "tools/fmSelectionProperties.h"

#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "controls/espinedit.h"
#include "ui_fmSelectionProperties.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"

namespace tessavo {

void ShowSwatch(QWidget* swatch, TColor color) {
  swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(dark);")
                            .arg(ToQColor(color).name()));
}

TfmSelectionProperties::TfmSelectionProperties(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::fmSelectionProperties>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ShowSwatch(ui_->psColor, color_);
  connect(ui_->psColor, &QToolButton::clicked, this, [this] { RunCommand([this] { psColorClick(); }); });
  connect(ui_->btOK, &QPushButton::clicked, this, &QDialog::accept);
  // Picking records on the map or in the table takes this colour and size.
  SetPickStyleSource([this] { return TPickStyle{static_cast<std::int32_t>(color_), Radius()}; });
}

// The source is cleared so that nothing can call the lambda, which captured this window, after the
// window is gone.
TfmSelectionProperties::~TfmSelectionProperties() { SetPickStyleSource(nullptr); }

void TfmSelectionProperties::SetColor(TColor color) {
  color_ = color;
  ShowSwatch(ui_->psColor, color);
}

int TfmSelectionProperties::Radius() const {
  const double v = ui_->sesRadius->CheckValue(ui_->sesRadius->Value());
  // Truncation drops the fraction toward zero, so 5.7 gives 5.
  return static_cast<int>(std::trunc(v));
}

void TfmSelectionProperties::psColorClick() {
  if (const auto c = ChooseColor(ToQColor(color_), this)) SetColor(FromQColor(*c));
}

}  // namespace tessavo
