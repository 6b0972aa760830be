// SPDX-License-Identifier: GPL-3.0-or-later
// What systemd's, polkit's and the bus's refusals mean in the platform's
// error codes.
#pragma once

#include <string_view>

#include "platform/base/win32types.h"

namespace tolvane::linux_be::systemd {

// A D-Bus error name (may be empty) and a negative errno as a platform code.
DWORD ErrorFromBus(std::string_view errorName, int negativeErrno);

// Whether an error means the computer could not be reached, did not answer
// in time or refused us, rather than an answer about a unit.
constexpr bool IsFailureToReach(DWORD code) {
  return code == RPC_S_SERVER_UNAVAILABLE || code == ERROR_SERVICE_REQUEST_TIMEOUT ||
         code == ERROR_ACCESS_DENIED;
}

}  // namespace tolvane::linux_be::systemd
