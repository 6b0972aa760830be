// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows build: the service manager's calls are Windows' own.
#pragma once

#include <windows.h>
#include <winsvc.h>
