// The files a peer script writes for our side of a comparison: the folder
// named by TESSAVO_PEER_DIR and raw little-endian doubles, row by row.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/comtypes.h"

namespace tessavo::bench {

// The folder, or "" when the variable is not set.
inline std::string PeerDir() {
  const char* d = std::getenv("TESSAVO_PEER_DIR");
  return d ? d : "";
}

inline TArray2D ReadRows(const std::string& path, std::size_t rows, std::size_t cols) {
  std::ifstream in(path, std::ios::binary);
  TArray2D m(rows, TArray1D(cols));
  for (TArray1D& r : m) in.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(cols * sizeof(double)));
  if (!in) throw std::runtime_error("cannot read " + path);
  return m;
}

// A 48-bit digest of member lists and centres (bit patterns), shown as a
// benchmark counter so that two builds can be checked to give the same
// clustering bit for bit.
inline double ClusteringDigest(const TArray2I& members, const TArray2D& centres) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
  for (const TArray1I& m : members) {
    mix(m.size());
    for (std::int32_t r : m) mix(static_cast<std::uint64_t>(r));
  }
  for (const TArray1D& c : centres)
    for (double x : c) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &x, sizeof bits);
      mix(bits);
    }
  return static_cast<double>(h >> 16);
}

}  // namespace tessavo::bench
