#include "workspace/dialogstacking.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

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

// The dialog that waits for its answer while every other window of the
// program is blocked, or nullptr.
QWidget* BlockingDialog() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible() || modal->windowModality() != Qt::ApplicationModal) return nullptr;
  return modal;
}

// Whether `window`, a top-level window of the program, is one that `modal`
// blocks: not the dialog itself, nor a window it opened, nor a popup.
bool BlockedBy(const QWidget* window, const QWidget* modal) {
  if (window == nullptr || modal == nullptr || window == modal || !window->isWindow()) return false;
  const Qt::WindowType type = window->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
  for (const QWidget* p = window->parentWidget(); p != nullptr; p = p->parentWidget())
    if (p == modal) return false;
  return true;
}

class TDialogStacking : public QObject, public QAbstractNativeEventFilter {
public:
  explicit TDialogStacking(QObject* owner) : QObject(owner) {
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
  }
  ~TDialogStacking() override {
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
  }

  // The window manager raises and focuses whatever window the user clicks
  // or picks, also one that a modal dialog blocks; Qt then only hands the
  // keyboard to the dialog, which stays covered. The focus arriving at a
  // blocked window (or a click reaching it) brings the dialog back on top.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t window = XCB_NONE;
    switch (event->response_type & 0x7f) {
      case XCB_FOCUS_IN: {
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        window = focus->event;
        break;
      }
      case XCB_BUTTON_PRESS:
        window = static_cast<const xcb_button_press_event_t*>(message)->event;
        break;
      default:
        return false;
    }
    QWidget* modal = BlockingDialog();
    if (modal == nullptr) return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
      if (w->windowHandle() != nullptr && w->windowHandle()->winId() == window && BlockedBy(w, modal)) {
        BringBack(modal);
        break;
      }
    return false;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        Showing(watched);
        break;
      case QEvent::WindowActivate:
        // A blocked window that is activated all the same hands the
        // activation back.
        if (QWidget* modal = BlockingDialog(); modal != nullptr && BlockedBy(qobject_cast<QWidget*>(watched), modal))
          BringBack(modal);
        break;
      case QEvent::WindowStateChange:
        // A modal dialog is never minimised away from the program (the
        // window manager may take the window it belongs to along).
        if (auto* w = qobject_cast<QWidget*>(watched); w != nullptr && w == BlockingDialog() && w->isMinimized())
          BringBack(w);
        break;
      default:
        break;
    }
    return false;
  }

private:
  // Later, once the window manager is done with what it was doing: the
  // dialog shown normally, on top and active, if it still waits.
  void BringBack(QWidget* modal) {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this, dialog = QPointer<QWidget>(modal)] {
      pending_ = false;
      if (dialog == nullptr || dialog != BlockingDialog()) return;
      if (dialog->isMinimized()) dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
      dialog->raise();
      dialog->activateWindow();
    });
  }

  void Showing(QObject* watched) {
    // The show event comes before the dialog reaches the screen, while the
    // window that raised it is still the active one.
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow()) return;
    QWindow* handle = dialog->windowHandle();
    if (handle == nullptr) return;
    QWidget* raiser = QApplication::activeWindow();
    const bool raisedByOneOnTop = raiser != nullptr && raiser != dialog && StaysOnTop(raiser);
    // A dialog to be answered stays on top while a window that stays on top
    // is shown, whichever window raised it: otherwise it would open in the
    // layer of the ordinary windows, behind the tool windows, and no
    // activation would bring it out.
    const bool above = raisedByOneOnTop || (MustBeSeen(dialog) && AnotherStaysOnTop(dialog));
    Qt::WindowFlags flags = dialog->windowFlags();
    if (above) flags |= Qt::WindowStaysOnTopHint;
    // Nothing offers to minimise a dialog the program waits for.
    if (dialog->isModal()) flags &= ~Qt::WindowMinimizeButtonHint;
    if (raisedByOneOnTop) {
      if (QWindow* r = raiser->windowHandle()) handle->setTransientParent(r);
    } else if (above) {
      // A window manager raises a modal dialog together with the window it
      // belongs to, in that window's layer: a dialog above the tool windows
      // that belonged to a window below them could never be raised over
      // them again. It belongs to the program as a whole instead (a dialog
      // that belongs to a window on top, as a tool window's notice, stays
      // with it).
      const QWindow* belongsTo = handle->transientParent();
      if (belongsTo != nullptr && !belongsTo->flags().testFlag(Qt::WindowStaysOnTopHint))
        handle->setTransientParent(nullptr);
    }
    if (handle->flags() != flags) handle->setFlags(flags);
  }

  bool pending_ = false;
};

}  // namespace

void KeepDialogsAboveTheirRaisers(QObject* owner) { new TDialogStacking(owner); }

}  // namespace tessavo
