// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/shell.h"

#include <cstdint>

#include "platform/backend/backend.h"
#include "platform/win32/observer.h"

namespace {

// Carries the two shell calls to the process's shell back end. Each turns null strings into empty
// ones and asks the observer, whose answer, if it gives one, ends the call before any check.
// ShellExecute then checks verb and target, while WinExec splits its line into arguments. Results
// are plain codes, which ShellExecute widens to pointer size and returns as a handle that must not
// be dereferenced.
HINSTANCE CodeAsHandle(int code) {
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace tolvane::shell {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n) return args;

  // The program name: quotes only group, backslashes are plain characters.
  std::string program;
  // A quoted name may hold blanks: "/opt/my app/run" x gives /opt/my app/run as the program.
  bool quoted = false;
  for (; i < n; ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      program += c;
    }
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    quoted = false;
    while (i < n) {
      const char c = line[i];
      if (IsBlank(c) && !quoted) break;
      if (c == '\\') {
        std::size_t end = i;
        while (end < n && line[end] == '\\') ++end;
        const std::size_t count = end - i;
        // Backslashes matter only in front of a quote. Three and a quote give one backslash and a
        // literal quote, which is consumed here; two and a quote give one backslash and leave the
        // quote to switch grouping.
        if (end < n && line[end] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg += '"';
            i = end + 1;
          } else {
            i = end;  // the quote groups; the next round takes it
          }
        } else {
          arg.append(count, '\\');
          i = end;
        }
        continue;
      }
      // Quotes may open and close inside an argument: a"b c"d gives ab cd. One left open runs to
      // the end of the line.
      if (c == '"') {
        quoted = !quoted;
      } else {
        arg += c;
      }
      ++i;
    }
    // Added even when empty, so "" on the line passes an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace tolvane::shell

HINSTANCE ShellExecute(HWND /*owner*/, LPCSTR verb, LPCSTR file, LPCSTR /*parameters*/,
                       LPCSTR /*directory*/, INT showCommand) {
  const std::string verbText = verb != nullptr ? verb : "";
  const std::string fileText = file != nullptr ? file : "";
  if (auto* observer = tolvane::platform::GetObserver()) {
    if (std::optional<int> result = observer->OnShellExecute(verbText, fileText, showCommand)) {
      return CodeAsHandle(*result);
    }
  }
  if (!tolvane::backend::IsOpenVerb(verbText)) return CodeAsHandle(SE_ERR_NOASSOC);
  if (fileText.empty()) return CodeAsHandle(SE_ERR_FNF);
  const auto& shell = tolvane::backend::Current().shell;
  if (!shell) return CodeAsHandle(SE_ERR_NOASSOC);
  // IsOpenVerb has accepted the verb, so the back end gets "open" whichever accepted form the
  // caller used.
  return CodeAsHandle(shell->Execute("open", fileText, showCommand));
}

UINT WinExec(LPCSTR commandLine, UINT showCommand) {
  const std::string line = commandLine != nullptr ? commandLine : "";
  const int show = static_cast<int>(showCommand);
  if (auto* observer = tolvane::platform::GetObserver()) {
    if (std::optional<unsigned> result = observer->OnWinExec(line, show)) {
      return *result;
    }
  }
  std::vector<std::string> argv = tolvane::shell::SplitCommandLine(line);
  // Beyond this point argv has at least the program name, though a line of just "" makes that name
  // empty.
  if (argv.empty()) return ERROR_FILE_NOT_FOUND;
  const auto& shell = tolvane::backend::Current().shell;
  if (!shell) return ERROR_FILE_NOT_FOUND;
  return shell->Spawn(argv, show);
}
