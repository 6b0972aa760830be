// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a link's target and telling the user when it cannot be opened.

#include <cstring>

#include "hyperlink/hyperlink.h"
#include "platform/shell/shell.h"

namespace {
constexpr int kCommandBufferSize = 520;
constexpr int kValueBufferSize = 260;
}  // namespace

int CHyperLink::ShellOpen(LPCTSTR target, int showCommand) {
  auto result = static_cast<int>(reinterpret_cast<INT_PTR>(
      ShellExecute(nullptr, "open", target, nullptr, nullptr, showCommand)));
  if (result > HINSTANCE_ERROR) return result;

  // The shell could not open it: hand it to the program registered for HTML
  // documents.
  char command[kCommandBufferSize] = {0};
  if (ReadRegDefault(HKEY_CLASSES_ROOT, ".htm", command) != ERROR_SUCCESS) return result;
  std::strcat(command, "\\shell\\open\\command");
  if (ReadRegDefault(HKEY_CLASSES_ROOT, command, command) != ERROR_SUCCESS) return result;

  // The target takes the place of the document placeholder; what followed
  // the placeholder is dropped.
  if (char* quoted = std::strstr(command, "\"%1\"")) {
    *quoted = '\0';
  } else if (char* bare = std::strstr(command, "%1")) {
    *bare = '\0';
  }
  // A command line that would not fit the buffer is not started.
  std::size_t length = std::strlen(command) + 1 + std::strlen(target != nullptr ? target : "");
  if (length >= sizeof command) return result;
  std::strcat(command, " ");
  if (target != nullptr) std::strcat(command, target);
  return static_cast<int>(WinExec(command, static_cast<UINT>(showCommand)));
}

LONG CHyperLink::ReadRegDefault(HKEY root, LPCTSTR subKey, LPTSTR output) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyEx(root, subKey, 0, KEY_QUERY_VALUE, &key);
  if (error != ERROR_SUCCESS) return error;
  char value[kValueBufferSize] = {0};
  LONG size = sizeof value;
  error = RegQueryValue(key, nullptr, value, &size);
  RegCloseKey(key);
  // A value that is longer than the buffer is never handed back, and an empty
  // one counts as missing: it names no type and no program, and the fallback
  // would start the target itself.
  if (error != ERROR_SUCCESS) return error;
  if (value[0] == '\0') return ERROR_FILE_NOT_FOUND;
  value[kValueBufferSize - 1] = '\0';
  std::strcpy(output, value);
  return ERROR_SUCCESS;
}

CString CHyperLink::OpenErrorReason(int code) {
  switch (code) {
    case 0:
      return "The operating system is out\nof memory or resources.";
    case SE_ERR_FNF:
      return "The specified file was not found.";
    case SE_ERR_PNF:
      return "The specified path was not found.";
    case SE_ERR_ACCESSDENIED:
      return "The operating system denied\naccess to the specified file.";
    case SE_ERR_OOM:
      return "There was not enough memory to complete the operation.";
    case ERROR_BAD_FORMAT:
      return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case SE_ERR_SHARE:
      return "A sharing violation occurred. ";
    case SE_ERR_ASSOCINCOMPLETE:
      return "The filename association is\nincomplete or invalid.";
    case SE_ERR_DDETIMEOUT:
      return "The DDE transaction could not\nbe completed because the request timed out.";
    case SE_ERR_DDEFAIL:
      return "The DDE transaction failed.";
    case SE_ERR_DDEBUSY:
      return "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
             "being processed.";
    case SE_ERR_NOASSOC:
      return "There is no application associated\nwith the given filename extension.";
    case SE_ERR_DLLNOTFOUND:
      return "The specified dynamic-link library was not found.";
    default: {
      CString reason;
      reason.Format("Unknown Error (%d) occurred.", code);
      return reason;
    }
  }
}

void CHyperLink::ShowOpenError(int code) {
  CString message = "Can't open link:\n\n";
  message += OpenErrorReason(code);
  AfxMessageBox(message, MB_ICONEXCLAMATION, 0);
}
