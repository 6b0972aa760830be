// SPDX-License-Identifier: GPL-3.0-or-later
// The refusals of systemd, polkit and the bus as platform error codes.

#include "platform/linux/systemd/bus_errors.h"

#include <cerrno>
#include <utility>

#include "platform/base/win32types.h"

namespace tolvane::linux_be::systemd {

// The name is looked up first, and the errno decides only when the name is empty or not in the
// table: NoSuchUnit gives ERROR_SERVICE_DOES_NOT_EXIST whatever errno comes with it. Bus::Send
// passes the result to IsFailureToReach, so moving an error to or from access denied, timeout or
// server unavailable also changes which questions it traces as failed.
DWORD ErrorFromBus(std::string_view name, int negativeErrno) {
  // Names are compared whole and with case, and no name is listed twice, so the order of the rows
  // does not matter.
  static constexpr std::pair<std::string_view, DWORD> kByName[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", ERROR_ACCESS_DENIED},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", ERROR_ACCESS_DENIED},
      {"org.freedesktop.PolicyKit1.Error.NotAuthorized", ERROR_ACCESS_DENIED},
      {"org.freedesktop.PolicyKit1.Error.Cancelled", ERROR_ACCESS_DENIED},
      {"org.freedesktop.systemd1.NoSuchUnit", ERROR_SERVICE_DOES_NOT_EXIST},
      {"org.freedesktop.systemd1.LoadFailed", ERROR_SERVICE_DOES_NOT_EXIST},
      {"org.freedesktop.DBus.Error.UnknownObject", ERROR_SERVICE_DOES_NOT_EXIST},
      {"org.freedesktop.systemd1.UnitMasked", ERROR_SERVICE_DISABLED},
      {"org.freedesktop.systemd1.UnitInactive", ERROR_SERVICE_NOT_ACTIVE},
      {"org.freedesktop.systemd1.UnitBusy", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.TransactionJobsConflicting", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.TransactionIsDestructive", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.TransactionOrderIsCyclic", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.ShuttingDown", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.OnlyByDependency", ERROR_INVALID_SERVICE_CONTROL},
      {"org.freedesktop.systemd1.JobTypeNotApplicable", ERROR_INVALID_SERVICE_CONTROL},
      {"org.freedesktop.DBus.Error.NotSupported", ERROR_INVALID_SERVICE_CONTROL},
      // A systemd too old to freeze has no such method.
      {"org.freedesktop.DBus.Error.UnknownMethod", ERROR_INVALID_SERVICE_CONTROL},
      {"org.freedesktop.DBus.Error.InvalidArgs", ERROR_INVALID_PARAMETER},
      {"org.freedesktop.DBus.Error.Timeout", ERROR_SERVICE_REQUEST_TIMEOUT},
      {"org.freedesktop.DBus.Error.TimedOut", ERROR_SERVICE_REQUEST_TIMEOUT},
      {"org.freedesktop.DBus.Error.NoReply", ERROR_SERVICE_REQUEST_TIMEOUT},
      {"org.freedesktop.DBus.Error.ServiceUnknown", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.NoServer", RPC_S_SERVER_UNAVAILABLE},
      {"org.freedesktop.DBus.Error.Disconnected", RPC_S_SERVER_UNAVAILABLE},
  };
  for (const auto& [known, code] : kByName)
    if (name == known) return code;

  // The errno comes negative, as sd-bus returns it, and is turned round here: -EPIPE is matched as
  // EPIPE and gives RPC_S_SERVER_UNAVAILABLE.
  switch (-negativeErrno) {
    // Zero means success even beside a name the table lacks, so a refusal must bring its errno.
    case 0:
      return ERROR_SUCCESS;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    // The same code as the Timeout and NoReply names above, so callers see one kind of timeout
    // whichever way it was reported.
    case ETIMEDOUT:
      return ERROR_SERVICE_REQUEST_TIMEOUT;
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE:
    case ESHUTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    // ENOENT goes with the lost connections; a missing unit is recognised by its name in the
    // table.
    case ENOENT:
      return RPC_S_SERVER_UNAVAILABLE;
    default:
      // Refused for a reason of its own: not now.
      return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  }
}

}  // namespace tolvane::linux_be::systemd
