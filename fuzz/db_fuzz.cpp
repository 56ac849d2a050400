// Table loading of arbitrary Paradox tables (.db). An input may carry the
// table's memo file after the marker kMemoMarker; without it the table has
// none.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzzinput.h"

namespace {
constexpr std::string_view kMemoMarker("\0TESSAVO-MB\0", 12);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t at = in.find(kMemoMarker);
  const size_t tableSize = at == std::string_view::npos ? size : at;
  std::filesystem::remove(fuzz::InputDir() / "in.mb");
  if (at != std::string_view::npos)
    fuzz::WriteInput("in.mb", data + at + kMemoMarker.size(), size - at - kMemoMarker.size());
  fuzz::CheckTableLoad(fuzz::WriteInput("in.db", data, tableSize), tkDatabase);
  return 0;
}
