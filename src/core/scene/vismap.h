// The model of the three-dimensional view of one map: camera, axes, marker
// outline tables, the scene list and the model-view / projection / viewport
// matrices of the last SetupView.
//
// A view exists without a window. A window attaches itself as the view's
// host (TVisHost); Render then asks the host for a repaint, and the host's
// paint calls SetupView with its size and draws the scene with the matrices
// computed here. Window positions and picking use those stored matrices.
//
// Threading: main thread only. Errors: nothing here throws; a view without a
// host ignores Render.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "core/comtypes.h"
#include "core/scene/scene.h"
#include "core/serial.h"
#include "core/scene/wincolor.h"

namespace tessavo {

// The window that shows a view.
class TVisHost {
public:
  virtual ~TVisHost() = default;
  // Asks for the view to be drawn soon; requests made before the drawing
  // happens are merged into one.
  virtual void RequestRender() = 0;
  // The view is being destroyed while this window shows it.
  virtual void ViewDestroyed(TVisMap* /*view*/) {}
  // Seconds the last drawing took, finished (0 when nothing was drawn).
  virtual double LastDrawSeconds() const { return 0.0; }

  // Mouse-tool feedback (the defaults do nothing):
  // the rubber band of a select or scale drag now spans (x0, y0)-(x1, y1) in
  // window pixels (y downwards); it stays shown until the view is next drawn.
  virtual void ShowBand(int /*x0*/, int /*y0*/, int /*x1*/, int /*y1*/) {}
  // A rotate drag turned the camera: the window's rotation controls show the
  // angles and may write limited values back into the view.
  virtual void ShowRotation(int /*rotZ*/, int /*rotX*/) {}
  // A scale click changed the distance: the window's zoom control moves to
  // Position; answers whether that moved the control (which then sets the
  // distance from it and draws the view).
  virtual bool ShowZoom(int /*position*/) { return false; }
};

// Mouse buttons of the mouse tools.
enum class TMouseButton : std::uint8_t { Left, Right, Middle };

// The view's mouse tools (its Tool byte); other values leave the mouse inert.
inline constexpr std::uint8_t kToolSelect = 0;
inline constexpr std::uint8_t kToolRotate = 1;
inline constexpr std::uint8_t kToolShift = 2;
inline constexpr std::uint8_t kToolScale = 3;

// The pan step of a mouse move of dx pixels in a view of height h at the
// given distance: the scene follows the mouse pixel for pixel in the
// orthographic projection. A height below 1 counts as 1.
double PanStep(int dx, double distance, int height);

// A text drawn in a box over the view: its top-left corner at (X, Y) in window
// pixels from the top-left of the view, the font by name and point size.
struct TViewLabel {
  int X = 0, Y = 0;
  std::string Font;
  int Size = 0;
  std::string Text;
  bool operator==(const TViewLabel&) const = default;
};

// A 4 x 4 matrix in column-major order, as GL loads it.
using TMatrix4 = std::array<double, 16>;

// Zoom track-bar positions and camera distances.
inline constexpr int kMinZoomPosition = 20;
inline constexpr int kMaxZoomPosition = 500;
inline constexpr int kDefaultZoomPosition = 470;
// Distance = 19 - 10000 / position.
double DistanceFromZoom(int position);
// The integer nearest to -10000 / (distance - 19) (halves to even), limited
// to the track bar's range 20..500.
int ZoomFromDistance(double distance);

class TVisMap : public TSerialObject {
public:
  TVisMap();
  ~TVisMap();
  TVisMap(const TVisMap&) = delete;
  TVisMap& operator=(const TVisMap&) = delete;

  // Scene list.
  TVisObjects Objects{this};
  std::int32_t PickIndex = 0;

  // Texts drawn in boxes over the scene after every drawing (the map's
  // annotation labels), asked for when the scene has been drawn, so their
  // window positions follow the camera; none when empty.
  std::function<std::vector<TViewLabel>()> OverlayLabels;

  // Events (fired by the mouse tools).
  std::function<void(TVisMap&)> OnRotate;
  std::function<void(TVisMap&)> OnViewChange;
  std::function<void(const TArray1I&)> OnHover;
  std::function<void(const TArray1I&)> OnSelect;

  TColor BackColor = 0;
  std::int32_t BandX = 0, BandY = 0;
  TArray3D BaseMarkers;  // [7][vertex][3], radius 0.01 in the plane z = 0
  TArray3D Markers;      // BaseMarkers turned to face the viewer
  TArray3D EdgeMarkers;  // BaseMarkers moved 0.001 towards the viewer, turned
  std::uint8_t Dragging = 0;
  std::uint8_t ShowAxisX = 0, ShowAxisY = 0, ShowAxisZ = 0;
  std::uint8_t Orthogonal = 0;
  double PanX = 0, PanY = 0;
  double CosZ = 1, SinZ = 0, CosX = 1, SinX = 0;
  double Distance = 0;
  std::int32_t DownX = 0, DownY = 0;
  std::int32_t RotX = 0, RotY = 0, RotZ = 0;
  TColor AxisColorX = 0, AxisColorZ = 0, AxisColorY = 0;
  std::uint8_t Tool = 0;
  std::int32_t MouseX = 0, MouseY = 0;

  // Context-wide drawing state set by TVisLine/TVisPol::SetSmooth; the GL
  // defaults until then (no line smoothing, smooth shading).
  bool LineSmooth = false;
  bool SmoothShading = true;

  // Appends Obj to the scene list and returns its index; -1 for none.
  int AddObject(TVisObject* obj);

  // Computes the viewport, projection and model-view matrices for a drawing
  // area at (X, Y) of W x H pixels (sizes below 1 count as 1 for the aspect
  // ratio).
  void SetupView(int X, int Y, int W, int H);
  // Asks the attached window to draw the view; without a window nothing is
  // drawn. The matrices are recomputed at once for the size of the last
  // SetupView, so window positions follow camera changes before the repaint;
  // prepared vertex lists of every object are renewed.
  void Render();

  // The mouse on the view's window, in window pixels (device pixels, y
  // downwards): a press starts a drag, a move rotates, shifts or draws the
  // rubber band while dragging and picks the points under the cursor
  // (OnHover) otherwise, a release selects (OnSelect), zooms about the
  // release point, and fires OnViewChange (mousetools.cpp).
  void MouseDown(TMouseButton button, int X, int Y);
  void MouseMove(int X, int Y);
  void MouseUp(TMouseButton button, int X, int Y);

  void MakeMarkers();
  void RotateMarkers();
  void ScaleMarkers();
  // Stores the clear colour; the next drawing uses it.
  void SetBackColor(TColor color);

  // Projects a view-space point to window coordinates (y from the bottom) with
  // the stored matrices, as gluProject does; false when w is 0.
  bool Project(double x, double y, double z, double& wx, double& wy) const;

  const TMatrix4& ModelView() const { return modelView_; }
  const TMatrix4& Projection() const { return projection_; }
  const std::array<int, 4>& Viewport() const { return viewport_; }
  // Height of the drawing area of the last SetupView (the view's height).
  int Height() const { return viewport_[3]; }
  int Width() const { return viewport_[2]; }

  // Clear colour as GL takes it: each byte divided by 256.
  std::array<double, 3> BackColorRGB() const;

  // Window attachment.
  void Attach(TVisHost* host) { host_ = host; }
  void Detach(TVisHost* host) {
    if (host_ == host) host_ = nullptr;
  }
  TVisHost* Host() const { return host_; }

  // Changes whenever the marker tables, the drawn sizes or the scene change,
  // so that prepared vertex lists are rebuilt.
  std::uint64_t Stamp() const { return stamp_; }
  void Touch() { ++stamp_; }

private:
  TMatrix4 modelView_{};
  TMatrix4 projection_{};
  std::array<int, 4> viewport_{0, 0, 0, 0};
  TVisHost* host_ = nullptr;
  std::uint64_t stamp_ = 1;
};

// Degrees to radians as the marker turning does it.
inline constexpr double kMarkerDegToRad = 0.017453292385;

// Segments of the three axes: for axis a (0 x, 1 y, 2 z) six points, three
// pairs: the axis from -1.3 to 1.3 and two arrowhead strokes.
const std::array<std::array<double, 3>, 6>& AxisSegments(int axis);

}  // namespace tessavo
