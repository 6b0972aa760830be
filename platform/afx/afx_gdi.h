// SPDX-License-Identifier: GPL-3.0-or-later
// Graphic objects and display contexts of the class library.
#pragma once

#include "platform/afx/afx_core.h"

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const;
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* description);
  int GetLogFont(LOGFONT* description) const;
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  // A font object for a handle; objects made here belong to the library.
  static CFont* FromHandle(HFONT font);
};

class CBrush : public CGdiObject {
 public:
  BOOL CreateSolidBrush(COLORREF color);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
};

class CBitmap : public CGdiObject {
 public:
  BOOL LoadBitmap(LPCSTR name);
  BOOL LoadBitmap(UINT id);
  int GetBitmap(BITMAP* bitmap) const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* FromHandle(HBITMAP bitmap);
};

class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }  // NOLINT
  BOOL Attach(HDC dc);
  HDC Detach();
  static CDC* FromHandle(HDC dc);

  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  HGDIOBJ SelectObject(HGDIOBJ object);
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  CSize GetTextExtent(LPCSTR text, int length) const;
  CSize GetTextExtent(const CString& text) const;
  BOOL TextOut(int x, int y, const CString& text);
  void FillRect(LPCRECT rect, CBrush* brush);
  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);

 protected:
  bool m_ownsHandle = false;
};

class CWnd;

// The context of a WM_PAINT handler: BeginPaint and EndPaint.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

// The context of a window's client area outside painting.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};
