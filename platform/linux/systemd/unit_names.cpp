// SPDX-License-Identifier: GPL-3.0-or-later
// Service unit names, types and object paths.

#include "platform/linux/systemd/unit_names.h"

#include <systemd/sd-bus.h>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/linux/systemd/owners.h"

namespace tolvane::linux_be::systemd {
namespace {

// Tests and converts unit names by their text alone, without asking systemd; only the object path
// needs sd-bus, which escapes the unit name and appends it to this prefix.
constexpr const char* kUnitPathPrefix = "/org/freedesktop/systemd1/unit";

}  // namespace

bool IsServiceUnit(std::string_view unit) {
  return unit.ends_with(kServiceSuffix) && unit.size() > kServiceSuffix.size() &&
         !unit.ends_with("@.service");
}

std::string ServiceName(std::string_view unit) {
  // Cuts by length without checking the suffix, so the name must already end in it: "foo.service"
  // has 11 characters, less 8 leaves "foo".
  return std::string(unit.substr(0, unit.size() - kServiceSuffix.size()));
}

DWORD TypeOf(std::string_view name) {
  return name.find('@') != std::string_view::npos ? codes::kShareProcess : codes::kOwnProcess;
}

bool IsValidServiceName(std::string_view name) {
  // Leaves room for the suffix: 255 - 8 = 247 characters at most.
  return !name.empty() && name.size() <= 255 - kServiceSuffix.size() &&
         text::IsAsciiWordOf(name, ":_.\\@-");
}

std::string UnitPath(const std::string& unit) {
  char* raw = nullptr;
  if (sd_bus_path_encode(kUnitPathPrefix, unit.c_str(), &raw) < 0) return {};
  Text path(raw);
  return path.get();
}

}  // namespace tolvane::linux_be::systemd
