// SPDX-License-Identifier: GPL-3.0-or-later
// CImageList: a row of equal pictures for the list and tree controls.

#include "platform/afx/afx.h"
#include "platform/afx/afx_temporary.h"

// Holds an image list that the object owns: Create loads one and attaches it, and destruction
// frees whatever is still attached, so a list that must outlive the object has to be taken out
// with Detach. FromHandle instead gives objects that only borrow their list.
CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  return Create(MAKEINTRESOURCE(static_cast<int>(bitmapId)), cx, grow, mask);
}

BOOL CImageList::Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask) {
  return Attach(::ImageList_LoadImage(AfxGetResourceHandle(), bitmapName, cx, grow, mask,
                                      IMAGE_BITMAP, LR_DEFAULTCOLOR));
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (list == nullptr) return FALSE;
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  return ::ImageList_Destroy(Detach());
}

int CImageList::GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }

CImageList* CImageList::FromHandle(HIMAGELIST list) {
  struct Unowned : CImageList {
    // Runs before the base destructor, which then finds no list to destroy.
    ~Unowned() override { m_hImageList = nullptr; }
  };
  return tolvane::afx::TemporaryObjectFor<Unowned>(list, &CImageList::m_hImageList);
}
