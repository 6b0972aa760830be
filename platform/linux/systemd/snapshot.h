// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot of a refresh: every service unit of a computer at one moment,
// with what the list and Service Info show of it, read in a constant number
// of pipelined rounds (the listings, then every unit's reads together, as
// read_plan.h has them).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/base/win32types.h"
#include "platform/linux/systemd/connection.h"
#include "platform/linux/systemd/options.h"
#include "platform/linux/systemd/properties.h"

namespace tolvane::linux_be::systemd {

struct Snapshot {
  struct Record {
    std::string unit;
    std::string path;
    UnitProperties properties;
  };
  std::map<std::string, Record> records;  // by service name
  // The manager that took it is open: its services answer from it.
  std::atomic<bool> open{true};
};

// A unit that went away meanwhile (systemd finds no file for it any more) is
// left out; any failure of a call fails the snapshot, which must never pass
// for a shorter one.
DWORD TakeSnapshot(Connection::Lease& lease, const Options& options,
                   std::shared_ptr<Snapshot>& snapshot);

}  // namespace tolvane::linux_be::systemd
