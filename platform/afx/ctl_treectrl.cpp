// SPDX-License-Identifier: GPL-3.0-or-later
// CTreeCtrl: the tree of items.

#include "platform/afx/afx.h"

// Wraps the common-controls tree view by packing arguments into TVM_ messages and casting the
// answers back. The control holds the items, and callers refer to them by HTREEITEM handles. The
// short InsertItem forms end in the full one, and the navigation getters go through GetNextItem,
// each with its own relation code.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  // The mask tells the control which of the fields below count; those whose bit is missing are
  // ignored, whatever they hold.
  insert.item.mask = mask;
  insert.item.pszText = const_cast<LPSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.state = state;
  insert.item.stateMask = stateMask;
  insert.item.lParam = lParam;
  return reinterpret_cast<HTREEITEM>(
      SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0,
                    0, parent, after);
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return reinterpret_cast<HTREEITEM>(
      SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// The caret and root queries concern the whole tree, so no starting item is given.
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  return GetNextItem(item, TVGN_NEXT);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // A text that fills the buffer may have been cut, so it is read again with twice the room. At
  // size 256, a text of 254 characters is returned at once, while one of 255 equals size - 1 and
  // leads to a pass with 512.
  for (int size = 256;; size *= 2) {
    CString text;
    TVITEM tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text.GetBuffer(size);
    tv.cchTextMax = size;
    BOOL ok = static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
    text.ReleaseBuffer();
    if (!ok) return CString();
    if (text.GetLength() < size - 1) return text;
  }
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = item;
  BOOL ok = static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
  // On failure the caller's variables keep their earlier values.
  if (ok) {
    image = tv.iImage;
    selectedImage = tv.iSelectedImage;
  }
  return ok;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}

// TVI_ROOT stands for the whole tree, so one message removes every item.
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  // The control answers with the list it used before; a null list takes the current one away.
  auto old = reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                  reinterpret_cast<LPARAM>(list != nullptr ? list->m_hImageList : nullptr)));
  return CImageList::FromHandle(old);
}
