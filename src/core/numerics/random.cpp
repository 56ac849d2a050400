#include "core/numerics/random.h"

#include <chrono>
#include <mutex>

namespace tessavo {

namespace {

// A 32-bit linear congruential generator: small, fast and the same on every
// platform, which keeps seeded test runs repeatable.
std::mutex gMutex;
std::uint32_t gSeed = 0;
bool gClockSeeding = true;

std::uint32_t Next() {
  gSeed = gSeed * 134775813u + 1u;
  return gSeed;
}

}  // namespace

void Randomize() {
  const auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::lock_guard lock(gMutex);
  if (!gClockSeeding) return;
  gSeed = static_cast<std::uint32_t>(t) ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) >> 32);
}

void SetClockSeeding(bool on) {
  std::lock_guard lock(gMutex);
  gClockSeeding = on;
}

void SetRandSeed(std::uint32_t seed) {
  std::lock_guard lock(gMutex);
  gSeed = seed;
}

std::uint32_t RandSeed() {
  std::lock_guard lock(gMutex);
  return gSeed;
}

namespace {

// A uniform integer in 0..n-1 for n > 0; the caller holds the lock.
int NextBelow(int n) {
  return static_cast<int>((static_cast<std::uint64_t>(Next()) * static_cast<std::uint32_t>(n)) >> 32);
}

}  // namespace

int Random(int n) {
  if (n <= 0) return 0;
  std::lock_guard lock(gMutex);
  return NextBelow(n);
}

void RandomInts(int n, std::size_t count, int* out) {
  if (n <= 0) {
    for (std::size_t i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  std::lock_guard lock(gMutex);
  for (std::size_t i = 0; i < count; ++i) out[i] = NextBelow(n);
}

double RandomReal() {
  std::lock_guard lock(gMutex);
  return static_cast<double>(Next()) / 4294967296.0;
}

}  // namespace tessavo
