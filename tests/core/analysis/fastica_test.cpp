#include "core/analysis/fastica.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/model/dataset.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"
#include "core/scene/pointlists.h"
#include "core/scene/scene.h"
#include "../mapscene/mapscene_fixture.h"

namespace tessavo {
namespace {

// Reference values: tests/core/reference/fastica_reference.py (numpy
// whitening, scikit-learn's deflation FastICA on the whitened records with
// the same start vectors).

// Four sources of different shapes, mixed; the generator and the arithmetic
// are those of the reference script, so the records are equal bit for bit.
TArray2D MixedRecords(int count = 300) {
  std::uint64_t state = 12345;
  auto uniform = [&state] {
    state = (state * 1103515245u + 12345u) % 2147483648u;
    return static_cast<double>(state) / 2147483648.0;
  };
  const double mix[4][4] = {
      {1.0, 0.5, -0.25, 0.75}, {0.25, -1.0, 0.5, 0.5}, {-0.5, 0.25, 1.0, 0.125}, {0.75, 0.5, 0.25, -1.5}};
  TArray2D rows;
  for (int r = 0; r < count; ++r) {
    double u[7];
    for (double& v : u) v = uniform();
    const double s[4] = {u[0] - 0.5, (u[1] - 0.5) * (u[1] - 0.5) * (u[1] - 0.5) * 8.0,
                         (u[2] < 0.5 ? -1.0 : 1.0) + 0.25 * (u[3] - 0.5), u[4] * u[5] * 2.0 - 0.5};
    TArray1D x(4);
    for (int i = 0; i < 4; ++i) {
      double acc = 0.0;
      for (int j = 0; j < 4; ++j) acc += mix[i][j] * s[j];
      x[static_cast<std::size_t>(i)] = acc;
    }
    rows.push_back(x);
  }
  return rows;
}

const TArray2D kStartVectors = {{0.30151134457776363, -0.8040302522073697, 0.502518907629606, 0.10050378152592121},
                                {0.8911327886790069, 0.09901475429766743, -0.3960590171906697, 0.19802950859533486},
                                {-0.20203050891044216, 0.6060915267313265, 0.7071067811865476, -0.30304576336566325},
                                {0.5, 0.5, 0.5, 0.5}};

void ExpectRowsNear(const TArray2D& got, const TArray2D& want, double tol, const std::string& what) {
  ASSERT_GE(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << what << " row " << i;
    for (std::size_t j = 0; j < want[i].size(); ++j)
      EXPECT_NEAR(got[i][j], want[i][j], tol) << what << " [" << i << "][" << j << "]";
  }
}

void ExpectThrowsWith(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no refusal: " << message;
  } catch (const TessavoError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// The log of a run (Calculate again from a known generator state), replayed
// from the public steps: each row holds the
// contrast of its start vector and of the vector found (drawn in that order
// from the same generator state) and the fixed-point steps that missed the
// stopping rule.
void ExpectLogOfTheRun(EFastICA& ica, const std::string& what) {
  const std::size_t k = ica.Vectors.size();
  SetRandSeed(99);
  ica.Calculate(static_cast<int>(k));
  const TArray2D found = ica.Vectors, logged = ica.Log;
  const int dims = static_cast<int>(found.empty() ? 0 : found[0].size());
  SetRandSeed(99);
  EProjectionPursuit earlier;
  for (std::size_t i = 0; i < k; ++i) {
    const TArray1D& start = ica.StartVectors[i];
    EXPECT_EQ(logged[i][0], ica.Contrast(start)) << what << " before " << i;
    // The steps of the search, counted as the log counts them.
    TArray1D w = start;
    int missed = 0;
    EProjectionPursuit saved;
    saved.Vectors = ica.Vectors;
    ica.Vectors.assign(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(i));
    for (int step = 0; step < ica.MaxIterations; ++step) {
      const TArray1D old = w;
      ica.FixedPointStep(w);
      if (std::abs(std::abs(VecDot(w, old)) - 1.0) / dims < ica.Tolerance) break;
      ++missed;
    }
    ica.Vectors = saved.Vectors;
    EXPECT_EQ(w, found[i]) << what << " vector " << i;
    EXPECT_EQ(logged[i][2], missed) << what << " steps " << i;
    EXPECT_EQ(logged[i][1], ica.Contrast(found[i])) << what << " after " << i;
  }
}

TEST(FastICA, ContrastValuesOfBothKinds) {
  // One field of records +1 and -1: whitened they stay +1 and -1, so every
  // drawn record gives w.y = +w or -w and the contrast is G(w) (G is even)
  // however the sample falls. Values:
  // tests/core/reference/flattuning_contrast_reference.py.
  const TArray2D records = {{1}, {-1}, {1}, {-1}, {-1}, {1}};
  struct Case {
    int kind;
    double w, g;
  };
  const Case cases[] = {
      {0, 1.0, 0.4337808304830271},  {0, -2.0, 1.3250027473578645}, {0, 0.5, 0.12011450695827745},
      {1, 1.0, -0.6065306597126334}, {1, -2.0, -0.1353352832366127}, {1, 0.5, -0.8824969025845955},
  };
  for (const Case& c : cases) {
    EFastICA ica;
    ica.ContrastKind = c.kind;
    ica.Prepare(records, 1);
    ASSERT_NEAR(std::abs(ica.WhiteData[0][0]), 1.0, 1e-15);
    for (const int percent : {100, 50}) {
      ica.SamplePercent = percent;
      EXPECT_NEAR(ica.Contrast({c.w}), c.g, 1e-15) << c.kind << " " << c.w << " " << percent;
    }
  }
}

TEST(FastICA, ASampledStepPairsEachRecordsGWithItsOwnValues) {
  // The step replayed from the same draws: beta from the first sample, then
  // component j from a sample of its own, each term g(w.y_r) y_r[j] taking
  // both factors from one record; g and g' written out here.
  for (const int kind : {0, 1}) {
    EFastICA ica;
    ica.ContrastKind = kind;
    ica.Prepare(MixedRecords(), 4);
    ica.SamplePercent = 30;
    const std::size_t n = ica.WhiteData.size(), m = static_cast<std::size_t>(ica.SampleSize());
    ASSERT_EQ(m, 90u);
    auto g = [kind](double u) { return kind == 0 ? std::tanh(u) : u * std::exp(-u * u / 2); };
    auto gp = [kind](double u) {
      return kind == 0 ? 1.0 / (std::cosh(u) * std::cosh(u)) : std::exp(-u * u / 2) * (1 - u * u);
    };
    const TArray1D w = kStartVectors[1];
    SetRandSeed(4321);
    std::vector<int> idx(m);
    RandomInts(static_cast<int>(n), m, idx.data());
    double beta = 0.0;
    for (int r : idx) beta += gp(VecDot(w, ica.WhiteData[static_cast<std::size_t>(r)]));
    beta /= static_cast<double>(m);
    TArray1D want(4, 0.0);
    for (std::size_t j = 0; j < 4; ++j) {
      RandomInts(static_cast<int>(n), m, idx.data());
      for (int r : idx) {
        const TArray1D& y = ica.WhiteData[static_cast<std::size_t>(r)];
        want[j] += g(VecDot(w, y)) * y[j];
      }
      want[j] = want[j] / static_cast<double>(m) - beta * w[j];
    }
    const double norm = std::sqrt(SqrNorm(want));
    for (double& v : want) v /= norm;
    SetRandSeed(4321);
    TArray1D got = w;
    ica.FixedPointStep(got);
    ASSERT_EQ(got.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(got[j], want[j], 1e-12) << "kind " << kind << " [" << j << "]";
  }
}

TEST(FastICA, CreateSetsTheDefaults) {
  EFastICA ica;
  EXPECT_EQ(ica.SamplePercent, 100);
  EXPECT_EQ(ica.MaxIterations, 100);
  EXPECT_EQ(ica.Tolerance, 1e-6);
  EXPECT_EQ(ica.ContrastKind, 0);
  EXPECT_EQ(&ica.Means, &ica.Centre);
}

TEST(FastICA, PrepareWhitensOnTheExactPrincipalComponents) {
  EFastICA ica;
  const double accuracy = NumericAccuracy;
  ica.Prepare(MixedRecords(), 4);
  EXPECT_EQ(NumericAccuracy, accuracy);  // restored
  ExpectRowsNear(ica.PcaComponents,
                 {{0.2541782117195827, -0.4820119326079494, -0.8298678697503782, -0.11990518031575964},
                  {0.29781567868898756, 0.37021479339481356, 0.003320625224270804, -0.8799067005806772},
                  {0.9032316341585448, -0.13853255420899063, 0.32118779128506003, 0.24863577620495989},
                  {0.17570393640820317, 0.7819298146250202, -0.45623096665342044, 0.3867391844610897}},
                 1e-9, "components");
  ExpectRowsNear(ica.WhiteData,
                 {{-0.8340462047751251, -0.0311378968187717, 0.45546023629170057, 0.42279900093640715},
                  {0.8102507962878455, -0.5917497153463928, -0.9566836827175142, -0.006453116342362441},
                  {-0.5826224772555331, -0.6174696946209393, 2.8289942300508564, -1.0268982123813628}},
                 1e-9, "whitened records");
  ExpectRowsNear({ica.WhiteData.back()},
                 {{0.8263996049798311, 0.16920766278667096, -0.9836502015849347, -0.7300347061816149}}, 1e-9,
                 "last whitened record");
  EXPECT_TRUE(ica.IsWhite());
  ASSERT_EQ(ica.Centre.size(), 4u);
  for (double c : ica.Centre) EXPECT_NEAR(c, 0.0, 1e-12);  // the records were centred on their mean
  ASSERT_EQ(ica.SumSquares.size(), 4u);
  // Basis k is component k scaled by the standard deviation along it.
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t j = 0; j < 4; ++j)
      EXPECT_DOUBLE_EQ(ica.Basis[k][j], ica.PcaComponents[k][j] * std::sqrt(ica.SumSquares[k] / 300.0));
}

TEST(FastICA, DirectionsEqualAnIndependentDeflationFastICA) {
  struct Case {
    int kind;
    TArray2D vectors, directions;
  };
  const Case cases[] = {
      {0,
       {{-0.0758128409050458, 0.28231799186785733, -0.7094769974883336, 0.6412420406184747},
        {0.9907837646956723, 0.0176476788532256, -0.12984604753460974, -0.034294241297979124},
        {-0.04998782394250651, -0.8737755917056141, -0.46449480426639855, -0.13513700309877008}},
       {{-0.18419151372135706, 0.33170254421307055, -0.11909908324529712, -0.1461938517951667},
        {0.2541892360768154, -0.5666427803587918, -0.9910707115789162, -0.1700551251798703},
        {-0.373967828756816, -0.20710575981930013, 0.00869371179597794, 0.4763950162102722}}},
      {1,
       {{-0.08024367245063699, 0.27422701876766736, -0.7035876775699065, 0.6506342099684104},
        {0.9903223927019752, 0.01943407451920729, -0.13390863557852448, -0.030860210273336804},
        {-0.11117495270162038, 0.15864959985672705, -0.6248736804446815, -0.7563090094958614}},
       {{-0.184478195336036, 0.334410515474863, -0.1154735836291528, -0.1387478971899594},
        {0.2531467592974115, -0.5647492533661183, -0.9916873117679371, -0.17102443045189789},
        {-0.2756772227310934, -0.06764561242973502, 0.15010053672513263, -0.24649688520066196}}},
  };
  const TArray2D records = MixedRecords();
  for (const Case& c : cases) {
    EFastICA ica;
    ica.ContrastKind = c.kind;
    ica.Tolerance = 1e-12;
    ica.MaxIterations = 200;
    ica.StartVectors = kStartVectors;
    ica.Prepare(records, 4);
    ica.Calculate(3);
    const std::string what = "kind " + std::to_string(c.kind);
    ExpectRowsNear(ica.Vectors, c.vectors, 1e-9, what + " vectors");
    EXPECT_EQ(ica.Vectors.size(), 3u);
    ExpectRowsNear(ica.Directions, c.directions, 1e-9, what + " directions");
    ASSERT_EQ(ica.Log.size(), 3u);
    for (const TArray1D& row : ica.Log) {
      ASSERT_EQ(row.size(), 3u);
      EXPECT_LT(row[2], 200);  // every component met the stopping rule
    }
    ExpectLogOfTheRun(ica, what);
    // Calculate starts again from the first start vector.
    ica.Calculate(3);
    ExpectRowsNear(ica.Vectors, c.vectors, 1e-9, what + " again");
  }
}

TEST(FastICA, LaterVectorsAreOrthogonalToEarlierOnes) {
  SetRandSeed(7);
  EFastICA ica;
  ica.Prepare(MixedRecords(), 4);
  ica.Calculate(4);
  ASSERT_EQ(ica.Vectors.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(SqrNorm(ica.Vectors[i]), 1.0, 1e-12);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NEAR(VecDot(ica.Vectors[i], ica.Vectors[j]), 0.0, 1e-12) << i << j;
  }
  // Coordinates of a record on the found vectors: its whitened row's dot
  // products; the data-space images of unit coordinates are the Directions.
  const TArray2D records = MixedRecords();
  for (std::size_t r : {0u, 17u, 299u}) {
    TArray1D z;
    ica.ToComponents(records[r], z);
    ASSERT_EQ(z.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(z[i], VecDot(ica.WhiteData[r], ica.Vectors[i]), 1e-12);
  }
  TArray1D d;
  ica.ToDataSpace({0, 0, 1, 0}, d);
  ExpectRowsNear({d}, {ica.Directions[2]}, 0.0, "image of the third unit vector");
}

TEST(FastICA, IterationCountsAtTheEdges) {
  const TArray2D records = MixedRecords();
  EFastICA first;
  first.StartVectors = kStartVectors;
  first.Tolerance = 1e-12;
  first.MaxIterations = 200;
  first.Prepare(records, 4);
  first.Calculate(1);

  // Started on a converged direction, the first step meets the rule.
  EFastICA again;
  again.StartVectors = {first.Vectors[0]};
  again.Prepare(records, 4);
  again.Calculate(1);
  EXPECT_EQ(again.IterationCount, 0);
  EXPECT_EQ(again.Log[0][2], 0.0);

  // A rule that is never met runs MaxIterations steps.
  EFastICA never;
  never.StartVectors = kStartVectors;
  never.Tolerance = 0.0;
  never.MaxIterations = 7;
  never.Prepare(records, 4);
  double before = 0, after = 0;
  TArray1D w;
  never.OneUnit(before, after, w);
  EXPECT_EQ(never.IterationCount, 7);
  never.Calculate(2);
  EXPECT_EQ(never.Log[0][2], 7.0);
  EXPECT_EQ(never.Log[1][2], 7.0);

  // No step at all.
  never.MaxIterations = 0;
  never.Calculate(1);
  EXPECT_EQ(never.Log[0][2], 0.0);
  ExpectRowsNear(never.Vectors, {kStartVectors[0]}, 0.0, "unchanged start vector");
}

// Whitened records with a chosen covariance: four records on the orthogonal
// patterns p1, p2, p3, each of mean square 1, so C[0][1] = c01, C[1][2] = c12
// and the diagonal is Scale^2 in the first dimension, 1 elsewhere.
TArray2D Covariance(double scale, double c01, double c12) {
  const double p1[4] = {1, 1, -1, -1}, p2[4] = {1, -1, 1, -1}, p3[4] = {1, -1, -1, 1};
  TArray2D rows;
  for (int r = 0; r < 4; ++r) {
    // y = c01 x + sqrt(1 - c01^2) p2 and z = c12 p2' + ..., built so that each
    // pair has exactly the wanted products.
    const double x = p1[r];
    const double y = c01 * p1[r] + std::sqrt(1 - c01 * c01) * p2[r];
    const double a = c12 / std::sqrt(1 - c01 * c01);
    const double z = a * p2[r] + std::sqrt(1 - a * a) * p3[r];
    rows.push_back({scale * x, y, z});
  }
  return rows;
}

TEST(FastICA, WhitenessTest) {
  struct Case {
    double scale, c01, c12;
    bool white;
  };
  const Case cases[] = {
      {1.0, 0.0, 0.0, true},
      {std::sqrt(1.0009), 0.0, 0.0, true},    // diagonal 1.0009
      {std::sqrt(1.0011), 0.0, 0.0, false},   // diagonal 1.0011
      {std::sqrt(0.9989), 0.0, 0.0, false},   // diagonal 0.9989
      {1.0, 0.019, 0.0, true},                // 0.019 / 2
      {1.0, 0.021, 0.0, false},               // 0.021 / 2
      {1.0, 0.0, 0.039, true},                // 0.039 / 4
      {1.0, 0.0, 0.041, false},               // 0.041 / 4
      {1.0, -0.9, 0.0, true},                 // strongly negative: never fails
      {1.0, 0.0, -0.95, true},
  };
  for (const Case& c : cases) {
    EFastICA ica;
    ica.WhiteData = Covariance(c.scale, c.c01, c.c12);
    EXPECT_EQ(ica.IsWhite(), c.white) << c.scale << " " << c.c01 << " " << c.c12;
  }
  EFastICA empty;
  EXPECT_FALSE(empty.IsWhite());
}

TEST(FastICA, CountsTheDataCannotGiveAreRefused) {
  const TArray2D records = MixedRecords(6);
  EFastICA ica;
  const std::string p = "Projection pursuit: ";
  ExpectThrowsWith([&] { ica.Prepare(records, 0); }, p + "keep at least one dimension.");
  ExpectThrowsWith([&] { ica.Prepare(records, 5); }, p + "5 dimensions cannot be kept from 4 fields.");
  ExpectThrowsWith([&] { ica.Prepare(TArray2D(records.begin(), records.begin() + 3), 4); },
                   p + "4 dimensions cannot be kept from 3 records.");
  ExpectThrowsWith([&] { ica.Calculate(1); }, p + "the data have not been prepared.");
  EXPECT_TRUE(ica.WhiteData.empty());

  ica.Prepare(records, 2);
  ExpectThrowsWith([&] { ica.Calculate(3); }, p + "3 vectors cannot be found in 2 kept dimensions.");
  ExpectThrowsWith([&] { ica.Calculate(0); }, p + "find at least one vector.");
  ica.StartVectors = {{1, 0, 0}};
  ExpectThrowsWith([&] { ica.Calculate(1); }, p + "start vector 1 is not a nonzero vector of 2 components.");
  ica.StartVectors = {{1, 0}, {0, 0}};
  ExpectThrowsWith([&] { ica.Calculate(2); }, p + "start vector 2 is not a nonzero vector of 2 components.");
  ica.StartVectors.clear();
  ica.ContrastKind = 2;
  ExpectThrowsWith([&] { ica.Calculate(1); }, p + "there is no contrast kind 2.");
}

TEST(FastICA, AKeptDimensionWithoutVarianceIsRefusedBeforeWhitening) {
  // The third field is the sum of the first two: only two dimensions vary.
  TArray2D records = MixedRecords(50);
  for (TArray1D& r : records) r = {r[0], r[1], r[0] + r[1]};
  EFastICA ica;
  ica.Prepare(records, 2);
  const TArray2D white = ica.WhiteData;
  ExpectThrowsWith([&] { ica.Prepare(records, 3); },
                   "Projection pursuit: kept dimension 3 has no variance; keep fewer dimensions.");
  EXPECT_EQ(ica.WhiteData, white);  // the earlier preparation stands
  EXPECT_EQ(ica.PcaComponents.size(), 2u);

  TArray2D constant(10, TArray1D{1.0, 2.0});
  ExpectThrowsWith([&] { ica.Prepare(constant, 1); },
                   "Projection pursuit: kept dimension 1 has no variance; keep fewer dimensions.");
  // Whiten itself checks before it divides.
  EFastICA manual;
  manual.PcaComponents = {{1, 0}, {0, 1}};
  manual.WhiteData = {{1, 5}, {-1, 5}};
  ExpectThrowsWith([&] { manual.Whiten(); },
                   "Projection pursuit: kept dimension 2 has no variance; keep fewer dimensions.");
  EXPECT_EQ(manual.WhiteData, (TArray2D{{1, 5}, {-1, 5}}));
}

TEST(FastICA, AFieldWithGapsIsCentredByThePresentValues) {
  TArray2D records = MixedRecords(40);
  records[3][1] = MissingValue();
  records[10][1] = MissingValue();
  records[20][3] = MissingValue();
  double sum = 0;
  for (std::size_t r = 0; r < records.size(); ++r)
    if (r != 3 && r != 10) sum += records[r][1];
  SetRandSeed(11);
  EFastICA ica;
  ica.Prepare(records, 3);
  ASSERT_EQ(ica.PcaMean.size(), 4u);
  EXPECT_DOUBLE_EQ(ica.PcaMean[1], sum / 38);
  for (const TArray1D& row : ica.WhiteData)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  // A record with a gap is projected over the fields it has.
  for (std::size_t r : {3u, 20u, 21u}) {
    TArray1D centred;
    VecSub(records[r], ica.PcaMean, centred);
    for (std::size_t k = 0; k < 3; ++k) {
      const double expected =
          (VecDot(centred, ica.PcaComponents[k]) - ica.Means[k]) / std::sqrt(ica.SumSquares[k] / 40.0);
      EXPECT_NEAR(ica.WhiteData[r][k], expected, 1e-12) << r << " " << k;
    }
  }
  ica.Calculate(3);
  for (const TArray1D& d : ica.Directions)
    for (double v : d) EXPECT_TRUE(std::isfinite(v));
}

TEST(FastICA, SampleSizes) {
  struct Case {
    int records, percent, size;
  };
  const Case cases[] = {{300, 100, 300}, {300, 10, 30}, {5, 50, 2}, {7, 50, 4}, {10, 1, 1}, {10, 0, 1}};
  for (const Case& c : cases) {
    EFastICA ica;
    ica.WhiteData.assign(static_cast<std::size_t>(c.records), TArray1D{0.0});
    ica.SamplePercent = c.percent;
    EXPECT_EQ(ica.SampleSize(), c.size) << c.records << " " << c.percent;
  }
}

TEST(FastICA, TheFullStepUsesEveryRecordWhileTheContrastSamples) {
  EFastICA ica;
  ica.Prepare(MixedRecords(), 4);
  const TArray1D w0 = kStartVectors[0];
  SetRandSeed(1);
  TArray1D a = w0;
  ica.FixedPointStep(a);
  EXPECT_EQ(RandSeed(), 1u);  // no draw
  SetRandSeed(2);
  TArray1D b = w0;
  ica.FixedPointStep(b);
  EXPECT_EQ(a, b);
  SetRandSeed(1);
  const double c1 = ica.Contrast(w0);
  SetRandSeed(2);
  const double c2 = ica.Contrast(w0);
  EXPECT_NE(c1, c2);
  EXPECT_NE(RandSeed(), 2u);

  // Sampled steps draw: a run is what its steps and contrasts, replayed from
  // the same draws, give (the step itself: ASampledStepPairsEachRecordsGWithItsOwnValues).
  ica.SamplePercent = 20;
  ica.StartVectors = kStartVectors;
  ica.Calculate(3);
  ExpectLogOfTheRun(ica, "sampled");
  // A sample of 0 records uses one.
  ica.SamplePercent = 0;
  EXPECT_TRUE(std::isfinite(ica.Contrast(w0)));
  TArray1D s = w0;
  ica.FixedPointStep(s);
  EXPECT_NEAR(SqrNorm(s), 1.0, 1e-12);
}

// The bits of a number, so that equal means the same double.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(FastICA, SumsOverManyRecordsAreThePlainRecordOrderSumsBitForBit) {
  // Enough records for several threads and blocks; a few gaps in one field.
  TArray2D records = MixedRecords(5003);
  for (std::size_t r = 700; r < records.size(); r += 997) records[r][2] = MissingValue();
  const std::size_t n = records.size();
  for (const int kept : {3, 4}) {
    SCOPED_TRACE(kept);
    EFastICA ica;
    ica.Prepare(records, kept);
    const auto dims = static_cast<std::size_t>(kept);
    // Whitening: each record's coordinates one record at a time, then each
    // sum over the records in record order.
    TArray2D y(n, TArray1D(dims));
    TArray1D centred;
    for (std::size_t r = 0; r < n; ++r) {
      VecSub(records[r], ica.PcaMean, centred);
      for (std::size_t k = 0; k < dims; ++k)
        y[r][k] = VecDot(centred, ica.PcaComponents[k]) / std::sqrt(SqrNorm(ica.PcaComponents[k]));
    }
    for (std::size_t k = 0; k < dims; ++k) {
      double s = 0.0;
      for (std::size_t r = 0; r < n; ++r) s += y[r][k];
      const double mean = s / static_cast<double>(n);
      double ss = 0.0;
      for (std::size_t r = 0; r < n; ++r) ss += (y[r][k] - mean) * (y[r][k] - mean);
      ASSERT_EQ(Bits(ica.Means[k]), Bits(mean)) << k;
      ASSERT_EQ(Bits(ica.SumSquares[k]), Bits(ss)) << k;
      const double scale = std::sqrt(ss / static_cast<double>(n));
      for (std::size_t r = 0; r < n; ++r) ASSERT_EQ(Bits(ica.WhiteData[r][k]), Bits((y[r][k] - mean) / scale)) << r;
    }

    // A full fixed-point step (contrast -exp(-u²/2)): every sum in record order.
    ica.ContrastKind = 1;
    TArray1D w = kStartVectors[0];
    w.resize(dims, 0.25);
    TArray1D next(dims, 0.0);
    double beta = 0.0;
    {
      TArray1D sums(dims, 0.0);
      for (std::size_t r = 0; r < n; ++r) {
        double u = 0.0;
        for (std::size_t k = 0; k < dims; ++k) u += w[k] * ica.WhiteData[r][k];
        const double e = std::exp(-u * u / 2.0);
        beta += e * (1.0 - u * u);
        for (std::size_t k = 0; k < dims; ++k) sums[k] += u * e * ica.WhiteData[r][k];
      }
      beta /= static_cast<double>(n);
      for (std::size_t k = 0; k < dims; ++k) next[k] = sums[k] / static_cast<double>(n) - beta * w[k];
      const double norm = std::sqrt(SqrNorm(next));
      for (double& v : next) v /= norm;
    }
    TArray1D stepped = w;
    ica.FixedPointStep(stepped);
    for (std::size_t k = 0; k < dims; ++k) ASSERT_EQ(Bits(stepped[k]), Bits(next[k])) << k;

    // The contrast of a search (from the columns of all records) and on its
    // own (record by record) draw the same records and give the same bits,
    // with a gap in the whitened data too.
    for (const bool gap : {false, true}) {
      if (gap) ica.WhiteData[17][1] = MissingValue();
      ica.StartVectors = {w};
      ica.MaxIterations = 0;
      SetRandSeed(31);
      ica.Calculate(1);
      SetRandSeed(31);
      ASSERT_EQ(Bits(ica.Log[0][0]), Bits(ica.Contrast(w))) << gap;
    }
  }
}

TEST(FastICA, OrthogonalizeAndAddVector) {
  EProjectionPursuit pp;
  TArray1D w = {1, 2, 3};
  pp.Orthogonalize(w);
  EXPECT_EQ(w, (TArray1D{1, 2, 3}));
  pp.AddVector({1, 0, 0});
  pp.AddVector({0, 0.6, 0.8});
  pp.Orthogonalize(w);
  // c = (1, 3.6): w - 1 (1,0,0) - 3.6 (0,0.6,0.8)
  EXPECT_NEAR(w[0], 0.0, 1e-15);
  EXPECT_NEAR(w[1], 2 - 3.6 * 0.6, 1e-15);
  EXPECT_NEAR(w[2], 3 - 3.6 * 0.8, 1e-15);
  EXPECT_EQ(pp.Vectors.size(), 2u);
}

TEST(FastICA, ViewsOfFewerThanThreeDirectionsStayDrawable) {
  const TArray2D records = MixedRecords(60);
  MapSceneFixture fx(records);
  TData& data = fx.Data;
  for (int found : {1, 2}) {
    SetRandSeed(3);
    auto ica = std::make_shared<EFastICA>();
    ica->Prepare(records, 3);  // fewer kept dimensions than fields
    ica->Calculate(found);
    data.PursuitResults.push_back(ica);
    data.PursuitResults.push_back(ica);  // the same result may be added twice
  }
  ASSERT_EQ(data.PursuitResults.size(), 4u);
  for (std::int32_t i = 0; i < 4; ++i) {
    const EProjectionPursuit& pp = *data.PursuitResults[static_cast<std::size_t>(i)];
    fx.Map->ViewType = kViewPursuit;
    fx.Map->PPIndex = i;
    fx.Map->Axes = {0, 1, 2};
    fx.Map->UpdatePoints();
    ASSERT_EQ(fx.Map->ViewType, kViewPursuit);
    const TVisPoint& p = *fx.Layer(0).Points;
    ASSERT_EQ(p.Points.size(), records.size()) << i;
    TArray2D want;
    ComponentPoints(records, 0, 1, 2, pp.Directions, pp.ViewCentre(), want);
    for (std::size_t r = 0; r < records.size(); ++r) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(p.Points[r][k]));
        EXPECT_NEAR(p.Points[r][k], want[r][k], 1e-12);
      }
      EXPECT_EQ(p.Points[r][2], 0.0);  // no third direction
      if (i < 2) {
        EXPECT_EQ(p.Points[r][1], 0.0);
      }
    }
  }
  // The view centre is the records' mean in the data space (the kept
  // dimensions are centred), whatever the number of kept dimensions.
  const TArray1D centre = data.PursuitResults[0]->ViewCentre();
  ASSERT_EQ(centre.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    double s = 0;
    for (const TArray1D& r : records) s += r[j];
    EXPECT_NEAR(centre[j], s / 60, 1e-12);
  }
  // A result added before any run has no direction: the map falls back to
  // data coordinates.
  data.PursuitResults.push_back(std::make_shared<EFastICA>());
  fx.Map->PPIndex = 4;
  fx.Map->UpdatePoints();
  EXPECT_EQ(fx.Layer(0).Points->Points.size(), records.size());
}

}  // namespace
}  // namespace tessavo
