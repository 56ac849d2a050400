// The one wrapper every command of the windows runs in. A command that fails
// stops where it failed; its exception never leaves the wrapper. Its message
// goes to the handler installed by the main window at the end of its start-up
// (the status bar); before that, to a message box.
#pragma once

#include <QAbstractItemView>
#include <QGuiApplication>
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
// Shows the message in a non-blocking message box over the active window.
void ShowErrorBox(const QString& message);
// The message box of a failed open or save: the file the user chose and why.
void ShowFileFailure(bool saving, const QString& file, const QString& why);

// Installs what a command that the user started and that succeeded does
// about an earlier failure still shown (the main window clears its status
// bar); an empty function removes it.
void SetCommandSuccessHandler(std::function<void()> handler);
// A mouse click or key press of the user: the next command that succeeds
// without reporting a failure runs the success handler.
void NoteUserInput();

namespace detail {
void BeginCommand() noexcept;
void EndCommand(bool succeeded) noexcept;
}  // namespace detail

// Runs body; returns false when it threw (the message has been reported).
template <class F>
bool RunCommand(F&& body) noexcept {
  detail::BeginCommand();
  bool succeeded = false;
  try {
    std::forward<F>(body)();
    succeeded = true;
  } catch (const std::exception& e) {
    ReportCommandError(QString::fromUtf8(e.what()));
  } catch (...) {
    ReportCommandError(QStringLiteral("Unknown error"));
  }
  detail::EndCommand(succeeded);
  return succeeded;
}

// Runs body, which opens (Saving false) or saves the user's file File; when
// it fails, a message box names the file and says why, and the failure goes
// on to the command's wrapper (the status bar).
template <class F>
void RunFileCommand(bool saving, const QString& file, F&& body) {
  try {
    std::forward<F>(body)();
  } catch (const std::exception& e) {
    ShowFileFailure(saving, file, QString::fromUtf8(e.what()));
    throw;
  }
}

// Runs Handler of Window as a command (RunCommand) whenever Sender emits
// Signal; the connection ends with the window.
template <class W, class S, class Signal>
void BindCommand(W* window, S* sender, Signal signal, void (W::*handler)()) {
  QObject::connect(sender, signal, window, [window, handler] { RunCommand([&] { (window->*handler)(); }); });
}

// Runs Handler of Window as a command whenever the user moves the current
// item of View with the keyboard, so a choice made with the arrow keys
// applies as a click does (the click itself stays bound to the click signal).
template <class W>
void BindKeyboardChoice(W* window, QAbstractItemView* view, void (W::*handler)()) {
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, window,
                   [window, view, handler, running = false](const QModelIndex& current) mutable {
                     // A refill of the list (its signals held back) or of the
                     // handler itself is no choice of the user.
                     if (running || view->signalsBlocked()) return;
                     if (!current.isValid() || !view->hasFocus()) return;
                     if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
                     running = true;
                     RunCommand([&] { (window->*handler)(); });
                     running = false;
                   });
}

}  // namespace tessavo
