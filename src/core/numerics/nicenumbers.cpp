/*
 * Steps a value to the neighbouring one or five times a power of ten. The power at or below |x|
 * comes from its floored base-10 logarithm, and x is compared with one and five times that power
 * within a small margin, so rounding in those products neither skips nor repeats a step.
 */
#include "core/numerics/nicenumbers.h"

#include <cmath>
#include <limits>

namespace tessavo {

namespace {

constexpr long double kTiny = 1e-16L;

// The power of ten at or below a positive x, in extended precision.
long double PowerBelow(double x) {
  const int k = TolerantFloor(static_cast<double>(std::log10(static_cast<long double>(x))));
  return static_cast<long double>(
      static_cast<double>(std::exp(static_cast<long double>(k) * std::log(10.0L))));
}

double UpFromPositive(double x) {
  const long double p = PowerBelow(x);
  // Example: x = 5, p = 1 gives 5 - 5 = 0, which is not below the margin, so the step goes to 10,
  // not to 5 again.
  if (static_cast<long double>(x) - 5 * p <= -kTiny) return static_cast<double>(5 * p);
  return static_cast<double>(10 * p);
}

double DownFromPositive(double x) {
  const long double p = PowerBelow(x);
  if (static_cast<long double>(x) - 5 * p > kTiny) return static_cast<double>(5 * p);
  if (static_cast<long double>(x) - p > kTiny) return static_cast<double>(p);
  // Reached when x equals p within the margin: x = 10 gives p = 10 and the result 5.
  return static_cast<double>(p / 2);
}

}  // namespace

int TolerantFloor(double x) {
  if (std::isnan(x)) return 0;
  double t = std::trunc(x);
  if (x < 0 && std::fabs(x - t) > 1e-16) t -= 1;
  if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(t);
}

double NextNiceUp(double x) {
  if (!std::isfinite(x)) return x;
  if (x > 0) return UpFromPositive(x);
  if (x < 0) return -DownFromPositive(-x);
  return 1;
}

double NextNiceDown(double x) {
  if (!std::isfinite(x)) return x;
  if (x > 0) return DownFromPositive(x);
  if (x < 0) return -UpFromPositive(-x);
  return -1;
}

}  // namespace tessavo
