// SPDX-License-Identifier: GPL-3.0-or-later
// Programs a test starts: found on PATH or in the system folders, run from
// an argument vector and waited for.
#pragma once

#include <string>
#include <vector>

namespace tolvane::testing {

// The path of a program: a name with a slash as it stands, otherwise the first
// match on PATH and then in /usr/sbin and /sbin, where tools such as depmod
// live that a user's PATH often lacks. Empty when there is none.
std::string FindProgram(const std::string& name);

bool ProgramExists(const std::string& name);

// Runs a program from an argument vector and waits for it; its exit status,
// or -1. The program is found as FindProgram finds it. Output goes to the
// file named by output, if any.
int RunProgram(const std::vector<std::string>& words, const std::string& output = "/dev/null");

}  // namespace tolvane::testing
