// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a real service manager: a start or stop is done when the job
// is queued, and the unit gets there a moment later.
#pragma once

#include <chrono>
#include <thread>

#include "platform/backend/backend.h"

namespace tolvane::testing {

// Polls until the service is in state, or gives up after ten seconds; the
// state it was last in, or 0 when it could not be asked.
inline DWORD AwaitState(backend::Service& service, DWORD state) {
  backend::ServiceStatus status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    if (service.QueryStatus(status) != 0) return 0;
    if (status.currentState == state) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return status.currentState;
}

}  // namespace tolvane::testing
