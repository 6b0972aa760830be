// SPDX-License-Identifier: GPL-3.0-or-later
// Messages: sending and posting them, the input and paint messages in
// progress, the program's message filter, and the calls that are a message
// underneath (window texts, a control's notification of its parent).

#include <QApplication>
#include <QTimer>
#include <vector>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Input messages being handled, innermost last; the default procedure marks
// the one it reaches so that the Qt event continues to the widget.
struct InputContext {
  HWND window;
  UINT message;
  bool defaultReached = false;
};
std::vector<InputContext*> g_inputStack;

struct PaintContext {
  HWND window;
  QPainter* painter;
};
std::vector<PaintContext> g_paintStack;

using PreTranslateHook = BOOL (*)(MSG*);
PreTranslateHook g_preTranslate = nullptr;

}  // namespace

bool DispatchInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  InputContext context{window, message};
  g_inputStack.push_back(&context);
  SendMessage(window, message, wParam, lParam);
  g_inputStack.pop_back();
  return context.defaultReached;
}

bool PreTranslate(MSG* msg) { return g_preTranslate != nullptr && g_preTranslate(msg); }

QPainter* CurrentPainter(HWND window) {
  for (auto it = g_paintStack.rbegin(); it != g_paintStack.rend(); ++it) {
    if (it->window == window) return it->painter;
  }
  return nullptr;
}

void PaintThroughProcedure(HWND window, QPainter& painter,
                           const std::function<void(QPainter&)>& defaultPaint) {
  g_paintStack.push_back(PaintContext{window, &painter});
  bool toDefault = DispatchInput(window, WM_PAINT, 0, 0);
  g_paintStack.pop_back();
  if (toDefault && IsWindow(window)) defaultPaint(painter);
}

void MarkDefaultReached(HWND window, UINT message) {
  if (g_inputStack.empty()) return;
  InputContext* top = g_inputStack.back();
  if (top->window == window && top->message == message) top->defaultReached = true;
}

void NotifyParent(HWND control, UINT code) {
  WindowRecord* r = Find(control);
  if (r == nullptr || r->parent == nullptr) return;
  SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(r->id), static_cast<WORD>(code)),
              reinterpret_cast<LPARAM>(control));
}

}  // namespace tolvane::win32

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->proc == nullptr) return 0;
  return r->proc(window, message, wParam, lParam);
}

namespace {

struct Posted {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Messages that came while a platform call waited: they are the program's,
// and the program's call is still in progress.
std::vector<Posted> g_heldPosts;

void Post(const Posted& p) {
  QTimer::singleShot(0, QApplication::instance(), [p]() {
    if (tolvane::win32::IsWaitingForCall())
      g_heldPosts.push_back(p);
    else if (IsWindow(p.window))
      SendMessage(p.window, p.message, p.wParam, p.lParam);
  });
}

}  // namespace

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (QApplication::instance() == nullptr || !IsWindow(window)) return FALSE;
  Post({window, message, wParam, lParam});
  return TRUE;
}

namespace tolvane::win32 {

void DeliverHeldPosts() {
  std::vector<Posted> held = std::move(g_heldPosts);
  g_heldPosts.clear();
  for (const Posted& p : held) Post(p);
}

}  // namespace tolvane::win32

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (proc == nullptr) return DefWindowProc(window, message, wParam, lParam);
  return proc(window, message, wParam, lParam);
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  return static_cast<int>(
      SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
  return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowText(HWND window, LPCSTR text) {
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

MessageFilterProc SetMessageFilter(MessageFilterProc filter) {
  MessageFilterProc old = tolvane::win32::g_preTranslate;
  tolvane::win32::g_preTranslate = filter;
  return old;
}
