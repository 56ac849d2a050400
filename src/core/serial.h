// A number that names one model object for the whole run and is never given
// to another object, so that "the same object as before" can be told even
// after the old object was freed and a new one took its memory.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessavo {

class TSerialObject {
public:
  TSerialObject() : Serial(Next()) {}
  TSerialObject(const TSerialObject&) : Serial(Next()) {}
  TSerialObject& operator=(const TSerialObject&) { return *this; }

  const std::uint64_t Serial;

private:
  static std::uint64_t Next() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
  }
};

}  // namespace tessavo
