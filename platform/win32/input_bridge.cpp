// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge that turns the toolkit's input events (mouse, keys, focus, the
// close box) into the platform's messages, with the window system's hit
// testing and WM_SETCURSOR on the way.

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// The window whose WM_SETCURSOR is being answered: SetCursor shapes it.
HWND g_cursorTarget = nullptr;

POINT ClientPointOf(const WindowRecord& record, const QWidget* from, QPointF pos) {
  QPoint p = pos.toPoint();
  if (from != nullptr && record.widget && from != record.widget) {
    p = from->mapTo(record.widget.data(), p);
  }
  int border = BorderWidth(record);
  return POINT{p.x() - border, p.y() - border};
}

WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

LPARAM PackPoint(POINT p) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)),
                    static_cast<WORD>(static_cast<SHORT>(p.y)));
}

UINT VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    default:
      return 0;
  }
}

// The innermost mapped window under a point of the screen, as the window
// system's hit testing finds it (widgets that let the mouse pass are skipped).
HWND WindowUnder(QPoint global) {
  QWidget* w = QApplication::widgetAt(global);
  while (w != nullptr) {
    if (WindowRecord* r = FromWidget(w)) return r->handle;
    w = w->parentWidget();
  }
  return nullptr;
}

LRESULT HitCodeFor(HWND window, QPoint global) {
  return SendMessage(window, WM_NCHITTEST, 0,
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(global.x())),
                                static_cast<WORD>(static_cast<SHORT>(global.y()))));
}

// A child window that answers HTTRANSPARENT lets the message go to its parent.
HWND HitTestTarget(HWND window, QPoint global) {
  HWND target = window;
  while (WindowRecord* r = Find(target)) {
    if ((r->style & WS_CHILD) == 0 || HitCodeFor(target, global) != HTTRANSPARENT) break;
    target = r->parent;
  }
  return target;
}

class EventBridge : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return Mouse(widget, static_cast<QMouseEvent*>(event));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return Key(widget, static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        return Focus(widget, static_cast<QFocusEvent*>(event));
      case QEvent::Close:
        return Close(widget, static_cast<QCloseEvent*>(event));
      default:
        return false;
    }
  }

 private:
  // Qt hands an event that a widget ignores on to its parent (a mouse event
  // as a copy, its position moved into the parent); the platform delivers
  // each input message to one window only. Distinct events can share a time
  // stamp, which counts milliseconds, and even an address, and each of them
  // is a message of its own: an event is known again by what it says and by
  // coming to a parent of the widget that had it last.
  bool AlreadySeen(QWidget* widget, const QInputEvent* event, QPointF where, int detail) {
    bool seen = m_lastWidget != nullptr && m_lastWidget != widget &&
                widget->isAncestorOf(m_lastWidget) && event->type() == m_lastType &&
                event->timestamp() == m_lastTimestamp && where == m_lastWhere &&
                detail == m_lastDetail;
    m_lastWidget = widget;
    m_lastType = event->type();
    m_lastTimestamp = event->timestamp();
    m_lastWhere = where;
    m_lastDetail = detail;
    return seen;
  }

  bool Mouse(QWidget* widget, QMouseEvent* event) {
    WindowRecord* receiver = FromWidget(widget);
    if (receiver == nullptr) return false;
    if (AlreadySeen(widget, event, event->globalPosition(), static_cast<int>(event->button())))
      return true;
    UINT message = 0;
    switch (event->type()) {
      case QEvent::MouseMove:
        message = WM_MOUSEMOVE;
        break;
      case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton)
          message = WM_LBUTTONDOWN;
        else if (event->button() == Qt::RightButton)
          message = WM_RBUTTONDOWN;
        break;
      case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton)
          message = WM_LBUTTONUP;
        else if (event->button() == Qt::RightButton)
          message = WM_RBUTTONUP;
        break;
      case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton) message = WM_LBUTTONDBLCLK;
        break;
      default:
        break;
    }
    if (message == 0) return false;
    QPoint global = event->globalPosition().toPoint();

    // Without a capture the message belongs to the window under the mouse,
    // even where Qt still routes a release to the widget that was pressed.
    HWND target = receiver->handle;
    HWND capture = CaptureWindow();
    bool captured = capture != nullptr && IsWindow(capture);
    if (captured) {
      target = capture;
    } else {
      HWND under = WindowUnder(global);
      if (under != nullptr) target = under;
      target = HitTestTarget(target, global);
    }
    WindowRecord* record = Find(target);
    if (record == nullptr) return true;

    POINT client{0, 0};
    if (record->widget) {
      client = ClientPointOf(*record, record->widget.data(), record->widget->mapFromGlobal(global));
    }
    MSG msg{target,
            message,
            MouseKeyFlags(event->buttons(), event->modifiers()),
            PackPoint(client),
            static_cast<DWORD>(event->timestamp()),
            POINT{global.x(), global.y()}};

    if (!captured) {
      LRESULT hit = HitCodeFor(target, global);
      HWND previous = g_cursorTarget;
      g_cursorTarget = target;
      LRESULT set = SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                                MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
      if (!set && IsWindow(target)) ApplyCursorTo(target, nullptr);
      g_cursorTarget = previous;
      if (!IsWindow(target)) return true;
    }

    if (PreTranslate(&msg)) return true;
    if (!IsWindow(msg.hwnd)) return true;
    bool toDefault = DispatchInput(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    // Qt's own widget carries out the default handling only when the message
    // stayed with the widget Qt gave it to. A Qt control that the message went
    // past still sees the event, so that its own press state stays right.
    if (msg.hwnd != receiver->handle) {
      return receiver->windowClass == nullptr || !receiver->windowClass->qtNative;
    }
    return !toDefault;
  }

  bool Key(QWidget* widget, QKeyEvent* event) {
    WindowRecord* receiver = FromWidget(widget);
    if (receiver == nullptr) return false;
    if (AlreadySeen(widget, event, QPointF(), event->key())) return true;
    UINT vk = VirtualKeyOf(event->key());
    if (vk == 0) return false;
    bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    bool down = event->type() == QEvent::KeyPress;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    LPARAM lParam = 1;  // repeat count
    if (alt) lParam |= (1 << 29);
    if (event->isAutoRepeat()) lParam |= (1 << 30);
    if (!down) lParam |= (1 << 30) | static_cast<LPARAM>(1u << 31);
    MSG msg{receiver->handle,
            message,
            static_cast<WPARAM>(vk),
            lParam,
            static_cast<DWORD>(event->timestamp()),
            POINT{0, 0}};
    if (PreTranslate(&msg)) return true;
    if (!IsWindow(msg.hwnd)) return true;
    bool toDefault = DispatchInput(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return !(toDefault && msg.hwnd == receiver->handle);
  }

  bool Focus(QWidget* widget, QFocusEvent* event) {
    WindowRecord* record = FromWidget(widget);
    if (record == nullptr || record->widget != widget) return false;
    if (event->type() == QEvent::FocusIn) {
      HWND previous = m_focus;
      m_focus = record->handle;
      LastFocus() = record->handle;
      SendMessage(record->handle, WM_SETFOCUS,
                  reinterpret_cast<WPARAM>(IsWindow(previous) ? previous : nullptr), 0);
    } else {
      QWidget* next = QApplication::focusWidget();
      WindowRecord* nextRecord = next != nullptr ? FromWidget(next) : nullptr;
      if (m_focus == record->handle) m_focus = nullptr;
      SendMessage(record->handle, WM_KILLFOCUS,
                  reinterpret_cast<WPARAM>(nextRecord != nullptr ? nextRecord->handle : nullptr),
                  0);
    }
    return false;
  }

  bool Close(QWidget* widget, QCloseEvent* event) {
    WindowRecord* record = FromWidget(widget);
    if (record == nullptr || record->widget != widget || (record->style & WS_CHILD) != 0) {
      return false;
    }
    // The close box asks the window to close; it decides.
    event->ignore();
    SendMessage(record->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }

  QPointer<QWidget> m_lastWidget;
  QEvent::Type m_lastType = QEvent::None;
  quint64 m_lastTimestamp = 0;
  QPointF m_lastWhere;
  int m_lastDetail = 0;
  HWND m_focus = nullptr;
};

EventBridge* g_bridge = nullptr;

}  // namespace

HWND CursorTarget() { return g_cursorTarget; }

bool InstallInputBridge() {
  if (g_bridge != nullptr || QApplication::instance() == nullptr) return false;
  g_bridge = new EventBridge;
  g_bridge->setParent(QApplication::instance());
  QApplication::instance()->installEventFilter(g_bridge);
  return true;
}

void ForgetInputBridge() { g_bridge = nullptr; }

}  // namespace tolvane::win32
