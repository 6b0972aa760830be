// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/afx/afx.h"
#include "platform/afx/afx_temporary.h"

// ------------------------------------------------------------------ objects

CGdiObject::~CGdiObject() { DeleteObject(); }

// The null test lets the creating methods pass a platform call's return value straight in: a
// failed call becomes FALSE and m_hObject keeps its value. A handle accepted here is deleted by
// the destructor.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach clears the member first, so the destructor's later call finds null and does nothing.
  BOOL ok = ::DeleteObject(Detach());
  return ok;
}

int CGdiObject::GetObject(int size, LPVOID buffer) const {
  return ::GetObject(m_hObject, size, buffer);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* description) {
  return Attach(::CreateFontIndirect(description));
}

int CFont::GetLogFont(LOGFONT* description) const {
  return ::GetObject(m_hObject, sizeof(LOGFONT), description);
}

CFont* CFont::FromHandle(HFONT font) {
  // A temporary object must not delete the font when the process ends: the
  // handle has an owner of its own.
  struct Unowned : CFont {
    // Runs before the CGdiObject destructor, which then finds no handle to delete.
    ~Unowned() override { m_hObject = nullptr; }
  };
  return tolvane::afx::TemporaryObjectFor<Unowned>(font, &CGdiObject::m_hObject);
}

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

BOOL CBitmap::LoadBitmap(LPCSTR name) { return Attach(::LoadBitmap(AfxGetResourceHandle(), name)); }

// The number is packed into a pointer-shaped name, so both overloads load the same way.
BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(static_cast<int>(id))); }

int CBitmap::GetBitmap(BITMAP* bitmap) const {
  return ::GetObject(m_hObject, sizeof(BITMAP), bitmap);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
  struct Unowned : CBitmap {
    ~Unowned() override { m_hObject = nullptr; }
  };
  return tolvane::afx::TemporaryObjectFor<Unowned>(bitmap, &CGdiObject::m_hObject);
}

// ------------------------------------------------------------------ contexts

CDC::~CDC() {
  if (m_ownsHandle && m_hDC != nullptr) ::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC dc) {
  if (dc == nullptr) return FALSE;
  // Ownership is not claimed: m_ownsHandle starts false, so a borrowed context is not deleted by
  // the destructor.
  m_hDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = nullptr;
  m_ownsHandle = false;
  return dc;
}

// Needs no unowned variant as fonts and bitmaps do, because m_ownsHandle is false in a new CDC.
CDC* CDC::FromHandle(HDC dc) { return tolvane::afx::TemporaryObjectFor<CDC>(dc, &CDC::m_hDC); }

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  // A null context asks for one compatible with the screen.
  HDC memory = ::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : nullptr);
  if (memory == nullptr) return FALSE;
  m_hDC = memory;
  // A memory context must be deleted rather than released, so the destructor is told to do it.
  m_ownsHandle = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  BOOL ok = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  m_ownsHandle = false;
  return ok;
}

CFont* CDC::SelectObject(CFont* font) {
  if (font == nullptr) return nullptr;
  // Returns the font that was selected before. The caller should select it back before deleting
  // its own font, which must not be in use by a context then.
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (bitmap == nullptr) return nullptr;
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }

CSize CDC::GetTextExtent(LPCSTR text, int length) const {
  // Starts at zero so that a failed measurement yields an empty size.
  SIZE size{0, 0};
  ::GetTextExtentPoint32(m_hDC, text, length, &size);
  return CSize(size);
}

CSize CDC::GetTextExtent(const CString& text) const {
  return GetTextExtent(text, text.GetLength());
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
  return ::TextOut(m_hDC, x, y, text, text.GetLength());
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  // The right and bottom edges are left out: 0,0,10,5 fills columns 0 to 9 and rows 0 to 4.
  if (brush != nullptr) ::FillRect(m_hDC, rect, static_cast<HBRUSH>(brush->m_hObject));
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
  // The source may be null for raster operations that read none, such as BLACKNESS.
  return ::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : nullptr, sx, sy,
                  rop);
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  // The window handle is stored first because EndPaint needs the same window and m_ps again.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // EndPaint has already given the context back, so the base class is left without a handle.
  Detach();
}

CClientDC::CClientDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
  // With no window this is the context of the whole screen, and the stored null handle releases it
  // correctly.
  Attach(::GetDC(m_hWnd));
}

// A context from GetDC is released, not deleted; Detach empties the object in the same step.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
