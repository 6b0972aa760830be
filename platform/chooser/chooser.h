// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of this process's back ends, made once at start-up: the
// simulated network when the platform setting TOLVANE_SIMULATED_NETWORK names
// a JSON file, the real Linux back ends otherwise. The only part of the
// platform layer that knows which back ends exist.
#pragma once

#include <string>

namespace tolvane::chooser {

// Makes the back ends and puts them in place (backend::Install). False, with
// the reason in error, when the simulated network cannot be read: the program
// never runs on a half-read network.
bool ChooseBackends(std::string& error);

}  // namespace tolvane::chooser
