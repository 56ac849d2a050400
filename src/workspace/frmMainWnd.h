// The program's main window: a multiple-document window holding the map and
// table windows.
#pragma once

#include <QMainWindow>

class QMdiArea;

namespace tessavo {

class TfrmMainWnd : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmMainWnd(QWidget* parent = nullptr);
  QMdiArea* mdiArea() const { return mdiArea_; }

private:
  QMdiArea* mdiArea_;
};

// Sets the OpenGL surface format the views need; call before QApplication.
void SetDefaultGLFormat();

}  // namespace tessavo
