// How systemd's words and errors read in the service manager's numbers.
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/linux/systemd/systemd_services.h"

namespace tolvane::linux_be::systemd {

namespace {

using F = MappingField;
constexpr DWORD kYes = 1;

// The first row that matches wins; a value ending in '*' matches every value
// that starts with what comes before it. The README shows this same table.
constexpr MappingRow kMapping[] = {
    // What a unit is doing. FreezerState counts only while the unit is up.
    {F::CurrentState, "FreezerState", "frozen*", "Paused", codes::kPaused},
    {F::CurrentState, "FreezerState", "freezing*", "Pause pending", codes::kPausePending},
    {F::CurrentState, "FreezerState", "thawing*", "Continue pending", codes::kContinuePending},
    {F::CurrentState, "ActiveState", "active", "Running", codes::kRunning},
    {F::CurrentState, "ActiveState", "reloading", "Running", codes::kRunning},
    {F::CurrentState, "ActiveState", "refreshing", "Running", codes::kRunning},
    {F::CurrentState, "ActiveState", "activating", "Start pending", codes::kStartPending},
    {F::CurrentState, "ActiveState", "deactivating", "Stop pending", codes::kStopPending},
    {F::CurrentState, "ActiveState", "*", "Stopped", codes::kStopped},
    // How a unit is started: a unit file state says so, and only these start
    // it at boot. A unit whose file systemd could not take has none.
    {F::StartType, "LoadState", "bad-setting", "Unknown", kStartTypeUnknown},
    {F::StartType, "LoadState", "error", "Unknown", kStartTypeUnknown},
    {F::StartType, "LoadState", "masked", "Disabled", codes::kDisabled},
    {F::StartType, "UnitFileState", "enabled", "Automatic", codes::kAutoStart},
    {F::StartType, "UnitFileState", "enabled-runtime", "Automatic", codes::kAutoStart},
    // A generator's unit wired into the boot (an init script's start links).
    {F::StartType, "UnitFileState", "generated, wanted", "Automatic", codes::kAutoStart},
    {F::StartType, "UnitFileState", "masked*", "Disabled", codes::kDisabled},
    {F::StartType, "UnitFileState", "*", "Manual", codes::kDemandStart},
    // The controls a unit accepts, when systemd says it may.
    {F::Controls, "CanStop", "yes", "Stop, unless stopped", codes::kAcceptStop},
    {F::Controls, "CanFreeze", "yes", "Pause and Continue, when running or paused",
     codes::kAcceptPauseContinue},
    // The dependencies Service Info lists: services, and targets as groups.
    {F::Dependencies, "Requires", "*", "Dependency", kYes},
    {F::Dependencies, "Requisite", "*", "Dependency", kYes},
    {F::Dependencies, "BindsTo", "*", "Dependency", kYes},
    {F::Dependencies, "Wants", "*", "Dependency", kYes},
};

bool Matches(std::string_view pattern, std::string_view value) {
  if (pattern.ends_with('*')) return value.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == value;
}

// The code of the first row of field for property whose value matches.
std::optional<DWORD> Lookup(MappingField field, std::string_view property, std::string_view value) {
  for (const MappingRow& row : kMapping)
    if (row.field == field && row.property == property && Matches(row.value, value))
      return row.code;
  return std::nullopt;
}

}  // namespace

std::span<const MappingRow> Mapping() { return kMapping; }

DWORD CurrentStateOf(std::string_view active, std::string_view freezer) {
  DWORD state = Lookup(F::CurrentState, "ActiveState", active).value_or(codes::kStopped);
  if (state != codes::kRunning) return state;
  return Lookup(F::CurrentState, "FreezerState", freezer).value_or(state);
}

DWORD StartTypeOf(std::string_view loadState, std::string_view unitFileState, bool wanted) {
  if (auto byLoad = Lookup(F::StartType, "LoadState", loadState)) return *byLoad;
  if (unitFileState == "generated" && wanted)
    return *Lookup(F::StartType, "UnitFileState", "generated, wanted");
  return Lookup(F::StartType, "UnitFileState", unitFileState).value_or(codes::kDemandStart);
}

DWORD ControlsOf(DWORD state, bool canStop, bool canFreeze) {
  DWORD accepted = 0;
  if (state == codes::kStopped) return accepted;
  if (canStop) accepted |= *Lookup(F::Controls, "CanStop", "yes");
  if (canFreeze && (state == codes::kRunning || state == codes::kPaused))
    accepted |= *Lookup(F::Controls, "CanFreeze", "yes");
  return accepted;
}

bool IsDependencyProperty(std::string_view property) {
  return Lookup(F::Dependencies, property, "").has_value();
}

DWORD ErrorFromBus(std::string_view name, int negativeErrno) {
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
    bool plain = !word.empty() && word.find_first_of(" \t\n\"\\'") == std::string::npos;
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

}  // namespace tolvane::linux_be::systemd
