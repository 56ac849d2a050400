// Where a window that the program creates at start-up first appears.
#pragma once

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace tessavo {

// Centres the window on the screen at its first showing (placed records
// that it happened), so later showings keep where the user moved it.
inline void CentreOnFirstShow(QWidget* window, bool& placed) {
  if (placed) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - window->rect().center());
  placed = true;
}

// Shrinks a child window of a multiple-document area to the area's visible
// part when it is larger and moves it so that it lies wholly inside.
inline void KeepInsideArea(QMdiSubWindow* frame) {
  const QMdiArea* area = frame != nullptr ? frame->mdiArea() : nullptr;
  if (area == nullptr) return;
  const QSize room = area->viewport()->size();
  if (room.isEmpty()) return;
  const QSize size = frame->size().boundedTo(room);
  if (size != frame->size()) frame->resize(size);
  const int x = std::clamp(frame->x(), 0, room.width() - size.width());
  const int y = std::clamp(frame->y(), 0, room.height() - size.height());
  if (x != frame->x() || y != frame->y()) frame->move(x, y);
}

}  // namespace tessavo
