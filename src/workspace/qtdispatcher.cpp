/*
 * Hands tasks to the application object's thread: Invoke runs them there and waits, Post queues
 * them and returns; without an application object both run the task at once.
 */
#include "workspace/qtdispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tessavo {

void TQtDispatcher::Invoke(const std::function<void()>& task) {
  QCoreApplication* app = QCoreApplication::instance();
  // On that thread a blocking queued call would wait for itself, so the task runs directly.
  if (!app || QThread::currentThread() == app->thread()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(app, [&task] { task(); }, Qt::BlockingQueuedConnection);
}

void TQtDispatcher::Post(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    task();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

TQtDispatcher& GuiDispatcher() {
  static TQtDispatcher dispatcher;
  return dispatcher;
}

}  // namespace tessavo
