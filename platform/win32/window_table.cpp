// SPDX-License-Identifier: GPL-3.0-or-later
// The window table: the records behind HWND values, the window classes, and
// the calls that create, find, relate and destroy windows.

#include <QApplication>
#include <algorithm>
#include <map>

#include "platform/base/text.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Holds the window records and classes and carries a window from creation to destruction. A handle
// is a number that keys the table of records; a second map leads from a Qt widget back to its
// handle, and a third keeps the classes by lower-cased name. CreateWindowEx fills the table and
// lets the class build the widget, and DestroyTree sends the closing messages and takes the record
// out again. A pointer from Find lasts only as long as its record, so keep the handle and look it
// up again after anything that may destroy windows.
struct Registry {
  std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows;
  QHash<const QWidget*, HWND> byWidget;
  std::uintptr_t next = 0x10010;
  std::map<std::string, WindowClass> classes;
};

// Built on first use, so a class registered while static objects are still being set up finds the
// registry ready.
Registry& Reg() {
  static Registry registry;
  return registry;
}

// Climbs while the window is a child with a parent. An owned top-level window also has a parent
// value, but the missing WS_CHILD stops the climb there. An unknown handle comes back unchanged.
HWND TopLevelOf(HWND window) {
  HWND current = window;
  while (WindowRecord* r = Find(current)) {
    if ((r->style & WS_CHILD) == 0 || r->parent == nullptr) return current;
    current = r->parent;
  }
  return window;
}

// Moves the record out to the caller, who then owns it; from here on Find no longer knows the
// handle.
std::unique_ptr<WindowRecord> TakeRecord(HWND window) {
  auto& windows = Reg().windows;
  auto it = windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == windows.end()) return nullptr;
  std::unique_ptr<WindowRecord> record = std::move(it->second);
  windows.erase(it);
  return record;
}

}  // namespace

WindowRecord* Find(HWND window) {
  auto& windows = Reg().windows;
  auto it = windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == windows.end()) return nullptr;
  return it->second.get();
}

// Goes on through Find, so a widget that outlives its record gives null rather than a stale
// pointer.
WindowRecord* FromWidget(const QWidget* widget) {
  auto it = Reg().byWidget.find(widget);
  if (it == Reg().byWidget.end()) return nullptr;
  return Find(it.value());
}

void MapWidget(QWidget* widget, HWND window) {
  Reg().byWidget.insert(widget, window);
  widget->setMouseTracking(true);
  // Drops the entry when Qt deletes the widget, or a later widget at the same address would be
  // taken for this window.
  QObject::connect(widget, &QObject::destroyed, [widget]() { Reg().byWidget.remove(widget); });
}

void RegisterWindowClass(WindowClass windowClass) {
  std::string key = tolvane::text::ToLower(windowClass.name);
  // Records point at the map's entry. Adding other classes does not move it, but registering the
  // same name again overwrites it in place, also for windows that exist already.
  Reg().classes[key] = std::move(windowClass);
}

const WindowClass* FindWindowClass(const std::string& name) {
  // EnsureInitialized returns before registering the classes when InstallInputBridge gives false,
  // so the look-up sees to it as well. Repeated calls return at once.
  RegisterPlatformClasses();
  auto it = Reg().classes.find(tolvane::text::ToLower(name));
  return it == Reg().classes.end() ? nullptr : &it->second;
}

std::map<std::uintptr_t, std::unique_ptr<WindowRecord>>& AllWindows() { return Reg().windows; }

HWND NewWindowHandle() {
  std::uintptr_t id = Reg().next;
  Reg().next += 4;
  return reinterpret_cast<HWND>(id);
}

void AddRecord(std::unique_ptr<WindowRecord> record) {
  auto id = reinterpret_cast<std::uintptr_t>(record->handle);
  Reg().windows[id] = std::move(record);
}

HWND TopLevel(HWND window) { return TopLevelOf(window); }

}  // namespace tolvane::win32

using tolvane::win32::DialogState;
using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, HINSTANCE /*instance*/,
                    LPVOID /*param*/) {
  using namespace tolvane::win32;
  EnsureInitialized();
  if (className == nullptr) return nullptr;
  const WindowClass* windowClass = FindWindowClass(className);
  if (windowClass == nullptr) {
    SetLastError(1407);  // the window class cannot be found
    return nullptr;
  }
  WindowRecord* parentRecord = Find(parent);
  bool child = (style & WS_CHILD) != 0;
  if (child && parentRecord == nullptr) {
    SetLastError(1406);  // a child window needs a parent
    return nullptr;
  }

  auto record = std::make_unique<WindowRecord>();
  record->handle = NewWindowHandle();
  record->windowClass = windowClass;
  record->style = style;
  record->exStyle = exStyle;
  record->id = child ? static_cast<int>(id) : 0;
  // For a child this is the parent, for a top-level window the owner. An unknown handle is stored
  // as null.
  record->parent = parentRecord != nullptr ? parent : nullptr;
  record->proc = windowClass->proc;
  record->text = windowName != nullptr ? windowName : "";
  HWND handle = record->handle;
  WindowRecord* raw = record.get();
  // The record enters the table before the class builds the widget, so Find already works during
  // create. Moving the unique_ptr leaves the record where it is, and raw stays valid.
  AddRecord(std::move(record));

  QWidget* parentWidget = parentRecord != nullptr ? parentRecord->widget.data() : nullptr;
  QWidget* widget = windowClass->create(*raw, parentWidget);
  raw->widget = widget;
  MapWidget(widget, handle);
  // A separate client widget is mapped to the same handle, so FromWidget finds the window from
  // either one.
  if (QWidget* client = ClientWidget(*raw); client != widget) MapWidget(client, handle);
  if (windowClass->mouseTransparent) widget->setAttribute(Qt::WA_TransparentForMouseEvents);

  if (child) {
    parentRecord->children.push_back(handle);
    // Children are placed in client coordinates: with a parent border of 2, a child at 5,7 goes to
    // 7,9 in the widget.
    int offset = BorderWidth(*parentRecord);
    widget->setGeometry(x + offset, y + offset, std::max(0, width), std::max(0, height));
    // The first control of a dialog lies on top; later ones go beneath it.
    widget->lower();
    if ((style & WS_TABSTOP) != 0) widget->setFocusPolicy(Qt::StrongFocus);
    widget->setVisible((style & WS_VISIBLE) != 0);
  } else {
    widget->setGeometry(x, y, std::max(1, width), std::max(1, height));
    if ((style & WS_VISIBLE) != 0) widget->show();
  }
  if ((style & WS_DISABLED) != 0) {
    if (child)
      widget->setEnabled(false);
    else
      raw->enabled = false;
  }
  if (windowClass->textChanged) windowClass->textChanged(*raw);
  return handle;
}

BOOL IsWindow(HWND window) { return Find(window) != nullptr ? TRUE : FALSE; }

namespace {
// Takes down a window, its children and the top-level windows it owns. WM_DESTROY reaches a window
// before its children, WM_NCDESTROY after them. The destroying flag ends a second call made from a
// message handler.
void DestroyTree(HWND window, bool deleteWidget) {
  using namespace tolvane::win32;
  WindowRecord* r = Find(window);
  if (r == nullptr || r->destroying) return;
  r->destroying = true;
  if (CaptureWindow() == window) ReleaseCapture();
  if (r->widget && deleteWidget) r->widget->hide();
  SendMessage(window, WM_DESTROY, 0, 0);
  // A copy, because each child removes itself from r->children as it goes. Child widgets are not
  // deleted here: Qt deletes them with the parent's widget.
  std::vector<HWND> children = r->children;
  for (HWND child : children) DestroyTree(child, false);
  // Top-level windows owned by this one go with it.
  std::vector<HWND> owned;
  for (auto& [id, other] : AllWindows()) {
    // The handles are gathered first, since destroying a window erases from the map being walked.
    if (other->parent == window && (other->style & WS_CHILD) == 0 && !other->destroying) {
      owned.push_back(other->handle);
    }
  }
  for (HWND w : owned) DestroyTree(w, true);
  SendMessage(window, WM_NCDESTROY, 0, 0);
  // Out of the table before the class's destroy hook and the widget's deletion, so calls made
  // during either see no such window.
  std::unique_ptr<WindowRecord> record = TakeRecord(window);
  if (record == nullptr) return;
  if (record->windowClass != nullptr && record->windowClass->destroy)
    record->windowClass->destroy(*record);
  if (WindowRecord* parent = Find(record->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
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

HWND GetWindow(HWND window, UINT relation) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return nullptr;
  // Children are kept in creation order, which is also top to bottom, as CreateWindowEx lowers
  // each new one. For children A, B, C, GW_CHILD gives A, GW_HWNDNEXT of A gives B, and
  // GW_HWNDPREV of A gives null.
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

HWND GetDlgItem(HWND dialog, int id) {
  WindowRecord* r = Find(dialog);
  if (r == nullptr) return nullptr;
  // Looks at direct children only. Where several share an id, the first one created is returned.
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
        // Qt's isVisible is false for a child while its parent is hidden. Asking isHidden as well
        // keeps WS_VISIBLE on a child that was shown inside a dialog not yet on screen.
        if (r->widget->isVisible() || ((style & WS_CHILD) != 0 && !r->widget->isHidden()))
          style |= WS_VISIBLE;
        else
          style &= ~WS_VISIBLE;
      }
      return static_cast<LONG>(style);
    }
    case GWL_EXSTYLE:
      return static_cast<LONG>(r->exStyle);
    case GWLP_ID:
      return r->id;
    default:
      return 0;
  }
}

LONG SetWindowLong(HWND window, int index, LONG value) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  // Goes through GetWindowLong, so the visible bit of an old style comes from the widget. The new
  // value goes into the record alone and does not show, hide or restyle the widget.
  LONG old = GetWindowLong(window, index);
  switch (index) {
    case GWL_STYLE:
      r->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      r->exStyle = static_cast<DWORD>(value);
      break;
    case GWLP_ID:
      r->id = value;
      break;
    default:
      break;
  }
  return old;
}

WNDPROC GetWindowProc(HWND window) {
  WindowRecord* r = Find(window);
  return r != nullptr ? r->proc : nullptr;
}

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
  return static_cast<int>(
      tolvane::text::CopyOut(r->windowClass->name, buffer, static_cast<std::size_t>(size)));
}
