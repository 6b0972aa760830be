// SPDX-License-Identifier: GPL-3.0-or-later
// The resources Windows reads from the generated script: every control of
// every dialog template with its class, id, style and place, the hidden one
// hidden, and the version and manifest beside them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/afx.h"
#include "tests/windows/check.h"

namespace tolvane::checks {

namespace {

struct TemplateControl {
  int dialog;
  int id;
  const char* windowClass;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
};

// Written by tools/rcgen from res/dialogs.cpp, as the script is.
const TemplateControl kControls[] = {
#include "dialog_controls.inc"
};

INT_PTR CALLBACK LeaveAll(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// One control as the compiled template holds it.
struct CompiledControl {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::string windowClass;
};

// Reads the compiled templates' words: a name or number (0xFFFF and the
// number), a text, the alignment of the next control.
class TemplateReader {
 public:
  explicit TemplateReader(const BYTE* data) : m_data(data) {}
  WORD Word() { return Get<WORD>(); }
  DWORD Dword() { return Get<DWORD>(); }
  short Short() { return Get<short>(); }
  std::string NameOrNumber() {
    WORD first = Word();
    if (first == 0xFFFF) {
      // The predefined classes go by number.
      switch (Word()) {
        case 0x0080:
          return "Button";
        case 0x0081:
          return "Edit";
        case 0x0082:
          return "Static";
        case 0x0083:
          return "ListBox";
        default:
          return "#";
      }
    }
    std::string text;
    for (WORD c = first; c != 0; c = Word()) text += static_cast<char>(c);
    return text;
  }
  void AlignToDword() { m_at = (m_at + 3) & ~static_cast<std::size_t>(3); }
  void Skip(std::size_t bytes) { m_at += bytes; }

 private:
  template <typename T>
  T Get() {
    T value;
    std::memcpy(&value, m_data + m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }
  const BYTE* m_data;
  std::size_t m_at = 0;
};

std::vector<CompiledControl> CompiledControls(int dialogId) {
  std::vector<CompiledControl> controls;
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(dialogId), RT_DIALOG);
  if (found == nullptr) return controls;
  TemplateReader r(static_cast<const BYTE*>(LockResource(LoadResource(self, found))));
  bool extended = r.Word() == 1 && r.Word() == 0xFFFF;
  DWORD style;
  if (extended) {
    r.Dword();  // help id
    r.Dword();  // extended style
    style = r.Dword();
  } else {
    r = TemplateReader(static_cast<const BYTE*>(LockResource(LoadResource(self, found))));
    style = r.Dword();
    r.Dword();
  }
  WORD count = r.Word();
  for (int i = 0; i < 4; ++i) r.Short();
  r.NameOrNumber();  // menu
  r.NameOrNumber();  // class
  r.NameOrNumber();  // caption
  if ((style & DS_SETFONT) != 0) {
    r.Word();
    if (extended) {
      r.Word();
      r.Skip(2);
    }
    r.NameOrNumber();
  }
  for (WORD i = 0; i < count; ++i) {
    r.AlignToDword();
    CompiledControl c;
    if (extended) {
      r.Dword();  // help id
      c.exStyle = r.Dword();
      c.style = r.Dword();
    } else {
      c.style = r.Dword();
      c.exStyle = r.Dword();
    }
    c.x = r.Short();
    c.y = r.Short();
    c.cx = r.Short();
    c.cy = r.Short();
    c.id = extended ? static_cast<int>(r.Dword()) : static_cast<short>(r.Word());
    c.windowClass = r.NameOrNumber();
    r.NameOrNumber();  // text
    r.Skip(r.Word());
    controls.push_back(c);
  }
  return controls;
}

// The script, compiled: every control of the template with its class, id,
// style, extended style, place and size, and no other.
void Compiled(int dialogId) {
  std::vector<CompiledControl> compiled = CompiledControls(dialogId);
  std::size_t i = 0;
  for (const TemplateControl& c : kControls) {
    if (c.dialog != dialogId) continue;
    std::string what = "compiled dialog " + std::to_string(dialogId) + " control " +
                       std::to_string(c.id) + " (" + c.windowClass + ")";
    if (!Expect(i < compiled.size(), what + " is there")) return;
    const CompiledControl& k = compiled[i++];
    // Class names are compared without regard to case, as Windows compares them.
    Expect(lstrcmpiA(k.windowClass.c_str(), c.windowClass) == 0, what + " class " + k.windowClass);
    Expect(k.id == c.id, what + " id " + std::to_string(k.id));
    Expect(k.style == c.style, what + " style " + Hex(k.style));
    Expect(k.exStyle == c.exStyle, what + " extended style " + Hex(k.exStyle));
    Expect(k.x == c.x && k.y == c.y && k.cx == c.cx && k.cy == c.cy, what + " place and size");
  }
  Expect(i == compiled.size(),
         "compiled dialog " + std::to_string(dialogId) + " has no control the template lacks");
}

// The styles a dialog's control may change by itself: the dialog manager
// draws a bordered control's border in three dimensions (WS_BORDER becomes
// WS_EX_CLIENTEDGE), and a list box shows its scroll bar only when its
// lines need it.
constexpr DWORD kChangedByPlatform = WS_BORDER | WS_VSCROLL;

// The dialog Windows builds from the script, bare (the class library's own
// changes, fitted links and picture buttons, come later).
void Built(int dialogId) {
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialogId), nullptr,
                                   &LeaveAll, 0);
  std::string where = "dialog " + std::to_string(dialogId);
  if (!Expect(dialog != nullptr, where + " is built from the script")) return;
  RECT units{0, 0, 4, 8};
  MapDialogRect(dialog, &units);
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const TemplateControl& c : kControls) {
    if (c.dialog != dialogId) continue;
    std::string what = where + " control " + std::to_string(c.id) + " (" + c.windowClass + ")";
    if (!Expect(child != nullptr, what + " exists")) break;
    char className[64] = {0};
    GetClassNameA(child, className, sizeof className);
    Expect(lstrcmpiA(className, c.windowClass) == 0, what + " is a " + className);
    Expect(static_cast<WORD>(GetDlgCtrlID(child)) == static_cast<WORD>(c.id),
           what + " keeps its id");
    auto style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
    Expect((style | kChangedByPlatform) == (c.style | kChangedByPlatform),
           what + " style " + Hex(style));
    if ((c.style & WS_BORDER) != 0)
      Expect((exStyle & WS_EX_CLIENTEDGE) != 0, what + " has a three-dimensional border");
    Expect((exStyle & c.exStyle) == c.exStyle, what + " extended style " + Hex(exStyle));
    Expect(((style & WS_VISIBLE) != 0) == ((c.style & WS_VISIBLE) != 0),
           what + ((c.style & WS_VISIBLE) != 0 ? " is shown" : " stays hidden"));
    // Place and size are converted apart, as the dialog manager does.
    RECT expected;
    expected.left = MulDiv(c.x, units.right, 4);
    expected.top = MulDiv(c.y, units.bottom, 8);
    expected.right = expected.left + MulDiv(c.cx, units.right, 4);
    expected.bottom = expected.top + MulDiv(c.cy, units.bottom, 8);
    RECT actual;
    GetWindowRect(child, &actual);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    Expect(EqualRect(&expected, &actual) != 0, what + " keeps its place and size");
    child = GetWindow(child, GW_HWNDNEXT);
  }
  Expect(child == nullptr, where + " has no control the template lacks");
  DestroyWindow(dialog);
}

void Dialogs(int, char**) {
  for (int dialogId : {102, 159}) {
    Compiled(dialogId);
    Built(dialogId);
  }

  // Version information and the manifest, in the program's resources.
  HMODULE self = GetModuleHandleA(nullptr);
  Expect(FindResourceA(self, MAKEINTRESOURCEA(1), RT_VERSION) != nullptr,
         "the version information is there");
  HRSRC manifest = FindResourceA(self, MAKEINTRESOURCEA(1), RT_MANIFEST);
  if (Expect(manifest != nullptr, "the manifest is there")) {
    std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))),
                     SizeofResource(self, manifest));
    Expect(text.find("Microsoft.Windows.Common-Controls") == std::string::npos,
           "the manifest asks for no visual styles");
    Expect(text.find(">false</dpiAware>") != std::string::npos,
           "the manifest declares the program unaware of display scaling");
    Expect(text.find("level=\"asInvoker\"") != std::string::npos,
           "the manifest asks for the invoker's rights");
  }
  for (const char* picture : {"STARTU", "PAUSEX", "STOPD", "INFOF"}) {
    HBITMAP bitmap = LoadBitmapA(self, picture);
    Expect(bitmap != nullptr, std::string("the picture ") + picture + " loads");
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  Expect(LoadIconA(self, MAKEINTRESOURCEA(128)) != nullptr, "the icon loads");
}

const bool kAdded = AddGroup("resources", &Dialogs);

}  // namespace

}  // namespace tolvane::checks
