// SPDX-License-Identifier: GPL-3.0-or-later
// CBitmapButton: a button drawn with up to four pictures.

#include "platform/afx/afx.h"

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CBitmapButton::LoadBitmaps(LPCSTR up, LPCSTR down, LPCSTR focus, LPCSTR disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  BOOL ok = m_bitmap.LoadBitmap(up);
  // Only the up picture is required; the others fall back by the drawing rule.
  if (down != nullptr) m_bitmapSel.LoadBitmap(down);
  if (focus != nullptr) m_bitmapFocus.LoadBitmap(focus);
  if (disabled != nullptr) m_bitmapDisabled.LoadBitmap(disabled);
  return ok;
}

BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  CString caption;
  GetWindowText(caption);
  if (!LoadBitmaps(caption + "U", caption + "D", caption + "F", caption + "X")) return FALSE;
  SizeToContent();
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP bm{};
  if (m_bitmap.m_hObject == nullptr || m_bitmap.GetBitmap(&bm) == 0) return;
  CRect rect;
  GetWindowRect(&rect);
  CWnd* parent = GetParent();
  if (parent != nullptr) parent->ScreenToClient(&rect);
  MoveWindow(rect.left, rect.top, bm.bmWidth, bm.bmHeight, TRUE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT drawItem) {
  if (drawItem == nullptr) return;
  // Pressed, else focused, else disabled, else up; a picture that was not
  // loaded lets the next rule decide.
  CBitmap* picture = &m_bitmap;
  UINT state = drawItem->itemState;
  if ((state & ODS_SELECTED) != 0 && m_bitmapSel.m_hObject != nullptr) {
    picture = &m_bitmapSel;
  } else if ((state & ODS_FOCUS) != 0 && m_bitmapFocus.m_hObject != nullptr) {
    picture = &m_bitmapFocus;
  } else if ((state & ODS_DISABLED) != 0 && m_bitmapDisabled.m_hObject != nullptr) {
    picture = &m_bitmapDisabled;
  }
  if (picture->m_hObject == nullptr) return;
  CDC* dc = CDC::FromHandle(drawItem->hDC);
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(picture);
  CRect rect(drawItem->rcItem);
  dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, SRCCOPY);
  if (old != nullptr) memory.SelectObject(old);
}
