#include "workspace/command.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>

namespace tessavo {

namespace {
std::function<void(const QString&)>& Handler() {
  static std::function<void(const QString&)> handler;
  return handler;
}
std::function<void()>& SuccessHandler() {
  static std::function<void()> handler;
  return handler;
}

// Commands run inside commands; only the outermost one counts.
int Depth = 0;
// A failure was reported since the outermost command began.
bool FailedInside = false;
// User input since the last command that answered it.
bool UserInput = false;

}  // namespace

namespace detail {

void BeginCommand() noexcept {
  if (Depth++ == 0) FailedInside = false;
}

void EndCommand(bool succeeded) noexcept {
  if (--Depth > 0) return;
  Depth = 0;
  if (!UserInput) return;
  UserInput = false;
  if (!succeeded || FailedInside || !SuccessHandler()) return;
  try {
    SuccessHandler()();
  } catch (...) {
  }
}

}  // namespace detail

void SetCommandSuccessHandler(std::function<void()> handler) { SuccessHandler() = std::move(handler); }

void NoteUserInput() { UserInput = true; }

void ShowFileFailure(bool saving, const QString& file, const QString& why) {
  const QString what = saving ? QStringLiteral("The file %1 was not saved.") : QStringLiteral("The file %1 was not opened.");
  // Over the window that ran the command, else over the main window.
  QWidget* parent = QApplication::activeWindow();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (parent == nullptr && qobject_cast<QMainWindow*>(w) != nullptr) parent = w;
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tessavo"),
                              what.arg(QDir::toNativeSeparators(file)) + QStringLiteral("\n\n") + why,
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("fileFailureBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The command has ended and the program goes on: the box only tells.
  box->setWindowModality(Qt::NonModal);
  box->show();
}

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
  FailedInside = true;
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
