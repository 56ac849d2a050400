/*
 * Checks PrincipalComponents, which gives unit-length component rows, one per field, and the
 * weighted mean of the fields. The requested number of rows are fitted directions, and in the
 * cases here the remaining rows are axis vectors. Complete records give eigenvectors of the
 * covariance. Records with gaps go through an iteration whose stop tolerance is the global
 * NumericAccuracy and whose starts come from the shared random generator, so tests set both first.
 * The same data feeds ExplainedVariance and ComponentsForVariance, which leave residuals in the
 * rows, and ComponentCoordinates, which projects points on chosen component rows. An optional
 * ComponentPrompt asks for the count and reports progress.
 */
#include "core/numerics/pca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/numerics/random.h"
#include "core/numerics/vectors.h"
#include "../formula_data.h"

// Reference values come from tests/core/reference/pca_reference.py.

namespace tessavo {
namespace {

// The missing-value marker, kept short so that tables with gaps read compactly.
const double M = MissingValue();

// Sets NumericAccuracy for one test and restores it afterwards.
class Accuracy {
public:
  // The previous tolerance is restored on destruction, so a failed assertion that ends a test
  // early cannot carry a changed tolerance into later tests.
  explicit Accuracy(double v) : saved_(NumericAccuracy) { NumericAccuracy = v; }
  ~Accuracy() { NumericAccuracy = saved_; }

private:
  double saved_;
};

// Sizes must match exactly, a missing expected value needs a missing result, and other values must
// lie within tol; a tol of 0 asks for equality.
void ExpectRowsNear(const TArray2D& got, const TArray2D& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
    for (std::size_t j = 0; j < want[i].size(); ++j) {
      if (IsMissing(want[i][j])) {
        EXPECT_TRUE(IsMissing(got[i][j])) << i << "," << j;
      } else {
        EXPECT_NEAR(got[i][j], want[i][j], tol) << i << "," << j;
      }
    }
  }
}

// Forty records of four fields with no gaps.
const TArray2D kComplete = {
    {-0.510365, -0.342434, 6.31906, 13.018645},   {4.65323, -3.328796, 2.771139, 9.17446},
    {-2.75752, 4.298511, 4.811957, 13.238838},    {-2.5356, -1.811849, 4.27855, 14.971994},
    {-0.406459, 4.18327, 0.076461, 12.642634},    {0.154084, 0.759771, 3.767047, 14.306911},
    {6.357638, -1.864324, -8.194986, 3.43798},    {-3.11087, 6.272123, 8.394066, 15.685581},
    {4.524509, -5.441796, -0.90038, 9.104605},    {5.83535, 1.023767, -1.984616, 8.465622},
    {-7.020739, -1.11835, 11.290066, 20.390506},  {3.777401, -8.882622, 3.241377, 8.323987},
    {5.403317, -10.087324, 13.562719, 13.362901}, {7.612587, -3.746677, 2.303493, 6.607884},
    {3.955115, 5.319727, -16.535862, 5.412708},   {6.06293, -4.851578, 0.408191, 8.369176},
    {5.641816, -6.726922, 1.718933, 6.738562},    {5.186388, -0.868964, 3.954202, 8.806745},
    {6.434578, -2.111742, 2.262191, 10.454833},   {-1.114261, 4.47639, 9.464869, 16.333061},
    {-0.410997, 3.990472, 0.185584, 10.524665},   {-1.638893, 0.4667, 4.038702, 13.342618},
    {4.060533, -0.585351, -0.452301, 8.215787},   {-2.603984, 4.844449, 10.43404, 17.92785},
    {7.353329, -3.157292, 2.234588, 6.104356},    {-0.738006, 1.825795, 4.196885, 14.805955},
    {1.971145, -3.935097, 2.765514, 11.250946},   {7.582043, -1.600753, 0.463928, 6.408979},
    {-3.65306, 2.729101, 6.311177, 15.3132},      {5.750817, -0.512927, 1.049221, 8.312078},
    {11.634874, -6.949788, -6.174502, -0.065076}, {3.561442, -2.700022, -10.9659, 6.571981},
    {-0.441683, 0.675835, 2.597947, 14.108446},   {0.018929, -0.815647, 5.360701, 13.407415},
    {-3.570606, 7.039613, 10.315489, 16.001403},  {0.513604, 2.000938, 7.460104, 13.132362},
    {2.625405, 0.859418, 1.677533, 8.785117},     {1.846398, -0.752485, 0.291454, 12.490307},
    {5.759977, -3.681574, 3.76519, 7.743133},     {8.930502, -12.21361, -8.665226, 5.12449}};
// One positive weight per record of kComplete.
const TArray1D kCompleteWeights = {0.897, 0.334, 2.384, 1.252, 2.084, 1.214, 1.695, 2.866, 0.676, 0.714,
                                   1.497, 1.304, 2.7,   1.045, 2.435, 0.748, 2.797, 1.51,  0.374, 1.756,
                                   1.114, 0.584, 2.266, 2.097, 2.284, 2.614, 0.417, 0.901, 1.683, 2.521,
                                   2.813, 1.321, 1.013, 1.51,  1.088, 1.498, 1.146, 2.453, 2.333, 1.527};

TEST(PrincipalComponents, MatchEigenvectorsOfTheCovariance) {
  struct Case {
    TArray1D weights;
    TArray2D components;
    TArray1D mean;
  };
  // An empty weight list gives the unweighted result.
  const Case cases[] = {
      {{},
       {{0.4584160479867789, -0.3181819541223273, -0.6513840083863377, -0.5141146220811343},
        {0.314171549019647, -0.7234658937088996, 0.61281020204665, -0.04854888973110133},
        {0.5346383156325083, 0.6079880919459587, 0.41043700645450876, -0.41958767289114723},
        {0.6366418429481473, 0.0755501473379967, -0.1780561529932418, 0.7465087711648413}},
       {2.4173724500000002, -0.9330510999999998, 2.197465125, 10.708841125}},
      {kCompleteWeights,
       {{0.4402194909256882, -0.2910746144221935, -0.6691996384914489, -0.5231196923181279},
        {0.3339087369012478, -0.7250651836796189, 0.5970656455211805, -0.07936025311848116},
        {0.4913242006795173, 0.616021390794061, 0.41255938115945184, -0.45706994314668503},
        {0.6732846983682123, 0.10036779532679746, -0.15962210310173186, 0.7149369236553973}},
       {2.4685592618451118, -0.7854756764673443, 2.18276079122351, 10.59744334592295}},
  };
  // Complete records give the exact components whatever the stop tolerance.
  for (double tolerance : {0.0, 1e-5, 1e-2}) {
    Accuracy accuracy(tolerance);
    for (const Case& c : cases) {
      // The seed is set each time because even complete records draw random starts from the shared
      // generator, as a later test shows.
      SetRandSeed(1);
      TArray2D comps;
      TArray1D mean;
      EXPECT_EQ(PrincipalComponents(kComplete, comps, mean, 4, c.weights), 4);
      ExpectRowsNear(comps, c.components, 1e-9);
      ExpectRowsNear({mean}, {c.mean}, 1e-12);
      // Each component comes out normalised to length 1 within rounding.
      for (const TArray1D& row : comps) EXPECT_NEAR(SqrNorm(row), 1.0, 1e-14);
    }
  }
}

// More records than one block of the covariance pass, so that the blocks are
// summed over threads; a near-null direction last.
TEST(PrincipalComponents, ManyCompleteRecordsGiveTheExactEigenvectors) {
  TArray2D data;
  TArray1D weights;
  for (long long r = 0; r < 30000; ++r) {
    const auto [u, v, z] = MakeFormulaRecord(r);
    // There are five fields: three linear mixes, the product u * v, and 2 - z. The weights cycle
    // through 0.5 to 2.5.
    data.push_back({3.0 * u, 1.5 * u + v, 0.5 * u - 0.8 * v + 0.3 * z, u * v, 2.0 - z});
    weights.push_back(static_cast<double>(r % 5 + 1) * 0.5);
  }
  SetRandSeed(1);
  TArray2D comps;
  TArray1D mean;
  EXPECT_EQ(PrincipalComponents(data, comps, mean, 5, weights), 5);
  ExpectRowsNear(comps,
                 {{0.8747468763402878, 0.46911054778138633, 0.12140473800205052, 0.0017034589591149495,
                   -0.003344265447772417},
                  {0.22035088030580807, -0.594247494912258, 0.6993866840264338, 0.0015765668755212188,
                   -0.33041063085554245},
                  {0.17234815391302, -0.33878978584945574, 0.09260821807155185, 0.0020409261696233798,
                   0.920291881640187},
                  {0.0021892536166322257, -0.0008292092514572474, 0.0014984515607872682, -0.9999952236310093,
                   0.0013516429660113843},
                  {0.39566995449836834, -0.5585928769388762, -0.6982410961735884, 0, -0.20947232885207978}},
                 1e-9);
}

// The exact answer draws the same random starts as the iteration would, so
// whatever draws next from the shared generator sees the same numbers.
TEST(PrincipalComponents, TheSharedGeneratorAdvancesAsWithRandomStarts) {
  SetRandSeed(31);
  TArray1D b;
  // Two unit vectors of length 4, one per requested component, are what the run below is expected
  // to draw before the next Random call.
  RandomUnitVector(4, b);
  RandomUnitVector(4, b);
  const int next = Random(1000000);
  SetRandSeed(31);
  TArray2D comps;
  TArray1D mean;
  PrincipalComponents(kComplete, comps, mean, 2, {});
  EXPECT_EQ(Random(1000000), next);
}

// Twelve records of three fields with one gap in each field, so no field is complete.
const TArray2D kGaps = {{2.0, 1.0, -0.5},  {1.5, M, 0.25},    {-1.0, -0.75, 0.5}, {0.5, 0.4, M},
                        {3.0, 2.2, -1.0},  {-2.0, -1.5, 1.25}, {M, 0.1, 0.0},      {1.0, 0.6, -0.4},
                        {-0.5, -0.2, 0.3}, {2.5, 1.9, -0.6},   {-1.5, -1.1, 0.9},  {0.0, 0.3, 0.1}};
// One weight per record of kGaps.
const TArray1D kGapWeights = {1.0, 2.0, 0.5, 1.5, 1.0, 1.0, 3.0, 0.25, 1.0, 2.0, 1.0, 0.5};

TEST(PrincipalComponents, GapsAndWeightsFollowTheMethod) {
  Accuracy accuracy(1e-5);
  SetRandSeed(4242);
  TArray2D comps;
  TArray1D mean;
  const TArray2D before = kGaps;
  // Two components are requested, and the third row comes back as the axis vector {0, 0, 1}.
  EXPECT_EQ(PrincipalComponents(kGaps, comps, mean, 2, kGapWeights), 2);
  ExpectRowsNear(comps,
                 {{0.7866072016480832, 0.5439061115450775, -0.2922588786320876},
                  {0.7937125976362508, -0.19136250765127444, 0.5774086101011405},
                  {0, 0, 1}},
                 1e-12);
  ASSERT_EQ(mean.size(), 3u);
  for (double m : mean) EXPECT_TRUE(IsMissing(m));  // every field has a gap somewhere
  ExpectRowsNear(kGaps, before, 0);                 // the data is not changed

  // Started from the complete records' components, the iteration ends where
  // a random start ends, within the stop tolerance; both lie as close to the
  // fully converged components.
  const TArray2D randomStart = {{0.7866071130812018, 0.5439066521022446, -0.29225811100632454},
                                {0.7937248188645393, -0.19137871442368223, 0.5773864386907549},
                                {0, 0, 1}};
  const TArray2D converged = {{0.7866056082625194, 0.5439158300124971, -0.2922450802182447},
                              {0.7939317851086793, -0.1916540833957251, 0.5770104270391396},
                              {0, 0, 1}};
  ExpectRowsNear(comps, randomStart, 1e-4);
  ExpectRowsNear(comps, converged, 1e-3);
  ExpectRowsNear(randomStart, converged, 1e-3);
}

// Many records, so that the per-record and per-field loops are split over
// threads; the result must equal the plain serial method.
TEST(PrincipalComponents, ManyRecordsFollowTheMethod) {
  Accuracy accuracy(1e-5);
  TArray2D data;
  TArray1D weights;
  // A value is missing wherever r * 31 + j * 17 is a multiple of 101, which is one record in 101
  // for each field.
  for (long long r = 0; r < 40000; ++r) {
    const auto [u, v, z] = MakeFormulaRecord(r);
    TArray1D row = {3.0 * u, 1.5 * u + v, 0.5 * u - 0.8 * v + 0.3 * z};
    for (long long j = 0; j < 3; ++j)
      if ((r * 31 + j * 17) % 101 == 0) SetMissing(row[static_cast<std::size_t>(j)]);
    data.push_back(row);
    weights.push_back(static_cast<double>(r % 7 + 1) * 0.25);
  }
  SetRandSeed(2026);
  TArray2D comps;
  TArray1D mean;
  EXPECT_EQ(PrincipalComponents(data, comps, mean, 2, weights), 2);
  // The tolerance is 1e-12 against the serial method's results, so splitting the loops over
  // threads must not move the result beyond rounding.
  ExpectRowsNear(comps,
                 {{0.8758696549456189, 0.4671099402399604, 0.12108117638370973},
                  {0.2512949057343992, -0.6603155932000032, 0.7076963951645275},
                  {0, 0, 1}},
                 1e-12);
  // Within the stop tolerance of the result from a random start.
  ExpectRowsNear(comps,
                 {{0.8758750700441577, 0.4670959972315523, 0.12109579284766053},
                  {0.25127657231687145, -0.66032580572621, 0.707693376044114},
                  {0, 0, 1}},
                 1e-4);
}

TEST(PrincipalComponents, CountsAndWeightsEdgeCases) {
  const TArray2D data = {{1, 2, 3}, {2, 1, 0}, {0, 0, 1}, {4, 3, 3}};
  TArray2D ref, comps;
  TArray1D refMean, mean;
  SetRandSeed(5);
  // Seven components are asked of three fields, so the count is cut to three, which is also what
  // the call returns. The mean is the plain column average, for example (1 + 2 + 0 + 4) / 4 = 1.75
  // for the first field.
  EXPECT_EQ(PrincipalComponents(data, ref, refMean, 7, {}), 3);  // reduced to the field count
  EXPECT_EQ(refMean, (TArray1D{1.75, 1.5, 1.75}));

  // Weights of the wrong length or with zero total give the unweighted result.
  for (const TArray1D& w : {TArray1D{1, 2}, TArray1D{0, 0, 0, 0}, TArray1D{1, -1, 2, -2}}) {
    // The weights {1, -1, 2, -2} also total zero.
    SetRandSeed(5);
    EXPECT_EQ(PrincipalComponents(data, comps, mean, 3, w), 3);
    EXPECT_EQ(comps, ref);
    EXPECT_EQ(mean, refMean);
  }

  for (int count : {0, -5}) {  // no components: axis vectors, the mean still computed
    EXPECT_EQ(PrincipalComponents(data, comps, mean, count, {}), 0);
    EXPECT_EQ(comps, (TArray2D{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(mean, refMean);
  }

  // Empty data gives no components, no rows and no mean.
  EXPECT_EQ(PrincipalComponents({}, comps, mean, 3, {}), 0);
  EXPECT_TRUE(comps.empty());
  EXPECT_TRUE(mean.empty());
}

TEST(PrincipalComponents, ExactlyCentredDataIteratesToTheTolerance) {
  // Centred data keeps the fitted offset at exactly zero; the iteration must
  // still run until the direction has settled.
  Accuracy accuracy(0);
  // The mean is already zero. Along (1, 1) the points lie at ±3√2 and 0, so that direction holds
  // the most variance and comes first for every seed, with (1, -1) second.
  const TArray2D data = {{3, 3}, {-3, -3}, {1, -1}, {-1, 1}};
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SetRandSeed(seed);
    TArray2D comps;
    TArray1D mean;
    PrincipalComponents(data, comps, mean, 2, {});
    const double h = std::sqrt(0.5);
    ExpectRowsNear(comps, {{h, h}, {h, -h}}, 1e-9);
    EXPECT_EQ(mean, (TArray1D{0, 0}));
  }
}

TEST(FirstComponent, OneStepAndTheStepCap) {
  const TArray2D data = {{0, 0}, {1, 1}, {2, 2}};
  TArray1D b = {1, 0}, a = {0, 0};
  ComponentStep(data, b, a, {});
  EXPECT_EQ(b, (TArray1D{1, 1}));  // t = 0, 1, 2: Stt 5, St 3, Sw 3, D 6
  EXPECT_EQ(a, (TArray1D{0, 0}));
  TArray1D c = {0, 0}, o = {1, 1};
  ComponentStep({{1, 1}, {1, 1}}, c = {1, 0}, o, {});  // all positions equal: kept
  EXPECT_EQ(c, (TArray1D{1, 0}));

  Accuracy accuracy(-1);  // never met: only the cap ends the loop
  SetRandSeed(9);
  b = {-0.6, 0.8};
  a = {0, 0};
  // b has two entries against four fields and comes back with four, at unit length, with its first
  // entry non-negative. It matches the first unweighted component of kComplete.
  FirstComponent(kComplete, b, a, {});
  EXPECT_EQ(b.size(), 4u);
  EXPECT_NEAR(SqrNorm(b), 1.0, 1e-14);
  EXPECT_GE(b[0], 0);
  EXPECT_NEAR(b[0], 0.4584160479867789, 1e-9);
}

// Records each call the prompt receives: the field count it was asked about, the running and hide
// calls, the event pumps and the progress percentages.
class FakePrompt : public ComponentPrompt {
public:
  bool confirm = true;
  std::vector<int> limits;  // CurrentLimit answers in turn; the last one repeats
  int asked = -1, shown = 0, hidden = 0, events = 0;
  std::vector<int> progress;

  bool AskCount(int fieldCount) override {
    asked = fieldCount;
    return confirm;
  }
  void ShowRunning() override { ++shown; }
  void SetProgress(int percent) override { progress.push_back(percent); }
  int CurrentLimit() override {
    // Past the end of limits the last answer repeats, so limits must not be empty when
    // CurrentLimit is called.
    const int v = limits[std::min(next_, limits.size() - 1)];
    ++next_;
    return v;
  }
  void ProcessEvents() override { ++events; }
  void Hide() override { ++hidden; }

private:
  std::size_t next_ = 0;
};

TEST(PrincipalComponents, AsksTheCountThroughThePrompt) {
  const TArray2D data = {{1, 2, 3}, {2, 1, 0}, {0, 0, 1}, {4, 3, 3}};
  TArray2D comps;
  TArray1D mean;

  FakePrompt closed;
  closed.confirm = false;
  // A declined count abandons the run before it starts. Nothing is shown and the components are
  // all zeros, but the mean is still computed.
  EXPECT_EQ(PrincipalComponents(data, comps, mean, kAskComponentCount, {}, &closed), kComponentsAbandoned);
  EXPECT_EQ(closed.asked, 3);
  EXPECT_EQ(closed.shown, 0);
  EXPECT_EQ(comps, TArray2D(3, TArray1D(3, 0.0)));
  EXPECT_EQ(mean, (TArray1D{1.75, 1.5, 1.75}));

  FakePrompt two;
  two.limits = {2};
  SetRandSeed(3);
  EXPECT_EQ(PrincipalComponents(data, comps, mean, kAskComponentCount, {}, &two), 2);
  EXPECT_EQ(two.shown, 1);
  EXPECT_EQ(two.hidden, 1);
  EXPECT_EQ(two.events, 3);
  // Progress goes 0, 50 and 100 for two components, with one event pump per report.
  EXPECT_EQ(two.progress, (std::vector<int>{0, 50, 100}));
  TArray2D fixed;
  TArray1D fixedMean;
  SetRandSeed(3);
  PrincipalComponents(data, fixed, fixedMean, 2, {});
  // Asking for 2 through the prompt gives the same result as passing 2 with the same seed.
  EXPECT_EQ(comps, fixed);
  EXPECT_EQ(comps[2], (TArray1D{0, 0, 1}));

  // The limit is read afresh before every component; the last value is returned.
  FakePrompt changing;
  changing.limits = {3, 1, 1, 2};
  EXPECT_EQ(PrincipalComponents(data, comps, mean, kAskComponentCount, {}, &changing), 2);
  // Only row 0 is a fitted direction; rows 1 and 2 stay axis vectors, even though 2 is returned.
  EXPECT_EQ(comps[1], (TArray1D{0, 1, 0}));
  EXPECT_EQ(comps[2], (TArray1D{0, 0, 1}));
  EXPECT_NE(comps[0], (TArray1D{1, 0, 0}));
  EXPECT_EQ(changing.progress, (std::vector<int>{0, 100, 100}));

  // Without a prompt of its own the installed one is asked; with none the run
  // is abandoned.
  FakePrompt installed;
  installed.limits = {1};
  SetComponentPrompt(&installed);
  EXPECT_EQ(PrincipalComponents(data, comps, mean, kAskComponentCount, {}), 1);
  EXPECT_EQ(installed.asked, 3);
  EXPECT_EQ(installed.events, 3);
  // A fixed count leaves the installed prompt untouched: there is no new running display and no
  // extra event pump.
  EXPECT_EQ(PrincipalComponents(data, comps, mean, 2, {}), 2);  // a given count asks nothing
  EXPECT_EQ(installed.shown, 1);
  EXPECT_EQ(installed.events, 3);
  SetComponentPrompt(nullptr);
  EXPECT_EQ(PrincipalComponents(data, comps, mean, kAskComponentCount, {}), kComponentsAbandoned);
}

TEST(ExplainedVariance, MatchesTheMethodAndLeavesResiduals) {
  Accuracy accuracy(1e-5);
  TArray2D rows = kGaps;
  SetRandSeed(77);
  // The returned count is 1 for a 0.95 share. The rows are left holding what that one component
  // does not explain, and gaps stay missing.
  EXPECT_EQ(ComponentsForVariance(rows, {}, 0.95), 1);
  ExpectRowsNear(rows,
                 {{0.1375723138549636, -0.21016803387795946, -0.017307096373487263},
                  {0.5513535116676966, M, 0.3751710282859101},
                  {-0.03548170428218078, -0.018616099411102982, -0.12336512354830043},
                  {-0.014532739380293647, 0.11556880656377866, M},
                  {-0.10554545017763184, 0.13605629618966475, -0.030930494042441747},
                  {0.07762011915718237, -0.004135627402521047, 0.19112771969069842},
                  {M, 0.04076711331641528, -0.17296870176934037},
                  {-0.053796261148913116, -0.054798416791275284, -0.23368854985049967},
                  {-0.12386505194476294, 0.12728108638882296, -0.0931569310630152},
                  {-0.07467728733277923, 0.20065757089781777, 0.1613644430899719},
                  {0.0165217165885152, 0.01050091113664764, 0.060660528657596746},
                  {-0.19111314158150158, 0.23769400802834645, -0.07121802350424661}},
                 1e-12);

  rows = kGaps;
  SetRandSeed(78);
  // This is the share of variance, with the given weights, that one component explains, about
  // 0.976. The residuals are again left in rows.
  EXPECT_NEAR(ExplainedVariance(rows, 1, kGapWeights), 0.9759521630774397, 1e-12);
  ExpectRowsNear(rows,
                 {{0.11291272825782195, -0.20020733018968628, -0.06871301664886215},
                  {0.5489100390105194, M, 0.33355364901061063},
                  {-0.0522344002764501, 0.010051004166002575, -0.12189215513043572},
                  {-0.030622169365829843, 0.13776798731631984, M},
                  {-0.13419312089349855, 0.1374376392444323, -0.10539942565977234},
                  {0.059805066935523676, 0.029009653017379344, 0.2149729059017189},
                  {M, 0.07460303488859885, -0.19989807347916547},
                  {-0.07421270552344073, -0.03811673308854879, -0.27070489212181914},
                  {-0.14290109521039046, 0.15161382450668293, -0.10245295701125867},
                  {-0.10451563391635821, 0.20370169436298702, 0.09781954029691875},
                  {-0.0011642325744565252, 0.041107777844029414, 0.07337919376210655},
                  {-0.21217510941947776, 0.25796936340683524, -0.09096137595623041}},
                 1e-12);
}

TEST(ExplainedVariance, EdgeCases) {
  TArray2D rows = kGaps;
  // A count of 0 or less explains nothing, and none of these calls changes rows.
  EXPECT_EQ(ExplainedVariance(rows, 0, {}), 0.0);
  EXPECT_EQ(ExplainedVariance(rows, -2, {}), 0.0);
  EXPECT_EQ(ComponentsForVariance(rows, {}, 0), 0);
  ExpectRowsNear(rows, kGaps, 0);

  // An unreachable share stops at the dimension; so does a count beyond it.
  SetRandSeed(1);
  EXPECT_EQ(ComponentsForVariance(rows, {}, 2.0), 3);
  rows = kComplete;
  SetRandSeed(1);
  // Ten components of four fields reduce to all four, which explain the whole variance.
  EXPECT_NEAR(ExplainedVariance(rows, 10, {}), 1.0, 1e-6);

  TArray2D none;
  EXPECT_EQ(ComponentsForVariance(none, {}, 0.9), 0);
  EXPECT_EQ(ExplainedVariance(none, 2, {}), 0.0);
  TArray2D same = {{1, 2}, {1, 2}, {1, 2}};  // no variance to explain
  EXPECT_EQ(ComponentsForVariance(same, {}, 0.9), 0);
  EXPECT_EQ(same, (TArray2D{{1, 2}, {1, 2}, {1, 2}}));
}

TEST(ComponentCoordinates, PlainAndJoint) {
  const TArray2D comps = {{0.6, 0.8, 0.0, 0.0}, {0.0, 0.6, 0.8, 0.0}, {0.5, 0.5, 0.5, 0.5}};
  const TArray1D mean = {1.0, -1.0, 0.5, 2.0};
  const TArray2D points = {{2.0, 0.5, M, 3.5}, {M, M, M, M}};
  TArray2D coords;
  // With the flag true, each coordinate uses only the point's present fields. Here point minus
  // mean is {1, 1.5, missing, 1.5}. Row 1 gives 0.6 * 1.5 = 0.9, divided by its squared length
  // over those fields, 0.36, which makes 2.5. Row 2 gives 2 / 0.75 = 2.667. A point with every
  // field missing gets missing coordinates.
  ComponentCoordinates(points, coords, mean, comps, 0, 1, 2, true);
  ExpectRowsNear(coords, {{1.8000000000000003, 2.5, 2.6666666666666665}, {M, M, M}}, 1e-14);
  TArray1D one;
  PointComponentCoordinates(points[0], mean, comps, 0, 1, 2, one);
  // PointComponentCoordinates gives the same numbers for a single point.
  EXPECT_EQ(one, coords[0]);

  // With the flag false, the three coordinates are solved together over the present fields. Field
  // 3 gives 0.5 * c2 = 1.5, so c2 = 3. Field 0 gives 0.6 * c0 + 1.5 = 1, so c0 = -0.833. Field 1
  // then gives c1 = 1.111.
  ComponentCoordinates(points, coords, mean, comps, 0, 1, 2, false);
  ExpectRowsNear(coords, {{-0.8333333333333313, 1.111111111111109, 2.999999999999999}, {M, M, M}}, 1e-12);

  // Rows in another order; a row that does not exist gives missing values.
  ComponentCoordinates(points, coords, mean, comps, 2, 0, 1, true);
  ExpectRowsNear({coords[0]}, {{2.6666666666666665, 1.8000000000000003, 2.5}}, 1e-14);
  // Row index 3 lies past the three component rows, so every coordinate is missing, and so does
  // index -1 below.
  ComponentCoordinates(points, coords, mean, comps, 0, 1, 3, true);
  ExpectRowsNear(coords, {{M, M, M}, {M, M, M}}, 0);
  PointComponentCoordinates(points[0], mean, comps, -1, 1, 2, one);
  ExpectRowsNear({one}, {{M, M, M}}, 0);
}

}  // namespace
}  // namespace tessavo
