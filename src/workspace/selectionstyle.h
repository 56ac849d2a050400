// What the selection windows currently say, for the windows that mark or
// select records with them: the marking settings of "Points and classes
// selection" (fill and border swatches, shape, size, the "not" boxes, the
// time-series box) and the colour and size of "Selection properties".
// Each window installs a source while it lives; without one the settings
// are those the windows start with.
#pragma once

#include <cstdint>
#include <functional>

#include "core/model/tablegrid.h"

namespace tessavo {

// The colour and size given to records selected on the map or in the table.
struct TPickStyle {
  std::int32_t Color = 0x00FFFF;  // yellow
  std::int32_t Size = 5;
};

TMarkStyle CurrentMarkStyle();
void SetMarkStyleSource(std::function<TMarkStyle()> source);

TPickStyle CurrentPickStyle();
void SetPickStyleSource(std::function<TPickStyle()> source);

}  // namespace tessavo
