// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-rcgen: the Windows build's resource script, written from the same
// data the Linux build embeds: the dialog templates of res/dialogs.cpp
// (compiled into this program, whose Register below receives them) and the
// list of pictures that res/pictures.cmake names.
//
//   tolvane-rcgen PICTURES_LIST SCRIPT.rc TABLE.inc
//
// PICTURES_LIST has one "path=key" a line; a key is a number or a name. The
// table lists every control of every template for the Windows checks, which
// compare the dialogs Windows builds from the script with it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/resources.h"

namespace {

struct Registered {
  std::string name;
  const tolvane::res::DialogTemplate* dialog;
};

std::vector<Registered>& Dialogs() {
  static std::vector<Registered> dialogs;
  return dialogs;
}

std::string NameOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return name;
}

// A string of the script: quotes doubled, backslashes written twice. Texts
// are UTF-8; the script says so.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p == '"') {
      out += "\"\"";
    } else if (*p == '\\') {
      out += "\\\\";
    } else if (*p == '\n') {
      out += "\\n";
    } else {
      out += *p;
    }
  }
  return out + "\"";
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

constexpr DWORD kVisible = 0x10000000;  // WS_VISIBLE

// A control statement adds WS_CHILD and WS_VISIBLE to the style it is
// given; a control the template keeps hidden must say NOT WS_VISIBLE.
std::string ControlStyle(DWORD style) {
  std::string text = Hex(style);
  if ((style & kVisible) == 0) text += " | NOT " + Hex(kVisible);
  return text;
}

void WriteDialog(std::ostream& rc, const std::string& name, const tolvane::res::DialogTemplate& d) {
  rc << name << (d.extended ? " DIALOGEX " : " DIALOG ") << d.x << ", " << d.y << ", " << d.cx
     << ", " << d.cy << "\n";
  // The language word: the primary language in its low ten bits.
  rc << "LANGUAGE " << (d.language & 0x3FF) << ", " << (d.language >> 10) << "\n";
  rc << "STYLE " << Hex(d.style) << "\n";
  if (d.exStyle != 0) rc << "EXSTYLE " << Hex(d.exStyle) << "\n";
  if (d.caption != nullptr) rc << "CAPTION " << Quoted(d.caption) << "\n";
  if (d.menu != nullptr) rc << "MENU " << d.menu << "\n";
  if (d.windowClass != nullptr) rc << "CLASS " << Quoted(d.windowClass) << "\n";
  rc << "FONT " << d.pointSize << ", " << Quoted(d.typeface);
  if (d.extended) {
    rc << ", " << d.weight << ", " << static_cast<int>(d.italic) << ", "
       << static_cast<int>(d.charset);
  }
  rc << "\nBEGIN\n";
  for (const auto& item : d.items) {
    rc << "  CONTROL " << Quoted(item.text) << ", " << item.id << ", " << Quoted(item.windowClass)
       << ", " << ControlStyle(item.style) << ", " << item.x << ", " << item.y << ", " << item.cx
       << ", " << item.cy << ", " << Hex(item.exStyle);
    if (d.extended) rc << ", " << item.helpId;
    rc << "\n";
  }
  rc << "END\n\n";
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

namespace tolvane::res {

bool Register(Type type, LPCSTR name, const void* data, std::size_t /*size*/) {
  if (type == Type::Dialog) {
    Dialogs().push_back(Registered{NameOf(name), static_cast<const DialogTemplate*>(data)});
  }
  return true;
}

}  // namespace tolvane::res

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolvane-rcgen PICTURES_LIST SCRIPT.rc TABLE.inc\n";
    return 2;
  }
  std::ifstream pictures(argv[1]);
  if (!pictures) {
    std::cerr << "tolvane-rcgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream rc;
  rc << "// Written by tolvane-rcgen from res/: do not edit.\n#pragma code_page(65001)\n\n";
  for (const auto& registered : Dialogs()) WriteDialog(rc, registered.name, *registered.dialog);
  std::string line;
  while (std::getline(pictures, line)) {
    if (line.empty()) continue;
    std::size_t equals = line.rfind('=');
    if (equals == std::string::npos) {
      std::cerr << "tolvane-rcgen: " << argv[1] << ": no key in \"" << line << "\"\n";
      return 1;
    }
    std::string path = line.substr(0, equals);
    std::string key = line.substr(equals + 1);
    rc << key << (EndsWith(path, ".ico") ? " ICON " : " BITMAP ") << Quoted(path.c_str()) << "\n";
  }

  std::ostringstream table;
  table << "// Written by tolvane-rcgen from res/dialogs.cpp: do not edit.\n"
        << "// dialog, control, class, style, extended style, x, y, cx, cy\n";
  for (const auto& registered : Dialogs()) {
    for (const auto& item : registered.dialog->items) {
      table << "{" << registered.name << ", " << item.id << ", " << Quoted(item.windowClass) << ", "
            << Hex(item.style) << "u, " << Hex(item.exStyle) << "u, " << item.x << ", " << item.y
            << ", " << item.cx << ", " << item.cy << "},\n";
    }
  }

  std::ofstream script(argv[2]);
  std::ofstream tableFile(argv[3]);
  script << rc.str();
  tableFile << table.str();
  if (!script || !tableFile) {
    std::cerr << "tolvane-rcgen: cannot write " << argv[2] << " or " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
