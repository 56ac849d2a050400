// Projection-pursuit results: directions of a data set along which its
// records are least Gaussian, found in a whitened space, with their images in
// the data space. A data set keeps the results the user adds to it
// (TData::PursuitResults) and the map can show the records on them.
//
// This header holds the result class that data sets own; the search itself
// (FastICA, fastica.h) derives from it.
#pragma once

#include <cstdint>

#include "core/comtypes.h"

namespace tessavo {

class EProjectionPursuit {
public:
  EProjectionPursuit() = default;
  EProjectionPursuit(const EProjectionPursuit&) = delete;
  EProjectionPursuit& operator=(const EProjectionPursuit&) = delete;
  virtual ~EProjectionPursuit() = default;

  TArray2D Vectors;             // found unit vectors in the whitened space, one per row
  std::int32_t SamplePercent = 0;
  double Tolerance = 0;
  TArray2D WhiteData;           // [record][kept dimension]
  TArray2D Directions;          // image of each found vector in the data space
  TArray1D Centre;              // mean of the records in the kept dimensions
  TArray2D Basis;               // data-space vector of one whitened unit per kept dimension

  // A data point to its coordinates on the found vectors; the base class
  // leaves Result as it is.
  virtual void ToComponents(const TArray1D& /*point*/, TArray1D& /*result*/) const {}
  // Coordinates on the found vectors to a data-space vector; the base class
  // leaves Result as it is.
  virtual void ToDataSpace(const TArray1D& /*coords*/, TArray1D& /*result*/) const {}
  // The data-space point that the map's views of this result subtract from
  // every record before projecting it on Directions. Centre holds one value
  // per kept dimension, so the base class answers Centre only when it is
  // all there is; a search that knows its whitening answers the data-space
  // mean behind it.
  virtual TArray1D ViewCentre() const { return Centre; }

  // Removes from W, in place, its parts along the found vectors: all dot
  // products c_i = VecDot(Vectors[i], W) first, then W[j] -= sum c_i
  // Vectors[i][j]. Nothing happens while no vector is found.
  void Orthogonalize(TArray1D& w) const;
  // Appends a copy of W to Vectors.
  void AddVector(const TArray1D& w);
};

}  // namespace tessavo
