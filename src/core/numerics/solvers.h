// Linear models: the iterative Gauss-Seidel solver, least-squares regression
// with intercept, and the two-class linear rule trained by batch perceptron
// corrections. None of them handles missing values: inputs are complete.
//
// Threading: GaussSeidel runs in the calling thread. GaussSeidelMany spreads
// its systems over all cores in groups, or takes a few together through each
// sweep with the rows split over the cores; either way every system's values
// are those of its own GaussSeidel. The regression and the rule spread their
// per-record loops over all cores with ParallelFor, keeping every sum in
// record order. No result depends on the thread count.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/comtypes.h"
#include "core/numerics/sparse.h"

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

// A sparse square system prepared for Gauss-Seidel sweeps: the diagonal, and
// the rows with a nonzero diagonal in the order a sweep updates them, each
// with its nonzero off-diagonal entries in ascending column order as ratios
// a_ij / a_ii, laid out one row after another in that order so that a sweep
// reads the matrix as one stream. Prepared once, it serves any number of
// right-hand sides.
//
// The order: unknown i must be updated before unknown j > i whenever a_ij or
// a_ji is nonzero (j reads the new x_i; i reads the old x_j). Rows are taken
// by their depth in that precedence (0 for a row that waits for none, else
// one more than the deepest row it waits for), in index order within one
// depth. Every row then reads exactly the values it reads in index order,
// so each sweep is the index-order sweep bit for bit, while rows next to each
// other in the stream never wait for each other and the processor overlaps
// them.
//
// A row's entries are padded to a multiple of four with ratio 0 on column
// Size(), an unknown past the last that the sweeps keep at zero.
struct TGaussSeidelSystem {
  std::vector<double> Diag;             // a_ii, one per unknown
  std::vector<std::int32_t> Order;      // the rows a sweep updates, in turn
  std::vector<std::size_t> OrderStart;  // Order.size() + 1 entries into Cols and Ratios
  std::vector<std::int32_t> Cols;
  std::vector<double> Ratios;  // a_ij / a_ii

  int Size() const { return static_cast<int>(Diag.size()); }
};

// The ratios of a sparse matrix. Entries stored as 0 are left out, as the
// dense solver skips zero coefficients; a row with a zero diagonal keeps no
// ratios (its unknown is left unchanged).
TGaussSeidelSystem PrepareGaussSeidel(const TSparseMatrix& a);

// GaussSeidel on a prepared sparse system: the same sweeps, the same order of
// operations in every unknown and the same guards as the dense routine, so
// the result is equal bit for bit to GaussSeidel on the dense form of the
// matrix. When stop is
// given and becomes nonzero, the run ends before the next sweep with the
// values reached so far (converged = false).
GaussSeidelResult GaussSeidel(const TGaussSeidelSystem& a, const TArray1D& b, double tol, TArray1D& x,
                              int maxSweeps = kGaussSeidelMaxSweeps,
                              const std::atomic<std::uint8_t>* stop = nullptr);

// GaussSeidel on one prepared system for count right-hand sides at once,
// laid out unknown-major: entry i·count + k of b and x belongs to unknown i
// of system k (b shorter than n·count counts as zeros past its end; x is
// enlarged with zeros to n·count). Every system takes exactly the sweeps,
// the order of operations and the guards of the one-right-hand-side routine
// and ends on its own sweep, so x and the results (one per system) equal,
// bit for bit, count separate calls. Every sweep reads the matrix once for
// all the systems still running (in slices of a few systems that fit the
// processor's vector registers). Many systems are spread over all cores in
// groups; a few (fewer than eight a core) on a matrix whose rows reach only
// a short way, as a map grid's do, go through each sweep together with the
// rows split over the cores: chunks of consecutive unknowns, a sweep
// starting on the first chunks while the sweep before it finishes the last
// ones. Neither the grouping, the slicing nor the chunks ever change a
// result.
std::vector<GaussSeidelResult> GaussSeidelMany(const TGaussSeidelSystem& a, const TArray1D& b, int count,
                                               double tol, TArray1D& x, int maxSweeps = kGaussSeidelMaxSweeps);

namespace detail {
// The chunks GaussSeidelMany splits the rows of a into for count systems on
// the present number of threads; 0 when it spreads the systems instead.
std::size_t SweepChunks(const TGaussSeidelSystem& a, int count);
}  // namespace detail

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
