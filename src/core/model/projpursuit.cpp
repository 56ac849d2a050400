/*
 * Removes from a candidate vector its components along the directions already found, and records
 * each newly found direction as a row of Vectors.
 */
#include "core/model/projpursuit.h"

#include "core/numerics/vectors.h"

namespace tessavo {

void EProjectionPursuit::Orthogonalize(TArray1D& w) const {
  if (Vectors.empty()) return;
  TArray1D c(Vectors.size());
  for (std::size_t i = 0; i < Vectors.size(); ++i) c[i] = VecDot(Vectors[i], w);
  for (std::size_t j = 0; j < w.size(); ++j) {
    double s = 0.0;
    for (std::size_t i = 0; i < Vectors.size(); ++i)
      if (j < Vectors[i].size()) s += c[i] * Vectors[i][j];
    w[j] = w[j] - s;
  }
}

void EProjectionPursuit::AddVector(const TArray1D& w) { Vectors.push_back(w); }

}  // namespace tessavo
