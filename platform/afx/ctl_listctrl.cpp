// SPDX-License-Identifier: GPL-3.0-or-later
// CListCtrl: the report list (columns, rows, their texts, pictures and
// states).

#include "platform/afx/afx.h"

// Drives a report list by packing arguments into LVCOLUMN and LVITEM structures and sending them
// as LVM_ messages. The object keeps no rows or texts itself; all of that lives in the control.
// The longer InsertItem and SetItem overloads build their structure with MakeItem and pass it to
// the overloads that send it. The mask decides which fields the control looks at, so a value
// without its mask bit has no effect.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int subItem) {
  LVCOLUMN c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPSTR>(heading);
  // A width or subitem of -1 means not given: its mask bit stays off and the control uses its own
  // default.
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return static_cast<int>(
      SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(const LVITEM* item) {
  return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
}

int CListCtrl::InsertItem(int index, LPCSTR text) {
  return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int index, LPCSTR text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}

namespace {
LVITEM MakeItem(UINT mask, int index, int subItem, LPCSTR text, int image, UINT state,
                UINT stateMask, LPARAM lParam) {
  LVITEM item{};
  item.mask = mask;
  item.iItem = index;
  item.iSubItem = subItem;
  // The structure has a writable text pointer because it also serves for reading; inserting and
  // setting only read through it.
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  item.state = state;
  item.stateMask = stateMask;
  item.lParam = lParam;
  return item;
}
}  // namespace

int CListCtrl::InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT stateMask, int image,
                          LPARAM lParam) {
  // Subitem 0 is the row itself. An insertion cannot name another one, so texts for further
  // columns are set afterwards.
  LVITEM item = MakeItem(mask, index, 0, text, image, state, stateMask, lParam);
  return InsertItem(&item);
}

BOOL CListCtrl::SetItem(const LVITEM* item) {
  return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CListCtrl::SetItem(int index, int subItem, UINT mask, LPCSTR text, int image, UINT state,
                        UINT stateMask, LPARAM lParam) {
  LVITEM item = MakeItem(mask, index, subItem, text, image, state, stateMask, lParam);
  return SetItem(&item);
}

BOOL CListCtrl::GetItem(LVITEM* item) const {
  return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}

// The row travels in wParam and only the subitem and text are read from the structure, so no mask
// is needed.
BOOL CListCtrl::SetItemText(int index, int subItem, LPCSTR text) {
  LVITEM item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

// The control reports how many characters it copied, not how many there are, so a full buffer may
// mean a cut text. With 300 characters the first pass copies 255 into 256, which is not below 255,
// and the second pass with 512 returns the whole text.
CString CListCtrl::GetItemText(int index, int subItem) const {
  // Grows the buffer until the text fits.
  for (int size = 256;; size *= 2) {
    CString text;
    LVITEM item{};
    item.iSubItem = subItem;
    item.pszText = text.GetBuffer(size);
    item.cchTextMax = size;
    int length = static_cast<int>(
        SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    text.ReleaseBuffer();
    if (length < size - 1) return text;
  }
}

// The structure starts zeroed, so a row that cannot be read gives 0, the same as a row whose data
// is 0.
DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  GetItem(&item);
  return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  // Only the data bit is in the mask, so the null text and the zero image and state leave the
  // row's own values alone.
  return SetItem(index, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}

int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
BOOL CListCtrl::DeleteItem(int index) {
  return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)));
}
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }

int CListCtrl::GetNextItem(int start, int flags) const {
  return static_cast<int>(
      SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags)));
}

// Only bits in mask change: state 0 with LVIS_SELECTED in the mask deselects the row and keeps its
// focus. An index of -1 applies to every row.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEM item{};
  item.state = state;
  item.stateMask = mask;
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
  return static_cast<UINT>(
      SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}

// The zero in wParam is the style mask, and zero means all extended styles are replaced. To add
// one, combine it with GetExtendedStyle first. The previous styles are returned.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  return static_cast<DWORD>(
      SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

// Returns the list that was set before, or null if there was none. The returned object does not
// own its handle, so dropping the pointer does not destroy the old list. A null argument takes the
// current list away.
CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
  auto old = reinterpret_cast<HIMAGELIST>(
      SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                  reinterpret_cast<LPARAM>(list != nullptr ? list->m_hImageList : nullptr)));
  return CImageList::FromHandle(old);
}

BOOL CListCtrl::SetBkImage(LVBKIMAGE* image) {
  return static_cast<BOOL>(SendMessage(LVM_SETBKIMAGE, 0, reinterpret_cast<LPARAM>(image)));
}

BOOL CListCtrl::GetBkImage(LVBKIMAGE* image) const {
  return static_cast<BOOL>(SendMessage(LVM_GETBKIMAGE, 0, reinterpret_cast<LPARAM>(image)));
}

int CListCtrl::GetColumnWidth(int column) const {
  return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
}
