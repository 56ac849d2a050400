// Draws a map's view (TVisMap) with OpenGL 1.1 and GLU into the current
// context (compatibility profile): background, axes and every visible scene
// object, with the matrices the view computed in SetupView.
//
// One TGLScene belongs to one GL context: it keeps the uploaded textures of
// that context (one texture object per picture of the texture list, uploaded
// once) and must be released with that context current before it goes.
// Main thread only.
#pragma once

#include <cstdint>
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

private:
  // The texture object of picture index, uploaded on first use; 0 when the
  // list has no such picture.
  unsigned Texture(int index);

  TVertexBatch fill_, edge_;  // one slice of markers, reused
  std::vector<unsigned> textures_;
  std::uint64_t textureGeneration_ = 0;
};

}  // namespace tessavo
