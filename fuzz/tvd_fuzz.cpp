// Data set loading of arbitrary data files (.tvd). A failed load must leave
// the data set, its table and its script as they were; a load that succeeds
// must leave a consistent data set that saves, reloads and saves again to
// the same bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  // Data files are read from the current directory.
  static const bool inDir = ::chdir(fuzz::InputDir().c_str()) == 0;
  if (!inDir) __builtin_trap();
  fuzz::WriteInput("in.tvd", data, size);
  fuzz::TDataSentinel s;
  const std::string before = s.State();
  if (!s.Data->LoadFromFile("in")) {
    if (s.State() != before) __builtin_trap();
    return 0;
  }
  if (!fuzz::DataSetConsistent(*s.Data)) __builtin_trap();
  s.Data->SaveToFile("saved");
  const std::string once = ReadFileBytes("saved.tvd");
  fuzz::TDataSentinel r;
  if (!r.Data->LoadFromFile("saved")) __builtin_trap();
  r.Data->SaveToFile("saved");
  if (ReadFileBytes("saved.tvd") != once) __builtin_trap();
  return 0;
}
