// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus and the mouse capture.

#include <QApplication>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {

// Moves the keyboard focus and the mouse capture between windows, on top of the toolkit's own
// focus and mouse grab. One handle is remembered for each and looked up again at use, because the
// window may be gone by then. The toolkit's focus decides first, and the remembered one only fills
// in when it gives no window. A window that loses the capture is told by message, after the stored
// handle has been cleared.
HWND& CaptureWindow() {
  static HWND capture = nullptr;
  return capture;
}

HWND& LastFocus() {
  static HWND last = nullptr;
  return last;
}

}  // namespace tolvane::win32

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

HWND SetFocus(HWND window) {
  // Read before anything changes; it is also the answer when the window cannot take the focus.
  HWND previous = GetFocus();
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return previous;
  QWidget* w = r->widget.data();
  if (w->window()->isVisible() && !w->window()->isActiveWindow()) {
    w->window()->activateWindow();
  }
  w->setFocus(Qt::OtherFocusReason);
  tolvane::win32::LastFocus() = window;
  return previous;
}

HWND GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) {
    if (QWidget* active = QApplication::activeWindow()) focus = active->focusWidget();
  }
  while (focus != nullptr) {
    // The focused widget may be an inner part of a control, so the search climbs to the nearest
    // parent that has a window record.
    if (WindowRecord* r = tolvane::win32::FromWidget(focus)) return r->handle;
    focus = focus->parentWidget();
  }
  // The keyboard focus belongs to the program, not to the window system's
  // choice of active window: while no window of ours is active yet, it is
  // the control that was given it last.
  HWND last = tolvane::win32::LastFocus();
  WindowRecord* r = Find(last);
  if (r != nullptr && r->widget && r->widget->isVisible()) return last;
  return nullptr;
}

HWND SetCapture(HWND window) {
  HWND& capture = tolvane::win32::CaptureWindow();
  HWND previous = capture;
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return previous;
  if (previous != nullptr && previous != window) {
    WindowRecord* old = Find(previous);
    if (old != nullptr && old->widget) old->widget->releaseMouse();
    // Cleared before the message goes out, so a handler that calls ReleaseCapture finds nothing to
    // release.
    capture = nullptr;
    if (old != nullptr)
      SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  }
  capture = window;
  r->widget->grabMouse();
  return previous;
}

BOOL ReleaseCapture() {
  HWND& capture = tolvane::win32::CaptureWindow();
  if (capture == nullptr) return TRUE;
  HWND previous = capture;
  // Cleared first, so a handler of the message below that releases again returns at once.
  capture = nullptr;
  WindowRecord* r = Find(previous);
  if (r != nullptr && r->widget) r->widget->releaseMouse();
  if (r != nullptr) SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  HWND capture = tolvane::win32::CaptureWindow();
  return IsWindow(capture) ? capture : nullptr;
}
