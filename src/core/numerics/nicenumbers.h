// Nice numbers: one and five times the powers of ten (..., 0.1, 0.5, 1, 5,
// 10, 50, ...), the values the nice-number spin edits step through.
//
// The scale is mirrored about 0 for negative values (..., -5, -1, -0.5, ...),
// and 0 steps to 1 upwards and to -1 downwards, so a step never takes the
// logarithm of 0 or of a negative number. Values that are not finite are
// returned unchanged.
#pragma once

namespace tessavo {

// x truncated toward zero; a negative x more than 1e-16 below its truncation
// gives one less (2.7 -> 2, -2.7 -> -3, -3 -> -3, 0.999 -> 0). Values beyond
// the range of int give its nearest end, NaN gives 0.
int TolerantFloor(double x);

// The next nice number above x: 1 -> 5, 5 -> 10, 0.3 -> 0.5, 0.8 -> 1.
double NextNiceUp(double x);

// The next nice number below x: 10 -> 5, 5 -> 1, 1 -> 0.5, 0.5 -> 0.1.
double NextNiceDown(double x);

}  // namespace tessavo
