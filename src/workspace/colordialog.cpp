/*
 * Asks for a colour through an installable chooser, held in a function-local static, and falls
 * back to QColorDialog when no chooser is set.
 */
#include "workspace/colordialog.h"

#include <QColorDialog>
#include <utility>

namespace tessavo {

namespace {
TColorChooser& Chooser() {
  static TColorChooser chooser;
  return chooser;
}
}  // namespace

std::optional<QColor> ChooseColor(const QColor& initial, QWidget* parent) {
  if (Chooser()) return Chooser()(initial);
  const QColor c = QColorDialog::getColor(initial, parent);
  // QColorDialog returns an invalid colour on cancel.
  if (!c.isValid()) return std::nullopt;
  return c;
}

void SetColorChooser(TColorChooser chooser) { Chooser() = std::move(chooser); }

}  // namespace tessavo
