// SPDX-License-Identifier: GPL-3.0-or-later
// CToolTipCtrl: the tooltip window and its tools.

#include "platform/afx/afx.h"

// Wraps the common-controls tooltip window, turning work on its tools into TTM_ messages. Create
// has to succeed before the other calls have a window to address. Tools are registered under an
// owner window and an id, the same pair GetText uses to find their text again.
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

CToolTipCtrl::~CToolTipCtrl() {
  // The window may already be gone, for instance destroyed along with its owner, so the handle is
  // checked first.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD style) {
  HWND window = ::CreateWindowEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                                 owner != nullptr ? owner->m_hWnd : nullptr, 0,
                                 AfxGetInstanceHandle(), nullptr);
  if (window == nullptr) return FALSE;
  return SubclassWindow(window);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, LPCRECT rect, UINT_PTR toolId) {
  if (window == nullptr) return FALSE;
  TOOLINFO info{};
  info.cbSize = tolvane::afx::platform::ToolInfoSize();
  info.hwnd = window->m_hWnd;
  info.uId = toolId;
  info.lpszText = const_cast<LPSTR>(text);
  if (rect != nullptr) {
    info.rect = *rect;
  } else {
    info.uFlags |= TTF_IDISHWND;
  }
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::RelayEvent(LPMSG msg) {
  SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

void CToolTipCtrl::GetText(CString& text, CWnd* window, UINT_PTR toolId) const {
  TOOLINFO info{};
  info.cbSize = tolvane::afx::platform::ToolInfoSize();
  info.hwnd = window != nullptr ? window->m_hWnd : nullptr;
  info.uId = toolId;
  constexpr int kRoom = 1024;
  info.lpszText = text.GetBuffer(kRoom);
  // Ends the buffer before the message goes out: if the control writes nothing, ReleaseBuffer,
  // which measures up to the NUL, yields an empty string.
  info.lpszText[0] = '\0';
  SendMessage(TTM_GETTEXT, kRoom, reinterpret_cast<LPARAM>(&info));
  text.ReleaseBuffer();
}

int CToolTipCtrl::GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }

void CToolTipCtrl::Activate(BOOL activate) {
  SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate));
}
