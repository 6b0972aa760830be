// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's opening of documents and links, and the starting of programs
// from a command line. Both are reported to the test observer first and are
// then carried out by the process's shell back end. Nothing is ever run
// through a command interpreter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win32types.h"

// The show commands are the window system's; take them from there when it is
// part of the build so that the two never disagree.
#if __has_include("platform/win32/user.h")
#include "platform/win32/user.h"
#else
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
#endif

// The shell's error numbering. ShellExecute's result is greater than
// HINSTANCE_ERROR when the target was opened, otherwise one of these (or 0
// when the system is out of memory or resources).
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_SHARE = 26;
constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
constexpr int SE_ERR_DDETIMEOUT = 28;
constexpr int SE_ERR_DDEFAIL = 29;
constexpr int SE_ERR_DDEBUSY = 30;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_ERR_DLLNOTFOUND = 32;
constexpr int HINSTANCE_ERROR = 32;

// Hands file (a URL, a mail-to address or a document) to the program the
// desktop has for it. Only the verb "open" is known; NULL or "" mean it too,
// any other verb gives SE_ERR_NOASSOC. The result is a code carried in the
// handle: greater than 32 when the target was taken, else the error code.
// Opening a document or a link takes no arguments, so parameters and
// directory are not passed on; the owner window is not used either.
HINSTANCE ShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                       INT showCommand);

// Starts the program named first on commandLine with the arguments after it,
// split by SplitCommandLine, and does not wait for it. Greater than 31 when
// the program started; otherwise ERROR_FILE_NOT_FOUND (also for an empty
// command line), ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_FORMAT,
// or 0 when the system is out of memory or resources.
UINT WinExec(LPCSTR commandLine, UINT showCommand);

namespace tolvane::shell {

// Splits a command line the way programs of this platform see their
// arguments: blanks and tabs separate arguments and double quotes group them.
// Backslashes are literal except before a double quote: 2n backslashes and a
// quote give n backslashes and a grouping quote, 2n+1 give n backslashes and a
// literal quote. The program name, the first element, ends at the first blank
// or tab outside quotes and knows no backslash rules. Leading blanks are
// skipped; an empty or blank line gives no elements.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace tolvane::shell
