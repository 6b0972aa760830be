// SPDX-License-Identifier: GPL-3.0-or-later
// The registry, read only: opening a key under one of the predefined roots and
// reading its default (unnamed) value as text. The values themselves come from
// the process's registry back end; this face keeps the handles and applies the
// platform's buffer and error rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/win32types.h"

using REGSAM = DWORD;

// The predefined roots are fixed handle values, sign-extended as the platform
// does on 64-bit.
#define TOLVANE_PREDEFINED_HKEY(value) \
  (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(value))))
#define HKEY_CLASSES_ROOT TOLVANE_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER TOLVANE_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE TOLVANE_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS TOLVANE_PREDEFINED_HKEY(0x80000003u)

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;

// Opens subKey under root (a predefined root or a key opened here). A NULL or
// empty subKey opens root itself again. On failure *result is NULL and the
// result is ERROR_FILE_NOT_FOUND for a missing key, ERROR_INVALID_HANDLE for a
// root that is not open, ERROR_INVALID_PARAMETER without a result pointer.
// options is reserved and not looked at.
LONG RegOpenKeyEx(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);

// The default value of subKey under key (of key itself when subKey is NULL or
// empty) as terminated text; *size is the buffer's size in bytes on entry and
// the bytes of the text with its terminator on return. A key without a default
// value reads as an empty text. With value NULL only the size is reported. A
// buffer that is too small gives ERROR_MORE_DATA with the size needed in *size
// and an empty text in the buffer, never a cut one.
LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, LONG* size);

// Closes a key opened here. Closing a predefined root does nothing and
// succeeds.
LONG RegCloseKey(HKEY key);

namespace tolvane::advapi::testing {

// Keys opened and not yet closed, for tests that check every key is closed.
std::size_t OpenKeyCount();

}  // namespace tolvane::advapi::testing
