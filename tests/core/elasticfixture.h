// Maps for the fitting tests, and a plain dense single-threaded fit written
// straight from the algorithm as the reference the production code must
// agree with: full N x N system matrix, N x M taxon table, one record and one
// node after another, the dense GaussSeidel.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "core/comtypes.h"
#include "core/model/dataset.h"
#include "core/grids/grids.h"
#include "core/model/map.h"
#include "core/numerics/solvers.h"
#include "core/numerics/vectors.h"

namespace tessavo::testing {

// A data set with one map on a grid of the given type and sizes; the nodes
// are given or drawn in the box of the data.
struct FitFixture {
  // Owns the data set; Map points into it through AddMap, so the fixture must not be copied or
  // moved after construction.
  TData Data;
  TMap* Map = nullptr;

  // The grid is built first and the nodes overwritten afterwards. The elastic matrices and the
  // map's work arrays are built last, so they see the final nodes and the attached grid.
  FitFixture(TArray2D values, TGridType type, int rows, int cols, int deps, const TArray2D& nodes = {},
             unsigned seed = 1) {
    Data.Dimension = static_cast<int>(values.empty() ? 0 : values[0].size());
    Data.RecordCount = static_cast<int>(values.size());
    Data.Values = std::move(values);
    Map = &Data.AddMap("m");
    Map->GridType = type;
    auto grid = CreateGrid(type);
    grid->NumRow = rows;
    grid->NumCol = cols;
    grid->NumDep = deps;
    grid->GridDimension = GridDimensionFor(type, cols, deps);
    grid->Dimension = Data.Dimension;
    grid->MakeGrid();
    if (!nodes.empty()) {
      grid->Nodes = nodes;
    } else {
      // A fixed seed makes the drawn nodes the same on every run; each coordinate is uniform in
      // [-1.5, 1.5).
      std::mt19937 gen(seed);
      std::uniform_real_distribution<double> u(-1.5, 1.5);
      for (TArray1D& y : grid->Nodes)
        for (double& v : y) v = u(gen);
    }
    grid->BuildElasticMatrices();
    Map->Grid = std::move(grid);
    Map->AllocateWorkArrays();
    Map->Lambda = 1;
    Map->Mu = 1;
  }
};

// m records of d fields, normally spread around a bent sheet; a share of the
// values missing.
inline TArray2D CloudData(int m, int d, unsigned seed, double missingShare = 0.0) {
  // Fields 0 and 1 are the uniform parameters s and t; every later field is 0.5*s*t, positive for
  // even field indices and negative for odd ones, and all fields get normal noise with deviation
  // 0.3.
  std::mt19937 gen(seed);
  std::normal_distribution<double> n(0.0, 0.3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  TArray2D x(static_cast<std::size_t>(m), TArray1D(static_cast<std::size_t>(d)));
  for (TArray1D& row : x) {
    const double s = u(gen), t = u(gen);
    for (int c = 0; c < d; ++c) {
      const double base = c == 0 ? s : c == 1 ? t : 0.5 * s * t * (c % 2 == 0 ? 1 : -1);
      row[static_cast<std::size_t>(c)] = base + n(gen);
      // u*0.5+0.5 maps the draw to [0,1). The extra draw happens only when missingShare is above
      // 0, so the same seed gives different clouds with and without gaps.
      if (missingShare > 0 && u(gen) * 0.5 + 0.5 < missingShare) SetMissing(row[static_cast<std::size_t>(c)]);
    }
  }
  return x;
}

// Copies the map's nodes, values and weights, so running it never changes the map under test; its
// state fields mirror the map's so results can be compared pass by pass.
struct DenseReference {
  // inputs
  const TNetGrid* Grid = nullptr;
  TArray2D Nodes;
  TArray2D Data;
  TArray1D Weights;
  bool UseWeights = false;
  double Lambda = 1, Mu = 1, Eps = 1e-5;
  int MaxNumIter = 10000;
  // state
  bool Stop = false;
  int Iteration = 0;
  double PrevEnergy = 1e100, MSE = 0, Stretching = 0, Bending = 0, Energy = 0;
  TArray1I TaxonSizes;
  TArray2I Taxons;  // N x M
  TArray1D TaxonWeights;
  double TotalWeight = 0;
  TArray2D A;
  TArray1D RHS, Solution;

  DenseReference(const TMap& map)
      : Grid(map.Grid.get()), Nodes(map.Grid->Nodes), Data(map.Data->Values), Weights(map.Data->Weights),
        UseWeights(map.UseWeights != 0), Lambda(map.Lambda), Mu(map.Mu), Eps(map.Eps),
        MaxNumIter(map.MaxNumIter), PrevEnergy(map.PrevEnergy), Energy(map.Energy) {}

  std::size_t N() const { return Nodes.size(); }
  std::size_t M() const { return Data.size(); }
  std::size_t D() const { return Nodes[0].size(); }
  // A missing weight counts as 0 in taxon weights and right-hand sides.
  static double W(double w) { return IsMissing(w) ? 0.0 : w; }

  // Each record goes to the node with the smallest squared distance over its non-missing fields.
  // The strict comparison gives ties to the lowest node index, and each row of Taxons fills from
  // the front, with TaxonSizes holding its length.
  void PartitionData() {
    TaxonSizes.assign(N(), 0);
    Taxons.assign(N(), TArray1I(M(), 0));
    if (UseWeights) TaxonWeights.assign(N(), 0.0);
    for (std::size_t r = 0; r < M(); ++r) {
      double best = 1e100;
      std::size_t nearest = 0;
      for (std::size_t n = 0; n < N(); ++n) {
        double s = 0;
        for (std::size_t c = 0; c < std::min(D(), Data[r].size()); ++c)
          if (!IsMissing(Data[r][c])) s += (Data[r][c] - Nodes[n][c]) * (Data[r][c] - Nodes[n][c]);
        if (s < best) {
          best = s;
          nearest = n;
        }
      }
      Taxons[nearest][static_cast<std::size_t>(TaxonSizes[nearest])] = static_cast<int>(r);
      ++TaxonSizes[nearest];
    }
    if (UseWeights)
      for (std::size_t n = 0; n < N(); ++n)
        for (int k = 0; k < TaxonSizes[n]; ++k) TaxonWeights[n] += W(Weights[static_cast<std::size_t>(Taxons[n][k])]);
    TotalWeight = VecSum(Weights);
  }

  // The scaling exponent (2-g)/g is 0 for a 2-D grid, giving le = Lambda/100 and me = Mu/100. For
  // a 1-D grid of 20 nodes it is 1, giving le = 0.2*Lambda and me = 2*Mu.
  void BuildSystemMatrix() {
    const double n = static_cast<double>(N());
    const double g = Grid->GridDimension;
    const double le = std::pow(n, (2 - g) / g) * Lambda / 100;
    const double me = std::pow(n, (2 - g) / g) * Mu / std::pow(10.0, g);
    const TArray2D S = Grid->StretchingMatrix.ToDense();
    const TArray2D B = Grid->BendingMatrix.ToDense();
    A.assign(N(), TArray1D(N(), 0.0));
    for (std::size_t i = 0; i < N(); ++i)
      for (std::size_t j = 0; j < N(); ++j) A[i][j] = le * S[i][j] + me * B[i][j];
    // Each diagonal entry gets the node's share of records (or of total weight); with a negative
    // Lambda that share is subtracted instead.
    for (std::size_t i = 0; i < N(); ++i) {
      const double share = UseWeights ? TaxonWeights[i] / TotalWeight
                                      : static_cast<double>(TaxonSizes[i]) / static_cast<double>(M());
      if (Lambda >= 0)
        A[i][i] += share;
      else
        A[i][i] -= share;
    }
  }

  // The right-hand side averages a taxon's values in field c over all records (or total weight),
  // skipping missing values. Solution starts from the current node coordinate as the solver's
  // first guess.
  void BuildRightHandSide(std::size_t c) {
    RHS.assign(N(), 0.0);
    Solution.assign(N(), 0.0);
    for (std::size_t n = 0; n < N(); ++n) {
      Solution[n] = Nodes[n][c];
      for (int k = 0; k < TaxonSizes[n]; ++k) {
        const auto r = static_cast<std::size_t>(Taxons[n][static_cast<std::size_t>(k)]);
        if (c >= Data[r].size() || IsMissing(Data[r][c])) continue;
        if (UseWeights)
          RHS[n] += W(Weights[r]) * Data[r][c];
        else
          RHS[n] += Data[r][c];
      }
      RHS[n] = RHS[n] / (UseWeights ? TotalWeight : static_cast<double>(M()));
    }
  }

  // All coordinates reuse the same matrix A; only the right-hand side and starting guess change.
  void SolveCoordinate(std::size_t c) {
    BuildRightHandSide(c);
    GaussSeidel(static_cast<int>(N()), A, RHS, Eps, Solution);
    for (std::size_t n = 0; n < N(); ++n) Nodes[n][c] = Solution[n];
  }

  // A MaxNumIter of 0 stops before any work, and -1 means no pass limit. The energy test compares
  // the two energies from earlier CalcEnergy calls, not the nodes just moved.
  void ElasticIteration() {
    if (MaxNumIter == 0) {
      Stop = true;
      return;
    }
    PartitionData();
    BuildSystemMatrix();
    for (std::size_t c = 0; c < D(); ++c) SolveCoordinate(c);
    ++Iteration;
    if (MaxNumIter != -1 && Iteration > MaxNumIter) Stop = true;
    if (std::abs(PrevEnergy - Energy) < Eps) Stop = true;
  }

  // Unlike PartitionData, the nearest node here comes from SqrDistance over the full vectors.
  void CalcEnergy() {
    double sum = 0;
    for (std::size_t r = 0; r < M(); ++r) {
      double best = 1e100;
      std::size_t nearest = 0;
      for (std::size_t n = 0; n < N(); ++n) {
        const double s = SqrDistance(Data[r], Nodes[n]);
        if (s < best) {
          best = s;
          nearest = n;
        }
      }
      sum += SqrDistance(Data[r], Nodes[nearest]);
    }
    MSE = sum / static_cast<double>(M());
    double s = 0;
    for (std::size_t e = 0; e < Grid->Edges.size(); ++e)
      s += Grid->EP[e] * SqrDistance(Nodes[static_cast<std::size_t>(Grid->Edges[e][0])],
                                     Nodes[static_cast<std::size_t>(Grid->Edges[e][1])]);
    Stretching = Lambda * s / static_cast<double>(N());
    double b = 0;
    for (std::size_t r = 0; r < Grid->Ribs.size(); ++r) {
      const TArray1D& ym = Nodes[static_cast<std::size_t>(Grid->Ribs[r][0])];
      const TArray1D& ya = Nodes[static_cast<std::size_t>(Grid->Ribs[r][1])];
      const TArray1D& yb = Nodes[static_cast<std::size_t>(Grid->Ribs[r][2])];
      double t = 0;
      for (std::size_t c = 0; c < D(); ++c) {
        // A bending term is skipped for any coordinate where one of the three nodes holds a
        // missing value.
        if (IsMissing(ym[c]) || IsMissing(ya[c]) || IsMissing(yb[c])) continue;
        t += (ya[c] + yb[c] - 2 * ym[c]) * (ya[c] + yb[c] - 2 * ym[c]);
      }
      b += Grid->RP[r] * t;
    }
    Bending = Mu * b / static_cast<double>(N());
    // Shifting Energy into PrevEnergy first lets the next ElasticIteration compare the last two
    // energies.
    PrevEnergy = Energy;
    Energy = MSE + Lambda * Stretching + Mu * Bending;
  }

  // The worker's loop.
  void Run(int maxPasses = 100000) {
    // Stop is checked only after CalcEnergy, so the energy of the final pass is always computed.
    for (int pass = 0; pass < maxPasses; ++pass) {
      ElasticIteration();
      CalcEnergy();
      if (Stop) return;
    }
  }
};

// What the starters of a fit do before a run.
inline void PrepareRun(TMap& m, int maxNumIter) {
  // Clears the counters. PrevEnergy is set to 1e100 so the first convergence test cannot stop the
  // run unless the energy is also that large.
  m.Iteration = 0;
  m.PartitionTime = m.SolveTime = 0;
  m.Stop = 0;
  m.PrevEnergy = 1e100;
  m.MaxNumIter = maxNumIter;
}

}  // namespace tessavo::testing
