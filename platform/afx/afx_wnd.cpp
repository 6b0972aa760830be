// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/afx/afx.h"

// Ties window handles to CWnd objects and routes each message of a subclassed window to its
// object. SubclassWindow enters the object in the permanent map and installs AfxWndProc, which
// looks the object up, records the message on a stack and calls WindowProc. OnWndMsg offers
// control notifications to the control's own object before the parent's handlers. What nobody
// handles goes through DefWindowProc to the procedure that was there before subclassing. Default
// reads the recorded message, so it only has an effect while a message is being dispatched.
// WM_NCDESTROY ends the tie between object and window.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace platform = tolvane::afx::platform;

namespace {

std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// Objects for windows no object of the program is attached to. They are
// dropped once their window is gone.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& TemporaryMap() {
  static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

struct CurrentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<CurrentMessage> g_messages;

// Both callers test IsCtlColor first, so the default branch is not reached from them.
UINT CtlColorKind(UINT message) {
  switch (message) {
    case WM_CTLCOLOREDIT:
      return CTLCOLOR_EDIT;
    case WM_CTLCOLORLISTBOX:
      return CTLCOLOR_LISTBOX;
    case WM_CTLCOLORBTN:
      return CTLCOLOR_BTN;
    case WM_CTLCOLORDLG:
      return CTLCOLOR_DLG;
    case WM_CTLCOLORSTATIC:
      return CTLCOLOR_STATIC;
    default:
      return CTLCOLOR_MSGBOX;
  }
}

bool IsCtlColor(UINT message) {
  return message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORBTN ||
         message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC;
}

}  // namespace

// The stack holds one entry per dispatch in progress. If a WM_COMMAND handler sends WM_SETFONT to
// a subclassed window, that entry lies on top until the inner call returns, and Default then sees
// WM_COMMAND again. After WindowProc returns the object may have deleted itself, so it must not be
// touched here.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* object = CWnd::FromHandlePermanent(window);
  if (object == nullptr) return ::DefWindowProc(window, message, wParam, lParam);
  g_messages.push_back(CurrentMessage{window, message, wParam, lParam});
  LRESULT result = object->WindowProc(message, wParam, lParam);
  g_messages.pop_back();
  return result;
}

CWnd::CWnd() = default;

// Detach removes the map entry, without which AfxWndProc would find a dangling pointer. The
// procedure is restored only while AfxWndProc is still the installed one, so a procedure that
// someone put on top later is not cut off.
CWnd::~CWnd() {
  if (m_hWnd != nullptr) {
    HWND window = m_hWnd;
    if (::IsWindow(window)) {
      // An object that goes before its window gives the window back to its
      // own procedure.
      if (m_pfnSuper != nullptr && platform::GetWindowProc(window) == &AfxWndProc) {
        platform::SetWindowProc(window, m_pfnSuper);
      }
    }
    Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  auto& map = PermanentMap();
  auto it = map.find(window);
  return it != map.end() ? it->second : nullptr;
}

// The permanent object wins over a temporary one. Each lookup that gets past it first sweeps out
// temporaries whose windows are gone, so a returned temporary must not be kept beyond the life of
// its window.
CWnd* CWnd::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(window)) return permanent;
  auto& temporary = TemporaryMap();
  for (auto it = temporary.begin(); it != temporary.end();) {
    if (!::IsWindow(it->first)) {
      // With the handle cleared, the destructor that erase triggers has no window to restore or
      // detach.
      it->second->m_hWnd = nullptr;
      it = temporary.erase(it);
    } else {
      ++it;
    }
  }
  auto& slot = temporary[window];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = window;
  }
  return slot.get();
}

// An object holds one window at a time, so a second Attach fails until Detach. A window already in
// the map is taken over by the newest object.
BOOL CWnd::Attach(HWND window) {
  if (window == nullptr || m_hWnd != nullptr) return FALSE;
  m_hWnd = window;
  PermanentMap()[window] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window != nullptr) {
    auto& map = PermanentMap();
    auto it = map.find(window);
    // The entry may belong to another object, as when this one is a temporary or was replaced by a
    // later Attach; then it stays.
    if (it != map.end() && it->second == this) map.erase(it);
  }
  m_hWnd = nullptr;
  return window;
}

// The object is in the map before the procedure changes, so the first message to reach AfxWndProc
// already finds it.
BOOL CWnd::SubclassWindow(HWND window) {
  if (!Attach(window)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = platform::SetWindowProc(window, &AfxWndProc);
  // Keeping AfxWndProc as the previous procedure would make DefWindowProc call back into this
  // object without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  if (control == nullptr) return FALSE;
  return SubclassWindow(control);
}

// The procedure goes back while the handle is still known; Detach then clears it and returns it to
// the caller. For a window that was only attached, m_pfnSuper is null and just the detaching
// happens.
HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  if (m_pfnSuper != nullptr) platform::SetWindowProc(m_hWnd, m_pfnSuper);
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// A FALSE from OnWndMsg means unhandled, and whatever it left in result is then replaced by the
// default handling's answer.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// The message is replayed with the parameters it arrived with, whatever the handler did to its own
// arguments. Outside a dispatch there is nothing to replay and the result is 0.
LRESULT CWnd::Default() {
  if (g_messages.empty()) return 0;
  const CurrentMessage& current = g_messages.back();
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) {
        *result = 1;
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      return OnNotify(wParam, lParam, result);
    case WM_DRAWITEM: {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      CWnd* child = draw != nullptr ? FromHandlePermanent(draw->hwndItem) : nullptr;
      // A window that is its own draw source must not be notified as its own child. If the child
      // declines, the message map below gets its turn.
      if (child != nullptr && child != this &&
          child->OnChildNotify(message, wParam, lParam, result)) {
        return TRUE;
      }
      break;
    }
    // This bypasses the message map, so the detaching in OnNcDestroy cannot be missed. TRUE keeps
    // WindowProc from running the default handling again on an object that may be deleted by now.
    case WM_NCDESTROY: {
      OnNcDestroy();
      return TRUE;
    }
    default:
      break;
  }
  if (IsCtlColor(message)) {
    // For these messages lParam is the control's window and wParam its device context. The
    // control's object may supply the brush first; OnCtlColor is asked only if it declines.
    auto control = reinterpret_cast<HWND>(lParam);
    if (control != m_hWnd) {
      CWnd* child = FromHandlePermanent(control);
      if (child != nullptr && child->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    }
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    HBRUSH brush = OnCtlColor(dc, FromHandle(control), CtlColorKind(message));
    if (brush != nullptr) {
      *result = reinterpret_cast<LRESULT>(brush);
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
  if (entry == nullptr) return FALSE;
  return entry->pfn(this, wParam, lParam, result);
}

// The low word of wParam is the command id and the high word the notification code: 0x00010064
// gives id 100 and code 1. Menus and accelerators pass no control window, so they go straight to
// OnCmdMsg.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  auto control = reinterpret_cast<HWND>(lParam);
  if (control != nullptr && control != m_hWnd) {
    CWnd* child = FromHandlePermanent(control);
    // The child's result is dropped because OnWndMsg answers a handled WM_COMMAND with 1.
    LRESULT ignored = 0;
    if (child != nullptr && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
  }
  return OnCmdMsg(id, static_cast<int>(code));
}

BOOL CWnd::OnNotify(WPARAM /*wParam*/, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  if (header->hwndFrom != nullptr && header->hwndFrom != m_hWnd) {
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child != nullptr && child->OnChildNotify(WM_NOTIFY, header->idFrom, lParam, result))
      return TRUE;
  }
  // The entry is matched by notification code and control id together, both taken from the header
  // rather than from wParam.
  const AFX_MSGMAP_ENTRY* entry =
      FindMessageEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  if (entry == nullptr) return FALSE;
  return entry->pfn(this, header->idFrom, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks for the control's own handler under the message number shifted by WM_REFLECT_BASE, which
// keeps it apart from a handler for the same message sent to the control as a parent. FALSE hands
// the message back to the parent.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (IsCtlColor(message)) {
    // The five colour messages share one reflected entry. The handler learns which one it was from
    // lParam, which carries the CTLCOLOR kind in place of the control's handle.
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
    if (entry == nullptr) return FALSE;
    return entry->pfn(this, wParam, static_cast<LPARAM>(CtlColorKind(message)), result);
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_REFLECT_BASE + message, 0, 0);
  if (entry == nullptr) return FALSE;
  return entry->pfn(this, wParam, lParam, result);
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }

// Offers the message to the target window's object, then to each ancestor's, until one takes it.
// The stop window is itself still asked.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND window = msg->hwnd; window != nullptr; window = ::GetParent(window)) {
    CWnd* object = FromHandlePermanent(window);
    if (object != nullptr && object->PreTranslateMessage(msg)) return TRUE;
    if (window == stop) break;
    // For a window that is not a child, GetParent can return its owner; ending here keeps a
    // popup's messages from its owner's object.
    if ((::GetWindowLong(window, GWL_STYLE) & WS_CHILD) == 0) break;
  }
  return FALSE;
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT /*flags*/) {
  DWORD style = GetStyle();
  // Removal comes before adding, so a bit in both arguments ends up set: style 5 with remove 1 and
  // add 2 becomes 6. An unchanged style is not written and gives FALSE.
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  return TRUE;
}

// The size passed to the system counts the terminating null, so a text of 5 characters is read
// with size 6 and the string is then closed at length 5.
void CWnd::GetWindowText(CString& text) const {
  int length = ::GetWindowTextLength(m_hWnd);
  LPSTR buffer = text.GetBufferSetLength(length);
  ::GetWindowText(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer(length);
}

int CWnd::GetWindowText(LPSTR buffer, int size) const {
  return ::GetWindowText(m_hWnd, buffer, size);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
void CWnd::SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr),
              redraw);
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  HWND window = m_hWnd;
  BOOL ok = ::DestroyWindow(window);
  // A window that was only attached, never subclassed, is not told.
  if (m_hWnd == window) Detach();
  return ok;
}

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }

// Right and bottom are coordinates, not sizes, so both corners are converted. With the client area
// starting at screen position 100,50, the rectangle 110,60,210,160 becomes 10,10,110,110.
void CWnd::ScreenToClient(LPRECT rect) const {
  POINT topLeft{rect->left, rect->top};
  POINT bottomRight{rect->right, rect->bottom};
  ::ScreenToClient(m_hWnd, &topLeft);
  ::ScreenToClient(m_hWnd, &bottomRight);
  *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }

void CWnd::ClientToScreen(LPRECT rect) const {
  POINT topLeft{rect->left, rect->top};
  POINT bottomRight{rect->right, rect->bottom};
  ::ClientToScreen(m_hWnd, &topLeft);
  ::ClientToScreen(m_hWnd, &bottomRight);
  *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  // The system wants a size instead of a far corner: 10,20,110,70 is passed on as position 10,20
  // with width 100 and height 50.
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

// A given window is preferred, then the owner. A child without a given window passes null on to
// the platform, as does a window with no owner.
void CWnd::CenterWindow(CWnd* alternateOwner) {
  HWND over = alternateOwner != nullptr ? alternateOwner->m_hWnd : nullptr;
  if (over == nullptr && (GetStyle() & WS_CHILD) == 0) over = ::GetWindow(m_hWnd, GW_OWNER);
  platform::CenterWindowOver(m_hWnd, over);
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  return ::ReleaseDC(m_hWnd, dc->Detach());
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }

void CWnd::CheckRadioButton(int first, int last, int check) {
  ::CheckRadioButton(m_hWnd, first, last, check);
}
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

// One DoDataExchange override serves both directions: TRUE reads the controls into the members,
// FALSE writes the members to the controls.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange* /*dx*/) {}

void CWnd::OnPaint() { Default(); }
void CWnd::OnDestroy() { Default(); }

// Default must run first, since it needs both the previous procedure and the handle. PostNcDestroy
// must be last, since an override may delete the object and no member may be used afterwards.
void CWnd::OnNcDestroy() {
  Default();
  // The window has gone: give back the procedure and let go of the handle.
  m_pfnSuper = nullptr;
  Detach();
  PostNcDestroy();
}

// These handlers ignore their arguments, because Default takes the message from the dispatch
// stack. An override that calls them with altered values does not change what the window receives.
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* /*window*/, UINT ctlColor) {
  // Dialogs paint their face, labels, group boxes and read-only fields in the
  // application's dialog colours when it set some.
  CWinApp* app = AfxGetApp();
  // Edit and list box kinds keep their usual colours. Read-only and disabled fields are still
  // covered because Windows sends WM_CTLCOLORSTATIC for them.
  if (app != nullptr && app->m_hDlgBkBrush != nullptr && IsKindOf(RUNTIME_CLASS(CDialog)) &&
      ctlColor != CTLCOLOR_EDIT && ctlColor != CTLCOLOR_LISTBOX) {
    if (dc != nullptr) {
      // The brush only fills the area; the text and the cells behind its characters take their
      // colours from the device context.
      dc->SetTextColor(app->m_crDlgTextClr);
      dc->SetBkColor(app->m_crDlgBkClr);
    }
    return app->m_hDlgBkBrush;
  }
  return reinterpret_cast<HBRUSH>(Default());
}

// ------------------------------------------------------------------ data exchange

HWND CDataExchange::PrepareCtrl(int id) { return ::GetDlgItem(m_pDlgWnd->m_hWnd, id); }

// UpdateData can run many times for one dialog, so a control that already has its window is left
// alone.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd != nullptr) return;
  control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    int length = ::GetWindowTextLength(control);
    LPSTR buffer = value.GetBufferSetLength(length);
    ::GetWindowText(control, buffer, length + 1);
    value.ReleaseBuffer(length);
  } else {
    ::SetWindowText(control, value);
  }
}
