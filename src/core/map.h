// Elastic maps of a data set.
//
// For now only the class itself is declared, so that data sets can own their
// maps; the map's fields, layers, grid and view are added here by the map
// module.
#pragma once

#include "core/serial.h"

namespace tessavo {

class TMap : public TSerialObject {
public:
  TMap() = default;
  TMap(const TMap&) = delete;
  TMap& operator=(const TMap&) = delete;
  ~TMap() = default;
};

}  // namespace tessavo
