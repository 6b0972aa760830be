// SPDX-License-Identifier: GPL-3.0-or-later
// How systemd's properties read as the service manager's fields: one table,
// the first matching row of a field wins. The README shows this same table.
#pragma once

#include <span>
#include <string_view>

#include "platform/base/win32types.h"

namespace tolvane::linux_be::systemd {

// A start type none of the platform's is: the console shows "Unknown".
inline constexpr DWORD kStartTypeUnknown = 0xFFFFFFFF;

enum class MappingField { CurrentState, StartType, Controls, Dependencies };
struct MappingRow {
  MappingField field;
  std::string_view property;
  std::string_view value;  // "abc*": every value starting with "abc"
  std::string_view shows;  // what the console shows for it
  DWORD code;
};
std::span<const MappingRow> Mapping();

// ActiveState and FreezerState of a unit as a current state (1 to 7).
DWORD CurrentStateOf(std::string_view activeState, std::string_view freezerState);
// LoadState and UnitFileState as a start type (2 automatic, 3 manual,
// 4 disabled, kStartTypeUnknown); wanted: another unit wants or requires it.
DWORD StartTypeOf(std::string_view loadState, std::string_view unitFileState, bool wanted);
// The controls a unit in state accepts.
DWORD ControlsOf(DWORD currentState, bool canStop, bool canFreeze);

}  // namespace tolvane::linux_be::systemd
