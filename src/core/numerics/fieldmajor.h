// A record matrix copied field by field, for the numerical loops that run
// over many records: field j of every record is one contiguous run, so a
// per-field sum streams through memory and a per-record loop can work on a
// block of records field after field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/comtypes.h"
#include "core/numerics/parallel.h"

namespace tessavo {

struct FieldMajor {
  std::size_t records = 0;
  std::size_t fields = 0;
  std::vector<double> v;

  double* Col(std::size_t j) { return v.data() + j * records; }
  const double* Col(std::size_t j) const { return v.data() + j * records; }
};

// Copies the first `records` rows (at most rows.size()) and `fields` fields;
// entries past the end of a short row get `pad`.
inline FieldMajor MakeFieldMajor(const TArray2D& rows, std::size_t records, std::size_t fields, double pad) {
  FieldMajor m;
  m.records = std::min(records, rows.size());
  m.fields = fields;
  m.v.assign(m.records * fields, pad);
  ParallelFor(m.records, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const std::size_t n = std::min(fields, rows[r].size());
      for (std::size_t j = 0; j < n; ++j) m.Col(j)[r] = rows[r][j];
    }
  }, 2048);
  return m;
}

// The minPerThread of a ParallelFor over fields whose body runs over all
// records: small data sets stay on one thread.
inline std::size_t FieldsPerThread(std::size_t records) {
  return std::max<std::size_t>(1, (std::size_t{1} << 16) / (records + 1));
}

}  // namespace tessavo
