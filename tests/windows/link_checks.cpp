// SPDX-License-Identifier: GPL-3.0-or-later
// The console's links against Wine's shell and registry: a click opens the
// target through ShellExecuteA in the stand-in browser that the prefix names
// (never a real one), and where the shell cannot open a target the program
// registered for HTML documents in HKEY_CLASSES_ROOT gets it.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "console/link_targets.h"
#include "tests/windows/check.h"
#include "tests/windows/console_fixture.h"

namespace tolvane::checks {

namespace {

// What the stand-in browser and mailer were handed, one line a target.
std::string Opened(const std::string& log) {
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OpensInStandIn(const std::string& log, const std::string& target) {
  return PumpUntil([&] { return Opened(log).find(target + "\n") != std::string::npos; }, 15000);
}

void ClickLink(Console& console, int id) {
  HWND link = console.Item(id);
  PostMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  Pump(100);
}

LONG SetDefault(HKEY root, const std::string& path, const char* value) {
  HKEY created = nullptr;
  LONG error =
      RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr);
  if (error != ERROR_SUCCESS) return error;
  error = RegSetValueExA(created, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(created);
  return error;
}

// The texts of the thread's tooltips, one tool each, as the links made them.
BOOL CALLBACK CollectTip(HWND window, LPARAM texts) {
  char className[64] = {0};
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, TOOLTIPS_CLASSA) != 0) return TRUE;
  char text[256] = {0};
  TOOLINFOA info{};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.lpszText = text;
  if (SendMessageA(window, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&info)))
    *reinterpret_cast<std::string*>(texts) += std::string(text) + "\n";
  return TRUE;
}

void Links(int argc, char** argv) {
  if (!Expect(argc == 1, "the stand-in's log is named")) return;
  const std::string log = argv[0];
  {
    Console console;
    std::string tips;
    EnumThreadWindows(GetCurrentThreadId(), &CollectTip, reinterpret_cast<LPARAM>(&tips));
    for (const char* target :
         {tolvane::links::kMailTarget, tolvane::links::kHelpTarget, tolvane::links::kSiteTarget})
      Expect(tips.find(std::string(target) + "\n") != std::string::npos,
             std::string("a link's tooltip shows ") + target);
    ClickLink(console, IDC_SITE_LINK);
    Expect(OpensInStandIn(log, tolvane::links::kSiteTarget),
           "the site link opens in the stand-in browser");
    ClickLink(console, IDC_MAIL_LINK);
    Expect(OpensInStandIn(log, tolvane::links::kMailTarget),
           "the mail link opens in the stand-in mailer");
  }

  // A target no program of the shell takes. Wine has no .htm class, so the
  // fallback finds nothing either and the shell's own error comes back.
  const char kUnknown[] = "tolvane-check:fallback";
  HKEY htm = nullptr;
  bool htmKnown = RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_READ, &htm) == ERROR_SUCCESS;
  if (htm != nullptr) RegCloseKey(htm);
  Note(std::string("Wine: HKEY_CLASSES_ROOT\\.htm is ") + (htmKnown ? "there" : "missing"));
  int result = CHyperLink::ShellOpen(kUnknown, SW_SHOW);
  Note("Wine: ShellExecuteA of " + std::string(kUnknown) + " and the fallback give " +
       std::to_string(result));
  if (!htmKnown) Expect(result <= HINSTANCE_ERROR, "no program opens an unknown target");

  // The user's own classes: Windows shows them in HKEY_CLASSES_ROOT too.
  char read[260] = {0};
  SetDefault(HKEY_CURRENT_USER, "Software\\Classes\\.htm", "htmlfile");
  LONG userClass = CHyperLink::ReadRegDefault(HKEY_CLASSES_ROOT, ".htm", read);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\.htm");
  Note(std::string("Wine: a class of HKEY_CURRENT_USER\\Software\\Classes is ") +
       (userClass == ERROR_SUCCESS ? "seen" : "not seen") +
       " in HKEY_CLASSES_ROOT (documented: HKEY_CLASSES_ROOT merges the user's classes)");

  // With .htm naming Wine's HTML document class (whose command is Wine's
  // browser), the fallback starts that command with the target.
  if (!Expect(SetDefault(HKEY_CLASSES_ROOT, ".htm", "htmlfile") == ERROR_SUCCESS,
              "the check sets .htm"))
    return;
  Expect(CHyperLink::ReadRegDefault(HKEY_CLASSES_ROOT, ".htm", read) == ERROR_SUCCESS &&
             std::string(read) == "htmlfile",
         "the fallback reads .htm from HKEY_CLASSES_ROOT");
  result = CHyperLink::ShellOpen(kUnknown, SW_SHOW);
  Expect(result > HINSTANCE_ERROR,
         "the fallback starts the HTML program: " + std::to_string(result));
  Expect(OpensInStandIn(log, kUnknown), "the fallback hands the target to it");

  // A key whose default value is empty names no program.
  Expect(SetDefault(HKEY_CLASSES_ROOT, ".htm", "") == ERROR_SUCCESS, "the check empties .htm");
  Expect(CHyperLink::ReadRegDefault(HKEY_CLASSES_ROOT, ".htm", read) == ERROR_FILE_NOT_FOUND,
         "an empty default value counts as missing");
  RegDeleteKeyA(HKEY_CLASSES_ROOT, ".htm");
}

const bool kAdded = AddGroup("links", &Links);

}  // namespace

}  // namespace tolvane::checks
