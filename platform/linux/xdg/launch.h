// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a program detached from this process: directly (no command
// interpreter), in a session of its own, with standard input from /dev/null,
// and without a child left for this process to reap.
#pragma once

#include <string>
#include <vector>

namespace tolvane::xdg {

// Starts the program file at path with argv (argv[0] included) and this
// process's environment. Returns 0 once the program is running, or the errno
// value that kept it from starting (of fork or of exec). Returns in bounded
// time and never waits for the program itself.
int StartDetached(const std::string& path, const std::vector<std::string>& argv);

// The codes of the two numberings for an errno value of starting a program.
int ShellCodeOfErrno(int error);         // ShellExecute's
unsigned ProgramCodeOfErrno(int error);  // WinExec's

}  // namespace tolvane::xdg
