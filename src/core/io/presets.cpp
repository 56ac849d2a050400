/*
 * Writes the eight built-in presets as a keyword file and reads preset sections back into the
 * global Algorithms list. LoadAlgorithms writes the defaults only when nothing stands at the path,
 * then reads whatever is there. ReadAlgorithms takes the count from the ALGORITHMNUMBER section
 * and hands each numbered section to a PresetReader. The reader matches keys case-insensitively,
 * converts each key's value tokens, and throws TessavoError for a preset that no map can be built
 * from. Algorithms is cleared first, so after a throw it holds only the presets read before the
 * faulty one.
 */
#include "core/io/presets.h"

#include <filesystem>

#include "core/numtext.h"
#include "core/io/rwfile.h"

namespace tessavo {

std::vector<TMapCreationAlg> Algorithms;

namespace {

// Keys per preset; Read also stops after this many tokens, whether or not they are keys.
constexpr int kKeyCount = 20;
// Columns of kDefaults, one per default preset, and the count written under ALGORITHMNUMBER.
constexpr int kDefaultCount = 8;

// Keys in the order the default file writes them.
enum KeyIndex {
  // Each enumerator is the index of its text in kKeys and of its row in kDefaults, so the three
  // lists must keep one order.
  kName, kInit, kGridType, kNumCol, kNumRow, kNumDep, kNoise, kEpsilon, kEps, kSize, kMaxNumIter,
  kNumKl, kNumKm, kExtrNum, kInterNum, kNumComps, kAdaptType, kAdaptStopCondition, kAdaptStopQuality,
  kAdaptStopNumIterations,
};
constexpr const char* kKeys[kKeyCount] = {
    "Name", "Init", "GridType", "NumCol", "NumRow", "NumDep", "Noise", "Epsilon", "Eps", "Size", "MaxNumIter",
    "NumKl", "NumKm", "ExtrNum", "InterNum", "NumComps", "AdaptType", "AdaptStopCondition", "AdaptStopQuality",
    "AdaptStopNumIterations",
};

// Value texts of the default presets, key by key, preset by preset.
constexpr const char* kB = "4 1.0  0.1   0.05  0.01";
// List texts as List reads them: a count, then that many numbers. For example, kB gives the four
// lambdas 1.0, 0.1, 0.05 and 0.01; kB fills the NumKl row and kD and kE the NumKm row.
constexpr const char* kD = "4 2.0  0.5   0.1  0.05";
constexpr const char* kE = "4 5.0  2   1  1";
// Indexed [key][preset]: the first index follows KeyIndex, the second is the preset number minus
// one. The names keep their double quotes so that each reads back as one quoted token.
constexpr const char* kDefaults[kKeyCount][kDefaultCount] = {
    {"\"Without adjusting 10*10\"", "\"Rigid map 12*12\"", "\"Soft map 16*16\"", "\"Soft spherical map 11*11\"",
     "\"Linear model 10*10\"", "\"Detailed map 25*25\"", "\"3D map 6*6*6\"", "\"Fractal growth\""},
    {"mMainComp", "mMainComp", "mMainComp", "mMainComp", "mMainComp", "mMainComp", "mMainComp", "mMainComp"},
    {"gtRectangular", "gtRectangular", "gtRectangular", "gtSpherical", "gtRectangular", "gtRectangular",
     "gtRectangular", "gtRectangular"},
    {"10", "8", "8", "11", "10", "17", "6", "1"},
    {"10", "8", "8", "11", "10", "17", "6", "2"},
    {"1", "1", "1", "1", "1", "1", "6", "1"},
    {"False", "False", "False", "False", "False", "False", "False", "False"},
    {"30", "30", "30", "30", "30", "30", "30", "30"},
    {"1e-4", "1e-4", "1e-4", "1e-4", "1e-4", "1e-3", "1e-3", "1e-3"},
    {"0.5", "1", "0.6", "0.6", "0.2", "0.6", "0.6", "0.6"},
    {"1", "1000", "1000", "1000", "1", "1000", "1000", "1000"},
    {"0", "4 5.0 1 0.1 0.01", kB, kB, "0", kB, kB, kB},
    {"0", "4 5.0 1 0.1 2", kD, kD, "0", kD, kE, kE},
    {"0", "1", "1", "0", "0", "1", "0", "0"},
    {"0", "1", "3", "0", "0", "3", "0", "0"},
    {"3", "5", "5", "5", "5", "5", "5", "5"},
    {"atNone", "atNone", "atNone", "atNone", "atNone", "atNone", "atNone", "atLinearFractalGrowth"},
    {"asmNumIterations", "asmNumIterations", "asmNumIterations", "asmNumIterations", "asmNumIterations",
     "asmNumIterations", "asmNumIterations", "asmNumIterations"},
    {"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1"},
    {"10", "10", "10", "10", "10", "10", "10", "10"},
};

// Pairs a word value as written in the file with the enumerator it sets.
struct Word {
  const char* text;
  std::uint8_t value;
};
constexpr Word kInitWords[] = {{"mMainComp", mMainComp}, {"mRandom", mRandom}, {"mCoord", mCoord}};
constexpr Word kGridWords[] = {{"gtRectangular", gtRectangular}, {"gtSpherical", gtSpherical},
                               {"gtHexagonal", gtHexagonal},     {"gtTorus", gtTorus},
                               {"gtCircle", gtCircle},           {"gtCustom", gtCustom}};
constexpr Word kAdaptWords[] = {{"atNone", atNone}, {"atLinearFractalGrowth", atLinearFractalGrowth}};
constexpr Word kStopWords[] = {{"asmQuality", asmQuality}, {"asmNumIterations", asmNumIterations}};

// A word value: another word leaves the field as it was.
template <class E, size_t N>
void ReadWord(const std::string& tok, const Word (&words)[N], E& field) {
  // The first case-insensitive match wins.
  for (const Word& w : words) {
    if (SameKeyword(tok, w.text)) {
      field = static_cast<E>(w.value);
      return;
    }
  }
}

class PresetReader {
public:
  PresetReader(TRWFile& f, const std::string& path) : f_(f), path_(path) {}

  // Moves past the header ALGORITHM<number> and reads at most kKeyCount tokens. Each matched key
  // consumes its own value tokens through ReadValue. Reading ends early at the next header,
  // because ReadToken returns false there after FindSection.
  TMapCreationAlg Read(int number) {
    number_ = number;
    TMapCreationAlg a;
    const std::string section = "ALGORITHM" + std::to_string(number);
    if (!f_.FindSection(section)) Fail("the file has no section " + section);
    std::string key;
    for (int k = 0; k < kKeyCount && f_.ReadToken(key); ++k) {
      int which = -1;
      for (int j = 0; j < kKeyCount && which < 0; ++j)
        if (SameKeyword(key, kKeys[j])) which = j;
      // A key that appears again overwrites the earlier value.
      if (which >= 0) ReadValue(static_cast<KeyIndex>(which), a);
    }
    Check(a);
    return a;
  }

private:
  // The message names the file and the preset number set by Read, so a caller can tell which
  // section failed.
  [[noreturn]] void Fail(const std::string& what) const {
    throw TessavoError("Presets file " + path_ + ", preset " + std::to_string(number_) + ": " + what);
  }

  // Gives an empty string when no token is left before the next header or the end of the file.
  std::string Token() {
    std::string tok;
    f_.ReadToken(tok);
    return tok;
  }

  // The key name appears only in the error message.
  std::int32_t Integer(const char* key) {
    const std::string tok = Token();
    const auto v = ParseInt32(tok);
    if (!v) Fail(std::string(key) + " value \"" + tok + "\" is not an integer");
    return *v;
  }

  double Number(const char* key) {
    const std::string tok = Token();
    const auto v = ParseDouble(tok);
    if (!v) Fail(std::string(key) + " value \"" + tok + "\" is not a number");
    return *v;
  }

  // For example, "4 1.0 0.1 0.05 0.01" gives {1.0, 0.1, 0.05, 0.01}, and a count of 0 gives an
  // empty list.
  TArray1D List(const char* key) {
    const std::int32_t n = Integer(key);
    if (n < 0) Fail(std::string(key) + " has a negative count");
    TArray1D list;  // grown value by value: the count is not trusted for sizing
    for (std::int32_t i = 0; i < n; ++i) list.push_back(Number(key));
    return list;
  }

  void ReadValue(KeyIndex key, TMapCreationAlg& a) {
    const char* name = kKeys[key];
    switch (key) {
      // A quoted name comes back as one token without its quotes.
      case kName: a.Name = Token(); break;
      case kInit: ReadWord(Token(), kInitWords, a.Init); break;
      case kGridType: ReadWord(Token(), kGridWords, a.GridType); break;
      case kNumCol: a.NumCol = Integer(name); break;
      case kNumRow: a.NumRow = Integer(name); break;
      case kNumDep: a.NumDep = Integer(name); break;
      // Any token other than True, in any letter case, sets false, as does a missing one.
      case kNoise: a.Noise = SameKeyword(Token(), "True"); break;
      case kEpsilon: a.Epsilon = Number(name); break;
      case kEps: a.Eps = Number(name); break;
      case kSize: a.Size = Number(name); break;
      case kMaxNumIter: a.MaxNumIter = Integer(name); break;
      case kNumKl: a.NumKl = List(name); break;
      case kNumKm: a.NumKm = List(name); break;
      case kExtrNum: a.ExtrNum = Integer(name); break;
      case kInterNum: a.InterNum = Integer(name); break;
      case kNumComps: a.NumComps = Integer(name); break;
      case kAdaptType: ReadWord(Token(), kAdaptWords, a.AdaptType); break;
      case kAdaptStopCondition: ReadWord(Token(), kStopWords, a.AdaptStopCondition); break;
      case kAdaptStopQuality: a.AdaptStopQuality = Number(name); break;
      case kAdaptStopNumIterations: a.AdaptStopNumIterations = Integer(name); break;
    }
  }

  // A preset that no map can be made from is refused rather than listed.
  void Check(const TMapCreationAlg& a) const {
    // Each epoch needs both a lambda and a mu, so the two lists must be the same length.
    if (a.NumKl.size() != a.NumKm.size())
      Fail("NumKl has " + std::to_string(a.NumKl.size()) + " values but NumKm has " +
           std::to_string(a.NumKm.size()));
    if (a.GridType == gtCustom) Fail("the grid type gtCustom has no grid");
    // Size is a divisor; 0 is also what an absent Size key leaves from the default.
    if (a.Size == 0) Fail("Size is 0 or missing");
    if (a.NumCol < 1 || a.NumRow < 1 || a.NumDep < 1) Fail("NumCol, NumRow and NumDep must be at least 1");
  }

  TRWFile& f_;
  // Refers to the caller's string, so the reader must not outlive it; ReadAlgorithms keeps both in
  // one scope.
  const std::string& path_;
  int number_ = 0;
};

}  // namespace

// Each key line is a blank, the key, a blank and the value text; the first preset's NumCol line is
// " NumCol 10". The text is kept in memory until Close writes it in one go.
void WriteDefaultAlgorithms(TRWFile& f, const std::string& path) {
  f.OpenWrite(path);
  f.WriteHeader("ALGORITHMNUMBER");
  f.WriteLine(std::to_string(kDefaultCount));
  for (int i = 0; i < kDefaultCount; ++i) {
    f.WriteHeader("ALGORITHM" + std::to_string(i + 1));
    for (int k = 0; k < kKeyCount; ++k) f.WriteLine(std::string(" ") + kKeys[k] + " " + kDefaults[k][i]);
  }
  f.Close();
}

// Without an ALGORITHMNUMBER header, count stays 0 and no preset is read. SkipLine drops whatever
// follows the count on its line.
void ReadAlgorithms(TRWFile& f, const std::string& path) {
  Algorithms.clear();
  f.OpenRead(path);
  int count = 0;
  if (f.FindSection("ALGORITHMNUMBER")) {
    count = f.ReadInteger();
    f.SkipLine();
  }
  if (count < 0) throw TessavoError("Presets file " + path + ": negative preset count");
  PresetReader reader(f, path);
  // Presets are numbered from 1, as WriteDefaultAlgorithms numbers the headers.
  for (int i = 1; i <= count; ++i) Algorithms.push_back(reader.Read(i));
  f.Close();
}

void LoadAlgorithms(const std::string& path) {
  Algorithms.clear();
  TRWFile f;
  // Only a name that is certainly free gets the defaults; anything standing
  // there (even a dangling link) is read, never replaced.
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link reports a symlink rather than
  // not_found. A failed status query leaves a type other than not_found, so nothing is written in
  // that case either.
  const auto st = std::filesystem::symlink_status(path, ec);
  if (st.type() == std::filesystem::file_type::not_found) WriteDefaultAlgorithms(f, path);
  ReadAlgorithms(f, path);
}

}  // namespace tessavo
