// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the back ends at start-up.

#include "platform/chooser/chooser.h"

#include <cstdlib>
#include <optional>

#include "platform/backend/backend.h"
#include "platform/linux/linux_backends.h"
#include "platform/sim/sim.h"

namespace tolvane::chooser {

bool ChooseBackends(std::string& error) {
  const char* path = std::getenv("TOLVANE_SIMULATED_NETWORK");
  // A variable set to an empty text counts as unset and selects the Linux back ends.
  if (path != nullptr && *path != '\0') {
    std::optional<backend::Backends> simulated = sim::LoadFile(path, error);
    // Returns before Install, so a failed load puts no back ends in place; the reason travels
    // through error.
    if (!simulated) return false;
    backend::Install(*simulated);
  } else {
    backend::Install(linux_be::MakeBackends());
  }
  return true;
}

}  // namespace tolvane::chooser
