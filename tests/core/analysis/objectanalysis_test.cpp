/*
 * Checks the object-analysis routines against fixed reference numbers and against the lower-level
 * routines they wrap: clustering dispatch, colour tables, cluster marks and statistics, per-record
 * value columns, discriminant training and testing, and regression fitting. Most tests build a
 * Fixture, which turns the shared cell table into a script with one table and a data set over its
 * leading fields, then compare the routine's arrays, texts or thrown errors with expected ones.
 * Clustering tests reseed the random generator before each paired call so that the wrapped run and
 * the direct call draw the same numbers. Discriminant targets are read back from the fill-colour
 * marks that the Fixture writes.
 */
#include "core/analysis/objectanalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/numerics/random.h"
#include "core/numerics/vectors.h"
#include "core/scene/colorscales.h"
#include "core/scene/scene.h"
#include "../objectanalysis_data.h"
#include "../tablefixture.h"

namespace tessavo {
namespace {

// Reference values: tests/core/reference/objectanalysis_reference.py.
const TArray2S& kCells = testing::kObjectAnalysisCells;
// Per-row class flags: a nonzero row gets the class colour in Fixture, and Targets must give this
// array back.
const TArray1I& kClassRows = testing::kObjectAnalysisClassRows;
// FitRegression returns the intercept first, so the regression test compares its c[0] with element
// 2 here and c[1], c[2] with elements 0 and 1.
const TArray1D kRegression = {1.4985619995549688, -0.4978913601990188, 0.20071742428658418};  // A, B, intercept
// Besides being compared with RegressionErrors, these values go straight into RegressionQuality
// and RegressionMarks; with the threshold 0.03, records 3 to 9 exceed it, which gives 7 of 16.
const TArray1D kErrors = {0.0034998553153782197, 0.01415956942354546, 0.026395021026711873, 0.032992600019751794,
                          0.04593317983788259,   0.051582540849363756, 0.04661531202479985, 0.046628123992992876,
                          0.04659971388039541,   0.03744317108874995,  0.027035743573616156, 0.02697133335323887,
                          0.014904704192601814,  0.0006324546419592125, 0.009366636289139169, 0.015792610438106536};
constexpr double kQuality = 0.4613597671394274;
// The trained rule has four coefficients with B's slot zero, because only fields 0 and 2 are
// chosen; the other three map onto these in order.
const TArray1D kDiscriminant = {0.3771137714961901, 0.9024611315982122, 0.20820448915043552};  // bias, A, C
// The sign of each score decides which side of the rule a record falls on in DiscriminantMarks.
const TArray1D kScores = {0.5853182606466256, 2.3657507086278287, 1.5234340242844162, -0.698623257823539,
                          -1.0526433216118922, 1.0216446632577616, 2.6188093033198143, 1.623617186097949,
                          -0.2336034803067683, 0.0221829389137137, 2.194909456434346,  3.1828009230720444,
                          1.54643551953494,    -0.32400332516287766, 0.355163938495521, 2.7247491579923406};
// Fixture paints class rows with this colour, and Targets compares each record's fill colour
// against it.
constexpr TColor kClass = clRed;

// A script with the table A, B, C, Y and a data set on the first three
// fields (no normalisation), class rows marked red.
struct Fixture {
  // Table and Data below are taken from references this script hands back, so they are used only
  // while the Fixture lives.
  TScript Script;
  TEDataSet* Table = nullptr;
  TData* Data = nullptr;

  // used is the number of leading fields flagged in UseFlags row 0; the default 3 leaves Y, field
  // 3, out of the data set so that it can serve as a target.
  explicit Fixture(const TArray2S& cells = kCells, int used = 3) {
    Table = &Script.AddTable(MakeTable({"A", "B", "C", "Y"}, cells));
    // The loop is bounded by both sizes, so a shorter cell table, such as the three-row one in the
    // regression test, marks only its own rows.
    for (std::size_t r = 0; r < kClassRows.size() && r < cells.size(); ++r)
      if (kClassRows[r]) Table->Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
    for (int f = 0; f < used; ++f) Script.UseFlags[0][static_cast<std::size_t>(f)] = 1;
    Data = &Script.AddData("d");
    // EXPECT rather than ASSERT: a failed build is reported, but construction still finishes.
    EXPECT_TRUE(Data->BuildFromTable());
    Data->Normalize();
  }
};

// Rebuilds 0/1 class flags per record by mapping each record through RecordRows to its table row,
// so a record still finds its own marks when not every table row becomes a record.
TArray1I Targets(const TData& d) {
  TArray1I t(static_cast<std::size_t>(d.RecordCount));
  for (std::size_t r = 0; r < t.size(); ++r)
    t[r] = d.Table->Marks[static_cast<std::size_t>(d.RecordRows[r])][TPointMark::FillColor] ==
           static_cast<std::int32_t>(kClass);
  return t;
}

// ---- owner ----

TEST(ObjectAnalysisTest, ResultOwnerTellsItsDataSetAndSizes) {
  // Two fixtures with identical contents show that Holds tells data sets apart by identity and not
  // only by their contents.
  Fixture a, b;
  TResultOwner owner;
  EXPECT_FALSE(owner.Holds(a.Data));
  owner.Set(a.Data);
  EXPECT_TRUE(owner.Holds(a.Data));
  EXPECT_FALSE(owner.Holds(b.Data));
  EXPECT_FALSE(owner.Holds(nullptr));
  // Only the count changes, yet Holds now fails, so the owner also compares the record count.
  a.Data->RecordCount -= 1;  // the same data set with other records
  EXPECT_FALSE(owner.Holds(a.Data));
}

// ---- colour table ----

TEST(ObjectAnalysisTest, RainbowColourTable) {
  int r = 0, g = 0, b = 0;
  // The end colours are blue and red, and the middle one equals RainbowColor at 0.5, so colour i
  // sits at i / (n - 1) along the rainbow.
  const TArray1I three = RainbowClusterColors(3);
  ASSERT_EQ(three.size(), 3u);
  RainbowColor(r, g, b, 0.5);
  EXPECT_EQ(three[1], static_cast<std::int32_t>(MakeColor(r, g, b)));
  EXPECT_EQ(three[0], static_cast<std::int32_t>(clBlue));
  EXPECT_EQ(three[2], static_cast<std::int32_t>(clRed));
  EXPECT_EQ(RainbowClusterColors(1), (TArray1I{static_cast<std::int32_t>(clBlue)}));  // no 0 / 0
  EXPECT_TRUE(RainbowClusterColors(0).empty());
}

// Three shapes: a 3 by 2 flat grid, a 4-node chain and a 2 by 2 by 2 block; only the first and
// last node colours are checked.
TEST(ObjectAnalysisTest, NodeColoursOnFlatChainAndThreeDimensionalGrids) {
  struct Case {
    int rows, cols, deps, dim;
  };
  for (const Case c : {Case{3, 2, 1, 2}, Case{4, 1, 1, 1}, Case{2, 2, 2, 3}}) {
    TRectangularGrid g;
    g.NumRow = c.rows;
    g.NumCol = c.cols;
    g.NumDep = c.deps;
    g.GridDimension = c.dim;
    g.Dimension = 2;
    g.MakeGrid();
    const TArray1I colors = NodeClusterColors(g);
    ASSERT_EQ(colors.size(), static_cast<std::size_t>(g.NodeCount())) << c.dim;
    // Node 0 sits at the lowest x and y: BivariateColor(0, 0); a direction
    // without range counts as 0.
    int r = 0, gr = 0, b = 0;
    BivariateColor(r, gr, b, 0, 0);
    EXPECT_EQ(colors[0], static_cast<std::int32_t>(MakeColor(r, gr, b))) << c.dim;
    // The expected last colour uses 1 on an axis only where the last node lies beyond the first;
    // on the chain the y axis has no range and so gets 0.
    const TArray1D& last = g.InternalCoordinates().back();
    const TArray1D& first = g.InternalCoordinates().front();
    BivariateColor(r, gr, b, last[0] > first[0] ? 1.0 : 0.0, last[1] > first[1] ? 1.0 : 0.0);
    EXPECT_EQ(colors.back(), static_cast<std::int32_t>(MakeColor(r, gr, b))) << c.dim;
  }
}

// ---- clusterings ----

TEST(ObjectAnalysisTest, EveryMethodEqualsTheCoreRoutine) {
  Fixture fx;
  const TArray2D& data = fx.Data->Values;
  TClusterJob job;
  job.Data = data;
  job.Count = 3;
  TArray2I members;
  TArray2D centres, links;
  double value = 0;

  // Seeding 7 before both the wrapped and the direct k-means gives them the same starting draws,
  // so members and centres must match exactly.
  SetRandSeed(7);
  job.Method = cmKMeans;
  const TClusterOutcome km = RunClustering(job);
  SetRandSeed(7);
  KMeans(data, 3, members, value, centres, {}, 0);
  EXPECT_EQ(km.Members, members);
  EXPECT_EQ(km.Centres, centres);
  // The window hands k-means its records as one block.
  TClusterJob blockJob;
  blockJob.Method = cmKMeans;
  blockJob.Count = 3;
  // Data is left empty here; given the same seed, the block must give the same clusters as the
  // plain array.
  ASSERT_TRUE(blockJob.Block.CopyFrom(data));
  SetRandSeed(7);
  const TClusterOutcome kmBlock = RunClustering(blockJob);
  EXPECT_EQ(kmBlock.Members, members);
  EXPECT_EQ(kmBlock.Centres, centres);

  // By-colour clustering reads the table marks through RecordRows; with only the class rows
  // recoloured, two clusters come out.
  job.Method = cmByColors;
  job.Marks = fx.Table->Marks;
  job.RecordRows = fx.Data->RecordRows;
  const TClusterOutcome byColor = RunClustering(job);
  ClassClusters(data, 0, members, value, centres, fx.Table->Marks, fx.Data->RecordRows);
  EXPECT_EQ(byColor.Members, members);
  EXPECT_EQ(byColor.Count, 2);

  TRectangularGrid g;
  g.NumRow = 2;
  g.NumCol = 2;
  g.GridDimension = 2;
  g.Dimension = 3;
  g.MakeGrid();
  // The nodes are overwritten after MakeGrid with chosen 3-D positions; records are split by node,
  // giving one cluster per node, 4 in all.
  g.Nodes = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 1}};
  job.Method = cmByNodes;
  job.Grid = &g;
  const TClusterOutcome byNode = RunClustering(job);
  NodeClusters(data, 0, members, value, centres, g);
  EXPECT_EQ(byNode.Members, members);
  EXPECT_EQ(byNode.Count, 4);

  TArray2I mergeLinks;
  job.Method = cmHierarchical;
  // The job carries the threshold by value, while the direct routine takes it by reference and may
  // update it, so the outcome is compared with the updated local.
  job.Threshold = 0.3;
  const TClusterOutcome h = RunClustering(job);
  int count = 0;
  double threshold = 0.3;
  HierarchicalClusteringByThreshold(data, count, members, threshold, centres, mergeLinks, false, 0);
  EXPECT_EQ(h.Members, members);
  EXPECT_EQ(h.MergeLinks, mergeLinks);
  EXPECT_DOUBLE_EQ(h.Threshold, threshold);
  EXPECT_EQ(h.Count, count);

  job.Method = cmHierarchicalByCount;
  job.Count = 4;
  const TClusterOutcome hc = RunClustering(job);
  // threshold serves as an output here; in count mode the count is fixed at 4 and the threshold is
  // reported back.
  HierarchicalClusteringByCount(data, 4, members, threshold, centres, mergeLinks, false, 0);
  EXPECT_EQ(hc.Members, members);
  EXPECT_DOUBLE_EQ(hc.Threshold, threshold);
  EXPECT_EQ(hc.Count, 4);

  job.Method = cmBySelectedObjects;
  // The two given centres are used as they are: the outcome returns them unchanged.
  job.Centres = {{0, 0, 0}, {2, 0, 0}};
  const TClusterOutcome part = RunClustering(job);
  PartitionEuclidean(data, 2, members, value, job.Centres);
  EXPECT_EQ(part.Members, members);
  EXPECT_EQ(part.Centres, job.Centres);
  // Without centres, selected-object clustering has nothing to partition around and throws.
  job.Centres.clear();
  EXPECT_THROW(RunClustering(job), TessavoError);
}

TEST(ObjectAnalysisTest, AStopRequestEndsLongClusterings) {
  Fixture fx;
  TClusterJob job;
  job.Data = fx.Data->Values;
  TClusterControl control;
  // Stop is set before the run starts, so each long method throws TClusteringStopped at its first
  // check instead of returning.
  control.Stop = true;
  for (int method : {cmKMeans, cmHierarchical, cmHierarchicalByCount}) {
    job.Method = method;
    EXPECT_THROW(RunClustering(job, nullptr, nullptr, &control), TClusteringStopped) << method;
  }
  EXPECT_TRUE(ClusteringRunsLong(cmKMeans));
  EXPECT_FALSE(ClusteringRunsLong(cmByNodes));
}

TEST(ObjectAnalysisTest, ClusterMarksColourEveryMember) {
  Fixture fx;
  const TArray2I members = {{0, 2}, {}, {1, 3}};
  const TArray1I colors = {0x11, 0x22, 0x33};
  // ClusterMarks turns clusters into colour groups, and ApplyMarks writes them into the data set's
  // selection arrays.
  ApplyMarks(*fx.Data, ClusterMarks(members, colors));
  // Records are listed cluster by cluster, the empty middle cluster adding nothing; each record
  // takes its own cluster's colour.
  EXPECT_EQ(fx.Data->SelRecords, (TArray1I{0, 2, 1, 3}));
  EXPECT_EQ(fx.Data->SelColors, (TArray1I{0x11, 0x11, 0x33, 0x33}));
  EXPECT_EQ(fx.Data->SelSizes, (TArray1I{4, 4, 4, 4}));  // -1: the row's own size
}

TEST(ObjectAnalysisTest, StatisticsTextsAndNonEmptyCount) {
  // Cluster 0: two records at distance 2 (spread 1, root 1); cluster 1 empty.
  const TArray2D data = {{0, 0}, {2, 0}, {5, 5}};
  // Each row text is "count/spread"; an empty cluster gets an empty text, and NonEmpty counts only
  // clusters with records.
  const TClusterStatistics s = ClusterStatistics(data, {{0, 1}, {}, {2}}, 0);
  EXPECT_EQ(s.RowTexts, (TArray1S{"2/1.00000", "", "1/0.00000"}));
  EXPECT_EQ(s.NonEmpty, 2);
  // sqrt((2 * 1 + 1 * 0) / 3)
  EXPECT_EQ(s.DeviationText, "Class-class deviation = " + FormatFixed(std::sqrt(2.0 / 3.0), 6, 6));
  // The literal pins the six-decimal format of the deviation.
  EXPECT_EQ(s.DeviationText, "Class-class deviation = 0.816497");
  EXPECT_EQ(NonEmptyText(2, 3), "2 of 3 clusters have records");
  // City-block spread: mean distance 1 to the centroid (1, 0).
  EXPECT_EQ(ClusterStatistics(data, {{0, 1}}, 1).RowTexts[0], "2/1.00000");
}

TEST(ObjectAnalysisTest, ClassAndDistanceColumns) {
  const TArray2I members = {{0, 1}, {1, 3}};  // record 1 in both: the last wins
  // k takes only 1 and 12; cluster numbers are right-aligned to two characters, so 12 fills the
  // width.
  for (int k = 1; k <= 12; k += 11) {
    TArray2I many(static_cast<std::size_t>(k));
    many.back() = {0};
    EXPECT_EQ(ClusterNumberColumn(many, 1)[0], k == 1 ? " 1" : "12");
  }
  // Records 2 and 4 belong to no cluster and get empty cells; record 1 reads " 2" because its
  // later cluster wins.
  EXPECT_EQ(ClusterNumberColumn(members, 5), (TArray1S{" 1", " 2", "", " 2", ""}));
  const TArray2D data = {{0, 0}, {3, 4}, {9, 9}, {1, MissingValue()}};
  // Record 1 at (3, 4) lies 5 from the origin; record 3 still gets 1.00000 despite its missing y,
  // and record 2, in no cluster, stays empty.
  EXPECT_EQ(ClusterDistanceColumn(data, members, {{0, 0}, {0, 0}}),
            (TArray1S{"   0.00000", "   5.00000", "", "   1.00000"}));
  // Without centres (after Cancel) no distance is made up.
  EXPECT_EQ(ClusterDistanceColumn(data, members, {}), (TArray1S{"", "", "", ""}));
}

TEST(ObjectAnalysisTest, SeparateSelectedCentres) {
  const TArray2D data = {{0, 0}, {2, 2}, {4, MissingValue()}, {6, 6}};
  // With no earlier centres two come back: the mean of the selected records, where the repeated 3
  // counts once ((2 + 6) / 2 = 4, not 14 / 3), and the mean of the rest, records 0 and 2.
  const TArray2D two = SeparateSelectedCentres(data, {3, 1, 3}, {});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (TArray1D{4, 4}));
  EXPECT_EQ(two[1][0], 2);
  EXPECT_TRUE(IsMissing(two[1][1]));  // missing in an averaged record
  // With earlier centres, the selected mean is appended last.
  const TArray2D three = SeparateSelectedCentres(data, {0}, two);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[2], (TArray1D{0, 0}));
  // An empty selection is refused, and so is selecting all four records, which leaves no rest.
  EXPECT_THROW(SeparateSelectedCentres(data, {}, {}), TessavoError);
  EXPECT_THROW(SeparateSelectedCentres(data, {0, 1, 2, 3}, {}), TessavoError);
}

TEST(ObjectAnalysisTest, SelectedObjectCentresAndCentroidSpheres) {
  Fixture fx;
  fx.Data->Objects.push_back(std::make_unique<TAddObjectSphere>("s", TArray1D{1, 2, 3}, 0.5, clRed));
  fx.Data->Objects.push_back(std::make_unique<TAddObjectSphere>("hidden", TArray1D{9, 9, 9}, 0.5, clRed));
  // A sphere with Visible 0 is left out of the selected centres.
  fx.Data->Objects.back()->Visible = 0;
  EXPECT_EQ(SelectedObjectCentres(*fx.Data), (TArray2D{{1, 2, 3}}));

  // Sizes 10, 2, 0: m = 4, v = (100 + 4) / 3 - 16 = 18.666...
  const TArray2I members = {TArray1I(10, 0), {1, 2}, {}};
  const std::vector<TSphereSpec> s =
      CentroidSpheres(*fx.Data, members, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {0x10, 0x20, 0x30});
  ASSERT_EQ(s.size(), 3u);
  const double v = 104.0 / 3.0 - 16.0;
  EXPECT_EQ(s[0].Name, "Centr0");
  EXPECT_EQ(s[2].Name, "Centr2");
  // Radius is 0.2 + 0.1 (size - mean) / variance: cluster 0 is 6 above the mean of 4.
  EXPECT_DOUBLE_EQ(s[0].Radius, 6 * 0.1 / v + 0.2);
  EXPECT_DOUBLE_EQ(s[1].Radius, -2 * 0.1 / v + 0.2);
  EXPECT_DOUBLE_EQ(s[2].Radius, 0.2 - 0.4 / v);  // 0.1786: above the floor
  EXPECT_EQ(s[1].Centre, (TArray1D{2, 2, 2}));
  EXPECT_EQ(s[1].Color, 0x20u);
  // A cluster far below the mean size gets the floor 0.05; equal sizes 0.2.
  // Sizes 1, 1, 1, 0: m = 0.75, v = 0.1875, the empty one -0.75 0.1 / v + 0.2 = -0.2.
  const std::vector<TSphereSpec> floor =
      CentroidSpheres(*fx.Data, {{0}, {1}, {2}, {}}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {});
  EXPECT_DOUBLE_EQ(floor[3].Radius, 0.05);
  // Two clusters of one record each have variance 0 and keep the base radius 0.2.
  EXPECT_DOUBLE_EQ(CentroidSpheres(*fx.Data, {{0}, {1}}, {{0, 0, 0}, {1, 1, 1}}, {})[0].Radius, 0.2);
}

// ---- values ----

TEST(ObjectAnalysisTest, ValueScaleCases) {
  // A scale maps a value to a size as A * value + B within the given minimum and maximum; for 1 to
  // 3 onto 1 to 6, 2.5 * 1 - 1.5 = 1 and 2.5 * 3 - 1.5 = 6.
  struct Case {
    TArray1D values;
    double a, b;
  };
  const Case cases[] = {
      {{1, 3, 2}, 2.5, -1.5},     // (6 - 1) / (3 - 1), 1 - a 1
      {{2, 2, 2}, 0.5, 0},        // equal and not 0: min size / value
      {{0, 0}, 0, 1},             // all 0: the minimal size through b
      {{MissingValue()}, 0, 1},   // nothing present
  };
  for (const Case& c : cases) {
    const TValueScale s = ValueScale(c.values, 1, 6);
    EXPECT_DOUBLE_EQ(s.A, c.a);
    EXPECT_DOUBLE_EQ(s.B, c.b);
  }
  // The mean skips the missing value: (1 + 3 + 2) / 3 = 2.
  const TValueScale s = ValueScale({1, 3, 2, MissingValue()}, 1, 6);
  EXPECT_DOUBLE_EQ(s.Mean, 2);
  // One group per present value; the missing record gets no group.
  const std::vector<TMarkGroup> g = ValueMarks({1, 3, 2, MissingValue()}, s);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].Size, 1);
  EXPECT_EQ(g[1].Size, 6);
  EXPECT_EQ(g[2].Size, 4);  // 3.5 rounds to the even 4
  EXPECT_EQ(g[2].Records, (TArray1I{2}));
  // For equal values, every mark takes the minimal size 1.
  for (const TMarkGroup& m : ValueMarks({2, 2}, ValueScale({2, 2}, 1, 6))) EXPECT_EQ(m.Size, 1);
}

TEST(ObjectAnalysisTest, RecordValuesOfEveryKind) {
  Fixture fx;
  // A two-node chain along x from (0, 0, 0) to (2, 0, 0), in 3 dimensions like the data.
  TRectangularGrid g;
  g.NumRow = 2;
  g.NumCol = 1;
  g.GridDimension = 1;
  g.Dimension = 3;
  g.MakeGrid();
  g.Nodes = {{0, 0, 0}, {2, 0, 0}};
  // The field index -1 is not read for the grid-based kinds.
  const TArray1D node = RecordValuesOf(*fx.Data, vkNodeDistance, &g, -1);
  const TArray1D proj = RecordValuesOf(*fx.Data, vkProjectionDistance, &g, -1);
  const TArray1D unst = RecordValuesOf(*fx.Data, vkInstability, &g, -1);
  // Record 1 (2.027116, 0, 0.764842): nearest node 1, projection onto the
  // segment clamps at x = 2.
  EXPECT_NEAR(node[1], std::sqrt(0.027116 * 0.027116 + 0.764842 * 0.764842), 1e-12);
  EXPECT_NEAR(proj[1], node[1], 1e-12);
  // Record 2 (1.231003, 2, 0.169967): projected inside the segment.
  EXPECT_NEAR(proj[2], std::sqrt(4 + 0.169967 * 0.169967), 1e-12);
  EXPECT_DOUBLE_EQ(unst[0], 4.0);  // the chain's nodes are 2 apart (-1 .. 1)
  // Field 3 is Y, read from the table cells rather than from the data set.
  const TArray1D field = RecordValuesOf(*fx.Data, vkField, nullptr, 3);
  EXPECT_DOUBLE_EQ(field[15], 5.243429);
  // With no weights set, every record reads 0.
  EXPECT_EQ(RecordValuesOf(*fx.Data, vkWeight, nullptr, -1), TArray1D(16, 0.0));
  fx.Data->Weights.assign(16, 2.5);
  EXPECT_EQ(RecordValuesOf(*fx.Data, vkWeight, nullptr, -1), TArray1D(16, 2.5));
  // Node distances need a grid, and the grid's dimension must match the data's 3.
  EXPECT_THROW(RecordValuesOf(*fx.Data, vkNodeDistance, nullptr, -1), TessavoError);
  g.Dimension = 2;
  EXPECT_THROW(RecordValuesOf(*fx.Data, vkNodeDistance, &g, -1), TessavoError);
  // An empty field cell is missing; a text is refused.
  fx.Table->Cells[3][3] = "";
  EXPECT_TRUE(IsMissing(RecordValuesOf(*fx.Data, vkField, nullptr, 3)[3]));
  fx.Table->Cells[3][3] = "x";
  EXPECT_THROW(RecordValuesOf(*fx.Data, vkField, nullptr, 3), TessavoError);

  EXPECT_EQ(ValueColumnName(vkNodeDistance), "MSE");
  EXPECT_EQ(ValueColumnName(vkProjectionDistance), "MSPE");
  EXPECT_EQ(ValueColumnName(vkInstability), "ProjUnst");
  EXPECT_EQ(ValueColumnName(vkField), "");
  EXPECT_EQ(ValueColumnName(vkWeight), "");
  // Four decimals, and an empty cell for a missing value.
  EXPECT_EQ(ValueColumn({1.5, -0.25, MissingValue(), 123.45678}), (TArray1S{"1.5000", "-0.2500", "", "123.4568"}));
}

// ---- item texts ----

TEST(ObjectAnalysisTest, FunctionItemsAndTheirCells) {
  // Name plus the value with six decimals in parentheses; SplitFunctionItem undoes this, keeping
  // the blank on the name, and gives two empty strings for a text without parentheses.
  EXPECT_EQ(FunctionItemText("A", 1.5), "A (1.500000)");
  EXPECT_EQ(FunctionItemText("A0", -0.25), "A0 (-0.250000)");
  EXPECT_EQ(SplitFunctionItem("A (1.500000)"), (std::pair<std::string, std::string>{"A ", "1.500000"}));
  EXPECT_EQ(SplitFunctionItem("Plain"), (std::pair<std::string, std::string>{}));
  // Only types 2, 3, 4, 6 and 7 count as numeric among those checked.
  EXPECT_TRUE(IsNumericFieldType(2) && IsNumericFieldType(3) && IsNumericFieldType(4) && IsNumericFieldType(6) &&
              IsNumericFieldType(7));
  EXPECT_FALSE(IsNumericFieldType(1) || IsNumericFieldType(5) || IsNumericFieldType(9));
}

// ---- discriminant ----

TEST(ObjectAnalysisTest, DiscriminantAgainstTheOfflineRule) {
  Fixture fx;
  const TArray1I targets = Targets(*fx.Data);
  EXPECT_EQ(targets, kClassRows);
  // The rule is trained on fields A and C with up to 100 iterations.
  const TDiscriminant d = TrainDiscriminant(*fx.Data, targets, {0, 2}, 100, 1);
  ASSERT_EQ(d.Coefs.size(), 4u);
  EXPECT_NEAR(d.Coefs[0], kDiscriminant[0], 1e-12);
  EXPECT_NEAR(d.Coefs[1], kDiscriminant[1], 1e-12);
  EXPECT_EQ(d.Coefs[2], 0.0);  // B not chosen
  EXPECT_NEAR(d.Coefs[3], kDiscriminant[2], 1e-12);
  // All 9 class records land on the positive side, and 3 of the 7 others land there too.
  EXPECT_EQ((std::array<int, 4>{d.TP, d.TN, d.FP, d.FN}), (std::array<int, 4>{9, 4, 3, 0}));
  for (std::size_t r = 0; r < kScores.size(); ++r)
    EXPECT_NEAR(LinearScore(d.Coefs, fx.Data->Values[r]), kScores[r], 1e-12) << r;

  // Training texts count per true class: overall 3 / 16 = 18.750 %, and the second error type is 3
  // of the 7 records outside the class, 42.857 %.
  EXPECT_EQ(DiscriminantTrainTexts(9, 4, 3, 0),
            (std::array<std::string, 3>{"Overall 18.750% T=13,F=3 Sn=100.00 Sp=75.00", "Error 1 type 0.000% TP=9,FN=0)",
                                        "Error 2 type 42.857% TN=4,FP=3)"}));
  int tp = 0, tn = 0, fp = 0, fn = 0;
  // Testing on the training records gives back the training counts.
  TestDiscriminant(*fx.Data, d.Coefs, targets, tp, tn, fp, fn);
  EXPECT_EQ((std::array<int, 4>{tp, tn, fp, fn}), (std::array<int, 4>{9, 4, 3, 0}));
  // Test texts count per predicted side: 3 of the 12 positive predictions are wrong (25 %), and
  // none of the 4 negative ones.
  EXPECT_EQ(DiscriminantTestTexts(9, 4, 3, 0),
            (std::array<std::string, 3>{"Overall error 18.750% (Rgt.:13,Wr.3)", "Error 1 type 25.000% (Rgt.:9,Wr.3)",
                                        "Error 2 type 0.000% (Rgt.:4,Wr.0)"}));

  // Marks: the class on the positive side keeps its size; rows 2, 7, 12 are
  // on the positive side but not of the class: class colour, 4 + 10 |s|.
  const std::vector<TMarkGroup> marks = DiscriminantMarks(*fx.Data, d.Coefs, targets, kClass);
  // The sentinel -2 would show any record that no group covers.
  TArray1I color(16, -2), size(16, -2);
  for (const TMarkGroup& g : marks)
    for (std::int32_t r : g.Records) {
      color[static_cast<std::size_t>(r)] = g.Color;
      size[static_cast<std::size_t>(r)] = g.Size;
    }
  for (std::size_t r = 0; r < 16; ++r) {
    const bool positive = kScores[r] > 0;
    EXPECT_EQ(color[r], positive ? static_cast<std::int32_t>(kClass) : 0) << r;
    // A record on its correct side keeps its own size (-1); a record on the wrong side grows with
    // the size of its score.
    if (positive == (kClassRows[r] == 1))
      EXPECT_EQ(size[r], -1) << r;
    else
      EXPECT_EQ(size[r], 4 + RoundToInt(10 * std::abs(kScores[r]))) << r;
  }
  // Row 2: 10 * 1.5234 rounds to 15, plus 4 gives 19; row 7: 16.236 rounds to 16, giving 20.
  EXPECT_EQ(size[2], 19);
  EXPECT_EQ(size[7], 20);
  // Scores are written with six decimals in a width of 8.
  EXPECT_EQ(ScoreColumn(*fx.Data, d.Coefs)[3], FormatFixed(kScores[3], 6, 8));
}

TEST(ObjectAnalysisTest, DiscriminantRefusesAnEmptyClassOrNoField) {
  Fixture fx;
  // Targets of only 0 or only 1 leave one class empty; no fields, or field 7 outside the three
  // used, are refused too.
  EXPECT_THROW(TrainDiscriminant(*fx.Data, TArray1I(16, 0), {0, 2}, 100, 1), TessavoError);
  EXPECT_THROW(TrainDiscriminant(*fx.Data, TArray1I(16, 1), {0, 2}, 100, 1), TessavoError);
  EXPECT_THROW(TrainDiscriminant(*fx.Data, kClassRows, {}, 100, 1), TessavoError);
  EXPECT_THROW(TrainDiscriminant(*fx.Data, kClassRows, {7}, 100, 1), TessavoError);
}

TEST(ObjectAnalysisTest, NoScoreForARuleThatWasNotTrained) {
  Fixture fx;
  // No iteration: no rule, so no counts that read as a perfect score.
  EXPECT_THROW(TrainDiscriminant(*fx.Data, kClassRows, {0, 2}, 0, 1), TessavoError);
  EXPECT_THROW(TrainDiscriminant(*fx.Data, kClassRows, {0, 2}, -3, 1), TessavoError);
  // A single iteration is enough to yield a rule.
  EXPECT_NO_THROW(TrainDiscriminant(*fx.Data, kClassRows, {0, 2}, 1, 1));
}

TEST(ObjectAnalysisTest, RecordsLeftOutForGapsAreCountedAndNamed) {
  // The blanks fall in three different rows: row 3 in A, row 5 in C, row 6 in B.
  TArray2S cells = kCells;
  cells[3][0] = "";
  cells[5][2] = "";
  cells[6][1] = "";
  Fixture fx(cells);
  // Fields A and C lose rows 3 and 5, leaving 14; all three fields lose one more, leaving 13; B
  // alone loses only row 6, leaving 15.
  EXPECT_EQ(CompleteRecordCount(*fx.Data, {0, 2}), 14);
  EXPECT_EQ(CompleteRecordCount(*fx.Data, {0, 1, 2}), 13);
  EXPECT_EQ(CompleteRecordCount(*fx.Data, {1}), 15);
  EXPECT_EQ(TrainDiscriminant(*fx.Data, kClassRows, {0, 2}, 100, 1).Used, 14);
  // The text is empty when no record is left out, and otherwise names total minus used.
  const std::pair<std::pair<int, int>, std::string> cases[] = {
      {{16, 16}, ""},
      {{16, 14}, "2 of 16 records left out: they have no value in a chosen field."},
      {{178, 122}, "56 of 178 records left out: they have no value in a chosen field."},
      {{5, 0}, "5 of 5 records left out: they have no value in a chosen field."},
  };
  for (const auto& [counts, text] : cases) EXPECT_EQ(LeftOutText(counts.first, counts.second), text);
}

// ---- regression ----

TEST(ObjectAnalysisTest, RegressionAgainstNumpyLeastSquares) {
  Fixture fx;
  // Column 3 (Y) supplies the targets.
  const TArray1D targets = RegressionTargets(*fx.Data, 3);
  // The coefficients are the intercept followed by one per data-set field; C is not chosen and
  // gets 0.
  const TArray1D c = FitRegression(*fx.Data, targets, {0, 1}, fx.Data->FieldNames);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_NEAR(c[0], kRegression[2], 1e-5);
  EXPECT_NEAR(c[1], kRegression[0], 1e-5);
  EXPECT_NEAR(c[2], kRegression[1], 1e-5);
  EXPECT_EQ(c[3], 0.0);
  const TArray1D e = RegressionErrors(*fx.Data, c, targets);
  for (std::size_t r = 0; r < kErrors.size(); ++r) EXPECT_NEAR(e[r], kErrors[r], 1e-4) << r;
  EXPECT_NEAR(DefaultQuality(targets), kQuality, 1e-12);
  const double range = TargetRange(targets);
  // The range is the largest target minus the smallest, 5.243429 - (-2.391505).
  EXPECT_DOUBLE_EQ(range, 5.243429 + 2.391505);

  // 7 of 16 errors exceed 0.03, which is 43.75 %; 0.03 against the range of 7.634934 is 0.39 %.
  const TRegressionQuality q = RegressionQuality(kErrors, 0.03, range);
  EXPECT_EQ(q.Errors, 7);
  EXPECT_EQ(q.ErrorText, "number of errors = 7 (43.7500 %)");
  EXPECT_EQ(q.RangeText, "0.39 % from ampl.");
  const std::vector<TMarkGroup> marks = RegressionMarks(*fx.Data, kErrors, 0.03, range);
  for (const TMarkGroup& g : marks) {
    EXPECT_EQ(g.Color, -1);
    // Regression marks never change colour (-1); only records above the threshold get size 4.
    for (std::int32_t r : g.Records) EXPECT_EQ(g.Size, kErrors[static_cast<std::size_t>(r)] > 0.03 ? 4 : -1) << r;
  }
  // An error of half the range grows by 25.
  const std::vector<TMarkGroup> big = RegressionMarks(*fx.Data, {range / 2}, 0.03, range);
  EXPECT_EQ(big[0].Size, 29);
}

TEST(ObjectAnalysisTest, RegressionRefusesConstantAndDependentArguments) {
  // edit rewrites one row's cells; field is the name the refusal must quote.
  struct Case {
    const char* what;
    std::function<void(TArray1S&, std::size_t)> edit;
    const char* field;
  };
  const Case cases[] = {
      {"constant", [](TArray1S& c, std::size_t) { c[1] = "0.500000"; }, "B"},
      {"dependent", [](TArray1S& c, std::size_t) { c[2] = FormatFixed(2 * *ParseDouble(c[0]) + 1, 6); }, "C"},
  };
  for (const Case& k : cases) {
    TArray2S cells = kCells;
    for (std::size_t r = 0; r < cells.size(); ++r) k.edit(cells[r], r);
    Fixture fx(cells);
    const TArray1D targets = RegressionTargets(*fx.Data, 3);
    try {
      FitRegression(*fx.Data, targets, {0, 1, 2}, fx.Data->FieldNames);
      ADD_FAILURE() << k.what << ": no refusal";
    } catch (const TessavoError& e) {
      // The refusal must name the offending field in double quotes.
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + k.field + "\""), std::string::npos) << e.what();
    }
  }
  Fixture fx;
  EXPECT_THROW(FitRegression(*fx.Data, RegressionTargets(*fx.Data, 3), {}, {}), TessavoError);
  // A target cell that is empty or no number names its row.
  fx.Table->Cells[5][3] = "";
  EXPECT_THROW(RegressionTargets(*fx.Data, 3), TessavoError);
  // Too few records for the coefficients.
  Fixture few(TArray2S(kCells.begin(), kCells.begin() + 3));
  EXPECT_THROW(FitRegression(*few.Data, RegressionTargets(*few.Data, 3), {0, 1, 2}, few.Data->FieldNames),
               TessavoError);
}

}  // namespace
}  // namespace tessavo
