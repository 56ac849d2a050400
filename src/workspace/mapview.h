// The window part of a map's view: a QOpenGLWidget that shows one TVisMap.
//
// The view (core) exists without a window; AttachView makes this widget its
// host, so that TVisMap::Render asks for a repaint here. Repaints are merged
// by Qt's update(), so many Render calls before the next paint draw once.
// The widget draws in device pixels: the view's Width/Height and picking
// positions are device pixels (multiply mouse positions by
// devicePixelRatio()). Main thread only.
#pragma once

#include <QByteArray>
#include <QOpenGLWidget>
#include <QRect>
#include <functional>
#include <optional>

#include "core/scene/vismap.h"
#include "workspace/glscene.h"

namespace tessavo {

class TMapView : public QOpenGLWidget, public TVisHost {
  Q_OBJECT
public:
  explicit TMapView(QWidget* parent = nullptr);
  ~TMapView() override;

  // Shows view (none: an empty grey area); the previous view is detached.
  void AttachView(TVisMap* view);
  void DetachView() { AttachView(nullptr); }
  TVisMap* View() const { return view_; }

  // Writes the frame the view shows (drawn at its size in device pixels,
  // labels included) to fileName as a 24-bit BMP picture, through a
  // temporary file renamed over the target. Throws TessavoError saying why
  // when there is no frame or the file cannot be written.
  void SaveBMP(const QString& fileName);
  // The frame the view shows, drawn again at its size in device pixels and
  // encoded as a picture file of Format ("BMP", "JPG"); drawing it brings the
  // view's matrices to the present size. Throws TessavoError when there is
  // no frame or it cannot be encoded.
  QByteArray FramePicture(const char* format);

  // Number of frames drawn so far.
  int PaintCount() const { return paintCount_; }
  // What draws the frames (it keeps the opening of the last one).
  TGLScene& Scene() { return scene_; }

  // The rubber band shown over the scene (device pixels), if any.
  const std::optional<QRect>& Band() const { return band_; }

  // The window around the widget: the rotation track bars show a rotate
  // drag's angles; the zoom track bar moves to a scale click's position
  // (answers whether it moved and so drew the view); the widget was resized.
  std::function<void(int rotZ, int rotX)> OnShowRotation;
  std::function<bool(int position)> OnShowZoom;
  std::function<void()> OnResized;

  // TVisHost
  void RequestRender() override;
  double LastDrawSeconds() const override { return lastDrawSeconds_; }
  void ViewDestroyed(TVisMap* view) override;
  void ShowBand(int x0, int y0, int x1, int y1) override;
  void ShowRotation(int rotZ, int rotX) override;
  bool ShowZoom(int position) override;

protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeEvent(QResizeEvent* event) override;
  // The mouse tools get positions in device pixels, the view's own.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void ReleaseGL();

  TVisMap* view_ = nullptr;
  TGLScene scene_;
  // The view's labels in boxes over the drawn scene.
  void DrawLabels(const std::vector<TViewLabel>& labels, qreal ratio);

  QPoint DevicePos(const QMouseEvent* event) const;
  void DrawBand(qreal ratio);

  int paintCount_ = 0;
  double lastDrawSeconds_ = 0.0;
  std::optional<QRect> band_;
};

}  // namespace tessavo
