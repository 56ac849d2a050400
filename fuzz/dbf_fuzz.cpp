// Table loading of arbitrary dBase tables (.dbf). An input may carry the
// table's memo file after the marker kMemoMarker: the byte after the marker
// chooses its kind (even: dBase .dbt, odd: FoxPro .fpt) and the rest is the
// file; without it the table has none.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzzinput.h"

namespace {
constexpr std::string_view kMemoMarker("\0TESSAVO-MEMO\0", 14);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo;
  if (size > fuzz::kMaxInput) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t at = in.find(kMemoMarker);
  const size_t tableSize = at == std::string_view::npos ? size : at;
  std::filesystem::remove(fuzz::InputDir() / "in.dbt");
  std::filesystem::remove(fuzz::InputDir() / "in.fpt");
  if (at != std::string_view::npos && at + kMemoMarker.size() < size) {
    const size_t memo = at + kMemoMarker.size();
    fuzz::WriteInput(data[memo] % 2 == 0 ? "in.dbt" : "in.fpt", data + memo + 1, size - memo - 1);
  }
  fuzz::CheckTableLoad(fuzz::WriteInput("in.dbf", data, tableSize), tkDatabase);
  return 0;
}
