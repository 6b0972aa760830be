// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the class library and the platform under it: the
// platform's own headers, and the few helpers the library needs that the
// platform's API does not name. One implementation per build:
// afx_platform_linux.cpp over our window system, afx_platform_windows.cpp
// over Windows itself. Every other file of the library is the same source in
// both builds.
#pragma once

#include <string>

#if defined(_WIN32)
// clang-format off
// windows.h comes first: the other headers of the SDK build on it.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>
// clang-format on

// windowsx.h makes a macro of the name of the library's CWnd::SubclassWindow;
// the library takes only its message crackers (GET_X_LPARAM, ...).
#undef SubclassWindow

// The separator of the platform's paths.
constexpr char kPathSeparator = '\\';
#else
#include "platform/win32/controls.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"

// The kinds of colour request that WM_CTLCOLOR handlers receive. Our window
// system sends the WM_CTLCOLOR* messages but has no use for these numbers.
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;
#endif

namespace tolvane::afx::platform {

// Brings up what the library needs of the window system before the first
// window, and takes it down again after the last.
void StartWindowSystem(int& argc, char** argv);
void StopWindowSystem();

// The procedure of a window, and replacing it (the old one is returned).
WNDPROC GetWindowProc(HWND window);
WNDPROC SetWindowProc(HWND window, WNDPROC proc);

// Moves the window to the middle of the other window, or of the screen's
// work area when other is NULL or hidden.
BOOL CenterWindowOver(HWND window, HWND other);

// The wait cursor: 1 shows it (counted), -1 takes one back, 0 shows it
// again if it is counted.
void DoWaitCursor(int change);

// The library's look at every message before it is dispatched; TRUE means
// the message was used up.
using MessageFilter = BOOL (*)(MSG* message);
void SetMessageFilter(MessageFilter filter);

// Dialogs from the program's templates. attach runs as soon as the dialog
// window exists and before WM_INITDIALOG; the dialog is shown after it when
// its template says so and it was not ended there. NULL when the template is
// missing or cannot be built.
using DialogAttachProc = void (*)(HWND dialog, void* context);
HWND CreateDialogFromTemplate(LPCSTR templateName, HWND owner, DialogAttachProc attach,
                              void* context);
// Whether the template places its dialog at 0,0 (no place of its own).
bool TemplateHasNoPlace(LPCSTR templateName);
// Shows the dialog if it is hidden and not ended, then handles input until
// it is ended.
void RunModalLoop(HWND dialog);
BOOL EndDialog(HWND dialog, INT result);
BOOL IsDialogEnded(HWND dialog);

// The character at text in the narrow character set of the platform's "A"
// calls, text moved past it; "?" for a character that has no form there.
std::string NarrowCharacter(const wchar_t*& text);

// The size of a tool description that every tooltip class accepts.
UINT ToolInfoSize();

}  // namespace tolvane::afx::platform
