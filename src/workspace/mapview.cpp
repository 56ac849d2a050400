#include "workspace/mapview.h"

#include <GL/gl.h>

#include <QOpenGLContext>

namespace tessavo {

TMapView::TMapView(QWidget* parent) : QOpenGLWidget(parent) {
  setMinimumSize(1, 1);
}

TMapView::~TMapView() {
  if (view_) view_->Detach(this);
  view_ = nullptr;
  ReleaseGL();
  // The base class destroys the context after this part is gone.
  if (context()) disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
}

void TMapView::AttachView(TVisMap* view) {
  if (view == view_) return;
  if (view_) view_->Detach(this);
  view_ = view;
  if (view_) {
    if (TVisHost* other = view_->Host(); other && other != this)
      if (auto* w = dynamic_cast<TMapView*>(other)) w->DetachView();
    view_->Attach(this);
  }
  update();
}

void TMapView::ViewDestroyed(TVisMap* view) {
  if (view != view_) return;
  view_ = nullptr;
  update();
}

void TMapView::initializeGL() {
  // Textures belong to the context: give them up when it goes.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TMapView::ReleaseGL, Qt::UniqueConnection);
}

void TMapView::ReleaseGL() {
  if (!context()) return;
  makeCurrent();
  scene_.Release();
  doneCurrent();
}

void TMapView::paintGL() {
  ++paintCount_;
  const qreal ratio = devicePixelRatioF();
  const int w = qRound(width() * ratio);
  const int h = qRound(height() * ratio);
  if (!view_) {
    const QColor back = palette().color(QPalette::Window);
    glClearColor(back.redF(), back.greenF(), back.blueF(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  scene_.Paint(*view_, w, h);
}

}  // namespace tessavo
