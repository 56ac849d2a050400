// Scene objects of the three-dimensional view: point markers, polylines,
// polygons and solids, the additional solids of a data set, and the
// process-wide texture list.
//
// Scene objects hold coordinates already in view space and colours in 0..1;
// they know nothing of records or fields. Drawing is done by the GUI through
// the TSceneRenderer interface (one call per object kind), so the objects and
// their picking work without a display. Picking uses the matrices that the
// owner view computed in its last SetupView, not any GL state.
//
// Threading: main thread only. Errors: the objects do not check their arrays
// when drawing is prepared beyond what keeps memory safe (an entry that would
// index outside an array is skipped); builders keep the arrays consistent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comtypes.h"
#include "core/scene/wincolor.h"

namespace tessavo {

class TVisMap;
class TVisObjects;
class TVisPoint;
class TVisLine;
class TVisPol;
class TVisGeom;

// What draws the scene objects (the GL code of the GUI implements it).
class TSceneRenderer {
public:
  virtual ~TSceneRenderer() = default;
  virtual void DrawPoints(const TVisPoint& obj) = 0;
  virtual void DrawLines(const TVisLine& obj) = 0;
  virtual void DrawPolygons(const TVisPol& obj) = 0;
  virtual void DrawSolids(const TVisGeom& obj) = 0;
};

// Flat vertex lists ready for drawing in one call each: triangles (or line
// pairs) as x, y, z floats and r, g, b floats in 0..1, three per vertex.
// Marker lists are built per slice of points when drawn and not kept; the
// line and polygon lists are kept (see TVisMesh::Batch).
struct TVertexBatch {
  std::vector<float> Coords;
  std::vector<float> Colors;
  std::size_t VertexCount() const { return Coords.size() / 3; }
  void Clear() {
    Coords.clear();
    Colors.clear();
  }
};

// The abstract scene object.
class TVisObject {
public:
  TVisObject() = default;
  TVisObject(const TVisObject&) = delete;
  TVisObject& operator=(const TVisObject&) = delete;
  // Leaves the view list that holds it.
  virtual ~TVisObject();

  // Hands the object to the renderer.
  virtual void Draw(TSceneRenderer& renderer) const = 0;
  // Indices of the object's items under a window position (X = X0, Y = Y0)
  // or inside the rectangle from (X0, Y0) to (X, Y), appended to Indices.
  // Only point objects have items to pick; the others add nothing.
  virtual void Pick(int X, int Y, int X0, int Y0, TArray1I& Indices) const;

  // A digest of everything the object's drawing reads (its arrays, and for
  // point markers the owner view's marker tables), or none for an object
  // that cannot tell. Drawn with the same digest under the same matrices and
  // drawing state, an object puts the same pixels, so a window may keep what
  // it drew. Computed on all cores.
  virtual std::optional<std::uint64_t> DrawnDigest() const { return std::nullopt; }
  // The number of items the drawing goes through (points, polylines or
  // polygons): what keeping the drawing saves.
  virtual std::size_t DrawnItems() const { return 0; }

  // Tells the object that its arrays changed in place, so that prepared
  // vertex lists are rebuilt. TVisMap::Render does this for all its objects.
  void Changed() { ++revision_; }
  std::uint64_t Revision() const { return revision_; }

  // The view that holds the object, or none.
  TVisMap* View() const;

  TVisObjects* Owner = nullptr;
  std::uint8_t Visible = 0;

private:
  std::uint64_t revision_ = 0;
};

// Camera-facing point markers, one entry per point i in every array.
class TVisPoint : public TVisObject {
public:
  void Draw(TSceneRenderer& renderer) const override { renderer.DrawPoints(*this); }
  void Pick(int X, int Y, int X0, int Y0, TArray1I& Indices) const override;

  // Window position of point I in the owner view, Y counted from the top;
  // false (and 0, 0) when the point cannot be projected or there is no view.
  bool GetWindowPos(int I, int& X, int& Y) const;

  // Filled markers as triangles and outlines as line pairs for the points
  // begin..end-1 (end limited to the point count), built from the owner
  // view's turned marker tables. Points are drawn in slices so that the
  // lists stay small however many points there are; see kMarkerSlice.
  void MarkerBatches(std::size_t begin, std::size_t end, TVertexBatch& fill, TVertexBatch& edge) const;

  // Number of points (the length of Points).
  std::size_t Count() const { return Points.size(); }

  std::optional<std::uint64_t> DrawnDigest() const override;
  std::size_t DrawnItems() const override { return Count(); }

  TArray2D Points;      // [i][3]
  TArray1I Shapes;      // [i] 0..6
  TArray1D Sizes;       // [i] pick radius in pixels, base of the drawn size
  TArray1D DrawSizes;   // [i] drawn scale of the outline
  TArray2D FillColors;  // [i][3]
  TArray2D EdgeColors;  // [i][3]
  TArray2I Flags;       // [2][i]: row 0 fill, row 1 outline; only 1 draws

};

// Points per slice of marker lists: at most 94 vertices a point (a 20-gon
// filled and outlined), so one slice stays below 20 MB.
inline constexpr std::size_t kMarkerSlice = 8192;

// Polylines (TVisLine) or polygons (TVisPol) over a shared vertex array.
class TVisMesh : public TVisObject {
public:
  // The shared vertices as floats and the index list for one draw call:
  // line pairs for polylines, triangles for polygons.
  struct Prepared {
    std::vector<float> Coords;
    std::vector<float> Colors;
    std::vector<std::uint32_t> Indices;
  };
  const Prepared& Batch() const;

  std::optional<std::uint64_t> DrawnDigest() const override;
  std::size_t DrawnItems() const override { return Lists.size(); }

  TArray2D Vertices;  // [v][3]
  TArray2I Lists;     // each row one polyline / polygon, indices into Vertices
  TArray2D Colors;    // [v][3]
  std::uint8_t Smooth = 0;

protected:
  virtual bool IsPolygon() const = 0;

private:
  mutable Prepared prepared_;
  mutable std::uint64_t preparedKey_[3] = {~0ULL, ~0ULL, ~0ULL};
};

class TVisLine : public TVisMesh {
public:
  void Draw(TSceneRenderer& renderer) const override { renderer.DrawLines(*this); }
  // Stores Smooth and makes it the owner view's line smoothing, which
  // applies to every line drawn afterwards.
  void SetSmooth(bool value);

  TArray1I Styles;  // one integer per vertex, kept for the scene builders

protected:
  bool IsPolygon() const override { return false; }
};

class TVisPol : public TVisMesh {
public:
  void Draw(TSceneRenderer& renderer) const override { renderer.DrawPolygons(*this); }
  // Stores Smooth and makes it the owner view's shading (smooth or flat),
  // which applies to everything drawn afterwards.
  void SetSmooth(bool value);

protected:
  bool IsPolygon() const override { return true; }
};

// One additional solid of a data set.
class TAddObject {
public:
  virtual ~TAddObject() = default;

  std::uint8_t Kind = 0;  // 0 sphere, 1 cylinder
  TArray2D Geometry;      // data-space definition
  TColor Color = 0;
  std::uint8_t Visible = 1;
  std::int32_t TextureIndex = -1;
  std::string Name;
};

class TAddObjectSphere : public TAddObject {
public:
  TAddObjectSphere(std::string name, const TArray1D& centre, double radius, TColor color);

  TArray1D Center;  // in view coordinates, set by the scene building
  double Radius = 0;
};

class TAddObjectCylinder : public TAddObject {
public:
  TAddObjectCylinder(std::string name, const TArray1D& a, const TArray1D& b, double r1, double r2,
                     TColor color);

  TArray1D PointA, PointB;  // in view coordinates, set by the scene building
  double Radius1 = 0, Radius2 = 0;
};

// The colour a solid is drawn with: each byte of Color divided by 256 for a
// sphere and by 255 for a cylinder (other kinds as a sphere).
std::array<double, 3> SolidColor(const TAddObject& obj);

// The additional solids of a data set, owned.
using TAddObjectList = std::vector<std::unique_ptr<TAddObject>>;

// Index of the last object of the list named exactly Name, or -1.
int IndexOfObjectName(const TAddObjectList& objects, std::string_view name);

// Solids: the items belong to the data set's object list, not to this object.
class TVisGeom : public TVisObject {
public:
  void Draw(TSceneRenderer& renderer) const override { renderer.DrawSolids(*this); }
  std::vector<TAddObject*> Items;
};

// How a cylinder from A to B is placed: move to A, turn by Angle degrees about
// (AxisX, AxisY, 0), then run Length along +z. Valid is false when the ends
// coincide or are not finite; such a cylinder is not drawn. A cylinder along
// -z turns by 180 degrees about the x axis.
struct TCylinderPlacement {
  bool Valid = false;
  double Length = 0, Angle = 0, AxisX = 0, AxisY = 0;
};
TCylinderPlacement PlaceCylinder(const TArray1D& a, const TArray1D& b);

// The scene list of one view. It does not own its objects.
class TVisObjects {
public:
  explicit TVisObjects(TVisMap* view) : View(view) {}

  int Count() const { return static_cast<int>(items_.size()); }
  TVisObject* GetItem(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  void Add(TVisObject* obj) { items_.push_back(obj); }
  // Empties the list; the objects themselves are left alone (they only
  // forget their owner).
  void Clear();
  // Takes every entry of obj out of the list.
  void Remove(const TVisObject* obj);
  // Empties Indices, then picks in the object at ObjectIndex (an index
  // outside the list picks nothing).
  void PickObject(int X, int Y, int X0, int Y0, int ObjectIndex, TArray1I& Indices) const;

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  TVisMap* View;

private:
  std::vector<TVisObject*> items_;
};

// The first point object of the list (a map's data points), or none.
const TVisPoint* FirstPointObject(const TVisObjects& objects);

// A texture picture: Width x Height pixels of 3 bytes r, g, b, rows tightly
// packed, bottom row first (the layout of a texture upload).
struct TTexture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
};

// Fills the process-wide texture list (replacing what it held); a texture's
// number is its position. Pictures with wrong sizes are kept as empty
// textures so that the numbering stays.
void LoadTextures(std::vector<TTexture> textures);
// The texture at Index, or none for an index outside the list or an empty
// picture.
const TTexture* GetTextureBits(int Index);
int TextureCount();
// Changes whenever LoadTextures runs, so that uploaded copies can be renewed.
std::uint64_t TextureGeneration();

// Reads every "Text*.bmp" picture of the folder (name compared without letter
// case), sorted by name, into the texture list. A picture that cannot be read
// keeps its number as an empty texture; their file names are returned.
TArray1S LoadTextureFolder(const std::string& folder);

// Decodes an uncompressed BMP file (1, 4, 8, 24 or 32 bits per pixel) into a
// texture; throws TessavoError for anything else or a damaged file.
TTexture DecodeBmp(std::string_view bytes);

}  // namespace tessavo
