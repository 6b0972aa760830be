// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of a refresh in the benchmarks of both builds: the two
// EnumServicesStatusA calls that the console makes (sizing for services and
// drivers at once, then listing the type), with nothing around them.
#pragma once

#include <vector>

#include "platform/advapi/services.h"

namespace tolvane::bench {

// The number of entries listed.
inline DWORD EnumerateLikeTheConsole(SC_HANDLE manager, DWORD type, std::vector<char>& buffer) {
  DWORD needed = 0;
  DWORD returned = 0;
  DWORD resume = 0;
  EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL, nullptr, 0,
                      &needed, &returned, &resume);
  buffer.resize(needed);
  EnumServicesStatusA(manager, type, SERVICE_STATE_ALL,
                      reinterpret_cast<LPENUM_SERVICE_STATUSA>(buffer.data()), needed, &needed,
                      &returned, &resume);
  return returned;
}

}  // namespace tolvane::bench
