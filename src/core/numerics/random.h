// The program's one pseudo-random generator. Randomize seeds it from the
// clock; tests seed it with SetRandSeed to make a run repeatable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessavo {

void Randomize();
// While off, Randomize leaves the generator as it stands, so that a test
// that seeds it with SetRandSeed can repeat code that reseeds from the clock
// (map initialisation, random selection). On from the start.
void SetClockSeeding(bool on);
void SetRandSeed(std::uint32_t seed);
std::uint32_t RandSeed();
// A uniform integer in 0..n-1 (0 when n <= 0).
int Random(int n);
// Count draws of Random(n) into Out (the same values in the same order),
// taking the generator's lock once.
void RandomInts(int n, std::size_t count, int* out);
// A uniform real in [0, 1).
double RandomReal();

}  // namespace tessavo
