// Draws a map's view (TVisMap) with OpenGL 1.1 and GLU into the current
// context (compatibility profile): background, axes and every visible scene
// object, with the matrices the view computed in SetupView.
//
// One TGLScene belongs to one GL context: it keeps the uploaded textures of
// that context (one texture object per picture of the texture list, uploaded
// once) and must be released with that context current before it goes.
// Main thread only.
//
// The opening of a frame (the background, the axes and the first visible
// object, when that is a large set of markers or lines, e.g. a map's
// records) is kept in a framebuffer of the context, colour and depth. The
// next frame puts it back instead of drawing it again when nothing it was
// drawn from changed: the framebuffer drawn into and its size, the view's
// matrices, background, axes and drawing state, and the object's digest
// (TVisObject::DrawnDigest). A copy
// of the same buffers holds the same pixels and depths, so the frame is the
// one drawn afresh; only the objects after the opening (the map's net while
// it is being fitted) are drawn. Drawing into a framebuffer the copy cannot
// match (multisampled, other formats) or a failed copy draws everything.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene/scene.h"
#include "core/scene/vismap.h"

namespace tessavo {

class TGLScene : public TSceneRenderer {
public:
  TGLScene() = default;
  TGLScene(const TGLScene&) = delete;
  TGLScene& operator=(const TGLScene&) = delete;

  // Sets the view up for a W x H drawing area, loads its matrices, clears
  // with its background colour and draws the axes (when the scene list is not
  // empty) and the visible objects in list order. Leaves no client arrays,
  // textures or lighting switched on, so that QPainter can draw on top.
  void Paint(TVisMap& view, int width, int height);
  // Deletes the uploaded textures; the context must be current.
  void Release();

  void DrawPoints(const TVisPoint& obj) override;
  void DrawLines(const TVisLine& obj) override;
  void DrawPolygons(const TVisPol& obj) override;
  void DrawSolids(const TVisGeom& obj) override;

  // Draws the view's axes (one line-pairs bracket).
  static void DrawAxes(const TVisMap& view);

  // The first visible object is kept with the opening from this many items
  // (points, polylines or polygons) on.
  static constexpr std::size_t kKeptItems = 2048;
  // Frames whose opening was put back from the kept copy.
  std::uint64_t KeptFrames() const { return keptFrames_; }
  // Whether the opening may be kept (on by default; tests draw both ways).
  void SetKeepOpening(bool on);

private:
  // What the kept opening was drawn from.
  struct TOpening {
    unsigned Target = 0;  // the framebuffer drawn into
    int Width = 0, Height = 0;
    TMatrix4 ModelView{}, Projection{};
    std::array<double, 3> Back{};
    std::array<std::uint8_t, 3> ShowAxis{};
    std::array<TColor, 3> AxisColor{};
    bool LineSmooth = false, SmoothShading = true;
    std::uint64_t Digest = 0;
    bool operator==(const TOpening&) const = default;
  };
  // Copies the opening between the framebuffer drawn into (target) and the
  // kept one; false (and the copy given up for this context) on failure.
  bool KeepOpening(unsigned target, int width, int height);
  bool PutOpeningBack(unsigned target, int width, int height);
  // Makes the kept framebuffer match target at width x height.
  bool MakeKeptBuffers(unsigned target, int width, int height);
  void ReleaseKept();

  std::optional<TOpening> kept_;
  unsigned keptFbo_ = 0, keptColor_ = 0, keptDepth_ = 0;
  unsigned keptDepthFormat_ = 0;  // 0: the target has no depth buffer
  int keptWidth_ = 0, keptHeight_ = 0;
  unsigned keptTarget_ = 0;
  bool keepOpening_ = true;
  bool keepFailed_ = false;
  std::uint64_t keptFrames_ = 0;

  // The texture object of picture index, uploaded on first use; 0 when the
  // list has no such picture.
  unsigned Texture(int index);

  TVertexBatch fill_, edge_;  // one slice of markers, reused
  std::vector<unsigned> textures_;
  std::uint64_t textureGeneration_ = 0;
};

}  // namespace tessavo
