// The window table, message sending, the default window procedure, and the
// bridge that turns Qt's input events into the platform's messages.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/win32/kernel.h"
#include "platform/win32/observer.h"
#include "platform/win32/startup.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// The shared state behind the window calls. windows owns the records, keyed by the handle's
// numeric value; byWidget leads from a Qt widget to a handle, and several widgets may lead to the
// same one; classes is keyed by lower-case name. Handles are plain numbers and not addresses of
// records, so a handle left over from a destroyed window is simply not found.
struct Registry {
  std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows;
  QHash<const QWidget*, HWND> byWidget;
  std::uintptr_t next = 0x10010;
  std::map<std::string, WindowClass> classes;
  HWND capture = nullptr;
};

// Built on first use, so it is ready even when something asks for it before main starts.
Registry& Reg() {
  static Registry registry;
  return registry;
}

// The cast to unsigned char is needed because tolower is undefined for the negative values that a
// plain char can hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Input messages being handled, innermost last; the default procedure marks
// the one it reaches so that the Qt event continues to the widget.
struct InputContext {
  HWND window;
  UINT message;
  bool defaultReached = false;
};
// Holds addresses of locals of DispatchInput, each valid just until that call pops it.
std::vector<InputContext*> g_inputStack;

// A paint in progress. The painter is borrowed from the caller of PaintThroughProcedure.
struct PaintContext {
  HWND window;
  QPainter* painter;
};
// A stack because one window's painting can run inside another's; CurrentPainter searches it from
// the innermost.
std::vector<PaintContext> g_paintStack;

// The window whose WM_SETCURSOR is being answered: SetCursor shapes it.
HWND g_cursorTarget = nullptr;

using PreTranslateHook = BOOL (*)(MSG*);
// The program's message filter, or nullptr when there is none.
PreTranslateHook g_preTranslate = nullptr;

// Sends an input message and reports whether the default procedure was reached. The message's own
// result cannot tell this, since a handler may return 0 just as the default does. The stack keeps
// apart messages that a handler sends while it is still at work.
bool DispatchInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  InputContext context{window, message};
  g_inputStack.push_back(&context);
  SendMessage(window, message, wParam, lParam);
  g_inputStack.pop_back();
  return context.defaultReached;
}

// Gives client coordinates, which begin inside the border: with a border of 2 the widget point 10,
// 7 becomes 8, 5, and a point on the border comes out negative. A position inside an inner widget
// is first moved into the record's widget, which must be an ancestor of it.
POINT ClientPointOf(const WindowRecord& record, const QWidget* from, QPointF pos) {
  QPoint p = pos.toPoint();
  if (from != nullptr && record.widget && from != record.widget) {
    p = from->mapTo(record.widget.data(), p);
  }
  int border = BorderWidth(record);
  return POINT{p.x() - border, p.y() - border};
}

// buttons is the state after the event, so a left release no longer carries MK_LBUTTON unless
// another source still holds it.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Passing through SHORT keeps negative coordinates, which occur while the mouse is captured: -3, 5
// packs to 0x0005FFFD.
LPARAM PackPoint(POINT p) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)),
                    static_cast<WORD>(static_cast<SHORT>(p.y)));
}

// Letters and digits use their ASCII codes, so C gives 0x43 with or without Shift. 0 means that
// the key has no counterpart here, and the caller then leaves the event to Qt.
UINT VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return 0;
  }
}

// Climbs until a window without WS_CHILD or without a parent. If a handle on the way has no
// record, the window asked about is returned unchanged.
HWND TopLevelOf(HWND window) {
  HWND current = window;
  while (WindowRecord* r = Find(current)) {
    if ((r->style & WS_CHILD) == 0 || r->parent == nullptr) return current;
    current = r->parent;
  }
  return window;
}

// The innermost mapped window under a point of the screen, as the window
// system's hit testing finds it (widgets that let the mouse pass are skipped).
HWND WindowUnder(QPoint global) {
  QWidget* w = QApplication::widgetAt(global);
  // The widget found may be an inner part that no window is mapped to, so the search climbs to the
  // nearest one that is.
  while (w != nullptr) {
    if (WindowRecord* r = FromWidget(w)) return r->handle;
    w = w->parentWidget();
  }
  return nullptr;
}

// The question is asked in screen coordinates, as WM_NCHITTEST expects, so the point needs no
// conversion when the search moves on to a parent.
LRESULT HitCodeFor(HWND window, QPoint global) {
  return SendMessage(window, WM_NCHITTEST, 0,
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(global.x())),
                                static_cast<WORD>(static_cast<SHORT>(global.y()))));
}

// A child window that answers HTTRANSPARENT lets the message go to its parent.
HWND HitTestTarget(HWND window, QPoint global) {
  HWND target = window;
  // A top-level window ends the climb without being asked, so its answer of HTTRANSPARENT would
  // have no effect here.
  while (WindowRecord* r = Find(target)) {
    if ((r->style & WS_CHILD) == 0 || HitCodeFor(target, global) != HTTRANSPARENT) break;
    target = r->parent;
  }
  return target;
}

// Sets the cursor on both the client widget and the outer widget when they differ, as in a scroll
// area, so that the frame and the content show the same one. A null cursor removes the window's
// own setting, and Qt then shows the inherited one.
void ApplyCursor(HWND window, HCURSOR cursor) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return;
  QWidget* target = ClientWidget(*r);
  if (cursor == nullptr) {
    target->unsetCursor();
    if (target != r->widget) r->widget->unsetCursor();
    return;
  }
  // A cursor without a system shape is drawn from its picture, with the hot spot at the top left
  // corner.
  QCursor qcursor = cursor->hasShape ? QCursor(cursor->shape)
                                     : QCursor(cursor->pixmap, 0, 0);
  target->setCursor(qcursor);
  if (target != r->widget) r->widget->setCursor(qcursor);
}

// Filters the events of the whole application and turns them into messages. Returning true stops
// the event, false lets the Qt widget have it. Mouse and key events go through the message filter
// and the window's procedure first, and the widget normally acts on them only if the procedure
// passed the message to DefWindowProc, which marks it through MarkDefaultReached.
class EventBridge : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    // An application filter also sees events of objects that are not widgets, for which the cast
    // below would be wrong.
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
    // Example: a label ignores a press and Qt offers it to the dialog around it. The dialog is an
    // ancestor of the last widget, and type, time, global position and button agree, so it is the
    // same press. A second press on the label itself has the same widget as before and counts as
    // new.
    bool seen = m_lastWidget != nullptr && m_lastWidget != widget && widget->isAncestorOf(m_lastWidget) &&
                event->type() == m_lastType && event->timestamp() == m_lastTimestamp &&
                where == m_lastWhere && detail == m_lastDetail;
    // Remembered for a repeat as well, so that the event is still recognised when it climbs from
    // the parent to the grandparent.
    m_lastWidget = widget;
    m_lastType = event->type();
    m_lastTimestamp = event->timestamp();
    m_lastWhere = where;
    m_lastDetail = detail;
    return seen;
  }

  // Finds the target window, settles the cursor, offers the message to the filter and then sends
  // it. Each of these steps can run program code that destroys windows, which is why the handle is
  // checked again between them.
  bool Mouse(QWidget* widget, QMouseEvent* event) {
    WindowRecord* receiver = FromWidget(widget);
    if (receiver == nullptr) return false;
    // The global position is compared because the local one changes when Qt moves the event into a
    // parent. The repeat is used up without a message.
    if (AlreadySeen(widget, event, event->globalPosition(), static_cast<int>(event->button()))) return true;
    UINT message = 0;
    switch (event->type()) {
      case QEvent::MouseMove: message = WM_MOUSEMOVE; break;
      case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton) message = WM_LBUTTONDOWN;
        else if (event->button() == Qt::RightButton) message = WM_RBUTTONDOWN;
        break;
      case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton) message = WM_LBUTTONUP;
        else if (event->button() == Qt::RightButton) message = WM_RBUTTONUP;
        break;
      case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton) message = WM_LBUTTONDBLCLK;
        break;
      default: break;
    }
    // Other buttons and a double click of the right one have no message here and stay with Qt.
    if (message == 0) return false;
    QPoint global = event->globalPosition().toPoint();

    // Without a capture the message belongs to the window under the mouse,
    // even where Qt still routes a release to the widget that was pressed.
    HWND target = receiver->handle;
    HWND capture = Reg().capture;
    // A captured mouse skips both hit testing and the cursor question: messages go to the
    // capturing window wherever the pointer is.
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
    // Computed from the global position, because the target may be a different window from the one
    // Qt gave the event to.
    if (record->widget) {
      client = ClientPointOf(*record, record->widget.data(),
                             record->widget->mapFromGlobal(global));
    }
    MSG msg{target, message, MouseKeyFlags(event->buttons(), event->modifiers()),
            PackPoint(client), static_cast<DWORD>(event->timestamp()),
            POINT{global.x(), global.y()}};

    // The cursor is settled before the mouse message itself. g_cursorTarget names the window being
    // asked while handlers run, and the former value is put back afterwards because these
    // questions can nest.
    if (!captured) {
      LRESULT hit = HitCodeFor(target, global);
      HWND previous = g_cursorTarget;
      g_cursorTarget = target;
      LRESULT set = SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                                MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
      // Nobody claimed the cursor, so a shape set earlier is taken off again.
      if (!set && IsWindow(target)) ApplyCursor(target, nullptr);
      g_cursorTarget = previous;
      // The handler may have destroyed the window; the event is then used up, and record must not
      // be touched any more.
      if (!IsWindow(target)) return true;
    }

    // The filter may change msg, so what follows reads from msg and no longer from target.
    if (g_preTranslate != nullptr && g_preTranslate(&msg)) return true;
    if (!IsWindow(msg.hwnd)) return true;
    bool toDefault = DispatchInput(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    // Qt's own widget carries out the default handling only when the message
    // stayed with the widget Qt gave it to. A Qt control that the message went
    // past still sees the event, so that its own press state stays right.
    if (msg.hwnd != receiver->handle) {
      // False, which lets the event through, is returned just for a receiver whose class is marked
      // qtNative.
      return receiver->windowClass == nullptr || !receiver->windowClass->qtNative;
    }
    // The program kept the message to itself when the default procedure was not reached, and the
    // Qt widget must then not act on it as well.
    return !toDefault;
  }

  // Sends key messages to the window of the widget that Qt gave the key to. No WM_CHAR is made
  // here.
  bool Key(QWidget* widget, QKeyEvent* event) {
    WindowRecord* receiver = FromWidget(widget);
    if (receiver == nullptr) return false;
    // Keys have no position, so an empty point is compared and the key code serves as the detail.
    if (AlreadySeen(widget, event, QPointF(), event->key())) return true;
    UINT vk = VirtualKeyOf(event->key());
    if (vk == 0) return false;
    bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    bool down = event->type() == QEvent::KeyPress;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    LPARAM lParam = 1;  // repeat count
    // Bit 29 says that Alt is held.
    if (alt) lParam |= (1 << 29);
    // Bit 30 says that the key was already down, which is how a handler tells a repeat from the
    // first press.
    if (event->isAutoRepeat()) lParam |= (1 << 30);
    // A release sets bit 30 and bit 31, so without Alt lParam is 0xC0000001. The top bit is
    // written as 1u because a signed 1 cannot be shifted that far.
    if (!down) lParam |= (1 << 30) | static_cast<LPARAM>(1u << 31);
    MSG msg{receiver->handle, message, static_cast<WPARAM>(vk), lParam,
            static_cast<DWORD>(event->timestamp()), POINT{0, 0}};
    if (g_preTranslate != nullptr && g_preTranslate(&msg)) return true;
    if (!IsWindow(msg.hwnd)) return true;
    bool toDefault = DispatchInput(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    // Qt's widget acts on the key when the default procedure was reached and the filter did not
    // redirect the message to another window.
    return !(toDefault && msg.hwnd == receiver->handle);
  }

  // Reports focus changes and returns false throughout, since Qt must still do its own focus work.
  // Inner widgets mapped to the same window are passed over, so that moves inside a control do not
  // look like focus changes.
  bool Focus(QWidget* widget, QFocusEvent* event) {
    WindowRecord* record = FromWidget(widget);
    if (record == nullptr || record->widget != widget) return false;
    if (event->type() == QEvent::FocusIn) {
      HWND previous = m_focus;
      // Both notes are updated before WM_SETFOCUS is sent, so a handler that asks for or moves the
      // focus finds the new state.
      m_focus = record->handle;
      LastFocus() = record->handle;
      // The window that had the focus may be gone by now, so its handle is passed on just if it
      // still exists.
      SendMessage(record->handle, WM_SETFOCUS,
                  reinterpret_cast<WPARAM>(IsWindow(previous) ? previous : nullptr), 0);
    } else {
      QWidget* next = QApplication::focusWidget();
      WindowRecord* nextRecord = next != nullptr ? FromWidget(next) : nullptr;
      // Cleared just if this window still holds the note, so that a newer holder is not forgotten.
      if (m_focus == record->handle) m_focus = nullptr;
      SendMessage(record->handle, WM_KILLFOCUS,
                  reinterpret_cast<WPARAM>(nextRecord != nullptr ? nextRecord->handle : nullptr), 0);
    }
    return false;
  }

  // Handles top-level windows and leaves the close events of child windows to Qt.
  bool Close(QWidget* widget, QCloseEvent* event) {
    WindowRecord* record = FromWidget(widget);
    if (record == nullptr || record->widget != widget || (record->style & WS_CHILD) != 0) {
      return false;
    }
    // The close box asks the window to close; it decides.
    event->ignore();
    // Takes the whole route of the platform: by default WM_SYSCOMMAND leads to WM_CLOSE and that
    // to DestroyWindow, so the program can stop the closing at either message. Since the event is
    // ignored, Qt does not hide the window on its own.
    SendMessage(record->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }

  // A QPointer turns null when its widget is deleted, so AlreadySeen never compares with a dead
  // widget.
  QPointer<QWidget> m_lastWidget;
  QEvent::Type m_lastType = QEvent::None;
  quint64 m_lastTimestamp = 0;
  QPointF m_lastWhere;
  int m_lastDetail = 0;
  // The window that has Qt's focus now. It is cleared when the focus leaves, whereas LastFocus
  // keeps its value.
  HWND m_focus = nullptr;
};

// Becomes a child of the application object, which deletes it. Non-null also means that the setup
// has been done.
EventBridge* g_bridge = nullptr;
// Set just when StartWindowSystem made the application itself; one that existed before is not
// deleted by StopWindowSystem.
QApplication* g_ownApplication = nullptr;

void RegisterClassesOnce();

}  // namespace

// ------------------------------------------------------------------ records

WindowRecord* Find(HWND window) {
  // The record is borrowed and ends when its window is destroyed. Sending a message can do that,
  // so look the handle up again afterwards instead of keeping the pointer.
  auto& windows = Reg().windows;
  auto it = windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == windows.end()) return nullptr;
  return it->second.get();
}

// Goes through the handle, so a widget that outlives its window's record gives nullptr.
WindowRecord* FromWidget(const QWidget* widget) {
  auto it = Reg().byWidget.find(widget);
  if (it == Reg().byWidget.end()) return nullptr;
  return Find(it.value());
}

// Qt reports mouse moves without a pressed button just to widgets that track the mouse, and
// WM_MOUSEMOVE and the cursor question depend on those moves.
void MapWidget(QWidget* widget, HWND window) {
  Reg().byWidget.insert(widget, window);
  widget->setMouseTracking(true);
  // The entry must go with the widget, or a later widget at the same address would be taken for
  // this window. The pointer serves as a key here and is not read through.
  QObject::connect(widget, &QObject::destroyed, [widget]() { Reg().byWidget.remove(widget); });
}

// The content of a scroll area is painted on its viewport, an inner widget; for other windows the
// widget itself is the client.
QWidget* ClientWidget(const WindowRecord& record) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(record.widget.data())) {
    return area->viewport();
  }
  return record.widget.data();
}

// The border of a child lies inside its Qt widget and has to be taken off the client area:
// WS_BORDER with WS_EX_CLIENTEDGE gives 1 + 2 = 3 on each side. A top-level window's frame lies
// outside the widget, hence 0.
int BorderWidth(const WindowRecord& record) {
  if ((record.style & WS_CHILD) == 0) return 0;
  int border = 0;
  if ((record.style & WS_BORDER) != 0) border += 1;
  if ((record.exStyle & WS_EX_CLIENTEDGE) != 0) border += 2;
  if ((record.exStyle & WS_EX_STATICEDGE) != 0) border += 1;
  if ((record.exStyle & WS_EX_DLGMODALFRAME) != 0) border += 2;
  return border;
}

// Gives nullptr when the window is not being painted through its procedure at the moment.
QPainter* CurrentPainter(HWND window) {
  for (auto it = g_paintStack.rbegin(); it != g_paintStack.rend(); ++it) {
    if (it->window == window) return it->painter;
  }
  return nullptr;
}

// Lets the procedure paint first, with the painter within reach of CurrentPainter. The default
// painting runs afterwards if WM_PAINT got to the default procedure and the window still exists.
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
  // Both window and message must match the innermost input. A message that a handler passes to the
  // default procedure of another window, or under another number, does not count.
  if (top->window == window && top->message == message) top->defaultReached = true;
}

// The key is made before the move, which empties windowClass. A second class of the same name
// replaces the first, whatever the case of the letters.
void RegisterWindowClass(WindowClass windowClass) {
  std::string key = Lower(windowClass.name);
  Reg().classes[key] = std::move(windowClass);
}

// Registers the built-in classes first, so they are found even before the window system is
// started. The pointer stays valid when more classes are added, because a map does not move its
// entries.
const WindowClass* FindWindowClass(const std::string& name) {
  RegisterClassesOnce();
  auto it = Reg().classes.find(Lower(name));
  return it == Reg().classes.end() ? nullptr : &it->second;
}

// Packs id and code into one wParam: control 5 with code 0 sends 5. The id is cut to 16 bits, so
// -1 arrives as 0xFFFF. Without a parent nothing is sent.
void NotifyParent(HWND control, UINT code) {
  WindowRecord* r = Find(control);
  if (r == nullptr || r->parent == nullptr) return;
  SendMessage(r->parent, WM_COMMAND,
              MAKEWPARAM(static_cast<WORD>(r->id), static_cast<WORD>(code)),
              reinterpret_cast<LPARAM>(control));
}

QColor ToQColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF FromQColor(const QColor& color) {
  return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
             static_cast<BYTE>(color.blue()));
}

// A window without a font of its own is drawn in the stock system font, although WM_GETFONT still
// answers 0 for it.
QFont WindowFont(const WindowRecord& record) {
  if (record.font != nullptr) return record.font->font;
  return StockFont(SYSTEM_FONT)->font;
}

// Asks the program how a control should look, using a temporary device context with no painter. A
// handler changes the colours and the background mode on it, and they are read back once the
// message returns. The context lives on the stack, so a handler must not keep its handle.
ControlColors AskControlColors(HWND control, UINT message, HFONT font) {
  ControlColors colors;
  WindowRecord* r = Find(control);
  HDC__ dc;
  dc.window = control;
  dc.font = font;
  dc.textColor = GetSysColor(COLOR_WINDOWTEXT);
  dc.bkColor = GetSysColor(COLOR_WINDOW);
  dc.bkMode = OPAQUE;
  // The question goes to the parent, as on the platform; a control without one is asked itself.
  HWND target = (r != nullptr && r->parent != nullptr) ? r->parent : control;
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessage(target, message, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(control)));
  colors.text = ToQColor(dc.textColor);
  colors.background = ToQColor(dc.bkColor);
  colors.opaqueText = dc.bkMode == OPAQUE;
  // A null brush or the hollow one gives no fill colour, and colors.brush then keeps its initial
  // value.
  if (brush != nullptr && !brush->null) colors.brush = ToQColor(brush->color);
  return colors;
}

// Does its work once. Called without an application it returns without noting anything, so a later
// call can still do the setup.
void EnsureInitialized() {
  if (g_bridge != nullptr || QApplication::instance() == nullptr) return;
  g_bridge = new EventBridge;
  g_bridge->setParent(QApplication::instance());
  QApplication::instance()->installEventFilter(g_bridge);
  RegisterClassesOnce();
  LoadPlatformFonts();
  // The stock objects hold the toolkit's fonts and pictures: they go while
  // it still runs.
  qAddPostRoutine(FreeStockObjects);
}

// An application that already exists keeps its style; it still gets the event bridge, the classes
// and the fonts.
void StartWindowSystem(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    g_ownApplication = new QApplication(argc, argv);
    // The desktop's style would be the platform's; the program expects the
    // classic grey one.
    QApplication::setStyle("windows");
  }
  EnsureInitialized();
}

void StopWindowSystem() {
  // Top-level windows still open go first, while the application can still
  // tell them.
  std::vector<HWND> tops;
  // The handles are collected first, because destroying a window removes entries from the table
  // being walked.
  for (auto& [id, record] : Reg().windows) {
    if ((record->style & WS_CHILD) == 0) tops.push_back(record->handle);
  }
  for (HWND w : tops) {
    // A window may have gone already, together with its owner earlier in this loop.
    if (IsWindow(w)) DestroyWindow(w);
  }
  g_bridge = nullptr;
  delete g_ownApplication;
  g_ownApplication = nullptr;
}

namespace {
void RegisterClassesOnce() {
  // Set before the registration starts, so a call to FindWindowClass from inside it does not begin
  // again. The classes stay registered when the window system is stopped and started once more.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDialogClass();
  RegisterStaticClass();
  RegisterButtonClass();
  RegisterEditClass();
  RegisterListBoxClass();
  RegisterListViewClass();
  RegisterTreeViewClass();
  RegisterToolTipClass();
}
}  // namespace

void SetPreTranslateHookInternal(BOOL (*hook)(MSG*)) { g_preTranslate = hook; }
BOOL (*GetMessageFilterInternal())(MSG*) { return g_preTranslate; }

HWND CursorTarget() { return g_cursorTarget; }
void ApplyCursorTo(HWND window, HCURSOR cursor) { ApplyCursor(window, cursor); }
// A reference to the registry's own entry: SetCapture and ReleaseCapture change it in place, and
// Mouse reads the same one.
HWND& CaptureWindow() { return Reg().capture; }
// Records borrow their fonts, so a font about to disappear has to be struck from windows and
// dialogs alike. A window that loses its font here falls back to the one WindowFont chooses.
void ForgetFont(HFONT font) {
  for (auto& [id, record] : Reg().windows) {
    if (record->font == font) record->font = nullptr;
    if (record->dialog != nullptr && record->dialog->font == font) record->dialog->font = nullptr;
  }
}

// Survives the loss of Qt's focus, so GetFocus can answer while no window is active. The handle
// may be stale and has to be looked up before use.
HWND& LastFocus() {
  static HWND last = nullptr;
  return last;
}
// This is the live table: a loop over it must not send messages or destroy windows, since both can
// remove entries. DestroyTree collects handles first for this reason.
std::map<std::uintptr_t, std::unique_ptr<WindowRecord>>& AllWindows() { return Reg().windows; }

// Handles count up in steps of 4 from 0x10010, then 0x10014, and are not reused, so an old handle
// does not come to mean a new window.
HWND NewWindowHandle() {
  std::uintptr_t id = Reg().next;
  Reg().next += 4;
  return reinterpret_cast<HWND>(id);
}

// The record must already carry its handle, which is read before the move. From here on the table
// owns it.
void AddRecord(std::unique_ptr<WindowRecord> record) {
  auto id = reinterpret_cast<std::uintptr_t>(record->handle);
  Reg().windows[id] = std::move(record);
}

// Passes ownership to the caller. From then on Find gives nullptr and messages to the handle go
// nowhere, while the record itself can still be read.
std::unique_ptr<WindowRecord> TakeRecord(HWND window) {
  auto& windows = Reg().windows;
  auto it = windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == windows.end()) return nullptr;
  std::unique_ptr<WindowRecord> record = std::move(it->second);
  windows.erase(it);
  return record;
}

HWND TopLevel(HWND window) { return TopLevelOf(window); }

}  // namespace tolvane::win32

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

// ------------------------------------------------------------------ messages

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure runs directly on the caller's stack. It may destroy the window, so the record is
  // not used after the call.
  WindowRecord* r = Find(window);
  if (r == nullptr || r->proc == nullptr) return 0;
  return r->proc(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (QApplication::instance() == nullptr || !IsWindow(window)) return FALSE;
  // A zero timer runs once control is back in the event loop. The window is checked again then,
  // because it may be destroyed in between. Anything that lParam points to must live until the
  // delivery.
  QTimer::singleShot(0, QApplication::instance(), [=]() {
    if (IsWindow(window)) SendMessage(window, message, wParam, lParam);
  });
  return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  // Without a former procedure the message still gets its default treatment.
  if (proc == nullptr) return DefWindowProc(window, message, wParam, lParam);
  return proc(window, message, wParam, lParam);
}

// Where messages end that a window does not handle itself. It looks after text, font and icons in
// the record, turns system commands into calls, and marks input and paint messages so that the Qt
// widget carries out the rest. Messages with no case here answer 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tolvane::win32;
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      // The text is copied into the record, so the caller's buffer is free afterwards; the class
      // hook then brings the widget up to date.
      r->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
      if (r->windowClass != nullptr && r->windowClass->textChanged) r->windowClass->textChanged(*r);
      return TRUE;
    }
    case WM_GETTEXT: {
      // Size 0 is turned away first because wParam - 1 would wrap round to a huge length.
      if (wParam == 0 || lParam == 0) return 0;
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      std::size_t n = std::min<std::size_t>(r->text.size(), wParam - 1);
      std::copy_n(r->text.data(), n, buffer);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(r->text.size());
    case WM_SETFONT: {
      // The font stays the caller's; the record just points to it until another one is set or
      // ForgetFont strikes it.
      r->font = reinterpret_cast<HFONT>(wParam);
      if (r->windowClass != nullptr && r->windowClass->fontChanged) r->windowClass->fontChanged(*r);
      // A nonzero low word of lParam asks for a repaint at once.
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) != 0 && r->widget) r->widget->update();
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(r->font);
    case WM_SETICON: {
      auto icon = reinterpret_cast<HICON>(lParam);
      HICON old = wParam == ICON_BIG ? r->bigIcon : r->smallIcon;
      if (wParam == ICON_BIG) r->bigIcon = icon; else r->smallIcon = icon;
      if (r->widget && icon != nullptr) {
        QIcon qicon = icon->icon;
        HICON other = wParam == ICON_BIG ? r->smallIcon : r->bigIcon;
        // A Qt window has one icon with pictures of several sizes, whereas the platform keeps a
        // big and a small one. The sizes of the other icon are added to a copy of the new one, so
        // that setting one does not lose the other.
        if (other != nullptr && other != icon) {
          for (QSize s : other->icon.availableSizes()) qicon.addPixmap(other->icon.pixmap(s));
        }
        r->widget->setWindowIcon(qicon);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    // Claims the whole window as client area; a window that lets the mouse through has to answer
    // HTTRANSPARENT itself.
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR: {
      // The parent is asked before the window decides, and its default asks its own parent in
      // turn, so an outer window can set the cursor for all within it.
      if (r->parent != nullptr && (r->style & WS_CHILD) != 0 &&
          SendMessage(r->parent, WM_SETCURSOR, wParam, lParam) != 0) {
        return TRUE;
      }
      return FALSE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT: {
      auto dc = reinterpret_cast<HDC>(wParam);
      // Edit controls and list boxes get the window colours, the others the grey of dialogs. Both
      // the colours in the device context and the returned brush are set, because text and
      // background are drawn from different ones.
      bool window_colours = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      int face = window_colours ? COLOR_WINDOW : COLOR_3DFACE;
      if (dc != nullptr) {
        dc->textColor = GetSysColor(window_colours ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
        dc->bkColor = GetSysColor(face);
      }
      // Keyed apart from the stock brushes: the colour is the one of the first
      // use.
      constexpr int kWindowBrush = 0x100 + COLOR_WINDOW;
      constexpr int kFaceBrush = 0x100 + COLOR_3DFACE;
      HBRUSH brush = window_colours ? StockBrush(kWindowBrush, GetSysColor(COLOR_WINDOW))
                                    : StockBrush(kFaceBrush, GetSysColor(COLOR_3DFACE));
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
      auto dc = reinterpret_cast<HDC>(wParam);
      // Without a painter there is nothing to fill, but the message still counts as handled.
      if (dc != nullptr && dc->painter != nullptr) {
        UINT colorMessage = WM_CTLCOLORDLG;
        // The window is asked through its own procedure, so a program that answers WM_CTLCOLORDLG
        // also decides the background used here.
        auto brush = reinterpret_cast<HBRUSH>(SendMessage(window, colorMessage, wParam,
                                                          reinterpret_cast<LPARAM>(window)));
        RECT rc;
        GetClientRect(window, &rc);
        if (brush != nullptr) FillRect(dc, &rc, brush);
      }
      return TRUE;
    }
    case WM_PAINT:
      MarkDefaultReached(window, message);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window even when a control inside it has the focus. It is not
      // marked as reaching the default, so the Qt widget does not act on it too.
      if (wParam == VK_F4) {
        SendMessage(tolvane::win32::TopLevel(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      MarkDefaultReached(window, message);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command on the platform: 0xF063 is still SC_CLOSE,
      // 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(window, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          return 0;
        default:
          return 0;
      }
    case WM_CLOSE:
      // A window that wants to stay open handles WM_CLOSE and does not pass it on.
      DestroyWindow(window);
      return 0;
    case WM_QUERYDRAGICON:
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
      // The mark is the whole default here: it lets the Qt event go on to the widget, which then
      // moves the caret, presses the button and so on.
      MarkDefaultReached(window, message);
      return 0;
    default:
      return 0;
  }
}

// ------------------------------------------------------------------ windows

BOOL IsWindow(HWND window) { return Find(window) != nullptr ? TRUE : FALSE; }

// Follows Qt, where a child counts as visible just while the windows around it are shown too.
BOOL IsWindowVisible(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr && r->widget && r->widget->isVisible() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return FALSE;
  // A top-level window is judged by its record alone, since EnableWindow does not disable its
  // widget. For a child Qt is asked, and there a disabled parent widget disables its children too.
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
  // Read before anything changes, because it is the return value.
  BOOL wasDisabled = IsWindowEnabled(window) ? FALSE : TRUE;
  if ((r->style & WS_CHILD) == 0) {
    // A top-level window stays drawn as it is; a modal window above it takes
    // the input away (Qt's window modality), as on the platform.
    r->enabled = enable != FALSE;
  } else if (r->widget) {
    r->widget->setEnabled(enable != FALSE);
  }
  if (enable) r->style &= ~WS_DISABLED; else r->style |= WS_DISABLED;
  // Sent on each call, even when the state stays the same.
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
    // SW_SHOW, SW_SHOWNORMAL and other commands just make the window visible, without undoing a
    // minimised state explicitly.
    default:
      r->widget->show();
      r->style |= WS_VISIBLE;
      break;
  }
  return wasVisible;
}

namespace {
// Takes a window down in the platform's order: WM_DESTROY to the window, then its children, then
// the windows it owns, and WM_NCDESTROY last. After that the record leaves the table and the
// remains are cleared up. Children are called with deleteWidget false, because deleting the outer
// widget deletes the child widgets in it.
void DestroyTree(HWND window, bool deleteWidget) {
  using namespace tolvane::win32;
  WindowRecord* r = Find(window);
  // A handler of WM_DESTROY may call DestroyWindow again, directly or through a parent; the flag
  // ends such a second pass.
  if (r == nullptr || r->destroying) return;
  r->destroying = true;
  if (CaptureWindow() == window) ReleaseCapture();
  if (r->widget && deleteWidget) r->widget->hide();
  SendMessage(window, WM_DESTROY, 0, 0);
  // A copy, because each child strikes itself from the parent's list as it goes.
  std::vector<HWND> children = r->children;
  for (HWND child : children) DestroyTree(child, false);
  // Top-level windows owned by this one go with it.
  std::vector<HWND> owned;
  // Collected before any of them is destroyed, since destroying removes entries from the table
  // being walked.
  for (auto& [id, other] : AllWindows()) {
    if (other->parent == window && (other->style & WS_CHILD) == 0 && !other->destroying) {
      owned.push_back(other->handle);
    }
  }
  for (HWND w : owned) DestroyTree(w, true);
  SendMessage(window, WM_NCDESTROY, 0, 0);
  // Out of the table before the widget is deleted: events that Qt sends during the deletion then
  // find no window and cause no messages.
  std::unique_ptr<WindowRecord> record = TakeRecord(window);
  if (record == nullptr) return;
  if (record->windowClass != nullptr && record->windowClass->destroy) record->windowClass->destroy(*record);
  // The parent, or the owner of a top-level window, may be gone already; otherwise its list must
  // not keep a dead handle.
  if (WindowRecord* parent = Find(record->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  // Just a font made for the dialog itself is deleted here; one handed in from outside belongs to
  // its giver.
  if (record->dialog != nullptr && record->dialog->ownFont && record->dialog->font != nullptr) {
    DeleteObject(record->dialog->font);
  }
  if (deleteWidget && record->widget) {
    QWidget* w = record->widget.data();
    delete w;
  }
}
}  // namespace

BOOL DestroyWindow(HWND window) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return FALSE;
  DestroyTree(window, true);
  return TRUE;
}

HWND GetParent(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr ? r->parent : nullptr;
}

// Next and previous follow the order of the parent's child list. Top-level windows have no
// siblings here and give nullptr, as do both ends of the list.
HWND GetWindow(HWND window, UINT relation) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return nullptr;
  if (relation == GW_CHILD) return r->children.empty() ? nullptr : r->children.front();
  if (relation == GW_OWNER) return (r->style & WS_CHILD) == 0 ? r->parent : nullptr;
  WindowRecord* parent = Find(r->parent);
  if (parent == nullptr || (r->style & WS_CHILD) == 0) return nullptr;
  auto& siblings = parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), window);
  if (it == siblings.end()) return nullptr;
  if (relation == GW_HWNDNEXT) return (it + 1) != siblings.end() ? *(it + 1) : nullptr;
  if (relation == GW_HWNDPREV) return it != siblings.begin() ? *(it - 1) : nullptr;
  return nullptr;
}

// Searches the direct children and not deeper ones; with a repeated id the first in the list wins.
HWND GetDlgItem(HWND dialog, int id) {
  WindowRecord* r = Find(dialog);
  if (r == nullptr) return nullptr;
  for (HWND child : r->children) {
    WindowRecord* c = Find(child);
    if (c != nullptr && c->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr ? r->id : 0;
}

LONG GetWindowLong(HWND window, int index) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: {
      DWORD style = r->style;
      if (r->widget) {
        // The visible bit comes from Qt and not from the stored style. A child that is not hidden
        // itself keeps the bit while its parent is hidden, so a dialog can be examined before it
        // is shown.
        if (r->widget->isVisible() || ((style & WS_CHILD) != 0 && !r->widget->isHidden()))
          style |= WS_VISIBLE;
        else
          style &= ~WS_VISIBLE;
      }
      return static_cast<LONG>(style);
    }
    case GWL_EXSTYLE: return static_cast<LONG>(r->exStyle);
    case GWLP_ID: return r->id;
    default: return 0;
  }
}

// Changes what the record says and leaves the widget as it is. An index not handled here changes
// nothing and returns 0.
LONG SetWindowLong(HWND window, int index, LONG value) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  LONG old = GetWindowLong(window, index);
  switch (index) {
    case GWL_STYLE: r->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: r->exStyle = static_cast<DWORD>(value); break;
    case GWLP_ID: r->id = value; break;
    default: break;
  }
  return old;
}

WNDPROC GetWindowProc(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr ? r->proc : nullptr;
}

// Returns the former procedure, which the new one needs for CallWindowProc.
WNDPROC SetWindowProc(HWND window, WNDPROC proc) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return nullptr;
  WNDPROC old = r->proc;
  r->proc = proc;
  return old;
}

int GetClassName(HWND window, LPSTR buffer, int size) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->windowClass == nullptr || buffer == nullptr || size <= 0) return 0;
  const std::string& name = r->windowClass->name;
  // Leaves room for the closing zero: with size 4 at most three characters of the name are copied.
  int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = '\0';
  return n;
}

// The result begins at 0, 0 and leaves out the border on both sides: a child of 100 by 50 with a
// border of 2 gives 96 by 46. A widget smaller than its borders gives 0, not a negative size.
BOOL GetClientRect(HWND window, LPRECT rect) {
  WindowRecord* r = Find(window);
  if (r == nullptr || rect == nullptr || !r->widget) return FALSE;
  int border = tolvane::win32::BorderWidth(*r);
  QSize size = r->widget->size();
  *rect = RECT{0, 0, std::max(0, size.width() - 2 * border), std::max(0, size.height() - 2 * border)};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  WindowRecord* r = Find(window);
  if (r == nullptr || rect == nullptr || !r->widget) return FALSE;
  QWidget* w = r->widget.data();
  if (w->isWindow()) {
    // Includes the title bar and frame. The far edges are computed from the size because QRect's
    // own right and bottom lie one pixel short of the platform's exclusive edges.
    QRect frame = w->frameGeometry();
    *rect = RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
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
  // Takes off the border that ClientToScreen adds, so the two calls undo each other.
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
    // Example: a frame of 208 by 134 around a client area of 200 by 100 that starts 4 to the right
    // and 30 down. A move to 0, 0 with size 308 by 234 then places the client area at 4, 30 with
    // size 300 by 200.
    int dx = inner.left() - frame.left();
    int dy = inner.top() - frame.top();
    int dw = frame.width() - inner.width();
    int dh = frame.height() - inner.height();
    w->setGeometry(x + dx, y + dy, std::max(0, width - dw), std::max(0, height - dh));
  } else {
    int offset = 0;
    // The position is given in the parent's client area, while Qt counts from the widget's edge,
    // so the parent's border is added.
    if (WindowRecord* parent = Find(r->parent)) offset = tolvane::win32::BorderWidth(*parent);
    w->setGeometry(x + offset, y + offset, std::max(0, width), std::max(0, height));
  }
  if (repaint) w->update();
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL /*erase*/) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return FALSE;
  QWidget* client = tolvane::win32::ClientWidget(*r);
  if (rect == nullptr) {
    client->update();
  } else {
    // A viewport already lies inside the border, so the offset is needed just when the widget is
    // its own client.
    int border = client == r->widget ? tolvane::win32::BorderWidth(*r) : 0;
    client->update(QRect(rect->left + border, rect->top + border, rect->right - rect->left,
                         rect->bottom - rect->top));
  }
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return FALSE;
  // Paints before returning, whereas the update that InvalidateRect asks for waits for the event
  // loop.
  tolvane::win32::ClientWidget(*r)->repaint();
  return TRUE;
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied first, so the caller gets a proper string even if the window does not exist or its
  // procedure writes nothing.
  buffer[0] = '\0';
  return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                      reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
  return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowText(HWND window, LPCSTR text) {
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
  // Read before the change, because it is the return value even when the new window cannot be
  // found.
  HWND previous = GetFocus();
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return previous;
  QWidget* w = r->widget.data();
  // Qt gives the keyboard to the active window, so a shown but inactive one is activated first.
  if (w->window()->isVisible() && !w->window()->isActiveWindow()) {
    w->window()->activateWindow();
  }
  w->setFocus(Qt::OtherFocusReason);
  // Noted at once, because activation may come later; until then GetFocus answers from this note.
  tolvane::win32::LastFocus() = window;
  return previous;
}

HWND GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) {
    if (QWidget* active = QApplication::activeWindow()) focus = active->focusWidget();
  }
  // The focus may be on an inner widget of a control, so the search climbs to the nearest mapped
  // one.
  while (focus != nullptr) {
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

// Moves the capture and returns the former holder. Capturing again with the same window sends no
// WM_CAPTURECHANGED, and an unknown window leaves the capture as it was.
HWND SetCapture(HWND window) {
  HWND& capture = tolvane::win32::CaptureWindow();
  HWND previous = capture;
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return previous;
  if (previous != nullptr && previous != window) {
    WindowRecord* old = Find(previous);
    if (old != nullptr && old->widget) old->widget->releaseMouse();
    // Cleared before the message is sent, so that the old holder no longer sees itself as
    // capturing while it handles the loss.
    capture = nullptr;
    if (old != nullptr) SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  }
  capture = window;
  r->widget->grabMouse();
  return previous;
}

BOOL ReleaseCapture() {
  HWND& capture = tolvane::win32::CaptureWindow();
  if (capture == nullptr) return TRUE;
  HWND previous = capture;
  // Cleared before WM_CAPTURECHANGED goes out: a handler that calls ReleaseCapture again then
  // finds nothing to release and does not start a loop.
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

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  QPoint p = QCursor::pos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

// Icon sizes are fixed; the screen size is that of the primary screen, or 800 by 600 when there is
// none. An index not listed gives 0.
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
      if (screen == nullptr) return index == SM_CXSCREEN ? 800 : 600;
      QRect g = screen->geometry();
      return index == SM_CXSCREEN ? g.width() : g.height();
    }
    default:
      return 0;
  }
}

// Both ends of the range are included, and ids without a control are skipped. If check lies
// outside the range, all buttons in it end up unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    HWND button = GetDlgItem(dialog, id);
    if (button != nullptr) SendMessage(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

// A missing control gives 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button != nullptr ? static_cast<UINT>(SendMessage(button, BM_GETCHECK, 0, 0)) : 0;
}

MessageFilterProc SetMessageFilter(MessageFilterProc filter) {
  MessageFilterProc old = tolvane::win32::GetMessageFilterInternal();
  tolvane::win32::SetPreTranslateHookInternal(filter);
  return old;
}
