// The series of rotation frames of a map's view: 21 pictures of the view
// turned about the X axis from -180 to 180 degrees in steps of 18, named
// after the chosen file (turn.BMP gives turn00.bmp .. turn20.bmp).
#pragma once

#include <string>

namespace tessavo {

// Frames i = 0 .. kRotationSteps.
inline constexpr int kRotationSteps = 20;

// The chosen name without its extension (the dialog adds ".BMP" to a name
// without one): "C:\maps\turn.BMP" gives "C:\maps\turn". A name whose last
// component has no "." is kept whole.
std::string RotationFrameBase(const std::string& fileName);
// Base + i with two digits + ".bmp".
std::string RotationFrameName(const std::string& base, int i);
// The view's RotX for frame i: (360 / steps * i to the nearest integer) - 180.
int RotationFrameAngle(int i);

}  // namespace tessavo
