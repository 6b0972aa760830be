// SPDX-License-Identifier: GPL-3.0-or-later
// How the services back end talks to systemd: where this computer's bus is,
// and how long each kind of call may take.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tolvane::linux_be::systemd {

struct Options {
  // The local computer's bus; nullopt: the system bus.
  std::optional<std::string> localBusAddress;
  // A status or property read gives up after this long.
  std::chrono::milliseconds callTimeout{4000};
  // The listing of unit files: systemd itself works out the state of every
  // file for it, 12 to 20 s at 3,000 files (quadratic in them), and a
  // refresh that gives up shows nothing at all.
  std::chrono::milliseconds listTimeout{std::chrono::minutes(3)};
  // A start, stop, pause or continue: long enough for the desktop user to
  // type a password when polkit asks for one.
  std::chrono::milliseconds changeTimeout{std::chrono::minutes(2)};
  // A start waits this long for systemd to end its job: long enough for a
  // service to start up, short enough for a window that waits on it.
  std::chrono::milliseconds startTimeout{std::chrono::seconds(30)};
  // Reaching a bus (ssh included) gives up after this long.
  std::chrono::milliseconds connectTimeout{8000};
  // A computer's connection unused for this long is closed.
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(3)};
};

}  // namespace tolvane::linux_be::systemd
