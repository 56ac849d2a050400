#include "workspace/dialogstacking.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

namespace tessavo {

namespace {

bool StaysOnTop(const QWidget* w) {
  if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
  const QWindow* handle = w->windowHandle();
  return handle != nullptr && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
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
    const bool above = raiser != nullptr && raiser != dialog && StaysOnTop(raiser);
    Qt::WindowFlags flags = dialog->windowFlags();
    if (above) {
      flags |= Qt::WindowStaysOnTopHint;
      if (QWindow* r = raiser->windowHandle()) handle->setTransientParent(r);
    }
    if (handle->flags() != flags) handle->setFlags(flags);
    return false;
  }
};

}  // namespace

void KeepDialogsAboveTheirRaisers(QObject* owner) { new TDialogStacking(owner); }

}  // namespace tessavo
