#include "core/analysis/fastica.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/numtext.h"
#include "core/numerics/fieldmajor.h"
#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

constexpr std::size_t kRecordsPerThread = 2048;
// Sums over the records taken side by side in one pass of a fixed-point step.
constexpr std::size_t kFieldsPerPass = 4;
// Records whitened together, field after field.
constexpr std::size_t kWhiteBlock = 256;
// Records whose w . y are summed together, field after field, in the
// contrast and the fixed-point step.
constexpr std::size_t kRecordBlock = 512;
const double kLn2 = std::log(2.0);

void Refuse(const std::string& why) { throw TessavoError("Projection pursuit: " + why); }

// G(u) of the contrast kind. ln cosh u is taken as |u| + ln(1 + e^(-2|u|)) -
// ln 2, which is finite for every finite u.
double ContrastG(int kind, double u) {
  if (kind == 0) {
    const double a = std::abs(u);
    return a + std::log1p(std::exp(-2.0 * a)) - kLn2;
  }
  return -std::exp(-u * u / 2.0);
}

// g(u) and g'(u) of the contrast kind. For kind 0, with e = e^(-2|u|):
// tanh u = sign(u) (1 - e) / (1 + e) and 1 / cosh^2 u = 4 e / (1 + e)^2.
void ContrastDerivatives(int kind, double u, double& g, double& gp) {
  if (kind == 0) {
    const double e = std::exp(-2.0 * std::abs(u));
    const double t = (1.0 - e) / (1.0 + e);
    g = u < 0 ? -t : t;
    gp = 4.0 * e / ((1.0 + e) * (1.0 + e));
    return;
  }
  const double e = std::exp(-u * u / 2.0);
  g = u * e;
  gp = e * (1.0 - u * u);
}

void CheckKind(int kind) {
  if (kind != 0 && kind != 1) Refuse("there is no contrast kind " + std::to_string(kind) + ".");
}

// For every column, whether any of its values is missing.
std::vector<char> ColumnGaps(const FieldMajor& cols) {
  std::vector<char> gaps(cols.fields, 0);
  ParallelFor(cols.fields, [&](std::size_t b, std::size_t e) {
    for (std::size_t j = b; j < e; ++j) {
      const double* y = cols.Col(j);
      bool gap = false;
      for (std::size_t r = 0; r < cols.records; ++r) gap = gap || IsMissing(y[r]);
      gaps[j] = gap;
    }
  }, FieldsPerThread(cols.records));
  return gaps;
}

// Sums over the records, in record order, of y_i y_j for every pair i <= j
// of the columns (upper triangle; a gap in either leaves the record out).
// Each pass over the records takes kFieldsPerPass sums of one column i side
// by side; every sum still runs in record order on its own.
TArray2D CrossProducts(const FieldMajor& cols) {
  const std::size_t dims = cols.fields, n = cols.records;
  TArray2D products(dims, TArray1D(dims, 0.0));
  struct Pass {
    std::size_t i, j, count;
  };
  std::vector<Pass> passes;
  for (std::size_t i = 0; i < dims; ++i)
    for (std::size_t j = i; j < dims; j += kFieldsPerPass) passes.push_back({i, j, std::min(kFieldsPerPass, dims - j)});
  const std::vector<char> gaps = ColumnGaps(cols);
  ParallelFor(passes.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t t = b; t < e; ++t) {
      const Pass& p = passes[t];
      const double* yi = cols.Col(p.i);
      const double* yj[kFieldsPerPass];
      bool gap = gaps[p.i];
      for (std::size_t u = 0; u < kFieldsPerPass; ++u) {
        yj[u] = cols.Col(p.j + std::min(u, p.count - 1));
        gap = gap || gaps[p.j + std::min(u, p.count - 1)];
      }
      double q[kFieldsPerPass] = {};
      if (!gap) {
        for (std::size_t r = 0; r < n; ++r) {
          const double a = yi[r];
          for (std::size_t u = 0; u < kFieldsPerPass; ++u) q[u] += a * yj[u][r];
        }
      }
      for (std::size_t r = 0; gap && r < n; ++r) {
        const double a = yi[r];
        const bool gap = IsMissing(a);
        for (std::size_t u = 0; u < kFieldsPerPass; ++u) {
          const double v = yj[u][r];
          const double sum = q[u] + a * v;
          q[u] = gap || IsMissing(v) ? q[u] : sum;
        }
      }
      for (std::size_t u = 0; u < p.count; ++u) products[p.i][p.j + u] = q[u];
    }
  }, 1);
  return products;
}

// Whitening of rows (record-major, n x N) given the principal components of
// the kept dimensions: the steps of EFastICA::Whiten, with the check for a
// dimension without variance made before anything changes.
void WhitenRows(TArray2D& rows, const TArray2D& components, TArray1D& means, TArray1D& sumSquares,
                TArray2D& basis) {
  const std::size_t n = rows.size();
  const std::size_t dims = components.size();
  if (n == 0 || dims == 0) Refuse("there are no prepared records to whiten.");
  for (const TArray1D& r : rows)
    if (r.size() != dims) Refuse("the prepared records do not match the kept dimensions.");
  FieldMajor cols = MakeFieldMajor(rows, n, dims, MissingValue());
  TArray1D mean(dims);
  ParallelFor(dims, [&](std::size_t b, std::size_t e) {
    for (std::size_t k = b; k < e; ++k) {
      // VecAdd of the rows in record order: a gap stays a gap.
      double* y = cols.Col(k);
      double s = 0.0;
      for (std::size_t r = 0; r < n; ++r) s = IsMissing(s) || IsMissing(y[r]) ? MissingValue() : s + y[r];
      mean[k] = IsMissing(s) ? s : s / static_cast<double>(n);
      for (std::size_t r = 0; r < n; ++r) y[r] = y[r] - mean[k];  // VecSub: gaps stay gaps
    }
  }, FieldsPerThread(n));
  // The diagonal of the sums of products is SumSquares.
  const TArray2D products = CrossProducts(cols);
  TArray1D ss(dims);
  for (std::size_t k = 0; k < dims; ++k) ss[k] = products[k][k];
  // A kept dimension without variance of its own (none at all, or only what
  // the dimensions before it already span) cannot be scaled to unit variance:
  // the pivots of a Cholesky factorisation of the sums measure exactly that.
  double largest = 0.0;
  for (double q : ss) largest = std::max(largest, q);
  TArray2D l(dims, TArray1D(dims, 0.0));
  for (std::size_t k = 0; k < dims; ++k) {
    double pivot = products[k][k];
    for (std::size_t m = 0; m < k; ++m) pivot -= l[k][m] * l[k][m];
    if (!(pivot > kNoVarianceShare * largest) || !std::isfinite(pivot))
      Refuse("kept dimension " + std::to_string(k + 1) + " has no variance; keep fewer dimensions.");
    l[k][k] = std::sqrt(pivot);
    for (std::size_t i = k + 1; i < dims; ++i) {
      double v = products[k][i];
      for (std::size_t m = 0; m < k; ++m) v -= l[i][m] * l[k][m];
      l[i][k] = v / l[k][k];
    }
  }

  TArray1D scale(dims);
  basis.assign(dims, TArray1D());
  for (std::size_t k = 0; k < dims; ++k) {
    scale[k] = std::sqrt(ss[k] / static_cast<double>(n));
    VecScale(components[k], scale[k], basis[k]);
  }
  ParallelFor(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      TArray1D& row = rows[r];
      VecSub(row, mean, row);
      for (std::size_t k = 0; k < dims; ++k) row[k] = row[k] / scale[k];
    }
  }, kRecordsPerThread);
  means = std::move(mean);
  sumSquares = std::move(ss);
}

// Random record indices for the sampled estimates, drawn in order.
std::vector<int> DrawRecords(std::size_t count, std::size_t n) {
  std::vector<int> idx(count);
  RandomInts(static_cast<int>(n), count, idx.data());
  return idx;
}

}  // namespace

// Keeps the field-major copy of WhiteData for the length of a search.
class FastICARunScope {
public:
  explicit FastICARunScope(const EFastICA& ica) : ica_(ica) {
    if (ica_.runDepth_++ == 0) {
      ica_.columns_ = MakeFieldMajor(ica_.WhiteData, ica_.WhiteData.size(), ica_.KeptDimensions(), 0.0);
      ica_.columnGaps_ = ColumnGaps(ica_.columns_);
    }
  }
  ~FastICARunScope() {
    if (--ica_.runDepth_ == 0) {
      ica_.columns_ = FieldMajor();
      ica_.columnGaps_.clear();
      ica_.checkedRun_ = false;
      ica_.scratchU_ = ica_.scratchG_ = ica_.scratchGp_ = TArray1D();
    }
  }
  FastICARunScope(const FastICARunScope&) = delete;
  FastICARunScope& operator=(const FastICARunScope&) = delete;

private:
  const EFastICA& ica_;
};

EFastICA::EFastICA() {
  SamplePercent = 100;
  Tolerance = 1e-6;
}

std::size_t EFastICA::KeptDimensions() const { return PcaComponents.size(); }

void EFastICA::CheckStop() const {
  if (StopFlag != nullptr && StopFlag->load(std::memory_order_relaxed)) throw TPursuitStopped();
}

int EFastICA::SampleSize() const {
  const double m = RoundHalfEven(static_cast<double>(WhiteData.size()) * SamplePercent / 100.0);
  if (!(m >= 1.0)) return 1;
  return m > 2147483647.0 ? 2147483647 : static_cast<int>(m);
}

void EFastICA::CheckReady() const {
  // Nothing changes the prepared records or the contrast kind during a
  // search: one look at every record per search is enough.
  if (runDepth_ > 0 && checkedRun_) return;
  const std::size_t dims = KeptDimensions();
  if (WhiteData.empty() || dims == 0) Refuse("the data have not been prepared.");
  for (const TArray1D& r : WhiteData)
    if (r.size() != dims) Refuse("the prepared records do not match the kept dimensions.");
  CheckKind(ContrastKind);
  checkedRun_ = runDepth_ > 0;
}

void EFastICA::Prepare(const TArray2D& records, int n) {
  const std::size_t fields = records.empty() ? 0 : records[0].size();
  const std::size_t count = records.size();
  if (n < 1) Refuse("keep at least one dimension.");
  if (static_cast<std::size_t>(n) > fields)
    Refuse(std::to_string(n) + " dimensions cannot be kept from " + std::to_string(fields) + " fields.");
  if (static_cast<std::size_t>(n) > count)
    Refuse(std::to_string(n) + " dimensions cannot be kept from " + std::to_string(count) + " records.");
  const std::size_t dims = static_cast<std::size_t>(n);

  // Components at full accuracy (squared relative changes at the rounding
  // level), so the same data always whiten the same way.
  TArray2D all;
  TArray1D unusedMean;
  {
    TAccuracyScope exact(kFullAccuracy);
    PrincipalComponents(records, all, unusedMean, n, TArray1D(), nullptr);
  }
  CheckStop();
  TArray2D components(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(dims));

  // A field is centred by the mean of its present values.
  const FieldMajor cols = MakeFieldMajor(records, count, fields, MissingValue());
  TArray1D mean(fields);
  ParallelFor(fields, [&](std::size_t b, std::size_t e) {
    for (std::size_t j = b; j < e; ++j) {
      const double* x = cols.Col(j);
      double s = 0.0;
      std::size_t present = 0;
      for (std::size_t r = 0; r < count; ++r)
        if (!IsMissing(x[r])) {
          s += x[r];
          ++present;
        }
      mean[j] = present > 0 ? s / static_cast<double>(present) : MissingValue();
    }
  }, FieldsPerThread(count));

  TArray1D norms(dims);
  for (std::size_t k = 0; k < dims; ++k) norms[k] = std::sqrt(SqrNorm(components[k]));
  // A record's coordinate k is VecDot(VecSub(record, mean), component k) /
  // norm k, taken for a block of records at a time from the columns: the
  // same products summed in the same field order, gaps left out alike.
  TArray2D white(count);
  ParallelFor(count, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) white[r].resize(dims);
    TArray1D centred(kWhiteBlock), acc(dims * kWhiteBlock);
    for (std::size_t r0 = b; r0 < e; r0 += kWhiteBlock) {
      const std::size_t len = std::min(kWhiteBlock, e - r0);
      std::fill(acc.begin(), acc.end(), 0.0);
      for (std::size_t j = 0; j < fields; ++j) {
        const double* x = cols.Col(j) + r0;
        const double mj = mean[j];
        bool gap = false;
        for (std::size_t i = 0; i < len; ++i) {
          centred[i] = IsMissing(x[i]) || IsMissing(mj) ? MissingValue() : x[i] - mj;
          gap = gap || IsMissing(centred[i]);
        }
        for (std::size_t k = 0; k < dims; ++k) {
          const double a = j < components[k].size() ? components[k][j] : MissingValue();
          if (IsMissing(a)) continue;
          double* s = acc.data() + k * kWhiteBlock;
          if (!gap) {
            for (std::size_t i = 0; i < len; ++i) s[i] += centred[i] * a;
            continue;
          }
          for (std::size_t i = 0; i < len; ++i) {
            const double sum = s[i] + centred[i] * a;
            s[i] = IsMissing(centred[i]) ? s[i] : sum;
          }
        }
      }
      for (std::size_t i = 0; i < len; ++i)
        for (std::size_t k = 0; k < dims; ++k) white[r0 + i][k] = acc[k * kWhiteBlock + i] / norms[k];
    }
  }, kRecordsPerThread);

  TArray1D means, sumSquares;
  TArray2D basis;
  WhitenRows(white, components, means, sumSquares, basis);

  PcaComponents = std::move(components);
  PcaMean = std::move(mean);
  WhiteData = std::move(white);
  Means = std::move(means);
  SumSquares = std::move(sumSquares);
  Basis = std::move(basis);
  Vectors.clear();
  Directions.clear();
  Log.clear();
}

void EFastICA::Whiten() { WhitenRows(WhiteData, PcaComponents, Means, SumSquares, Basis); }

bool EFastICA::IsWhite() const {
  const std::size_t n = WhiteData.size();
  if (n == 0) return false;
  const std::size_t dims = WhiteData[0].size();
  const TArray2D products = CrossProducts(MakeFieldMajor(WhiteData, n, dims, 0.0));
  for (std::size_t i = 0; i < dims; ++i) {
    if (!(std::abs(products[i][i] / static_cast<double>(n) - 1.0) <= kWhiteDiagonalBound)) return false;
    for (std::size_t j = i + 1; j < dims; ++j)
      if (products[i][j] / static_cast<double>(n) / static_cast<double>(i + j + 1) > kWhiteOffDiagonalBound)
        return false;
  }
  return true;
}

double EFastICA::Contrast(const TArray1D& w) const {
  CheckReady();
  const std::size_t n = WhiteData.size();
  const std::size_t m = static_cast<std::size_t>(SampleSize());
  const std::vector<int> idx = DrawRecords(m, n);
  TArray1D values(m);
  if (runDepth_ > 0 && 2 * m >= n) {
    // Most records are drawn: w . y of every record, streamed through the
    // columns of the search (far cheaper than reaching the drawn rows one by
    // one), then looked up. Each product is summed as VecDot sums it.
    TArray1D& u = scratchU_;
    u.assign(n, 0.0);
    const std::size_t dims = std::min(w.size(), KeptDimensions());
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      for (std::size_t r0 = b; r0 < e; r0 += kRecordBlock) {
        const std::size_t len = std::min(kRecordBlock, e - r0);
        double* ub = u.data() + r0;
        for (std::size_t k = 0; k < dims; ++k) {
          const double wk = w[k];
          if (IsMissing(wk)) continue;
          const double* y = columns_.Col(k) + r0;
          if (!columnGaps_[k]) {
            for (std::size_t i = 0; i < len; ++i) ub[i] += wk * y[i];
            continue;
          }
          for (std::size_t i = 0; i < len; ++i) {
            const double t = ub[i] + wk * y[i];
            ub[i] = IsMissing(y[i]) ? ub[i] : t;
          }
        }
      }
    }, kRecordsPerThread);
    ParallelFor(m, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) values[i] = ContrastG(ContrastKind, u[static_cast<std::size_t>(idx[i])]);
    }, kRecordsPerThread);
  } else {
    ParallelFor(m, [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i)
        values[i] = ContrastG(ContrastKind, VecDot(w, WhiteData[static_cast<std::size_t>(idx[i])]));
    }, kRecordsPerThread);
  }
  double s = 0.0;
  for (double v : values) s += v;
  return s / static_cast<double>(m);
}

void EFastICA::FixedPointStep(TArray1D& w) const {
  CheckReady();
  const std::size_t n = WhiteData.size();
  const std::size_t dims = KeptDimensions();
  if (w.size() != dims) Refuse("a vector of the search has the wrong length.");
  TArray1D next(dims);
  double beta = 0.0;
  if (SamplePercent >= 100) {
    // Every record once: g and g' per record, then each sum in record order.
    const FastICARunScope scope(*this);
    const FieldMajor& cols = columns_;
    TArray1D& g = scratchG_;
    TArray1D& gp = scratchGp_;
    g.resize(n);
    gp.resize(n);
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      double u[kRecordBlock];
      for (std::size_t r0 = b; r0 < e; r0 += kRecordBlock) {
        const std::size_t len = std::min(kRecordBlock, e - r0);
        std::fill_n(u, len, 0.0);
        for (std::size_t k = 0; k < dims; ++k) {
          const double wk = w[k];
          const double* y = cols.Col(k) + r0;
          for (std::size_t i = 0; i < len; ++i) u[i] += wk * y[i];
        }
        for (std::size_t i = 0; i < len; ++i) ContrastDerivatives(ContrastKind, u[i], g[r0 + i], gp[r0 + i]);
      }
    }, kRecordsPerThread);
    // The sum of g' and, kFieldsPerPass fields at a time, those of g y: each
    // in record order on its own, several side by side in one pass.
    const std::size_t passes = (dims + kFieldsPerPass - 1) / kFieldsPerPass;
    ParallelFor(passes + 1, [&](std::size_t b, std::size_t e) {
      for (std::size_t t = b; t < e; ++t) {
        if (t == passes) {
          double s = 0.0;
          for (std::size_t r = 0; r < n; ++r) s += gp[r];
          beta = s / static_cast<double>(n);
          continue;
        }
        const std::size_t first = t * kFieldsPerPass;
        const std::size_t count = std::min(kFieldsPerPass, dims - first);
        double s[kFieldsPerPass] = {};
        const double* y[kFieldsPerPass];
        for (std::size_t j = 0; j < kFieldsPerPass; ++j) y[j] = cols.Col(first + std::min(j, count - 1));
        for (std::size_t r = 0; r < n; ++r) {
          const double gr = g[r];
          for (std::size_t j = 0; j < kFieldsPerPass; ++j) s[j] += gr * y[j][r];
        }
        for (std::size_t j = 0; j < count; ++j) next[first + j] = s[j] / static_cast<double>(n);
      }
    }, 1);
  } else {
    // Beta and every component from samples of their own.
    const std::size_t m = static_cast<std::size_t>(SampleSize());
    for (std::size_t j = 0; j <= dims; ++j) {
      const std::vector<int> idx = DrawRecords(m, n);
      TArray1D terms(m);
      ParallelFor(m, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
          const TArray1D& y = WhiteData[static_cast<std::size_t>(idx[i])];
          double g = 0.0, gp = 0.0;
          ContrastDerivatives(ContrastKind, VecDot(w, y), g, gp);
          terms[i] = j == 0 ? gp : g * y[j - 1];
        }
      }, kRecordsPerThread);
      double s = 0.0;
      for (double t : terms) s += t;
      (j == 0 ? beta : next[j - 1]) = s / static_cast<double>(m);
    }
  }
  for (std::size_t j = 0; j < dims; ++j) next[j] = next[j] - beta * w[j];
  Orthogonalize(next);
  const double norm = std::sqrt(SqrNorm(next));
  if (!(norm > 0.0) || !std::isfinite(norm)) return;  // no direction left: w stays
  for (double& v : next) v /= norm;
  w = std::move(next);
}

void EFastICA::OneUnit(double& before, double& after, TArray1D& w) {
  CheckReady();
  const FastICARunScope scope(*this);
  const std::size_t dims = KeptDimensions();
  if (usedStarts_ < StartVectors.size()) {
    const TArray1D& start = StartVectors[usedStarts_];
    if (start.size() != dims)
      Refuse("start vector " + std::to_string(usedStarts_ + 1) + " has " + std::to_string(start.size()) +
             " components, not " + std::to_string(dims) + ".");
    if (!(SqrNorm(start) > 0.0)) Refuse("start vector " + std::to_string(usedStarts_ + 1) + " is zero.");
    w = start;
    ++usedStarts_;
  } else {
    RandomUnitVector(static_cast<int>(dims), w);
  }
  before = Contrast(w);
  IterationCount = 0;
  TArray1D old;
  for (int it = 0; it < MaxIterations; ++it) {
    CheckStop();
    old = w;
    FixedPointStep(w);
    if (std::abs(std::abs(VecDot(w, old)) - 1.0) / static_cast<double>(dims) < Tolerance) break;
    ++IterationCount;
  }
  after = Contrast(w);
}

void EFastICA::Calculate(int k) {
  CheckReady();
  const std::size_t dims = KeptDimensions();
  if (k < 1) Refuse("find at least one vector.");
  if (static_cast<std::size_t>(k) > dims)
    Refuse(std::to_string(k) + " vectors cannot be found in " + std::to_string(dims) + " kept dimensions.");
  for (std::size_t i = 0; i < StartVectors.size() && i < static_cast<std::size_t>(k); ++i)
    if (StartVectors[i].size() != dims || !(SqrNorm(StartVectors[i]) > 0.0))
      Refuse("start vector " + std::to_string(i + 1) + " is not a nonzero vector of " + std::to_string(dims) +
             " components.");

  Vectors.clear();
  Log.assign(static_cast<std::size_t>(k), TArray1D(3, 0.0));
  usedStarts_ = 0;
  const FastICARunScope scope(*this);
  TArray1D w;
  for (std::size_t i = 0; i < static_cast<std::size_t>(k); ++i) {
    double before = 0.0, after = 0.0;
    OneUnit(before, after, w);
    AddVector(w);
    Log[i] = {before, after, static_cast<double>(IterationCount)};
  }
  Directions.assign(Vectors.size(), TArray1D());
  TArray1D unit(Vectors.size(), 0.0);
  for (std::size_t i = 0; i < Vectors.size(); ++i) {
    unit[i] = 1.0;
    ToDataSpace(unit, Directions[i]);
    unit[i] = 0.0;
  }
}

void EFastICA::ToDataSpace(const TArray1D& coords, TArray1D& result) const {
  const std::size_t dims = KeptDimensions();
  TArray1D v(dims, 0.0);
  for (std::size_t i = 0; i < Vectors.size() && i < coords.size(); ++i)
    for (std::size_t k = 0; k < dims && k < Vectors[i].size(); ++k) v[k] += coords[i] * Vectors[i][k];
  const std::size_t fields = Basis.empty() ? 0 : Basis[0].size();
  result.assign(fields, 0.0);
  for (std::size_t k = 0; k < dims && k < Basis.size(); ++k)
    for (std::size_t j = 0; j < fields && j < Basis[k].size(); ++j) result[j] += v[k] * Basis[k][j];
}

void EFastICA::ToComponents(const TArray1D& point, TArray1D& result) const {
  const std::size_t dims = KeptDimensions();
  const double n = static_cast<double>(WhiteData.size());
  TArray1D centred, z(dims, 0.0);
  VecSub(point, PcaMean, centred);
  for (std::size_t k = 0; k < dims && k < SumSquares.size(); ++k)
    z[k] = VecDot(centred, PcaComponents[k]) / std::sqrt(SqrNorm(PcaComponents[k])) / std::sqrt(SumSquares[k] / n);
  VecSub(z, Means, z);
  result.assign(Vectors.size(), 0.0);
  for (std::size_t i = 0; i < Vectors.size(); ++i) result[i] = VecDot(z, Vectors[i]);
}

TArray1D EFastICA::ViewCentre() const {
  TArray1D centre = PcaMean;
  for (std::size_t k = 0; k < KeptDimensions() && k < Means.size(); ++k) {
    const double norm = std::sqrt(SqrNorm(PcaComponents[k]));
    for (std::size_t j = 0; j < centre.size() && j < PcaComponents[k].size(); ++j)
      if (!IsMissing(centre[j])) centre[j] += Means[k] * PcaComponents[k][j] / norm;
  }
  return centre;
}

}  // namespace tessavo
