/*
 * Camera maths for a view. SetupView builds column-major projection and model-view matrices, and
 * Project later reads them to turn view-space points into window positions. DistanceFromZoom and
 * ZoomFromDistance convert between zoom track-bar positions and camera distances. MakeMarkers
 * fills the marker outline tables and RotateMarkers turns them to face the camera, so the
 * constructor calls them in that order. Methods that change what is drawn call Touch to advance
 * the stamp.
 */
#include "core/scene/vismap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/numtext.h"

namespace tessavo {

namespace {

// Small column-major 4 x 4 maths, enough for the camera.
TMatrix4 Identity() {
  TMatrix4 m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

// a * b, both column-major.
TMatrix4 Mul(const TMatrix4& a, const TMatrix4& b) {
  TMatrix4 r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      // Element (row, col) lives at col * 4 + row, so this sums a(row, k) * b(k, col).
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = s;
    }
  return r;
}

TMatrix4 Translation(double x, double y, double z) {
  TMatrix4 m = Identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// Rotation by angle degrees about a coordinate axis (0 x, 1 y, 2 z), as
// glRotate builds it for a unit axis.
TMatrix4 AxisRotation(float degrees, int axis) {
  const double a = static_cast<double>(degrees) * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  TMatrix4 m = Identity();
  // For axis 2 (z), i = 0 and j = 1, so the x-y plane turns; for axis 0, the y-z plane turns.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;  // the plane turned
  m[i * 4 + i] = c;
  m[j * 4 + i] = -s;
  m[i * 4 + j] = s;
  m[j * 4 + j] = c;
  return m;
}

TMatrix4 Ortho(double l, double r, double b, double t, double n, double f) {
  TMatrix4 m{};
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1;
  return m;
}

TMatrix4 Perspective(double fovyDegrees, double aspect, double n, double f) {
  const double half = fovyDegrees / 2 * std::numbers::pi / 180;
  const double cot = std::cos(half) / std::sin(half);
  TMatrix4 m{};
  m[0] = cot / aspect;
  m[5] = cot;
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * n * f / (f - n);
  return m;
}

}  // namespace

// Position 470 gives 19 - 21.28 = -2.28, and position 20 gives -481; the translation puts the
// scene at this z in front of the camera.
double DistanceFromZoom(int position) { return 19 - 10000.0 / position; }

int ZoomFromDistance(double distance) {
  // Inverts DistanceFromZoom: -2.2766 gives -10000 / -21.2766 = 470.
  const double q = -10000 / (distance - 19);
  if (!(q >= kMinZoomPosition)) return kMinZoomPosition;  // also NaN and beyond the camera
  if (q > kMaxZoomPosition) return kMaxZoomPosition;
  return static_cast<int>(RoundToInt(q));
}

TVisMap::TVisMap() {
  modelView_ = Identity();
  projection_ = Identity();
  MakeMarkers();
  RotateMarkers();
}

TVisMap::~TVisMap() {
  // host_ is cleared before ViewDestroyed runs, so a Detach or Render that the host makes from
  // inside the call finds no host.
  if (TVisHost* host = std::exchange(host_, nullptr)) host->ViewDestroyed(this);
  Objects.Clear();
  OnRotate = nullptr;
  OnViewChange = nullptr;
  OnHover = nullptr;
  OnSelect = nullptr;
}

int TVisMap::AddObject(TVisObject* obj) {
  if (!obj) return -1;
  Objects.Add(obj);
  // Objects find their view through this list's View pointer.
  obj->Owner = &Objects;
  Touch();
  return Objects.Count() - 1;
}

void TVisMap::SetupView(int X, int Y, int W, int H) {
  viewport_ = {X, Y, W, H};
  const double aspect = static_cast<double>(std::max(W, 1)) / std::max(H, 1);
  if (Orthogonal != 0) {
    // Distance is normally negative, so t is positive; at -2.28 the orthographic half-height is
    // about 0.2. The near and far planes are the same as in the perspective branch.
    const double t = -Distance * 0.0875;
    projection_ = Ortho(-t * aspect, t * aspect, -t, t, 1, 500);
  } else {
    projection_ = Perspective(10, aspect, 1, 500);
  }
  // Applied to a point, the Z turn comes first, then X, then Y, and the translation last.
  TMatrix4 m = Translation(PanX, PanY, Distance);
  m = Mul(m, AxisRotation(static_cast<float>(RotY), 1));
  m = Mul(m, AxisRotation(static_cast<float>(RotX), 0));
  m = Mul(m, AxisRotation(static_cast<float>(RotZ), 2));
  modelView_ = m;
}

void TVisMap::Render() {
  // Window positions follow the camera at once, before the window repaints.
  if (viewport_[2] > 0 && viewport_[3] > 0) SetupView(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  Touch();
  for (TVisObject* obj : Objects)
    if (obj) obj->Changed();
  if (host_) host_->RequestRender();
}

bool TVisMap::Project(double x, double y, double z, double& wx, double& wy) const {
  const TMatrix4& m = modelView_;
  const TMatrix4& p = projection_;
  double e[4];
  // e is the model-view matrix times (x, y, z, 1); c is the projection matrix times e.
  for (int r = 0; r < 4; ++r) e[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
  double c[4];
  for (int r = 0; r < 4; ++r) c[r] = p[r] * e[0] + p[4 + r] * e[1] + p[8 + r] * e[2] + p[12 + r] * e[3];
  if (c[3] == 0.0) return false;
  const double nx = c[0] / c[3], ny = c[1] / c[3];
  // NDC -1..1 maps onto X..X+W, so nx = 0 lands at the viewport's centre.
  wx = viewport_[0] + viewport_[2] * (nx * 0.5 + 0.5);
  wy = viewport_[1] + viewport_[3] * (ny * 0.5 + 0.5);
  return true;
}

void TVisMap::MakeMarkers() {
  // Shapes 0 and 2 both have four corners; shape 0 is offset by 45 degrees, so its sides are
  // axis-parallel, while shape 2 has its corners on the axes.
  static constexpr int kCorners[7] = {4, 3, 4, 5, 6, 10, 20};
  BaseMarkers.assign(7, {});
  Markers.assign(7, {});
  EdgeMarkers.assign(7, {});
  for (int s = 0; s < 7; ++s) {
    const int n = kCorners[s];
    BaseMarkers[s].assign(n, TArray1D(3, 0.0));
    Markers[s].assign(n, TArray1D(3, 0.0));
    EdgeMarkers[s].assign(n, TArray1D(3, 0.0));
    for (int k = 0; k < n; ++k) {
      double a = k * 2 * std::numbers::pi / n;
      if (s == 0) a += std::numbers::pi / 4;
      // x comes from sin and y from cos, so corner k = 0 of an unoffset shape sits at (0, 0.01).
      BaseMarkers[s][k][0] = std::sin(a) / 100;
      BaseMarkers[s][k][1] = std::cos(a) / 100;
    }
  }
  Touch();
}

void TVisMap::RotateMarkers() {
  CosZ = std::cos(RotZ * kMarkerDegToRad);
  SinZ = std::sin(RotZ * kMarkerDegToRad);
  CosX = std::cos(RotX * kMarkerDegToRad);
  SinX = std::sin(RotX * kMarkerDegToRad);
  auto turn = [&](double x, double y, double z, TArray1D& out) {
    // Turns about x by RotX, then about z by RotZ; RotY is not applied to the markers.
    const double y1 = y * CosX + z * SinX;
    const double z1 = -y * SinX + z * CosX;
    out.assign({x * CosZ + y1 * SinZ, -x * SinZ + y1 * CosZ, z1});
  };
  Markers.resize(BaseMarkers.size());
  EdgeMarkers.resize(BaseMarkers.size());
  for (std::size_t s = 0; s < BaseMarkers.size(); ++s) {
    Markers[s].resize(BaseMarkers[s].size());
    EdgeMarkers[s].resize(BaseMarkers[s].size());
    for (std::size_t k = 0; k < BaseMarkers[s].size(); ++k) {
      const TArray1D& v = BaseMarkers[s][k];
      // Missing vertex components count as 0.
      const double x = v.size() > 0 ? v[0] : 0, y = v.size() > 1 ? v[1] : 0, z = v.size() > 2 ? v[2] : 0;
      turn(x, y, z, Markers[s][k]);
      // The outline sits 0.001 above the fill in z before turning.
      turn(x, y, z + 0.001, EdgeMarkers[s][k]);
    }
  }
  Touch();
}

void TVisMap::ScaleMarkers() {
  // At a distance of -2.28 this is 0.0456, so markers shrink as the camera comes closer.
  const double factor = std::abs(Distance / 50);
  for (TVisObject* obj : Objects) {
    auto* points = dynamic_cast<TVisPoint*>(obj);
    if (!points) continue;
    points->DrawSizes.resize(points->Sizes.size());
    for (std::size_t i = 0; i < points->Sizes.size(); ++i) points->DrawSizes[i] = factor * points->Sizes[i];
    points->Changed();
  }
  Touch();
}

void TVisMap::SetBackColor(TColor color) {
  BackColor = color;
  Touch();
}

std::array<double, 3> TVisMap::BackColorRGB() const {
  // Divides by 256, not 255, so a full byte gives about 0.996.
  return {ColorR(BackColor) / 256.0, ColorG(BackColor) / 256.0, ColorB(BackColor) / 256.0};
}

const std::array<std::array<double, 3>, 6>& AxisSegments(int axis) {
  static const std::array<std::array<double, 3>, 6> kAxes[3] = {
      {{{-1.3, 0, 0}, {1.3, 0, 0}, {1.3, 0, 0}, {1.2, 0.03, 0}, {1.3, 0, 0}, {1.2, -0.03, 0}}},
      {{{0, -1.3, 0}, {0, 1.3, 0}, {0, 1.3, 0}, {0.03, 1.2, 0}, {0, 1.3, 0}, {-0.03, 1.2, 0}}},
      {{{0, 0, -1.3}, {0, 0, 1.3}, {0, 0, 1.3}, {0.03, 0, 1.2}, {0, 0, 1.3}, {-0.03, 0, 1.2}}},
  };
  // An axis outside 0..2 takes the nearest table.
  return kAxes[std::clamp(axis, 0, 2)];
}

}  // namespace tessavo
