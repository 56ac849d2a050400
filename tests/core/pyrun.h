// Runs a python3 script (Debian's interpreter, with the packages scripts/deps
// installs) on a file and gives back what it printed; the tests use it to
// read files back with independent readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tempdir.h"

namespace tessavo {

// Output of `python3 script arg`; the exit status goes to *status.
inline std::string RunPython(const TempDir& dir, const std::string& script, const std::string& arg, int* status) {
  const std::string file = dir.Write("reader.py", script);
  const std::string cmd = "/usr/bin/python3 '" + file + "' '" + arg + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = ::pclose(p);
  } else {
    *status = -1;
  }
  return out;
}

}  // namespace tessavo
