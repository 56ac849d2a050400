/*
 * Derives the names and view angles of the rotation frames from the chosen file name and the frame
 * index.
 */
#include "core/export/rotationframes.h"

#include "core/numtext.h"

namespace tessavo {

std::string RotationFrameBase(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName;
  return fileName.substr(0, dot);
}

std::string RotationFrameName(const std::string& base, int i) {
  return base + (i >= 0 && i < 10 ? "0" : "") + std::to_string(i) + ".bmp";
}

int RotationFrameAngle(int i) {
  // Each step is 18 degrees: frame 7 gives 126 - 180 = -54, frames 0 and 20 give -180 and 180.
  return static_cast<int>(RoundToInt(360.0 / kRotationSteps * i)) - 180;
}

}  // namespace tessavo
