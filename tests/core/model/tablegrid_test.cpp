// The table window's grid without a window: what it shows, the sorts (checked
// against the bubble sort the commands have always used), row marks, the
// record and selection lookup, and the text export byte for byte and read
// back by Python's csv module.
#include "core/model/tablegrid.h"

#include <gtest/gtest.h>

#include <random>

#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "../pyrun.h"
#include "../tablefixture.h"
#include "../tempdir.h"

namespace tessavo {
namespace {

// Returns the texts of one grid column below the header, in grid order. Grid row 0 is the header,
// so each later grid row shows one table row.
std::vector<std::string> Column(const TTableGrid& g, int col) {
  std::vector<std::string> out;
  for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.Text(r, col));
  return out;
}

// The bubble sort as the commands have always run it, for comparison.
template <class Key, class Greater>
std::vector<int> BubbleOrder(std::vector<Key> keys, bool ascending, Greater greater) {
  // With ascending true, a pair swaps only when the later key is greater, so the greatest keys
  // rise to the front and equal keys keep their order. With ascending false, a pair swaps unless
  // the later key is greater, so equal keys are swapped as well. For example, keys {1, 3, 3}
  // ascending give rows {1, 2, 0}.
  const int n = static_cast<int>(keys.size());
  std::vector<int> rows(keys.size());
  for (int i = 0; i < n; ++i) rows[i] = i;
  for (int i = 1; i <= n - 1; ++i)
    for (int j = n - 1; j >= i; --j) {
      bool exchange = greater(keys[j], keys[j - 1]);
      if (!ascending) exchange = !exchange;
      if (exchange) {
        std::swap(keys[j], keys[j - 1]);
        std::swap(rows[j], rows[j - 1]);
      }
    }
  return rows;
}

// Returns the table row behind each grid row, in grid order.
std::vector<int> GridOrder(const TTableGrid& g) {
  std::vector<int> out;
  for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.TableRow(r));
  return out;
}

TEST(TableGrid, ShowsHeaderRowNumbersTrimmedCellsAndAddedColumns) {
  // The cells carry spaces, a tab and a leading control character, and the grid is expected to
  // show them without these.
  auto t = MakeTable({"a", "b"}, {{" 12 ", "x\t"}, {"3", ""}, {"\x01y", "z"}});
  TData d;
  d.Table = t.get();
  d.RecordRows = {0, 2};
  d.RecordCount = 2;
  d.AddedNames = {"Weights", "Annot"};
  d.AddedValues = {{"0.5", "1.5"}, {"p", "q"}};
  TTableGrid g;
  g.Fill(t.get(), &d);
  // There is a header row plus three table rows. The columns are the row number, the two fields
  // and the two added lists.
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.ColCount(), 2 + 3);
  EXPECT_EQ(g.Text(0, 0), "");
  EXPECT_EQ(g.Text(0, 1), "a");
  EXPECT_EQ(g.Text(0, 3), "Weights");
  EXPECT_EQ(g.Text(0, 4), "Annot");
  EXPECT_EQ(Column(g, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"12", "3", "y"}));
  EXPECT_EQ(Column(g, 2), (std::vector<std::string>{"x", "", "z"}));
  // Added texts are placed by record. Records 0 and 1 sit on rows 0 and 2, so table row 1, which
  // has no record, shows empty added cells.
  EXPECT_EQ(Column(g, 3), (std::vector<std::string>{"0.5", "", "1.5"}));
  EXPECT_EQ(Column(g, 4), (std::vector<std::string>{"p", "", "q"}));
  // Without a data set: the table's fields only.
  g.Fill(t.get(), nullptr);
  EXPECT_EQ(g.ColCount(), 3);
  // Cells the table no longer has read as empty.
  t->Cells.resize(1);
  g.Fill(t.get(), nullptr);
  EXPECT_EQ(g.Text(3, 1), "");
}

TEST(TableGrid, AddedColumnsTakeTheLastRecordOfARowAndSurviveShortLists) {
  auto t = MakeTable({"a"}, {{"1"}, {"2"}});
  TData d;
  // Row 1 carries records 0 and 1, and the later one, 1, supplies "last". Row 0's record 2 has no
  // text in the two-item list, so its cell is empty rather than read past the end.
  d.RecordRows = {1, 1, 0};
  d.RecordCount = 3;
  d.AddedNames = {"W"};
  d.AddedValues = {{"first", "last"}};  // one text short
  TTableGrid g;
  g.Fill(t.get(), &d);
  EXPECT_EQ(Column(g, 2), (std::vector<std::string>{"", "last"}));
}

// One sort check: the column's texts, its field type, the direction and the texts expected
// afterwards.
struct SortCase {
  const char* name;
  TArray1S cells;
  std::uint8_t type;
  bool ascending;
  TArray1S expected;
};

TEST(TableGrid, SortsByColumnAsTheCommandsAlwaysHave) {
  // "Ascending" puts the greatest key first, as in BubbleOrder: numbers ascending give 10, 3, 2,
  // with the empty cell ahead of them all, and behind them all when descending. "1e1" counts as 10
  // in an integer field. Text compares byte by byte, so "B" sorts below "a" and "9" above "10".
  const SortCase cases[] = {
      {"numbers ascending", {"3", "", "10", "2"}, ftFloat, true, {"", "10", "3", "2"}},
      {"numbers descending", {"3", "", "10", "2"}, ftFloat, false, {"2", "3", "10", ""}},
      {"integers", {"-1", "1e1", "2"}, ftInteger, true, {"1e1", "2", "-1"}},
      {"texts ascending", {"b", "B", "a"}, ftString, true, {"b", "a", "B"}},
      {"texts descending", {"b", "B", "a"}, ftString, false, {"B", "a", "b"}},
      {"numbers in a text field", {"9", "10"}, ftString, false, {"10", "9"}},
      {"dates as text", {"2020-01-02", "2019-12-31"}, ftDate, false, {"2019-12-31", "2020-01-02"}},
  };
  for (const SortCase& c : cases) {
    TArray2S rows;
    for (const auto& s : c.cells) rows.push_back({s});
    auto t = MakeTable({"f"}, rows);
    t->FieldTypes = {c.type};
    TTableGrid g;
    g.Fill(t.get(), nullptr);
    g.SortByColumn(1, c.ascending, t.get());
    EXPECT_EQ(Column(g, 1), c.expected) << c.name;
    // The row numbers travel with their rows.
    for (int r = 1; r < g.RowCount(); ++r) EXPECT_EQ(g.Text(r, 0), std::to_string(g.TableRow(r) + 1));
  }
}

TEST(TableGrid, AnAddedColumnSortsAsText) {
  auto t = MakeTable({"a"}, {{"1"}, {"2"}});
  TData d;
  d.RecordRows = {0, 1};
  d.RecordCount = 2;
  d.AddedNames = {"Weights"};
  // As text, "9" is greater than "10", so a descending sort puts "10" first, where a numeric sort
  // would not.
  d.AddedValues = {{"9", "10"}};
  TTableGrid g;
  g.Fill(t.get(), &d);
  g.SortByColumn(2, false, t.get());
  EXPECT_EQ(Column(g, 2), (std::vector<std::string>{"10", "9"}));
}

TEST(TableGrid, SortsGiveWhatTheBubbleSortGives) {
  std::mt19937 gen(7);
  for (int round = 0; round < 300; ++round) {
    // Tables are small in the first hundred rounds, then up to 80 rows. A spread of 1 to 6 makes
    // equal keys common, which is where tie handling shows.
    const int n = 1 + static_cast<int>(gen() % (round < 100 ? 12 : 80));
    const int spread = 1 + static_cast<int>(gen() % 6);
    TArray2S rows;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
      const int v = static_cast<int>(gen() % spread) - 2;  // many equal keys
      const bool empty = gen() % 5 == 0;
      rows.push_back({empty ? "" : std::to_string(v), std::string(1, static_cast<char>('A' + gen() % spread)) + (gen() % 2 ? "a" : "")});
      // Empty cells count as 1e100 in the reference, greater than every number used here.
      numbers.push_back(empty ? 1e100 : v);
      texts.push_back(rows.back()[1]);
    }
    auto t = MakeTable({"n", "s"}, rows);
    t->FieldTypes = {ftFloat, ftString};
    for (const bool ascending : {true, false}) {
      TTableGrid g;
      g.Fill(t.get(), nullptr);
      g.SortByColumn(1, ascending, t.get());
      // Whole row orders are compared, so ties must land exactly where the bubble sort puts them.
      EXPECT_EQ(GridOrder(g), BubbleOrder(numbers, ascending, [](double a, double b) { return a > b; }));
      g.Fill(t.get(), nullptr);
      g.SortByColumn(2, ascending, t.get());
      EXPECT_EQ(GridOrder(g), BubbleOrder(texts, ascending, [](const std::string& a, const std::string& b) { return a > b; }));
    }
    // By colours: greatest first, equal colours in order.
    std::vector<std::int32_t> colors;
    for (int i = 0; i < n; ++i) {
      // There are three colour levels, one of them negative, so ties are frequent and signed
      // comparison is exercised.
      colors.push_back(static_cast<std::int32_t>(gen() % 3) * 0x7F0000 - 0x10);
      t->Marks[i][TPointMark::FillColor] = colors.back();
    }
    TTableGrid g;
    g.Fill(t.get(), nullptr);
    g.SortByColor();
    EXPECT_EQ(GridOrder(g), BubbleOrder(colors, true, [](std::int32_t a, std::int32_t b) { return a > b; }));
  }
}

TEST(TableGrid, SortByColorsPutsTheGreatestColourFirstKeepingTies) {
  auto t = MakeTable({"a"}, {{"r1"}, {"r2"}, {"r3"}});
  t->Marks[0][TPointMark::FillColor] = 0x0000FF;
  t->Marks[1][TPointMark::FillColor] = 0xFF0000;
  t->Marks[2][TPointMark::FillColor] = 0x0000FF;
  TTableGrid g;
  g.Fill(t.get(), nullptr);
  g.SortByColor();
  // r2 has the greatest colour, while r1 and r3 tie and stay in table order.
  EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"r2", "r1", "r3"}));
}

TEST(TableGrid, ANumericCellThatIsNoNumberEndsTheSortBeforeTheGridChanges) {
  auto t = MakeTable({"a"}, {{"2"}, {"abc"}, {"1"}});
  TTableGrid g;
  g.Fill(t.get(), nullptr);
  g.SortByColor();  // any order but the table's
  // SortByColor and MoveRow leave the grid in an order other than the table's. Keeping that order
  // after the failed sort shows that the throw comes before any row moves.
  g.MoveRow(1, 3);
  const auto before = GridOrder(g);
  EXPECT_THROW(g.SortByColumn(1, true, t.get()), TessavoError);
  EXPECT_EQ(GridOrder(g), before);
}

TEST(TableGrid, MovesRows) {
  auto t = MakeTable({"a"}, {{"0"}, {"1"}, {"2"}, {"3"}});
  TTableGrid g;
  g.Fill(t.get(), nullptr);
  // Grid rows count from 1 below the header. Moving row 1 to row 3 shifts rows 2 and 3 up by one:
  // table rows {0, 1, 2, 3} become {1, 2, 0, 3}.
  g.MoveRow(1, 3);
  EXPECT_EQ(GridOrder(g), (std::vector<int>{1, 2, 0, 3}));
  g.MoveRow(4, 1);
  EXPECT_EQ(GridOrder(g), (std::vector<int>{3, 1, 2, 0}));
  // The header row 0 and a target past the last row are ignored, leaving the order as it was.
  g.MoveRow(0, 2);
  g.MoveRow(2, 9);
  EXPECT_EQ(GridOrder(g), (std::vector<int>{3, 1, 2, 0}));
}

TEST(TableGrid, RightClickMarksAndUnmarksWithTheSelectionWindowsStyle) {
  auto t = MakeTable({"a"}, {{"1"}});
  TMarkStyle style;
  style.FillColor = 0x00FF00;
  style.Shape = 3;
  style.Size = 2.5;
  style.BorderColor = 0x0000FF;
  style.FillNot = true;
  style.BorderNot = false;
  style.TimeSeries = true;
  const TArray1I before = t->Marks[0];
  // Toggling a marked row clears only its Marked entry. Toggling it again writes the whole style
  // into the row's eight mark entries.
  ToggleRowMark(*t, 0, style);  // marked: only the flag goes
  TArray1I cleared = before;
  cleared[TPointMark::Marked] = 0;
  EXPECT_EQ(t->Marks[0], cleared);
  ToggleRowMark(*t, 0, style);
  // A size of 2.5 is stored as 2, and below 3.5 is stored as 4, so halves round to the even
  // integer.
  EXPECT_EQ(t->Marks[0], (TArray1I{1, 3, 2, 0x00FF00, 0x0000FF, 0, 1, 1}));
  style.Size = 3.5;
  style.KeepShape = true;  // "nc": shape and size stay
  style.Shape = 6;
  ApplyMarkStyle(t->Marks[0], style);
  EXPECT_EQ(t->Marks[0][TPointMark::Shape], 3);
  EXPECT_EQ(t->Marks[0][TPointMark::Size], 2);
  style.KeepShape = false;
  ApplyMarkStyle(t->Marks[0], style);
  EXPECT_EQ(t->Marks[0][TPointMark::Size], 4);
  ToggleRowMark(*t, 5, style);  // outside the table: nothing
  TArray1I shortMark;
  ApplyMarkStyle(shortMark, style);
  // An empty mark vector is grown to eight entries before the style is written.
  EXPECT_EQ(shortMark.size(), 8u);
}

TEST(TableGrid, AnySequenceOfCommandsOnAChangingTableStaysInsideIt) {
  std::mt19937 gen(11);
  for (int round = 0; round < 30; ++round) {
    TArray2S rows;
    const int n = static_cast<int>(gen() % 20);
    for (int r = 0; r < n; ++r) rows.push_back({std::to_string(gen() % 5), "t" + std::to_string(gen() % 3)});
    auto t = MakeTable({"a", "b"}, rows);
    TData d;
    // Record 50 lies past any table built here, and the added list has only two texts. Lookups
    // must therefore cope with rows and records that do not exist.
    d.RecordRows = {0, 3, 7, 50};
    d.RecordCount = 4;
    d.AddedNames = {"W"};
    d.AddedValues = {{"x", "y"}};
    TTableGrid g;
    g.Fill(t.get(), &d);
    for (int step = 0; step < 40; ++step) {
      switch (gen() % 6) {
        case 0:
          try {
            // Column numbers from -1 to 3 include ones outside the grid.
            g.SortByColumn(static_cast<int>(gen() % 5) - 1, gen() % 2 == 0, t.get());
          } catch (const TessavoError&) {
            // "t1" in a float field: refused, as it should be
          }
          break;
        case 1:
          g.SortByColor();
          break;
        case 2:
          // Grid rows up to 21 may lie past the last row or be the header.
          g.MoveRow(static_cast<int>(gen() % 22), static_cast<int>(gen() % 22));
          break;
        case 3: {  // the table shrinks behind the grid's back
          const std::size_t keep = t->Cells.size() / 2;
          t->Cells.resize(keep);
          t->Marks.resize(keep);
          break;
        }
        case 4:
          t->FieldNames.resize(gen() % 3);
          break;
        default:
          g.Fill(t.get(), gen() % 2 ? &d : nullptr);
          break;
      }
      // Only the absence of crashes is checked here. Every cell up to one row past the end and one
      // column either side is read, plus an export of columns that may not exist.
      for (int r = 0; r < g.RowCount() + 1; ++r)
        for (int c = -1; c <= g.ColCount(); ++c) (void)g.Text(r, c);
      (void)g.CsvText({0, 1, 2, 3});
    }
  }
}

TEST(RecordLookup, FollowsTheDataSetsRecordsAndSelection) {
  TData d;
  // Row 2 holds records 1 and 2, so row lookups give the later record, 2.
  d.RecordRows = {0, 2, 2, 3};
  d.RecordCount = 4;
  d.SelRecords = {1, 3};
  d.SelColors = {0x0000FF, 0x00FF00};
  d.SelSizes = {5, 5};
  TRecordLookup l;
  l.Refresh(&d);
  EXPECT_EQ(l.RecordOfRow(2), 2);  // the last record of the row
  EXPECT_EQ(l.RecordOfRow(1), -1);
  EXPECT_EQ(l.RecordOfRow(99), -1);
  // Only a row's last record counts. Record 1 on the same row is selected but record 2 is not, so
  // row 2 has no selection colour.
  EXPECT_FALSE(l.SelectionColorOfRow(2).has_value());  // record 2 is not selected
  EXPECT_EQ(l.SelectionColorOfRow(3), 0x00FF00);
  d.SelRecords = {2, 3};  // same sizes, other content
  l.Refresh(&d);
  // The lookup is rebuilt from the list contents; unchanged list sizes do not keep the old answer.
  EXPECT_EQ(l.SelectionColorOfRow(2), 0x0000FF);
  d.SelRecords = {0, 0};
  d.SelColors = {1, 2};  // the last entry wins
  l.Refresh(&d);
  EXPECT_EQ(l.SelectionColorOfRow(0), 2);
  l.Refresh(nullptr);
  EXPECT_EQ(l.RecordOfRow(0), -1);
}

TEST(TableGridCsv, WritesEveryCellQuotedWithASemicolonAndCrLf) {
  auto t = MakeTable({"a", "b"}, {{"x", "y"}});
  TTableGrid g;
  g.Fill(t.get(), nullptr);
  // Every cell is quoted and followed by a semicolon, the last one included, and each line ends in
  // CR LF. The header row starts with the empty row-number header.
  EXPECT_EQ(g.CsvText({0, 1, 2}), "\"\";\"a\";\"b\";\r\n\"1\";\"x\";\"y\";\r\n");
  // The columns in the order shown.
  EXPECT_EQ(g.CsvText({2, 0}), "\"b\";\"\";\r\n\"y\";\"1\";\r\n");
  // Quotes are doubled; semicolons and line breaks stay inside the quotes.
  t->Cells[0][0] = "say \"hi\"; bye";
  t->Cells[0][1] = "two\nlines";
  EXPECT_EQ(g.CsvText({1, 2}), "\"a\";\"b\";\r\n\"say \"\"hi\"\"; bye\";\"two\nlines\";\r\n");
}

TEST(TableGridCsv, ReadsBackWithAStandardCsvParser) {
  TempDir dir;
  const TArray2S rows = {{"plain", "say \"hi\"", "a;b"}, {"", "quote\"", "line\nbreak"}, {"Ёж", "\"\"", "x"}};
  auto t = MakeTable({"f1", "f \"2\"", "f;3"}, rows);
  TTableGrid g;
  g.Fill(t.get(), nullptr);
  const std::string path = dir.File("grid.csv");
  WriteFileAtomic(path, g.CsvText({0, 1, 2, 3}));
  // Python's csv reader uses the semicolon delimiter and prints JSON with non-ASCII text kept, so
  // "Ёж" shows that UTF-8 text passes through unchanged.
  const char* reader = R"(import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = [r for r in csv.reader(f, delimiter=';')]
print(json.dumps(rows, ensure_ascii=False))
)";
  int status = 0;
  const std::string out = RunPython(dir, reader, path, &status);
  // A failing script's output is shown as the failure message.
  ASSERT_EQ(status, 0) << out;
  // Every line ends with ";", so the parser sees one empty item more.
  std::string expected = "[[\"\", \"f1\", \"f \\\"2\\\"\", \"f;3\", \"\"], ";
  expected += "[\"1\", \"plain\", \"say \\\"hi\\\"\", \"a;b\", \"\"], ";
  expected += "[\"2\", \"\", \"quote\\\"\", \"line\\nbreak\", \"\"], ";
  expected += "[\"3\", \"Ёж\", \"\\\"\\\"\", \"x\", \"\"]]\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tessavo
