// Where a window that the program creates at start-up first appears.
#pragma once

#include <QBoxLayout>
#include <QFontMetrics>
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

// Makes a top-level window at least wide enough for its whole caption
// beside the window manager's icon and buttons.
inline void WideEnoughForCaption(QWidget* window) {
  QFont caption = window->font();
  caption.setBold(true);
  // Not below what the window's layout needs: an explicit minimum takes
  // the layout's place.
  const int need = std::max(QFontMetrics(caption).horizontalAdvance(window->windowTitle()) + 160,
                            window->minimumSizeHint().width());
  // A layout that fixes the window's size keeps it at its own needs.
  if (auto* box = qobject_cast<QBoxLayout*>(window->layout());
      box != nullptr && box->sizeConstraint() == QLayout::SetFixedSize) {
    if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)
      box->addStrut(need - box->contentsMargins().left() - box->contentsMargins().right());
    return;
  }
  window->setMaximumWidth(std::max(window->maximumWidth(), need));
  window->setMinimumWidth(std::max(window->minimumWidth(), need));
  if (window->width() < need) window->resize(need, window->height());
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
