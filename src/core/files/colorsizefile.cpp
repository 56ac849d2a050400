// Colour-and-size files (.tvc): TData::SaveColorsAndSizes and
// TData::LoadColorsAndSizes. No sections: the number of sets on the first
// line, then eight lines per set, one per point-mark entry in entry order,
// each holding that entry of every table row followed by a blank (colours in
// hexadecimal, the rest in decimal). The reader takes the values as one run
// of tokens, so entries spread over other lines read the same.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/numtext.h"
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
  // The values follow as one run of tokens: RowCount for each entry of each
  // set, wherever the lines break. They are gathered as they convert, so a
  // count the file cannot back sizes nothing before the file runs out.
  const std::size_t sets = static_cast<std::size_t>(*count);
  const std::size_t perSet = rows * static_cast<std::size_t>(TPointMark::kSize);
  const std::uint64_t needed = static_cast<std::uint64_t>(sets) * perSet;
  const std::string shape = std::to_string(sets) + (sets == 1 ? " set" : " sets") + " of " + std::to_string(rows) +
                            (rows == 1 ? " row" : " rows");
  if (rows == 0 && sets > lines.size()) fail(lines.size(), "is missing: " + shape + " need a line each");
  std::vector<std::int32_t> values;
  values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(needed, lines.size() * std::max<std::size_t>(rows, 1))));
  for (std::size_t l = 1; l < lines.size(); ++l)
    for (const std::string& token : TRWFile::SplitLine(lines[l])) {
      if (values.size() == needed)
        fail(l, "holds a value after the " + std::to_string(needed) + " of " + shape);
      // Entries follow one another every RowCount values.
      const int entry = static_cast<int>((values.size() / std::max<std::size_t>(rows, 1)) % TPointMark::kSize);
      const std::optional<std::int32_t> v = ParsePointMark(entry, token);
      if (!v) fail(l, "holds \"" + token + "\", which does not convert");
      values.push_back(*v);
    }
  if (values.size() < needed)
    fail(lines.size() - 1, "ends after " + std::to_string(values.size()) + " of " + std::to_string(needed) +
                               " values: " + shape);

  TArray3I read(sets, TArray2I(rows, TArray1I(TPointMark::kSize, 0)));
  std::size_t at = 0;
  for (TArray2I& set : read)
    for (std::size_t e = 0; e < static_cast<std::size_t>(TPointMark::kSize); ++e)
      for (std::size_t r = 0; r < rows; ++r) set[r][e] = values[at++];
  ColorSizeSets = std::move(read);
}

}  // namespace tessavo
