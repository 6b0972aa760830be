// How systemd's words and errors read in the service manager's numbers, and
// which computer a name means.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/backend/service_codes.h"
#include "platform/linux/ssh/ssh.h"
#include "platform/linux/systemd/systemd_services.h"
#include "platform/linux/text.h"

namespace tolvane::linux_be {
namespace codes = backend::codes;
}

namespace tolvane::linux_be::systemd {

DWORD CurrentStateOf(std::string_view active, std::string_view freezer) {
  if (active == "active" || active == "reloading" || active == "refreshing") {
    // frozen-by-parent and freezing-by-parent of newer versions read alike.
    if (freezer.starts_with("frozen")) return codes::kPaused;
    if (freezer.starts_with("freezing")) return codes::kPausePending;
    if (freezer.starts_with("thawing")) return codes::kContinuePending;
    return codes::kRunning;
  }
  if (active == "activating") return codes::kStartPending;
  if (active == "deactivating") return codes::kStopPending;
  // inactive, failed, and maintenance (the cleaning of a stopped unit).
  return codes::kStopped;
}

DWORD StartTypeOf(std::string_view state) {
  if (state == "enabled" || state == "enabled-runtime" ||
      state.starts_with("linked") || state == "alias")
    return codes::kAutoStart;
  if (state.starts_with("masked")) return codes::kDisabled;
  // static, indirect, disabled, generated, transient, no file at all, and the
  // states of a broken file (invalid, bad): started only when asked.
  return codes::kDemandStart;
}

DWORD ErrorFromBus(std::string_view name, int negativeErrno) {
  static constexpr std::pair<std::string_view, DWORD> kByName[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", ERROR_ACCESS_DENIED},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
       ERROR_ACCESS_DENIED},
      {"org.freedesktop.PolicyKit1.Error.NotAuthorized", ERROR_ACCESS_DENIED},
      {"org.freedesktop.PolicyKit1.Error.Cancelled", ERROR_ACCESS_DENIED},
      {"org.freedesktop.systemd1.NoSuchUnit", ERROR_SERVICE_DOES_NOT_EXIST},
      {"org.freedesktop.systemd1.LoadFailed", ERROR_SERVICE_DOES_NOT_EXIST},
      {"org.freedesktop.DBus.Error.UnknownObject", ERROR_SERVICE_DOES_NOT_EXIST},
      {"org.freedesktop.systemd1.UnitMasked", ERROR_SERVICE_DISABLED},
      {"org.freedesktop.systemd1.UnitInactive", ERROR_SERVICE_NOT_ACTIVE},
      {"org.freedesktop.systemd1.UnitBusy", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.TransactionJobsConflicting",
       ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.TransactionIsDestructive",
       ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.TransactionOrderIsCyclic",
       ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.ShuttingDown", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"org.freedesktop.systemd1.OnlyByDependency",
       ERROR_INVALID_SERVICE_CONTROL},
      {"org.freedesktop.systemd1.JobTypeNotApplicable",
       ERROR_INVALID_SERVICE_CONTROL},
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

  switch (-negativeErrno) {
    case 0:
      return ERROR_SUCCESS;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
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
    case ENOENT:
      return RPC_S_SERVER_UNAVAILABLE;
    default:
      // Refused for a reason of its own: not now.
      return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  }
}

std::string CommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    bool plain = !word.empty() &&
                 word.find_first_of(" \t\n\"\\'") == std::string::npos;
    if (plain) {
      line += word;
      continue;
    }
    line += '"';
    for (char c : word) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

bool IsValidHostName(std::string_view name) { return ssh::IsValidHostName(name); }

namespace {

std::string FullHostName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}


}  // namespace

std::string LocalHostName() {
  std::string name = FullHostName();
  return name.substr(0, name.find('.'));
}

bool IsLocalMachine(std::string_view machine) {
  if (machine.empty()) return true;
  std::string full = FullHostName();
  if (full.empty()) return false;
  return EqualsIgnoringCase(machine, full) ||
         EqualsIgnoringCase(machine, full.substr(0, full.find('.')));
}

}  // namespace tolvane::linux_be::systemd
