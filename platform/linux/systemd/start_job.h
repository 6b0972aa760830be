// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a unit and waiting for the outcome. systemd answers StartUnit as
// soon as it has queued the job, so that answer says nothing of whether the
// service started: the job's end does. For a service whose program systemd
// only starts (Type=simple, exec, idle), the job ends as soon as the program
// runs, so the start also waits a moment in which the program must not fail.
#pragma once

#include <chrono>
#include <string>

#include "platform/base/win32types.h"
#include "platform/linux/systemd/bus.h"

namespace tolvane::linux_be::systemd {

// How long a service whose program systemd only starts must keep running to
// count as started. Such programs that fail at once (a missing program, a
// wrong account, an exit at start) were seen failed at most 12 ms after the
// job ended on a busy machine.
inline constexpr std::chrono::milliseconds kStartSettle{250};

// Starts unit (its object at path) and waits for its job: ERROR_SUCCESS when
// the service started, otherwise the platform's code for how it failed
// (a dependency, a missing program, its account, a program that ended);
// ERROR_SERVICE_REQUEST_TIMEOUT when the job has not ended within
// options.startTimeout.
DWORD StartAndWait(Bus& bus, const std::string& unit, const std::string& path,
                   const Options& options);

}  // namespace tolvane::linux_be::systemd
