#include "workspace/glscene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/scene/wincolor.h"

namespace tessavo {

namespace {

void ColorBytes(TColor c, double divisor) {
  glColor3d(ColorR(c) / divisor, ColorG(c) / divisor, ColorB(c) / divisor);
}

void DrawArrays(GLenum mode, const TVertexBatch& batch) {
  if (batch.VertexCount() == 0) return;
  glVertexPointer(3, GL_FLOAT, 0, batch.Coords.data());
  glColorPointer(3, GL_FLOAT, 0, batch.Colors.data());
  glDrawArrays(mode, 0, static_cast<GLsizei>(batch.VertexCount()));
}

void DrawMesh(GLenum mode, const TVisMesh& obj) {
  const TVisMesh::Prepared& b = obj.Batch();
  if (b.Indices.empty()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, b.Coords.data());
  glColorPointer(3, GL_FLOAT, 0, b.Colors.data());
  glDrawElements(mode, static_cast<GLsizei>(b.Indices.size()), GL_UNSIGNED_INT, b.Indices.data());
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void LitSolid() {
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
}

}  // namespace

void TGLScene::Paint(TVisMap& view, int width, int height) {
  view.SetupView(0, 0, width, height);
  const auto& vp = view.Viewport();
  glViewport(vp[0], vp[1], vp[2], vp[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(view.Projection().data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(view.ModelView().data());

  // QPainter may have left its own state behind.
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glLineWidth(1);
  if (view.LineSmooth)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  glShadeModel(view.SmoothShading ? GL_SMOOTH : GL_FLAT);

  const auto back = view.BackColorRGB();
  glClearColor(static_cast<GLfloat>(back[0]), static_cast<GLfloat>(back[1]), static_cast<GLfloat>(back[2]), 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (view.Objects.Count() > 0) DrawAxes(view);
  for (TVisObject* obj : view.Objects)
    if (obj && obj->Visible != 0) obj->Draw(*this);

  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
}

void TGLScene::DrawAxes(const TVisMap& view) {
  const std::uint8_t show[3] = {view.ShowAxisX, view.ShowAxisY, view.ShowAxisZ};
  const TColor colour[3] = {view.AxisColorX, view.AxisColorY, view.AxisColorZ};
  glBegin(GL_LINES);
  for (int a = 0; a < 3; ++a) {
    if (!show[a]) continue;
    ColorBytes(colour[a], 256.0);
    for (const auto& p : AxisSegments(a)) glVertex3d(p[0], p[1], p[2]);
  }
  glEnd();
}

void TGLScene::DrawPoints(const TVisPoint& obj) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (std::size_t begin = 0; begin < obj.Count(); begin += kMarkerSlice) {
    obj.MarkerBatches(begin, begin + kMarkerSlice, fill_, edge_);
    DrawArrays(GL_TRIANGLES, fill_);
    DrawArrays(GL_LINES, edge_);
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void TGLScene::DrawLines(const TVisLine& obj) { DrawMesh(GL_LINES, obj); }

void TGLScene::DrawPolygons(const TVisPol& obj) {
  // The surface lies a little behind its own depth, so the net's lines and
  // the records lying on it are drawn in front of it, not half hidden.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  DrawMesh(GL_TRIANGLES, obj);
  glPolygonOffset(0.0f, 0.0f);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void TGLScene::DrawSolids(const TVisGeom& obj) {
  if (obj.Items.empty()) return;
  GLUquadric* quadric = gluNewQuadric();
  if (!quadric) return;
  for (const TAddObject* item : obj.Items) {
    if (!item) continue;
    if (item->Kind == 0) {
      const auto* sphere = dynamic_cast<const TAddObjectSphere*>(item);
      if (!sphere || sphere->Center.size() < 3 || !std::isfinite(sphere->Radius) ||
          !std::isfinite(sphere->Center[0] + sphere->Center[1] + sphere->Center[2]))
        continue;
      glPushMatrix();
      LitSolid();
      // A texture number outside the list draws the sphere without texture.
      const unsigned texture = sphere->TextureIndex == -1 ? 0 : Texture(sphere->TextureIndex);
      if (texture != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        gluQuadricTexture(quadric, GL_TRUE);
        gluQuadricDrawStyle(quadric, GLU_FILL);
      } else {
        gluQuadricTexture(quadric, GL_FALSE);
      }
      glTranslated(sphere->Center[0], sphere->Center[1], sphere->Center[2]);
      const auto rgb = SolidColor(*sphere);
      glColor3d(rgb[0], rgb[1], rgb[2]);
      gluSphere(quadric, sphere->Radius, 10, 10);
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      glPopMatrix();
    } else if (item->Kind == 1) {
      const auto* cylinder = dynamic_cast<const TAddObjectCylinder*>(item);
      if (!cylinder) continue;
      const TCylinderPlacement place = PlaceCylinder(cylinder->PointA, cylinder->PointB);
      if (!place.Valid || !std::isfinite(cylinder->PointA[0] + cylinder->PointA[1] + cylinder->PointA[2]))
        continue;  // the ends coincide or are unknown: nothing to draw
      LitSolid();
      glPushMatrix();
      const auto rgb = SolidColor(*cylinder);
      glColor3d(rgb[0], rgb[1], rgb[2]);
      gluQuadricTexture(quadric, GL_FALSE);
      glTranslated(cylinder->PointA[0], cylinder->PointA[1], cylinder->PointA[2]);
      glRotated(place.Angle, place.AxisX, place.AxisY, 0);
      gluCylinder(quadric, cylinder->Radius1, cylinder->Radius2, place.Length, 10, 2);
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      glPopMatrix();
    }
  }
  gluDeleteQuadric(quadric);
}

unsigned TGLScene::Texture(int index) {
  if (textureGeneration_ != TextureGeneration()) {
    Release();
    textureGeneration_ = TextureGeneration();
  }
  const TTexture* picture = GetTextureBits(index);
  if (!picture) return 0;
  const auto i = static_cast<std::size_t>(index);
  if (i >= textures_.size()) textures_.resize(i + 1, 0);
  if (textures_[i] != 0) return textures_[i];
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are tightly packed
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, picture->Width, picture->Height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               picture->Pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  textures_[i] = name;
  return name;
}

void TGLScene::Release() {
  for (unsigned& t : textures_)
    if (t != 0) glDeleteTextures(1, &t);
  textures_.clear();
}

}  // namespace tessavo
