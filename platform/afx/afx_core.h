// SPDX-License-Identifier: GPL-3.0-or-later
// The class library's foundations: strings, run-time class information,
// command targets with their message maps, and geometry helpers.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/afx/afx_platform.h"

// ------------------------------------------------------------------ CString

// A narrow text, in the narrow character set of the platform's "A" calls:
// UTF-8 on Linux, the ANSI code page on Windows.
class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  // Null becomes the empty text, as a std::string can't be built from a null pointer.
  CString(LPCSTR text)
      : m_text(text != nullptr ? text : "") {
  }  // NOLINT: implicit, so that a literal passes where a CString is asked for
  CString(LPCSTR text, int length);
  explicit CString(char ch, int repeat = 1);
  ~CString() = default;

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCSTR text);
  CString& operator=(char ch);
  CString& operator+=(const CString& other);
  CString& operator+=(LPCSTR text);
  CString& operator+=(char ch);

  // The pointer is good only until the text changes or the object dies. The "..." of a call such
  // as Format asks for no type and triggers no conversion, so cast a CString to LPCSTR there.
  operator LPCSTR() const { return m_text.c_str(); }  // NOLINT: the program relies on it

  // Counts chars, not letters: a letter that takes two bytes in UTF-8 adds 2. Zeros inside the
  // text count too, though readers of the LPCSTR stop there.
  int GetLength() const { return static_cast<int>(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
  void Empty() { m_text.clear(); }
  // at() throws std::out_of_range for an index outside the text, including index == GetLength(). A
  // negative index becomes a huge std::size_t and throws too.
  char GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
  char operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char ch) { m_text.at(static_cast<std::size_t>(index)) = ch; }

  int Compare(LPCSTR other) const;
  int CompareNoCase(LPCSTR other) const;

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  int Find(char ch) const;
  int Find(LPCSTR sub) const;
  int ReverseFind(char ch) const;
  void MakeUpper();
  void MakeLower();

  // printf formatting. "%ls" takes a wide string and converts it to the
  // narrow set; characters that have no form there become '?'.
  void Format(LPCSTR format, ...);
  void FormatV(LPCSTR format, va_list args);

  // Direct access to the text's storage: at least minLength characters plus
  // the terminator; ReleaseBuffer ends the text at newLength, or at the first
  // zero when newLength is -1.
  LPSTR GetBuffer(int minLength);
  LPSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCSTR b);
CString operator+(LPCSTR a, const CString& b);
// Without this overload, text + 'A' would convert text to LPCSTR and move that pointer on by 65,
// since the constructor from char is explicit.
CString operator+(const CString& a, char b);
// The LPCSTR forms keep text == "x" unambiguous: the compiler could otherwise turn the literal
// into a CString or the CString into a pointer, with neither choice better.
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCSTR b);
bool operator==(LPCSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCSTR b);
bool operator!=(LPCSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);

// ------------------------------------------------------------------ geometry

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

// The right and bottom edges lie just outside the area, so width is right - left. The constructors
// don't sort the edges: left > right is kept and gives a negative width.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // Point (10, 20) and size (30, 40) give the edges 10, 20, 40, 60.
  CRect(POINT topLeft, SIZE size)
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division drops the fraction toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  // The member hides the platform function of the same name, hence the "::". Both sides move, so
  // dx counts twice: edges 10 and 20 with dx 2 become 8 and 22.
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  // The left and top edges are inside, the right and bottom ones outside: 0, 0, 10, 10 holds (9,
  // 9) but not (10, 10).
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  // One collapsed axis is enough, and edges in reverse order count as empty too.
  BOOL IsRectEmpty() const { return left >= right || top >= bottom ? TRUE : FALSE; }
  operator LPRECT() { return this; }         // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT
  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// ------------------------------------------------------------------ objects

class CObject;

// One record describes one class and points to its base's record, so the chain of m_pBaseClass
// mirrors the inheritance.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  // Null in the records IMPLEMENT_DYNAMIC makes, so test it before a call.
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Pastes the bare class name: RUNTIME_CLASS(CEdit) becomes &CEdit::classCEdit.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves the access at public, so state it again for the members that follow. The override
// compiles only if a base class, in the end CObject, has the virtual function.
#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

// Use it in just one source file per class, since it defines the static record. The initializers
// are constants and addresses, so the record is ready before constructors of globals run, whatever
// the order of source files. The compiler doesn't check that base_class_name is the class's real
// base.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                    \
  const CRuntimeClass class_name::class##class_name = {                   \
      #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, nullptr, \
      RUNTIME_CLASS(base_class_name)};                                    \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

// The virtual destructor lets an object be deleted through a CObject pointer. The deleted copy
// operations also delete the implicit ones of derived classes, so pass such objects by pointer or
// reference.
class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

 protected:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

// ------------------------------------------------------------------ message maps

class CCmdTarget;

// A handler's entry: the message (or WM_COMMAND / WM_NOTIFY with its code and
// control range) and the function that cracks the parameters and calls the
// member. The function returns FALSE when the handler leaves the message to
// others (a reflected handler that returned no brush, say).
using AFX_PMSG = BOOL (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);

// A row of a class's message table. Rows for plain window messages leave the code and ids at 0;
// WM_COMMAND and WM_NOTIFY rows use them to tell controls apart. A row with a null pfn ends the
// table.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  // BN_CLICKED is 0, so ON_COMMAND and ON_BN_CLICKED rows for the same id hold the same numbers.
  UINT nCode;
  UINT nID;
  UINT nLastID;
  AFX_PMSG pfn;
};

// Joins a class's table to its base's. The link is a function because the base's map is a local
// static of GetThisMessageMap and can't be named from outside it.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages a parent hands back to the child control they are about.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// The framework's standard commands.
constexpr UINT ID_HELP = 0xE146;

// The static function lets a derived class link to this map without an object; the virtual one
// finds the map of an object's actual class. The access is protected afterwards.
#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                    \
 protected:

// Opens a function and a table that END_MESSAGE_MAP must close. The aliases tell the entry macros
// in between which class they serve. As the entries sit inside a member function, their lambdas
// may call protected and private handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the closing row, without which a search for an unlisted message would run past the array.
// Both objects are static, so the returned address stays valid.
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, nullptr }                                                                       \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// Only a lambda without captures converts to the plain function pointer AFX_PMSG. The entries
// expand in the source file that holds the map, so CDC and CWnd, which some of them use, must be
// complete there, not here.
#define AFX_THUNK [](CCmdTarget * target, WPARAM wParam, LPARAM lParam, LRESULT * result) -> BOOL
// The cast isn't checked at run time. It relies on the row coming from a map of target's own class
// or one of its bases; on another object the call would be undefined behavior.
#define AFX_SELF static_cast<ThisClass*>(target)
#define AFX_UNUSED_PARAMS \
  (void)wParam;           \
  (void)lParam;           \
  (void)result

// The macro ends in a comma, so entries are listed without one. The member can't decline the
// command: the entry returns TRUE whatever it does.
#define ON_COMMAND(id, memberFxn)                                                            \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK{AFX_UNUSED_PARAMS; \
  AFX_SELF->memberFxn();                                                                     \
  return TRUE;                                                                               \
  }                                                                                          \
  }                                                                                          \
  ,
#define ON_BN_CLICKED(id, memberFxn)                                     \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id), \
   AFX_THUNK{AFX_UNUSED_PARAMS;                                          \
  AFX_SELF->memberFxn();                                                 \
  return TRUE;                                                           \
  }                                                                      \
  }                                                                      \
  ,
// Common control codes count down from zero in unsigned arithmetic, so NM_CLICK, 0 - 2, is stored
// as 0xFFFFFFFE. The entry writes no result; the member gets the pointer and must do so.
#define ON_NOTIFY(code, id, memberFxn)                                               \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   AFX_THUNK{(void)wParam;                                                           \
  AFX_SELF->memberFxn(reinterpret_cast<NMHDR*>(lParam), result);                     \
  return TRUE;                                                                       \
  }                                                                                  \
  }                                                                                  \
  ,
#define ON_WM_PAINT()                              \
  {WM_PAINT, 0, 0, 0, AFX_THUNK{AFX_UNUSED_PARAMS; \
  AFX_SELF->OnPaint();                             \
  return TRUE;                                     \
  }                                                \
  }                                                \
  ,
#define ON_WM_DESTROY()                              \
  {WM_DESTROY, 0, 0, 0, AFX_THUNK{AFX_UNUSED_PARAMS; \
  AFX_SELF->OnDestroy();                             \
  return TRUE;                                       \
  }                                                  \
  }                                                  \
  ,
#define ON_WM_QUERYDRAGICON()                                       \
  {WM_QUERYDRAGICON, 0, 0, 0, AFX_THUNK{(void)wParam;               \
  (void)lParam;                                                     \
  *result = reinterpret_cast<LRESULT>(AFX_SELF->OnQueryDragIcon()); \
  return TRUE;                                                      \
  }                                                                 \
  }                                                                 \
  ,
// The device context in wParam is only borrowed for the call, so Detach must take it out of dc
// before dc is destroyed. A null brush turns into FALSE.
#define ON_WM_CTLCOLOR_REFLECT()                                     \
  {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, AFX_THUNK{CDC dc;         \
  dc.Attach(reinterpret_cast<HDC>(wParam));                          \
  HBRUSH brush = AFX_SELF->CtlColor(&dc, static_cast<UINT>(lParam)); \
  dc.Detach();                                                       \
  *result = reinterpret_cast<LRESULT>(brush);                        \
  return brush != nullptr ? TRUE : FALSE;                            \
  }                                                                  \
  }                                                                  \
  ,
// The point is in screen coordinates and may be negative on a monitor left of the main one.
// GET_X_LPARAM keeps the sign: 0xFFF6 reads as -10, where LOWORD would give 65526.
#define ON_WM_NCHITTEST()                                                              \
  {WM_NCHITTEST, 0, 0, 0, AFX_THUNK{(void)wParam;                                      \
  *result = AFX_SELF->OnNcHitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
  return TRUE;                                                                         \
  }                                                                                    \
  }                                                                                    \
  ,
// Here the point is in client coordinates, which go negative when a window holding the mouse
// capture sees the pointer pass its left or top edge.
#define AFX_MOUSE_ENTRY(message, memberFxn)                                \
  {message, 0, 0, 0, AFX_THUNK{(void)result;                               \
  AFX_SELF->memberFxn(static_cast<UINT>(wParam),                           \
                      CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
  return TRUE;                                                             \
  }                                                                        \
  }                                                                        \
  ,
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
// The member's answer goes into result; the entry returns TRUE even when that answer is FALSE.
// lParam holds the hit-test code low and the mouse message high.
#define ON_WM_SETCURSOR()                                                                       \
  {WM_SETCURSOR, 0, 0, 0,                                                                       \
   AFX_THUNK{* result = AFX_SELF->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                              LOWORD(static_cast<DWORD_PTR>(lParam)),           \
                                              HIWORD(static_cast<DWORD_PTR>(lParam)));          \
  return TRUE;                                                                                  \
  }                                                                                             \
  }                                                                                             \
  ,
#define ON_WM_SETFOCUS()                                                  \
  {WM_SETFOCUS, 0, 0, 0, AFX_THUNK{(void)lParam;                          \
  (void)result;                                                           \
  AFX_SELF->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); \
  return TRUE;                                                            \
  }                                                                       \
  }                                                                       \
  ,
#define ON_WM_KILLFOCUS()                                                  \
  {WM_KILLFOCUS, 0, 0, 0, AFX_THUNK{(void)lParam;                          \
  (void)result;                                                            \
  AFX_SELF->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); \
  return TRUE;                                                             \
  }                                                                        \
  }                                                                        \
  ,
// The low word of lParam is the repeat count, the high word the key flags: 0x001E0001 gives 1 and
// 0x001E.
#define ON_WM_KEYDOWN()                                                                  \
  {WM_KEYDOWN, 0, 0, 0, AFX_THUNK{(void)result;                                          \
  AFX_SELF->OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)), \
                      HIWORD(static_cast<DWORD_PTR>(lParam)));                           \
  return TRUE;                                                                           \
  }                                                                                      \
  }                                                                                      \
  ,

// An object that receives commands and messages through a message map.
class CCmdTarget : public CObject {
 public:
  static const CRuntimeClass classCCmdTarget;
  const CRuntimeClass* GetRuntimeClass() const override;

  // Routes a command (WM_COMMAND) to this object's map. TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code);

  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // The first entry of this object's maps (its own first, then its bases')
  // for the message, notification code and control id.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

 protected:
  CCmdTarget() = default;
  // A class derived straight from CCmdTarget names this function as its base map, so it must exist
  // although CCmdTarget itself is not declared with the macro.
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};
