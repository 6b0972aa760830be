// SPDX-License-Identifier: GPL-3.0-or-later
// The tooltip control ("tooltips_class32").

#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <cstring>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// A tool is known by its window and id together; TTM_DELTOOLA and the queries match on both.
struct Tool {
  HWND window = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::string text;
  UINT flags = 0;
};

// pending and showing are indexes into tools, with -1 for none, so they must be reset before tools
// are removed. where is the last pointer position over a tool, in screen coordinates.
struct ToolTipData {
  std::vector<Tool> tools;
  bool active = true;
  std::unique_ptr<QTimer> timer;
  int pending = -1;  // the tool the mouse rests on
  int showing = -1;  // the tool whose tip is up
  QPoint where;
};

constexpr int kInitialDelayMs = 500;

ToolTipData& DataOf(WindowRecord& record) {
  if (!record.classData) record.classData = std::make_shared<ToolTipData>();
  return *static_cast<ToolTipData*>(record.classData.get());
}

// The first match in the order of adding wins where tools overlap. PtInRect() leaves out the right
// and bottom edges: in a rectangle from 0 to 10, x = 9 hits and x = 10 does not.
int ToolAt(ToolTipData& data, HWND window, POINT point) {
  for (std::size_t i = 0; i < data.tools.size(); ++i) {
    const Tool& tool = data.tools[i];
    if (tool.window != window) continue;
    RECT rect = tool.rect;
    if ((tool.flags & TTF_IDISHWND) != 0) GetClientRect(window, &rect);
    if (PtInRect(&rect, point)) return static_cast<int>(i);
  }
  return -1;
}

void Hide(ToolTipData& data) {
  if (data.timer) data.timer->stop();
  data.pending = -1;
  // QToolTip has one tip for the whole application, so it is hidden only if this control put it
  // up.
  if (data.showing >= 0) QToolTip::hideText();
  data.showing = -1;
}

// Runs when the delay is over. The control, the tool's index and the tool's window are all checked
// again, since any of them may have gone since the timer was started.
void ShowPending(HWND tooltip) {
  WindowRecord* r = Find(tooltip);
  if (r == nullptr) return;
  ToolTipData& data = DataOf(*r);
  if (data.pending < 0 || data.pending >= static_cast<int>(data.tools.size())) return;
  const Tool& tool = data.tools[static_cast<std::size_t>(data.pending)];
  WindowRecord* owner = Find(tool.window);
  if (owner == nullptr || !owner->widget) return;
  data.showing = data.pending;
  // The tip goes 20 pixels below the latest pointer position, which Relay() keeps up to date
  // during the wait.
  QToolTip::showText(data.where + QPoint(0, 20), QString::fromUtf8(tool.text.c_str()),
                     owner->widget.data());
}

void Relay(HWND tooltip, ToolTipData& data, const MSG& msg) {
  if (!data.active) return;
  switch (msg.message) {
    case WM_MOUSEMOVE: {
      // The macros keep the sign, so positions left of or above the window come out negative.
      POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      int tool = ToolAt(data, msg.hwnd, point);
      if (tool < 0) {
        Hide(data);
        return;
      }
      data.where = QPoint(msg.pt.x, msg.pt.y);
      if (tool == data.showing) return;
      // The delay starts when the pointer enters a tool, and moves within it do not restart it:
      // entering at 0 ms and moving at 300 ms still brings the tip at about 500 ms. Once the tip
      // is up, moves over its tool return above.
      if (tool != data.pending) {
        data.pending = tool;
        // One timer is made at first need and reused. It belongs to the data and captures only the
        // handle, which ShowPending() looks up again.
        if (!data.timer) {
          data.timer = std::make_unique<QTimer>();
          data.timer->setSingleShot(true);
          QObject::connect(data.timer.get(), &QTimer::timeout,
                           [tooltip]() { ShowPending(tooltip); });
        }
        data.timer->start(kInitialDelayMs);
      }
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      // A click also clears pending, so the next move over the same tool begins a new delay.
      Hide(data);
      return;
    default:
      return;
  }
}

LRESULT ToolTipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  ToolTipData& data = DataOf(*r);
  switch (message) {
    case TTM_ADDTOOLA: {
      auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
      // A tool needs a window. Duplicates are not looked for: the same window and id added twice
      // make two entries, of which queries find the first and TTM_DELTOOLA removes both.
      if (info == nullptr || info->hwnd == nullptr) return FALSE;
      Tool tool;
      tool.window = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      tool.flags = info->uFlags;
      // The text is the tooltip's own copy.
      tool.text = info->lpszText != nullptr ? info->lpszText : "";
      data.tools.push_back(tool);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
      if (info == nullptr) return 0;
      // Must come before the erase, which shifts the later tools down: with showing at 2, removing
      // tool 0 would leave the index on a different tool.
      Hide(data);
      std::erase_if(data.tools,
                    [&](const Tool& t) { return t.window == info->hwnd && t.id == info->uId; });
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(data.tools.size());
    // Both messages share the search and the text copy; only TTM_GETTOOLINFOA also fills in the
    // rectangle and flags. No match returns FALSE and leaves the caller's structure as it was.
    case TTM_GETTOOLINFOA:
    case TTM_GETTEXTA: {
      auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
      if (info == nullptr) return FALSE;
      for (const Tool& tool : data.tools) {
        if (tool.window != info->hwnd || tool.id != info->uId) continue;
        if (message == TTM_GETTOOLINFOA) {
          info->rect = tool.rect;
          info->uFlags = tool.flags;
        }
        // A null buffer means that no text is copied; the call still succeeds.
        if (info->lpszText != nullptr) {
          // The caller's buffer holds at least 80 characters unless it says
          // otherwise in wParam.
          std::size_t room = wParam != 0 ? static_cast<std::size_t>(wParam) : 80;
          // One place is kept for the closing zero: with room for 80, at most 79 bytes are copied,
          // and with wParam 1 the result is an empty string.
          std::size_t n = std::min(tool.text.size(), room - 1);
          std::memcpy(info->lpszText, tool.text.data(), n);
          info->lpszText[n] = '\0';
        }
        return TRUE;
      }
      return FALSE;
    }
    case TTM_RELAYEVENT: {
      auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg != nullptr) Relay(window, data, *msg);
      return 0;
    }
    // Switching off takes down the tip and stops the delay. Switching on shows nothing by itself;
    // the next relayed mouse move starts the wait.
    case TTM_ACTIVATE:
      data.active = wParam != 0;
      if (!data.active) Hide(data);
      return 0;
    case TTM_POP:
      Hide(data);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterToolTipClass() {
  WindowClass tipClass;
  tipClass.name = "tooltips_class32";
  tipClass.proc = ToolTipProc;
  tipClass.create = [](WindowRecord& record, QWidget*) -> QWidget* {
    // The tip itself is the window system's tooltip; this window only keeps
    // the tools and never shows.
    auto* widget = new PlatformWidget(record.handle, nullptr, Qt::ToolTip);
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    return widget;
  };
  // The tip belongs to the application, not to this widget, so it is taken down here together with
  // any running delay.
  tipClass.destroy = [](WindowRecord& record) { Hide(DataOf(record)); };
  RegisterWindowClass(std::move(tipClass));
}

}  // namespace tolvane::win32
