// SPDX-License-Identifier: GPL-3.0-or-later
// The services and drivers of every computer as one service back end: a
// computer's systemd units for its services, its kernel modules for its
// drivers, this computer's read here and the others' reached through ssh;
// a Windows computer's services and drivers both from its own service
// manager, through the back end of Windows computers.
#pragma once

#include <memory>

#include "platform/backend/backend.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/ssh/directory.h"
#include "platform/linux/systemd/options.h"

namespace tolvane::linux_be::computer {

// The computers the directory says are reached over the service-control
// protocol, and the back end that reaches them; this computer never is.
struct WindowsComputers {
  std::shared_ptr<const ssh::Directory> directory;
  std::shared_ptr<backend::ServiceBackend> services;
};

// A module whose name is also a service's is listed as "<name>.ko", so that
// every name opens what it was listed for.

std::shared_ptr<backend::ServiceBackend> MakeServiceBackend(const systemd::Options& services,
                                                            const kmod::Options& drivers,
                                                            const ssh::Client& ssh,
                                                            WindowsComputers windows = {});

}  // namespace tolvane::linux_be::computer
