// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows build: the registry's calls are Windows' own.
#pragma once

#include <windows.h>
