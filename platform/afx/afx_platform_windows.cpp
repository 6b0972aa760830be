// SPDX-License-Identifier: GPL-3.0-or-later
// The class library's platform helpers on Windows: Windows' own window
// manager, dialog manager and code pages answer them.
#include <set>

#include "platform/afx/afx_platform.h"

namespace tolvane::afx::platform {

namespace {

MessageFilter g_filter = nullptr;
// Dialogs whose end was asked for. Windows keeps such a flag only for the
// dialogs that its own modal loop runs; the library runs its own loop.
std::set<HWND> g_ended;

int g_waitCount = 0;
HCURSOR g_cursorBeforeWait = nullptr;

// The dialog being made and who wants to know of it. Windows makes one
// dialog at a time on a thread, so one slot serves.
struct PendingAttach {
  DialogAttachProc attach = nullptr;
  void* context = nullptr;
};
PendingAttach g_pending;

// The dialog procedure of every dialog the library makes. Its first message
// (WM_SETFONT, or WM_INITDIALOG for a template without a font) comes before
// any control exists and before WM_INITDIALOG: there the library attaches its
// object, which puts its own window procedure in front; from then on this
// procedure leaves every message to the dialog manager's defaults.
INT_PTR CALLBACK AttachingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_pending.attach == nullptr) return FALSE;
  PendingAttach pending = g_pending;
  g_pending = PendingAttach{};
  // A handle that an earlier dialog had and was ended with is a new dialog.
  g_ended.erase(dialog);
  pending.attach(dialog, pending.context);
  if (message == WM_INITDIALOG) {
    // Handed to the library's window procedure, whose answer says whether
    // the dialog manager sets the focus.
    return CallWindowProcA(GetWindowProc(dialog), dialog, message, wParam, lParam);
  }
  return FALSE;
}

// The template as the program's resources hold it.
const void* LockTemplate(LPCSTR templateName) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, templateName, RT_DIALOG);
  if (found == nullptr || SizeofResource(module, found) < sizeof(DLGTEMPLATE)) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  return loaded != nullptr ? LockResource(loaded) : nullptr;
}

}  // namespace

void StartWindowSystem(int& /*argc*/, char** /*argv*/) {
  // The templates use the list view, the tree view and tooltips: their
  // window classes must be registered before the first dialog.
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
}

void StopWindowSystem() {}

WNDPROC GetWindowProc(HWND window) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}

WNDPROC SetWindowProc(HWND window, WNDPROC proc) {
  return reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

BOOL CenterWindowOver(HWND window, HWND other) {
  RECT self;
  if (!GetWindowRect(window, &self)) return FALSE;
  int width = self.right - self.left;
  int height = self.bottom - self.top;
  HMONITOR monitor = MonitorFromWindow(other != nullptr ? other : window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoA(monitor, &info)) work = info.rcWork;
  RECT area = work;
  if (other != nullptr && IsWindowVisible(other) && !IsIconic(other)) GetWindowRect(other, &area);
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // Over an owner near the edge the dialog still opens whole on the screen.
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DoWaitCursor(int change) {
  if (change > 0) {
    HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (g_waitCount++ == 0) g_cursorBeforeWait = before;
  } else if (change < 0) {
    if (g_waitCount == 0) return;
    // Before the first wait there may have been no cursor to give back.
    if (--g_waitCount == 0)
      SetCursor(g_cursorBeforeWait != nullptr ? g_cursorBeforeWait
                                              : LoadCursorA(nullptr, IDC_ARROW));
  } else if (g_waitCount > 0) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  }
}

void SetMessageFilter(MessageFilter filter) { g_filter = filter; }

HWND CreateDialogFromTemplate(LPCSTR templateName, HWND owner, DialogAttachProc attach,
                              void* context) {
  g_pending = PendingAttach{attach, context};
  HWND dialog =
      CreateDialogParamA(GetModuleHandleA(nullptr), templateName, owner, &AttachingDialogProc, 0);
  g_pending = PendingAttach{};
  return dialog;
}

bool TemplateHasNoPlace(LPCSTR templateName) {
  const auto* words = static_cast<const WORD*>(LockTemplate(templateName));
  if (words == nullptr) return false;
  const short* place;
  // The extended form begins with its version 1 and the signature 0xFFFF.
  if (words[0] == 1 && words[1] == 0xFFFF) {
    // version, signature, help id, extended style, style, item count, x, y
    place = reinterpret_cast<const short*>(words + 9);
  } else {
    // style, extended style, item count, x, y
    place = reinterpret_cast<const short*>(words + 5);
  }
  return place[0] == 0 && place[1] == 0;
}

void RunModalLoop(HWND dialog) {
  if (!IsDialogEnded(dialog) && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
  MSG message;
  while (IsWindow(dialog) && !IsDialogEnded(dialog)) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      // Whoever asked the process to quit is told again by the loop above.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    if (g_filter != nullptr && g_filter(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  g_ended.erase(dialog);
}

BOOL EndDialog(HWND dialog, INT result) {
  if (!IsWindow(dialog)) return FALSE;
  g_ended.insert(dialog);
  // Windows hides the dialog; the loop sees the end as soon as the message
  // that asked for it has been handled.
  return ::EndDialog(dialog, result);
}

BOOL IsDialogEnded(HWND dialog) { return g_ended.count(dialog) != 0 ? TRUE : FALSE; }

std::string NarrowCharacter(const wchar_t*& text) {
  // A character outside the basic plane is two wide units.
  int units = IS_HIGH_SURROGATE(text[0]) && IS_LOW_SURROGATE(text[1]) ? 2 : 1;
  const wchar_t* character = text;
  text += units;
  char narrow[8];
  BOOL usedDefault = FALSE;
  // A UTF-8 code page has no default character to report: there a character
  // that cannot be written is an error instead.
  bool utf8 = GetACP() == CP_UTF8;
  int length =
      WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, character,
                          units, narrow, sizeof narrow, nullptr, utf8 ? nullptr : &usedDefault);
  if (length <= 0 || usedDefault) return std::string(1, '?');
  return std::string(narrow, static_cast<std::size_t>(length));
}

UINT ToolInfoSize() {
  // The description grew in later versions of the common controls; the
  // version 5 controls that a program without a visual-styles manifest gets
  // refuse the larger sizes.
  return TTTOOLINFOA_V2_SIZE;
}

}  // namespace tolvane::afx::platform
