#include "workspace/mapview.h"

#include <chrono>

#include <GL/gl.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>

#include "core/comtypes.h"
#include "core/io/textio.h"
#include "workspace/jpegpicture.h"

namespace tessavo {

TMapView::TMapView(QWidget* parent) : QOpenGLWidget(parent) {
  setMinimumSize(1, 1);
  setMouseTracking(true);  // hover picking without a button held
}

void TMapView::RequestRender() {
  band_.reset();  // the next drawing ends the rubber band
  update();
}

void TMapView::ShowBand(int x0, int y0, int x1, int y1) {
  band_ = QRect(QPoint(x0, y0), QPoint(x1, y1));
  update();
}

void TMapView::ShowRotation(int rotZ, int rotX) {
  if (OnShowRotation) OnShowRotation(rotZ, rotX);
}

bool TMapView::ShowZoom(int position) { return OnShowZoom ? OnShowZoom(position) : false; }

void TMapView::resizeEvent(QResizeEvent* event) {
  QOpenGLWidget::resizeEvent(event);
  if (OnResized) OnResized();
}

QPoint TMapView::DevicePos(const QMouseEvent* event) const {
  const qreal ratio = devicePixelRatioF();
  const QPointF p = event->position();
  return QPoint(qRound(p.x() * ratio), qRound(p.y() * ratio));
}

namespace {
TMouseButton ToolButton(Qt::MouseButton b) {
  if (b == Qt::LeftButton) return TMouseButton::Left;
  if (b == Qt::RightButton) return TMouseButton::Right;
  return TMouseButton::Middle;  // every other button only re-centres a zoom
}
}  // namespace

void TMapView::mousePressEvent(QMouseEvent* event) {
  if (view_ == nullptr) return QOpenGLWidget::mousePressEvent(event);
  const QPoint p = DevicePos(event);
  view_->MouseDown(ToolButton(event->button()), p.x(), p.y());
}

void TMapView::mouseMoveEvent(QMouseEvent* event) {
  if (view_ == nullptr) return QOpenGLWidget::mouseMoveEvent(event);
  const QPoint p = DevicePos(event);
  view_->MouseMove(p.x(), p.y());
}

void TMapView::mouseReleaseEvent(QMouseEvent* event) {
  if (view_ == nullptr) return QOpenGLWidget::mouseReleaseEvent(event);
  const QPoint p = DevicePos(event);
  // Handlers of the release may free this widget (a selection that closes
  // the window): the view is asked last.
  view_->MouseUp(ToolButton(event->button()), p.x(), p.y());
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
  band_.reset();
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
  band_.reset();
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
  const auto started = std::chrono::steady_clock::now();
  // The time the drawing takes, finished, paces the redraws of a running fit.
  struct TTimeDrawing {
    std::chrono::steady_clock::time_point started;
    double& seconds;
    ~TTimeDrawing() {
      glFinish();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
  } timing{started, lastDrawSeconds_};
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
  if (band_) DrawBand(ratio);
}

QByteArray TMapView::FramePicture(const char* format) {
  // The frame is drawn again into the widget's buffer and read back whole,
  // whatever the view's size.
  const QImage frame = grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  if (frame.isNull() || frame.width() < 1 || frame.height() < 1)
    throw TessavoError("The map view has no picture to save (is it shown?)");
  // A JPEG keeps the markers' colours (see jpegpicture.h).
  if (qstrcmp(format, "JPG") == 0) return JpegPicture(frame);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!frame.save(&buffer, format))
    throw TessavoError(std::string("Cannot make a ") + format + " picture of the map view");
  return bytes;
}

void TMapView::SaveBMP(const QString& fileName) {
  const QByteArray bytes = FramePicture("BMP");
  WriteFileAtomic(fileName.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TMapView::DrawBand(qreal ratio) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  const QRect r = band_->normalized();
  painter.drawRect(QRectF(r.left() / ratio, r.top() / ratio, r.width() / ratio, r.height() / ratio));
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
