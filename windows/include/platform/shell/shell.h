// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows build: ShellExecute and WinExec are Windows' own.
#pragma once

// clang-format off
// windows.h comes first: shellapi.h builds on it.
#include <windows.h>
#include <shellapi.h>
// clang-format on
