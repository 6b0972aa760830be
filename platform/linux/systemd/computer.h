// A computer's services and drivers as one service database: systemd units
// for the services, the computer's kernel modules for the drivers.
#pragma once

#include <memory>

#include "platform/backend/backend.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/systemd/systemd_services.h"

namespace tolvane::linux_be::systemd {

// Services and drivers of every computer, other computers reached through
// ssh. A module whose name is also a service's is listed as "<name>.ko", so
// that every name opens what it was listed for.
std::shared_ptr<backend::ServiceBackend> MakeServiceBackend(const Options& services,
                                                            const kmod::Options& drivers,
                                                            const ssh::Client& ssh);

}  // namespace tolvane::linux_be::systemd
