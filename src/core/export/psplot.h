// The one-page PostScript plot of a map's data points ("MakePSPlot..." of the
// map window): every record's marker as the view shows it, at its window
// position in pixels used as PostScript units (origin at the lower-left
// corner), filled and outlined in its point mark's colours, or a text symbol
// chosen per fill colour; the map's annotation texts beside their records.
//
// Record i takes its point mark and its annotation from the data set's own
// table row RecordRows[i]. Every text placed in the program (symbols, labels,
// the title comment) is made safe for the format, so no text can end a
// string or a line early. Main thread only (reads the view's matrices of its
// last drawing).
#pragma once

#include <string>
#include <string_view>

#include "core/comtypes.h"

namespace tessavo {

class TData;
class TEDataSet;
class TMap;
class TVisPoint;

// The settings of the options dialog "Specify PS import properties".
struct TPSOptions {
  bool UseSymbols = false;        // "Use symbols instead of colors"
  bool SymbolsInColor = true;     // "Color": symbols in the fill colour, else black
  std::string FontScale = "0.10";  // "Font scale", inches, used in symbol mode
  TArray1I Colors;                // the distinct fill colours
  TArray1S Symbols;               // one symbol text per colour position (may be longer)
};

// What a plot left out, for the status bar.
struct TPSPlotReport {
  int SkippedAnnotations = 0;  // annotation rows whose record number is no integer
  int UnplacedPoints = 0;      // points with no window position or no table row
};

// The body of a PostScript string literal for s: "(", ")" and "\" get a
// backslash, control characters (line breaks among them) become octal
// escapes, so the text always stays one string on its line.
std::string PSString(std::string_view s);

// A colour's three components as the plot writes them: each byte / 255 in
// the general 15-digit form, separated by blanks (0x0080FF gives
// "1 0.501960784313725 0").
std::string PSColorText(std::int32_t color);

// The dialog's showing: Colors becomes the distinct fill colours of the
// table's rows in row order; for every colour position k the text k + 1 is
// appended to Symbols, which keeps its earlier entries in front.
void RefillPSColors(const TEDataSet& table, TArray1I& colors, TArray1S& symbols);

// The font scale text when it is a positive number (blanks around it
// dropped); throws TessavoError otherwise, so no other text reaches the
// program.
std::string CheckedFontScale(const std::string& text);

// The plot of the map's data points (the first point object of its view's
// list) with the marks of data's table; fileName goes to the title comment.
// Throws TessavoError when the map has no view, the view no point object or
// no size, or the data set no table.
std::string PSPlotText(const TMap& map, const TData& data, const TPSOptions& options, const std::string& fileName,
                       TPSPlotReport* report = nullptr);

// Writes PSPlotText to fileName at once (temporary file and rename).
TPSPlotReport WritePSPlot(const TMap& map, const TData& data, const TPSOptions& options,
                          const std::string& fileName);

}  // namespace tessavo
