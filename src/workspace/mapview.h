// The window part of a map's view: a QOpenGLWidget that shows one TVisMap.
//
// The view (core) exists without a window; AttachView makes this widget its
// host, so that TVisMap::Render asks for a repaint here. Repaints are merged
// by Qt's update(), so many Render calls before the next paint draw once.
// The widget draws in device pixels: the view's Width/Height and picking
// positions are device pixels (multiply mouse positions by
// devicePixelRatio()). Main thread only.
#pragma once

#include <QOpenGLWidget>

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

  // Number of frames drawn so far.
  int PaintCount() const { return paintCount_; }

  // TVisHost
  void RequestRender() override { update(); }
  void ViewDestroyed(TVisMap* view) override;

protected:
  void initializeGL() override;
  void paintGL() override;

private:
  void ReleaseGL();

  TVisMap* view_ = nullptr;
  TGLScene scene_;
  // The view's labels in boxes over the drawn scene.
  void DrawLabels(const std::vector<TViewLabel>& labels, qreal ratio);

  int paintCount_ = 0;
};

}  // namespace tessavo
