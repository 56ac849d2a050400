// The PostScript plot: the whole file of a small plot line for line, the
// symbols, the rounding of marker vertices, the escaping of texts, and the
// dialog's colour list.
#include "core/export/psplot.h"

#include <gtest/gtest.h>

#include "../tempdir.h"
#include "core/io/textio.h"
#include "plotfixture.h"

namespace tessavo {
namespace {

const std::vector<std::string> kHeader = {
    "%!PS-Adobe-1.0",
    "%%Creator: ps_write.f90",
    "%%Title: /tmp/plot.ps",
    "%%CreationDate: 20020624",
    "%%Pages: (atend)",
    "%%BoundingBox:    1    1   439   425",
    "%%Document-Fonts: Times-Roman",
    "%%LanguageLevel: 1",
    "%%EndComments",
    "%%BeginProlog",
    "/inch {72 mul} def",
    "%%EndProlog",
    "/Times-Roman findfont",
};
const std::vector<std::string> kTrailer = {
    "%%Page:      1     1", "save", "restore showpage", "%%Trailer", "%%Pages:      1", "%%EOF",
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two records on swapped table rows: record 0 (row 1) a diamond of size 4
// at (100, 50), record 1 (row 0) a square of size 2 at (200, 300).
struct TwoPoints : PlotFixture {
  TwoPoints() : PlotFixture(439, 425, {{100, 50}, {200, 300}}, {1, 0}, 2) {
    Mark(1, 2, 4, 0x0080FF, 0x000000);
    Mark(0, 0, 2, 0xFF0000, 0x00FF00);
    Map->Annotations = {
        {"0", "8", "N", "first (a) \\ b"},
        {"x", "8", "N", "bad"},
        {"1", "8", "N", "one"},
        {"1", "8", "N", "two"},
    };
  }
};

TEST(PSPlotTest, WholePlotLineForLine) {
  TwoPoints fx;
  TPSPlotReport report;
  const std::string text = PSPlotText(*fx.Map, fx.Data, TPSOptions{}, "/tmp/plot.ps", &report);
  const std::vector<std::string> body = {
      "0.10 inch scalefont", "setfont", "%% 1",
      // Record 0: the diamond of row 1, mirrored through the point.
      "", "1 0.501960784313725 0 setrgbcolor", "newpath  ", "100 371 moveto", "96 375 lineto", "100 379 lineto",
      "104 375 lineto", "100 371 lineto", "fill  ", "0 0 0 setrgbcolor", "newpath  ", "100 371 moveto",
      "96 375 lineto", "100 379 lineto", "104 375 lineto", "100 371 lineto", "stroke  ",
      "0 0 0 setrgbcolor", "92 368 moveto", "(first \\(a\\) \\\\ b) show",
      // Record 1: the square of row 0; the last annotation row of a record wins.
      "", "0 0 1 setrgbcolor", "newpath  ", "199 124 moveto", "199 126 lineto", "201 126 lineto",
      "201 124 lineto", "199 124 lineto", "fill  ", "0 1 0 setrgbcolor", "newpath  ", "199 124 moveto",
      "199 126 lineto", "201 126 lineto", "201 124 lineto", "199 124 lineto", "stroke  ",
      "0 0 0 setrgbcolor", "192 118 moveto", "(two) show",
  };
  EXPECT_EQ(text, CrLfLines(Join(Join(kHeader, body), kTrailer)));
  EXPECT_EQ(report.SkippedAnnotations, 1);
  EXPECT_EQ(report.UnplacedPoints, 0);
}

TEST(PSPlotTest, SymbolsPerFillColourAndLabelsAfterThem) {
  TwoPoints fx;
  TPSOptions o;
  o.UseSymbols = true;
  o.FontScale = " 0.25 ";
  o.Symbols = {"old"};  // an earlier showing's entry stays in front
  RefillPSColors(*fx.Table, o.Colors, o.Symbols);
  EXPECT_EQ(o.Colors, (TArray1I{0xFF0000, 0x0080FF}));
  EXPECT_EQ(o.Symbols, (TArray1S{"old", "1", "2"}));
  o.Symbols[1] = "(x)";
  struct Case {
    bool inColor;
    std::int32_t row0Fill;  // row 0's fill colour at plotting time
    std::vector<std::string> body;
  } cases[] = {
      {true, 0xFF0000,
       {"0.25 inch scalefont", "setfont", "%% 1", "", "1 0.501960784313725 0 setrgbcolor", "92 368 moveto",
        "(\\(x\\)) show", "0 0 0 setrgbcolor", "92 368 moveto", "(first \\(a\\) \\\\ b) show", "",
        "0 0 1 setrgbcolor", "192 118 moveto", "(old) show", "0 0 0 setrgbcolor", "192 118 moveto", "(two) show"}},
      // Black symbols; a colour the dialog never listed prints "non".
      {false, 0x123456,
       {"0.25 inch scalefont", "setfont", "%% 1", "", "0 0 0 setrgbcolor", "92 368 moveto", "(\\(x\\)) show",
        "0 0 0 setrgbcolor", "92 368 moveto", "(first \\(a\\) \\\\ b) show", "", "0 0 0 setrgbcolor",
        "192 118 moveto", "(non) show", "0 0 0 setrgbcolor", "192 118 moveto", "(two) show"}},
  };
  for (const Case& c : cases) {
    o.SymbolsInColor = c.inColor;
    fx.Table->Marks[0][TPointMark::FillColor] = c.row0Fill;
    EXPECT_EQ(PSPlotText(*fx.Map, fx.Data, o, "/tmp/plot.ps"), CrLfLines(Join(Join(kHeader, c.body), kTrailer)))
        << c.inColor;
  }
}

TEST(PSPlotTest, VerticesRoundHalvesToEven) {
  // The standard triangle and hexagon put odd sizes on exact halves.
  struct Case {
    int shape, size;
    std::vector<std::string> path;
  } cases[] = {
      {1, 1, {"100 99 moveto", "99 100 lineto", "101 100 lineto", "100 99 lineto"}},
      {1, 3, {"100 97 moveto", "97 102 lineto", "103 102 lineto", "100 97 moveto"}},
      {4, 3,
       {"100 97 moveto", "97 98 lineto", "97 102 lineto", "100 103 lineto", "103 102 lineto", "103 98 lineto",
        "100 97 lineto"}},
  };
  for (Case& c : cases) {
    PlotFixture fx(300, 200, {{100, 100}}, {0}, 1);
    fx.Mark(0, c.shape, c.size, 0, 0);
    const std::string text = PSPlotText(*fx.Map, fx.Data, TPSOptions{}, "p.ps");
    c.path.back() = c.path.front().substr(0, c.path.front().find(" moveto")) + " lineto";
    std::string path;
    for (const auto& l : c.path) AppendLine(path, l);
    EXPECT_NE(text.find("newpath  \r\n" + path + "fill  \r\n"), std::string::npos)
        << "shape " << c.shape << " size " << c.size << "\n" << text;
  }
}

TEST(PSPlotTest, TextsCannotBreakTheProgram) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a(b)c", "a\\(b\\)c"},
      {"back\\slash", "back\\\\slash"},
      {") show quit (", "\\) show quit \\("},
      {"two\r\nlines\ttab", "two\\015\\012lines\\011tab"},
      {"\xD0\x96", "\xD0\x96"},
  };
  for (const Case& c : cases) EXPECT_EQ(PSString(c.in), c.out) << c.in;

  // The title comment stays one line; a font scale that is no number is refused.
  PlotFixture fx(439, 425, {{10, 10}}, {0}, 1);
  const std::string text = PSPlotText(*fx.Map, fx.Data, TPSOptions{}, "a\nb.ps");
  EXPECT_NE(text.find("%%Title: a b.ps\r\n"), std::string::npos);
  TPSOptions o;
  o.UseSymbols = true;
  for (const char* bad : {"", "abc", "0.1 inch scalefont quit", "-1", "0", "nan"}) {
    o.FontScale = bad;
    EXPECT_THROW(PSPlotText(*fx.Map, fx.Data, o, "p.ps"), TessavoError) << bad;
  }
  o.UseSymbols = false;  // not read without symbols
  EXPECT_NO_THROW(PSPlotText(*fx.Map, fx.Data, o, "p.ps"));
}

TEST(PSPlotTest, ColourComponents) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0x000000, "0 0 0"},
      {0xFFFFFF, "1 1 1"},
      {0x0080FF, "1 0.501960784313725 0"},
      {0x010203, "0.0117647058823529 0.00784313725490196 0.00392156862745098"},
  };
  for (const auto& [c, text] : cases) EXPECT_EQ(PSColorText(c), text) << c;
}

TEST(PSPlotTest, PointsWithoutRowOrPlaceAreLeftOut) {
  // Record 1 names no table row, record 2 cannot be projected (no place).
  PlotFixture fx(100, 100, {{10, 10}, {20, 20}, {30, 30}}, {0, 7}, 1);
  fx.Points.Points[2].clear();
  fx.Data.RecordRows.push_back(0);
  TPSPlotReport report;
  const std::string text = PSPlotText(*fx.Map, fx.Data, TPSOptions{}, "p.ps", &report);
  EXPECT_EQ(report.UnplacedPoints, 2);
  EXPECT_NE(text.find("%% 2\r\n\r\n"), std::string::npos);
  // Only record 0 (the triangle of size 4 at Y = 100 - 10) is drawn.
  EXPECT_NE(text.find("\r\n10 86 moveto\r\n"), std::string::npos);
  std::size_t blocks = 0;
  for (std::size_t at = text.find("newpath"); at != std::string::npos; at = text.find("newpath", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 2u);
}

TEST(PSPlotTest, RefusesMissingPiecesAndWritesAtOnce) {
  PlotFixture fx(100, 100, {{10, 10}}, {0}, 1);
  TempDir dir;
  const std::string file = dir.File("plot.ps");
  WritePSPlot(*fx.Map, fx.Data, TPSOptions{}, file);
  EXPECT_EQ(ReadFileBytes(file), PSPlotText(*fx.Map, fx.Data, TPSOptions{}, file));

  TData noTable;
  EXPECT_THROW(PSPlotText(*fx.Map, noTable, TPSOptions{}, "p.ps"), TessavoError);
  fx.Map->VisMap->Objects.Clear();
  EXPECT_THROW(PSPlotText(*fx.Map, fx.Data, TPSOptions{}, "p.ps"), TessavoError);
  TMap noView;
  noView.VisMap.reset();
  EXPECT_THROW(PSPlotText(noView, fx.Data, TPSOptions{}, "p.ps"), TessavoError);
}

}  // namespace
}  // namespace tessavo
