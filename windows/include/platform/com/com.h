// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows build: CoInitialize and CoUninitialize are Windows' own.
#pragma once

#include <objbase.h>
