// The VRML 2.0 export of a map's view: the text of the scene (two
// viewpoints, the background, the shown axes, every point marker as a
// sphere, every line object as an indexed line set and every polygon object
// as an indexed face set; solids are not written), and the files: the text
// under the chosen name and its gzip stream beside it under the name with
// ".wrz" appended.
//
// Numbers: colours and sphere scales with 2 decimals (at least 2
// characters), coordinates with 3 (at least 3); lines end with CR LF.
// Colour components are limited to 0..1 (one that is not a number gives 0).
// Entries that would make the file unreadable are left out: points whose
// arrays are short or whose centre or size is not finite, or whose drawn
// size is 0 (a negative size draws as its absolute value); line rows of fewer than
// two indices; rows naming a vertex outside the vertex array or one that is
// not finite (such a vertex is written as 0 0 0, so the numbering stays).
//
// Threading: VrmlText and SaveVRML in the main thread (they read the
// scene), SaveVrmlText in any; the formatting and the compression run on all
// cores. Errors: SaveVRML and SaveVrmlText throw TessavoError.
#pragma once

#include <functional>
#include <string>

namespace tessavo {

class TVisMap;

// The progress of the line and polygon sections: called with the new
// position (0..100) whenever it changes.
using TVrmlProgress = std::function<void(int position)>;

// The VRML text of the view.
std::string VrmlText(const TVisMap& view, const TVrmlProgress& progress = {});

// A sphere's scale: 2 decimals, or, for a scale that would show as 0.00, the
// fewest decimals that show its first significant digit (0.0024 gives
// "0.002", 0.00004 "0.00004"), so no sphere vanishes.
std::string VrmlScaleText(double scale);

// Writes the VRML text of the view to fileName and its gzip stream to
// fileName + ".wrz", each through a temporary file renamed over the target.
// When the text cannot be written nothing is left under either name; when
// only the compressed copy fails, the text file stays and the error says so.
void SaveVRML(const TVisMap& view, const std::string& fileName, const TVrmlProgress& progress = {});
// The files of SaveVRML from a text made by VrmlText; needs no scene, so it
// may run on any thread.
void SaveVrmlText(const std::string& text, const std::string& fileName);

}  // namespace tessavo
