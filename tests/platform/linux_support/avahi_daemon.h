// SPDX-License-Identifier: GPL-3.0-or-later
// An avahi-daemon of a test's own: Debian's stock configuration with only
// what one network namespace needs set, and services files as it reads
// them.
#pragma once

#include <string>

namespace tolvane::testing {

// Debian's own avahi-daemon.conf, with only what one namespace needs set in
// its [server] section: the host name and the one interface.
std::string AvahiConfig(const std::string& host, const std::string& interface);

// A services file announcing one service of the type: on the daemon's own
// host, or on hostName (which then needs an address of its own to resolve).
std::string AvahiService(const std::string& name, const std::string& type,
                         const std::string& hostName = "");

}  // namespace tolvane::testing
