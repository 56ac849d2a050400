#include "core/io/cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "core/io/rwfile.h"

namespace tessavo {
namespace {

TEST(TableCells, ReadAndWriteLikeNestedStrings) {
  TTableCells cells;
  cells = TArray2S{{"a", "", "Ёж"}, {}, {"long text", "x"}};
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].size(), 3u);
  EXPECT_TRUE(cells[1].empty());
  EXPECT_EQ(cells[2][0], "long text");
  EXPECT_EQ(cells.Cell(0, 2), "Ёж");
  EXPECT_EQ(cells.Cell(1, 0), "");  // past the end of a row: empty
  EXPECT_EQ(cells.Cell(9, 0), "");
  const std::string copied = cells[0][2];
  const std::string_view viewed = cells[2][1];
  EXPECT_EQ(copied, "Ёж");
  EXPECT_EQ(viewed, "x");
  EXPECT_EQ(cells.ToStrings(), (TArray2S{{"a", "", "Ёж"}, {}, {"long text", "x"}}));

  std::ostringstream printed;
  printed << cells;
  EXPECT_EQ(printed.str(), "{{\"a\", \"\", \"Ёж\"}, {}, {\"long text\", \"x\"}}");

  TArray2S rows;
  for (const TArray1S& row : cells) rows.push_back(row);
  EXPECT_EQ(cells, rows);
  EXPECT_EQ(cells, TTableCells(rows));
  rows[2][1] = "y";
  EXPECT_FALSE(cells == rows);
  EXPECT_THROW(cells.SetCell(1, 0, "no such cell"), TessavoError);
}

// Every change goes through the arena; a model of nested strings says what
// the cells must read after each one.
TEST(TableCells, ChangesMatchNestedStrings) {
  std::mt19937 gen(31);
  TTableCells cells;
  TArray2S model;
  auto text = [&](int max) {
    std::string s(static_cast<std::size_t>(gen() % static_cast<unsigned>(max + 1)), ' ');
    for (char& c : s) c = static_cast<char>('a' + gen() % 26);
    return s;
  };
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = gen() % 100;
    if (op < 3 || model.empty()) {
      TArray1S row(gen() % 6);
      for (std::string& s : row) s = text(12);
      cells.push_back(row);
      model.push_back(row);
    } else if (op < 5) {
      const std::size_t n = gen() % (model.size() + 3);
      cells.resize(n);
      model.resize(n);
    } else if (op < 12) {
      const std::size_t r = gen() % model.size(), n = gen() % 8;
      cells[r].resize(n);
      model[r].resize(n);
    } else {
      const std::size_t r = gen() % model.size();
      if (model[r].empty()) continue;
      const std::size_t f = gen() % model[r].size();
      if (op < 20) {  // a cell copied from another cell of the table
        const std::size_t r2 = gen() % model.size();
        if (model[r2].empty()) continue;
        const std::size_t f2 = gen() % model[r2].size();
        cells[r][f] = cells[r2][f2];
        model[r][f] = model[r2][f2];
      } else {
        const std::string s = text(op < 60 ? 3 : 40);
        cells[r][f] = s;
        model[r][f] = s;
      }
    }
    ASSERT_EQ(cells, model) << "step " << step;
  }
  // Garbage never outgrows the live text for long.
  EXPECT_LE(cells.GarbageBytes(), std::max<std::size_t>(cells.TextBytes(), 1u << 20));
}

TEST(TableCells, FillingRowByRowStaysCompact) {
  TTableCells cells;
  cells.resize(50000);
  for (std::size_t r = 0; r < cells.size(); ++r) {
    cells[r].resize(4);
    for (std::size_t f = 0; f < 4; ++f) cells[r][f] = std::to_string(r * 4 + f);
  }
  EXPECT_EQ(cells[49999][3], "199999");
  EXPECT_EQ(cells[12345][2], "49382");
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < 200000; ++k) bytes += std::to_string(k).size();
  EXPECT_LE(cells.TextBytes(), 2 * bytes);
}

// Changing two rows in turn moves each to the arena's end every time; the
// copies left behind are dropped once they outweigh the live text.
TEST(TableCells, GarbageOfChangedRowsIsDropped) {
  TTableCells cells;
  cells = TArray2S{{"a", std::string(200000, 'x')}, {"b", std::string(200000, 'y')}, {"c"}};
  std::size_t most = 0;
  for (int k = 0; k < 40; ++k) {
    cells[k % 2][0] = std::to_string(k);
    most = std::max(most, cells.GarbageBytes());
  }
  EXPECT_EQ(cells, (TArray2S{{"38", std::string(200000, 'x')}, {"39", std::string(200000, 'y')}, {"c"}}));
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, std::size_t{1} << 21);
  EXPECT_LE(cells.TextBytes(), std::size_t{1} << 21);
}

// The once-only matrix reader hands over the same cells as the plain one,
// also past the point where it gives the text it has read back.
TEST(TableCells, OnceOnlyMatrixReaderMatchesThePlainOne) {
  std::string text = "# HEAD\r\n1\r\n# STRINGTABLE\r\n";
  const int cols = 5, rows = 120000;
  for (int r = 0; r < rows; ++r) {
    text += std::to_string(r) + " @ \"a b\r\nc\" NaN " + (r % 7 ? "x" + std::to_string(r * 3) : "\"\"") + "\r\n";
  }
  text += "# NEXT\r\n2\r\n";
  TRWFile plain, once;
  plain.OpenReadText(text);
  once.OpenReadText(text);
  ASSERT_TRUE(plain.FindSection("STRINGTABLE"));
  ASSERT_TRUE(once.FindSection("STRINGTABLE"));
  TArray2S want;
  plain.ReadStringMatrix(cols, rows, want);
  TArray1S got;
  once.ReadStringMatrixOnce(cols, rows, [&](std::string_view cell) { got.emplace_back(cell); });
  EXPECT_FALSE(once.IsOpen());
  ASSERT_EQ(got.size(), static_cast<std::size_t>(cols * rows));
  for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], want[k / cols][k % cols]) << k;
  EXPECT_EQ(want[1], (TArray1S{"1", "", "a b\nc", "", "x3"}));

  // A section that runs short delivers what it has, throws and closes.
  TRWFile shortFile;
  shortFile.OpenReadText("# T\r\na b c\r\n# U\r\nd\r\n");
  shortFile.FindSection("T");
  got.clear();
  EXPECT_THROW(shortFile.ReadStringMatrixOnce(2, 2, [&](std::string_view cell) { got.emplace_back(cell); }),
               TessavoError);
  EXPECT_EQ(got, (TArray1S{"a", "b", "c"}));
  EXPECT_FALSE(shortFile.IsOpen());
}

}  // namespace
}  // namespace tessavo
