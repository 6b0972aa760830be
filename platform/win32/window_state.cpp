// SPDX-License-Identifier: GPL-3.0-or-later
// A window's state as the user sees it: shown, hidden or minimised, enabled
// or not, and asked to paint again.

#include "platform/win32/window_internal.h"

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

// Answers for and changes a window's state through its record and the Qt widget behind it. A
// handle that Find does not know yields FALSE. Visibility and a child's enabled state are read
// from the widget, while a top-level window's enabled state lives in the record. EnableWindow and
// ShowWindow also update the matching style bits, and the paint calls go to the client widget.
BOOL IsWindowVisible(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr && r->widget && r->widget->isVisible() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return FALSE;
  // Qt's isEnabled takes in the ancestors, so a child under a disabled parent widget counts as
  // disabled too.
  if ((r->style & WS_CHILD) == 0) return r->enabled ? TRUE : FALSE;
  return r->widget && r->widget->isEnabled() ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr && r->widget && r->widget->isMinimized() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return FALSE;
  // Read before anything changes: enabling a disabled top-level window returns TRUE, and enabling
  // it again returns FALSE.
  BOOL wasDisabled = IsWindowEnabled(window) ? FALSE : TRUE;
  if ((r->style & WS_CHILD) == 0) {
    // A top-level window stays drawn as it is; a modal window above it takes
    // the input away (Qt's window modality), as on the platform.
    r->enabled = enable != FALSE;
  } else if (r->widget) {
    r->widget->setEnabled(enable != FALSE);
  }
  if (enable)
    r->style &= ~WS_DISABLED;
  else
    r->style |= WS_DISABLED;
  SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL ShowWindow(HWND window, int command) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return FALSE;
  BOOL wasVisible = r->widget->isVisible() ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      r->widget->hide();
      r->style &= ~WS_VISIBLE;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      r->widget->showMinimized();
      r->style |= WS_VISIBLE;
      break;
    case SW_RESTORE:
      r->widget->showNormal();
      r->style |= WS_VISIBLE;
      break;
    default:
      r->widget->show();
      r->style |= WS_VISIBLE;
      break;
  }
  return wasVisible;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL /*erase*/) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return FALSE;
  QWidget* client = tolvane::win32::ClientWidget(*r);
  if (rect == nullptr) {
    client->update();
  } else {
    // When one widget serves as both window and client, client coordinates start inside its
    // border. With a border of 2, a rectangle from 10,10 to 30,20 becomes x 12, y 12, width 20,
    // height 10.
    int border = client == r->widget ? tolvane::win32::BorderWidth(*r) : 0;
    client->update(QRect(rect->left + border, rect->top + border, rect->right - rect->left,
                         rect->bottom - rect->top));
  }
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return FALSE;
  // repaint draws before it returns, whereas update only queues a paint.
  tolvane::win32::ClientWidget(*r)->repaint();
  return TRUE;
}
