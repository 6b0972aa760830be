// SPDX-License-Identifier: GPL-3.0-or-later
// Where windows are: client and window rectangles, moving, mapping points
// between a window and the screen, and the system's metrics.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <algorithm>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {

// For a scroll area the contents live in the viewport, so that is returned instead of the outer
// widget. The cast passes null through, so a record whose widget has been destroyed yields
// nullptr.
QWidget* ClientWidget(const WindowRecord& record) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(record.widget.data())) {
    return area->viewport();
  }
  return record.widget.data();
}

// The widths add up: a child with WS_BORDER and WS_EX_CLIENTEDGE gets 1 + 2 = 3 pixels per side.
// Windows without WS_CHILD get 0 whatever their other styles.
int BorderWidth(const WindowRecord& record) {
  if ((record.style & WS_CHILD) == 0) return 0;
  int border = 0;
  if ((record.style & WS_BORDER) != 0) border += 1;
  if ((record.exStyle & WS_EX_CLIENTEDGE) != 0) border += 2;
  if ((record.exStyle & WS_EX_STATICEDGE) != 0) border += 1;
  if ((record.exStyle & WS_EX_DLGMODALFRAME) != 0) border += 2;
  return border;
}

}  // namespace tolvane::win32

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

BOOL GetClientRect(HWND window, LPRECT rect) {
  WindowRecord* r = Find(window);
  if (r == nullptr || rect == nullptr || !r->widget) return FALSE;
  int border = tolvane::win32::BorderWidth(*r);
  // The widget's size includes the border, which is taken off both sides: 100 x 20 with a border
  // of 3 gives 94 x 14. A widget smaller than its borders gives an empty rectangle, not a negative
  // one.
  QSize size = r->widget->size();
  *rect =
      RECT{0, 0, std::max(0, size.width() - 2 * border), std::max(0, size.height() - 2 * border)};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  WindowRecord* r = Find(window);
  if (r == nullptr || rect == nullptr || !r->widget) return FALSE;
  QWidget* w = r->widget.data();
  if (w->isWindow()) {
    // The right and bottom edges of a RECT are exclusive, while QRect::right() is left + width -
    // 1, so the edges are computed from the size.
    QRect frame = w->frameGeometry();
    *rect =
        RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    return TRUE;
  }
  QPoint origin = w->mapToGlobal(QPoint(0, 0));
  *rect = RECT{origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height()};
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  WindowRecord* r = Find(window);
  if (r == nullptr || point == nullptr || !r->widget) return FALSE;
  QPoint p = r->widget->mapFromGlobal(QPoint(point->x, point->y));
  // Client coordinates start inside the border, so it is subtracted here and added in
  // ClientToScreen; the two must stay inverses.
  int border = tolvane::win32::BorderWidth(*r);
  point->x = p.x() - border;
  point->y = p.y() - border;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  WindowRecord* r = Find(window);
  if (r == nullptr || point == nullptr || !r->widget) return FALSE;
  int border = tolvane::win32::BorderWidth(*r);
  QPoint p = r->widget->mapToGlobal(QPoint(point->x + border, point->y + border));
  point->x = p.x();
  point->y = p.y();
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return FALSE;
  QWidget* w = r->widget.data();
  if (w->isWindow()) {
    // x, y place the outer frame; Qt places the client area.
    QRect frame = w->frameGeometry();
    QRect inner = w->geometry();
    // With the frame at (100, 100) and the client area at (108, 130), dx is 8 and dy is 30, so a
    // move to (0, 0) puts the client area at (8, 30).
    int dx = inner.left() - frame.left();
    int dy = inner.top() - frame.top();
    int dw = frame.width() - inner.width();
    int dh = frame.height() - inner.height();
    w->setGeometry(x + dx, y + dy, std::max(0, width - dw), std::max(0, height - dh));
  } else {
    // A child's position counts from the parent's client area, but Qt counts from the parent
    // widget's corner, so the parent's border is added.
    int offset = 0;
    if (WindowRecord* parent = Find(r->parent)) offset = tolvane::win32::BorderWidth(*parent);
    w->setGeometry(x + offset, y + offset, std::max(0, width), std::max(0, height));
  }
  // update() only queues a paint; nothing is drawn before this returns.
  if (repaint) w->update();
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      QScreen* screen = QApplication::primaryScreen();
      // Without a screen, a size of 800 x 600 is reported.
      if (screen == nullptr) return index == SM_CXSCREEN ? 800 : 600;
      QRect g = screen->geometry();
      return index == SM_CXSCREEN ? g.width() : g.height();
    }
    default:
      return 0;
  }
}
