// SPDX-License-Identifier: GPL-3.0-or-later
// A unit's properties as the service manager's records: its status, its
// configuration, and its command line quoted as one.
#pragma once

#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/linux/systemd/properties.h"

namespace tolvane::linux_be::systemd {

backend::ServiceStatus StatusOf(const UnitProperties& p, DWORD type);

// unit: the unit's full name, whose service name stands in for a missing
// description.
backend::ServiceConfig ConfigOf(const UnitProperties& p, const std::string& unit, DWORD type);

// A command line from its words, each quoted where it holds blanks or quotes.
std::string CommandLine(const std::vector<std::string>& words);

}  // namespace tolvane::linux_be::systemd
