// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser's call in the Windows build: this computer first, then
// every computer Windows' own browser lists, each once. Where no browser
// answers (the old file-sharing protocol is off by default, so that is the
// usual case) the list is this computer alone rather than nothing.
#include "platform/netapi/netapi.h"

#include <cstring>

#include "windows/netapi/computers.h"

// From here on NetServerEnum is Windows' own again.
#undef NetServerEnum

namespace tolvane::netapi {

std::vector<std::wstring> ComputersToList(const std::wstring& self,
                                          const std::vector<std::wstring>& listed) {
  std::vector<std::wstring> names;
  auto known = [&](const std::wstring& name) {
    for (const auto& n : names) {
      if (CompareStringOrdinal(n.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
  };
  if (!self.empty()) names.push_back(self);
  for (const auto& name : listed) {
    if (!name.empty() && !known(name)) names.push_back(name);
  }
  return names;
}

namespace {

bool IsEmpty(LMCSTR text) { return text == nullptr || *text == L'\0'; }

std::wstring ThisComputer() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {0};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return std::wstring();
  return std::wstring(name, length);
}

// One block of Windows' own allocator, so that NetApiBufferFree frees it:
// the entries, then their names.
LPBYTE Pack(const std::vector<std::wstring>& names, const std::vector<DWORD>& platforms) {
  std::size_t size = names.size() * sizeof(SERVER_INFO_100);
  for (const auto& name : names) size += (name.size() + 1) * sizeof(wchar_t);
  LPVOID block = nullptr;
  if (NetApiBufferAllocate(static_cast<DWORD>(size), &block) != NERR_Success) return nullptr;
  auto* entries = static_cast<SERVER_INFO_100*>(block);
  auto* text = reinterpret_cast<wchar_t*>(entries + names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(wchar_t));
    entries[i].sv100_platform_id = platforms[i];
    entries[i].sv100_name = text;
    text += names[i].size() + 1;
  }
  return static_cast<LPBYTE>(block);
}

}  // namespace

NET_API_STATUS ServerEnum(LMCSTR server, DWORD level, LPBYTE* bufptr, DWORD preferredMaximumLength,
                          LPDWORD entriesRead, LPDWORD totalEntries, DWORD serverType,
                          LMCSTR domain, LPDWORD resume) {
  // Another computer's browser, another domain, another level or a list in
  // parts: Windows answers those as it is.
  bool whole =
      preferredMaximumLength == MAX_PREFERRED_LENGTH && (resume == nullptr || *resume == 0);
  if (!IsEmpty(server) || !IsEmpty(domain) || level != 100 || !whole || bufptr == nullptr ||
      entriesRead == nullptr || totalEntries == nullptr) {
    return ::NetServerEnum(server, level, bufptr, preferredMaximumLength, entriesRead, totalEntries,
                           serverType, domain, resume);
  }
  *bufptr = nullptr;
  *entriesRead = 0;
  *totalEntries = 0;

  LPSERVER_INFO_100 found = nullptr;
  DWORD read = 0;
  DWORD total = 0;
  NET_API_STATUS status =
      ::NetServerEnum(nullptr, 100, reinterpret_cast<LPBYTE*>(&found), MAX_PREFERRED_LENGTH, &read,
                      &total, serverType, nullptr, nullptr);
  std::vector<std::wstring> listed;
  std::vector<DWORD> listedPlatforms;
  if ((status == NERR_Success || status == ERROR_MORE_DATA) && found != nullptr) {
    for (DWORD i = 0; i < read; ++i) {
      listed.emplace_back(found[i].sv100_name != nullptr ? found[i].sv100_name : L"");
      listedPlatforms.push_back(found[i].sv100_platform_id);
    }
  }
  if (found != nullptr) NetApiBufferFree(found);

  // This computer is one of the kinds the console asks for.
  constexpr DWORD kComputerTypes = SV_TYPE_WORKSTATION | SV_TYPE_SERVER | SV_TYPE_NT;
  std::wstring self = (serverType & kComputerTypes) != 0 ? ThisComputer() : std::wstring();
  std::vector<std::wstring> names = ComputersToList(self, listed);
  if (names.empty()) return status;

  std::vector<DWORD> platforms;
  for (const auto& name : names) {
    DWORD platform = PLATFORM_ID_NT;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i] == name) platform = listedPlatforms[i];
    }
    platforms.push_back(platform);
  }
  *bufptr = Pack(names, platforms);
  if (*bufptr == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  *entriesRead = static_cast<DWORD>(names.size());
  *totalEntries = static_cast<DWORD>(names.size());
  if (resume != nullptr) *resume = 0;
  return NERR_Success;
}

}  // namespace tolvane::netapi
