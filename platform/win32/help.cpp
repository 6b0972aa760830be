// SPDX-License-Identifier: GPL-3.0-or-later
// Help: WinHelp opens the help file through the desktop's opener that
// start-up handed over.

#include <QFileInfo>
#include <string>

#include "platform/base/process.h"
#include "platform/win32/user.h"

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR /*data*/) {
  if (command == HELP_QUIT) return TRUE;
  std::string file = helpFile != nullptr ? helpFile : "";
  const tolvane::process::Opener open = tolvane::process::DocumentOpener();
  if (open && !file.empty() && QFileInfo(QString::fromUtf8(file.c_str())).isFile()) {
    if (open("open", file, SW_SHOW) > 32) return TRUE;
  }
  std::string text =
      file.empty() ? "Cannot find the help file." : "Cannot find the help file " + file + ".";
  MessageBox(owner, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}
