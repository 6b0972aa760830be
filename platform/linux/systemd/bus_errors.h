// What systemd's, polkit's and the bus's refusals mean in the platform's
// error codes.
#pragma once

#include <string_view>

#include "platform/base/win32types.h"

namespace tolvane::linux_be::systemd {

// A D-Bus error name (may be empty) and a negative errno as a platform code.
DWORD ErrorFromBus(std::string_view errorName, int negativeErrno);

}  // namespace tolvane::linux_be::systemd
