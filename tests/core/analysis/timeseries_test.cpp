// The sliding-window analysis of the records as a time series, and the
// explained shares of one window it is made of.
#include "core/analysis/timeseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/numerics/parallel.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"

using namespace tessavo;

namespace {

const double M = MissingValue();

// 30 records of 4 fields and their weights (timeseries_reference.py).
TArray2D Series30() {
  TArray2D x(30, TArray1D(4));
  for (int r = 0; r < 30; ++r)
    for (int j = 0; j < 4; ++j)
      x[r][j] = std::sin(0.37 * (r + 1) * (j + 1)) + 0.5 * std::cos(0.11 * r * r + j) * (j + 1) / 4;
  return x;
}
TArray1D Weights30() {
  TArray1D w(30);
  for (int r = 0; r < 30; ++r) w[r] = 1.0 + r % 3;
  return w;
}

TSeriesSettings Settings(int from, int to, int width, TSeriesMeasure measure, double quality = 0.8,
                         int components = 1) {
  TSeriesSettings s;
  s.From = from;
  s.To = to;
  s.Width = width;
  s.Measure = measure;
  s.Quality = quality;
  s.Components = components;
  return s;
}

// Records of a random walk in dim fields, some values missing.
TArray2D Walk(int records, int dim, unsigned seed, double gapShare) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  TArray2D x(records, TArray1D(dim, 0.0));
  TArray1D walk(dim, 0.0);
  for (int r = 0; r < records; ++r)
    for (int j = 0; j < dim; ++j) {
      walk[j] = walk[j] * 0.8 + step(gen) * (j + 1);
      x[r][j] = u(gen) < gapShare ? M : walk[j];
    }
  return x;
}

}  // namespace

TEST(TimeSeries, WindowsAgainstOfflineValues) {
  const TArray2D x = Series30();
  const TArray1D w = Weights30();
  const TArray1D xs = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  struct Case {
    bool weighted;
    TArray1D dims, shares;
  };
  const Case cases[] = {
      {false,
       {3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3},
       {0.8337188837657137, 0.8500370353026533, 0.8302172014962407, 0.8084533988574178, 0.9404764060128625,
        0.8348678993142813, 0.8222884493921467, 0.7413558711079583, 0.7230611141928447, 0.740823457725477,
        0.8179953699218263, 0.8650582555131039, 0.9547018636355626, 0.9533895530884342, 0.8686415836139114,
        0.8473109831276776, 0.7703999969840982, 0.7740126821246895, 0.7282910415616334, 0.8595743909862692,
        0.8271752165209822}},
      {true,
       {3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3},
       {0.8332238849512367, 0.8452195035288603, 0.825444392658854, 0.80613387745993, 0.9377781644340367,
        0.8302320004965249, 0.8085096541938466, 0.7239794445406882, 0.6381016689369516, 0.7333146805769163,
        0.7725761200537877, 0.8267994473109235, 0.9538719326250107, 0.950496523834821, 0.8580298056523661,
        0.8290712382627086, 0.7465979452749941, 0.7570551272865178, 0.718028509624176, 0.839657844327329,
        0.7729677209860281}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weighted ? "weighted" : "plain");
    const TArray1D& weights = c.weighted ? w : TArray1D{};
    const TSeriesCurve dims =
        AnalyzeTimeSeries(x, weights, Settings(1, 30, 8, TSeriesMeasure::EffectiveDimension, 0.9));
    EXPECT_EQ(dims.Title, "Effective dimension of window");
    EXPECT_EQ(dims.X, xs);
    EXPECT_EQ(dims.Y, c.dims);
    EXPECT_EQ(dims.Message, "");
    const TSeriesCurve shares = AnalyzeTimeSeries(x, weights, Settings(1, 30, 8, TSeriesMeasure::ExplainedShare, 0, 2));
    EXPECT_EQ(shares.Title, "Part of pric.comp.");
    ASSERT_EQ(shares.Y.size(), c.shares.size());
    for (std::size_t i = 0; i < c.shares.size(); ++i) EXPECT_NEAR(shares.Y[i], c.shares[i], 1e-12) << i;
  }
}

// The exact shares of complete rows are those the method's iteration reaches;
// rows with gaps run the iteration itself with the same draws as the shared
// generator seeded alike, and leave the rows as they were.
TEST(TimeSeries, ExplainedSharesMatchTheMethod) {
  NumericAccuracy = 1e-12;
  const TArray2D x = Series30();
  for (int k = 1; k <= 4; ++k) {
    TArray2D rows = x;
    SetRandSeed(5);
    const double method = ExplainedVariance(rows, k, {});
    EXPECT_NEAR(ShareOfComponents(ExplainedShares(x, {}, 4, 2.0, 0), k), method, 1e-6) << k;
  }
  TArray2D gaps = x;
  gaps[3][1] = gaps[17][0] = gaps[22][3] = M;
  const TArray2D before = gaps;
  const TArray1D w = Weights30();
  const TArray1D shares = ExplainedShares(gaps, w, 4, 2.0, 1234);
  ASSERT_EQ(gaps.size(), before.size());
  for (std::size_t r = 0; r < gaps.size(); ++r)
    EXPECT_EQ(std::memcmp(gaps[r].data(), before[r].data(), gaps[r].size() * sizeof(double)), 0) << r;
  ASSERT_EQ(shares.size(), 4u);
  for (int k = 1; k <= 4; ++k) {
    TArray2D rows = gaps;
    SetRandSeed(1234);
    EXPECT_EQ(ShareOfComponents(shares, k), ExplainedVariance(rows, k, w)) << k;
    rows = gaps;
    SetRandSeed(1234);
    const double threshold = shares[k - 1] - 1e-9;
    EXPECT_EQ(ComponentsForShares(shares, threshold), ComponentsForVariance(rows, w, threshold)) << k;
  }
  NumericAccuracy = 1e-5;
}

// Records 0..199 lie in a plane of five fields, records 200..399 spread over
// four of them (two far wider): the effective dimension is 2 while the
// window holds only the first records, more as soon as it takes record 200,
// and 4 once it holds only the later ones.
TEST(TimeSeries, EffectiveDimensionFollowsAChangeAtAKnownRecord) {
  std::mt19937 gen(11);
  std::normal_distribution<double> g(0.0, 1.0);
  TArray2D x(400, TArray1D(5, 0.0));
  for (int r = 0; r < 400; ++r) {
    const double a = g(gen), b = g(gen);
    x[r] = {a + b, a - b, 0.5 * a, 0.0, 0.0};
    if (r >= 200) {
      x[r][3] = 10 * g(gen);
      x[r][4] = 10 * g(gen);
    }
  }
  const int W = 20;
  const TSeriesCurve c = AnalyzeTimeSeries(x, {}, Settings(1, 400, W, TSeriesMeasure::EffectiveDimension, 0.999));
  ASSERT_EQ(c.Y.size(), 379u);
  // Pass k holds records k .. k + 19 and is plotted at x = k + 11.
  for (std::size_t k = 0; k < c.Y.size(); ++k) {
    ASSERT_EQ(c.X[k], k + 11.0);
    if (k + W - 1 < 200) EXPECT_EQ(c.Y[k], 2) << k;
    else if (k >= 200) EXPECT_EQ(c.Y[k], 4) << k;
    else EXPECT_GT(c.Y[k], 2) << k;
  }
}

TEST(TimeSeries, PassesAndEdgeCases) {
  TArray2D x = Walk(100, 3, 7, 0.0);
  const TArray2D before = x;
  // 100 records from 1, width 11, to 100: passes 0..87, the first point at
  // 7, the last window ending at record 97.
  TSeriesCurve c = AnalyzeTimeSeries(x, {}, Settings(1, 100, 11, TSeriesMeasure::EffectiveDimension));
  ASSERT_EQ(c.X.size(), 88u);
  EXPECT_EQ(c.X.front(), 7);
  EXPECT_EQ(c.X.back(), 94);  // 1 + 11 + 87 - 5
  EXPECT_EQ(c.Message, "");
  EXPECT_EQ(x, before);

  // "to" at or below from + width: no point, nothing to say.
  for (int to : {12, 5}) {
    c = AnalyzeTimeSeries(x, {}, Settings(1, to, 11, TSeriesMeasure::EffectiveDimension));
    EXPECT_TRUE(c.X.empty());
    EXPECT_EQ(c.Message, "");
  }
  // Quality 0 and 0 first components give 0 for every window.
  c = AnalyzeTimeSeries(x, {}, Settings(1, 100, 11, TSeriesMeasure::EffectiveDimension, 0.0));
  EXPECT_EQ(c.Y, TArray1D(88, 0.0));
  c = AnalyzeTimeSeries(x, {}, Settings(1, 100, 11, TSeriesMeasure::ExplainedShare, 0.8, 0));
  EXPECT_EQ(c.Y, TArray1D(88, 0.0));
  // A quality at or above 1 counts every component, never more.
  for (double q : {1.0, 1.5, 100.0}) {
    c = AnalyzeTimeSeries(x, {}, Settings(1, 100, 11, TSeriesMeasure::EffectiveDimension, q));
    EXPECT_EQ(c.Y, TArray1D(88, 3.0)) << q;
  }
  // More components than fields explain everything.
  c = AnalyzeTimeSeries(x, {}, Settings(1, 100, 11, TSeriesMeasure::ExplainedShare, 0.8, 7));
  for (double y : c.Y) EXPECT_NEAR(y, 1.0, 1e-12);
}

TEST(TimeSeries, WindowsStayInsideTheRecords) {
  const TArray2D x = Walk(100, 3, 8, 0.0);
  struct Case {
    int from, to, width;
    std::size_t points;
    const char* message;
  };
  const Case cases[] = {
      // The last window ends at record 99.
      {1, 500, 11, 90, "The windows stop at the last record: 90 of 488 windows lie inside the data set."},
      {95, 200, 11, 0, "The windows stop at the last record: 0 of 94 windows lie inside the data set."},
      {1, 200, 101, 0, "The data set has 100 records, fewer than the window width 101: there is nothing to analyse."},
      {1, 200, 0, 0, "The window must hold at least one record."},
      {0, 200, 5, 0, "The first record of the series is record 1."},
      {-3, 200, 5, 0, "The first record of the series is record 1."},
  };
  for (const Case& k : cases) {
    const TSeriesCurve c = AnalyzeTimeSeries(x, {}, Settings(k.from, k.to, k.width, TSeriesMeasure::ExplainedShare, 0, 2));
    EXPECT_EQ(c.X.size(), k.points) << k.from << " " << k.to << " " << k.width;
    EXPECT_EQ(c.Message, k.message);
  }
  // With the last window ending at record 99: one record wider does not fit.
  const TSeriesCurve last = AnalyzeTimeSeries(x, {}, Settings(1, 500, 11, TSeriesMeasure::ExplainedShare, 0, 2));
  EXPECT_EQ(last.X.back(), 1 + 11 + 89 - 5);
  // A tiny data set: one record, window 1 (nothing to explain).
  const TSeriesCurve one = AnalyzeTimeSeries({{1.0, 2.0}}, {}, Settings(1, 10, 1, TSeriesMeasure::EffectiveDimension));
  EXPECT_EQ(one.Y, TArray1D{0.0});
  // No records at all.
  EXPECT_TRUE(AnalyzeTimeSeries({}, {}, Settings(1, 10, 1, TSeriesMeasure::EffectiveDimension)).X.empty());
}

TEST(TimeSeries, AQualityOfOneOrMoreIsSaid) {
  const TArray2D x = Walk(100, 3, 8, 0.0);
  struct Case {
    double quality;
    TSeriesMeasure measure;
    int to;
    const char* message;
  };
  const char* all = "A quality of 1 or more is reached only by all components: every window counts all 3 fields.";
  const Case cases[] = {
      {1.0, TSeriesMeasure::EffectiveDimension, 100, all},
      {2.5, TSeriesMeasure::EffectiveDimension, 100, all},
      {0.99, TSeriesMeasure::EffectiveDimension, 100, ""},
      {1.0, TSeriesMeasure::ExplainedShare, 100, ""},    // the quality is not used
      {1.0, TSeriesMeasure::EffectiveDimension, 5, ""},  // no window
  };
  for (const Case& k : cases) {
    const TSeriesCurve c = AnalyzeTimeSeries(x, {}, Settings(1, k.to, 11, k.measure, k.quality, 2));
    EXPECT_EQ(c.Message, k.message) << k.quality << " " << k.to;
  }
  // Said after the windows that stop at the last record.
  const TSeriesCurve both = AnalyzeTimeSeries(x, {}, Settings(1, 500, 11, TSeriesMeasure::EffectiveDimension, 1.0));
  EXPECT_EQ(both.Message, std::string("The windows stop at the last record: 90 of 488 windows lie inside the data set. ") + all);
}

TEST(TimeSeries, WeightsOfAnotherLengthAreLeftOutWithAMessage) {
  const TArray2D x = Series30();
  const TSeriesSettings s = Settings(1, 30, 8, TSeriesMeasure::ExplainedShare, 0, 2);
  const TSeriesCurve plain = AnalyzeTimeSeries(x, {}, s);
  const TArray1D shortWeights(12, 2.0);
  const TSeriesCurve c = AnalyzeTimeSeries(x, shortWeights, s);
  EXPECT_EQ(c.Y, plain.Y);
  EXPECT_EQ(c.Message, "The weights (12) do not match the 30 records: the windows are analysed without weights.");
  // Weights of the right length change the result.
  EXPECT_NE(AnalyzeTimeSeries(x, Weights30(), s).Y, plain.Y);
}

// Windows with gaps draw their starts from seeds of their own: the curve is
// the same for any number of threads and for the same seed.
TEST(TimeSeries, SameCurveOnAnyNumberOfThreads) {
  const TArray2D x = Walk(300, 4, 9, 0.05);
  const TSeriesSettings s = Settings(1, 300, 15, TSeriesMeasure::ExplainedShare, 0, 2);
  SetHardwareThreads(1);
  const TSeriesCurve one = AnalyzeTimeSeries(x, {}, s, 42);
  SetHardwareThreads(5);
  const TSeriesCurve five = AnalyzeTimeSeries(x, {}, s, 42);
  SetHardwareThreads(0);
  EXPECT_EQ(one.Y, five.Y);
  EXPECT_EQ(one.X, five.X);
  EXPECT_EQ(one.Y.size(), 284u);
}

TEST(TimeSeries, ProgressAndCancel) {
  const TArray2D x = Walk(9000, 2, 10, 0.0);
  const TSeriesSettings s = Settings(1, 9000, 10, TSeriesMeasure::EffectiveDimension);
  std::vector<int> reports;
  const TSeriesCurve all = AnalyzeTimeSeries(x, {}, s, 0, nullptr,
                                             [&](const TSeriesCurve&, int done) { reports.push_back(done); });
  EXPECT_EQ(reports, (std::vector<int>{4096, 8192, 8989}));
  EXPECT_FALSE(all.Cancelled);
  std::atomic<bool> cancel{false};
  const TSeriesCurve part = AnalyzeTimeSeries(x, {}, s, 0, &cancel, [&](const TSeriesCurve&, int) { cancel = true; });
  EXPECT_TRUE(part.Cancelled);
  EXPECT_EQ(part.Y.size(), 4096u);
  EXPECT_EQ(part.Y, TArray1D(all.Y.begin(), all.Y.begin() + 4096));
}
