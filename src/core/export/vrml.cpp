/*
 * Builds a VRML 2.0 scene from a map's view and saves it both plain and gzip-compressed. VrmlText
 * writes the header, viewpoints, background and the chosen axes, then every visible point object
 * as coloured spheres, every visible line object as an indexed line set and every visible polygon
 * object as an indexed face set, in that order. Each line or face object gets its own coordinate
 * list in which non-finite vertices are written as zeros and left out of the index lists. Long
 * lists are formatted in blocks and joined, and one progress tracker follows the line and face
 * loops.
 */
#include "core/export/vrml.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/comtypes.h"
#include "core/export/gzip.h"
#include "core/numtext.h"
#include "core/io/textio.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"

namespace tessavo {

namespace {

// Colours and sphere scales.
void AppendC(std::string& out, double x) { AppendFixed(out, x, 2, 2); }
// Coordinates.
void AppendP(std::string& out, double x) { AppendFixed(out, x, 3, 3); }

// NaN becomes 0 and other values are clamped to 0..1, so every colour component written lies in
// that range.
double Unit(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

void AppendColor(std::string& out, double r, double g, double b) {
  AppendC(out, Unit(r));
  out += ' ';
  AppendC(out, Unit(g));
  out += ' ';
  AppendC(out, Unit(b));
}

void AppendWinColor(std::string& out, TColor c) {
  AppendColor(out, ColorR(c) / 255.0, ColorG(c) / 255.0, ColorB(c) / 255.0);
}

bool Finite3(const TArray1D& row) {
  return row.size() >= 3 && std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]);
}

void Join(std::string& out, std::vector<std::string>& blocks) {
  std::size_t size = 0;
  for (const std::string& b : blocks) size += b.size();
  out.reserve(out.size() + size);
  for (std::string& b : blocks) {
    out += b;
    // Swapping with an empty string frees each block as soon as it is copied, so the blocks and
    // the joined text do not all stay in memory at once.
    std::string().swap(b);
  }
}

// The position of a progress bar moved through the per-item loops.
class TProgressTracker {
public:
  explicit TProgressTracker(const TVrmlProgress& progress) : progress_(progress) {}
  // Item j of a loop over `count` items; a loop of one item reports 100.
  void Item(std::size_t j, std::size_t count) {
    if (!progress_) return;
    const std::size_t last = count - 1;
    const int p = last == 0 ? 100 : static_cast<int>(RoundToInt(100.0 * static_cast<double>(j) / static_cast<double>(last)));
    if (p == position_) return;
    position_ = p;
    progress_(p);
  }
  // Called after a list is formatted, replaying its items so the bar passes the same positions a
  // per-item loop would give.
  void Loop(std::size_t count) {
    if (!progress_) return;
    for (std::size_t j = 0; j < count; ++j) Item(j, count);
  }

private:
  // Held by reference: the tracker must not outlive the callback it was given.
  const TVrmlProgress& progress_;
  int position_ = 0;
};

void AppendAxis(std::string& out, std::string_view points, TColor color) {
  out += "Shape{geometry IndexedLineSet{coord Coordinate {point [";
  out += points;
  out += "]} color Color{color[";
  AppendWinColor(out, color);
  // Six points make three segments, the axis from -1.3 to 1.3 and two short strokes at its
  // positive end; one colour serves every segment.
  out += "]} colorPerVertex FALSE coordIndex[0 1 -1 2 3 -1 4 5 -1]}}";
  out += kLineEnd;
}

void AppendSpheres(std::string& out, const TVisPoint& p) {
  std::vector<std::string> blocks = FormatInBlocks(p.Points.size(), [&p](std::size_t j, std::string& s) {
    // A point without size or colour, with a non-finite position, or with zero or non-finite scale
    // gets no sphere and leaves an empty block.
    if (j >= p.DrawSizes.size() || j >= p.FillColors.size()) return;
    const TArray1D& at = p.Points[j];
    const TArray1D& fill = p.FillColors[j];
    // Example: a draw size of 50 gives scale 0.5.
    const double scale = std::fabs(p.DrawSizes[j] / 100);
    if (!Finite3(at) || fill.size() < 3 || !std::isfinite(scale) || scale == 0) return;
    const std::string scaleText = VrmlScaleText(scale);
    s += "Transform {scale ";
    s += scaleText;
    s += ' ';
    s += scaleText;
    s += ' ';
    s += scaleText;
    s += " translation ";
    AppendP(s, at[0]);
    s += ' ';
    AppendP(s, at[1]);
    s += ' ';
    AppendP(s, at[2]);
    s += "  children [Shape{appearance Appearance{material Material{diffuseColor ";
    AppendColor(s, fill[0], fill[1], fill[2]);
    s += " }}geometry Sphere {}}]}";
    s += kLineEnd;
  });
  Join(out, blocks);
}

// "DEF <name> Coordinate {point [ ...]}" and the colour list of a mesh;
// usable[v] tells whether vertex v is finite.
void AppendCoordinates(std::string& out, std::string_view name, const TVisMesh& m, std::vector<char>& usable,
                       TProgressTracker& progress) {
  const std::size_t n = m.Vertices.size();
  usable.assign(n, 0);
  // Non-finite vertices are still written, as 0 0 0, so the indices of the others stay valid;
  // usable keeps them out of the index lists.
  for (std::size_t v = 0; v < n; ++v) usable[v] = Finite3(m.Vertices[v]) ? 1 : 0;
  out += "DEF ";
  out += name;
  out += " Coordinate {point [ ";
  std::vector<std::string> blocks = FormatInBlocks(n, [&](std::size_t v, std::string& s) {
    if (v > 0) s += ", ";
    const TArray1D& p = m.Vertices[v];
    for (int c = 0; c < 3; ++c) {
      if (c > 0) s += ' ';
      AppendP(s, usable[v] ? p[static_cast<std::size_t>(c)] : 0.0);
    }
  });
  Join(out, blocks);
  progress.Loop(n);
  out += "]}";
  out += kLineEnd;
}

void AppendColors(std::string& out, const TVisMesh& m, TProgressTracker& progress) {
  const std::size_t n = m.Vertices.size();
  std::vector<std::string> blocks = FormatInBlocks(n, [&](std::size_t v, std::string& s) {
    if (v > 0) s += ',';
    // A vertex without a three-component colour is black, keeping exactly one colour per vertex.
    if (v < m.Colors.size() && m.Colors[v].size() >= 3)
      AppendColor(s, m.Colors[v][0], m.Colors[v][1], m.Colors[v][2]);
    else
      AppendColor(s, 0, 0, 0);
  });
  Join(out, blocks);
  progress.Loop(n);
}

bool UsableIndex(int i, const std::vector<char>& usable) {
  return i >= 0 && static_cast<std::size_t>(i) < usable.size() && usable[static_cast<std::size_t>(i)];
}

// The coordinate line of a mesh and the start of its shape, up to and
// including its colour list.
void AppendMeshStart(std::string& out, const std::string& name, std::string_view geometry, const TVisMesh& m,
                     std::vector<char>& usable, TProgressTracker& progress) {
  AppendCoordinates(out, name, m, usable, progress);
  out += "Shape{geometry ";
  out += geometry;
  out += "{coord USE ";
  out += name;
  // The colour list is left open; the caller closes it with "]}".
  out += " color Color{color[";
  AppendColors(out, m, progress);
}

void AppendLineSet(std::string& out, int k, const TVisLine& line, TProgressTracker& progress) {
  std::vector<char> usable;
  AppendMeshStart(out, "PTS" + std::to_string(k), "IndexedLineSet", line, usable, progress);
  out += "]} colorPerVertex TRUE coordIndex[";
  // Every written row carries the separator in front; the first one's is cut.
  std::vector<std::string> blocks = FormatInBlocks(line.Lists.size(), [&](std::size_t r, std::string& s) {
    const TArray1I& row = line.Lists[r];
    if (row.size() < 2 || !UsableIndex(row[0], usable) || !UsableIndex(row[1], usable)) return;
    // Only the first two indices of a row are used. Example: rows (0,1) and (1,2) join to " -1 0 1
    // -1 1 2", which loses its first four characters.
    s += " -1 ";
    s += std::to_string(row[0]);
    s += ' ';
    s += std::to_string(row[1]);
  });
  std::string rows;
  Join(rows, blocks);
  if (!rows.empty()) out.append(rows, 4);
  progress.Loop(line.Lists.size());
  out += "]}}";
  out += kLineEnd;
}

void AppendFaceSet(std::string& out, int k, const TVisPol& pol, TProgressTracker& progress) {
  std::vector<char> usable;
  AppendMeshStart(out, "PTSP" + std::to_string(k), "IndexedFaceSet", pol, usable, progress);
  out += "]} colorPerVertex TRUE solid FALSE coordIndex[";
  std::vector<std::string> blocks = FormatInBlocks(pol.Lists.size(), [&](std::size_t r, std::string& s) {
    const TArray1I& row = pol.Lists[r];
    // A face with any unusable index is left out whole, so no face is written with corners
    // missing.
    if (row.empty() || !std::all_of(row.begin(), row.end(), [&](int i) { return UsableIndex(i, usable); })) return;
    for (int i : row) {
      s += std::to_string(i);
      s += ' ';
    }
    s += " -1 ";
  });
  Join(out, blocks);
  progress.Loop(pol.Lists.size());
  out += "]}}";
  out += kLineEnd;
}

}  // namespace

std::string VrmlScaleText(double scale) {
  std::string text = FormatFixed(scale, 2, 2);
  // Returned at once for zero and non-finite scales, or when two decimals already show a nonzero
  // digit.
  if (scale == 0 || !std::isfinite(scale) || text.find_first_not_of("-0. ") != std::string::npos) return text;
  // Adds decimals until a nonzero digit appears: 0.004 prints "0.00" with two decimals and "0.004"
  // with three, so a small sphere is not written with scale 0.
  for (int decimals = 3; decimals <= 400; ++decimals) {
    text = FormatFixed(scale, decimals, 2);
    if (text.find_first_not_of("-0. ") != std::string::npos) break;
  }
  return text;
}

std::string VrmlText(const TVisMap& view, const TVrmlProgress& progress) {
  std::string out;
  AppendLine(out, "#VRML V2.0 utf8 ");
  AppendLine(out, "Viewpoint {position 0 0 6}");
  out += "Background {skyColor ";
  AppendWinColor(out, view.BackColor);
  out += '}';
  out += kLineEnd;
  AppendLine(out, "Viewpoint {position 0 6 0}");
  if (view.ShowAxisX)
    AppendAxis(out, "-1.3 0 0, 1.3 0 0, 1.3 0 0, 1.2 0.03 0, 1.3 0 0, 1.2 -0.03 0", view.AxisColorX);
  if (view.ShowAxisY)
    AppendAxis(out, "0 -1.3  0, 0 1.3  0, 0 1.3 0, 0.03 1.2 0, 0 1.3 0, -0.03 1.2 0", view.AxisColorY);
  if (view.ShowAxisZ)
    AppendAxis(out, "0 0 -1.3, 0 0 1.3, 0 0 1.3,0.03 0 1.2, 0 0 1.3,-0.03 0 1.2", view.AxisColorZ);

  // Spheres come first and are not followed by the progress tracker.
  for (const TVisObject* obj : view.Objects)
    if (const auto* p = dynamic_cast<const TVisPoint*>(obj); p && p->Visible != 0 && !p->Points.empty())
      AppendSpheres(out, *p);

  TProgressTracker tracker(progress);
  // k is the object's index in the full list, so the DEF names of different objects differ.
  for (int k = 0; k < view.Objects.Count(); ++k)
    if (const auto* l = dynamic_cast<const TVisLine*>(view.Objects.GetItem(k)); l && l->Visible != 0 && !l->Vertices.empty())
      AppendLineSet(out, k, *l, tracker);
  for (int k = 0; k < view.Objects.Count(); ++k)
    if (const auto* p = dynamic_cast<const TVisPol*>(view.Objects.GetItem(k)); p && p->Visible != 0 && !p->Vertices.empty())
      AppendFaceSet(out, k, *p, tracker);
  return out;
}

void SaveVRML(const TVisMap& view, const std::string& fileName, const TVrmlProgress& progress) {
  SaveVrmlText(VrmlText(view, progress), fileName);
}

void SaveVrmlText(const std::string& text, const std::string& fileName) {
  WriteFileAtomic(fileName, text);
  // The compressed copy's name appends ".wrz" to the full name: "scene.wrl" gives "scene.wrl.wrz".
  const std::string packed = fileName + ".wrz";
  // The plain file is written first; a failure there propagates as is, while a failure of the copy
  // names the saved file in its message.
  try {
    WriteFileAtomic(packed, GzipBytes(text));
  } catch (const std::exception& e) {
    throw TessavoError("The VRML file is saved, its compressed copy " + packed + " is not: " + e.what());
  }
}

}  // namespace tessavo
