// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resources: dialog templates, bitmaps and icons, registered by
// the program's resource module and found by number or name. Creating dialogs
// from templates and running their modal loops.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/user.h"

namespace tolvane::res {

// One control of a dialog template. Positions and sizes in dialog units.
struct DialogItem {
  int id;
  const char* windowClass;  // "Button", "Static", "Edit", "ListBox",
                            // "SysListView32", "SysTreeView32"
  const char* text;
  short x, y, cx, cy;
  DWORD style;
  DWORD exStyle;
  DWORD helpId;
};

struct DialogTemplate {
  bool extended;  // the extended template format
  WORD language;  // 0x0409 English (United States); 0 neutral
  DWORD style;
  DWORD exStyle;
  DWORD helpId;
  short x, y, cx, cy;
  const char* menu;         // nullptr: none
  const char* windowClass;  // nullptr: the standard dialog class
  const char* caption;
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charset;
  const char* typeface;
  std::vector<DialogItem> items;
};

enum class Type { Dialog, Bitmap, IconGroup };

// Registers a resource under a number (MAKEINTRESOURCE) or a name (compared
// without regard to case). data stays owned by the caller and must live as
// long as the process. Returns false when the resource is already there.
bool Register(Type type, LPCSTR name, const void* data, std::size_t size);

// What a resource is known by: "#" and its number, or its name in small
// letters.
std::string NameKey(LPCSTR name);

// The bytes of a resource, or nullptr.
const void* Find(Type type, LPCSTR name, std::size_t* size = nullptr);
inline const DialogTemplate* FindDialog(LPCSTR name) {
  return static_cast<const DialogTemplate*>(Find(Type::Dialog, name));
}

}  // namespace tolvane::res

// Creates a dialog and its controls from a template, hidden. attach runs as
// soon as the dialog window exists (the class library attaches its object
// there); then every control gets the dialog's font, WM_INITDIALOG is sent,
// and a dialog whose template has WS_VISIBLE is shown unless it was ended
// during WM_INITDIALOG. Returns NULL when the template cannot be built.
using DialogAttachProc = void (*)(HWND dialog, void* context);
HWND CreateDialogFromTemplate(const tolvane::res::DialogTemplate& dialogTemplate, HWND owner,
                              DialogAttachProc attach, void* context, LPARAM initParam);

// Runs the dialog's modal loop: shows the dialog if it is hidden and was not
// ended yet, then handles input until EndDialog. Returns the end code.
INT RunModalLoop(HWND dialog);
BOOL EndDialog(HWND dialog, INT result);
// Whether EndDialog was called for the dialog.
BOOL IsDialogEnded(HWND dialog);
// Handles the dialog keys (Enter, Escape, F1, Tab) of a message meant for a
// window inside the dialog. TRUE when the message was used up.
BOOL IsDialogMessage(HWND dialog, LPMSG message);
// The dialog's base units: the average character width and the height of its
// font, in pixels.
BOOL GetDialogBaseUnitsOf(HWND dialog, int* x, int* y);
// Moves the window to the middle of the other window, or of the screen when
// other is NULL.
BOOL CenterWindowOver(HWND window, HWND other);

// Creates a window of a registered class.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR id, HINSTANCE instance,
                    LPVOID param);
