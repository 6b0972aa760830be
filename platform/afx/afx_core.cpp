// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/afx/afx.h"
#include "platform/base/text.h"

// ------------------------------------------------------------------ CString

CString::CString(LPCSTR text, int length) {
  // A null text or a length of zero or less leaves the string empty. Otherwise exactly length
  // bytes are copied without looking for a terminator, so zero bytes inside are kept and the
  // caller must have that many readable bytes.
  if (text != nullptr && length > 0) m_text.assign(text, static_cast<std::size_t>(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) m_text.assign(static_cast<std::size_t>(repeat), ch);
}

CString& CString::operator=(LPCSTR text) {
  m_text = text != nullptr ? text : "";
  return *this;
}

CString& CString::operator=(char ch) {
  m_text.assign(1, ch);
  return *this;
}

CString& CString::operator+=(const CString& other) {
  m_text += other.m_text;
  return *this;
}

CString& CString::operator+=(LPCSTR text) {
  if (text != nullptr) m_text += text;
  return *this;
}

CString& CString::operator+=(char ch) {
  m_text += ch;
  return *this;
}

// A null other counts as the empty string. The comparison goes byte by byte up to the first zero,
// and the result is brought down to -1, 0 or 1 because strcmp promises only the sign.
int CString::Compare(LPCSTR other) const {
  int r = std::strcmp(m_text.c_str(), other != nullptr ? other : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCSTR other) const {
  return tolvane::text::CompareIgnoringCase(m_text.c_str(), other != nullptr ? other : "");
}

CString CString::Left(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_text.c_str(), count);
}

// Out-of-range counts are clamped rather than refused: Right(2) of "abcde" starts at offset 3 and
// gives "de", Right(9) gives the whole string and Right(-1) an empty one.
CString CString::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CString(m_text.c_str() + (GetLength() - count), count);
}

// The full length is deliberately too large a count for any first above 0; the other overload cuts
// it to what remains.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // first has to be clamped before count, since its bounded value keeps GetLength() - first from
  // going negative, which would be an invalid upper bound for clamp. Mid(3, 10) of "hello" keeps
  // first at 3, cuts count to 2 and gives "lo".
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(m_text.c_str() + first, count);
}

int CString::Find(char ch) const {
  std::size_t at = m_text.find(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub) const {
  if (sub == nullptr) return -1;
  std::size_t at = m_text.find(sub);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  std::size_t at = m_text.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::MakeUpper() {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : m_text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() { m_text = tolvane::text::ToLower(std::move(m_text)); }

namespace {

// Wide text to the narrow set. A character that has no form there becomes
// '?'.
void AppendNarrow(std::string& out, const wchar_t* text, long precision) {
  if (text == nullptr) text = L"(null)";
  std::string converted;
  for (const wchar_t* p = text; *p != L'\0';) {
    // The loop header has no step, so the loop relies on NarrowCharacter to move p past what it
    // has read.
    std::string one = tolvane::afx::platform::NarrowCharacter(p);
    // A precision counts bytes, as the platform's formatter does; a
    // character is never cut in two.
    if (precision >= 0 && converted.size() + one.size() > static_cast<std::size_t>(precision))
      break;
    converted += one;
  }
  // With a precision of 3 and characters of two bytes each, the first one fits, the second would
  // make four, and only two bytes are appended.
  out += converted;
}

// Formats one value with a one-conversion spec. The value goes through snprintf's variable
// arguments, so T must be the type the spec names. snprintf returns the full length even when it
// had to cut: up to 127 bytes fit in small beside the terminator, and a longer result is formatted
// again in a buffer of the exact size. Appending n bytes instead of reading up to a zero lets "%c"
// with the value 0 add its zero byte.
template <typename T>
void AppendOne(std::string& out, const std::string& spec, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(n));
}

// A width of -1, meaning none was given, or one no larger than the text adds nothing; text is
// never shortened here.
void Pad(std::string& out, std::string text, bool leftAlign, long width) {
  if (width > static_cast<long>(text.size())) {
    std::string padding(static_cast<std::size_t>(width) - text.size(), ' ');
    text = leftAlign ? text + padding : padding + text;
  }
  out += text;
}

}  // namespace

void CString::Format(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
  // The result is built apart from m_text and moved in at the end, so an argument may point into
  // this very string, as when a string is formatted into itself.
  std::string out;
  if (format == nullptr) {
    m_text.clear();
    return;
  }
  // Arguments are taken from a copy, which leaves args for the caller to end. Both ways out of the
  // loop reach the va_end below.
  va_list ap;
  va_copy(ap, args);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      continue;
    }
    // Flags, width, precision and length, each taken as written.
    std::string flags;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) flags += *p++;
    long width = -1;
    std::string widthText;
    if (*p == '*') {
      // Arguments must be fetched in the order the caller passed them: width, then precision, then
      // the value. The number is written into the spec as digits because AppendOne passes a single
      // value and could not serve a '*'.
      width = va_arg(ap, int);
      widthText = std::to_string(width);
      ++p;
    } else {
      while (std::isdigit(static_cast<unsigned char>(*p))) widthText += *p++;
      if (!widthText.empty()) width = std::stol(widthText);
    }
    long precision = -1;
    std::string precisionText;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        std::string digits;
        while (std::isdigit(static_cast<unsigned char>(*p))) digits += *p++;
        precision = digits.empty() ? 0 : std::stol(digits);
      }
      precisionText = "." + std::to_string(precision < 0 ? 0 : precision);
      // A negative precision from '*' counts as none given, so its text is dropped and the
      // conversion's default applies. A lone '.' is different: it means a precision of 0.
      if (precision < 0) precisionText.clear();
    }
    std::string length;
    while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) length += *p++;
    char conversion = *p;
    // The format ended inside a conversion, so the piece is copied as written: "50%" stays "50%".
    // The loop must be left here, as its ++p would step beyond the terminator.
    if (conversion == '\0') {
      out.append(start);
      break;
    }
    // The length is left out of spec; each case adds the one that matches the type it fetches.
    std::string spec = "%" + flags + widthText + precisionText;
    bool leftAlign = flags.find('-') != std::string::npos;
    switch (conversion) {
      case 'd':
      case 'i':
        // va_arg must name the type that was really passed, so the length selects the branch.
        // Arguments of type short and char arrive promoted to int and take the last one.
        if (length == "ll" || length == "q")
          AppendOne(out, spec + "lld", va_arg(ap, long long));
        else if (length == "l")
          AppendOne(out, spec + "ld", va_arg(ap, long));
        else if (length == "z" || length == "t" || length == "j")
          AppendOne(out, spec + "lld", static_cast<long long>(va_arg(ap, std::ptrdiff_t)));
        else
          AppendOne(out, spec + conversion, va_arg(ap, int));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (length == "ll" || length == "q")
          AppendOne(out, spec + "ll" + conversion, va_arg(ap, unsigned long long));
        else if (length == "l")
          AppendOne(out, spec + "l" + conversion, va_arg(ap, unsigned long));
        else if (length == "z" || length == "t" || length == "j")
          AppendOne(out, spec + "ll" + conversion,
                    static_cast<unsigned long long>(va_arg(ap, std::size_t)));
        else
          AppendOne(out, spec + conversion, va_arg(ap, unsigned int));
        break;
      case 'c':
        if (length == "l") {
          // A wint_t travels as what it promotes to: int where it is 16 bits
          // wide (Windows), itself where it is 32.
          using PassedWint = decltype(+wint_t{});
          // The second element ends the text, so AppendNarrow stops after one character.
          wchar_t wide[2] = {static_cast<wchar_t>(va_arg(ap, PassedWint)), L'\0'};
          std::string text;
          AppendNarrow(text, wide, -1);
          Pad(out, text, leftAlign, width);
        } else {
          AppendOne(out, spec + "c", va_arg(ap, int));
        }
        break;
      case 's':
        if (length == "l") {
          // Narrowing comes first, because the width counts narrow bytes: "%5ls" with L"ab" gives
          // three spaces and "ab".
          std::string text;
          AppendNarrow(text, va_arg(ap, const wchar_t*), precision);
          Pad(out, text, leftAlign, width);
        } else {
          const char* text = va_arg(ap, const char*);
          AppendOne(out, spec + "s", text != nullptr ? text : "(null)");
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == "L")
          AppendOne(out, spec + "L" + conversion, va_arg(ap, long double));
        else
          AppendOne(out, spec + conversion, va_arg(ap, double));
        break;
      case 'p':
        AppendOne(out, spec + "p", va_arg(ap, void*));
        break;
      default:
        // An unknown conversion is copied whole, its letter included, and takes no value: for
        // "%5y", p - start is 2 and three bytes are copied.
        out.append(start, static_cast<std::size_t>(p - start + 1));
        break;
    }
  }
  va_end(ap);
  m_text = std::move(out);
}

LPSTR CString::GetBuffer(int minLength) {
  // Only ever grows the string, filling with zero bytes. The extra bytes belong to the text until
  // ReleaseBuffer cuts them: after GetBuffer(10) and writing "hello", a negative newLength brings
  // the size back to 5. The pointer must not be used once the string has been changed otherwise.
  if (minLength > GetLength()) m_text.resize(static_cast<std::size_t>(minLength));
  return m_text.data();
}

LPSTR CString::GetBufferSetLength(int length) {
  m_text.resize(static_cast<std::size_t>(std::max(0, length)));
  return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    m_text.resize(std::strlen(m_text.c_str()));
  } else {
    // newLength can shorten the text but not extend it beyond the size the buffer was given.
    m_text.resize(static_cast<std::size_t>(std::min(newLength, GetLength())));
  }
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, LPCSTR b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(LPCSTR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}
bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
// Goes through Compare, so a null pointer equals an empty string.
bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
bool operator!=(LPCSTR a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }

// ------------------------------------------------------------------ objects

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Classes are identified by the address of their descriptor, not by name. A class counts as
  // derived from itself, and a null base gives FALSE because the walk ends before comparing it.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

const CRuntimeClass CCmdTarget::classCCmdTarget = {
    "CCmdTarget", static_cast<int>(sizeof(CCmdTarget)), 0xFFFF, nullptr, &CObject::classCObject};
const CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return &classCCmdTarget; }

// The root of every chain that reaches it: the null first member ends the walk over maps, and the
// sole entry, with its null pfn, ends the walk over entries.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches from the object's own map towards the base maps, so a derived class's entry hides a
// base's, and within one table the first match wins. The id range includes both ends: an entry
// from 100 to 109 matches 105 and 109. Each table must end with an entry whose pfn is null.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(code), id);
  if (entry == nullptr) return FALSE;
  LRESULT result = 0;
  // The handler's own return value is passed on, so finding an entry does not by itself mean TRUE;
  // what it stores in result is dropped.
  return entry->pfn(this, 0, 0, &result);
}

// The application object gets the call while one exists; before its construction or after its
// destruction AfxGetApp returns null and the platform is called directly. The three wait cursor
// methods differ only in the code they pass: 1 to begin, -1 to end and 0 to restore.
void CCmdTarget::BeginWaitCursor() {
  if (CWinApp* app = AfxGetApp())
    app->DoWaitCursor(1);
  else
    tolvane::afx::platform::DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
  if (CWinApp* app = AfxGetApp())
    app->DoWaitCursor(-1);
  else
    tolvane::afx::platform::DoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
  if (CWinApp* app = AfxGetApp())
    app->DoWaitCursor(0);
  else
    tolvane::afx::platform::DoWaitCursor(0);
}
