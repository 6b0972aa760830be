// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/base/process.h"
#include "platform/base/text.h"

namespace {

// Keeps the calling thread's error code, hands out tagged heap blocks and answers where the
// program and its directory are. The error code is thread-local, so a failure in one thread does
// not disturb another. The failing paths of LocalAlloc, LocalFree and GetModuleFileName set it;
// their successful paths leave the old value standing. Both path calls look at a test override
// first, read under one mutex, and fall back to the real location when it is empty.
thread_local DWORD t_lastError = ERROR_SUCCESS;

std::atomic<long> g_outstandingBlocks{0};
std::atomic<long> g_allocations{0};

// Each block carries a tag in front of it so that LocalFree can tell the
// blocks of this heap from anything else it is handed.
constexpr std::uint64_t kBlockTag = 0x4c4f43414c424c4bULL;
// The alignment rounds the header's size up to a multiple of 16, so the caller's block, which
// starts right behind it, is as well aligned as the header itself.
struct alignas(16) BlockHeader {
  std::uint64_t tag;
  std::size_t bytes;
};

std::mutex g_pathMutex;
std::string g_moduleFileNameOverride;
std::string g_windowsDirectoryOverride;

std::string ExecutablePath() {
  {
    std::lock_guard lock(g_pathMutex);
    if (!g_moduleFileNameOverride.empty()) return g_moduleFileNameOverride;
  }
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  // readlink returns -1 on failure and writes no terminating zero, so the length comes from n
  // alone. The empty string tells GetModuleFileName that the lookup failed.
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  return static_cast<DWORD>(tolvane::text::CopyOut(text, buffer, size));
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
  // A request for zero bytes still gets one byte of room, while the header records the 0 that was
  // asked for.
  void* raw = std::malloc(sizeof(BlockHeader) + (bytes == 0 ? 1 : bytes));
  if (raw == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(raw);
  header->tag = kBlockTag;
  header->bytes = bytes;
  void* block = header + 1;
  if ((flags & LMEM_ZEROINIT) != 0) std::memset(block, 0, bytes);
  ++g_outstandingBlocks;
  ++g_allocations;
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  if (block == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  if (header->tag != kBlockTag) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  header->tag = 0;
  std::free(header);
  --g_outstandingBlocks;
  return nullptr;
}

DWORD GetVersion() { return tolvane::process::Version(); }

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string path = ExecutablePath();
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Equality counts as too small because the terminating zero needs a place: a path of 10
  // characters fits from size 11 on.
  if (path.size() >= size) {
    CopyOut(path, buffer, size);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return CopyOut(path, buffer, size);
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
  std::string dir;
  {
    std::lock_guard lock(g_pathMutex);
    dir = g_windowsDirectoryOverride;
  }
  // The platform keeps its own programs, the help viewer among them, in the
  // library folder of the installation.
  if (dir.empty()) dir = "/usr/lib/tolvane";
  // Nothing is written here. The default directory has 16 characters, so size 16 returns 17, and a
  // second call with 17 succeeds.
  if (dir.size() >= size) return static_cast<UINT>(dir.size() + 1);
  return CopyOut(dir, buffer, size);
}

namespace tolvane::kernel::testing {

LocalMemoryCounts GetLocalMemoryCounts() {
  return {g_outstandingBlocks.load(), g_allocations.load()};
}

void SetModuleFileNameForTesting(const char* path) {
  std::lock_guard lock(g_pathMutex);
  g_moduleFileNameOverride = path != nullptr ? path : "";
}

void SetWindowsDirectoryForTesting(const char* path) {
  std::lock_guard lock(g_pathMutex);
  g_windowsDirectoryOverride = path != nullptr ? path : "";
}

}  // namespace tolvane::kernel::testing
