// The sampling factors of a JPEG's colour components, read from its frame
// header: one byte per component, horizontal factor in the high half. A
// picture that keeps every pixel's colour has 0x11 for each.
#pragma once

#include <QByteArray>

namespace tessavo::testing {

inline QByteArray JpegSamplingFactors(const QByteArray& jpeg) {
  // Markers from the start of image: each segment but the frame header is
  // skipped by its length.
  int at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
    const int length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker >= 0xC0 && marker <= 0xC2) {
      if (at + 10 > jpeg.size()) return {};
      const int components = static_cast<unsigned char>(jpeg[at + 9]);
      QByteArray factors;
      for (int c = 0; c < components && at + 11 + 3 * c < jpeg.size(); ++c) factors += jpeg[at + 11 + 3 * c];
      return factors;
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace tessavo::testing
