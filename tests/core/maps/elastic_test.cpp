/*
 * Tests the elastic map fitting steps: the effective coefficients, PartitionData's assignment of
 * records to their nearest nodes (taxons), the per-coordinate linear system, SolveCoordinate,
 * ElasticIteration and CalcEnergy with its stop rule. A three-node chain with four records pins
 * exact numbers that can be worked by hand. Larger clouds are fitted side by side with
 * DenseReference, pass by pass, and every value must agree bit for bit. These runs cover every
 * grid type, weights, missing values and several thread counts set through SetHardwareThreads.
 */
#include "core/maps/elastic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/model/map.h"
#include "core/numerics/parallel.h"
#include "../elasticfixture.h"

namespace tessavo {
namespace {

using testing::CloudData;
using testing::DenseReference;
using testing::FitFixture;

// Records 0, 0.2, 1.8, 2 on a chain of three nodes at 0, 1, 2.
FitFixture Chain() {
  // The data is one-dimensional, the grid is 3 rows by 1 column by 1 layer, and the node positions
  // are given explicitly as 0, 1, 2.
  return FitFixture({{0.0}, {0.2}, {1.8}, {2.0}}, gtRectangular, 3, 1, 1, {{0.0}, {1.0}, {2.0}});
}

// Compares entry by entry within tol, after checking that the row counts agree. It is used here on
// square system matrices.
void ExpectMatrixNear(const TArray2D& got, const TArray2D& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << i << "," << j;
}

// Taxon rows hold exactly TaxonSizes[n] records; the reference keeps M slots.
void ExpectSameTaxons(const TMap& m, const DenseReference& ref) {
  // Sizes are checked first so that the slices below stay inside each reference row.
  ASSERT_EQ(m.TaxonSizes, ref.TaxonSizes);
  for (std::size_t n = 0; n < ref.N(); ++n) {
    // Only the first TaxonSizes[n] slots of the reference row are filled.
    const TArray1I want(ref.Taxons[n].begin(), ref.Taxons[n].begin() + ref.TaxonSizes[n]);
    EXPECT_EQ(m.Taxons[n], want) << "node " << n;
  }
}

TEST(ElasticCoefficients, ScaleWithTheGridDimension) {
  struct Case {
    int n, g;
    double lambda, mu, le, me;
  };
  const Case cases[] = {
      {8, 1, 2, 3, 0.16, 2.4},     // N·λ/100, N·μ/10
      {8, 2, 2, 3, 0.02, 0.03},    // λ/100, μ/100
      {8, 3, 2, 3, 0.01, 0.0015},  // N^(-1/3)·λ/100, N^(-1/3)·μ/1000
      {625, 2, 1, 1, 0.01, 0.01},
      {27, 3, 3, 3, 0.01, 0.001},
  };
  // Example for N = 27, g = 3: N^(-1/3) = 1/3, so λe = 3·(1/3)/100 = 0.01 and μe = 3·(1/3)/1000 =
  // 0.001. With N = 625 and g = 2 the node count drops out: 1/100 = 0.01.
  for (const Case& c : cases) {
    const TElasticCoefficients k = EffectiveCoefficients(c.n, c.g, c.lambda, c.mu);
    EXPECT_NEAR(k.Lambda, c.le, 1e-15) << c.n << " " << c.g;
    EXPECT_NEAR(k.Mu, c.me, 1e-15) << c.n << " " << c.g;
  }
}

TEST(ElasticIteration, ChainWorkedByHand) {
  FitFixture fx = Chain();
  TMap& m = *fx.Map;
  PartitionData(m);
  // Records 0 and 0.2 are nearest to node 0, and 1.8 and 2.0 are nearest to node 2, so the middle
  // node gets no records.
  EXPECT_EQ(m.TaxonSizes, (TArray1I{2, 0, 2}));
  EXPECT_EQ(m.Taxons, (TArray2I{{0, 1}, {}, {2, 3}}));
  // Each entry is the node's record share plus λe times the stretching stencil and μe times the
  // square of the bending stencil (1, −2, 1). At the ends this gives 0.5 + 0.03 + 0.3 = 0.83 on
  // the diagonal and −0.03 − 0.6 = −0.63 next to it. In the middle it gives 0.06 + 4·0.3 = 1.26.
  BuildSystemMatrix(m);
  // λe = 3/100, μe = 3/10; shares 1/2, 0, 1/2 (the middle node's taxon is empty).
  ExpectMatrixNear(m.SystemMatrix.ToDense(),
                   {{0.83, -0.63, 0.3}, {-0.63, 1.26, -0.63}, {0.3, -0.63, 0.83}}, 1e-15);
  // Each taxon's coordinate sum is divided by M = 4, the number of records: (0 + 0.2)/4 = 0.05 and
  // (1.8 + 2.0)/4 = 0.95.
  BuildRightHandSide(m, 0);
  EXPECT_NEAR(m.RHS[0], 0.05, 1e-15);
  EXPECT_EQ(m.RHS[1], 0.0);
  EXPECT_NEAR(m.RHS[2], 0.95, 1e-15);
  // Solution is seeded with the nodes' current coordinates, 0, 1, 2.
  EXPECT_EQ(m.Solution, (TArray1D{0, 1, 2}));

  m.Stop = 0;
  // This PrevEnergy keeps the first pass from counting as converged, so Stop can come only from a
  // real energy change, within at most 50 passes.
  m.PrevEnergy = 1e100;
  TElasticWork work;
  for (int pass = 0; pass < 50 && m.Stop == 0; ++pass) {
    ElasticIteration(m, &work);
    CalcEnergy(m, &work);
  }
  EXPECT_EQ(m.Stop.load(), 1);
  EXPECT_EQ(m.TaxonSizes, (TArray1I{2, 0, 2}));
  // The solution of the system above: 8/53, 1, 98/53.
  EXPECT_NEAR(m.Grid->Nodes[0][0], 8.0 / 53, 1e-4);
  EXPECT_NEAR(m.Grid->Nodes[1][0], 1.0, 1e-4);
  EXPECT_NEAR(m.Grid->Nodes[2][0], 98.0 / 53, 1e-4);
}

TEST(SolveCoordinate, SolvesTheChainOnceAndMovesOnlyItsCoordinate) {
  FitFixture fx = Chain();
  TMap& m = *fx.Map;
  // With this tolerance one call reaches the exact solution to 1e-13. Solution ends up equal to
  // the coordinates written into the nodes.
  m.Eps = 1e-15;
  PartitionData(m);
  BuildSystemMatrix(m);
  SolveCoordinate(m, 0);
  EXPECT_NEAR(m.Grid->Nodes[0][0], 8.0 / 53, 1e-13);
  EXPECT_NEAR(m.Grid->Nodes[1][0], 1.0, 1e-13);
  EXPECT_NEAR(m.Grid->Nodes[2][0], 98.0 / 53, 1e-13);
  EXPECT_EQ(m.Solution, (TArray1D{m.Grid->Nodes[0][0], m.Grid->Nodes[1][0], m.Grid->Nodes[2][0]}));
  EXPECT_NEAR(m.RHS[0], 0.05, 1e-15);
}

TEST(BuildRightHandSide, ARecordWithoutTheCoordinateAddsNothingAndMStaysTheDivisor) {
  FitFixture fx({{0.0, 4.0}, {0.2, MissingValue()}, {1.8, 2.0}, {2.0, 6.0}}, gtRectangular, 3, 1, 1,
                {{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}});
  TMap& m = *fx.Map;
  PartitionData(m);
  ASSERT_EQ(m.Taxons, (TArray2I{{0, 1}, {}, {2, 3}}));
  BuildRightHandSide(m, 1);
  // The record missing this coordinate adds nothing to its taxon's sum, but the divisor is still
  // all 4 records, so node 0 gets 4/4 rather than 4/3.
  EXPECT_EQ(m.RHS, (TArray1D{4.0 / 4, 0.0, 8.0 / 4}));
  // The start values are the nodes' second coordinates, all 0.
  EXPECT_EQ(m.Solution, (TArray1D{0.0, 0.0, 0.0}));
  BuildRightHandSide(m, 0);
  EXPECT_EQ(m.RHS[0], 0.2 / 4);
  EXPECT_EQ(m.Solution, (TArray1D{0.0, 1.0, 2.0}));
}

TEST(CalcEnergy, CarriesTheSquaresOfLambdaAndMu) {
  FitFixture fx({{0.0}, {0.2}, {1.8}, {2.0}}, gtRectangular, 3, 1, 1, {{0.0}, {1.0}, {3.0}});
  TMap& m = *fx.Map;
  m.Lambda = 2;
  m.Mu = 3;
  m.Energy = 7;
  CalcEnergy(m);
  // 2.0 lies as far from node 1 as from node 2: the lower index wins.
  EXPECT_NEAR(m.MSE, (0 + 0.04 + 0.64 + 1.0) / 4, 1e-15);
  // Stretching already carries λ: edges of length 1 and 2 give 2·(1 + 4)/3. Bending carries μ:
  // 3·(0 − 2·1 + 3)²/3.
  EXPECT_NEAR(m.Stretching, 2 * (1.0 + 4.0) / 3, 1e-15);
  EXPECT_NEAR(m.Bending, 3 * 1.0 / 3, 1e-15);
  EXPECT_EQ(m.PrevEnergy, 7);
  // Energy multiplies Stretching and Bending by λ and μ again, so each of them enters squared:
  // 0.42 + 2·(10/3) + 3·1.
  EXPECT_NEAR(m.Energy, 0.42 + 2 * (10.0 / 3) + 3 * 1.0, 1e-13);
  // With lambda = mu = 1 the total is the plain sum.
  m.Lambda = m.Mu = 1;
  CalcEnergy(m);
  EXPECT_NEAR(m.Energy, m.MSE + m.Stretching + m.Bending, 1e-15);
  EXPECT_EQ(m.PrevEnergy, 0.42 + 2 * (10.0 / 3) + 3 * 1.0);
}

TEST(PartitionData, TiesGoToTheLowerNodeAndEmptyRecordsToNodeZero) {
  FitFixture fx({{1.0, 0.0}, {MissingValue(), MissingValue()}, {MissingValue(), 5.0}}, gtRectangular, 2, 2, 1,
                {{0, 1}, {2, 1}, {0, 5}, {2, 5}});
  TMap& m = *fx.Map;
  PartitionData(m);
  // Record 0 lies √2 from both node 0 and node 1, so node 0 takes it. Record 1 has no coordinates
  // and goes to node 0. Record 2 is compared on y alone, lies at distance 0 from nodes 2 and 3,
  // and goes to node 2.
  EXPECT_EQ(m.Taxons, (TArray2I{{0, 1}, {}, {2}, {}}));
}

// Lattice data and nodes: many records lie exactly as far from two or more
// nodes; far from the origin the bound's slack has to cover large values.
TEST(PartitionData, ExactTiesAgreeWithTheReference) {
  // The same lattice is shifted far from the origin, so distances are computed on large
  // coordinates while the ties stay exact.
  for (const double offset : {0.0, 1e6, -3e9}) {
    TArray2D data, nodes;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        for (int k = 0; k < 3; ++k) data.push_back({offset + i * 0.5, offset + j * 0.5, offset + k, offset});
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) nodes.push_back({offset + i, offset + j, offset + (i + j) % 2, offset + i * j % 3});
    FitFixture fx(data, gtRectangular, 5, 5, 1, nodes);
    TMap& m = *fx.Map;
    DenseReference ref(m);
    ref.PartitionData();
    PartitionData(m);
    SCOPED_TRACE(offset);
    ExpectSameTaxons(m, ref);
  }
}

TEST(PartitionData, WeightsAndTotalWeight) {
  FitFixture fx({{0.0}, {0.2}, {1.8}, {2.0}}, gtRectangular, 3, 1, 1, {{0.0}, {1.0}, {2.0}});
  TMap& m = *fx.Map;
  fx.Data.Weights = {1, 2, MissingValue(), 4};
  PartitionData(m);
  // The missing weight is skipped: 1 + 2 + 4 = 7. TotalWeight is filled even while UseWeights is
  // off.
  EXPECT_EQ(fx.Data.TotalWeight, 7);
  EXPECT_TRUE(m.TaxonWeights.empty());  // only while UseWeights is set
  m.UseWeights = 1;
  PartitionData(m);
  // Node 0 gets 1 + 2, node 2 gets only the 4, because the record with the missing weight adds
  // nothing.
  EXPECT_EQ(m.TaxonWeights, (TArray1D{3, 0, 4}));
  BuildRightHandSide(m, 0);
  // With weights the divisor is the total weight: (1·0 + 2·0.2)/7 = 0.4/7 and 4·2.0/7 = 8/7.
  EXPECT_NEAR(m.RHS[0], 0.4 / 7, 1e-15);
  EXPECT_NEAR(m.RHS[2], 8.0 / 7, 1e-15);
  // Weights that do not fit the records are not used.
  fx.Data.Weights = {1, 2};
  PartitionData(m);
  BuildRightHandSide(m, 0);
  // The unweighted result returns: (0 + 0.2)/4.
  EXPECT_NEAR(m.RHS[0], 0.05, 1e-15);
}

// Passes of the production fit and of the reference side by side (until the
// reference stops, at most `passes`), every value compared bit for bit.
void FitAlongsideReference(TMap& m, DenseReference& ref, int passes) {
  TElasticWork work;
  for (int pass = 0; pass < passes && !ref.Stop; ++pass) {
    SCOPED_TRACE(pass);
    // The reference runs each pass first. The ASSERT on the nodes ends this helper at the first
    // pass where they differ, so later passes do not report follow-on differences.
    ref.ElasticIteration();
    ref.CalcEnergy();
    ElasticIteration(m, &work);
    CalcEnergy(m, &work);
    ExpectSameTaxons(m, ref);
    ASSERT_EQ(m.Grid->Nodes, ref.Nodes);
    EXPECT_EQ(m.MSE, ref.MSE);
    EXPECT_EQ(m.Stretching, ref.Stretching);
    EXPECT_EQ(m.Bending, ref.Bending);
    EXPECT_EQ(m.Energy, ref.Energy);
    EXPECT_EQ(m.Stop != 0, ref.Stop);
    // The sparse system matrix, written out dense, must equal the reference's matrix A exactly.
    EXPECT_EQ(m.SystemMatrix.ToDense(), ref.A);
  }
}

// The production fit against the dense reference, pass by pass: the same
// operations in the same order, so every value agrees bit for bit.
TEST(ElasticIteration, AgreesBitwiseWithTheDenseReference) {
  struct Case {
    const char* name;
    TGridType type;
    int rows, cols, deps, d;
    double missing, lambda, mu;
    bool weights;
  };
  const Case cases[] = {
      {"rectangular", gtRectangular, 5, 4, 1, 3, 0.0, 1, 1, false},
      {"chain with gaps", gtRectangular, 7, 1, 1, 2, 0.1, 0.5, 2, false},
      {"volume, weighted", gtRectangular, 3, 3, 2, 4, 0.05, 1, 0.1, true},
      {"spherical", gtSpherical, 4, 3, 1, 3, 0.0, 0.1, 0.1, false},
      {"hexagonal", gtHexagonal, 4, 4, 1, 3, 0.0, 2, 1, true},
      {"torus", gtTorus, 4, 5, 1, 3, 0.02, 1, 1, false},
      {"circle, negative lambda", gtCircle, 2, 5, 1, 3, 0.0, -0.01, 1, false},
  };
  unsigned seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case takes two new seeds, one for the data and one for the starting nodes, so no two
    // cases share a cloud.
    const unsigned dataSeed = ++seed;
    const unsigned fitSeed = ++seed;
    FitFixture fx(CloudData(300, c.d, dataSeed, c.missing), c.type, c.rows, c.cols, c.deps, {}, fitSeed);
    TMap& m = *fx.Map;
    m.Lambda = c.lambda;
    m.Mu = c.mu;
    if (c.weights) {
      fx.Data.Weights.resize(300);
      for (std::size_t r = 0; r < 300; ++r) fx.Data.Weights[r] = 0.5 + static_cast<double>(r % 7) / 3;
      m.UseWeights = 1;
    }
    m.Stop = 0;
    m.PrevEnergy = 1e100;
    // The limit of 6 makes every case stop within the 10 passes allowed. Some cases may stop
    // earlier by convergence, but each must reach at least 3 iterations.
    m.MaxNumIter = 6;
    DenseReference ref(m);
    FitAlongsideReference(m, ref, 10);
    EXPECT_EQ(m.Iteration, ref.Iteration);
    EXPECT_GE(m.Iteration, 3);
    EXPECT_EQ(m.Stop.load(), 1);
  }
}

TEST(ElasticIteration, IterationLimit) {
  struct Case {
    int maxNumIter, iterations;
  };
  // MaxNumIter 3 stops when Iteration becomes 4; 0 only sets Stop.
  for (const Case c : {Case{3, 4}, Case{1, 2}, Case{0, 0}}) {
    FitFixture fx(CloudData(200, 3, 3), gtRectangular, 4, 4, 1);
    TMap& m = *fx.Map;
    const TArray2D start = m.Grid->Nodes;
    m.MaxNumIter = c.maxNumIter;
    m.Stop = 0;
    m.PrevEnergy = 1e100;
    int progress = 0;
    m.OnProgress = [&] { ++progress; };
    TElasticWork work;
    int passes = 0;
    while (m.Stop == 0 && passes < 100) {
      ElasticIteration(m, &work);
      CalcEnergy(m, &work);
      ++passes;
    }
    EXPECT_EQ(m.Iteration, c.iterations) << c.maxNumIter;
    EXPECT_EQ(progress, c.iterations);
    // A zero limit still takes one pass: it sets Stop and leaves the nodes where they started.
    EXPECT_EQ(passes, std::max(c.iterations, 1));
    if (c.maxNumIter == 0) {
      EXPECT_EQ(m.Grid->Nodes, start);
    }
  }
}

TEST(ElasticIteration, WithoutLimitOnlyConvergenceStops) {
  FitFixture fx(CloudData(200, 3, 5), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  m.MaxNumIter = kNoIterationLimit;
  m.Stop = 0;
  m.PrevEnergy = 1e100;
  TElasticWork work;
  double before = 0, last = 0;
  while (m.Stop == 0 && m.Iteration < 1000) {
    // Taken before every pass, so after the loop they hold the energies going into the final pass.
    before = m.PrevEnergy;
    last = m.Energy;
    ElasticIteration(m, &work);
    CalcEnergy(m, &work);
  }
  EXPECT_EQ(m.Stop.load(), 1);
  EXPECT_LT(m.Iteration, 1000);
  EXPECT_LT(std::abs(before - last), m.Eps);  // the two passes before the last one
}

TEST(ElasticIteration, ProgressHandlerMayStopTheRun) {
  FitFixture fx(CloudData(100, 2, 9), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  m.Stop = 0;
  m.PrevEnergy = 1e100;
  // A Stop set from the handler ends the run after that same iteration.
  m.OnProgress = [&] { m.Stop = 1; };
  ElasticIteration(m);
  EXPECT_EQ(m.Iteration, 1);
  EXPECT_EQ(m.Stop.load(), 1);
}

TEST(ElasticIteration, NodesWithGapsFallBackForTheEnergy) {
  FitFixture fx(CloudData(50, 3, 11), gtRectangular, 3, 2, 1);
  TMap& m = *fx.Map;
  SetMissing(m.Grid->Nodes[2][1]);
  DenseReference ref(m);
  ref.CalcEnergy();
  TElasticWork work;
  CalcEnergy(m, &work);
  // A node with a missing coordinate makes CalcEnergy mark the work as invalid. Its results must
  // still match the reference.
  EXPECT_FALSE(work.Valid);
  EXPECT_EQ(m.MSE, ref.MSE);
  EXPECT_EQ(m.Bending, ref.Bending);
}

TEST(ElasticIteration, RefusesMapsThatCannotBeFitted) {
  FitFixture fx({{0.0}, {1.0}}, gtRectangular, 3, 1, 1);
  TMap& m = *fx.Map;
  fx.Data.Values.clear();
  // Refused when the data set has no values. PartitionData and ElasticIteration are also refused
  // when the map has no grid.
  EXPECT_THROW(ElasticIteration(m), TessavoError);
  EXPECT_THROW(CalcEnergy(m), TessavoError);
  fx.Data.Values = {{0.0}};
  m.Grid.reset();
  EXPECT_THROW(PartitionData(m), TessavoError);
  EXPECT_THROW(ElasticIteration(m), TessavoError);
}

TEST(ElasticIteration, WorkArraysFollowTheNodeCount) {
  FitFixture fx(CloudData(40, 2, 13), gtRectangular, 3, 3, 1);
  TMap& m = *fx.Map;
  // The grid is rebuilt as 4 x 3 after the fixture, so the fit has to size every work array to 12
  // from the grid, not from its earlier size.
  m.Grid->NumRow = 4;
  m.Grid->MakeGrid();
  m.Grid->Nodes = CloudData(12, 2, 14);
  m.Grid->BuildElasticMatrices();
  m.Stop = 0;
  ElasticIteration(m);
  EXPECT_EQ(m.NodeCount, 12);
  EXPECT_EQ(m.TaxonSizes.size(), 12u);
  EXPECT_EQ(m.SystemMatrix.Size(), 12);
  EXPECT_EQ(m.RHS.size(), 12u);
}

// Records on a lattice (many exact ties between nodes) with gaps, nine
// coordinates solved side by side in groups, under several thread counts:
// every grid type agrees with the dense serial reference bit for bit.
TEST(ElasticIteration, SideBySideSolvesAgreeWithTheReferenceOnEveryGridTypeAndThreadCount) {
  struct Case {
    const char* name;
    TGridType type;
    int rows, cols, deps;
  };
  const Case cases[] = {
      {"chain", gtRectangular, 9, 1, 1},     {"rectangular", gtRectangular, 5, 6, 1},
      {"volume", gtRectangular, 3, 3, 3},    {"hexagonal", gtHexagonal, 4, 5, 1},
      {"spherical", gtSpherical, 4, 4, 1},   {"torus", gtTorus, 4, 5, 1},
      {"circle", gtCircle, 2, 6, 1},
      // Enough nodes for the right-hand sides and the sweeps to spread over
      // many threads.
      {"larger rectangular", gtRectangular, 8, 9, 1},
  };
  TArray2D data;
  for (int r = 0; r < 400; ++r) {
    TArray1D x(9);
    // Every value lies on the lattice −1.5 to 1.5 in steps of 0.5. Every fifth and every eleventh
    // record loses one coordinate.
    for (std::size_t c = 0; c < 9; ++c) x[c] = 0.5 * static_cast<double>((r * (3 + static_cast<int>(c))) % 7) - 1.5;
    if (r % 5 == 0) SetMissing(x[static_cast<std::size_t>(r % 9)]);
    if (r % 11 == 0) SetMissing(x[static_cast<std::size_t>((r + 4) % 9)]);
    data.push_back(x);
  }
  for (const Case& c : cases) {
    // Each case runs under each of these thread counts. 1158 sets the count back to 0 afterwards.
    for (const unsigned threads : {1u, 3u, 0u}) {
      SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads));
      SetHardwareThreads(threads);
      FitFixture fx(data, c.type, c.rows, c.cols, c.deps, {}, 99);
      TMap& m = *fx.Map;
      // Nodes on the lattice too: ties between nodes for many records.
      for (TArray1D& y : m.Grid->Nodes)
        for (double& v : y) v = std::round(v * 2) / 2;
      m.Stop = 0;
      m.PrevEnergy = 1e100;
      m.MaxNumIter = 3;
      m.Eps = 1e-9;
      DenseReference ref(m);
      FitAlongsideReference(m, ref, 6);
      // A limit of 3 ends every case at Iteration 4. The tolerance of 1e-9 keeps convergence from
      // ending it earlier.
      EXPECT_EQ(m.Iteration, 4);
    }
  }
  SetHardwareThreads(0);
}

}  // namespace
}  // namespace tessavo
