// The real Linux back ends: systemd over sd-bus for services, libkmod for
// drivers (kernel modules), Avahi for the computers of the network, and the
// desktop's xdg settings for the shell and the registry's document types.
#pragma once

#include "platform/backend/backend.h"

namespace tolvane::linux_be {

backend::Backends MakeBackends();

}  // namespace tolvane::linux_be
