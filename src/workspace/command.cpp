#include "workspace/command.h"

#include <QApplication>
#include <QMessageBox>

namespace tessavo {

namespace {
std::function<void(const QString&)>& Handler() {
  static std::function<void(const QString&)> handler;
  return handler;
}
}  // namespace

void SetCommandErrorHandler(std::function<void(const QString&)> handler) {
  Handler() = std::move(handler);
}

bool HasCommandErrorHandler() { return static_cast<bool>(Handler()); }

void ShowErrorBox(const QString& message) {
  QWidget* parent = QApplication::activeWindow();
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tessavo"), message,
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("errorBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void ReportCommandError(const QString& message) {
  try {
    if (Handler())
      Handler()(message);
    else
      ShowErrorBox(message);
  } catch (...) {
    // Reporting must never throw out of the wrapper.
  }
}

}  // namespace tessavo
