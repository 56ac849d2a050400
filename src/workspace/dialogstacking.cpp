#include "workspace/dialogstacking.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QWindow>

namespace tessavo {

namespace {

bool StaysOnTop(const QWidget* w) {
  if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
  const QWindow* handle = w->windowHandle();
  return handle != nullptr && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// Whether a window other than `dialog` that stays on top is on the screen
// (a tool window, or a dialog already raised above one).
bool AnotherStaysOnTop(const QWidget* dialog) {
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (const QWidget* w : windows)
    if (w != dialog && w->isVisible() && !w->isMinimized() && StaysOnTop(w)) return true;
  return false;
}

// A dialog the user must answer or read before going on: it waits for its
// answer (exec, a question, a file or colour dialog, a prompt, a modal form
// of the program), or it is a message box.
bool MustBeSeen(const QDialog* dialog) {
  return dialog->isModal() || qobject_cast<const QMessageBox*>(dialog) != nullptr;
}

class TDialogStacking : public QObject {
public:
  explicit TDialogStacking(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }
  ~TDialogStacking() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes before the dialog reaches the screen, while the
    // window that raised it is still the active one.
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow()) return false;
    QWindow* handle = dialog->windowHandle();
    if (handle == nullptr) return false;
    QWidget* raiser = QApplication::activeWindow();
    const bool raisedByOneOnTop = raiser != nullptr && raiser != dialog && StaysOnTop(raiser);
    // A dialog to be answered stays on top while a window that stays on top
    // is shown, whichever window raised it: otherwise it would open in the
    // layer of the ordinary windows, behind the tool windows, and no
    // activation would bring it out.
    const bool above = raisedByOneOnTop || (MustBeSeen(dialog) && AnotherStaysOnTop(dialog));
    Qt::WindowFlags flags = dialog->windowFlags();
    if (above) flags |= Qt::WindowStaysOnTopHint;
    if (raisedByOneOnTop)
      if (QWindow* r = raiser->windowHandle()) handle->setTransientParent(r);
    if (handle->flags() != flags) handle->setFlags(flags);
    return false;
  }
};

}  // namespace

void KeepDialogsAboveTheirRaisers(QObject* owner) { new TDialogStacking(owner); }

}  // namespace tessavo
