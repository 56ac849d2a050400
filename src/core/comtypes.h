// Array types shared by every part of the program, the missing-value marker
// and a few small routines on them.
#pragma once

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo {

using TArray1D = std::vector<double>;
using TArray2D = std::vector<TArray1D>;  // rows may differ in length
using TArray3D = std::vector<TArray2D>;
using TArray1I = std::vector<std::int32_t>;
using TArray2I = std::vector<TArray1I>;
using TArray3I = std::vector<TArray2I>;
using TArray1B = std::vector<std::uint8_t>;
using TArray2B = std::vector<TArray1B>;
using TArray1S = std::vector<std::string>;  // UTF-8 text
using TArray2S = std::vector<TArray1S>;

// The error that readers and commands raise when a file or an argument cannot
// be used. The GUI catches it at the command boundary and shows the message.
class TessavoError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The grid-type byte of maps and presets. gtCustom has no grid class.
enum TGridType : std::uint8_t {
  gtRectangular = 0,
  gtSpherical = 1,
  gtHexagonal = 2,
  gtTorus = 3,
  gtCustom = 4,
  gtCircle = 5,
};

// A missing number is a Double whose upper 16 bits are 0x7FFF. Only that
// pattern counts: a NaN with the sign bit set (0/0 on x86) is not missing.
inline constexpr std::uint64_t kMissingMask = 0xFFFF000000000000ULL;
inline constexpr std::uint64_t kMissingBits = 0x7FFF000000000000ULL;

inline bool IsMissing(double x) {
  return (std::bit_cast<std::uint64_t>(x) & kMissingMask) == kMissingBits;
}
// Overwrites the upper 16 bits and keeps the lower 48.
inline void SetMissing(double& x) {
  x = std::bit_cast<double>((std::bit_cast<std::uint64_t>(x) & ~kMissingMask) | kMissingBits);
}
// The missing value made from 0.0.
inline double MissingValue() { return std::bit_cast<double>(kMissingBits); }

// Index of the last element equal to s (case-sensitive), or -1.
int IndexOfStr(const TArray1S& a, std::string_view s);
// Index of the last element equal to v, or -1.
int IndexOfInt(const TArray1I& a, std::int32_t v);
// Removes the element at index; an index outside the array changes nothing.
void DeleteIndex(TArray1I& a, int index);
// The file-name part of a path (after the last '/', '\' or ':') without its
// extension (from the last '.' of that name on).
std::string FileNameWithoutExt(std::string_view path);
// The text under which a number is shown in formula lists and value grids.
std::string FormatCellNumber(double x);
// Words of s split at blanks (character 32 only), each trimmed of leading and
// trailing control characters; runs of blanks give no empty words.
TArray1S SplitWords(std::string_view s);

}  // namespace tessavo
