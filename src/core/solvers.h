// Linear models: the iterative Gauss-Seidel solver, least-squares regression
// with intercept, and the two-class linear rule trained by batch perceptron
// corrections. None of them handles missing values: inputs are complete.
//
// Threading: the routines run in the calling thread; the regression and the
// rule spread their per-record loops over all cores with ParallelFor, keeping
// every sum in record order, so results do not depend on the thread count.
#pragma once

#include "core/comtypes.h"

namespace tessavo {

// The default cap on Gauss-Seidel sweeps.
inline constexpr int kGaussSeidelMaxSweeps = 100000;

struct GaussSeidelResult {
  bool converged = false;  // the tolerance was met
  int sweeps = 0;          // sweeps run
};

// Solves A x = b (n unknowns, A given by rows) in place on x, which holds the
// starting values on entry. One sweep sets x_i = b_i / a_ii and then, for every
// j other than i in index order, x_i -= (a_ij / a_ii) x_j with the newest
// values; the run ends when no unknown moved by more than tol in a sweep.
// Guards: an unknown with a zero diagonal is left unchanged; a sweep that
// produces a non-finite value ends the run with x restored to its starting
// values; at most maxSweeps sweeps run. The result says whether the tolerance
// was met. Rows or vectors shorter than n count as zeros.
GaussSeidelResult GaussSeidel(int n, const TArray2D& a, const TArray1D& b, double tol, TArray1D& x,
                              int maxSweeps = kGaussSeidelMaxSweeps);

// Least-squares coefficients of y on the fields of x (one row per record, m
// fields taken from the first row): coef gets m + 1 entries, one per field in
// order and the intercept last. The normal equations are solved by
// GaussSeidel from zeros with tolerance tol; its result is returned. Only the
// records that have both a row and a target are used; a short row counts as
// zeros past its end.
GaussSeidelResult LinearRegression(const TArray2D& x, const TArray1D& y, TArray1D& coef, double tol);

// Learns a rule that separates the rows with a positive label (the target
// class) from the others: w gets F + 1 entries (bias first, then one weight per
// field; unit Euclidean length). The score of a row is w_0 + sum x_j w_(j+1);
// above 0 answers the target class, below 0 the other, 0 neither. The rule
// starts halfway between the class means and takes up to iterations batch
// corrections of step (R - 1) / 10 (the step argument has no effect), keeping
// the best rule by sensitivity plus specificity, then by margin. tp, tn, fp,
// fn and margin (sum of |score| over the rows answered correctly) belong to
// the returned rule. When no rule can be learned (a class without rows, no
// iterations, equal class means) w is all zeros and every count is 0.
void TrainLinearRule(const TArray2D& data, const TArray1I& labels, TArray1D& w, int& tp, int& tn, int& fp,
                     int& fn, int iterations, double step, double& margin);

}  // namespace tessavo
