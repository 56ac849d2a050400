/*
 * Google Test checks of the clustering routines. They cover k-means (plain, weighted, with gaps,
 * from a flat record block, on one and on four threads), single-linkage hierarchical clustering by
 * threshold and by count, and the partitions by class colour, by grid node and by given centres.
 * Fixed data sets are compared with numbers from scipy and scikit-learn. The threaded and block
 * paths must match, bit for bit, plain transcriptions written here (PlainPasses,
 * NaiveSingleLinkage). Several tests change process-wide state (random seed, NumericAccuracy,
 * hardware thread count); the tolerance and thread count are set back afterwards.
 */
#include "core/analysis/clustering.h"
#include "core/numerics/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/grids/grids.h"
#include "core/numerics/random.h"
#include "core/io/table.h"
#include "core/numerics/vectors.h"
#include "../tablefixture.h"

namespace tessavo {
namespace {

// Reference values: tests/core/reference/clustering_reference.py (scipy
// single linkage and fcluster, scikit-learn Lloyd k-means).

// Three groups of ten records in three fields.
const TArray2D kLinkageData = {{0.67, 0.21, -1.05},
    {0.12, -0.43, 1.25},
    {0.31, 1.72, 1.95},
    {-0.94, -0.8, -1.15},
    {-0.26, 1.92, -2.95},
    {-1.49, -0.89, 2.36},
    {2.16, -0.29, -0.09},
    {-1.4, 2.02, 3.17},
    {-0.92, 0.56, -0.88},
    {-0.57, -1.12, -2.43},
    {5.92, 4.92, 3.74},
    {6.69, 3.98, 4.16},
    {4.44, 3.86, 8.64},
    {7.0, 6.54, 5.11},
    {5.58, 6.34, 1.87},
    {6.81, 11.51, 5.61},
    {4.56, 3.02, 7.73},
    {7.55, 5.03, 3.29},
    {4.37, 5.16, 3.99},
    {4.93, 4.14, 9.42},
    {-4.26, -6.0, -7.71},
    {-4.2, -7.24, -7.23},
    {-3.31, -7.56, -2.81},
    {-3.19, -4.57, -8.07},
    {-6.26, -7.4, -6.44},
    {-6.2, -5.26, -4.08},
    {-7.02, -7.85, -4.51},
    {-5.1, -4.29, -0.38},
    {-5.78, -3.7, -3.9},
    {-4.07, -2.85, -5.71}};

// Expected single-linkage results for kLinkageData under one metric: 29 merge heights for 30
// records, the spanning-tree edges, and fcluster labels for 2, 3 and 5 clusters. The labels are
// compared only as groupings.
struct LinkageReference {
  int metric;
  TArray1D heights;  // merge distances, ascending
  std::vector<std::pair<int, int>> mst;  // minimum spanning tree edges (low, high)
  std::vector<std::pair<int, TArray1I>> maxclust;  // fcluster labels by cluster count
};

// One entry per metric constant. Both give the same groupings at 2, 3 and 5 clusters, while their
// heights and trees differ.
const LinkageReference kLinkage[] = {
    {0,
     {0.9268999999999983, 1.5480999999999998, 1.6529000000000005, 1.7716, 1.8777000000000008, 1.9229000000000003, 2.5225999999999997, 2.5989999999999998, 2.642399999999999, 2.6795000000000004, 3.3193999999999995, 3.391700000000001, 4.035799999999999, 4.5024999999999995, 4.505000000000002, 4.893299999999998, 5.1486, 5.6289, 5.667700000000001, 5.9768, 6.570100000000001, 6.9227, 7.565399999999998, 13.2009, 15.254999999999999, 18.203400000000006, 24.987, 26.0013, 32.47880000000001},
     {{0, 6}, {0, 8}, {1, 2}, {1, 5}, {1, 6}, {2, 7}, {2, 18}, {3, 8}, {3, 9}, {4, 8}, {9, 29}, {10, 11}, {10, 13}, {10, 14}, {10, 18}, {11, 16}, {11, 17}, {12, 16}, {12, 19}, {13, 15}, {20, 21}, {20, 23}, {21, 24}, {22, 25}, {24, 26}, {25, 26}, {25, 28}, {27, 28}, {28, 29}},
     {{2, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {3, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {5, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 1, 2, 2, 3, 1, 2, 2, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}}}},
    {1,
     {1.5499999999999985, 1.65, 1.7799999999999994, 1.8699999999999992, 1.9700000000000002, 2.04, 2.1100000000000003, 2.1300000000000003, 2.1599999999999997, 2.1900000000000004, 2.86, 2.95, 3.01, 3.04, 3.1399999999999997, 3.1799999999999997, 3.2299999999999995, 3.4899999999999998, 3.63, 3.82, 3.839999999999999, 3.87, 4.37, 4.790000000000001, 5.629999999999999, 5.66, 6.020000000000001, 8.42, 9.540000000000001},
     {{0, 1}, {0, 6}, {0, 8}, {1, 2}, {1, 5}, {2, 7}, {2, 18}, {3, 8}, {3, 9}, {3, 27}, {4, 9}, {10, 11}, {10, 14}, {10, 17}, {10, 18}, {11, 13}, {12, 16}, {12, 18}, {12, 19}, {13, 15}, {20, 21}, {20, 23}, {21, 22}, {21, 24}, {24, 26}, {25, 26}, {25, 28}, {27, 28}, {28, 29}},
     {{2, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {3, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {5, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 1, 2, 2, 3, 1, 2, 2, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}}}},
};

// Three overlapping groups in the plane, the starting centres and the fixed
// point that scikit-learn's Lloyd iteration reaches from them.
const TArray2D kKMeansData = {{-1.208, 0.49},
    {-0.151, -0.303},
    {0.369, -1.598},
    {1.72, 0.734},
    {-0.162, 0.308},
    {-0.319, -0.753},
    {-0.142, 1.728},
    {0.158, -1.383},
    {-0.156, 0.277},
    {-0.861, -0.162},
    {0.204, 0.266},
    {-0.544, -0.144},
    {-0.275, 1.911},
    {0.683, 0.153},
    {-0.672, 2.502},
    {0.034, 0.744},
    {0.944, 0.374},
    {0.203, 0.232},
    {-0.04, 1.233},
    {0.281, -1.103},
    {5.549, -0.513},
    {3.165, 0.604},
    {4.79, -0.006},
    {2.658, 0.24},
    {2.036, 0.401},
    {3.572, 1.162},
    {4.223, 1.662},
    {2.83, 2.2},
    {5.592, 0.231},
    {2.35, -0.224},
    {1.222, 1.192},
    {2.1, 0.035},
    {1.463, 0.97},
    {2.602, 0.553},
    {3.147, 0.768},
    {2.934, 2.25},
    {3.339, 1.374},
    {2.565, 0.809},
    {2.824, 2.242},
    {3.928, 3.02},
    {0.945, 6.021},
    {0.052, 3.87},
    {2.447, 4.747},
    {0.603, 3.256},
    {-1.6, 5.534},
    {-0.909, 4.822},
    {2.886, 2.874},
    {-0.993, 3.38},
    {-0.364, 4.333},
    {1.145, 1.532},
    {0.656, 4.115},
    {1.186, 4.454},
    {1.231, 4.842},
    {0.889, 3.018},
    {-0.678, 4.444},
    {-0.211, 4.728},
    {0.673, 1.859},
    {-0.416, 3.33},
    {1.012, 4.443},
    {0.211, 4.058}};
// The three starts lie close together near the first group; from them the iteration must still
// reach the centres in kKMeansCentres.
const TArray2D kKMeansInit = {{0.1, 0.2}, {0.3, 0.4}, {0.2, 0.6}};
const TArray2D kKMeansCentres = {{0.1600454545454546, 0.35559090909090907},
    {3.2405000000000004, 1.0207999999999997},
    {0.188277777777778, 4.2165}};
// scikit-learn's cluster number for each record in order, with cluster k meaning
// kKMeansCentres[k].
const TArray1I kKMeansLabels = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 0, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2};

// Partition as a set of sets, for comparing clusterings whose numbering differs.
std::set<std::set<int>> AsSets(const TArray2I& members) {
  // Empty member lists are skipped, so empty clusters do not affect the comparison.
  std::set<std::set<int>> s;
  for (const TArray1I& m : members)
    if (!m.empty()) s.insert(std::set<int>(m.begin(), m.end()));
  return s;
}

// Groups record indices by label and then drops the labels, so fcluster's 1-based numbers compare
// with member lists in any order.
std::set<std::set<int>> LabelSets(const TArray1I& labels) {
  std::map<int, std::set<int>> by;
  for (std::size_t r = 0; r < labels.size(); ++r) by[labels[r]].insert(static_cast<int>(r));
  std::set<std::set<int>> s;
  for (auto& [label, m] : by) s.insert(m);
  return s;
}

// Largest distance over all pairs. The hierarchical routines scale their thresholds by this value:
// 1.01 on entry comes back as 1.01 times it.
double MaxDistance(const TArray2D& data, int metric) {
  double m = 0;
  for (std::size_t i = 0; i < data.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) m = std::max(m, Distance(data[i], data[j], metric));
  return m;
}

// Keeps the texts instead of showing them, so a test can count and compare the messages.
class RecordingMessages : public ClusterMessages {
public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// Records how many links exist at each redraw call.
class RecordingRedraw : public MergeRedraw {
public:
  void Redraw(const TArray2I& links) override { sizes.push_back(links.size()); }
  std::vector<std::size_t> sizes;
};

// Restores the global tolerance after a test that changes it.
struct AccuracyGuard {
  // Taken when the guard is built and restored in the destructor, so a failing ASSERT that leaves
  // the test early still puts the tolerance back.
  double saved = NumericAccuracy;
  ~AccuracyGuard() { NumericAccuracy = saved; }
};

// ---- classes ----

TEST(ClassListTest, ColoursInOrderOfFirstAppearance) {
  // Rows 0..4 carry the fill colours 5, 7, 5, 9, 7. With the row list, rows 3 and 2 give 9 and 5
  // first, rows 40 and -1 are skipped, and row 1 adds 7.
  const TArray2I marks = MarksWithColours({5, 7, 5, 9, 7});
  EXPECT_EQ(ClassList(marks), (TArray1I{5, 7, 9}));
  // Over the records' rows only, in record order; a row without a mark is skipped.
  EXPECT_EQ(ClassList(marks, {3, 2, 40, -1, 3, 1}), (TArray1I{9, 5, 7}));
  EXPECT_TRUE(ClassList({}).empty());
}

// ---- building blocks ----

TEST(NearestCentreTest, FirstOfEqualCentresAndTheCentreItself) {
  const TArray2D centres{{0, 0}, {2, 0}, {1, 1}, {2, 0}};
  // For (3, 0) the squared distances are 9, 1, 5, 1, so centre 1 wins its tie with the equal
  // centre 3. By city block, (1, 0.9) is 0.1 from centre 2. With x missing only y counts: 1, 1, 0,
  // 1, so centre 2.
  struct Case {
    TArray1D p;
    int metric, index;
  } cases[] = {
      {{3, 0}, kMetricSqrEuclidean, 1},  // centres 1 and 3 tie
      {{1, 0}, kMetricSqrEuclidean, 0},  // 0, 1 and 2 tie at 1
      {{1, 0.9}, kMetricCityBlock, 2},
      {{MissingValue(), 1}, kMetricSqrEuclidean, 2},  // the gap is skipped
  };
  for (const Case& c : cases) {
    int index = -7;
    const TArray1D* centre = nullptr;
    NearestCentre(centres, c.p, index, c.metric, centre);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(centre, &centres[c.index]);  // shared, not copied
  }
  // With no centres the index becomes -1 and the pointer null, overwriting the 5 and &centres[0]
  // given in.
  int index = 5;
  const TArray1D* centre = &centres[0];
  NearestCentre({}, {1, 1}, index, 0, centre);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(centre, nullptr);
}

TEST(ClusterSpreadTest, MeanDistanceToTheMean) {
  const TArray2D data{{0, 0}, {2, 0}, {1, 3}, {9, 9}};
  // Mean of records 0..2 is (1, 1): squared distances 2, 2, 4; city-block 2, 2, 2.
  EXPECT_DOUBLE_EQ(ClusterSpread(data, {0, 1, 2}, kMetricSqrEuclidean), 8.0 / 3.0);
  EXPECT_DOUBLE_EQ(ClusterSpread(data, {0, 1, 2}, kMetricCityBlock), 2.0);
  // No members, or a single member, give spread 0.
  EXPECT_EQ(ClusterSpread(data, {}, kMetricSqrEuclidean), 0.0);
  EXPECT_EQ(ClusterSpread(data, {3}, kMetricSqrEuclidean), 0.0);
}

TEST(MeanOfMembersTest, GapsAreCarriedIntoTheCentre) {
  const TArray2D data{{1, MissingValue(), 4}, {3, 2, 8}};
  TArray1D c;
  // Member 99 lies past the data and is skipped, so the means use records 0 and 1: (1 + 3) / 2 and
  // (4 + 8) / 2. Unlike ClusterCentre, one gap makes that component of the mean missing, even
  // though record 1 has 2.
  MeanOfMembers(data, {0, 1, 99}, c);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], 2.0);
  EXPECT_TRUE(IsMissing(c[1]));
  EXPECT_EQ(c[2], 6.0);
  MeanOfMembers(data, {}, c);
  EXPECT_TRUE(c.empty());
  // A member with a short row leaves the components it lacks missing.
  MeanOfMembers({{1, 2}, {3}}, {0, 1}, c);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], 2.0);
  EXPECT_TRUE(IsMissing(c[1]));
}

TEST(KMeansTest, TheShiftIsTheMeanMovementOverTheClusters) {
  const double saved = NumericAccuracy;
  // Tolerance 1 lets one pass end the run. Records 0 and 1 go to centre 0, and 10 and 11 to centre
  // 10. Each centre moves 0.5, squared 0.25, and the mean over two clusters is 0.25, below 1.
  NumericAccuracy = 1;
  TArray2D centres{{0}, {10}};
  TArray2I members;
  double shift = -1;
  const int passes = KMeansPasses({{0}, {1}, {10}, {11}}, members, shift, centres, {}, kMetricSqrEuclidean, {}, {});
  // Restored before any check runs.
  NumericAccuracy = saved;
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(shift, 0.25);  // each centre moves by 0.5: squared 0.25, over two clusters
  EXPECT_EQ(centres, (TArray2D{{0.5}, {10.5}}));
}

// ---- k-means ----

TEST(KMeansTest, LloydFixedPointMatchesReference) {
  // The starts are copied because KMeansPasses moves the centres in place.
  TArray2D centres = kKMeansInit;
  TArray2I members;
  double shift = -1;
  const int passes = KMeansPasses(kKMeansData, members, shift, centres, {}, kMetricSqrEuclidean, {}, {});
  EXPECT_LT(shift, NumericAccuracy);
  EXPECT_GE(passes, 2);
  ASSERT_EQ(centres.size(), kKMeansCentres.size());
  for (std::size_t k = 0; k < centres.size(); ++k)
    for (std::size_t j = 0; j < 2; ++j) EXPECT_NEAR(centres[k][j], kKMeansCentres[k][j], 1e-12);
  ASSERT_EQ(members.size(), 3u);
  // Each member is checked against its reference label by cluster position, so the cluster order
  // must match scikit-learn's, not only the grouping.
  for (std::size_t k = 0; k < 3; ++k)
    for (std::int32_t r : members[k]) EXPECT_EQ(kKMeansLabels[r], static_cast<int>(k)) << r;
  std::size_t total = 0;
  for (const TArray1I& m : members) {
    // Member lists come back sorted, and their sizes add up to all 60 records.
    EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
    total += m.size();
  }
  EXPECT_EQ(total, kKMeansData.size());
}

TEST(KMeansTest, SeparatedGroupsFromRandomCentres) {
  // Two tight groups far apart; with K = 2 every start that puts a centre
  // nearer to each group ends in the two groups.
  TArray2D data;
  for (int i = 0; i < 20; ++i) data.push_back({0.01 * (i % 5), 0.01 * (i / 5)});
  for (int i = 0; i < 20; ++i) data.push_back({10 + 0.01 * (i % 5), 10 + 0.01 * (i / 5)});
  SetRandSeed(7);
  TArray2I members;
  TArray2D centres;
  double shift = -1;
  int separated = 0;
  for (int run = 0; run < 10; ++run) {
    // KMeans draws its own starting centres. From seed 7, every run must converge within the pass
    // limit, and at least one of the ten must split the records 20/20.
    const int passes = KMeans(data, 2, members, shift, centres, {}, kMetricSqrEuclidean);
    EXPECT_LT(shift, NumericAccuracy);
    EXPECT_LE(passes, 1001);
    ASSERT_EQ(centres.size(), 2u);
    if (members[0].size() == 20 && members[1].size() == 20) ++separated;
  }
  EXPECT_GT(separated, 0);
}

TEST(KMeansTest, EmptyClustersGetRandomCentres) {
  const TArray2D data{{1, 1}, {1, 1}, {3, 5}};
  const TArray1D weights{1, 2, 1};
  SetRandSeed(11);
  for (bool weighted : {false, true}) {
    TArray2I members;
    TArray2D centres;
    double shift = 0;
    // Five clusters over three records, two of them equal, leave at least three clusters empty.
    // Unweighted, the test expects an empty cluster's centre to have squared norm 1. Weighted, it
    // must lie in the data's box: x in 1..3, y in 1..5.
    KMeans(data, 5, members, shift, centres, weighted ? weights : TArray1D{}, kMetricSqrEuclidean);
    ASSERT_EQ(members.size(), 5u);
    int empty = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      if (!members[k].empty()) continue;
      ++empty;
      if (weighted) {
        EXPECT_TRUE(centres[k][0] >= 1 && centres[k][0] <= 3 && centres[k][1] >= 1 && centres[k][1] <= 5);
      } else {
        EXPECT_NEAR(SqrNorm(centres[k]), 1.0, 1e-12);
      }
    }
    EXPECT_GE(empty, 3);
  }
}

TEST(KMeansTest, WeightedMeansAndZeroWeightClusters) {
  const TArray2D data{{0}, {4}, {100}, {101}};
  // Records 2 and 3 weigh nothing: their cluster counts as empty and is
  // re-seeded inside the box instead of becoming 0/0.
  const TArray1D weights{1, 3, 0, 0};
  TArray2D centres{{1}, {99}};
  TArray2I members;
  double shift = -1;
  SetRandSeed(3);
  // The last two arguments are the lower and upper bounds of each field's box, and the re-seeded
  // centre must land in [50, 60).
  KMeansPasses(data, members, shift, centres, weights, kMetricSqrEuclidean, {50}, {60});
  EXPECT_EQ(members, (TArray2I{{0, 1}, {2, 3}}));
  EXPECT_EQ(centres[0][0], 3.0);  // (1*0 + 3*4) / 4
  EXPECT_GE(centres[1][0], 50.0);
  EXPECT_LT(centres[1][0], 60.0);
}

TEST(KMeansTest, GivesUpAfterPass1001WithTheMessage) {
  AccuracyGuard guard;
  // With tolerance 0, even a shift of 0 never goes below it, so the loop runs to its limit. It
  // returns 1001 with exactly one message and keeps the last centres.
  NumericAccuracy = 0;
  TArray2D centres{{0}, {10}};
  TArray2I members;
  double shift = -1;
  RecordingMessages messages;
  const int passes =
      KMeansPasses({{0}, {1}, {10}, {11}}, members, shift, centres, {}, kMetricSqrEuclidean, {}, {}, &messages);
  EXPECT_EQ(passes, 1001);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "Maximal number of iterations exceeded.");
  // The state reached is kept.
  EXPECT_EQ(members, (TArray2I{{0, 1}, {2, 3}}));
  EXPECT_EQ(centres, (TArray2D{{0.5}, {10.5}}));
}

// The member lists of NearestCentre, record by record.
TArray2I OneByOne(const TArray2D& data, const TArray2D& centres, int metric) {
  // Record indices are appended in ascending order, matching the sorted member lists KMeans
  // returns. At least one centre is needed, or the index stays -1.
  TArray2I members(centres.size());
  for (std::size_t r = 0; r < data.size(); ++r) {
    int index = -1;
    const TArray1D* centre = nullptr;
    NearestCentre(centres, data[r], index, metric, centre);
    members[static_cast<std::size_t>(index)].push_back(static_cast<std::int32_t>(r));
  }
  return members;
}

// Lloyd's passes written plainly from the building blocks: every record to
// its NearestCentre (one by one), every centre the ClusterCentre of its members (the
// weighted mean without gaps), the shift and the stop as KMeans has them.
// Empty clusters are left out of the cases below (they draw at random).
int PlainPasses(const TArray2D& data, TArray2I& members, TArray2D& centres, const TArray1D& weights, int metric) {
  for (int pass = 1;; ++pass) {
    members = OneByOne(data, centres, metric);
    double shift = 0;
    TArray2D next(centres.size());
    for (std::size_t k = 0; k < centres.size(); ++k) {
      // Returns -1 instead of drawing a random centre, so the ASSERT_GT below flags a case whose
      // starts empty a cluster.
      if (members[k].empty()) return -1;
      if (weights.empty()) {
        ClusterCentre(data, members[k], next[k]);
      } else {
        // The weighted mean is written out without gap handling; the weighted cases carry no gaps.
        TArray1D c(data[0].size(), 0.0);
        double total = 0;
        for (std::int32_t r : members[k]) {
          for (std::size_t j = 0; j < c.size(); ++j) c[j] += weights[r] * data[r][j];
          total += weights[r];
        }
        for (double& v : c) v /= total;
        next[k] = c;
      }
      // Each centre's move is divided by K and summed, the mean move that
      // TheShiftIsTheMeanMovementOverTheClusters checks.
      shift += Distance(next[k], centres[k], metric) / static_cast<double>(centres.size());
    }
    centres = next;
    // The pass that ends the loop is counted, so a run that settles at once returns 1.
    if (shift < NumericAccuracy || pass > kKMeansMaxPasses) return pass;
  }
}

// Compares the doubles' bytes, so -0.0 against 0.0, or a result from a different summation order,
// counts as a difference even where == would hold.
bool SameBits(const TArray2D& a, const TArray2D& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    if (a[i].size() > 0 && std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(double)) != 0) return false;
  }
  return true;
}

TEST(KMeansTest, BlocksAndThreadsGiveThePlainPassesBitForBit) {
  // Groups of records on a coarse grid (many equal distances, so the ties
  // count) and in general position; K across the widths the centres are
  // measured in (8 side by side); a few records with gaps and short rows.
  struct Case {
    std::size_t records, fields;
    int k;
    bool coarse, gaps, weighted;
  };
  const Case cases[] = {{3000, 8, 8, false, false, false}, {2000, 3, 5, true, false, false},
                        {2500, 11, 13, false, false, true}, {1500, 5, 8, true, true, false},
                        {1200, 2, 17, false, true, false},  {600, 1, 3, true, false, true}};
  SetRandSeed(23);
  for (const Case& c : cases) {
    TArray2D data(c.records, TArray1D(c.fields));
    for (std::size_t r = 0; r < c.records; ++r)
      for (std::size_t j = 0; j < c.fields; ++j) {
        // Field j of record r sits near level 4 * ((r * 7 + j) mod 5), so each field takes one of
        // five levels; coarse cases round to integers and produce many ties.
        const double centre = 4.0 * static_cast<double>((r * 7 + j) % 5);
        const double v = centre + 3.0 * (RandomReal() + RandomReal() - 1.0);
        data[r][j] = c.coarse ? std::round(v) : v;
      }
    if (c.gaps) {
      // Every 97th record from record 5 on loses one field, and the middle record is cut one field
      // short.
      for (std::size_t r = 5; r < c.records; r += 97) data[r][r % c.fields] = MissingValue();
      data[c.records / 2].resize(c.fields - 1);
    }
    TArray1D weights;
    if (c.weighted)
      for (std::size_t r = 0; r < c.records; ++r) weights.push_back(0.5 + static_cast<double>(r % 4));
    TArray2D start;
    // The starts are records 0, 37, 74, and so on (wrapping around the record count), so each case
    // repeats without drawing random centres.
    for (int k = 0; k < c.k; ++k) start.push_back(data[static_cast<std::size_t>(k) * 37 % c.records]);
    if (c.gaps) start[0] = data[7];  // a whole record
    for (int metric : {kMetricSqrEuclidean, kMetricCityBlock}) {
      SCOPED_TRACE(testing::Message() << c.records << "x" << c.fields << " k " << c.k << " metric " << metric);
      TArray2I parts;
      // The threaded Partition must give exactly the record-by-record member lists.
      Partition(data, start, parts, metric);
      EXPECT_EQ(parts, OneByOne(data, start, metric));
      TArray2D want = start;
      TArray2I wantMembers;
      const int wantPasses = PlainPasses(data, wantMembers, want, weights, metric);
      ASSERT_GT(wantPasses, 0) << "a cluster emptied: choose other starts";
      TRecordBlock block;
      const bool flat = block.CopyFrom(data);
      EXPECT_EQ(flat, !c.gaps);  // a short row keeps the rows as they are
      for (unsigned threads : {1u, 4u}) {
        // One thread and four threads must give the same pass count, members and centre bits as
        // the plain loop.
        SetHardwareThreads(threads);
        for (bool fromBlock : {false, true}) {
          // The block path needs rectangular data, so it is skipped for the cases with a short
          // row.
          if (fromBlock && !flat) continue;
          TArray2D centres = start;
          TArray2I members;
          double shift = -1;
          const int passes = fromBlock ? KMeansPassesOfBlock(block, members, shift, centres, weights, metric, {}, {})
                                       : KMeansPasses(data, members, shift, centres, weights, metric, {}, {});
          EXPECT_EQ(passes, wantPasses) << threads << fromBlock;
          EXPECT_EQ(members, wantMembers) << threads << fromBlock;
          EXPECT_TRUE(SameBits(centres, want)) << threads << fromBlock;
        }
      }
      SetHardwareThreads(0);
    }
  }
}

TEST(KMeansTest, RecordBlockCopiesRectangularData) {
  TRecordBlock block;
  // Rows are packed one after another: 3 x 2 gives 1, 2, 3, 4, 5, 6.
  EXPECT_TRUE(block.CopyFrom({{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(block.Records, 3u);
  EXPECT_EQ(block.Fields, 2u);
  EXPECT_EQ(std::vector<double>(block.Data(), block.Data() + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // A ragged input, an empty one, or one whose rows have no fields returns false and leaves the
  // block empty with null data.
  EXPECT_FALSE(block.CopyFrom({{1, 2}, {3}}));
  EXPECT_EQ(block.Records, 0u);
  EXPECT_EQ(block.Data(), nullptr);
  EXPECT_FALSE(block.CopyFrom({}));
  EXPECT_FALSE(block.CopyFrom({{}, {}}));
}

TEST(KMeansTest, DegenerateInputsDoNotFail) {
  TArray2I members{{1}};
  TArray2D centres{{1}};
  double shift = 5;
  // K = 0 returns 0 passes and clears the members and centres left from before.
  EXPECT_EQ(KMeans({{1, 2}}, 0, members, shift, centres, {}, 0), 0);
  EXPECT_TRUE(members.empty());
  EXPECT_TRUE(centres.empty());
  SetRandSeed(5);
  // No records with K = 2 still gives two member lists.
  KMeans({}, 2, members, shift, centres, {}, 0);
  EXPECT_EQ(members.size(), 2u);
  // A field without any value stays missing in the centres.
  const double m = MissingValue();
  // A field that has no value in any record still lets all three records be assigned.
  KMeans({{m, 1}, {m, 2}, {m, 3}}, 2, members, shift, centres, {}, 0);
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_EQ(members[0].size() + members[1].size(), 3u);
}

// ---- records with gaps ----

// Reference: tests/core/reference/clustering_gaps_reference.py. Three groups
// of five records with gaps in every field and every group (m marks a gap).
const double m = MissingValue();
const TArray2D kGapData = {{0.64, m, 0.6},
    {0.07, 0.41, -0.06},
    {0.7, -0.11, 0.07},
    {-0.07, -0.05, m},
    {-0.39, -0.3, 0.72},
    {3.89, 3.88, -0.75},
    {m, 3.74, -0.48},
    {3.57, m, m},
    {4.38, 4.55, -0.76},
    {4.38, 3.6, -0.25},
    {-0.35, 3.96, 4.98},
    {m, 3.72, 4.21},
    {-0.67, 4.24, 2.88},
    {0.4, m, 4.14},
    {-0.15, 3.98, 3.36}};

// A missing value must be matched by a missing value; present values must agree to within 1e-12.
void ExpectSameVectors(const TArray2D& got, const TArray2D& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(got[k].size(), want[k].size()) << k;
    for (std::size_t j = 0; j < want[k].size(); ++j) {
      if (IsMissing(want[k][j])) {
        EXPECT_TRUE(IsMissing(got[k][j])) << k << "," << j;
        continue;
      }
      ASSERT_FALSE(IsMissing(got[k][j])) << k << "," << j;
      EXPECT_NEAR(got[k][j], want[k][j], 1e-12) << k << "," << j;
    }
  }
}

TEST(ClusteringWithGapsTest, CentresAreMeansOfThePresentValues) {
  TArray1D c;
  // Record 6 lacks field 0 and record 7 lacks fields 1 and 2, so field 0 averages records 5 and 7,
  // fields 1 and 2 average records 5 and 6, and member 99 is skipped.
  ClusterCentre(kGapData, {5, 6, 7, 99}, c);
  ExpectSameVectors({c}, {{(3.89 + 3.57) / 2, (3.88 + 3.74) / 2, (-0.75 - 0.48) / 2}});
  // Only a component no member has is missing.
  ClusterCentre(kGapData, {7}, c);
  ExpectSameVectors({c}, {{3.57, m, m}});
  ClusterCentre(kGapData, {}, c);
  EXPECT_TRUE(c.empty());
  // A short row lacks the components past its end.
  ClusterCentre({{1, 2}, {3}}, {0, 1}, c);
  EXPECT_EQ(c, (TArray1D{2, 2}));
}

TEST(ClusteringWithGapsTest, KMeansFindsTheGroupsAsTheReferenceDoes) {
  const TArray2I groups{{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}};
  const TArray2D centres{{0.18999999999999997, -0.012499999999999997, 0.3325},
                         {4.055, 3.9425, -0.56},
                         {-0.1925, 3.975, 3.914}};
  const TArray1D spreads[] = {{0.31954999999999995, 0.23671499999999993, 0.6784590000000001},
                              {0.8149999999999998, 0.6589999999999998, 0.9972000000000001}};
  for (int metric : {kMetricSqrEuclidean, kMetricCityBlock}) {
    // Unit weights give the plain means.
    for (bool weighted : {false, true}) {
      SCOPED_TRACE(testing::Message() << "metric " << metric << (weighted ? " weighted" : ""));
      TArray2D c{kGapData[1], kGapData[8], kGapData[12]};
      TArray2I members;
      double shift = -1;
      // Starting from records 1, 8 and 12, two passes settle on the three groups. The box bounds
      // matter only for empty clusters, which do not arise. spreads is indexed by the metric
      // constant itself.
      const int passes = KMeansPasses(kGapData, members, shift, c, weighted ? TArray1D(15, 1.0) : TArray1D{},
                                      metric, {-1, -1, -1}, {5, 5, 5});
      EXPECT_EQ(passes, 2);
      EXPECT_LT(shift, NumericAccuracy);
      EXPECT_EQ(members, groups);
      ExpectSameVectors(c, centres);
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(ClusterSpread(kGapData, members[k], metric), spreads[metric][k], 1e-12) << k;
    }
  }
}

TEST(ClusteringWithGapsTest, WeightedCentresSkipTheGapsOfEachComponent) {
  const TArray2D data{{0, m}, {4, 2}, {m, 6}, {100, 100}};
  TArray2D c{{1, 1}, {99, 99}};
  TArray2I members;
  double shift = -1;
  // Each component averages only the records that have it: x from records 0 and 1 with weights 1
  // and 3 gives (0 + 12) / 4 = 3, and y from records 1 and 2 with weights 3 and 1 gives (6 + 6) /
  // 4 = 3.
  KMeansPasses(data, members, shift, c, {1, 3, 1, 1}, kMetricSqrEuclidean, {0, 0}, {9, 9});
  EXPECT_EQ(members, (TArray2I{{0, 1, 2}, {3}}));
  EXPECT_EQ(c[0], (TArray1D{(1 * 0.0 + 3 * 4.0) / 4, (3 * 2.0 + 1 * 6.0) / 4}));
  EXPECT_EQ(c[1], (TArray1D{100, 100}));
}

TEST(ClusteringWithGapsTest, HierarchicalByCountAsTheReference) {
  struct Case {
    int metric;
    TArray2I members;
    TArray2D centres;
  };
  const Case cases[] = {
      {kMetricSqrEuclidean,
       {{8}, {13, 11, 7, 6, 9, 5, 4, 3, 1, 2, 0, 10}, {14, 12}},
       {{4.38, 4.55, -0.76}, {1.284, 2.0944444444444446, 1.318}, {-0.41000000000000003, 4.11, 3.12}}},
      {kMetricCityBlock,
       {{12}, {13, 11, 7, 6, 5, 9, 3, 4, 1, 2, 0, 8, 10}, {14}},
       {{-0.67, 4.24, 2.88}, {1.565454545454545, 2.34, 1.1290909090909091}, {-0.15, 3.98, 3.36}}},
  };
  for (const Case& ref : cases) {
    SCOPED_TRACE(ref.metric);
    TArray2I members, links;
    TArray2D centres;
    double threshold = 0;
    // Member lists are compared in exact order, not as sets: the surviving cluster's members come
    // first, then those merged into it.
    HierarchicalClusteringByCount(kGapData, 3, members, threshold, centres, links, false, ref.metric);
    EXPECT_EQ(members, ref.members);
    ExpectSameVectors(centres, ref.centres);
  }
}

// ---- classes, nodes and given centres ----

TEST(ClassClustersTest, OneClusterPerColourInOrderOfFirstAppearance) {
  const TArray2D data{{0, 0}, {2, 2}, {4, 4}, {6, 6}};
  const TArray2I marks = MarksWithColours({0x10, 0x20, 0x10, 0x30, 0x20});
  // Records sit on rows 4, 0, 2, 1 (row 3 is not a record).
  TArray2I members;
  TArray2D centres;
  double value = 0;
  // Record rows 4, 0, 2 and 1 have the colours 0x20, 0x10, 0x10 and 0x20. Records 0 and 3 form the
  // first class, with mean (0 + 6) / 2 = 3, and records 1 and 2 the second, with mean (2 + 4) / 2
  // = 3.
  ClassClusters(data, 0, members, value, centres, marks, {4, 0, 2, 1});
  EXPECT_EQ(members, (TArray2I{{0, 3}, {1, 2}}));  // colour 0x20 first
  EXPECT_EQ(centres, (TArray2D{{3, 3}, {3, 3}}));

  // With every mark the default one, all records form a single class.
  const TArray2I plain(4, TPointMark::Default());
  ClassClusters(data, 0, members, value, centres, plain, {0, 1, 2, 3});
  EXPECT_EQ(members, (TArray2I{{0, 1, 2, 3}}));
  EXPECT_EQ(centres, (TArray2D{{3, 3}}));
}

TEST(NodeClustersTest, OneClusterPerNodeAndNodeVectorsForEmptyNodes) {
  TRectangularGrid g;
  g.NumRow = 2;
  g.NumCol = 2;
  g.GridDimension = 2;
  g.Dimension = 2;
  g.MakeGrid();
  g.Nodes = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  // Node 2 at (0, 10) gets no record and keeps its node vector as its centre. Node 0's centre is
  // the mean of (1, 1), (2, 0) and (5, 0): 8/3 and 1/3.
  const TArray2D data{{1, 1}, {9, 1}, {2, 0}, {9, 9}, {5, 0}};  // the last one ties nodes 0 and 1
  TArray2I members;
  TArray2D centres;
  double value = 0;
  NodeClusters(data, 0, members, value, centres, g);
  EXPECT_EQ(members, (TArray2I{{0, 2, 4}, {1}, {}, {3}}));
  EXPECT_EQ(centres, (TArray2D{{8.0 / 3.0, 1.0 / 3.0}, {9, 1}, {0, 10}, {9, 9}}));
}

TEST(PartitionEuclideanTest, NearestGivenCentreOrNone) {
  TArray2I members{{5}};
  double value = 0;
  PartitionEuclidean({{1}, {2}}, 0, members, value, {});
  EXPECT_TRUE(members.empty());
  // Large un-normalised values: squared distances far above 1e10 still count.
  PartitionEuclidean({{1e6}, {-3e6}, {3e6}, {MissingValue()}}, 0, members, value, {{0}, {5e6}});
  EXPECT_EQ(members, (TArray2I{{0, 1, 3}, {2}}));  // a record with no fields ties at 0: first centre
}

// ---- hierarchical ----

TEST(HierarchicalTest, LinksFormTheMinimumSpanningTree) {
  for (const LinkageReference& ref : kLinkage) {
    const std::size_t R = kLinkageData.size();
    TArray2I members, links;
    TArray2D centres;
    double threshold = 1.01;
    int count = -1;
    // Threshold 1.01 of the largest distance lets every pair merge, so the links form the whole
    // spanning tree. The threshold comes back as the distance 1.01 * dmax.
    HierarchicalClusteringByThreshold(kLinkageData, count, members, threshold, centres, links, false, ref.metric);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].size(), R);
    EXPECT_NEAR(threshold, 1.01 * MaxDistance(kLinkageData, ref.metric), 1e-12);
    ASSERT_EQ(links.size(), R - 1);
    TArray1D heights;
    std::vector<std::pair<int, int>> edges;
    for (const TArray1I& l : links) {
      heights.push_back(Distance(kLinkageData[l[0]], kLinkageData[l[1]], ref.metric));
      edges.emplace_back(std::min(l[0], l[1]), std::max(l[0], l[1]));
    }
    // Single linkage merges at non-decreasing heights.
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    for (std::size_t k = 0; k < heights.size(); ++k) EXPECT_NEAR(heights[k], ref.heights[k], 1e-12);
    // The edges are normalised to (low, high) and sorted, because a link lists the survivor's
    // member first.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges, ref.mst);
  }
}

TEST(HierarchicalTest, CountPartitionEqualsMaxclust) {
  for (const LinkageReference& ref : kLinkage) {
    const double dmax = MaxDistance(kLinkageData, ref.metric);
    const std::size_t R = kLinkageData.size();
    for (const auto& [k, labels] : ref.maxclust) {
      TArray2I members, links;
      TArray2D centres;
      double threshold = -1;
      // By count k, the threshold comes back as the last merge height over dmax, which is height
      // index R - k - 1.
      HierarchicalClusteringByCount(kLinkageData, k, members, threshold, centres, links, false, ref.metric);
      EXPECT_EQ(members.size(), static_cast<std::size_t>(k));
      EXPECT_EQ(AsSets(members), LabelSets(labels));
      EXPECT_EQ(links.size(), R - k);
      EXPECT_NEAR(threshold * dmax, ref.heights[R - k - 1], 1e-12);
      // Centres are the means of the clusters.
      for (std::size_t c = 0; c < members.size(); ++c) {
        TArray1D mean;
        MeanOfMembers(kLinkageData, members[c], mean);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(centres[c][j], mean[j], 1e-12);
      }
      // The threshold variant stops at the same partition just above that fraction.
      TArray2I members2, links2;
      TArray2D centres2;
      int count = 0;
      // A relative 1e-9 above that fraction puts the last merge below the threshold, while the
      // next height in the reference lies above it.
      double fraction = threshold * (1 + 1e-9);
      HierarchicalClusteringByThreshold(kLinkageData, count, members2, fraction, centres2, links2, false, ref.metric);
      EXPECT_EQ(count, k);
      EXPECT_EQ(members2, members);
      EXPECT_EQ(links2, links);
    }
  }
}

// The merge loop as a plain transcription: full matrix with -1 for dead
// clusters, a full search per step and link distances recomputed from the
// member lists.
struct NaiveResult {
  // last is the height of the final merge (-1 if there is none); dmax is the largest distance.
  TArray2I members, links;
  double last = -1, dmax = 0;
};

NaiveResult NaiveSingleLinkage(const TArray2D& x, int metric, double fraction, int count) {
  const int R = static_cast<int>(x.size());
  NaiveResult res;
  // Distances go in the lower triangle, including the zero diagonal, which the search below never
  // reads.
  TArray2D D(R, TArray1D(R, 0));
  for (int i = 0; i < R; ++i)
    for (int j = 0; j <= i; ++j) {
      D[i][j] = Distance(x[i], x[j], metric);
      if (D[i][j] > res.dmax) res.dmax = D[i][j];
    }
  // A negative count selects threshold mode; in count mode the threshold is infinite and the
  // live-cluster count ends the loop.
  const double threshold = count < 0 ? fraction * res.dmax : std::numeric_limits<double>::infinity();
  TArray2I& M = res.members;
  M.assign(R, {});
  for (int i = 0; i < R; ++i) M[i] = {i};
  for (;;) {
    double best = 1e100;
    int bi = -1, bj = -1;
    // Strict < keeps the first pair found, so ties go to the smallest i and then the smallest j.
    // The library must follow the same rule.
    for (int i = 0; i < R; ++i)
      for (int j = 0; j < i; ++j)
        if (D[i][j] != -1 && D[i][j] < best) {
          best = D[i][j];
          bi = i;
          bj = j;
        }
    // Threshold 0 (fraction 0, or dmax 0) stops the loop before any merge.
    if (bi < 0 || !(best < threshold)) break;
    // Cluster bj is dead from now on: its row and column hold -1, and bi keeps its index.
    for (int k = 0; k < R; ++k) D[bj][k] = D[k][bj] = -1;
    double close = 1e100;
    TArray1I pair;
    // The link is the first closest member pair found, with bi's member first.
    for (int a : M[bi])
      for (int b : M[bj])
        if (Distance(x[a], x[b], metric) < close) {
          close = Distance(x[a], x[b], metric);
          pair = {a, b};
        }
    res.links.push_back(pair);
    M[bi].insert(M[bi].end(), M[bj].begin(), M[bj].end());
    M[bj].clear();
    // Single linkage: cluster k's new distance to bi is the minimum over all member pairs. Dead
    // clusters get -1.
    for (int k = 0; k < R; ++k) {
      double link = -1;
      if (!M[k].empty() && !M[bi].empty() && k != bi) {
        link = 1e100;
        for (int a : M[k])
          for (int b : M[bi]) link = std::min(link, Distance(x[a], x[b], metric));
      }
      if (k > bi) D[k][bi] = link;
      if (k < bi) D[bi][k] = link;
    }
    res.last = best;
    // The count is checked only after a merge, so count = R still merges one pair.
    if (count >= 0) {
      int live = 0;
      for (const TArray1I& m : M) live += !m.empty();
      if (live <= count) break;
    }
  }
  TArray2I kept;
  for (TArray1I& m : M)
    if (!m.empty()) kept.push_back(m);
  M = kept;
  return res;
}

// Both entry points against the plain loop on the records x: thresholds as
// fractions of the largest distance, and cluster counts.
void ExpectSameAsPlainLoop(const TArray2D& x, const std::string& what) {
  const int R = static_cast<int>(x.size());
  for (int metric : {kMetricSqrEuclidean, kMetricCityBlock}) {
    for (double fraction : {0.0, 0.05, 0.2, 0.5, 1.01}) {
      const NaiveResult ref = NaiveSingleLinkage(x, metric, fraction, -1);
      TArray2I members, links;
      TArray2D centres;
      int count = 0;
      double threshold = fraction;
      // The threshold goes in as a fraction and comes back as the distance fraction * dmax; the
      // cluster count comes back in count.
      HierarchicalClusteringByThreshold(x, count, members, threshold, centres, links, false, metric);
      EXPECT_EQ(members, ref.members) << what << " " << metric << " " << fraction;
      EXPECT_EQ(links, ref.links) << what << " " << metric << " " << fraction;
      EXPECT_EQ(count, static_cast<int>(ref.members.size()));
      EXPECT_EQ(threshold, fraction * ref.dmax);
    }
    // R - 1 and R both end after one merge, since the count is tested only after merging.
    for (int k : {1, 2, 4, R - 1, R}) {
      const NaiveResult ref = NaiveSingleLinkage(x, metric, 0, k);
      TArray2I members, links;
      TArray2D centres;
      double threshold = -1;
      HierarchicalClusteringByCount(x, k, members, threshold, centres, links, false, metric);
      EXPECT_EQ(members, ref.members) << what << " " << metric << " " << k;
      EXPECT_EQ(links, ref.links) << what << " " << metric << " " << k;
      // In count mode the threshold comes back as the final merge height over dmax.
      EXPECT_EQ(threshold, ref.last / ref.dmax);
    }
  }
}

TEST(HierarchicalTest, SameMergesAsThePlainLoopWithManyTies) {
  // Small integer coordinates: many equal distances, so the tie rules decide.
  SetRandSeed(2026);
  for (int trial = 0; trial < 8; ++trial) {
    const int R = 12 + trial % 6 * 5;
    TArray2D x(R, TArray1D(2 + trial % 3));
    for (auto& row : x)
      for (double& v : row) v = Random(3 + trial % 4);
    // Trial 5 has one missing field, to bring gaps into the tie cases.
    if (trial == 5) x[3][1] = MissingValue();
    ExpectSameAsPlainLoop(x, "trial " + std::to_string(trial));
  }
}

TEST(HierarchicalTest, SameMergesAsThePlainLoopWithoutTies) {
  // Real-valued coordinates: the tree's lengths differ, so the merges follow
  // the spanning tree; one record has a gap, one is a duplicate of another
  // (one zero distance, pairs at equal distance to it).
  std::uint64_t state = 99;
  // A 64-bit linear congruential generator with fixed constants, so the data do not depend on the
  // library's random state. The top 53 bits over 2^53 give a value in [0, 1).
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int trial = 0; trial < 6; ++trial) {
    const int R = 15 + trial * 7;
    TArray2D x(R, TArray1D(2 + trial % 3));
    for (auto& row : x)
      for (double& v : row) v = 10 * next() - 5;
    if (trial % 2 == 1) x[2][0] = MissingValue();
    // A copy of record 1 gives one zero distance, plus pairs at equal distance to both copies.
    if (trial >= 3) x[R - 1] = x[1];
    ExpectSameAsPlainLoop(x, "trial " + std::to_string(trial));
  }
}

TEST(HierarchicalTest, ManyRecordsMergeAlikeOnAnyThreadCount) {
  // Enough records for the spanning tree to be grown on several threads.
  std::uint64_t state = 7;
  // 17000 records in the unit square, cut to three clusters. One and four threads must give
  // identical members, links and threshold.
  TArray2D x(17000, TArray1D(2));
  for (auto& row : x)
    for (double& v : row) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      v = static_cast<double>(state >> 11) / 9007199254740992.0;
    }
  TArray2I members[2], links[2];
  double threshold[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    SetHardwareThreads(run == 0 ? 1 : 4);
    TArray2D centres;
    HierarchicalClusteringByCount(x, 3, members[run], threshold[run], centres, links[run], false, kMetricSqrEuclidean);
  }
  SetHardwareThreads(0);
  EXPECT_EQ(links[0].size(), x.size() - 3);
  EXPECT_EQ(members[0], members[1]);
  EXPECT_EQ(links[0], links[1]);
  EXPECT_EQ(threshold[0], threshold[1]);
}

TEST(HierarchicalTest, LinkOfLargeClustersIsTheFirstClosestPair) {
  // Two 20 x 20 grids six apart: the last merge joins 400 records to 400,
  // and twenty pairs tie for the closest one.
  TArray2D data;
  for (int g = 0; g < 2; ++g)
    for (int r = 0; r < 400; ++r) data.push_back({25.0 * g + r % 20, static_cast<double>(r / 20)});
  TArray2I two, one, links2, links1;
  TArray2D centres;
  double threshold = 0;
  HierarchicalClusteringByCount(data, 2, two, threshold, centres, links2, false, kMetricSqrEuclidean);
  HierarchicalClusteringByCount(data, 1, one, threshold, centres, links1, false, kMetricSqrEuclidean);
  ASSERT_EQ(two.size(), 2u);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(links1.size(), 799u);
  // The 798 links of the two-cluster run must be the first 798 of the one-cluster run: stopping
  // earlier does not change the merge order.
  EXPECT_TRUE(std::equal(links2.begin(), links2.end(), links1.begin()));
  // The survivor's members come first.
  const bool firstSurvives = std::equal(two[0].begin(), two[0].end(), one[0].begin());
  const TArray1I& a = firstSurvives ? two[0] : two[1];
  const TArray1I& b = firstSurvives ? two[1] : two[0];
  double best = 1e100;
  TArray1I pair;
  for (int x : a)
    for (int y : b)
      if (SqrDistance(data[x], data[y]) < best) {
        best = SqrDistance(data[x], data[y]);
        pair = {x, y};
      }
  EXPECT_EQ(best, 36.0);
  // The last link must be the pair that a strict < scan finds first, with the survivor's member
  // first.
  EXPECT_EQ(links1.back(), pair);
}

TEST(HierarchicalTest, EdgeCasesAndRedraw) {
  const TArray2D data{{0, 0}, {0, 1}, {5, 5}, {5, 7}};
  TArray2I members, links{{9, 9}};
  TArray2D centres;
  int count = 0;
  RecordingRedraw redraw;

  // Fraction 0: no merge.
  double threshold = 0;
  // Fraction 0 merges nothing. Every record stays alone, the centres equal the records, and the
  // stale link {9, 9} is cleared.
  HierarchicalClusteringByThreshold(data, count, members, threshold, centres, links, true, 0, &redraw);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(members, (TArray2I{{0}, {1}, {2}, {3}}));
  EXPECT_TRUE(links.empty());
  EXPECT_TRUE(redraw.sizes.empty());
  EXPECT_EQ(centres, data);

  // Count = R still merges one pair; the redraw sees the links so far.
  HierarchicalClusteringByCount(data, 4, members, threshold, centres, links, true, 0, &redraw);
  // The first merge joins records 1 and 0, so the member list reads {1, 0}.
  EXPECT_EQ(members, (TArray2I{{1, 0}, {2}, {3}}));
  EXPECT_EQ(links, (TArray2I{{1, 0}}));
  EXPECT_EQ(redraw.sizes, (std::vector<std::size_t>{1}));
  // (0, 0) and (0, 1) merge at 1, and the largest squared distance is (0, 0) to (5, 7): 25 + 49 =
  // 74. So the fraction is 1/74.
  EXPECT_DOUBLE_EQ(threshold, 1.0 / 74.0);

  // Down to one cluster, redrawn after each of the three merges; not without Redraw.
  redraw.sizes.clear();
  HierarchicalClusteringByCount(data, 1, members, threshold, centres, links, true, 0, &redraw);
  EXPECT_EQ(redraw.sizes, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(members, (TArray2I{{3, 2, 1, 0}}));
  // Next, (5, 5) and (5, 7) merge at 4. The last link, (5, 5) to (0, 1), is 41, closer than (5, 5)
  // to (0, 0), which is 50.
  EXPECT_EQ(links, (TArray2I{{1, 0}, {3, 2}, {2, 1}}));
  // With the redraw flag false, the redraw object is not called.
  HierarchicalClusteringByCount(data, 1, members, threshold, centres, links, false, 0, &redraw);
  EXPECT_EQ(redraw.sizes.size(), 3u);

  // No records, one record, all records equal.
  for (const TArray2D& d : {TArray2D{}, TArray2D{{1, 2}}, TArray2D{{1, 2}, {1, 2}, {1, 2}}}) {
    // When dmax is 0, the count run reports threshold 0 and still merges equal records into one
    // cluster, while the threshold run (1.01 * 0) merges nothing.
    threshold = 0.5;
    HierarchicalClusteringByCount(d, 1, members, threshold, centres, links, false, 0);
    EXPECT_EQ(members.size(), d.empty() ? 0u : 1u);
    EXPECT_EQ(threshold, 0.0);
    EXPECT_EQ(links.size(), d.empty() ? 0u : d.size() - 1);
    threshold = 1.01;
    HierarchicalClusteringByThreshold(d, count, members, threshold, centres, links, false, 0);
    EXPECT_EQ(count, static_cast<int>(d.size()));  // dmax 0: nothing is below the threshold
  }
}

}  // namespace
}  // namespace tessavo
