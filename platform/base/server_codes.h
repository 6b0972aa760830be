// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser's numbers that the browser back ends answer with: the
// server type bits and the platform of the computers they list.
#pragma once

#include "platform/base/win32types.h"

namespace tolvane::codes {

constexpr DWORD kServerWorkstation = 0x00000001;
constexpr DWORD kServerServer = 0x00000002;
constexpr DWORD kServerNt = 0x00001000;
constexpr DWORD kServerAll = 0xFFFFFFFF;

constexpr DWORD kPlatformNt = 500;

}  // namespace tolvane::codes
