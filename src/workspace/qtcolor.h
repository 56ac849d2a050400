// Windows colour values (0x00BBGGRR) at the edge to Qt.
#pragma once

#include <QColor>
#include <cmath>

#include "core/scene/wincolor.h"

namespace tessavo {

inline QColor ToQColor(TColor c) { return QColor(ColorR(c), ColorG(c), ColorB(c)); }
inline TColor FromQColor(const QColor& q) { return MakeColor(q.red(), q.green(), q.blue()); }

// Black or white, whichever stands out more against the ground: the larger
// ratio of relative luminances (sRGB, as the usual contrast rule weighs
// them), so that a number written on a mark's colour can be read.
inline TColor ReadableTextColor(TColor ground) {
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * linear(ColorR(ground)) + 0.7152 * linear(ColorG(ground)) + 0.0722 * linear(ColorB(ground));
  return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? clBlack : clWhite;
}

}  // namespace tessavo
