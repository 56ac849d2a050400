// Colour-and-size files (.tvc): TData::SaveColorsAndSizes and
// TData::LoadColorsAndSizes. No sections: the number of sets on the first
// line, then eight lines per set, one per point-mark entry in entry order,
// each holding that entry of every table row followed by a blank (colours in
// hexadecimal, the rest in decimal).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/io/numtext.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"

namespace tessavo {

void TData::SaveColorsAndSizes(const std::string& fileName) const {
  const TArray1I defaults = TPointMark::Default();
  std::string out = std::to_string(ColorSizeSets.size());
  out += kLineEnd;
  for (const TArray2I& set : ColorSizeSets)
    for (int e = 0; e < TPointMark::kSize; ++e) {
      const std::size_t at = static_cast<std::size_t>(e);
      for (const TArray1I& row : set) out.append(PointMarkText(e, at < row.size() ? row[at] : defaults[at])).push_back(' ');
      out += kLineEnd;
    }
  WriteFileAtomic(fileName, out);
}

void TData::LoadColorsAndSizes(const std::string& fileName) {
  if (!Table) throw TessavoError("The data set " + Name + " has no table for colour-and-size sets");
  const std::size_t rows = static_cast<std::size_t>(std::max(Table->RowCount, 0));
  const std::vector<std::string> lines = SplitLines(ReadTextFile(fileName));
  auto fail = [&fileName](std::size_t line, const std::string& what) {
    throw TessavoError("The colour-and-size file " + fileName + " cannot be read: line " + std::to_string(line + 1) +
                       " " + what);
  };
  const TArray1S head = lines.empty() ? TArray1S() : TRWFile::SplitLine(lines[0]);
  const std::optional<std::int32_t> count = head.empty() ? std::nullopt : ParseInt32(head[0]);
  if (!count || *count < 0) fail(0, "does not begin with the number of sets");
  // Eight lines per set must follow: a count the file cannot hold fails
  // before anything is sized by it.
  const std::size_t sets = static_cast<std::size_t>(*count);
  if (sets > (lines.size() - 1) / TPointMark::kSize)
    fail(lines.size(), "is missing: " + std::to_string(sets) + " sets need " +
                           std::to_string(sets * TPointMark::kSize + 1) + " lines");

  TArray3I read(sets, TArray2I(rows, TArray1I(TPointMark::kSize, 0)));
  std::size_t l = 1;
  for (TArray2I& set : read)
    for (int e = 0; e < TPointMark::kSize; ++e, ++l) {
      const TArray1S tokens = TRWFile::SplitLine(lines[l]);
      if (tokens.size() != rows)
        fail(l, "holds " + std::to_string(tokens.size()) + " entries; the table has " + std::to_string(rows) + " rows");
      for (std::size_t r = 0; r < rows; ++r) {
        const std::optional<std::int32_t> v = ParsePointMark(e, tokens[r]);
        if (!v) fail(l, "holds \"" + tokens[r] + "\", which does not convert");
        set[r][static_cast<std::size_t>(e)] = *v;
      }
    }
  ColorSizeSets = std::move(read);
}

}  // namespace tessavo
