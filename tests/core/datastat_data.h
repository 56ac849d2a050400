// The small table of the statistics tests: 12 records of 4 fields with a
// gap in four places, in three classes (record r in class r mod 3, each
// class one fill colour). The reference values computed from it with numpy
// and scipy come from tests/core/reference/datastat_reference.py.
#pragma once

#include <cstdint>

#include "core/comtypes.h"

namespace tessavo::testing {

inline const TArray2D& StatValues() {
  static const double M = MissingValue();
  static const TArray2D values = {
      {0.12, 1.50, -0.70, 2.0}, {0.85, 0.20, 1.10, 3.5},  {-1.30, M, 0.40, 1.0},  {2.20, -0.60, 0.90, 4.5},
      {0.47, 1.10, -1.20, 2.5}, {M, 0.75, 0.05, 3.0},      {1.60, -1.40, 1.80, 5.0}, {-0.25, 0.95, -0.35, 1.5},
      {0.90, 0.30, 0.65, 4.0},  {-0.80, 1.85, M, 0.5},     {1.15, M, 0.20, 3.25},   {0.33, -0.15, 1.45, 2.75},
  };
  return values;
}

inline constexpr std::int32_t kStatClassColours[3] = {0x0000FF, 0x008000, 0xFF0000};

}  // namespace tessavo::testing
