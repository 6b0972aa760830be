// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing the window system up and down. The class library's entry point
// does this for the program; tests do it in their main().
#pragma once

namespace tolvane::win32 {

// Creates the process's window system (the Qt application) if it does not
// exist yet, and sets up the platform's look: the classic grey style, the
// dialog font, the event bridge. argc and argv must outlive the call's effect
// (the window system keeps them).
void StartWindowSystem(int& argc, char** argv);

// Destroys the window system again if StartWindowSystem created it.
void StopWindowSystem();

}  // namespace tolvane::win32
