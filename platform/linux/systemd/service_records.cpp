// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's status and configuration records, and command-line quoting.

#include "platform/linux/systemd/service_records.h"

#include <unordered_set>

#include "platform/base/service_codes.h"
#include "platform/linux/systemd/mapping.h"
#include "platform/linux/systemd/unit_names.h"

namespace tolvane::linux_be::systemd {

backend::ServiceStatus StatusOf(const UnitProperties& p, DWORD type) {
  backend::ServiceStatus s;
  s.serviceType = type;
  s.currentState = CurrentStateOf(p.activeState, p.freezerState);
  s.controlsAccepted = ControlsOf(s.currentState, p.canStop, p.canFreeze);
  return s;
}

backend::ServiceConfig ConfigOf(const UnitProperties& p, const std::string& unit, DWORD type) {
  backend::ServiceConfig config;
  config.serviceType = type;
  config.startType = StartTypeOf(p.loadState, p.unitFileState, p.wanted);
  config.errorControl = codes::kErrorNormal;
  config.binaryPathName = CommandLine(p.exec);
  config.serviceStartName = p.user;
  config.displayName = p.description.empty() ? ServiceName(unit) : p.description;
  // Each once, in time linear in the names however many a unit has.
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& dependency) {
    std::string entry;
    if (IsServiceUnit(dependency))
      entry = ServiceName(dependency);
    else if (dependency.ends_with(kTargetSuffix))
      entry = "+" + dependency.substr(0, dependency.size() - kTargetSuffix.size());
    else
      return;  // sockets, mounts, slices: not services
    if (seen.insert(entry).second) config.dependencies.push_back(std::move(entry));
  };
  // In the order of the mapping table, each property's own order within.
  for (const auto& kind : p.dependencies)
    for (const auto& d : kind) add(d);
  return config;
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
