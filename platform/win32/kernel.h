// SPDX-License-Identifier: GPL-3.0-or-later
// Kernel services of the platform: the calling thread's last error, local
// memory, the version word, module and directory names.
#pragma once

#include "platform/base/win32types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

// Local memory. LMEM_ZEROINIT zeroes the block.
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
// NULL on success; the block on failure (a block this heap never gave out).
HLOCAL LocalFree(HLOCAL block);

// Bit 31 clear on every NT platform; low byte major, next byte minor version,
// high word the build.
DWORD GetVersion();

// The executable's full path when module is NULL. Returns the length copied
// without the terminating zero; when the buffer is too small the path is cut,
// still terminated, and the result is size.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

// The platform's directory for its own programs and files. Returns the length
// without the terminating zero, or the size needed when the buffer is too
// small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

// The separator of this platform's file paths.
constexpr char kPathSeparator = '/';

namespace tolvane::kernel::testing {

// Blocks of local memory given out and not yet freed, and given out in all.
struct LocalMemoryCounts {
  long outstanding = 0;
  long allocations = 0;
};
LocalMemoryCounts GetLocalMemoryCounts();

// Makes GetModuleFileName report this path instead of the executable's own;
// an empty path restores the real one.
void SetModuleFileNameForTesting(const char* path);

// Makes GetWindowsDirectory report this directory; empty restores the default.
void SetWindowsDirectoryForTesting(const char* path);

}  // namespace tolvane::kernel::testing
