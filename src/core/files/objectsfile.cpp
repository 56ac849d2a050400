/*
 * Reads and writes the objects file of a data set. ReadObjectsFile keeps only lines that mention a
 * sphere or cylinder, splits each into words and lets a TLineReader turn words into numbers and
 * colours, with errors naming the file and line. CONNECT cylinders look up their end centres
 * through CentreOf, among the objects read so far and then the data set's own. WriteObjectsFile
 * writes spheres and cylinders back in the layout the reader accepts, and TData::LoadObjects and
 * SaveObjects connect both to a data set's Objects.
 */
#include "core/files/objectsfile.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/numtext.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"

namespace tessavo {

namespace {

// Changes only ASCII a-z, so kind words match in any case without depending on the locale.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Reads the numbers and colour of one line; errors name the file and line.
class TLineReader {
public:
  TLineReader(const std::string& file, std::size_t line, const TArray1S& words)
      : file_(file), line_(line), words_(words) {}

  double Number(std::size_t i) const {
    const std::optional<double> v = ParseDouble(words_[i]);
    if (!v) Fail("\"" + words_[i] + "\" is no number");
    return *v;
  }
  TArray1D Numbers(std::size_t first, std::size_t count) const {
    TArray1D v(count);
    for (std::size_t k = 0; k < count; ++k) v[k] = Number(first + k);
    return v;
  }
  std::int32_t Integer(std::size_t i) const {
    const std::optional<std::int32_t> v = ParseInt32(words_[i]);
    if (!v) Fail("\"" + words_[i] + "\" is no whole number");
    return *v;
  }
  // R, G and B from word I on.
  TColor Color(std::size_t i) const {
    int c[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = Integer(i + static_cast<std::size_t>(k));
      // Checks each component on its own, so "0 300 0" fails at the second word and names it.
      if (c[k] < 0 || c[k] > 255) Fail("the colour component " + words_[i + static_cast<std::size_t>(k)] + " lies outside 0..255");
    }
    return MakeColor(c[0], c[1], c[2]);
  }

private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw TessavoError("Objects file " + file_ + ", line " + std::to_string(line_) + ": " + what);
  }
  // Holds references, not copies, so a reader must not outlive the file name or the word list it
  // was built from; here both outlive the loop step.
  const std::string& file_;
  std::size_t line_;
  const TArray1S& words_;
};

// The centre of the last object of that name among the two lists, or null.
const TArray1D* CentreOf(std::string_view name, const TAddObjectList& existing, const TAddObjectList& added) {
  // Searches the objects read from this file before the existing ones, so a name defined earlier
  // in the file wins over an existing object of the same name.
  for (const TAddObjectList* list : {&added, &existing}) {
    const int i = IndexOfObjectName(*list, name);
    if (i >= 0) {
      const TAddObject& o = *(*list)[static_cast<std::size_t>(i)];
      // An object without geometry gives null, and the CONNECT line that names it is skipped.
      return o.Geometry.empty() ? nullptr : &o.Geometry[0];
    }
  }
  return nullptr;
}

// A name as one word of the file.
std::string NameWord(const std::string& name) {
  // Blanks and line breaks would split the name into several words on reading, and an empty name
  // would leave the line short by one word.
  std::string w = name.empty() ? std::string("_") : name;
  for (char& c : w)
    if (c == ' ' || c == '\r' || c == '\n') c = '_';
  return w;
}

}  // namespace

TAddObjectList ReadObjectsFile(const std::string& fileName, int dimension, const TAddObjectList& existing) {
  // A non-positive dimension counts as zero, so a sphere then needs only its six fixed words.
  const std::size_t n = dimension > 0 ? static_cast<std::size_t>(dimension) : 0;
  // A data file names its objects file: a device or a directory there must
  // not make the load read forever.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec))
    throw TessavoError("The objects file " + fileName + " does not exist or is no file");
  const std::vector<std::string> lines = SplitLines(ReadTextFile(fileName));
  TAddObjectList added;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string upper = Upper(lines[l]);
    // This cheap test on the whole line runs before splitting; the kind word decides below, so a
    // name that merely contains "sphere" does not make a sphere.
    if (upper.find("SPHERE") == std::string::npos && upper.find("CYLINDER") == std::string::npos) continue;
    const TArray1S words = SplitWords(lines[l]);
    if (words.size() < 2) continue;
    const TLineReader in(fileName, l + 1, words);
    const std::string kind = Upper(words[1]);
    if (kind == "SPHERE") {
      // Name, kind, n coordinates, radius and R G B: with n = 3 that is 9 words, and a tenth word
      // is read as the texture index.
      if (words.size() < n + 6) continue;
      auto s = std::make_unique<TAddObjectSphere>(words[0], in.Numbers(2, n), in.Number(n + 2), in.Color(n + 3));
      if (words.size() > n + 6) s->TextureIndex = in.Integer(n + 6);
      added.push_back(std::move(s));
    } else if (kind == "CYLINDER") {
      if (words.size() >= 3 && Upper(words[2]) == "CONNECT") {
        // Name, CYLINDER, CONNECT, two names, two radii and R G B make exactly 10 words.
        if (words.size() < 10) continue;
        const TArray1D* a = CentreOf(words[3], existing, added);
        const TArray1D* b = CentreOf(words[4], existing, added);
        if (!a || !b) continue;
        // Copies: the new object may be pushed where the pointers lie.
        const TArray1D ca = *a, cb = *b;
        added.push_back(std::make_unique<TAddObjectCylinder>(words[0], ca, cb, in.Number(5), in.Number(6), in.Color(7)));
      } else {
        // Name, kind, 2n coordinates, two radii and three colour words: with n = 3 that is 13
        // words.
        if (words.size() < 2 * n + 7) continue;
        added.push_back(std::make_unique<TAddObjectCylinder>(words[0], in.Numbers(2, n), in.Numbers(2 + n, n),
                                                             in.Number(2 * n + 2), in.Number(2 * n + 3),
                                                             in.Color(2 * n + 4)));
      }
    }
  }
  return added;
}

void WriteObjectsFile(const std::string& fileName, const TAddObjectList& objects) {
  std::string out;
  auto number = [&out](double x) {
    out += ' ';
    out += FormatGeneral(x);
  };
  auto color = [&out](TColor c) {
    out += ' ' + std::to_string(ColorR(c)) + ' ' + std::to_string(ColorG(c)) + ' ' + std::to_string(ColorB(c));
  };
  for (const auto& o : objects) {
    if (!o) continue;
    const TArray2D& g = o->Geometry;
    // A sphere needs its centre row and a radius row; objects of another kind or with shorter
    // geometry are not written at all.
    if (o->Kind == 0 && g.size() >= 2 && !g[1].empty()) {
      out += NameWord(o->Name) + " sphere";
      for (double x : g[0]) number(x);
      number(g[1][0]);
    } else if (o->Kind == 1 && g.size() >= 4 && !g[2].empty() && !g[3].empty()) {
      out += NameWord(o->Name) + " CYLINDER";
      for (double x : g[0]) number(x);
      // Pads the second end with zeros to the first end's length, so the reader finds exactly 2n
      // coordinates.
      for (std::size_t k = 0; k < g[0].size(); ++k) number(k < g[1].size() ? g[1][k] : 0.0);
      number(g[2][0]);
      number(g[3][0]);
    } else {
      continue;
    }
    color(o->Color);
    out += kLineEnd;
  }
  WriteFileAtomic(fileName, out);
}

void TData::LoadObjects(const std::string& fileName) {
  // Everything is read before Objects changes, so a file that throws leaves the data set's objects
  // as they were; Objects is passed so CONNECT lines can name them.
  TAddObjectList added = ReadObjectsFile(fileName, Dimension, Objects);
  Objects.reserve(Objects.size() + added.size());
  for (auto& o : added) Objects.push_back(std::move(o));
}

void TData::SaveObjects(const std::string& fileName) const { WriteObjectsFile(fileName, Objects); }

}  // namespace tessavo
