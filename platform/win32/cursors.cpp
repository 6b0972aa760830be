// SPDX-License-Identifier: GPL-3.0-or-later
// Cursors: the system's cursors, the cursor of the window under the mouse,
// the wait cursor, and where the mouse is.

#include <QApplication>
#include <QCursor>

#include "platform/win32/kernel.h"
#include "platform/win32/observer.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Turns cursor handles into Qt cursors and applies them to widgets. System cursors are made on
// first request, one for each shape, and kept in the stock, so loading one again returns the same
// handle. SetCursor records the handle and applies it to the target window or, without one, to the
// window with the capture. The wait cursor works apart from this, as a counted override for the
// whole application.
HICON SystemCursor(Qt::CursorShape shape) {
  auto& cursors = Stock().cursors;
  auto it = cursors.find(shape);
  if (it != cursors.end()) return it->second;
  auto* cursor = new HICON__;
  cursor->cursor = true;
  cursor->hasShape = true;
  cursor->shape = shape;
  cursor->shared = true;
  cursors[shape] = cursor;
  return cursor;
}

}  // namespace

void ApplyCursorTo(HWND window, HCURSOR cursor) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return;
  QWidget* target = ClientWidget(*r);
  // A null cursor takes away the widget's own one, after which Qt shows its parent's.
  if (cursor == nullptr) {
    target->unsetCursor();
    if (target != r->widget) r->widget->unsetCursor();
    return;
  }
  QCursor qcursor = cursor->hasShape ? QCursor(cursor->shape) : QCursor(cursor->pixmap, 0, 0);
  target->setCursor(qcursor);
  // The client area can be a widget of its own, so the outer one needs the cursor as well.
  if (target != r->widget) r->widget->setCursor(qcursor);
}

}  // namespace tolvane::win32

using tolvane::win32::SystemCursor;

namespace {
int g_waitCount = 0;
HCURSOR g_currentCursor = nullptr;
}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_currentCursor;
  g_currentCursor = cursor;
  HWND target = tolvane::win32::CursorTarget();
  if (target == nullptr) target = GetCapture();
  if (target != nullptr) tolvane::win32::ApplyCursorTo(target, cursor);
  return old;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance == nullptr) {
    if (name == IDC_ARROW) return SystemCursor(Qt::ArrowCursor);
    if (name == IDC_IBEAM) return SystemCursor(Qt::IBeamCursor);
    if (name == IDC_WAIT) return SystemCursor(Qt::WaitCursor);
    if (name == IDC_HAND) return SystemCursor(Qt::PointingHandCursor);
    SetLastError(1814);  // the resource name is not in the module
    return nullptr;
  }
  // Neither the program nor the platform's modules carry cursor resources.
  SetLastError(1814);
  return nullptr;
}

// Each start pushes one Qt override and each end pops one, so nested waits must be paired. A
// change of 0 only reports the count to the observer.
void DoWaitCursor(int change) {
  if (change > 0) {
    ++g_waitCount;
    if (QApplication::instance() != nullptr) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (change < 0) {
    // An end without a start stops here, so the count stays at 0 or above and the observer is not
    // called.
    if (g_waitCount == 0) return;
    --g_waitCount;
    if (QApplication::instance() != nullptr) QApplication::restoreOverrideCursor();
  }
  if (auto* observer = tolvane::platform::GetObserver()) observer->OnWaitCursor(g_waitCount);
}

int GetWaitCursorCount() { return g_waitCount; }

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  QPoint p = QCursor::pos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}
