#include "workspace/mapview.h"

#include <GL/gl.h>

#include <QFontMetrics>
#include <QOpenGLContext>
#include <QPainter>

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
  if (view_->OverlayLabels) DrawLabels(view_->OverlayLabels(), ratio);
}

void TMapView::DrawLabels(const std::vector<TViewLabel>& labels, qreal ratio) {
  if (labels.empty()) return;
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(palette().color(QPalette::ToolTipBase));
  for (const TViewLabel& label : labels) {
    QFont font(QString::fromStdString(label.Font));
    if (label.Size > 0) font.setPointSize(label.Size);
    painter.setFont(font);
    const QString text = QString::fromStdString(label.Text);
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(text), th = metrics.height();
    // Window positions are device pixels; the painter works in logical ones.
    const int x = qRound(label.X / ratio), y = qRound(label.Y / ratio);
    painter.drawRect(x, y, tw + 5, th + 2);
    painter.drawText(QRect(x + 1, y + 1, tw + 5, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
}

}  // namespace tessavo
