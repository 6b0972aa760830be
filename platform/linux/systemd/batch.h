// SPDX-License-Identifier: GPL-3.0-or-later
// Many calls sent together and answered in any order, over one or more
// connections to the same bus, with a bounded number in flight on each
// (window.h): the pipelining that lets a refresh take a constant number of
// round trips. Each answer is handed over as it comes and then let go, so
// that a batch holds no more answers than it has calls in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>

#include "platform/base/win32types.h"
#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/owners.h"

namespace tolvane::linux_be::systemd {

struct BatchCalls {
  std::size_t count = 0;
  // Makes call i on the connection given.
  std::function<int(sd_bus* bus, std::size_t i, Message& call)> make;
  // How long call i may take from its sending.
  std::function<std::chrono::milliseconds(std::size_t i)> timeout;
  // Takes the answer to call i, a reply or an error (ErrorOf tells), while
  // it lasts; anything but ERROR_SUCCESS stops the batch with that error.
  std::function<DWORD(std::size_t i, sd_bus_message* answer)> take;
};

// Sends every call and takes every answer. A call the bus daemon refuses
// for its limit of calls in flight is sent again within the window it then
// has; a daemon that takes none fails the batch. A connection that fails
// fails it with RPC_S_SERVER_UNAVAILABLE. lanes: the connections, the first
// one the computer's own.
DWORD Batch(std::span<Bus* const> lanes, const BatchCalls& calls);

// The platform's code for an answer: ERROR_SUCCESS for a reply.
DWORD ErrorOf(sd_bus_message* answer);

}  // namespace tolvane::linux_be::systemd
