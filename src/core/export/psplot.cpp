/*
 * Builds the text of a one-page PostScript plot from a map's view and a data set, and writes it to
 * a file. PSPlotText checks its inputs and gathers annotation labels by record number. It then
 * writes the fixed header and font setup, and one block per placed point: either a mirrored marker
 * outline filled and stroked in the mark's colours, or a symbol text picked through the options'
 * colour list, followed by any label. PSString and PSColorText format every text and colour placed
 * in the program. RefillPSColors fills the colour and symbol lists that symbol mode reads, and
 * WritePSPlot stores the finished text.
 */
#include "core/export/psplot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"

namespace tessavo {

namespace {

std::string Int(long long v) { return FormatInt(v); }

// "X Y operator", the coordinates before the operator.
std::string At(long long x, long long y, const char* op) { return Int(x) + " " + Int(y) + " " + op; }

// A comment line's text: line breaks become blanks, so it stays one line.
std::string OneLine(std::string_view s) {
  // Works on a copy, so the caller's name keeps its breaks; a break inside the title comment would
  // end that comment line and leave the rest as program text.
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

// Bytes of 0x80 and above pass unchanged, so multibyte UTF-8 text keeps its bytes; only
// parentheses, backslash and control characters are altered.
std::string PSString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[5];
      // Example: a line feed (0x0A) becomes \012; the buffer holds the backslash, three octal
      // digits and the terminating zero.
      std::snprintf(buf, sizeof buf, "\\%03o", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string PSColorText(std::int32_t color) {
  // The low byte is red, the next green, the third blue, and the top byte is ignored: 0x00FF00
  // gives "0 1 0".
  const auto c = static_cast<std::uint32_t>(color);
  auto part = [](std::uint32_t byte) { return FormatGeneral(static_cast<double>(byte) / 255); };
  return part(c & 0xFF) + " " + part((c >> 8) & 0xFF) + " " + part((c >> 16) & 0xFF);
}

void RefillPSColors(const TEDataSet& table, TArray1I& colors, TArray1S& symbols) {
  // Only colors is cleared; symbols keeps what it holds and grows by one entry per distinct colour
  // on each call.
  colors.clear();
  for (const TArray1I& mark : table.Marks) {
    // Rows too short to hold a fill colour are passed over, and a repeated colour is kept once at
    // its first row, so the order is that of first appearance.
    if (mark.size() <= static_cast<std::size_t>(TPointMark::FillColor)) continue;
    const std::int32_t c = mark[TPointMark::FillColor];
    if (std::find(colors.begin(), colors.end(), c) == colors.end()) colors.push_back(c);
  }
  // Earlier showings' entries stay in front: colour position k keeps the
  // text that position k of the list already held.
  for (std::size_t k = 0; k < colors.size(); ++k) symbols.push_back(Int(static_cast<long long>(k) + 1));
}

std::string CheckedFontScale(const std::string& text) {
  // The trimmed text is both parsed and returned, so the plot gets the number as written; !(v > 0)
  // also rejects NaN, and isfinite rejects infinity.
  const std::string t(TrimText(text));
  const std::optional<double> v = ParseDouble(t);
  if (!v || !(*v > 0) || !std::isfinite(*v)) throw TessavoError("The font scale \"" + text + "\" is not a positive number");
  return t;
}

std::string PSPlotText(const TMap& map, const TData& data, const TPSOptions& options, const std::string& fileName,
                       TPSPlotReport* report) {
  // Every check runs before any output is built, so a failing call throws without touching
  // *report.
  if (!map.VisMap) throw TessavoError("The map has no view");
  const TVisMap& view = *map.VisMap;
  const TVisPoint* points = FirstPointObject(view.Objects);
  if (points == nullptr) throw TessavoError("The map's view shows no data points");
  if (data.Table == nullptr) throw TessavoError("The data set has no table");
  const TEDataSet& table = *data.Table;
  // Width and height give the bounding box and flip the window y axis below.
  const int w = view.Width(), h = view.Height();
  if (w <= 0 || h <= 0) throw TessavoError("The map's view has not been drawn yet");
  // In colour mode the font only serves labels and gets a fixed scale; the dialog's text is
  // checked only when symbols are used.
  const std::string fontScale = options.UseSymbols ? CheckedFontScale(options.FontScale) : std::string("0.10");

  TPSPlotReport rep;
  // Labels by record number: rows in order, the last row of a record wins.
  std::unordered_map<long long, const std::string*> labels;
  // Rows too short to hold a text are passed over uncounted; rows whose record field is no integer
  // are counted as skipped. The map keeps pointers into map.Annotations, which must stay unchanged
  // for the rest of this call.
  for (const TArray1S& row : map.Annotations) {
    if (row.size() <= static_cast<std::size_t>(kAnnotText)) continue;
    const std::optional<std::int32_t> record = ParseInt32(row[kAnnotRecord]);
    if (!record) {
      ++rep.SkippedAnnotations;
      continue;
    }
    labels[*record] = &row[kAnnotText];
  }

  std::string out;
  const std::size_t n = points->Count();
  out.reserve(512 + n * 200);
  AppendLine(out, "%!PS-Adobe-1.0");
  AppendLine(out, "%%Creator: ps_write.f90");
  AppendLine(out, "%%Title: " + OneLine(fileName));
  AppendLine(out, "%%CreationDate: 20020624");
  AppendLine(out, "%%Pages: (atend)");
  AppendLine(out, "%%BoundingBox:    1    1   " + Int(w) + "   " + Int(h));
  AppendLine(out, "%%Document-Fonts: Times-Roman");
  AppendLine(out, "%%LanguageLevel: 1");
  AppendLine(out, "%%EndComments");
  AppendLine(out, "%%BeginProlog");
  AppendLine(out, "/inch {72 mul} def");
  AppendLine(out, "%%EndProlog");
  AppendLine(out, "/Times-Roman findfont");
  AppendLine(out, fontScale + " inch scalefont");
  AppendLine(out, "setfont");
  // A comment with the point count minus one, which is -1 for a view with no points.
  AppendLine(out, "%% " + Int(static_cast<long long>(n) - 1));

  for (std::size_t i = 0; i < n; ++i) {
    // The record's own table row holds its mark.
    const TArray1I* mark = nullptr;
    // RecordRows maps point i to its table row; a missing entry, a negative or out-of-range row,
    // or a row shorter than a full mark leaves mark null.
    if (i < data.RecordRows.size()) {
      const std::int32_t row = data.RecordRows[i];
      if (row >= 0 && static_cast<std::size_t>(row) < table.Marks.size() &&
          table.Marks[static_cast<std::size_t>(row)].size() >= static_cast<std::size_t>(TPointMark::kSize))
        mark = &table.Marks[static_cast<std::size_t>(row)];
    }
    int x = 0, yw = 0;
    // A point without a mark or a window position is counted and written not at all, not even its
    // label.
    if (mark == nullptr || !points->GetWindowPos(static_cast<int>(i), x, yw)) {
      ++rep.UnplacedPoints;
      continue;
    }
    // Window rows grow downward, PostScript y grows upward: with h = 400 a point at window row 100
    // lands at y = 300.
    const long long y = static_cast<long long>(h) - yw;
    const std::int32_t shape = (*mark)[TPointMark::Shape];
    const std::int32_t size = (*mark)[TPointMark::Size];
    const std::int32_t fill = (*mark)[TPointMark::FillColor];
    const std::int32_t border = (*mark)[TPointMark::BorderColor];

    AppendLine(out, "");
    if (!options.UseSymbols) {
      // An unknown shape or an empty outline writes no marker, but the point's label still
      // follows.
      if (shape >= 0 && static_cast<std::size_t>(shape) < view.BaseMarkers.size() &&
          !view.BaseMarkers[static_cast<std::size_t>(shape)].empty()) {
        // The outline mirrored through the point, radius `size` units.
        const TArray2D& outline = view.BaseMarkers[static_cast<std::size_t>(shape)];
        std::string path;
        // Runs one step past the last vertex so that k % size returns to vertex 0 and closes the
        // path; missing coordinates count as 0.
        for (std::size_t k = 0; k <= outline.size(); ++k) {
          const TArray1D& v = outline[k % outline.size()];
          const double vx = v.size() > 0 ? v[0] : 0, vy = v.size() > 1 ? v[1] : 0;
          // Example: size 2 and vertex x 0.05 give x - 10; subtracting mirrors the outline through
          // the point.
          const long long px = RoundToInt(x - size * vx * 100);
          const long long py = RoundToInt(static_cast<double>(y) - size * vy * 100);
          AppendLine(path, At(px, py, k == 0 ? "moveto" : "lineto"));
        }
        AppendLine(out, PSColorText(fill) + " setrgbcolor");
        AppendLine(out, "newpath  ");
        // fill clears the current path, so the stroke needs the same path written again.
        out += path;
        AppendLine(out, "fill  ");
        AppendLine(out, PSColorText(border) + " setrgbcolor");
        AppendLine(out, "newpath  ");
        out += path;
        AppendLine(out, "stroke  ");
      }
    } else {
      // k is the position of the fill colour in Colors; a colour not found, or a position past the
      // end of Symbols, writes the text "non".
      const auto at = std::find(options.Colors.begin(), options.Colors.end(), fill);
      const std::size_t k = static_cast<std::size_t>(at - options.Colors.begin());
      const std::string symbol =
          at != options.Colors.end() && k < options.Symbols.size() ? options.Symbols[k] : std::string("non");
      AppendLine(out, options.SymbolsInColor ? PSColorText(fill) + " setrgbcolor" : std::string("0 0 0 setrgbcolor"));
      // Symbols and labels start at the same offset from the point, so a label prints over the
      // symbol.
      AppendLine(out, At(x - 8, y - 7, "moveto"));
      AppendLine(out, "(" + PSString(symbol) + ") show");
    }
    // Labels are looked up with the point index i as the record number.
    if (const auto label = labels.find(static_cast<long long>(i)); label != labels.end()) {
      AppendLine(out, "0 0 0 setrgbcolor");
      AppendLine(out, At(x - 8, y - 7, "moveto"));
      AppendLine(out, "(" + PSString(*label->second) + ") show");
    }
  }

  AppendLine(out, "%%Page:      1     1");
  AppendLine(out, "save");
  AppendLine(out, "restore showpage");
  AppendLine(out, "%%Trailer");
  AppendLine(out, "%%Pages:      1");
  AppendLine(out, "%%EOF");
  // The report is written only after the whole plot is built.
  if (report != nullptr) *report = rep;
  return out;
}

TPSPlotReport WritePSPlot(const TMap& map, const TData& data, const TPSOptions& options, const std::string& fileName) {
  TPSPlotReport report;
  // The text is complete before the file is touched, so a throwing PSPlotText leaves the file as
  // it was.
  const std::string text = PSPlotText(map, data, options, fileName, &report);
  WriteFileAtomic(fileName, text);
  return report;
}

}  // namespace tessavo
