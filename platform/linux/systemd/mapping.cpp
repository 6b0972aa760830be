// SPDX-License-Identifier: GPL-3.0-or-later
// The mapping table of systemd's words to the service manager's numbers.

#include "platform/linux/systemd/mapping.h"

#include <optional>

#include "platform/base/service_codes.h"

namespace tolvane::linux_be::systemd {

namespace {

using F = MappingField;
constexpr DWORD kYes = 1;

// The first row that matches wins; a value ending in '*' matches every value
// that starts with what comes before it. The README shows this same table.
constexpr MappingRow kMapping[] = {
    // What a unit is doing. FreezerState counts only while the unit is up.
    {F::CurrentState, "FreezerState", "frozen*", "Paused", codes::kPaused},
    {F::CurrentState, "FreezerState", "freezing*", "Pause is pending", codes::kPausePending},
    {F::CurrentState, "FreezerState", "thawing*", "Pending", codes::kContinuePending},
    {F::CurrentState, "ActiveState", "active", "Running", codes::kRunning},
    {F::CurrentState, "ActiveState", "reloading", "Running", codes::kRunning},
    {F::CurrentState, "ActiveState", "refreshing", "Running", codes::kRunning},
    {F::CurrentState, "ActiveState", "activating", "Starting", codes::kStartPending},
    {F::CurrentState, "ActiveState", "deactivating", "Stopping", codes::kStopPending},
    {F::CurrentState, "ActiveState", "*", "Not running", codes::kStopped},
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

}  // namespace tolvane::linux_be::systemd
