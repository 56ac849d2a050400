// Fitting an elastic map: one iteration assigns every record to its nearest
// node (the node's taxon), builds one linear system over all nodes from the
// grid's stretching and bending matrices and the taxons, and solves it once
// per data coordinate; the energy measures the result.
//
// The system matrix is sparse on the grid's fixed pattern and the solves use
// precomputed ratios a_ij / a_ii; the nearest-node search runs on all cores
// over the records. Every sum is taken in the same order as a plain serial
// loop over records, nodes and coordinates would take it, so the nodes,
// taxons and energies equal, bit for bit, those of the straightforward dense
// computation, whatever the number of cores.
//
// Records may have missing components: a record takes part only through the
// fields it has (a record without any goes to node 0). Node vectors are
// expected to be complete.
//
// Threading: the routines work on one map in the calling thread (the fit's
// worker thread) and spread the record and coordinate loops over all cores.
// ElasticIteration calls the map's OnProgress in the calling thread.
//
// Errors: PartitionData, ElasticIteration and CalcEnergy throw TessavoError
// for a map without a grid, a grid without nodes or a map without a data set;
// the map keeps the state reached so far.
#pragma once

#include <cstdint>
#include <vector>

#include "core/comtypes.h"
#include "core/grids/nearestnodes.h"
#include "core/numerics/solvers.h"
#include "core/numerics/sparse.h"

namespace tessavo {

class TMap;
class TNetGrid;

// The elasticities the system matrix uses for a grid of gridDimension (1, 2
// or 3) with nodeCount nodes: N^((2 - g)/g) · lambda / 100 and
// N^((2 - g)/g) · mu / 10^g.
struct TElasticCoefficients {
  double Lambda = 0;
  double Mu = 0;
};
TElasticCoefficients EffectiveCoefficients(int nodeCount, int gridDimension, double lambda, double mu);

// Taxons from an assignment: sizes[n] = number of records of node n, and
// taxons[n] = those records in ascending order (a stable counting sort).
void BuildTaxons(const TArray1I& nearest, int nodeCount, TArray1I& sizes, TArray2I& taxons);

// What one run of the fit keeps between its iterations: the assignment of
// the records made for the energy, which the next partition takes over when
// the nodes and the data matrix are still the same. A default-constructed
// work holds nothing; any call may be given a fresh one.
struct TElasticWork {
  TArray1I Nearest;      // [record] nearest node
  TArray1D NearestDist;  // [record] its squared distance
  // The assignment above holds for these nodes and this data matrix.
  bool Valid = false;
  TArray2D Nodes;
  const TArray2D* Data = nullptr;
  std::size_t Records = 0;
};

// --- operations of a map ---

// Throws TessavoError for a map without grid, a grid without nodes, a map
// without data set or a data set without records.
void CheckCanBeFitted(const TMap& map);

// TaxonSizes, Taxons (row n: the records of node n in ascending order, as
// many as TaxonSizes[n]) and, with UseWeights, TaxonWeights; the data set's
// TotalWeight := the sum of the present record weights. Work arrays are
// re-sized to the grid's node count first. Record weights count only when
// UseWeights is set and there is one weight per record; a missing weight
// counts as 0.
void PartitionData(TMap& map, TElasticWork* work = nullptr);

// SystemMatrix := λe·S + μe·B, plus on the diagonal the share of each node:
// TaxonSizes[n] / M, or with weights TaxonWeights[n] / TotalWeight (added when
// Lambda >= 0, subtracted when it is negative).
void BuildSystemMatrix(TMap& map);

// RHS[n] := (sum of x_r,c, or weight_r · x_r,c, over the records of taxon n
// that have coordinate c) / M (or / TotalWeight); Solution[n] := coordinate c
// of node n.
void BuildRightHandSide(TMap& map, int c);

// BuildRightHandSide(c), GaussSeidel on SystemMatrix with tolerance Eps from
// Solution, then coordinate c of every node := Solution. The solve always
// runs to its end: Stop is read between iterations only, so the nodes a user
// sees after Stop are those of a whole iteration.
void SolveCoordinate(TMap& map, int c);

// One iteration: with MaxNumIter 0 only Stop is set; otherwise partition,
// system matrix, the solves of all coordinates (in parallel), Iteration + 1,
// the step timings, OnProgress, then Stop when the iteration limit is passed
// or the energies of the two preceding passes differ by less than Eps.
void ElasticIteration(TMap& map, TElasticWork* work = nullptr);

// MSE (mean squared distance of the records to their nearest nodes),
// Stretching = Lambda · Σ EP·|y_a - y_b|² / N, Bending = Mu · Σ RP·|y_a + y_b -
// 2y_m|² / N; PrevEnergy := Energy; Energy := MSE + Lambda·Stretching +
// Mu·Bending.
void CalcEnergy(TMap& map, TElasticWork* work = nullptr);

}  // namespace tessavo
