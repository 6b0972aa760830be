// SPDX-License-Identifier: GPL-3.0-or-later
// The properties of a unit that the list and Service Info show: one table of
// them (name, D-Bus signature, where the value goes), by which a whole read
// (GetAll) and a read of one property (Get) are parsed alike.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <systemd/sd-bus.h>
#include <vector>

#include "platform/base/win32types.h"

namespace tolvane::linux_be::systemd {

class Bus;

// What the list and Service Info show of a unit, one field for each group
// of properties of its unit and service interfaces.
enum class Field {
  Description,
  LoadState,
  ActiveState,
  FreezerState,
  UnitFileState,
  CanStop,
  CanFreeze,
  Dependencies,
  WantedBy,
  ExecStart,
  User,
};

// The mapping's dependency rows: Requires, Requisite, BindsTo, Wants.
inline constexpr std::size_t kDependencyKinds = 4;
// The place of a dependency property among them, or kDependencyKinds.
std::size_t DependencyPlace(std::string_view property);

struct UnitProperties {
  std::string description;
  std::string loadState;
  std::string activeState;
  std::string freezerState;
  std::string unitFileState;
  bool canStop = false;
  bool canFreeze = false;
  bool wanted = false;  // another unit wants or requires it
  // The dependency properties as systemd gives them, each at its place
  // among the mapping's dependency rows (DependencyPlace): a unit's record
  // is kept small, as a refresh keeps one for every unit.
  std::array<std::vector<std::string>, kDependencyKinds> dependencies;
  std::vector<std::string> exec;  // the first ExecStart: path, arguments
  std::optional<std::string> user;
};

struct Property {
  std::string_view name;
  std::string_view signature;
  Field field;
  const char* interface;
};
// Every property read of a unit; the Dependencies rows are the mapping's.
std::span<const Property> Properties();

// Walks the a{sv} of a GetAll reply: read(name, signature) reads the value
// of a property it wants (a variant) and returns > 0, or returns 0 to have it
// skipped.
int ForEachProperty(sd_bus_message* reply,
                    const std::function<int(std::string_view name, std::string_view type)>& read);

// Reads the a{sv} of a GetAll reply (one interface's properties, or all).
int ParseProperties(sd_bus_message* reply, UnitProperties& p);
// Reads the reply of a Get of the property named.
int ParseProperty(sd_bus_message* reply, std::string_view name, UnitProperties& p);

// A GetAll of one interface of the unit at path; an empty interface means
// every interface. ERROR_SERVICE_DOES_NOT_EXIST for a unit without a file.
DWORD ReadProperties(Bus& bus, const std::string& path, const char* interface, UnitProperties& p);

}  // namespace tolvane::linux_be::systemd
