// SPDX-License-Identifier: GPL-3.0-or-later
#include "hyperlink/hyperlink.h"

// Turns a static control into a link that paints its state and opens its target. PreSubclassWindow
// prepares text, font, size, cursor and tooltip once the window is attached. After that, the mouse
// and focus handlers mostly set the hover and active flags and ask for a repaint, during which
// CtlColor picks the colour from those flags. Clicks and the space bar meet in ActivateLink, which
// sets the visited flag. Colours and the hand cursor are static, shared by every link of the
// process.
IMPLEMENT_DYNAMIC(CHyperLink, CStatic)

COLORREF CHyperLink::s_crLink = RGB(0, 0, 255);
COLORREF CHyperLink::s_crActive = RGB(0, 128, 128);
COLORREF CHyperLink::s_crVisited = RGB(128, 0, 128);
COLORREF CHyperLink::s_crHover = RGB(255, 0, 0);
HCURSOR CHyperLink::s_hHandCursor = nullptr;

// WM_CTLCOLOR goes to the parent window; the reflecting entry sends it back here, so that the link
// picks its own colours in CtlColor.
BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_NCHITTEST()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CHyperLink::CHyperLink()
    : m_bActive(FALSE),
      m_bHover(FALSE),
      m_bVisited(FALSE),
      m_dwLinkStyle(linkUnderline | linkAutoSize | linkFocusOnClick) {}

CHyperLink::~CHyperLink() { m_fontLink.DeleteObject(); }

void CHyperLink::SetTarget(LPCTSTR target) { m_strTarget = target; }

// Only the stored colours change; no window is repainted here, so a link shows them the next time
// it paints.
void CHyperLink::SetLinkColors(COLORREF link, COLORREF active, COLORREF visited, COLORREF hover) {
  s_crLink = link;
  s_crActive = active;
  s_crVisited = visited;
  s_crHover = hover == 0xFFFFFFFF ? GetSysColor(COLOR_HIGHLIGHT) : hover;
}

void CHyperLink::PreSubclassWindow() {
  // A link without a target takes its text as target; a link without text
  // shows its target.
  if (m_strTarget.IsEmpty()) GetWindowText(m_strTarget);
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) SetWindowText(m_strTarget);

  CFont* font = GetFont();
  if (font != nullptr) {
    LOGFONT lf;
    font->GetLogFont(&lf);
    lf.lfUnderline = (m_dwLinkStyle & linkUnderline) != 0 ? 1 : 0;
    if (m_fontLink.CreateFontIndirect(&lf)) SetFont(&m_fontLink, TRUE);
    // Comes after the text is settled and m_fontLink is created, since FitToText measures that
    // text in that font.
    FitToText();
  } else {
    // Without a font of the control there is nothing to measure the text in.
    m_dwLinkStyle &= ~linkAutoSize;
  }

  if ((m_dwLinkStyle & linkNoHandCursor) == 0) LoadHandCursor();

  CRect rect;
  // Read after FitToText, so the tooltip's area is the fitted size.
  GetClientRect(&rect);
  m_wndTip.Create(this);
  m_wndTip.AddTool(this, m_strTarget, &rect, 1);

  CStatic::PreSubclassWindow();
}

BOOL CHyperLink::PreTranslateMessage(MSG* msg) {
  // The tooltip sees mouse messages only by this relay; the message then goes on as usual.
  m_wndTip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

HBRUSH CHyperLink::CtlColor(CDC* dc, UINT /*ctlColor*/) {
  // Hover wins over active, and active over visited. The constructor's style is 0x01 | 0x04 | 0x10
  // = 0x15, without linkHoverColor, so the hover colour shows only after ChangeLinkStyle adds that
  // bit.
  if (m_bHover && (m_dwLinkStyle & linkHoverColor) != 0) {
    dc->SetTextColor(s_crHover);
  } else if (m_bActive && (m_dwLinkStyle & linkNoActiveColor) == 0) {
    dc->SetTextColor(s_crActive);
  } else if (m_bVisited) {
    dc->SetTextColor(s_crVisited);
  } else {
    dc->SetTextColor(s_crLink);
  }
  dc->SetBkMode(TRANSPARENT);
  // A stock brush needs no deleting, and the null one leaves the background behind the text
  // unpainted.
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

LRESULT CHyperLink::OnNcHitTest(CPoint /*point*/) {
  // A label lets the mouse through; a link keeps every click.
  return HTCLIENT;
}

void CHyperLink::OnMouseMove(UINT /*flags*/, CPoint point) {
  if (m_bHover) {
    CRect rect;
    GetClientRect(&rect);
    if (!rect.PtInRect(point)) {
      m_bHover = FALSE;
      ReleaseCapture();
      InvalidateRect(nullptr, TRUE);
    }
    return;
  }
  // Without the capture a move reaches the link only over it.
  m_bHover = TRUE;
  InvalidateRect(nullptr, TRUE);
  // With the capture, moves outside the window arrive here too, which is how the branch above
  // notices the mouse leaving and ends the hover.
  SetCapture();
}

void CHyperLink::OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {
  if ((m_dwLinkStyle & linkFocusOnClick) != 0) SetFocus();
  if ((m_dwLinkStyle & linkOpenOnPress) != 0) ActivateLink();
  m_bActive = TRUE;
}

void CHyperLink::OnLButtonUp(UINT /*flags*/, CPoint /*point*/) {
  // With linkOpenOnPress the press has already opened the target, so the release must not open it
  // a second time.
  if (m_bActive && (m_dwLinkStyle & linkOpenOnPress) == 0) ActivateLink();
}

BOOL CHyperLink::OnSetCursor(CWnd* /*window*/, UINT /*hitTest*/, UINT /*message*/) {
  if (s_hHandCursor == nullptr) return FALSE;
  ::SetCursor(s_hHandCursor);
  return TRUE;
}

void CHyperLink::OnSetFocus(CWnd* /*oldWindow*/) {
  m_bActive = TRUE;
  InvalidateRect(nullptr, TRUE);
}

void CHyperLink::OnKillFocus(CWnd* /*newWindow*/) {
  m_bHover = FALSE;
  m_bActive = FALSE;
  InvalidateRect(nullptr, TRUE);
}

void CHyperLink::OnKeyDown(UINT ch, UINT /*repeat*/, UINT /*flags*/) {
  if (ch == VK_SPACE) {
    ActivateLink();
  } else {
    Default();
  }
}

void CHyperLink::ActivateLink() {
  int result = ShellOpen(m_strTarget, SW_SHOW);
  if (result <= HINSTANCE_ERROR) {
    MessageBeep(MB_ICONEXCLAMATION);
    ShowOpenError(result);
    return;
  }
  m_bVisited = TRUE;
  InvalidateRect(nullptr, TRUE);
}

BOOL CHyperLink::ChangeLinkStyle(DWORD remove, DWORD add, BOOL apply) {
  if ((remove & add) != 0) return FALSE;
  // For example, style 0x15 with remove 0x01 and add 0x02 becomes 0x16. On a link not yet attached
  // only the bits change, and PreSubclassWindow applies them later.
  m_dwLinkStyle = (m_dwLinkStyle & ~remove) | add;
  if (!apply || !::IsWindow(m_hWnd)) return TRUE;

  if (((add | remove) & linkUnderline) != 0) {
    CFont* font = GetFont();
    if (font != nullptr) {
      LOGFONT lf;
      // Read before m_fontLink is deleted, because the control's current font may be m_fontLink
      // itself.
      font->GetLogFont(&lf);
      lf.lfUnderline = (m_dwLinkStyle & linkUnderline) != 0 ? 1 : 0;
      m_fontLink.DeleteObject();
      m_fontLink.CreateFontIndirect(&lf);
      SetLinkFont(&m_fontLink);
    }
  }
  if ((add & linkAutoSize) != 0) FitToText();
  if ((remove & linkHoverColor) != 0) InvalidateRect(nullptr, TRUE);
  return TRUE;
}

void CHyperLink::SetLinkFont(CFont* font) {
  ShowWindow(SW_HIDE);
  // The description is read first: the font given may be m_fontLink itself.
  LOGFONT lf;
  font->GetLogFont(&lf);
  m_fontLink.DeleteObject();
  m_fontLink.CreateFontIndirect(&lf);
  SetFont(&m_fontLink, TRUE);
  FitToText();
  ShowWindow(SW_SHOW);
}

void CHyperLink::FitToText() {
  if ((m_dwLinkStyle & linkAutoSize) == 0) return;

  CRect window;
  GetWindowRect(&window);
  CWnd* parent = GetParent();
  // GetWindowRect gives screen coordinates, while MoveWindow places a child window in its parent's
  // client coordinates.
  if (parent != nullptr) parent->ScreenToClient(&window);
  CRect client;
  GetClientRect(&client);
  int borderWidth = window.Width() - client.Width();
  int borderHeight = window.Height() - client.Height();

  CString text;
  GetWindowText(text);
  CDC* dc = GetDC();
  // The text must be measured in the link's font, as a fresh device context has another one
  // selected. The old font goes back before the context is released.
  CFont* oldFont = dc->SelectObject(&m_fontLink);
  CSize extent = dc->GetTextExtent(text);
  if (oldFont != nullptr) dc->SelectObject(oldFont);
  ReleaseDC(dc);

  DWORD style = GetStyle();
  if ((style & SS_CENTERIMAGE) != 0) {
    // Shrinks evenly around the middle: height 40 with text 16 high gives d = 12, leaving 16. Text
    // larger than the window makes the difference negative, and the window grows on both sides
    // instead.
    int d = (window.Height() - extent.cy) / 2;
    window.top += d;
    window.bottom -= d;
  } else {
    window.bottom = window.top + extent.cy;
  }
  if ((style & SS_CENTER) != 0) {
    int e = (window.Width() - extent.cx) / 2;
    window.left += e;
    window.right -= e;
  } else if ((style & SS_RIGHT) != 0) {
    window.left = window.right - extent.cx;
  } else {
    window.right = window.left + extent.cx;
  }
  // The rectangle now has the text's size, so the borders are added back: text 80 wide in a window
  // of 200 with a client width of 196 gives 84.
  MoveWindow(window.left, window.top, window.Width() + borderWidth, window.Height() + borderHeight,
             TRUE);
}

void CHyperLink::LoadHandCursor() {
  if (s_hHandCursor != nullptr) return;
  char directory[MAX_PATH] = {0};
  GetWindowsDirectory(directory, MAX_PATH);
  CString path = directory;
  path += kPathSeparator;
  path += "winhlp32.exe";
  HMODULE module = LoadLibrary(path);
  if (module != nullptr) {
    HCURSOR cursor = ::LoadCursor(module, MAKEINTRESOURCE(106));
    // The loaded cursor belongs to the module and goes with it at FreeLibrary, so a copy is kept.
    if (cursor != nullptr) s_hHandCursor = CopyIcon(cursor);
    FreeLibrary(module);
  }
  // Where the help viewer or its cursor is missing, the system's own
  // pointing hand stands in.
  if (s_hHandCursor == nullptr) {
    HCURSOR hand = ::LoadCursor(nullptr, IDC_HAND);
    if (hand != nullptr) s_hHandCursor = CopyIcon(hand);
  }
}
