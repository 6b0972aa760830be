// SPDX-License-Identifier: GPL-3.0-or-later
// Window calls, messages, input, dialogs and resources: the window system the
// program's class library runs on. Drawn by Qt underneath; nothing of Qt shows
// through this header.
#pragma once

#include "platform/base/win32types.h"
#include "platform/win32/gdi.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// The form in which the event bridge offers input to the message filter. It is passed by address,
// and the bridge afterwards delivers what the struct then holds, so a filter can redirect or alter
// a message. Key messages arrive with pt at 0, 0.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Common head of the structures that WM_NOTIFY passes in lParam. Controls put it first in their
// larger structures, so a receiver can read code and hwndFrom before casting to the full type.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// Filled by BeginPaint and handed back to EndPaint for the same window; hdc is meant for drawing
// between those two calls.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// What WM_DRAWITEM passes in lParam for an owner-drawn control. itemAction holds ODA_ bits, the
// reason for drawing, and itemState holds ODS_ bits, the look to draw; both can combine several
// bits.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  DWORD_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Bits above the low 16 are dropped: 0x00050003 gives 3 here and 5 from HIWORD.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// hi is widened before the shift, because a WORD would be promoted to a signed int and 0x8000
// shifted by 16 would not fit it. Id 7 with code 2 gives 0x00020007.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}
// The halves are joined as an unsigned DWORD, so a high word with its top bit set does not spread
// a sign into a wider LPARAM. The sign of a packed coordinate comes back in GET_X_LPARAM and
// GET_Y_LPARAM.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// Client coordinates packed in a message's lParam are signed 16-bit values.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(l & 0xFFFF); }
// The cast to SHORT restores the sign: a high word of 0xFFFB reads as -5, not 65531.
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>((l >> 16) & 0xFFFF); }

// Resource names: small integers or strings.
inline LPCSTR MAKEINTRESOURCE(int id) {
  // The id is cut to 16 bits so that IS_INTRESOURCE recognises the result. The pointer is a number
  // in disguise and must not be read through.
  return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
// A pointer with nothing above its low 16 bits is an id. A null name passes this test too, as id
// 0.
inline bool IS_INTRESOURCE(LPCSTR name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// ------------------------------------------------------------------ messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
// lParam points to the new text; the default procedure takes a null pointer as empty text.
constexpr UINT WM_SETTEXT = 0x000C;
// wParam is the size of the buffer including the closing zero, lParam the buffer; the answer
// counts the characters without the zero.
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
// wParam is the window under the mouse; lParam holds the hit code in its low word and the mouse
// message in its high word. A nonzero answer means the cursor has been dealt with.
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_SETICON = 0x0080;
// The last message a window gets while it is destroyed: its children and owned windows are gone,
// but its handle can still be looked up.
constexpr UINT WM_NCDESTROY = 0x0082;
// lParam carries screen coordinates, unlike the mouse messages, which carry client coordinates.
// The answer is one of the HT codes.
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// Takes the place of WM_KEYDOWN while Alt is held, so code that looks for plain keys does not see
// Alt combinations.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
// Tells a window that it lost the mouse capture. lParam is the window that takes it over, or 0
// after a plain release.
constexpr UINT WM_CAPTURECHANGED = 0x0215;
// Message numbers from here on are free for a window class to define for itself.
constexpr UINT WM_USER = 0x0400;

// WM_SYSCOMMAND codes.
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Hit-test codes.
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;

// Mouse key flags in wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
// The Alt key.
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
// The function keys follow one another, so a key is reached by adding to this one: F4 is 0x70 + 3
// = 0x73.
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F4 = 0x73;

// Dialog commands.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Shared by controls that need no id of their own. GetDlgItem stops at the first child with a
// matching id, so it cannot tell several of these apart.
constexpr int IDC_STATIC = -1;

// ------------------------------------------------------------------ styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
// Decides how a window's parent is understood: with this bit it is the containing window, without
// it the owner. Destruction, focus on the top level, borders and enabling all branch on it.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
// Not a single bit but WS_BORDER and WS_DLGFRAME together. A test for a caption has to compare
// with the whole value, or a plain border would pass as one.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Has the same value as WS_GROUP, as WS_MAXIMIZEBOX has with WS_TABSTOP. Which one is meant
// depends on whether the window is a top-level window or a control.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_CENTER = 0x0800;

// Static controls.
constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_CENTER = 0x00000001;
constexpr DWORD SS_RIGHT = 0x00000002;
constexpr DWORD SS_ICON = 0x00000003;
constexpr DWORD SS_BLACKRECT = 0x00000004;
constexpr DWORD SS_BLACKFRAME = 0x00000007;
constexpr DWORD SS_SIMPLE = 0x0000000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0000000C;
constexpr DWORD SS_ETCHEDHORZ = 0x00000010;
constexpr DWORD SS_ETCHEDVERT = 0x00000011;
constexpr DWORD SS_ETCHEDFRAME = 0x00000012;
// The static types are numbers in the low five bits, not flags: SS_ICON (3) contains the bits of
// SS_CENTER (1) and SS_RIGHT (2). Mask first, then compare for equality.
constexpr DWORD SS_TYPEMASK = 0x0000001F;
constexpr DWORD SS_NOTIFY = 0x00000100;
constexpr DWORD SS_CENTERIMAGE = 0x00000200;
constexpr DWORD SS_NOPREFIX = 0x00000080;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
constexpr DWORD BS_CHECKBOX = 0x00000002;
constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
constexpr DWORD BS_RADIOBUTTON = 0x00000004;
constexpr DWORD BS_GROUPBOX = 0x00000007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;
constexpr DWORD BS_OWNERDRAW = 0x0000000B;
// As with static controls, the button type is a number to be masked and compared: BS_OWNERDRAW
// (0x0B) contains the bits of BS_AUTOCHECKBOX (0x03).
constexpr DWORD BS_TYPEMASK = 0x0000000F;
constexpr DWORD BS_BITMAP = 0x00000080;
constexpr DWORD BS_PUSHLIKE = 0x00001000;

// Travels in the high word of WM_COMMAND's wParam. Being 0, it leaves wParam equal to the button's
// 16-bit id.
constexpr UINT BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
// A bit of the BM_GETSTATE answer, which also carries the check state in its low bits, so test it
// with a mask.
constexpr LRESULT BST_PUSHED = 0x0004;
constexpr LRESULT BST_FOCUS = 0x0008;

// Owner drawing.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

// Edit controls.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
// The selection: wParam start, lParam end (-1: the end of the text); EM_GETSEL
// returns start and end in the low and high word.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
// The message carries no buffer size, so ask LB_GETTEXTLEN first and leave room for the closing
// zero.
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;

// Group-wise window lookups and window data.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
// Answers for top-level windows; a child window has a parent, not an owner, and gets nullptr.
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
// GetWindowLong and SetWindowLong do not handle this index; the procedure is read and replaced
// through GetWindowProc and SetWindowProc.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

// Message boxes.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
// Selects the button set, a number in the low four bits; the icon is chosen by the next four,
// under MB_ICONMASK.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// All bits set, so compare it as a whole before masking: masked, it would look like a button set
// and an icon.
constexpr UINT MB_OK_BEEP = 0xFFFFFFFF;

// Cursors of the system.
LPCSTR const IDC_ARROW = MAKEINTRESOURCE(32512);
LPCSTR const IDC_IBEAM = MAKEINTRESOURCE(32513);
LPCSTR const IDC_WAIT = MAKEINTRESOURCE(32514);
LPCSTR const IDC_HAND = MAKEINTRESOURCE(32649);
// The same number as IDC_ARROW. The call it is given to, LoadIcon or LoadCursor, decides which of
// the two is meant.
LPCSTR const IDI_APPLICATION = MAKEINTRESOURCE(32512);

// Image loading.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// ------------------------------------------------------------------ calls
// The class library's pre-translation: the window system hands it every input
// message before the window's procedure sees it; TRUE means it was used up.
using MessageFilterProc = BOOL (*)(LPMSG);
// Holds one filter at a time and returns the one it replaces, so a caller can put that back;
// nullptr turns filtering off.
MessageFilterProc SetMessageFilter(MessageFilterProc filter);

// Calls the window's procedure at once and returns its answer. An unknown handle also gives 0,
// which cannot be told from an answer of 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queued: delivered by the running loop, in order, after the current message.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For a procedure that replaced another: hands the message on to the former one, as SetWindowProc
// returned it.
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL IsIconic(HWND window);
// Returns whether the window was disabled before the call, not whether the call succeeded.
BOOL EnableWindow(HWND window, BOOL enable);
// Returns whether the window was visible before the call, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command);
BOOL DestroyWindow(HWND window);
// For a top-level window this is its owner.
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
WNDPROC GetWindowProc(HWND window);
WNDPROC SetWindowProc(HWND window, WNDPROC proc);
int GetClassName(HWND window, LPSTR buffer, int size);

BOOL GetClientRect(HWND window, LPRECT rect);
// Screen coordinates.
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// size includes the closing zero, and longer text is cut: "Hello" with size 4 gives "Hel" and
// returns 3.
int GetWindowText(HWND window, LPSTR buffer, int size);
int GetWindowTextLength(HWND window);
BOOL SetWindowText(HWND window, LPCSTR text);

HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(LPPOINT point);

BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// The application's wait cursor: shown while the count of requests is above
// zero. change +1 adds one, -1 takes one away.
void DoWaitCursor(int change);
int GetWaitCursorCount();

int GetSystemMetrics(int index);
BOOL MessageBeep(UINT type);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);

// Program modules: a file of the platform that carries resources.
HMODULE LoadLibrary(LPCSTR path);
BOOL FreeLibrary(HMODULE module);
HINSTANCE GetModuleHandle(LPCSTR name);

// Help: shows the topic of the help file with the platform's help viewer.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_FINDER = 0x000B;
BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data);
