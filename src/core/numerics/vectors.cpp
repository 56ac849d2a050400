/*
 * Implements the missing-aware vector routines. Each component is tested with IsMissing, and
 * BothPresent joins the tests for pairs. Reductions skip missing components. ElementWise, shared
 * by VecSub and VecAdd, writes MissingValue() wherever either side is missing or the second vector
 * has ended. The random routines take integers from Random(1000) and scale them.
 */
#include "core/numerics/vectors.h"

#include <algorithm>
#include <cmath>

#include "core/numerics/random.h"

namespace tessavo {

namespace {

bool BothPresent(double x, double y) { return !IsMissing(x) && !IsMissing(y); }

// r_i = op(a_i, b_i) where both are present, missing elsewhere. Sizing r first
// keeps this right when r is a or b.
template <class Op>
void ElementWise(const TArray1D& a, const TArray1D& b, TArray1D& r, Op op) {
  const std::size_t n = a.size();
  const std::size_t m = std::min(n, b.size());
  // m was computed before the resize, so growing a shorter b that is also r never lets the loop
  // read the new elements. For a of size 3 and b of size 2, r[2] comes out missing.
  r.resize(n);
  for (std::size_t i = 0; i < m; ++i) r[i] = BothPresent(a[i], b[i]) ? op(a[i], b[i]) : MissingValue();
  for (std::size_t i = m; i < n; ++i) r[i] = MissingValue();
}

}  // namespace

double VecSum(const TArray1D& a) {
  double s = 0.0;
  for (double x : a)
    if (!IsMissing(x)) s += x;
  return s;
}

double VecMax(const TArray1D& a) {
  // This sentinel is returned unchanged when no component is present.
  double m = -1e100;
  for (double x : a)
    if (!IsMissing(x) && x > m) m = x;
  return m;
}

double VecMin(const TArray1D& a) {
  double m = 1e100;
  for (double x : a)
    if (!IsMissing(x) && x < m) m = x;
  return m;
}

double VecMean(const TArray1D& a) {
  double s = 0.0;
  std::size_t count = 0;
  for (double x : a) {
    if (IsMissing(x)) continue;
    s += x;
    ++count;
  }
  // No present component gives MissingValue() instead of dividing 0 by 0.
  return count == 0 ? MissingValue() : s / static_cast<double>(count);
}

double Distance(const TArray1D& a, const TArray1D& b, int metric) {
  // Any metric other than kMetricCityBlock selects the squared Euclidean distance.
  return metric == kMetricCityBlock ? CityBlockDistance(a, b) : SqrDistance(a, b);
}

double SqrDistance(const TArray1D& a, const TArray1D& b) {
  const std::size_t m = std::min(a.size(), b.size());
  double s = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    if (!BothPresent(a[i], b[i])) continue;
    const double d = a[i] - b[i];
    s += d * d;
  }
  return s;
}

double CityBlockDistance(const TArray1D& a, const TArray1D& b) {
  const std::size_t m = std::min(a.size(), b.size());
  double s = 0.0;
  for (std::size_t i = 0; i < m; ++i)
    if (BothPresent(a[i], b[i])) s += std::abs(a[i] - b[i]);
  return s;
}

void VecSub(const TArray1D& a, const TArray1D& b, TArray1D& r) {
  ElementWise(a, b, r, [](double x, double y) { return x - y; });
}

void VecAdd(const TArray1D& a, const TArray1D& b, TArray1D& r) {
  ElementWise(a, b, r, [](double x, double y) { return x + y; });
}

void VecScale(const TArray1D& a, double k, TArray1D& r) {
  // Resizing to a's own length leaves a untouched when r is a.
  r.resize(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = IsMissing(a[i]) ? MissingValue() : a[i] * k;
}

double VecDot(const TArray1D& a, const TArray1D& b) {
  const std::size_t m = std::min(a.size(), b.size());
  double s = 0.0;
  for (std::size_t i = 0; i < m; ++i)
    if (BothPresent(a[i], b[i])) s += a[i] * b[i];
  return s;
}

double MaskedDot(const TArray1D& a, const TArray1D& b, const TArray1D& m) {
  const std::size_t n = std::min({a.size(), b.size(), m.size()});
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (BothPresent(a[i], b[i]) && !IsMissing(m[i])) s += a[i] * b[i];
  return s;
}

double SqrNorm(const TArray1D& a) {
  double s = 0.0;
  for (double x : a)
    if (!IsMissing(x)) s += x * x;
  return s;
}

double MaskedSqrNorm(const TArray1D& a, const TArray1D& m) {
  const std::size_t n = std::min(a.size(), m.size());
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (BothPresent(a[i], m[i])) s += a[i] * a[i];
  return s;
}

double Min3(double a, double b, double c) { return std::min(std::min(a, b), c); }

double Min4(double a, double b, double c, double d) { return std::min(Min3(a, b, c), d); }

bool HasMissing(const TArray1D& a) {
  return std::any_of(a.begin(), a.end(), [](double x) { return IsMissing(x); });
}

void RandomUnitVector(int n, TArray1D& v) {
  v.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  if (v.empty()) return;
  double s = 0.0;
  // A component is 0 only when its draw is exactly 500, so the loop repeats only when every draw
  // hit 500.
  while (s == 0.0) {  // every draw was 500: draw again rather than divide by 0
    // The integer difference is divided by 500.0 in double, so the draws 0 and 999 give -1 and
    // 0.998.
    for (double& x : v) x = (Random(1000) - 500) / 500.0;
    s = SqrNorm(v);
  }
  const double norm = std::sqrt(s);
  for (double& x : v) x /= norm;
}

void RandomInBox(const TArray1D& low, const TArray1D& high, TArray1D& r) {
  const std::size_t n = low.size();
  // The result is built in a local and moved in at the end, so r may be low or high.
  TArray1D out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A draw is taken for every index, missing or not, so the generator always advances by
    // low.size() draws.
    const int k = Random(1000);
    if (i < high.size() && BothPresent(low[i], high[i]))
      out[i] = low[i] + (high[i] - low[i]) * k / 1000.0;
    else
      out[i] = MissingValue();
  }
  r = std::move(out);
}

}  // namespace tessavo
