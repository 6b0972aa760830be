// SPDX-License-Identifier: GPL-3.0-or-later
// Service units by name: which units are services, a service's name (its
// unit's without ".service"), its type, and a unit's object path.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/win32types.h"

namespace tolvane::linux_be::systemd {

inline constexpr std::string_view kServiceSuffix = ".service";
inline constexpr std::string_view kTargetSuffix = ".target";

// "foo@.service" is a template: a pattern for instances, not a service.
bool IsServiceUnit(std::string_view unit);

// The service name of a service unit.
std::string ServiceName(std::string_view unit);

// Instances of one template share its unit file: a shared process, else an
// own process.
DWORD TypeOf(std::string_view serviceName);

// A name that may name a service unit to systemd: the characters of unit
// names, short enough to be one with its suffix.
bool IsValidServiceName(std::string_view name);

// The object path of a unit, as systemd escapes it; empty when it has none.
std::string UnitPath(const std::string& unit);

}  // namespace tolvane::linux_be::systemd
