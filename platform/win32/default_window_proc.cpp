// SPDX-License-Identifier: GPL-3.0-or-later
// The default window procedure: what a window does with a message its own
// procedure leaves alone.

#include "platform/base/text.h"
#include "platform/win32/window_internal.h"

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

// Handles the messages that a window's own procedure passes on, with the window's record as the
// state. Text and font are stored there first, and the class's hooks then bring the widget up to
// date. Some cases answer by sending another message, so a window can step in midway: Alt+F4
// becomes a system command, that becomes WM_CLOSE, and that destroys the window. Input and paint
// messages not used up here are only marked as having reached the default.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tolvane::win32;
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      r->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
      if (r->windowClass != nullptr && r->windowClass->textChanged) r->windowClass->textChanged(*r);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      return static_cast<LRESULT>(
          tolvane::text::CopyOut(r->text, reinterpret_cast<LPSTR>(lParam), wParam));
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(r->text.size());
    case WM_SETFONT: {
      r->font = reinterpret_cast<HFONT>(wParam);
      if (r->windowClass != nullptr && r->windowClass->fontChanged) r->windowClass->fontChanged(*r);
      // The low word of lParam is the redraw flag. The font is stored and the hook run either way;
      // the flag only asks for a repaint.
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) != 0 && r->widget) r->widget->update();
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(r->font);
    case WM_SETICON: {
      auto icon = reinterpret_cast<HICON>(lParam);
      HICON old = wParam == ICON_BIG ? r->bigIcon : r->smallIcon;
      if (wParam == ICON_BIG)
        r->bigIcon = icon;
      else
        r->smallIcon = icon;
      // A null icon is stored but leaves the widget's present icon in place.
      if (r->widget && icon != nullptr) {
        QIcon qicon = icon->icon;
        HICON other = wParam == ICON_BIG ? r->smallIcon : r->bigIcon;
        // Qt keeps one icon for a window, so the pictures of the other size are added to the new
        // one; otherwise setting the small icon would drop the big one.
        if (other != nullptr && other != icon) {
          for (QSize s : other->icon.availableSizes()) qicon.addPixmap(other->icon.pixmap(s));
        }
        r->widget->setWindowIcon(qicon);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR: {
      // The parent is asked first, and its default asks its own parent in turn, so the outermost
      // window has the first say. FALSE means that none of them set a cursor.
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
      bool window_colours = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      int face = window_colours ? COLOR_WINDOW : COLOR_3DFACE;
      // The colours go into the device context and the brush is returned, so text drawn afterwards
      // has the same background as the filled area.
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
      if (dc != nullptr && dc->painter != nullptr) {
        // Sent to the window itself, so its procedure can supply another brush. If it passes the
        // message on, the case above returns the face brush.
        UINT colorMessage = WM_CTLCOLORDLG;
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessage(window, colorMessage, wParam, reinterpret_cast<LPARAM>(window)));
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
      if (wParam == VK_F4) {
        // The key may arrive at a control, but it is the top-level window that is to close.
        SendMessage(tolvane::win32::TopLevel(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      MarkDefaultReached(window, message);
      return 0;
    case WM_SYSCOMMAND:
      // The four low bits are not part of the command: 0xF063 becomes 0xF060, which is SC_CLOSE.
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
      MarkDefaultReached(window, message);
      return 0;
    default:
      return 0;
  }
}
