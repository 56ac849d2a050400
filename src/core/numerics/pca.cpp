#include "core/numerics/pca.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include "core/numerics/fieldmajor.h"
#include "core/numtext.h"
#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

std::atomic<ComponentPrompt*> gComponentPrompt{nullptr};

constexpr std::size_t kRecordsPerThread = 2048;

// The weights to use: the given ones when they hold one entry per record and
// do not add up to 0, else all ones.
TArray1D EffectiveWeights(const TArray1D& weights, std::size_t records) {
  if (weights.size() == records) {
    double total = 0.0;
    for (double w : weights) total += w;
    if (total != 0.0) return weights;
  }
  return TArray1D(records, 1.0);
}

// Sum over j of (x_j - a_j) * b_j where all three are present, in field order
// (VecDot of x - a with b).
double DiffDot(const TArray1D& x, const TArray1D& a, const TArray1D& b) {
  const std::size_t n = std::min({x.size(), a.size(), b.size()});
  double s = 0.0;
  for (std::size_t j = 0; j < n; ++j)
    if (!IsMissing(x[j]) && !IsMissing(a[j]) && !IsMissing(b[j])) s += (x[j] - a[j]) * b[j];
  return s;
}

// t_r = (sum over the present fields of (x_rj - a_j) b_j) / |b|^2 for every
// record of m. A present-only sum is the same as adding 0 for a gap: the sum
// starts at +0 and can never become -0.
void Positions(const FieldMajor& m, const TArray1D& a, const TArray1D& b, double sqrNormB, TArray1D& t) {
  t.assign(m.records, 0.0);
  ParallelFor(m.records, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = 0; j < m.fields; ++j) {
      if (IsMissing(a[j]) || IsMissing(b[j])) continue;
      const double aj = a[j], bj = b[j];
      const double* x = m.Col(j);
      for (std::size_t r = lo; r < hi; ++r) t[r] += IsMissing(x[r]) ? 0.0 : (x[r] - aj) * bj;
    }
    for (std::size_t r = lo; r < hi; ++r) t[r] /= sqrNormB;
  }, kRecordsPerThread);
}

// Removes the line a + t b from every record: x_r := x_r - (a + t_r b), missing
// where x_r, a or b is.
void RemoveLine(FieldMajor& m, const TArray1D& a, const TArray1D& b, const TArray1D& t) {
  ParallelFor(m.records, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j = 0; j < m.fields; ++j) {
      double* x = m.Col(j);
      if (IsMissing(a[j]) || IsMissing(b[j])) {
        for (std::size_t r = lo; r < hi; ++r) x[r] = MissingValue();
        continue;
      }
      const double aj = a[j], bj = b[j];
      for (std::size_t r = lo; r < hi; ++r)
        if (!IsMissing(x[r])) x[r] = x[r] - (aj + bj * t[r]);
    }
  }, kRecordsPerThread);
}

void Step(const FieldMajor& m, TArray1D& b, TArray1D& a, const TArray1D& w, TArray1D& t) {
  const double sqrNormB = SqrNorm(b);
  if (!(sqrNormB > 0.0)) return;  // no direction: nothing to refit
  Positions(m, a, b, sqrNormB, t);
  double stt = 0.0, st = 0.0, sw = 0.0;
  for (std::size_t r = 0; r < m.records; ++r) {
    stt += w[r] * t[r] * t[r];
    st += w[r] * t[r];
    sw += w[r];
  }
  const double d = stt * sw - st * st;
  if (d == 0.0 || !std::isfinite(d)) return;  // all positions equal: keep the line
  // Each field's sums run over the records in record order; fields are spread
  // over the threads and handled four at a time for instruction-level overlap.
  ParallelFor(m.fields, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t j0 = lo; j0 < hi; j0 += 4) {
      const std::size_t nj = std::min<std::size_t>(4, hi - j0);
      double sxt[4] = {0, 0, 0, 0}, sx[4] = {0, 0, 0, 0};
      const double* x[4];
      for (std::size_t k = 0; k < nj; ++k) x[k] = m.Col(j0 + k);
      for (std::size_t r = 0; r < m.records; ++r) {
        const double wr = w[r], tr = t[r];
        for (std::size_t k = 0; k < nj; ++k) {
          const double xr = x[k][r];
          if (IsMissing(xr)) continue;
          sxt[k] += wr * xr * tr;
          sx[k] += wr * xr;
        }
      }
      for (std::size_t k = 0; k < nj; ++k) {
        b[j0 + k] = (sxt[k] * sw - sx[k] * st) / d;
        a[j0 + k] = (stt * sx[k] - st * sxt[k]) / d;
      }
    }
  }, FieldsPerThread(m.records));
}

// Relative change |old - new|^2 / |new|^2; the absolute change when the new
// vector is zero (an exactly centred offset), so the test keeps its meaning.
double RelativeChange(const TArray1D& before, const TArray1D& after) {
  TArray1D diff;
  VecSub(before, after, diff);
  const double num = SqrNorm(diff);
  const double den = SqrNorm(after);
  return den > 0.0 ? num / den : num;
}

void Converge(const FieldMajor& m, TArray1D& b, TArray1D& a, const TArray1D& w) {
  const TArray1D start = b;
  TArray1D b0 = b, a0 = a, t;
  double db = 1e100, da = 1e100;
  // At most 101 steps, whatever the tolerance (also a negative one).
  for (int steps = 1; db + da > NumericAccuracy && steps <= 101; ++steps) {
    Step(m, b, a, w, t);
    db = RelativeChange(b0, b);
    da = RelativeChange(a0, a);
    b0 = b;
    a0 = a;
  }
  double norm2 = SqrNorm(b);
  if (!(norm2 > 0.0) || !std::isfinite(norm2)) {  // the fit gave no direction
    b = start;
    norm2 = SqrNorm(b);
  }
  if (norm2 > 0.0) {
    const double norm = std::sqrt(norm2);
    for (double& v : b) v /= norm;
  }
  if (!b.empty() && b[0] < 0) VecScale(b, -1.0, b);
}

std::size_t FieldCount(const TArray2D& rows) { return rows.empty() ? 0 : rows[0].size(); }

// ---- exact components of complete records ----
//
// On records without gaps the alternating least-squares line is a power
// iteration on the weighted covariance matrix, and fitting line after line on
// the residuals takes its eigenvectors in turn. So the components of complete
// records are the eigenvectors of that matrix, ordered by the size of their
// eigenvalue, which one symmetric eigensolver finds to working precision.

// Records per block of the covariance pass. The blocks depend on the data
// size only (at most about 64 of them), and their partial sums are added in
// block order, so the result does not depend on the number of threads.
std::size_t CovarianceBlock(std::size_t records) {
  return std::max<std::size_t>(2048, (records + 63) / 64);
}

using RowBlock = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The weighted covariance sum_r w_r (x_r - m)(x_r - m)' / sum_r w_r of the
// listed records (rows of data without gaps), m being their weighted mean.
// Non-finite entries (no weight at all, infinite values) tell the caller to
// iterate instead.
Eigen::MatrixXd WeightedCovariance(const TArray2D& data, const std::vector<std::size_t>& use, const TArray1D& w,
                                   std::size_t n) {
  const std::size_t block = CovarianceBlock(use.size());
  const std::size_t blocks = (use.size() + block - 1) / block;
  const auto cols = static_cast<Eigen::Index>(n);

  // Weighted sums per block, added in block order.
  std::vector<Eigen::VectorXd> sums(blocks, Eigen::VectorXd::Zero(cols));
  std::vector<double> weights(blocks, 0.0);
  ParallelFor(blocks, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      const std::size_t last = std::min(use.size(), (k + 1) * block);
      for (std::size_t i = k * block; i < last; ++i) {
        const std::size_t r = use[i];
        sums[k] += w[r] * Eigen::Map<const Eigen::VectorXd>(data[r].data(), cols);
        weights[k] += w[r];
      }
    }
  }, 1);
  Eigen::VectorXd mean = Eigen::VectorXd::Zero(cols);
  double total = 0.0;
  for (std::size_t k = 0; k < blocks; ++k) {
    mean += sums[k];
    total += weights[k];
  }
  mean /= total;

  // Per block: the centred records and their weighted copies; the product
  // is symmetric, so only its lower half is formed.
  std::vector<Eigen::MatrixXd> parts(blocks);
  ParallelFor(blocks, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t k = lo; k < hi; ++k) {
      const std::size_t first = k * block, last = std::min(use.size(), first + block);
      const auto count = static_cast<Eigen::Index>(last - first);
      RowBlock centred(count, cols), weighted(count, cols);
      for (Eigen::Index i = 0; i < count; ++i) {
        const std::size_t r = use[first + static_cast<std::size_t>(i)];
        centred.row(i) = Eigen::Map<const Eigen::RowVectorXd>(data[r].data(), cols) - mean.transpose();
        weighted.row(i) = w[r] * centred.row(i);
      }
      parts[k] = Eigen::MatrixXd::Zero(cols, cols);
      parts[k].triangularView<Eigen::Lower>() += centred.transpose() * weighted;
    }
  }, 1);
  Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(cols, cols);
  for (const Eigen::MatrixXd& part : parts) cov += part;
  cov /= total;
  return cov.selfadjointView<Eigen::Lower>();
}

// The eigenvectors of a covariance matrix as rows, ordered by the magnitude
// of their eigenvalue (the one a power iteration settles on first), each
// with a non-negative first entry. Empty when the matrix is not finite or the
// solver fails.
TArray2D OrderedEigenvectors(const Eigen::MatrixXd& cov) {
  if (!cov.allFinite()) return {};
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(cov);
  if (solver.info() != Eigen::Success) return {};
  const auto n = static_cast<std::size_t>(cov.rows());
  const Eigen::VectorXd& values = solver.eigenvalues();  // ascending
  std::vector<Eigen::Index> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<Eigen::Index>(n - 1 - i);
  std::stable_sort(order.begin(), order.end(),
                   [&](Eigen::Index p, Eigen::Index q) { return std::abs(values[p]) > std::abs(values[q]); });
  TArray2D rows(n, TArray1D(n));
  for (std::size_t i = 0; i < n; ++i) {
    const auto column = solver.eigenvectors().col(order[i]);
    const double sign = column[0] < 0 ? -1.0 : 1.0;
    for (std::size_t j = 0; j < n; ++j) rows[i][j] = sign * column[static_cast<Eigen::Index>(j)];
  }
  return rows;
}

// Whether every record has n present fields.
bool IsComplete(const TArray1D& row, std::size_t n) {
  if (row.size() < n) return false;
  for (std::size_t j = 0; j < n; ++j)
    if (IsMissing(row[j])) return false;
  return true;
}

// The exact components of the records of data without gaps: the answer for
// complete data, the starting directions of the iteration for data with gaps.
// Empty when fewer than two records are complete or their covariance is not
// finite.
TArray2D ExactComponents(const TArray2D& data, const TArray1D& w, std::size_t n) {
  std::vector<std::size_t> use;
  use.reserve(data.size());
  for (std::size_t r = 0; r < data.size(); ++r)
    if (IsComplete(data[r], n)) use.push_back(r);
  if (use.size() < 2) return {};
  return OrderedEigenvectors(WeightedCovariance(data, use, w, n));
}

void FitLength(TArray1D& v, std::size_t n) { v.resize(n, 0.0); }

// Coordinates of one point on three components: plain projections, or the
// joint solution by Cramer's rule when asked for and well conditioned.
void Coordinates(const TArray1D& p, const TArray1D& mean, const TArray1D* c[3], bool plain, double* out) {
  double g[3], gm[3][3];
  for (int k = 0; k < 3; ++k) {
    g[k] = DiffDot(p, mean, *c[k]);
    gm[k][k] = MaskedSqrNorm(*c[k], p);
    for (int l = 0; l < k; ++l) gm[k][l] = gm[l][k] = MaskedDot(*c[k], *c[l], p);
  }
  auto det3 = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double det = det3(gm);
  if (plain || !(std::abs(det) > 1e-8)) {
    for (int k = 0; k < 3; ++k) out[k] = gm[k][k] != 0.0 ? g[k] / gm[k][k] : MissingValue();
    return;
  }
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int i = 0; i < 3; ++i)
      for (int l = 0; l < 3; ++l) mk[i][l] = l == k ? g[i] : gm[i][l];
    out[k] = det3(mk) / det;
  }
}

bool ComponentRows(const TArray2D& components, int i1, int i2, int i3, const TArray1D* c[3]) {
  const int idx[3] = {i1, i2, i3};
  for (int k = 0; k < 3; ++k) {
    if (idx[k] < 0 || static_cast<std::size_t>(idx[k]) >= components.size()) return false;
    c[k] = &components[static_cast<std::size_t>(idx[k])];
  }
  return true;
}

// The method's random starting vectors: the shared generator's draws.
void SharedUnitVector(int n, TArray1D& v) { RandomUnitVector(n, v); }

// Fits components on rows one after another, replacing the rows by residuals,
// while more() says so; returns the explained share and sets count. draw
// gives the random starting vectors; shares, when given, gets the share
// after each component.
template <class More, class Draw>
double FitAndExplain(TArray2D& rows, const TArray1D& weights, More more, int& count, Draw draw,
                     TArray1D* shares = nullptr) {
  count = 0;
  const std::size_t n = FieldCount(rows);
  const std::size_t records = rows.size();
  if (records == 0 || n == 0) return 0.0;
  // Mean of the present values of each field, then the mean squared distance.
  TArray1D mean(n);
  for (std::size_t j = 0; j < n; ++j) {
    TArray1D col(records);
    for (std::size_t r = 0; r < records; ++r) col[r] = j < rows[r].size() ? rows[r][j] : MissingValue();
    mean[j] = VecMean(col);
  }
  double total = 0.0;
  for (const TArray1D& row : rows) total += SqrDistance(row, mean);
  total /= static_cast<double>(records);
  if (!(total > 0.0)) return 0.0;  // all rows alike: nothing to explain

  FieldMajor m = MakeFieldMajor(rows, rows.size(), n, MissingValue());
  const TArray1D w = EffectiveWeights(weights, records);
  double share = 0.0;
  TArray1D b, a, t;
  while (static_cast<std::size_t>(count) < n && more(share, count)) {
    draw(static_cast<int>(n), b);
    draw(static_cast<int>(n), a);
    Converge(m, b, a, w);
    ++count;
    const double norm = std::sqrt(SqrNorm(b));
    for (double& v : b) v /= norm;
    Positions(m, a, b, SqrNorm(b), t);
    RemoveLine(m, a, b, t);
    double meanT = 0.0;
    for (double v : t) meanT += v;
    meanT /= static_cast<double>(records);
    double var = 0.0;
    for (double v : t) var += (v - meanT) * (v - meanT);
    var /= static_cast<double>(records);
    share += var / total;
    if (shares != nullptr) shares->push_back(share);
  }
  if (count > 0) {
    for (std::size_t r = 0; r < records; ++r) {
      TArray1D row(n);
      for (std::size_t j = 0; j < n; ++j) row[j] = m.Col(j)[r];
      rows[r] = std::move(row);
    }
  }
  return share;
}

}  // namespace

std::string ComponentCountNote(int asked, int fields) {
  if (asked <= fields) return {};
  return FormatInt(asked) + " components asked for; the data set has " + FormatInt(fields) + " fields, so " +
         FormatInt(fields) + " were computed.";
}

std::string ComponentLimitNote(int count, int fields) {
  if (count <= fields) return {};
  return "The count " + FormatInt(count) + " is more than the " + FormatInt(fields) + " fields of this data set: " +
         FormatInt(fields) + " are asked for.";
}

void SetComponentPrompt(ComponentPrompt* prompt) { gComponentPrompt.store(prompt); }
ComponentPrompt* GetComponentPrompt() { return gComponentPrompt.load(); }

void ComponentStep(const TArray2D& data, TArray1D& b, TArray1D& a, const TArray1D& weights) {
  const std::size_t n = FieldCount(data);
  FitLength(b, n);
  FitLength(a, n);
  TArray1D t;
  Step(MakeFieldMajor(data, data.size(), n, MissingValue()), b, a, EffectiveWeights(weights, data.size()), t);
}

void FirstComponent(const TArray2D& data, TArray1D& b, TArray1D& a, const TArray1D& weights) {
  const std::size_t n = FieldCount(data);
  FitLength(b, n);
  FitLength(a, n);
  Converge(MakeFieldMajor(data, data.size(), n, MissingValue()), b, a, EffectiveWeights(weights, data.size()));
}

int PrincipalComponents(const TArray2D& data, TArray2D& components, TArray1D& mean, int count,
                        const TArray1D& weights, ComponentPrompt* prompt) {
  const std::size_t n = FieldCount(data);
  const int fields = static_cast<int>(n);
  const std::size_t records = data.size();
  components.assign(n, TArray1D(n, 0.0));
  mean.assign(n, 0.0);
  ComponentPrompt* ui = prompt != nullptr ? prompt : GetComponentPrompt();
  const bool ask = count == kAskComponentCount;
  if (!ask) count = std::clamp(count, 0, fields);

  const TArray1D w = EffectiveWeights(weights, records);

  // The weighted mean: VecAdd carries gaps, so a field missing in any record
  // (or past the end of a short record) has a missing mean. Each field's sum
  // runs over the records in order; fields are spread over the threads.
  double totalWeight = 0.0;
  for (double x : w) totalWeight += x;
  ParallelFor(n, [&](std::size_t lo, std::size_t hi) {
    TArray1D s(hi - lo, 0.0);
    for (std::size_t r = 0; r < records; ++r) {
      const TArray1D& row = data[r];
      const double wr = w[r];
      for (std::size_t j = lo; j < hi; ++j) {
        double& sj = s[j - lo];
        sj = j >= row.size() || IsMissing(row[j]) || IsMissing(sj) ? MissingValue() : sj + row[j] * wr;
      }
    }
    for (std::size_t j = lo; j < hi; ++j) mean[j] = IsMissing(s[j - lo]) ? s[j - lo] : s[j - lo] * (1.0 / totalWeight);
  }, FieldsPerThread(records));

  bool confirmed = false;
  if (ask) {
    if (fields == 0) return 0;  // nothing to ask about
    if (ui == nullptr || !ui->AskCount(fields)) return kComponentsAbandoned;
    confirmed = true;
    ui->ShowRunning();
  }

  // Complete data: the components are the exact eigenvectors. Data with
  // gaps: the method's iteration on working residuals, started from the
  // exact components of the complete records so that it needs few steps.
  // Both are found once, before the first component is fitted.
  TArray2D exact;
  FieldMajor residuals;
  bool iterate = true, prepared = false;

  TArray1D offset(n, 0.0), b, t(records);
  for (std::size_t i = 0; i < n; ++i) {
    int limit = count;
    if (ask) {
      const int v = ui->CurrentLimit();
      const long long percent = v > 0 ? RoundToInt(static_cast<double>(i) / v * 100.0) : 100;
      ui->SetProgress(static_cast<int>(std::clamp<long long>(percent, 0, 100)));
      limit = std::clamp(v, 0, fields);
      ui->ProcessEvents();
    }
    const bool fit = static_cast<int>(i) < limit;
    if (fit) {
      // A random start is drawn in any case, so that the shared generator
      // gives whoever draws next the same numbers as the plain method.
      RandomUnitVector(fields, b);
      if (!prepared) {
        // The mean of a field is missing exactly when the field has a gap.
        const bool gaps = std::any_of(mean.begin(), mean.end(), [](double x) { return IsMissing(x); });
        exact = ExactComponents(data, w, n);
        iterate = gaps || exact.empty();
        if (iterate) residuals = MakeFieldMajor(data, records, n, MissingValue());
        prepared = true;
      }
      if (!exact.empty()) b = exact[i];
      if (iterate) Converge(residuals, b, offset, w);
    } else {
      b.assign(n, 0.0);
      b[i] = 1.0;
    }
    components[i] = b;
    if (fit && iterate) {
      // Positions from each record's own row of the data, not its residual.
      const double sqrNormB = SqrNorm(b);
      ParallelFor(records, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t r = lo; r < hi; ++r) t[r] = DiffDot(data[r], offset, b) / sqrNormB;
      }, kRecordsPerThread);
      RemoveLine(residuals, offset, b, t);
    }
  }
  if (!confirmed) return count;
  ui->Hide();
  return std::clamp(ui->CurrentLimit(), 0, fields);
}

void ComponentCoordinates(const TArray2D& points, TArray2D& coords, const TArray1D& mean,
                          const TArray2D& components, int i1, int i2, int i3, bool plain) {
  coords.assign(points.size(), TArray1D(3, MissingValue()));
  const TArray1D* c[3];
  if (!ComponentRows(components, i1, i2, i3, c)) return;
  ParallelFor(points.size(), [&](std::size_t lo, std::size_t hi) {
    for (std::size_t r = lo; r < hi; ++r) Coordinates(points[r], mean, c, plain, coords[r].data());
  }, 512);
}

void PointComponentCoordinates(const TArray1D& point, const TArray1D& mean, const TArray2D& components,
                               int i1, int i2, int i3, TArray1D& coords) {
  coords.assign(3, MissingValue());
  const TArray1D* c[3];
  if (ComponentRows(components, i1, i2, i3, c)) Coordinates(point, mean, c, true, coords.data());
}

int ComponentsForVariance(TArray2D& rows, const TArray1D& weights, double threshold) {
  int count = 0;
  FitAndExplain(rows, weights, [threshold](double share, int) { return share < threshold; }, count,
                SharedUnitVector);
  return count;
}

double ExplainedVariance(TArray2D& rows, int k, const TArray1D& weights) {
  int count = 0;
  return FitAndExplain(rows, weights, [k](double, int done) { return done < k; }, count, SharedUnitVector);
}

namespace {

// The generator of the iteration's starts in ExplainedShares: the shared
// generator's rule (a 32-bit linear congruence, draws 0..999) on a seed of
// its own.
class TLocalDraws {
public:
  explicit TLocalDraws(std::uint32_t seed) : seed_(seed) {}
  void operator()(int n, TArray1D& v) {
    v.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    if (v.empty()) return;
    double s = 0.0;
    while (s == 0.0) {
      for (double& x : v) {
        seed_ = seed_ * 134775813u + 1u;
        const int r = static_cast<int>((static_cast<std::uint64_t>(seed_) * 1000u) >> 32);
        x = (r - 500) / 500.0;
      }
      s = SqrNorm(v);
    }
    const double norm = std::sqrt(s);
    for (double& x : v) x /= norm;
  }

private:
  std::uint32_t seed_;
};

// The shares of complete rows from the exact components: the eigenvectors of
// the weighted covariance in the order the iteration finds them, each
// explaining its variance over the rows counted without weights (the
// position variance of the method), divided by the total variance.
TArray1D ExactShares(std::span<const TArray1D> rows, const TArray1D& w, bool weighted, std::size_t n,
                     double total, std::size_t maxCount) {
  const auto count = static_cast<Eigen::Index>(rows.size());
  const auto cols = static_cast<Eigen::Index>(n);
  RowBlock x(count, cols);
  for (Eigen::Index r = 0; r < count; ++r)
    x.row(r) = Eigen::Map<const Eigen::RowVectorXd>(rows[static_cast<std::size_t>(r)].data(), cols);
  const Eigen::RowVectorXd mean = x.colwise().mean();
  const RowBlock centred = x.rowwise() - mean;
  Eigen::MatrixXd plain = Eigen::MatrixXd::Zero(cols, cols);
  plain.triangularView<Eigen::Lower>() += centred.transpose() * centred / static_cast<double>(count);
  plain = plain.selfadjointView<Eigen::Lower>();
  TArray1D variances;
  if (!weighted) {
    // Without weights each component explains its own eigenvalue.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(plain, Eigen::EigenvaluesOnly);
    if (solver.info() != Eigen::Success) return {};
    const Eigen::VectorXd& values = solver.eigenvalues();
    for (Eigen::Index i = cols - 1; i >= 0; --i) variances.push_back(values[i]);
    std::stable_sort(variances.begin(), variances.end(),
                     [](double p, double q) { return std::abs(p) > std::abs(q); });
  } else {
    double sum = 0.0;
    Eigen::RowVectorXd wmean = Eigen::RowVectorXd::Zero(cols);
    for (Eigen::Index r = 0; r < count; ++r) {
      wmean += w[static_cast<std::size_t>(r)] * x.row(r);
      sum += w[static_cast<std::size_t>(r)];
    }
    wmean /= sum;
    const RowBlock wc = x.rowwise() - wmean;
    RowBlock weightedRows(count, cols);
    for (Eigen::Index r = 0; r < count; ++r) weightedRows.row(r) = w[static_cast<std::size_t>(r)] * wc.row(r);
    Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(cols, cols);
    cov.triangularView<Eigen::Lower>() += wc.transpose() * weightedRows;
    cov /= sum;
    const TArray2D vectors = OrderedEigenvectors(cov.selfadjointView<Eigen::Lower>());
    if (vectors.empty()) return {};
    for (const TArray1D& b : vectors) {
      const Eigen::Map<const Eigen::VectorXd> v(b.data(), cols);
      variances.push_back(v.dot(plain * v));
    }
  }
  TArray1D shares;
  double share = 0.0;
  for (std::size_t k = 0; k < std::min(maxCount, variances.size()); ++k) {
    share += std::max(variances[k], 0.0) / total;
    shares.push_back(share);
  }
  return shares;
}

}  // namespace

TArray1D ExplainedShares(std::span<const TArray1D> rows, std::span<const double> weights, int maxCount,
                         double stopShare, std::uint32_t seed) {
  const std::size_t records = rows.size();
  const std::size_t n = records == 0 ? 0 : rows[0].size();
  const std::size_t limit = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(maxCount, 0)));
  if (records == 0 || n == 0 || limit == 0) return {};
  bool complete = true;
  for (const TArray1D& row : rows) complete = complete && IsComplete(row, n) && row.size() == n;
  const TArray1D given(weights.begin(), weights.end());
  const TArray1D w = EffectiveWeights(given, records);
  if (complete) {
    TArray1D mean(n, 0.0);
    for (const TArray1D& row : rows)
      for (std::size_t j = 0; j < n; ++j) mean[j] += row[j];
    for (double& m : mean) m /= static_cast<double>(records);
    double total = 0.0;
    for (const TArray1D& row : rows) total += SqrDistance(row, mean);
    total /= static_cast<double>(records);
    if (!(total > 0.0) || !std::isfinite(total)) return {};
    const bool weighted = std::any_of(w.begin(), w.end(), [&](double x) { return x != w[0]; });
    TArray1D shares = ExactShares(rows, w, weighted, n, total, limit);
    for (std::size_t k = 0; k < shares.size(); ++k)
      if (shares[k] >= stopShare) {
        shares.resize(k + 1);
        break;
      }
    return shares;
  }
  TArray2D copy(rows.begin(), rows.end());
  TArray1D shares;
  int count = 0;
  FitAndExplain(copy, given,
                [&](double share, int done) { return done < static_cast<int>(limit) && share < stopShare; }, count,
                TLocalDraws(seed), &shares);
  return shares;
}

int ComponentsForShares(const TArray1D& shares, double threshold) {
  if (!(threshold > 0.0)) return 0;
  for (std::size_t k = 0; k < shares.size(); ++k)
    if (shares[k] >= threshold) return static_cast<int>(k) + 1;
  return static_cast<int>(shares.size());
}

double ShareOfComponents(const TArray1D& shares, int k) {
  if (k <= 0 || shares.empty()) return 0.0;
  return shares[std::min<std::size_t>(static_cast<std::size_t>(k), shares.size()) - 1];
}

}  // namespace tessavo
