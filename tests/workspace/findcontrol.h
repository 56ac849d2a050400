// Looking up a window's controls by object name in the GUI tests.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tessavo::testing {

// The control of window w named name (ends the test program when missing).
template <class T>
T* FindControl(QObject& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  if (c == nullptr) qFatal("no control %s", name);
  return c;
}

// The control of window w named name, or nullptr with a warning.
template <class T>
T* FindNamed(QObject& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  if (c == nullptr) qWarning("missing %s", name);
  return c;
}

}  // namespace tessavo::testing
