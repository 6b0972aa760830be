// SPDX-License-Identifier: GPL-3.0-or-later
// The service manager's calls made the way the console makes them: the two
// enumeration passes into one exactly sized buffer, the configuration read
// in two calls, the handles opened with every access.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/advapi/services.h"
#include "platform/win32/kernel.h"

namespace tolvane::testing {

struct ListedService {
  std::string name;
  std::string displayName;
  DWORD state = 0;
  DWORD startType = 0xFFFFFFFF;  // unknown until its configuration is read
};

struct ServiceInfo {
  std::string displayName;
  std::string binaryPath;
  std::optional<std::string> account;  // nullopt: the record's pointer is NULL
  std::vector<std::string> dependencies;
  DWORD startType = 0;
};

// The configuration of an open service, read as Service Info reads it;
// nullopt when a call fails (GetLastError tells why).
inline std::optional<ServiceInfo> ReadInfo(SC_HANDLE service) {
  DWORD needed = 0;
  QueryServiceConfigA(service, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<std::uint64_t> block(needed / 8 + 1);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(block.data());
  if (!QueryServiceConfigA(service, config, needed, &needed)) return std::nullopt;
  ServiceInfo info;
  info.displayName = config->lpDisplayName;
  info.binaryPath = config->lpBinaryPathName;
  if (config->lpServiceStartName != nullptr) info.account = config->lpServiceStartName;
  for (const char* p = config->lpDependencies; p != nullptr && *p != '\0'; p += std::strlen(p) + 1)
    info.dependencies.emplace_back(p);
  info.startType = config->dwStartType;
  return info;
}

// A refresh of the computer's services; the manager's opening error when it
// fails (0 on success). Each service's handle goes to handles when given,
// else it is closed.
inline DWORD Refresh(const std::string& computer, std::vector<ListedService>& rows,
                     std::vector<SC_HANDLE>* handles = nullptr, DWORD type = SERVICE_WIN32) {
  rows.clear();
  SC_HANDLE manager =
      OpenSCManagerA(computer.c_str(), SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return GetLastError();
  DWORD needed = 0, returned = 0, resume = 0;
  EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL, nullptr, 0,
                      &needed, &returned, &resume);
  std::vector<std::uint64_t> block(needed / 8 + 1);
  auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data());
  needed = 0;
  EnumServicesStatusA(manager, type, SERVICE_STATE_ALL, entries,
                      static_cast<DWORD>(block.size() * 8), &needed, &returned, &resume);
  for (DWORD i = 0; i < returned; ++i) {
    ListedService row{entries[i].lpServiceName, entries[i].lpDisplayName,
                      entries[i].ServiceStatus.dwCurrentState};
    SC_HANDLE service = OpenServiceA(manager, entries[i].lpServiceName, SERVICE_ALL_ACCESS);
    if (service != nullptr) {
      if (auto info = ReadInfo(service)) row.startType = info->startType;
      if (handles != nullptr) {
        handles->push_back(service);
      } else {
        CloseServiceHandle(service);
      }
    }
    rows.push_back(row);
  }
  CloseServiceHandle(manager);
  return 0;
}

}  // namespace tolvane::testing
