#include <QApplication>
#include <clocale>

#include "workspace/frmMainWnd.h"

int main(int argc, char* argv[]) {
  tessavo::SetDefaultGLFormat();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessavo");
  // Numbers in files always use "." whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  tessavo::TfrmMainWnd w;
  w.show();
  return app.exec();
}
