// Many calls sent together over one connection and answered in any order,
// with a bounded number in flight (window.h): the pipelining that lets a
// refresh take a constant number of round trips.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win32types.h"
#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/owners.h"

namespace tolvane::linux_be::systemd {

struct BatchResult {
  DWORD error = ERROR_SUCCESS;
  std::string errorName;  // the D-Bus error, if one came
  Message reply;
};

// make(bus, i, call) makes call i; results[i] is its answer. Each call has
// its own timeout from when it was sent. A call the bus daemon refuses for
// its limit of calls in flight is sent again. A connection that fails stops
// the batch: what was not answered then fails with RPC_S_SERVER_UNAVAILABLE.
using MakeCall = std::function<int(sd_bus* bus, std::size_t i, Message& call)>;
void Batch(Bus& bus, std::size_t count, const MakeCall& make, std::chrono::milliseconds timeout,
           std::vector<BatchResult>& results);

}  // namespace tolvane::linux_be::systemd
