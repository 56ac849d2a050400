// The track-bar scale of the elasticities lambda and mu: a bar position p
// stands for the value exp(-p/10)/100, and a value v > 0 sits at position
// minus the nearest integer (halves to even) to 10 ln(100 v). The default
// position -46 stands for 0.9948.
#pragma once

#include <cmath>

#include "core/numtext.h"

namespace tessavo {

// The bar position of an elasticity; v must be positive.
inline int ElasticityPosition(double v) {
  return static_cast<int>(-RoundToInt(10.0 * std::log(100.0 * v)));
}

// The elasticity a bar position stands for.
inline double ElasticityValue(int position) { return std::exp(-position / 10.0) / 100.0; }

}  // namespace tessavo
