// The colour dialog of the commands: asks the user for a colour starting
// from the present one. Tests answer in its place.
#pragma once

#include <QColor>
#include <functional>
#include <optional>

class QWidget;

namespace tessavo {

// The chosen colour, or nullopt when the user cancelled.
std::optional<QColor> ChooseColor(const QColor& initial, QWidget* parent);

// Answers every colour question instead of the dialog; an empty function
// puts the dialog back.
using TColorChooser = std::function<std::optional<QColor>(const QColor& initial)>;
void SetColorChooser(TColorChooser chooser);

}  // namespace tessavo
