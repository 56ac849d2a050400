// Projection pursuit by FastICA: the records are reduced by principal
// components to N kept dimensions and whitened to unit variance, then
// independent components are found one after another by the one-unit
// fixed-point algorithm with deflation, each orthogonal to the ones before.
//
//   EFastICA ica;                 // SamplePercent 100, MaxIterations 100, Tolerance 1e-6
//   ica.ContrastKind = 0;         // G(u) = ln cosh u; 1: G(u) = -exp(-u^2/2)
//   ica.Prepare(data.Values, 3);  // principal components, whitening
//   bool white = ica.IsWhite();
//   ica.Calculate(2);             // Vectors, Log, Directions
//
// Gaps: a field is centred by the mean of its present values; a record's
// whitened coordinates are dot products over the fields it has (VecDot skips
// missing components), so records with gaps take part as they are.
//
// Repeatable runs: OneUnit starts from the rows of StartVectors, used as they
// are and in order (Calculate starts again from the first), and draws a
// random unit vector only when they are used up. The sampled estimates (the
// contrast always, the fixed-point step below 100 percent) draw record
// indices from the shared generator (random.h), which is never seeded here.
//
// Errors: Prepare and Calculate throw TessavoError, leaving the object as it
// was, for counts the data cannot give (N below 1, above the field count or
// the record count; K below 1 or above N), for a kept dimension without
// variance (before anything is divided by it), for start vectors of the
// wrong length or of length zero, and for a contrast kind other than 0 or 1.
//
// Stopping: a run whose StopFlag is set ends at its next fixed-point step
// (Prepare before its whitening) with TPursuitStopped; the vectors found so
// far stay in Vectors, without Directions.
//
// Threading: one thread at a time, the user-interface thread or a worker
// (Prepare sets that thread's accuracy of the principal components for the
// length of its call). The per-record work of
// the whitening, the contrast and the fixed-point step runs on all cores;
// every sum over records runs in record order, so results do not depend on
// the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/model/projpursuit.h"
#include "core/comtypes.h"
#include "core/numerics/fieldmajor.h"

namespace tessavo {

// The whiteness test's bounds: |C[i][i] - 1| and C[i][j] / (i + j + 1).
inline constexpr double kWhiteDiagonalBound = 1e-3;
inline constexpr double kWhiteOffDiagonalBound = 1e-2;
// A kept dimension whose variance, beyond what the kept dimensions before it
// already span, is at most this share of the largest variance counts as
// without variance.
inline constexpr double kNoVarianceShare = 1e-14;

// What a run that was asked to stop throws.
class TPursuitStopped : public TessavoError {
public:
  TPursuitStopped() : TessavoError("Projection pursuit: the run was stopped.") {}
};

class EFastICA : public EProjectionPursuit {
public:
  EFastICA();

  std::int32_t ContrastKind = 0;    // 0: G(u) = ln cosh u, 1: G(u) = -exp(-u^2/2)
  std::int32_t IterationCount = 0;  // steps of the last component that missed the stopping rule
  std::int32_t MaxIterations = 100;
  TArray2D Log;                     // per found vector: contrast before, contrast after, IterationCount
  TArray2D PcaComponents;           // [kept dimension][field]
  TArray1D& Means = Centre;         // the same array as Centre
  TArray1D SumSquares;              // per kept dimension, sum of squares of the centred coordinates
  TArray1D PcaMean;                 // per field, the mean of its present values
  TArray2D StartVectors;            // given start vectors of OneUnit, one per row
  // Set by another thread to end a run early (see Stopping); none by default.
  const std::atomic<bool>* StopFlag = nullptr;

  // Principal components of Records (unweighted, at full accuracy) for N
  // kept dimensions, the records' coordinates on them, then Whiten.
  void Prepare(const TArray2D& records, int n);
  // Centres WhiteData (Means), sums its squares per kept dimension, sets
  // Basis and scales every coordinate to unit variance. Throws before
  // changing anything when a kept dimension has no variance.
  void Whiten();
  // True unless some diagonal entry of the covariance of WhiteData is more
  // than kWhiteDiagonalBound from 1 or some entry C[i][j] above it has
  // C[i][j] / (i + j + 1) above kWhiteOffDiagonalBound (signed: a negative
  // covariance never fails). False without records.
  bool IsWhite() const;
  // Finds K vectors: Vectors, Log (K rows of 3) and Directions.
  void Calculate(int k);
  // The mean of G(w . y) over the sample size of records drawn at random.
  double Contrast(const TArray1D& w) const;
  // One independent component from the next start vector (or a random one).
  void OneUnit(double& before, double& after, TArray1D& w);
  // One fixed-point update of W in place: w := E[g(w.y) y] - E[g'(w.y)] w,
  // orthogonalised against the found vectors and normalised.
  void FixedPointStep(TArray1D& w) const;

  // The number of records the sampled estimates draw: SamplePercent of the
  // records, rounded (halves to even), at least one.
  int SampleSize() const;

  void ToComponents(const TArray1D& point, TArray1D& result) const override;
  void ToDataSpace(const TArray1D& coords, TArray1D& result) const override;
  // PcaMean plus Means carried back into the data space.
  TArray1D ViewCentre() const override;

private:
  friend class FastICARunScope;
  std::size_t KeptDimensions() const;
  void CheckReady() const;
  void CheckStop() const;  // throws TPursuitStopped when StopFlag is set
  std::size_t usedStarts_ = 0;
  // A field-major copy of WhiteData for the fixed-point steps, made once per
  // OneUnit or Calculate and freed when it ends.
  mutable FieldMajor columns_;
  mutable std::vector<char> columnGaps_;  // per column of columns_: has a missing value
  mutable int runDepth_ = 0;
  mutable bool checkedRun_ = false;  // CheckReady passed within the current search
  // Per-record work space of Contrast and FixedPointStep for the length of a
  // search.
  mutable TArray1D scratchU_, scratchG_, scratchGp_;
};

}  // namespace tessavo
