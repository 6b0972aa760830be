// SPDX-License-Identifier: GPL-3.0-or-later
// What the process's start-up hands to the parts of the platform that know no
// back end, the window system among them: the platform's version word as
// GetVersion reports it, and the desktop's opener, through which WinHelp
// opens a help file. Whoever puts the back ends in place sets it; before that
// the version is NT's and there is no opener.
#pragma once

#include <functional>
#include <string>

#include "platform/base/win32types.h"

namespace tolvane::process {

// The version word of every NT platform this layer presents: 4.0, build 1381.
constexpr DWORD kNtVersion = 0x05650004;

// Hands a target to the desktop's opener for a verb; greater than 32 when the
// opener took it, else a code of the shell's numbering.
using Opener =
    std::function<int(const std::string& verb, const std::string& target, int showCommand)>;

struct Given {
  DWORD version = kNtVersion;
  Opener opener;  // empty: there is none
};

void Set(Given given);
DWORD Version();
// A copy, so that it stays valid while it runs whatever is set meanwhile.
Opener DocumentOpener();

}  // namespace tolvane::process
