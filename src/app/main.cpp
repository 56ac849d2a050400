#include <QApplication>

#include "tools/appforms.h"
#include "workspace/frmMainWnd.h"
#include "workspace/icons.h"

int main(int argc, char* argv[]) {
  tessavo::SetDefaultGLFormat();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessavo");
  QApplication::setWindowIcon(tessavo::ProgramIcon());
  // QApplication adopts the user's locale; numbers always use ".".
  tessavo::UseDotDecimalSeparator();
  // The main window first, then every other window; the main window owns them.
  auto* mainWindow = new tessavo::TfrmMainWnd;
  tessavo::CreateAppForms(mainWindow);
  mainWindow->show();
  const int code = app.exec();
  delete mainWindow;
  return code;
}
