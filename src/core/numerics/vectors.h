// Vector routines over TArray1D in which any component may be missing
// (IsMissing). A missing component never takes part in arithmetic:
// reductions skip it and element-wise results carry it on.
//
// Every operation walks the indices of its first operand. A second or third
// operand shorter than the first counts as missing past its end. Inputs are
// never changed; a vector result is written to the output parameter as a
// vector of the first operand's length, and the output may be one of the
// inputs. Sums run in index order from 0, in double.
//
// The random operations draw from the process's one generator (random.h) and
// never seed it.
#pragma once

#include "core/comtypes.h"

namespace tessavo {

// The stopping tolerance of the principal-component and k-means iterations.
// The main window sets it at start-up; the statistics window saves and
// restores it around its run. Each thread has its own, starting at 1e-5, so a
// worker that changes it for its run (projection pursuit) never changes the
// user-interface thread's value under it.
inline thread_local double NumericAccuracy = 1e-5;

// A tolerance below every relative change a double can show: the iterations
// run to their step limit or to an exact fixed point.
inline constexpr double kFullAccuracy = 1e-30;

// Sets NumericAccuracy for one scope and restores it at the end.
class TAccuracyScope {
public:
  explicit TAccuracyScope(double accuracy) : saved_(NumericAccuracy) { NumericAccuracy = accuracy; }
  ~TAccuracyScope() { NumericAccuracy = saved_; }
  TAccuracyScope(const TAccuracyScope&) = delete;
  TAccuracyScope& operator=(const TAccuracyScope&) = delete;

private:
  double saved_;
};

// Metric selector of Distance.
inline constexpr int kMetricSqrEuclidean = 0;
inline constexpr int kMetricCityBlock = 1;

// Sum of the present components; 0 when none is present.
double VecSum(const TArray1D& a);
// Largest present component; -1e100 when none is present.
double VecMax(const TArray1D& a);
// Smallest present component; 1e100 when none is present.
double VecMin(const TArray1D& a);
// Mean of the present components; MissingValue() when none is present.
double VecMean(const TArray1D& a);

// kMetricCityBlock: CityBlockDistance; any other metric: SqrDistance.
double Distance(const TArray1D& a, const TArray1D& b, int metric);
// Sum of (a_i - b_i)^2 over the indices where both are present.
double SqrDistance(const TArray1D& a, const TArray1D& b);
// Sum of |a_i - b_i| over the indices where both are present.
double CityBlockDistance(const TArray1D& a, const TArray1D& b);

// r_i = a_i - b_i; missing where either is missing.
void VecSub(const TArray1D& a, const TArray1D& b, TArray1D& r);
// r_i = a_i + b_i; missing where either is missing.
void VecAdd(const TArray1D& a, const TArray1D& b, TArray1D& r);
// r_i = a_i * k; a missing component stays missing.
void VecScale(const TArray1D& a, double k, TArray1D& r);

// Sum of a_i * b_i over the indices where both are present.
double VecDot(const TArray1D& a, const TArray1D& b);
// Sum of a_i * b_i over the indices where a, b and m are all present (the
// values of m are not used).
double MaskedDot(const TArray1D& a, const TArray1D& b, const TArray1D& m);
// Sum of a_i^2 over the present components.
double SqrNorm(const TArray1D& a);
// Sum of a_i^2 over the indices where a and m are both present.
double MaskedSqrNorm(const TArray1D& a, const TArray1D& m);

double Min3(double a, double b, double c);
double Min4(double a, double b, double c, double d);

// True when any component is missing.
bool HasMissing(const TArray1D& a);

// v of length n (empty when n <= 0): components (k - 500) / 500 with k drawn
// uniformly from 0..999, divided by their Euclidean norm. A draw that gives
// the zero vector is repeated.
void RandomUnitVector(int n, TArray1D& v);
// r of the length of low: r_i = low_i + (high_i - low_i) * k / 1000 with k
// drawn uniformly from 0..999; missing where low_i or high_i is missing.
void RandomInBox(const TArray1D& low, const TArray1D& high, TArray1D& r);

}  // namespace tessavo
