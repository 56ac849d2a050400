// Map-creation presets: named recipes for making an elastic map automatically,
// kept in the presets file "Tessavo.alg" in the current directory.
//
// At start-up LoadAlgorithms writes the file with the eight default presets
// when it does not exist (an existing file is never rewritten) and reads it
// into the global list Algorithms, whose order is the order of the sections
// ALGORITHM1, ALGORITHM2, ... and of the "Map autosetting" entries.
//
// File layout: "# ALGORITHMNUMBER" and the count, then for preset i a header
// "# ALGORITHM<i>" and up to twenty keys, each followed by its value tokens.
// Keys and word values are compared without regard to letter case; keys may
// stand in any order; a token that is no key is passed over (it still counts
// as one of the twenty). A section's keys end at the next header.
//
// Errors throw TessavoError: a file that cannot be read or written, a number
// that does not convert, a preset without its section, and presets that no map
// can be made from (lambda and mu lists of different lengths, the grid word
// gtCustom, Size 0, a grid size below 1). Algorithms then holds the presets
// read before the faulty one. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

class TRWFile;

// How the nodes of a new map are placed: at random, all at the origin, or on
// the principal components of the data.
enum TMapInit : std::uint8_t {
  mRandom = 0,
  mCoord = 1,
  mMainComp = 2,
};

enum TAdaptType : std::uint8_t {
  atNone = 0,
  atLinearFractalGrowth = 1,
};

enum TAdaptStopCondition : std::uint8_t {
  asmQuality = 0,        // grow while the root mean squared error exceeds AdaptStopQuality
  asmNumIterations = 1,  // grow until AdaptStopNumIterations growth steps are made
};

struct TMapCreationAlg {
  TGridType GridType = gtRectangular;
  std::string Name;
  TMapInit Init = mRandom;
  std::int32_t NumCol = 0;
  std::int32_t NumRow = 0;
  std::int32_t NumDep = 0;
  double Size = 0;  // divisor of the span of the initial map
  bool Noise = false;
  double Epsilon = 0;  // divisor of the noise amplitude
  double Eps = 0;      // fitting tolerance relative to the energy after initialisation
  std::int32_t MaxNumIter = 0;
  TArray1D NumKl;  // lambda of each epoch
  TArray1D NumKm;  // mu of each epoch, as long as NumKl
  std::int32_t ExtrNum = 0;
  std::int32_t InterNum = 0;
  std::int32_t NumComps = 0;
  TAdaptType AdaptType = atNone;
  TAdaptStopCondition AdaptStopCondition = asmQuality;
  double AdaptStopQuality = 0;
  std::int32_t AdaptStopNumIterations = 0;

  bool operator==(const TMapCreationAlg&) const = default;
};

inline constexpr const char* kPresetsFileName = "Tessavo.alg";

// The presets read at start-up.
extern std::vector<TMapCreationAlg> Algorithms;

// Writes the default presets file when `path` does not exist, then reads it
// into Algorithms. One TRWFile serves both.
void LoadAlgorithms(const std::string& path = kPresetsFileName);
// Writes the default presets file (170 lines, CR LF) and closes it.
void WriteDefaultAlgorithms(TRWFile& f, const std::string& path = kPresetsFileName);
// Reads the presets file into Algorithms and closes it.
void ReadAlgorithms(TRWFile& f, const std::string& path = kPresetsFileName);

}  // namespace tessavo
