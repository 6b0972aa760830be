// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser API: the computers of the network that the browser
// knows. The call packs the answer of the process's browser back end
// (tolvane::backend::Current().browser) into one block that the caller gives
// back with NetApiBufferFree.
#pragma once

#include "platform/base/win32types.h"

// Server types to ask for.
constexpr DWORD SV_TYPE_NT = 0x00001000;
constexpr DWORD SV_TYPE_ALL = 0xFFFFFFFF;

// No limit on the size of the answer.
constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFF;

constexpr DWORD PLATFORM_ID_NT = 500;

struct SERVER_INFO_100 {
  DWORD sv100_platform_id;
  LPWSTR sv100_name;
};
using PSERVER_INFO_100 = SERVER_INFO_100*;
using LPSERVER_INFO_100 = SERVER_INFO_100*;

// Lists the computers whose type has a bit of serverType, at level 100
// only, in the browser's order, starting at *resume (NULL or 0: the first).
// server and domain must be NULL or empty: this computer asks its own
// browser about its own domain. *bufptr receives one block, the entries
// followed by their names, or NULL when no entry is returned.
// NERR_Success: everything from *resume on was returned and *resume is 0.
// ERROR_MORE_DATA: the block holds what fits into preferredMaximumLength
// bytes (*resume is then the index of the next entry), or the browser knows
// only part of the list. Any other status is a failure and returns no block.
NET_API_STATUS NetServerEnum(LPCWSTR server, DWORD level, LPBYTE* bufptr,
                             DWORD preferredMaximumLength, LPDWORD entriesRead,
                             LPDWORD totalEntries, DWORD serverType, LPCWSTR domain,
                             LPDWORD resume);

// Frees a block NetServerEnum returned. NULL is accepted; a pointer this API
// did not give out, or gave out and took back already, is refused with
// ERROR_INVALID_PARAMETER and left alone.
NET_API_STATUS NetApiBufferFree(LPVOID buffer);

namespace tolvane::netapi::testing {

// Blocks given out by NetServerEnum and not yet freed.
long OutstandingBuffers();

}  // namespace tolvane::netapi::testing
