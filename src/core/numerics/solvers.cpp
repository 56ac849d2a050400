#include "core/numerics/solvers.h"

#include <algorithm>
#include <cmath>

#include "core/numerics/fieldmajor.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// The end of one sweep, shared by the dense and the sparse solver: answers
// true when the run is over. A non-finite value puts the starting values back;
// otherwise the run is over when no unknown moved by more than tol.
bool SweepEnds(std::size_t size, const TArray1D& start, TArray1D& previous, double tol, TArray1D& x,
               GaussSeidelResult& result) {
  ++result.sweeps;
  bool finite = true;
  bool settled = true;
  for (std::size_t i = 0; i < size; ++i) {
    if (!std::isfinite(x[i])) finite = false;
    if (!(std::abs(x[i] - previous[i]) <= tol)) settled = false;
  }
  if (!finite) {  // diverged: give the caller back what it had
    std::copy(start.begin(), start.end(), x.begin());
    return true;
  }
  if (settled) {
    result.converged = true;
    return true;
  }
  std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(size), previous.begin());
  return false;
}

}  // namespace

GaussSeidelResult GaussSeidel(int n, const TArray2D& a, const TArray1D& b, double tol, TArray1D& x,
                              int maxSweeps) {
  GaussSeidelResult result;
  if (n <= 0) {
    result.converged = true;
    return result;
  }
  const std::size_t size = static_cast<std::size_t>(n);
  if (x.size() < size) x.resize(size, 0.0);
  const TArray1D start(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(size));
  TArray1D previous = start;
  static const TArray1D kNoRow;
  while (result.sweeps < maxSweeps) {
    for (std::size_t i = 0; i < size; ++i) {
      const TArray1D& row = i < a.size() ? a[i] : kNoRow;
      const double diag = i < row.size() ? row[i] : 0.0;
      if (diag == 0.0) continue;  // nothing determines this unknown: leave it
      double xi = (i < b.size() ? b[i] : 0.0) / diag;
      const std::size_t m = std::min(size, row.size());
      // A zero coefficient changes nothing; skipping it saves the division on
      // the sparse elastic systems.
      for (std::size_t j = 0; j < std::min(i, m); ++j)
        if (row[j] != 0.0) xi -= (row[j] / diag) * x[j];
      for (std::size_t j = i + 1; j < m; ++j)
        if (row[j] != 0.0) xi -= (row[j] / diag) * x[j];
      x[i] = xi;
    }
    if (SweepEnds(size, start, previous, tol, x, result)) return result;
  }
  return result;
}

TGaussSeidelSystem PrepareGaussSeidel(const TSparseMatrix& a) {
  TGaussSeidelSystem s;
  const int n = a.Size();
  s.RowStart.assign(static_cast<std::size_t>(n) + 1, 0);
  s.Diag.resize(static_cast<std::size_t>(n));
  s.Cols.reserve(a.NonZeros());
  s.Ratios.reserve(a.NonZeros());
  for (int r = 0; r < n; ++r) {
    const double diag = a.Diagonal(r);
    s.Diag[static_cast<std::size_t>(r)] = diag;
    if (diag != 0.0) {
      const auto cols = a.RowCols(r);
      const auto vals = a.RowValues(r);
      for (std::size_t k = 0; k < cols.size(); ++k) {
        if (cols[k] == r || vals[k] == 0.0) continue;
        s.Cols.push_back(cols[k]);
        s.Ratios.push_back(vals[k] / diag);
      }
    }
    s.RowStart[static_cast<std::size_t>(r) + 1] = s.Cols.size();
  }
  return s;
}

GaussSeidelResult GaussSeidel(const TGaussSeidelSystem& a, const TArray1D& b, double tol, TArray1D& x,
                              int maxSweeps, const std::atomic<std::uint8_t>* stop) {
  GaussSeidelResult result;
  const std::size_t size = a.Diag.size();
  if (size == 0) {
    result.converged = true;
    return result;
  }
  if (x.size() < size) x.resize(size, 0.0);
  const TArray1D start(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(size));
  TArray1D previous = start;
  TArray1D scaled(size, 0.0);  // b_i / a_ii, the same in every sweep
  for (std::size_t i = 0; i < size; ++i)
    if (a.Diag[i] != 0.0) scaled[i] = (i < b.size() ? b[i] : 0.0) / a.Diag[i];
  const std::int32_t* cols = a.Cols.data();
  const double* ratios = a.Ratios.data();
  double* xs = x.data();
  while (result.sweeps < maxSweeps) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) return result;
    for (std::size_t i = 0; i < size; ++i) {
      if (a.Diag[i] == 0.0) continue;
      double xi = scaled[i];
      for (std::size_t k = a.RowStart[i], e = a.RowStart[i + 1]; k < e; ++k) xi -= ratios[k] * xs[cols[k]];
      xs[i] = xi;
    }
    if (SweepEnds(size, start, previous, tol, x, result)) return result;
  }
  return result;
}

namespace {

// One sweep over the systems of a group, W of them side by side (W = 0: the
// width is only known at run time). unsettled[k] and nonfinite[k] collect,
// per system, an unknown that moved by more than tol and a value that is not
// finite; the movement of unknown i is taken against its value before the
// sweep updates it, which is its value at the end of the previous sweep.
template <int W>
void SweepGroup(const TGaussSeidelSystem& a, const double* scaled, double* xs, int width, double tol,
                unsigned char* unsettled, unsigned char* nonfinite) {
  const int w = W > 0 ? W : width;
  const std::size_t size = a.Diag.size();
  const std::int32_t* cols = a.Cols.data();
  const double* ratios = a.Ratios.data();
  double acc[W > 0 ? W : 64];
  for (std::size_t i = 0; i < size; ++i) {
    if (a.Diag[i] == 0.0) continue;
    const double* si = scaled + i * static_cast<std::size_t>(w);
    for (int k = 0; k < w; ++k) acc[k] = si[k];
    for (std::size_t j = a.RowStart[i], e = a.RowStart[i + 1]; j < e; ++j) {
      const double r = ratios[j];
      const double* xj = xs + static_cast<std::size_t>(cols[j]) * static_cast<std::size_t>(w);
      for (int k = 0; k < w; ++k) acc[k] -= r * xj[k];
    }
    double* xi = xs + i * static_cast<std::size_t>(w);
    for (int k = 0; k < w; ++k) {
      unsettled[k] |= !(std::abs(acc[k] - xi[k]) <= tol);
      nonfinite[k] |= !std::isfinite(acc[k]);
      xi[k] = acc[k];
    }
  }
}

// The widest group swept side by side.
constexpr int kMaxGroup = 64;

void SweepGroupOf(const TGaussSeidelSystem& a, const double* scaled, double* xs, int width, double tol,
                  unsigned char* unsettled, unsigned char* nonfinite) {
  switch (width) {
    case 1: SweepGroup<1>(a, scaled, xs, 1, tol, unsettled, nonfinite); break;
    case 2: SweepGroup<2>(a, scaled, xs, 2, tol, unsettled, nonfinite); break;
    case 3: SweepGroup<3>(a, scaled, xs, 3, tol, unsettled, nonfinite); break;
    case 4: SweepGroup<4>(a, scaled, xs, 4, tol, unsettled, nonfinite); break;
    case 5: SweepGroup<5>(a, scaled, xs, 5, tol, unsettled, nonfinite); break;
    case 6: SweepGroup<6>(a, scaled, xs, 6, tol, unsettled, nonfinite); break;
    case 7: SweepGroup<7>(a, scaled, xs, 7, tol, unsettled, nonfinite); break;
    case 8: SweepGroup<8>(a, scaled, xs, 8, tol, unsettled, nonfinite); break;
    default: SweepGroup<0>(a, scaled, xs, width, tol, unsettled, nonfinite);
  }
}

// Systems first .. first + count - 1 of x (stride all), side by side until
// each has ended; a system that ends leaves the group.
void SolveGroup(const TGaussSeidelSystem& a, const TArray1D& b, std::size_t all, std::size_t first,
                std::size_t count, double tol, TArray1D& x, int maxSweeps, GaussSeidelResult* results) {
  const std::size_t size = a.Diag.size();
  std::vector<std::size_t> lanes(count);
  for (std::size_t k = 0; k < count; ++k) lanes[k] = first + k;
  // Unknowns without a diagonal keep their values: one that is not finite
  // ends its system at the first sweep, and a tolerance below 0 (or not a
  // number) never lets a system settle while such an unknown exists.
  bool anyZeroDiagonal = false;
  for (std::size_t i = 0; i < size; ++i) anyZeroDiagonal = anyZeroDiagonal || a.Diag[i] == 0.0;
  std::vector<unsigned char> fixedNonfinite(count, 0);
  if (anyZeroDiagonal)
    for (std::size_t i = 0; i < size; ++i)
      if (a.Diag[i] == 0.0)
        for (std::size_t k = 0; k < count; ++k)
          fixedNonfinite[k] |= !std::isfinite(x[i * all + first + k]);
  const bool fixedUnsettled = anyZeroDiagonal && !(0.0 <= tol);

  std::size_t w = count;
  TArray1D xs(size * w), scaled(size * w, 0.0);
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t k = 0; k < w; ++k) {
      const std::size_t at = i * all + lanes[k];
      xs[i * w + k] = x[at];
      if (a.Diag[i] != 0.0) scaled[i * w + k] = (at < b.size() ? b[at] : 0.0) / a.Diag[i];
    }
  int sweeps = 0;
  std::vector<unsigned char> unsettled(w), nonfinite(w);
  while (w > 0 && sweeps < maxSweeps) {
    for (std::size_t k = 0; k < w; ++k) {
      unsettled[k] = fixedUnsettled;
      nonfinite[k] = fixedNonfinite[lanes[k] - first];
    }
    SweepGroupOf(a, scaled.data(), xs.data(), static_cast<int>(w), tol, unsettled.data(), nonfinite.data());
    ++sweeps;
    // Systems that end give back their values (a diverged one keeps its
    // start values, still in x) and leave the group.
    std::vector<std::size_t> keep;
    for (std::size_t k = 0; k < w; ++k) {
      GaussSeidelResult& r = results[lanes[k]];
      r.sweeps = sweeps;
      if (nonfinite[k]) continue;
      if (!unsettled[k]) r.converged = true;
      if (!unsettled[k] || sweeps >= maxSweeps) {
        for (std::size_t i = 0; i < size; ++i) x[i * all + lanes[k]] = xs[i * w + k];
        continue;
      }
      keep.push_back(k);
    }
    if (keep.size() == w) continue;
    const std::size_t nw = keep.size();
    for (std::size_t i = 0; i < size; ++i)
      for (std::size_t k = 0; k < nw; ++k) {
        xs[i * nw + k] = xs[i * w + keep[k]];
        scaled[i * nw + k] = scaled[i * w + keep[k]];
      }
    std::vector<std::size_t> next(nw);
    for (std::size_t k = 0; k < nw; ++k) next[k] = lanes[keep[k]];
    lanes.swap(next);
    w = nw;
  }
}

}  // namespace

std::vector<GaussSeidelResult> GaussSeidelMany(const TGaussSeidelSystem& a, const TArray1D& b, int count,
                                               double tol, TArray1D& x, int maxSweeps) {
  const std::size_t K = static_cast<std::size_t>(std::max(count, 0));
  std::vector<GaussSeidelResult> results(K);
  const std::size_t size = a.Diag.size();
  if (size == 0) {
    for (GaussSeidelResult& r : results) r.converged = true;
    return results;
  }
  if (x.size() < size * K) x.resize(size * K, 0.0);
  // Groups narrow enough to keep every core busy, never wider than kMaxGroup.
  const std::size_t perGroup = std::max<std::size_t>(
      (K + kMaxGroup - 1) / kMaxGroup, std::min<std::size_t>(4, (K + HardwareThreads() - 1) / HardwareThreads()));
  ParallelFor(K, [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; g += kMaxGroup)
      SolveGroup(a, b, K, g, std::min<std::size_t>(kMaxGroup, end - g), tol, x, maxSweeps, results.data());
  }, perGroup);
  return results;
}

GaussSeidelResult LinearRegression(const TArray2D& x, const TArray1D& y, TArray1D& coef, double tol) {
  const std::size_t rows = std::min(x.size(), y.size());
  const std::size_t m = x.empty() ? 0 : x[0].size();
  const FieldMajor cols = MakeFieldMajor(x, rows, m, 0.0);
  TArray2D s(m + 1, TArray1D(m + 1, 0.0));
  TArray1D rhs(m + 1, 0.0);
  // Every entry is its own sum over the records in record order; the entries
  // are spread over the threads.
  ParallelFor(m, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      const double* ci = cols.Col(i);
      for (std::size_t k = i; k < m; ++k) {
        const double* ck = cols.Col(k);
        double sum = 0.0;
        for (std::size_t r = 0; r < rows; ++r) sum += ci[r] * ck[r];
        s[i][k] = sum;
        s[k][i] = sum;
      }
      double sum = 0.0, sumY = 0.0;
      for (std::size_t r = 0; r < rows; ++r) {
        sum += ci[r];
        sumY += y[r] * ci[r];
      }
      s[i][m] = sum;
      s[m][i] = sum;
      rhs[i] = sumY;
    }
  }, FieldsPerThread(rows));
  double sumY = 0.0;
  for (std::size_t r = 0; r < rows; ++r) sumY += y[r];
  s[m][m] = static_cast<double>(rows);
  rhs[m] = sumY;
  coef.assign(m + 1, 0.0);
  return GaussSeidel(static_cast<int>(m + 1), s, rhs, tol, coef);
}

namespace {

// Scores w_0 + sum x_j w_(j+1) of every row, summed in field order.
void Scores(const FieldMajor& cols, std::size_t rows, const TArray1D& w, TArray1D& s) {
  s.resize(rows);
  ParallelFor(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) s[r] = 0.0 + 1.0 * w[0];
    for (std::size_t j = 0; j < cols.fields; ++j) {
      const double wj = w[j + 1];
      const double* c = cols.Col(j);
      for (std::size_t r = b; r < e; ++r) s[r] += c[r] * wj;
    }
  }, 4096);
}

struct RuleOutcome {
  int tp = 0, tn = 0, fp = 0, fn = 0;
  double margin = 0.0;
};

RuleOutcome Evaluate(const FieldMajor& cols, const std::vector<bool>& target, const TArray1D& w,
                     TArray1D& s) {
  Scores(cols, target.size(), w, s);
  RuleOutcome o;
  for (std::size_t r = 0; r < target.size(); ++r) {
    if (s[r] > 0) {
      if (target[r]) {
        ++o.tp;
        o.margin += s[r];
      } else {
        ++o.fp;
      }
    } else if (s[r] < 0) {
      if (!target[r]) {
        ++o.tn;
        o.margin -= s[r];
      } else {
        ++o.fn;
      }
    }
  }
  return o;
}

}  // namespace

void TrainLinearRule(const TArray2D& data, const TArray1I& labels, TArray1D& w, int& tp, int& tn, int& fp,
                     int& fn, int iterations, double /*step*/, double& margin) {
  const std::size_t rows = std::min(data.size(), labels.size());
  const std::size_t f = data.empty() ? 0 : data[0].size();
  const FieldMajor cols = MakeFieldMajor(data, rows, f, 0.0);
  std::vector<bool> target(rows);
  std::size_t k1 = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    target[r] = labels[r] > 0;
    if (target[r]) ++k1;
  }
  const std::size_t k0 = rows - k1;
  TArray1D best(f + 1, 0.0);
  TArray1D s;

  if (k1 > 0 && k0 > 0) {
    const double stepSize = (static_cast<double>(rows) - 1.0) / 10.0;
    // Start halfway between the class means.
    TArray1D m1(f, 0.0), m0(f, 0.0);
    for (std::size_t j = 0; j < f; ++j) {
      for (std::size_t r = 0; r < rows; ++r) (target[r] ? m1[j] : m0[j]) += cols.Col(j)[r];
      m1[j] /= static_cast<double>(k1);
      m0[j] /= static_cast<double>(k0);
    }
    TArray1D rule(f + 1);
    rule[0] = -(SqrNorm(m1) - SqrNorm(m0)) / 2;
    for (std::size_t j = 0; j < f; ++j) rule[j + 1] = m1[j] - m0[j];

    double bestScore = -1.0, bestMargin = -1.0;
    TArray1D sign(rows);  // +1 / -1 for a row answered wrongly, else 0
    TArray1D correction(f + 1);
    for (int it = 0; it < iterations; ++it) {
      Scores(cols, rows, rule, s);
      for (std::size_t r = 0; r < rows; ++r)
        sign[r] = target[r] ? (s[r] < 0 ? 1.0 : 0.0) : (s[r] > 0 ? -1.0 : 0.0);
      // The correction adds z = (+-1, +-x) of every wrong row in row order.
      ParallelFor(f + 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t j = b; j < e; ++j) {
          double c = 0.0;
          if (j == 0) {
            for (std::size_t r = 0; r < rows; ++r)
              if (sign[r] != 0.0) c += sign[r];
          } else {
            const double* x = cols.Col(j - 1);
            for (std::size_t r = 0; r < rows; ++r)
              if (sign[r] != 0.0) c += sign[r] * x[r];
          }
          correction[j] = c;
        }
      }, FieldsPerThread(rows));
      if (SqrNorm(correction) < 1e-8) {
        best = rule;
        break;
      }
      for (std::size_t j = 0; j <= f; ++j) rule[j] = rule[j] + stepSize * correction[j];
      const RuleOutcome o = Evaluate(cols, target, rule, s);
      const double score = o.tp / static_cast<double>(k1) + o.tn / static_cast<double>(k0);
      if (score > bestScore || (std::abs(score - bestScore) < 1e-8 && o.margin > bestMargin)) {
        best = rule;
        bestScore = score;
        bestMargin = o.margin;
      }
    }
  }

  const double norm = std::sqrt(SqrNorm(best));
  if (norm > 0 && std::isfinite(norm)) {
    for (double& v : best) v /= norm;
  } else {
    std::fill(best.begin(), best.end(), 0.0);  // no rule could be learned
  }
  w = best;
  const RuleOutcome o = Evaluate(cols, target, w, s);
  tp = o.tp;
  tn = o.tn;
  fp = o.fp;
  fn = o.fn;
  margin = o.margin;
}

}  // namespace tessavo
