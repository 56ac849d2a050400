// The one wrapper every command of the windows runs in. A command that fails
// stops where it failed; its exception never leaves the wrapper. Its message
// goes to the handler installed by the main window at the end of its start-up
// (the status bar); before that, to a message box.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace tessavo {

// Installs the handler of command failures (an empty function removes it).
void SetCommandErrorHandler(std::function<void(const QString&)> handler);
bool HasCommandErrorHandler();
// Hands the message to the installed handler, or shows it in a message box
// that does not block the caller when no handler is installed.
void ReportCommandError(const QString& message);
// Shows the message in a non-blocking message box over the main window.
void ShowErrorBox(const QString& message);

// Runs body; returns false when it threw (the message has been reported).
template <class F>
bool RunCommand(F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (const std::exception& e) {
    ReportCommandError(QString::fromUtf8(e.what()));
  } catch (...) {
    ReportCommandError(QStringLiteral("Unknown error"));
  }
  return false;
}

// Runs Handler of Window as a command (RunCommand) whenever Sender emits
// Signal; the connection ends with the window.
template <class W, class S, class Signal>
void BindCommand(W* window, S* sender, Signal signal, void (W::*handler)()) {
  QObject::connect(sender, signal, window, [window, handler] { RunCommand([&] { (window->*handler)(); }); });
}

}  // namespace tessavo
