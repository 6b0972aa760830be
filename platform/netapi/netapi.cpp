// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/netapi/netapi.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/base/platform_calls.h"

namespace {

namespace backend = tolvane::backend;

// Lists the computers the browser back end knows, as one allocated block per answer that the
// caller must give back. NetServerEnum checks its arguments, fetches the whole list, cuts out the
// part that starts at the resume index and fits the size limit, and has Pack lay it out. Pack
// records each block's address in a set shared by all threads, and NetApiBufferFree frees only
// what it finds there.
constexpr NET_API_STATUS kNotSupported = 50;   // ERROR_NOT_SUPPORTED
constexpr NET_API_STATUS kInvalidLevel = 124;  // ERROR_INVALID_LEVEL

// Guards g_buffers, the addresses of the blocks given out and not yet freed. It is not held while
// the browser is asked.
std::mutex g_mutex;
std::set<void*> g_buffers;

// The bytes one entry takes in the block: the struct, the name and its terminator. Both the size
// limit and the allocation use it, so they agree. With a 16-byte struct and a 4-byte wchar_t, a
// four-character name takes 16 + 5 * 4 = 36.
std::size_t EntrySize(const backend::ServerEntry& entry) {
  return sizeof(SERVER_INFO_100) + (entry.name.size() + 1) * sizeof(wchar_t);
}

bool IsEmpty(LPCWSTR text) { return text == nullptr || *text == L'\0'; }

// One block: the entries, then their names.
LPBYTE Pack(const std::vector<backend::ServerEntry>& servers, std::size_t first,
            std::size_t count) {
  std::size_t size = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    size += EntrySize(servers[i]);
  }
  void* block = std::malloc(size);
  if (block == nullptr) return nullptr;
  auto* entries = static_cast<SERVER_INFO_100*>(block);
  // The names start right behind the last entry, and each entry points into the same block, so one
  // free releases everything.
  auto* names = reinterpret_cast<wchar_t*>(entries + count);
  for (std::size_t i = 0; i < count; ++i) {
    const backend::ServerEntry& server = servers[first + i];
    std::memcpy(names, server.name.c_str(), (server.name.size() + 1) * sizeof(wchar_t));
    entries[i].sv100_platform_id = server.platformId;
    entries[i].sv100_name = names;
    names += server.name.size() + 1;
  }
  std::lock_guard lock(g_mutex);
  g_buffers.insert(block);
  return static_cast<LPBYTE>(block);
}

}  // namespace

NET_API_STATUS NetServerEnum(LPCWSTR server, DWORD level, LPBYTE* bufptr,
                             DWORD preferredMaximumLength, LPDWORD entriesRead,
                             LPDWORD totalEntries, DWORD serverType, LPCWSTR domain,
                             LPDWORD resume) {
  if (bufptr == nullptr || entriesRead == nullptr || totalEntries == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *bufptr = nullptr;
  *entriesRead = 0;
  *totalEntries = 0;
  // The outputs are cleared by now, so a failure from here on leaves no block and zero counts.
  // *resume is not touched on failure.
  if (level != 100) return kInvalidLevel;
  // The back ends only know this computer's browser and its own domain; an
  // answer for another one would be a wrong list, not a smaller one.
  if (!IsEmpty(server) || !IsEmpty(domain)) return kNotSupported;

  const auto& browser = backend::Current().browser;
  if (!browser) return ERROR_NO_NETWORK;
  std::vector<backend::ServerEntry> servers;
  NET_API_STATUS status =
      tolvane::calls::Run([&] { return browser->EnumerateServers(serverType, servers); });
  // ERROR_MORE_DATA from the browser still comes with a usable partial list.
  if (status != NERR_Success && status != ERROR_MORE_DATA) return status;

  std::size_t first = resume != nullptr ? *resume : 0;
  // An index past the end, as when the list has shrunk between calls, gives an empty answer
  // instead of a wrapped count.
  if (first > servers.size()) first = servers.size();
  std::size_t count = servers.size() - first;
  bool cut = false;
  if (preferredMaximumLength != MAX_PREFERRED_LENGTH) {
    std::size_t size = 0;
    count = 0;
    // Takes whole entries while they fit: with three of 36 bytes and a limit of 80, two fit (72)
    // and cut is set. If not even the first fits, no block is returned, and ERROR_MORE_DATA leaves
    // *resume at the same entry.
    while (first + count < servers.size() &&
           size + EntrySize(servers[first + count]) <= preferredMaximumLength) {
      size += EntrySize(servers[first + count]);
      ++count;
    }
    cut = first + count < servers.size();
  }

  if (count > 0) {
    *bufptr = Pack(servers, first, count);
    if (*bufptr == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  }
  *entriesRead = static_cast<DWORD>(count);
  *totalEntries = static_cast<DWORD>(servers.size() - first);
  if (resume != nullptr) *resume = cut ? static_cast<DWORD>(first + count) : 0;
  return cut ? ERROR_MORE_DATA : status;
}

NET_API_STATUS NetApiBufferFree(LPVOID buffer) {
  if (buffer == nullptr) return NERR_Success;
  {
    std::lock_guard lock(g_mutex);
    // The address leaves the set before the memory is freed. The other way round, another thread
    // could be given the same address by malloc and have its new record erased here.
    if (g_buffers.erase(buffer) == 0) return ERROR_INVALID_PARAMETER;
  }
  std::free(buffer);
  return NERR_Success;
}

namespace tolvane::netapi::testing {

long OutstandingBuffers() {
  std::lock_guard lock(g_mutex);
  return static_cast<long>(g_buffers.size());
}

}  // namespace tolvane::netapi::testing
