#include "workspace/frmMainWnd.h"

#include <QMdiArea>
#include <QSurfaceFormat>

namespace tessavo {

TfrmMainWnd::TfrmMainWnd(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  setObjectName("frmMainWnd");
  setWindowTitle("Tessavo");
  mdiArea_->setObjectName("mdiArea");
  setCentralWidget(mdiArea_);
  resize(1024, 720);
}

void SetDefaultGLFormat() {
  QSurfaceFormat fmt;
  fmt.setRenderableType(QSurfaceFormat::OpenGL);
  fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
  fmt.setVersion(2, 1);
  fmt.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(fmt);
}

}  // namespace tessavo
