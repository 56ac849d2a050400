// Where a window that the program creates at start-up first appears.
#pragma once

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <QWidget>
#include <algorithm>

namespace tessavo {

// The status line (global coordinates) of the main window that owns the
// window, while it is on the screen; empty otherwise.
inline QRect OwnersStatusLine(const QWidget* window) {
  const QWidget* owner = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
  if (owner == nullptr || !owner->isVisible() || owner->isMinimized()) return {};
  const auto* bar = owner->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (bar == nullptr || !bar->isVisible()) return {};
  return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}

// Centres the window on the screen at its first showing (placed records
// that it happened), so later showings keep where the user moved it. The
// window, with the window manager's frame, leaves the status line of the
// main window that owns it in sight, so that the messages there can be
// read: it is moved up (or below the line when only there is room enough),
// and made lower when even the top of the screen leaves no room for it.
inline void CentreOnFirstShow(QWidget* window, bool& placed) {
  if (placed) return;
  placed = true;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame is known once a window has been on the screen: the window's
  // own, else its owner's (the same window manager draws both), else a
  // title bar is taken for granted. Until its own frame is known, a window
  // may come up to the frame's height higher than asked (its inside put
  // where its frame was meant to go).
  QMargins frame;
  if (const QWindow* own = window->windowHandle(); own != nullptr && own->isVisible()) frame = own->frameMargins();
  const bool ownFrame = !frame.isNull();
  const QWidget* owner = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
  if (frame.isNull() && owner != nullptr && owner->windowHandle() != nullptr)
    frame = owner->windowHandle()->frameMargins();
  if (frame.isNull()) {
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    frame = QMargins(4, title + 4, 4, 4);
  }
  const int slack = ownFrame ? 0 : frame.top();
  const int outer = window->height() + frame.top() + frame.bottom();
  // y: where the frame's top is asked for; the window lies within
  // y - slack .. y + outer - 1.
  int y = area.center().y() - outer / 2;
  const QRect line = OwnersStatusLine(window);
  const auto covers = [&](int top, int height) { return top - slack <= line.bottom() && top + height - 1 >= line.top(); };
  if (!line.isEmpty() && covers(y, outer)) {
    // A few pixels apart from the line.
    constexpr int kGap = 6;
    const int above = line.top() - kGap - area.top() - slack, below = area.bottom() - line.bottom() - kGap - slack;
    if (outer > above && outer <= below) {
      y = line.bottom() + 1 + kGap + slack;
    } else {
      const int room = above - frame.top() - frame.bottom();
      const int lowest = std::max(window->minimumSizeHint().height(), window->minimumHeight());
      int height = outer;
      if (window->height() > room && room >= lowest) {
        window->resize(window->width(), room);
        height = room + frame.top() + frame.bottom();
      }
      y = std::max(line.top() - kGap - height, area.top() + slack);
    }
  }
  // A top-level window's position is that of its frame.
  window->move(area.center().x() - (window->width() + frame.left() + frame.right()) / 2, y);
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
