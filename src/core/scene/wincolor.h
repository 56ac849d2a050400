// Colours are held as Windows colour values 0x00BBGGRR: red in bits 0..7,
// green in 8..15, blue in 16..23.
#pragma once

#include <cstdint>

namespace tessavo {

using TColor = std::uint32_t;

// Each component is masked to its low 8 bits before shifting, so an out-of-range value wraps
// instead of spilling into the next channel: MakeColor(255, 128, 0) gives 0x0080FF, and
// MakeColor(256, 0, 0) gives 0, black.
constexpr TColor MakeColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// The extractors undo MakeColor, so ColorG(0x0080FF) is 128.
constexpr int ColorR(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int ColorG(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int ColorB(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;

}  // namespace tessavo
