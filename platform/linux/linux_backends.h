// SPDX-License-Identifier: GPL-3.0-or-later
// The real Linux back ends: systemd over sd-bus for services, libkmod for
// drivers (kernel modules), Avahi for the computers of the network, Samba's
// client libraries for the Windows computers, and the desktop's xdg settings
// for the shell and the registry's document types.
#pragma once

#include <string>

#include "platform/backend/backend.h"

namespace tolvane::linux_be {

// Where the back ends find what an installed program finds in its place.
struct Places {
  // The helper that asks Windows computers for their server information;
  // empty: beside the program, or where the package installs it.
  std::string smbQuery;
};

backend::Backends MakeBackends(const Places& places = {});

}  // namespace tolvane::linux_be
