/*
 * Draws a map view with fixed-function OpenGL and GLU, and can keep the first part of a frame in a
 * framebuffer so later frames copy it back instead of drawing it again. Paint loads the view's
 * viewport and matrices and resets GL state. It then either puts back the kept opening, or clears,
 * draws the axes and the first large object, and copies the result into the kept framebuffer. The
 * remaining visible objects come back through the renderer callbacks DrawPoints, DrawLines,
 * DrawPolygons and DrawSolids. Uploaded textures and kept buffers belong to the current context,
 * and Release frees both.
 */
#include "workspace/glscene.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "core/scene/wincolor.h"

namespace tessavo {

namespace {

// Sets the current colour from a TColor's three channels, each divided by divisor; with 256.0 a
// channel of 255 gives about 0.996, so no channel reaches 1.
void ColorBytes(TColor c, double divisor) {
  glColor3d(ColorR(c) / divisor, ColorG(c) / divisor, ColorB(c) / divisor);
}

// Draws one batch through the client arrays the caller has enabled; an empty batch returns before
// any pointer to its storage is handed to GL.
void DrawArrays(GLenum mode, const TVertexBatch& batch) {
  if (batch.VertexCount() == 0) return;
  glVertexPointer(3, GL_FLOAT, 0, batch.Coords.data());
  glColorPointer(3, GL_FLOAT, 0, batch.Colors.data());
  glDrawArrays(mode, 0, static_cast<GLsizei>(batch.VertexCount()));
}

// Enables the vertex and colour arrays only around the single glDrawElements call, so no client
// array stays on afterwards; with no indices nothing is enabled or drawn.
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

// Lets glColor set the ambient and diffuse material, so a solid's colour comes from the glColor
// call that follows; every caller switches lighting and colour material off again after the solid.
void LitSolid() {
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
}

}  // namespace

void TGLScene::Paint(TVisMap& view, int width, int height) {
  // The view computes its viewport and matrices for this area first; the four viewport values are
  // x, y, width and height in glViewport's order.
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
  // Depth writes must be on, or the depth part of the glClear below would leave the old depths in
  // place.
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

  // The opening: the background, the axes and the first visible object when
  // that is large (every object before it draws nothing).
  auto visible = [](const TVisObject* obj) { return obj && obj->Visible != 0; };
  // Objects before first are null or hidden, so tying the opening to first and skipping them loses
  // nothing.
  const auto first = std::find_if(view.Objects.begin(), view.Objects.end(), visible);
  std::optional<TOpening> opening;
  GLint target = 0;
  // Keeping is tried only while enabled, never after a failed copy, and only from kKeptItems drawn
  // items on (an object with 2047 items is drawn afresh every frame); the object must also offer a
  // digest and a framebuffer other than 0 must be bound.
  if (keepOpening_ && !keepFailed_ && first != view.Objects.end() && (*first)->DrawnItems() >= kKeptItems) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    if (const auto digest = (*first)->DrawnDigest(); digest && target > 0) {
      // The record holds everything the opening's pixels depend on; the defaulted == against kept_
      // decides whether the copy can stand in for drawing.
      opening = TOpening{static_cast<unsigned>(target),
                         width,
                         height,
                         view.ModelView(),
                         view.Projection(),
                         back,
                         {view.ShowAxisX, view.ShowAxisY, view.ShowAxisZ},
                         {view.AxisColorX, view.AxisColorY, view.AxisColorZ},
                         view.LineSmooth,
                         view.SmoothShading,
                         *digest};
    }
  }
  // next marks where the loop below starts; it stays at the list's start when no opening is put
  // back or drawn here.
  auto next = view.Objects.begin();
  const auto t = static_cast<unsigned>(target);
  // A put-back needs an equal record and a successful copy; a failed copy releases the kept
  // buffers and sets keepFailed_, and this frame then takes the else branch and is drawn afresh.
  if (opening && kept_ == opening && PutOpeningBack(t, width, height)) {
    ++keptFrames_;
    next = std::next(first);
  } else {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (view.Objects.Count() > 0) DrawAxes(view);
    if (opening) {
      (*first)->Draw(*this);
      next = std::next(first);
      // The old record is dropped before copying, so a failed copy leaves nothing that a later
      // frame could match.
      kept_.reset();
      // keepFailed_ is checked again because the PutOpeningBack attempt above may have just set
      // it.
      if (!keepFailed_ && KeepOpening(t, width, height)) kept_ = opening;
    }
  }
  // Null and hidden entries are skipped; the others draw in list order through the renderer
  // callbacks.
  for (; next != view.Objects.end(); ++next)
    if (visible(*next)) (*next)->Draw(*this);

  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
}

void TGLScene::DrawAxes(const TVisMap& view) {
  // The flags and colours go into arrays so a single loop over a handles the x, y and z axes by
  // index.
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
  // Markers are built and drawn one slice of kMarkerSlice at a time, so fill_ and edge_ hold a
  // single slice and are reused for every slice.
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
  // A factor and units of 1 push filled triangles slightly deeper; resetting them to 0 keeps later
  // fills unaffected.
  glPolygonOffset(1.0f, 1.0f);
  DrawMesh(GL_TRIANGLES, obj);
  glPolygonOffset(0.0f, 0.0f);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void TGLScene::DrawSolids(const TVisGeom& obj) {
  if (obj.Items.empty()) return;
  // A single quadric serves every item and is deleted at the end; if GLU cannot make one, nothing
  // is drawn.
  GLUquadric* quadric = gluNewQuadric();
  if (!quadric) return;
  for (const TAddObject* item : obj.Items) {
    if (!item) continue;
    // Kind 0 is drawn as a sphere and 1 as a cylinder; the dynamic_cast skips an item whose type
    // does not match its Kind, and other kinds draw nothing.
    if (item->Kind == 0) {
      const auto* sphere = dynamic_cast<const TAddObjectSphere*>(item);
      // Summing the three coordinates tests them all at once, because a NaN or infinite coordinate
      // makes the sum non-finite.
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
      // 10 slices and 10 stacks; the pushed matrix lets glPopMatrix undo the translation for the
      // next item.
      gluSphere(quadric, sphere->Radius, 10, 10);
      // Texture and lighting are undone for each sphere, so the next item starts plain.
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      glPopMatrix();
    } else if (item->Kind == 1) {
      const auto* cylinder = dynamic_cast<const TAddObjectCylinder*>(item);
      if (!cylinder) continue;
      // gluCylinder draws along its local z axis from 0 to the given height, so the placement's
      // angle about an axis with no z part, together with its length, carries the cylinder from
      // PointA.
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
      // 10 slices and 2 stacks; Radius1 is the radius at PointA and Radius2 the radius at the far
      // end.
      gluCylinder(quadric, cylinder->Radius1, cylinder->Radius2, place.Length, 10, 2);
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      glPopMatrix();
    }
  }
  gluDeleteQuadric(quadric);
}

// When the texture generation has changed, every uploaded texture and the kept buffers are
// released first, so a name uploaded from older pictures is never returned.
unsigned TGLScene::Texture(int index) {
  if (textureGeneration_ != TextureGeneration()) {
    Release();
    textureGeneration_ = TextureGeneration();
  }
  const TTexture* picture = GetTextureBits(index);
  if (!picture) return 0;
  const auto i = static_cast<std::size_t>(index);
  // textures_ grows to cover index, with 0 meaning not yet uploaded.
  if (i >= textures_.size()) textures_.resize(i + 1, 0);
  if (textures_[i] != 0) return textures_[i];
  GLuint name = 0;
  glGenTextures(1, &name);
  // If glGenTextures yields no name, nothing is cached, so the next call tries again.
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are tightly packed
  // A row length of 0 means each row is exactly Width pixels long.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, picture->Width, picture->Height, 0, GL_RGB, GL_UNSIGNED_BYTE,
               picture->Pixels.data());
  // Alignment goes back to GL's default of 4 so later uploads elsewhere are unaffected.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  textures_[i] = name;
  return name;
}

// Every nonzero name is deleted and the list emptied, so later Texture calls upload again; the
// kept framebuffer and its record go too.
void TGLScene::Release() {
  for (unsigned& t : textures_)
    if (t != 0) glDeleteTextures(1, &t);
  textures_.clear();
  ReleaseKept();
}

// Dropping kept_ makes the next Paint draw the opening afresh; keepFailed_ is left as it is, so a
// context whose copy failed still keeps nothing.
void TGLScene::SetKeepOpening(bool on) {
  keepOpening_ = on;
  kept_.reset();
}

// ---- the kept opening ----

namespace {

// Null when there is no current context or it lacks framebuffer objects; both MakeKeptBuffers and
// CopyFramebuffer then give up.
QOpenGLExtraFunctions* FramebufferFunctions() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context || !context->functions()->hasOpenGLFeature(QOpenGLFunctions::Framebuffers)) return nullptr;
  const QSurfaceFormat format = context->format();
  // Copies between framebuffers (glBlitFramebuffer): OpenGL 3.0 and on, or
  // an older one with the framebuffer objects of 3.0.
  if (format.majorVersion() < 3 && !context->hasExtension("GL_ARB_framebuffer_object")) return nullptr;
  return context->extraFunctions();
}

// Reads one parameter of an attachment of the framebuffer bound to GL_FRAMEBUFFER, and returns 0
// if the query writes nothing.
GLint AttachmentValue(QOpenGLExtraFunctions& f, GLenum attachment, GLenum what) {
  GLint value = 0;
  f.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &value);
  return value;
}

// Drains pending errors so later glGetError checks see only the calls that follow; the cap of 16
// keeps the loop finite.
void ClearErrors() {
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
}

}  // namespace

bool TGLScene::MakeKeptBuffers(unsigned target, int width, int height) {
  // Buffers that already match target and size are reused; anything else releases them, which also
  // drops kept_, and starts over.
  if (keptFbo_ != 0 && keptTarget_ == target && keptWidth_ == width && keptHeight_ == height) return true;
  ReleaseKept();
  QOpenGLExtraFunctions* f = FramebufferFunctions();
  if (!f || width < 1 || height < 1) return false;
  ClearErrors();
  // What target holds (it is bound): one single-sampled colour buffer of
  // 8 bits a channel, and a depth buffer of a format the copy can take.
  GLint samples = -1;
  // The kept renderbuffers are single-sampled, so a multisampled target is refused; if the query
  // writes nothing, the -1 is refused as well.
  glGetIntegerv(GL_SAMPLES, &samples);
  if (samples != 0) return false;
  if (AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_NONE) return false;
  const GLint r = AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
  const GLint g = AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
  const GLint b = AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
  const GLint a = AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
  const GLint colorType = AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE);
  const GLint encoding = AttachmentValue(*f, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING);
  // The kept colour buffer is RGBA8 or RGB8 to match, so only 8-bit unsigned normalized linear
  // colour, with alpha 8 or none, can be copied value for value.
  if (r != 8 || g != 8 || b != 8 || (a != 8 && a != 0) || colorType != GL_UNSIGNED_NORMALIZED || encoding != GL_LINEAR)
    return false;
  GLenum depthFormat = 0;
  // The depth format must match the target's depth and stencil sizes exactly (24 depth bits with 8
  // stencil bits gives GL_DEPTH24_STENCIL8); any other combination is refused, and with no depth
  // attachment depthFormat stays 0 and only colour is copied.
  if (AttachmentValue(*f, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_NONE) {
    const GLint depth = AttachmentValue(*f, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    const GLint depthType = AttachmentValue(*f, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE);
    GLint stencil = 0;
    if (AttachmentValue(*f, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_NONE)
      stencil = AttachmentValue(*f, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    if (depthType == GL_UNSIGNED_NORMALIZED && depth == 24 && stencil == 8)
      depthFormat = GL_DEPTH24_STENCIL8;
    else if (depthType == GL_UNSIGNED_NORMALIZED && depth == 24 && stencil == 0)
      depthFormat = GL_DEPTH_COMPONENT24;
    else if (depthType == GL_UNSIGNED_NORMALIZED && depth == 16 && stencil == 0)
      depthFormat = GL_DEPTH_COMPONENT16;
    else if (depthType == GL_FLOAT && depth == 32 && stencil == 0)
      depthFormat = GL_DEPTH_COMPONENT32F;
    else if (depthType == GL_FLOAT && depth == 32 && stencil == 8)
      depthFormat = GL_DEPTH32F_STENCIL8;
    else
      return false;
  }
  if (glGetError() != GL_NO_ERROR) return false;

  // The names are stored in members at once, so ReleaseKept can delete them on any failure below.
  f->glGenFramebuffers(1, &keptFbo_);
  f->glGenRenderbuffers(1, &keptColor_);
  f->glBindRenderbuffer(GL_RENDERBUFFER, keptColor_);
  f->glRenderbufferStorage(GL_RENDERBUFFER, a == 8 ? GL_RGBA8 : GL_RGB8, width, height);
  if (depthFormat != 0) {
    f->glGenRenderbuffers(1, &keptDepth_);
    f->glBindRenderbuffer(GL_RENDERBUFFER, keptDepth_);
    f->glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
  }
  f->glBindRenderbuffer(GL_RENDERBUFFER, 0);
  f->glBindFramebuffer(GL_FRAMEBUFFER, keptFbo_);
  f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, keptColor_);
  if (depthFormat != 0) {
    // A combined depth-stencil format attaches at the depth-stencil point, so the stencil bits
    // live in the kept buffer too.
    const GLenum attachment =
        depthFormat == GL_DEPTH24_STENCIL8 || depthFormat == GL_DEPTH32F_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                                  : GL_DEPTH_ATTACHMENT;
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, keptDepth_);
  }
  const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // target is bound again whatever the outcome, so drawing carries on into it.
  f->glBindFramebuffer(GL_FRAMEBUFFER, target);
  if (!complete || glGetError() != GL_NO_ERROR) {
    ReleaseKept();
    return false;
  }
  // These are recorded only after success; the reuse check above and PutOpeningBack compare
  // against them.
  keptDepthFormat_ = depthFormat;
  keptTarget_ = target;
  keptWidth_ = width;
  keptHeight_ = height;
  return true;
}

namespace {

// Copies the whole of one framebuffer into the other of the same size and
// formats (colour, and depth when there is one), then binds target again.
bool CopyFramebuffer(unsigned from, unsigned to, unsigned target, int width, int height, bool depth) {
  QOpenGLExtraFunctions* f = FramebufferFunctions();
  if (!f) return false;
  ClearErrors();
  // Both rectangles are the full width by height; GL_NEAREST is required when depth is copied, and
  // the final bind leaves read and draw bindings both on target.
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  f->glBlitFramebuffer(0, 0, width, height, 0, 0, width, height,
                       GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
  f->glBindFramebuffer(GL_FRAMEBUFFER, target);
  // Any error from the blit, such as mismatched formats, is reported as false.
  return glGetError() == GL_NO_ERROR;
}

}  // namespace

// Copies target into the kept framebuffer; any failure sets keepFailed_, which nothing here
// clears, and frees the kept buffers.
bool TGLScene::KeepOpening(unsigned target, int width, int height) {
  // The copy is not affected by the scissor test, which Paint has switched off.
  if (MakeKeptBuffers(target, width, height) &&
      CopyFramebuffer(target, keptFbo_, target, width, height, keptDepthFormat_ != 0))
    return true;
  keepFailed_ = true;
  ReleaseKept();
  return false;
}

// The kept buffers must still match target and size before the copy back is tried.
bool TGLScene::PutOpeningBack(unsigned target, int width, int height) {
  if (keptFbo_ != 0 && keptTarget_ == target && keptWidth_ == width && keptHeight_ == height &&
      CopyFramebuffer(keptFbo_, target, target, width, height, keptDepthFormat_ != 0))
    return true;
  keepFailed_ = true;
  ReleaseKept();
  return false;
}

// kept_ is always dropped; GL names are deleted only while a context is current, otherwise they
// are just forgotten, and every field returns to 0 so MakeKeptBuffers starts over.
void TGLScene::ReleaseKept() {
  kept_.reset();
  if (keptFbo_ == 0 && keptColor_ == 0 && keptDepth_ == 0) return;
  if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
    QOpenGLFunctions* f = context->functions();
    if (keptFbo_ != 0) f->glDeleteFramebuffers(1, &keptFbo_);
    if (keptColor_ != 0) f->glDeleteRenderbuffers(1, &keptColor_);
    if (keptDepth_ != 0) f->glDeleteRenderbuffers(1, &keptDepth_);
  }
  keptFbo_ = keptColor_ = keptDepth_ = 0;
  keptDepthFormat_ = 0;
  keptTarget_ = 0;
  keptWidth_ = keptHeight_ = 0;
}

}  // namespace tessavo
