/*
 * Wraps the platform's standard controls: a method packs its arguments into a window message or
 * the structure that goes with it, sends it to the control and casts the answer back. The items,
 * texts and selections live in the control, so a window must be attached before these calls mean
 * anything. Bitmap buttons differ in that they keep their own pictures and paint them when the
 * parent passes the drawing request back. Image lists wrap a handle instead of a window, and free
 * it unless the wrapper is a temporary one.
 */
#include "platform/afx/afx.h"
#include "platform/afx/afx_temporary.h"

// The second name becomes the link to the base's record, so the chain for a bitmap button runs
// CBitmapButton, CButton, CWnd. Keep it in step with the class declaration.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

// ------------------------------------------------------------------ buttons

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
// Draws nothing: an owner-drawn button stays blank unless a derived class overrides this, as
// CBitmapButton does.
void CButton::DrawItem(LPDRAWITEMSTRUCT /*drawItem*/) {}

// Windows sends WM_DRAWITEM to the parent of an owner-drawn button, not to the button. This method
// takes the message once it is passed back, and marks it as handled; other messages go on to CWnd.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// Frees all four pictures first, so one left out of this call doesn't linger from an earlier one.
// The result reports the up picture alone; a failure to load another one shows only in the
// drawing.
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

// Subclassing comes first because the caption is read from the attached window. The caption "PLAY"
// asks for the bitmaps PLAYU, PLAYD, PLAYF and PLAYX. When PLAYU fails to load the result is
// FALSE, but the button stays attached.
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
  // GetWindowRect answers in screen coordinates, while MoveWindow places a child relative to its
  // parent's client area.
  if (parent != nullptr) parent->ScreenToClient(&rect);
  MoveWindow(rect.left, rect.top, bm.bmWidth, bm.bmHeight, TRUE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT drawItem) {
  if (drawItem == nullptr) return;
  // Pressed, else focused, else disabled, else up; a picture that was not
  // loaded lets the next rule decide.
  CBitmap* picture = &m_bitmap;
  UINT state = drawItem->itemState;
  // A pressed button with the focus has both bits set and shows the down picture; if that wasn't
  // loaded, the focus test comes next and can still match.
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
  // Copies pixels one to one without stretching, so a picture larger than the item is cut off at
  // the right and bottom.
  dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, SRCCOPY);
  // A bitmap can be selected into only one device context at a time and can't be deleted while
  // selected, so the picture is taken out again before memory goes away.
  if (old != nullptr) memory.SelectObject(old);
}

// ------------------------------------------------------------------ list box

int CListBox::AddString(LPCSTR text) {
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
// The message carries no buffer size, so the caller must supply room for GetTextLen(index) + 1
// chars.
int CListBox::GetText(int index, LPSTR buffer) const {
  return static_cast<int>(
      SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
void CListBox::GetText(int index, CString& text) const {
  int length = GetTextLen(index);
  // A bad index yields LB_ERR, which is -1, and must not be used as a buffer length.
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

// ------------------------------------------------------------------ image lists

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  // MAKEINTRESOURCE carries the number in a pointer, so the overload by name serves both.
  return Create(MAKEINTRESOURCE(static_cast<int>(bitmapId)), cx, grow, mask);
}

BOOL CImageList::Create(LPCSTR bitmapName, int cx, int grow, COLORREF mask) {
  return Attach(::ImageList_LoadImage(AfxGetResourceHandle(), bitmapName, cx, grow, mask,
                                      IMAGE_BITMAP, LR_DEFAULTCOLOR));
}

// Takes over the handle, which DeleteImageList or the destructor will free. The old handle is
// simply overwritten, so the object should hold none at this point. A null list leaves the object
// unchanged.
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
  // Detach clears the member before the list is destroyed, so a second call or the destructor
  // finds null and doesn't free the handle again.
  return ::ImageList_Destroy(Detach());
}

int CImageList::GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }

CImageList* CImageList::FromHandle(HIMAGELIST list) {
  // A wrapper that doesn't own its list. Its destructor runs before the one of CImageList and
  // clears the handle, so the base has nothing left to destroy and the list survives the wrapper.
  struct Unowned : CImageList {
    ~Unowned() override { m_hImageList = nullptr; }
  };
  return tolvane::afx::TemporaryObjectFor<Unowned>(list, &CImageList::m_hImageList);
}

// ------------------------------------------------------------------ list control

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int subItem) {
  LVCOLUMN c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  c.pszText = const_cast<LPSTR>(heading);
  // -1 means "not given": the field's bit stays out of the mask and the control ignores the field,
  // rather than taking -1 as a width or subitem.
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
// Fills all the fields it is given and leaves the choice to mask: the control ignores fields whose
// bit is missing, so callers can pass 0 or null for them.
LVITEM MakeItem(UINT mask, int index, int subItem, LPCSTR text, int image, UINT state,
                UINT stateMask, LPARAM lParam) {
  LVITEM item{};
  item.mask = mask;
  item.iItem = index;
  item.iSubItem = subItem;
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
  // Subitem 0 is the item itself, and only that can be inserted; texts in further columns are set
  // afterwards.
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

BOOL CListCtrl::SetItemText(int index, int subItem, LPCSTR text) {
  LVITEM item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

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
    // A length of size - 1 may mean that the text was cut, so it is read again. With 300 chars the
    // first round returns 255, which is not below 255; the second, with 512, returns 300. A text
    // of exactly 255 also takes two rounds.
    if (length < size - 1) return text;
  }
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // If the call fails, lParam keeps its initial 0, so the caller can't tell a bad index from
  // stored data of 0.
  GetItem(&item);
  return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  return SetItem(index, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}

int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
BOOL CListCtrl::DeleteItem(int index) {
  return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)));
}
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }

// The search begins after start and leaves start itself out; pass -1 to include the first item.
int CListCtrl::GetNextItem(int start, int flags) const {
  return static_cast<int>(
      SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), static_cast<LPARAM>(flags)));
}

// Only bits named in mask change: state 0 with mask LVIS_SELECTED clears the selection and leaves
// the focus as it was. The index travels in the message, so the structure needs no iItem.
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

// The 0 sent as the mask makes the control replace its whole set of extended styles. To add one,
// combine it with GetExtendedStyle first.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  return static_cast<DWORD>(
      SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

// A null list takes the current one away from the control. The previous list comes back in a
// wrapper that doesn't own it, so destroying that wrapper frees nothing.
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

// ------------------------------------------------------------------ tree control

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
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
  // The zeros for images, state and data are ignored, as the mask names the text alone.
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

HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  return GetNextItem(item, TVGN_NEXT);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  for (int size = 256;; size *= 2) {
    CString text;
    TVITEM tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text.GetBuffer(size);
    tv.cchTextMax = size;
    BOOL ok = static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
    text.ReleaseBuffer();
    // Checked before the length, since a failed call says nothing about the text; the caller gets
    // an empty text.
    if (!ok) return CString();
    // TVM_GETITEM reports success, not a length, so the length is measured by ReleaseBuffer at the
    // first zero. A text that fills the buffer, 255 chars at size 256, may be cut and is read
    // again with twice the room.
    if (text.GetLength() < size - 1) return text;
  }
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = item;
  BOOL ok = static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv)));
  // On failure the caller's variables keep their old values, so check the result before using
  // them.
  if (ok) {
    image = tv.iImage;
    selectedImage = tv.iSelectedImage;
  }
  return ok;
}

// A null item clears the selection.
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  auto old = reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind),
                  reinterpret_cast<LPARAM>(list != nullptr ? list->m_hImageList : nullptr)));
  return CImageList::FromHandle(old);
}

// ------------------------------------------------------------------ tooltips

CToolTipCtrl::~CToolTipCtrl() {
  // Windows destroys an owned window along with its owner, so the tooltip may be gone before this
  // object; IsWindow avoids destroying it again.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD style) {
  // The size and place are zero because a tooltip window sizes and places itself when it shows.
  // The owner also decides its lifetime.
  HWND window = ::CreateWindowEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                                 owner != nullptr ? owner->m_hWnd : nullptr, 0,
                                 AfxGetInstanceHandle(), nullptr);
  if (window == nullptr) return FALSE;
  return SubclassWindow(window);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, LPCRECT rect, UINT_PTR toolId) {
  if (window == nullptr) return FALSE;
  TOOLINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window->m_hWnd;
  info.uId = toolId;
  info.lpszText = const_cast<LPSTR>(text);
  if (rect != nullptr) {
    // With a rectangle, the tool is that part of the window, in client coordinates.
    info.rect = *rect;
  } else {
    info.uFlags |= TTF_IDISHWND;
  }
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

// AddTool doesn't ask the control to watch the window by itself (TTF_SUBCLASS), so the program
// must pass the window's mouse messages through here for tips to appear.
void CToolTipCtrl::RelayEvent(LPMSG msg) {
  SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

void CToolTipCtrl::GetText(CString& text, CWnd* window, UINT_PTR toolId) const {
  TOOLINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window != nullptr ? window->m_hWnd : nullptr;
  info.uId = toolId;
  constexpr int kRoom = 1024;
  info.lpszText = text.GetBuffer(kRoom);
  // Ends the buffer at once, so ReleaseBuffer finds an empty text if the control writes nothing,
  // for example for an unknown tool. kRoom includes the terminator, which leaves 1023 chars for
  // the text.
  info.lpszText[0] = '\0';
  SendMessage(TTM_GETTEXT, kRoom, reinterpret_cast<LPARAM>(&info));
  text.ReleaseBuffer();
}

int CToolTipCtrl::GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }

void CToolTipCtrl::Activate(BOOL activate) {
  SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate));
}
