// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/console_calls.h"

#include <cstdint>

#include "platform/advapi/services.h"
#include "platform/win32/kernel.h"

namespace tolvane::testing {

// Lists one machine's services of one type through the service manager calls, then opens each row
// to read its start type, gathering it all in a Refresh. If the manager cannot be opened, only the
// error is set.
Refresh RefreshOf(const std::string& machine, DWORD type, bool sizeBoth) {
  Refresh r;
  SC_HANDLE manager = OpenSCManagerA(machine.c_str(), "ServicesActive", SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) {
    r.error = GetLastError();
    return r;
  }
  DWORD needed = 0, returned = 0, resume = 0;
  EnumServicesStatusA(manager, sizeBoth ? SERVICE_WIN32 | SERVICE_DRIVER : type, SERVICE_STATE_ALL,
                      nullptr, 0, &needed, &returned, &resume);
  // Whole 64-bit units keep the records aligned for their pointers, and the extra one covers the
  // remainder: 20 bytes needed give 3 units, or 24 bytes.
  std::vector<std::uint64_t> block(needed / 8 + 1);
  auto* records = reinterpret_cast<LPENUM_SERVICE_STATUSA>(block.data());
  const DWORD size = needed;
  needed = 0;
  r.listed = EnumServicesStatusA(manager, type, SERVICE_STATE_ALL, records, size, &needed,
                                 &returned, &resume);
  r.error = r.listed ? ERROR_SUCCESS : GetLastError();
  std::vector<std::uint64_t> config;
  for (DWORD i = 0; i < returned; ++i) {
    r.names.push_back(records[i].lpServiceName);
    r.displayNames.push_back(records[i].lpDisplayName);
    SC_HANDLE service = OpenServiceA(manager, records[i].lpServiceName, SERVICE_ALL_ACCESS);
    // The first row that cannot be opened ends the loop with its names already stored, so names
    // can be one longer than startTypes.
    if (service == nullptr) break;
    ++r.opened;
    DWORD bytes = 0;
    QueryServiceConfigA(service, nullptr, 0, &bytes);
    config.assign(bytes / 8 + 1, 0);
    auto* record = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(config.data());
    // A failed read still stores a marker, which keeps startTypes as long as opened.
    r.startTypes.push_back(QueryServiceConfigA(service, record, bytes, &bytes) ? record->dwStartType
                                                                               : 0xFFFFFFFF);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return r;
}

}  // namespace tolvane::testing
