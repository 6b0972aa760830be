// SPDX-License-Identifier: GPL-3.0-or-later
// Control classes of the class library.
#pragma once

#include "platform/afx/afx_wnd.h"

// Declares the wrappers through which a program drives standard controls. The control classes
// derive from CWnd, while CImageList derives from CObject because an image list has a handle of
// its own kind and is not a window. The pieces meet in two places: CBitmapButton replaces the
// drawing hook of CButton with its four pictures, and the list and tree classes accept a
// CImageList, into which the image numbers given to their items count.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetState() const;
  // Owner-drawn buttons draw themselves here.
  virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
  // WM_DRAWITEM goes to the parent of an owner-drawn button, not to the button, so the button
  // needs this override to answer messages that its parent received.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A button drawn with up to four pictures: up, pressed ("down"), focused and
// disabled.
class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)

 public:
  // Only the up picture has no default; the other three may be left null.
  BOOL LoadBitmaps(LPCSTR up, LPCSTR down = nullptr, LPCSTR focus = nullptr,
                   LPCSTR disabled = nullptr);
  // Attaches to the dialog's button and loads the pictures named by its
  // caption followed by "U", "D", "F" and "X"; sizes the button to the up
  // picture.
  BOOL AutoLoad(UINT id, CWnd* parent);
  void SizeToContent();
  void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

  // The pictures are held by value, so their handles are deleted with the button object, before
  // its CWnd part is destroyed.
  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  int AddString(LPCSTR text);
  int GetCount() const;
  // The buffer's size is not passed, so the caller must provide GetTextLen(index) plus one for the
  // terminating null: "Open" has length 4 and needs 5 bytes.
  int GetText(int index, LPSTR buffer) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  void ResetContent();
};

class CImageList : public CObject {
 public:
  CImageList() = default;
  ~CImageList() override;
  HIMAGELIST m_hImageList = nullptr;
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // Lends the handle and keeps it in m_hImageList, so the receiver must not destroy it.
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  int GetImageCount() const;
  static CImageList* FromHandle(HIMAGELIST list);
};

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)

 public:
  int InsertColumn(int column, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1,
                   int subItem = -1);
  int InsertItem(const LVITEM* item);
  int InsertItem(int index, LPCSTR text);
  int InsertItem(int index, LPCSTR text, int image);
  int InsertItem(UINT mask, int index, LPCSTR text, UINT state, UINT stateMask, int image,
                 LPARAM lParam);
  BOOL SetItem(const LVITEM* item);
  // The mask bits, such as LVIF_TEXT, say which of the following values count; stateMask does the
  // same for the single bits of state.
  BOOL SetItem(int index, int subItem, UINT mask, LPCSTR text, int image, UINT state,
               UINT stateMask, LPARAM lParam);
  BOOL GetItem(LVITEM* item) const;
  BOOL SetItemText(int index, int subItem, LPCSTR text);
  CString GetItemText(int index, int subItem) const;
  // Wide enough to carry a pointer. The control only stores the value, so memory it points to
  // remains the program's to free.
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  int GetItemCount() const;
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  // The search begins after start, and -1 begins before the first row. With rows 2 and 5 selected,
  // LVNI_SELECTED gives 2 from -1, 5 from 2, and then -1 for no more.
  int GetNextItem(int start, int flags) const;
  // Only bits set in mask change: state 0 with mask LVIS_SELECTED deselects the row and leaves its
  // focus alone.
  BOOL SetItemState(int index, UINT state, UINT mask);
  UINT GetItemState(int index, UINT mask) const;
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle() const;
  CImageList* SetImageList(CImageList* list, int kind);
  BOOL SetBkImage(LVBKIMAGE* image);
  BOOL GetBkImage(LVBKIMAGE* image) const;
  int GetColumnWidth(int column) const;
};

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)

 public:
  HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                       UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL Expand(HTREEITEM item, UINT code);
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetSelectedItem() const;
  HTREEITEM GetRootItem() const;
  // Gives the first child; GetNextSiblingItem then steps through the rest until it returns null.
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  CString GetItemText(HTREEITEM item) const;
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SelectItem(HTREEITEM item);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  UINT GetCount() const;
  CImageList* SetImageList(CImageList* list, int kind);
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  // The tooltip window goes with its object.
  ~CToolTipCtrl() override;
  BOOL Create(CWnd* owner, DWORD style = 0);
  BOOL AddTool(CWnd* window, LPCSTR text, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
  // A tooltip must see the mouse messages of the windows it describes, and the caller passes them
  // in here.
  void RelayEvent(LPMSG msg);
  void GetText(CString& text, CWnd* window, UINT_PTR toolId = 0) const;
  int GetToolCount() const;
  void Activate(BOOL activate);
};
