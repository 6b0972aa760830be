// SPDX-License-Identifier: GPL-3.0-or-later
// CButton: push buttons, check boxes and radio buttons; owner-drawn
// buttons draw themselves through DrawItem.

#include "platform/afx/afx.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::DrawItem(LPDRAWITEMSTRUCT /*drawItem*/) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}
