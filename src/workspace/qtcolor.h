// Windows colour values (0x00BBGGRR) at the edge to Qt.
#pragma once

#include <QColor>

#include "core/scene/wincolor.h"

namespace tessavo {

inline QColor ToQColor(TColor c) { return QColor(ColorR(c), ColorG(c), ColorB(c)); }
inline TColor FromQColor(const QColor& q) { return MakeColor(q.red(), q.green(), q.blue()); }

}  // namespace tessavo
