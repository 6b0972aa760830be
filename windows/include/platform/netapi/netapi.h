// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows build: the network browser's call answers through a face of
// our own (windows/netapi/netapi.cpp), which lists this computer first and
// then what Windows' browser lists, so that the tree is never empty where no
// browser answers. Freeing the buffer is Windows' own NetApiBufferFree.
#pragma once

// clang-format off
// windows.h comes first: lm.h builds on it.
#include <windows.h>
#include <lm.h>
// clang-format on

namespace tolvane::netapi {

NET_API_STATUS ServerEnum(LMCSTR server, DWORD level, LPBYTE* bufptr, DWORD preferredMaximumLength,
                          LPDWORD entriesRead, LPDWORD totalEntries, DWORD serverType,
                          LMCSTR domain, LPDWORD resume);

}  // namespace tolvane::netapi

// The program's calls reach the face, as the SDK itself points its names at
// the "A" or "W" form of a call.
#define NetServerEnum ::tolvane::netapi::ServerEnum
