// SPDX-License-Identifier: GPL-3.0-or-later
// CListBox: a list of texts.

#include "platform/afx/afx.h"

// Turns list box calls into LB_ messages to the attached window, passing the control's answers,
// negative error codes included, back to the caller.
IMPLEMENT_DYNAMIC(CListBox, CWnd)

int CListBox::AddString(LPCSTR text) {
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
int CListBox::GetText(int index, LPSTR buffer) const {
  return static_cast<int>(
      SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
void CListBox::GetText(int index, CString& text) const {
  int length = GetTextLen(index);
  // An invalid index gives LB_ERR, which is -1 and must not reach GetBufferSetLength as a length.
  if (length < 0) {
    text.Empty();
    return;
  }
  GetText(index, text.GetBufferSetLength(length));
  text.ReleaseBuffer(length);
}
int CListBox::GetTextLen(int index) const {
  return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
}
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
