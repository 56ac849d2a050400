// Principal components of 10^5 records: complete data (the exact
// eigenvectors), weighted or not, and data with 2 % gaps (the iteration
// started from the complete records' components).
//   pca_bench --benchmark_filter=PrincipalComponents
// Times are wall-clock; the CPU column adds up all threads. The counter
// max_angle is the largest angle (radians) between a computed
// component and the eigenvector of the covariance found independently here
// (two-pass covariance in long double, cyclic Jacobi rotations).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/comtypes.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"

using namespace tessavo;

namespace {

constexpr int kRecords = 100000;

// Records on a few latent directions of decreasing spread plus noise, so the
// components are distinct and the iteration converges as on real data.
TArray2D MakeData(int records, int fields, bool gaps, TArray1D& weights) {
  SetRandSeed(11);
  TArray2D data(static_cast<std::size_t>(records), TArray1D(static_cast<std::size_t>(fields)));
  weights.assign(static_cast<std::size_t>(records), 1.0);
  for (auto& row : data) {
    double f[4];
    for (int k = 0; k < 4; ++k) f[k] = (RandomReal() - 0.5) * 8.0 / (k + 1);
    for (int j = 0; j < fields; ++j) {
      double x = RandomReal() - 0.5;
      for (int k = 0; k < 4; ++k) x += f[k] * std::sin(0.7 * (j + 1) * (k + 1));
      row[static_cast<std::size_t>(j)] = x;
      if (gaps && Random(50) == 0) SetMissing(row[static_cast<std::size_t>(j)]);
    }
  }
  for (double& w : weights) w = 0.5 + RandomReal();
  return data;
}

// Eigenvectors (as rows, by decreasing eigenvalue) of the weighted
// covariance of complete data, by cyclic Jacobi rotations in long double.
std::vector<std::vector<long double>> ReferenceComponents(const TArray2D& data, const TArray1D& w) {
  const std::size_t n = data[0].size();
  std::vector<long double> mean(n, 0.0L);
  long double total = 0.0L;
  for (std::size_t r = 0; r < data.size(); ++r) {
    for (std::size_t j = 0; j < n; ++j) mean[j] += w[r] * static_cast<long double>(data[r][j]);
    total += w[r];
  }
  for (long double& m : mean) m /= total;
  std::vector<std::vector<long double>> a(n, std::vector<long double>(n, 0.0L));
  std::vector<long double> d(n);
  for (std::size_t r = 0; r < data.size(); ++r) {
    for (std::size_t j = 0; j < n; ++j) d[j] = data[r][j] - mean[j];
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i; j < n; ++j) a[i][j] += w[r] * d[i] * d[j];
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) a[i][j] = a[j][i];
  std::vector<std::vector<long double>> v(n, std::vector<long double>(n, 0.0L));
  for (std::size_t i = 0; i < n; ++i) v[i][i] = 1.0L;
  for (int sweep = 0; sweep < 100; ++sweep) {
    long double off = 0.0L;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-40L) break;
    for (std::size_t p = 0; p < n; ++p) {
      for (std::size_t q = p + 1; q < n; ++q) {
        if (a[p][q] == 0.0L) continue;
        const long double theta = (a[q][q] - a[p][p]) / (2.0L * a[p][q]);
        const long double t = (theta >= 0 ? 1.0L : -1.0L) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0L));
        const long double c = 1.0L / std::sqrt(t * t + 1.0L), s = t * c;
        for (std::size_t k = 0; k < n; ++k) {  // columns p, q
          const long double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < n; ++k) {  // rows p, q
          const long double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const long double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) { return a[p][p] > a[q][q]; });
  std::vector<std::vector<long double>> rows(n, std::vector<long double>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) rows[i][j] = v[j][order[i]];
  return rows;
}

// The largest angle between the first `count` components and the reference:
// 2 asin(|b - r| / 2) with r turned to b's side, accurate for tiny angles.
double MaxAngle(const TArray2D& components, const std::vector<std::vector<long double>>& reference, int count) {
  double worst = 0.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const std::vector<long double>& r = reference[i];
    long double dot = 0.0L, norm = 0.0L;
    for (std::size_t j = 0; j < r.size(); ++j) {
      dot += r[j] * components[i][j];
      norm += static_cast<long double>(components[i][j]) * components[i][j];
    }
    norm = std::sqrt(norm);
    const long double side = dot < 0 ? -1.0L : 1.0L;
    long double diff = 0.0L;
    for (std::size_t j = 0; j < r.size(); ++j) {
      const long double d = components[i][j] / norm - side * r[j];
      diff += d * d;
    }
    worst = std::max(worst, static_cast<double>(2.0L * std::asin(std::min(1.0L, std::sqrt(diff) / 2.0L))));
  }
  return worst;
}

// Arguments: fields, count, gaps (0/1), weighted (0/1).
void BM_PrincipalComponents(benchmark::State& state) {
  const int fields = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const bool gaps = state.range(2) != 0;
  TArray1D weights;
  const TArray2D data = MakeData(kRecords, fields, gaps, weights);
  if (state.range(3) == 0) weights.clear();
  TArray2D components;
  TArray1D mean;
  for (auto _ : state) {
    SetRandSeed(1);
    benchmark::DoNotOptimize(PrincipalComponents(data, components, mean, count, weights));
  }
  state.counters["records"] = kRecords;
  if (!gaps) {
    const TArray1D w = weights.empty() ? TArray1D(data.size(), 1.0) : weights;
    state.counters["max_angle"] = MaxAngle(components, ReferenceComponents(data, w), count);
  }
}
BENCHMARK(BM_PrincipalComponents)
    ->ArgNames({"fields", "count", "gaps", "weighted"})
    ->Args({50, 10, 0, 0})
    ->Args({50, 10, 0, 1})
    ->Args({20, 3, 0, 1})
    ->Args({20, 3, 1, 1})
    ->Args({20, 20, 1, 1})
    ->Args({50, 3, 1, 1})
    ->Args({50, 10, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(0.5);

void BM_ComponentCoordinates(benchmark::State& state) {
  TArray1D weights;
  const TArray2D data = MakeData(kRecords, 20, true, weights);
  TArray2D components, coords;
  TArray1D mean;
  SetRandSeed(1);
  PrincipalComponents(data, components, mean, 3, weights);
  for (auto _ : state) ComponentCoordinates(data, coords, mean, components, 0, 1, 2, true);
}
BENCHMARK(BM_ComponentCoordinates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
