// The four mouse tools of a map view: select (rubber band or click), rotate,
// shift and zoom about the clicked point, and the hover pick. The window
// passes mouse positions in its drawing pixels; every camera change is made
// here, the window only shows the feedback (TVisHost).
#include <cmath>
#include <cstdlib>

#include "core/numtext.h"
#include "core/scene/vismap.h"

namespace tessavo {

namespace {
// Ortho half-height 0.0875 * (-Distance): the visible height is
// (-Distance) / 5.714.
constexpr double kPanDivisor = 5.714;
constexpr double kNearestDistance = -1;
constexpr double kFarthestDistance = -481;
}  // namespace

double PanStep(int dx, double distance, int height) {
  const int h = height < 1 ? 1 : height;
  return dx * -distance / h / kPanDivisor;
}

void TVisMap::MouseDown(TMouseButton, int X, int Y) {
  Dragging = 1;
  DownX = X;
  DownY = Y;
  if (Tool == kToolSelect || Tool == kToolScale) {
    BandX = X;
    BandY = Y;
  }
}

void TVisMap::MouseMove(int X, int Y) {
  MouseX = X;
  MouseY = Y;
  if (Tool > kToolScale) return;
  if (Dragging == 0) {
    if (OnHover) {
      TArray1I indices;
      Objects.PickObject(X, Y, X, Y, PickIndex, indices);
      OnHover(indices);
    }
    return;
  }
  switch (Tool) {
    case kToolSelect:
    case kToolScale:
      // A move along the row or the column of the last corner changes nothing.
      if (X != BandX && Y != BandY) {
        if (host_) host_->ShowBand(DownX, DownY, X, Y);
        BandX = X;
        BandY = Y;
      }
      break;
    case kToolRotate:
      RotZ += X - DownX;
      RotX += Y - DownY;
      DownX = X;
      DownY = Y;
      if (std::abs(RotZ) > 180) RotZ = -RotZ;
      if (std::abs(RotX) > 180) RotX = -RotX;
      if (host_) host_->ShowRotation(RotZ, RotX);
      RotateMarkers();
      if (OnRotate) OnRotate(*this);
      Render();
      break;
    case kToolShift:
      PanX += PanStep(X - DownX, Distance, Height());
      PanY += PanStep(DownY - Y, Distance, Height());
      DownY = Y;
      DownX = X;
      Render();
      break;
    default:
      break;
  }
}

void TVisMap::MouseUp(TMouseButton button, int X, int Y) {
  Dragging = 0;
  switch (Tool) {
    case kToolSelect:
      if (OnSelect) {
        TArray1I indices;
        Objects.PickObject(X, Y, DownX, DownY, PickIndex, indices);
        OnSelect(indices);
      }
      break;
    case kToolRotate:
    case kToolShift:
      break;
    case kToolScale: {
      DownX = static_cast<std::int32_t>(RoundToInt(Width() / 2.0));
      DownY = static_cast<std::int32_t>(RoundToInt(Height() / 2.0));
      PanX += PanStep(DownX - X, Distance, Height());
      PanY += PanStep(Y - DownY, Distance, Height());
      if (button == TMouseButton::Left) {
        Distance = Distance - Distance / 3;
        if (Distance > kNearestDistance) Distance = kNearestDistance;
      } else if (button == TMouseButton::Right) {
        Distance = Distance + Distance / 3;
        if (Distance <= kFarthestDistance) Distance = kFarthestDistance;
      }
      // The zoom control draws the view when it moves; at a limit it stays
      // where it is, and the new pan (and the end of the band) must still be
      // drawn.
      const bool drawn = host_ != nullptr && host_->ShowZoom(ZoomFromDistance(Distance));
      if (!drawn) Render();
      break;
    }
    default:
      return;
  }
  if (OnViewChange) OnViewChange(*this);
}

}  // namespace tessavo
