// The files a peer script writes for our side of a comparison: the folder
// named by TESSAVO_PEER_DIR and raw little-endian doubles, row by row.
#pragma once

#include <cstdlib>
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

}  // namespace tessavo::bench
