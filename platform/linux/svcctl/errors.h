// SPDX-License-Identifier: GPL-3.0-or-later
// What Samba's client library reports, as the platform's error codes.
#pragma once

#include "platform/base/win32types.h"
#include "platform/linux/svcctl/samba.h"

namespace tolvane::linux_be::svcctl {

// A connect that failed: a refused login as the computer would refuse it
// (ERROR_LOGON_FAILURE, ERROR_ACCESS_DENIED, an account's state), every
// other failure (nothing listening, no route, no answer) as a computer that
// cannot be reached, RPC_S_SERVER_UNAVAILABLE.
DWORD ErrorOfConnect(NTSTATUS status);

// A call's transport failure: RPC_S_SERVER_UNAVAILABLE when the computer
// went away or did not answer in time, else the library's own mapping.
DWORD ErrorOfCall(NTSTATUS status);

}  // namespace tolvane::linux_be::svcctl
