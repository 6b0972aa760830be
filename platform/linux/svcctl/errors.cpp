// SPDX-License-Identifier: GPL-3.0-or-later
// What Samba's client library reports, as the platform's error codes.

#include "platform/linux/svcctl/errors.h"

namespace tolvane::linux_be::svcctl {

DWORD ErrorOfConnect(NTSTATUS status) {
  // The refusals of a login, which the computer gives the same way to every
  // program that asks.
  const NTSTATUS refusals[] = {NT_STATUS_LOGON_FAILURE,         NT_STATUS_ACCESS_DENIED,
                               NT_STATUS_WRONG_PASSWORD,        NT_STATUS_NO_SUCH_USER,
                               NT_STATUS_ACCOUNT_DISABLED,      NT_STATUS_ACCOUNT_LOCKED_OUT,
                               NT_STATUS_ACCOUNT_EXPIRED,       NT_STATUS_PASSWORD_EXPIRED,
                               NT_STATUS_PASSWORD_MUST_CHANGE,  NT_STATUS_ACCOUNT_RESTRICTION,
                               NT_STATUS_INVALID_LOGON_HOURS,   NT_STATUS_INVALID_WORKSTATION,
                               NT_STATUS_LOGON_TYPE_NOT_GRANTED};
  for (NTSTATUS refusal : refusals)
    if (NT_STATUS_EQUAL(status, refusal)) return W_ERROR_V(ntstatus_to_werror(status));
  // The library reports a closed port or an absent host as anything from
  // "no memory" to "connection refused": the computer cannot be reached.
  return RPC_S_SERVER_UNAVAILABLE;
}

DWORD ErrorOfCall(NTSTATUS status) {
  if (NT_STATUS_IS_OK(status)) return ERROR_SUCCESS;
  const NTSTATUS gone[] = {NT_STATUS_IO_TIMEOUT,
                           NT_STATUS_CONNECTION_DISCONNECTED,
                           NT_STATUS_CONNECTION_RESET,
                           NT_STATUS_CONNECTION_ABORTED,
                           NT_STATUS_PIPE_BROKEN,
                           NT_STATUS_PIPE_DISCONNECTED,
                           NT_STATUS_LOCAL_DISCONNECT,
                           NT_STATUS_REMOTE_DISCONNECT,
                           NT_STATUS_INVALID_NETWORK_RESPONSE,
                           NT_STATUS_NETWORK_NAME_DELETED,
                           NT_STATUS_END_OF_FILE};
  for (NTSTATUS g : gone)
    if (NT_STATUS_EQUAL(status, g)) return RPC_S_SERVER_UNAVAILABLE;
  return W_ERROR_V(ntstatus_to_werror(status));
}

}  // namespace tolvane::linux_be::svcctl
