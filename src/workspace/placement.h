// Where a window that the program creates at start-up first appears.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tessavo {

// Centres the window on the screen at its first showing (placed records
// that it happened), so later showings keep where the user moved it.
inline void CentreOnFirstShow(QWidget* window, bool& placed) {
  if (placed) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - window->rect().center());
  placed = true;
}

}  // namespace tessavo
