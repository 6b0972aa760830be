// SPDX-License-Identifier: GPL-3.0-or-later
// The two listings a snapshot starts from: the units in memory (ListUnits)
// and the installed unit files (ListUnitFiles), made together, and read into
// one row per service.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <systemd/sd-bus.h>
#include <vector>

#include "platform/base/win32types.h"
#include "platform/linux/systemd/batch.h"
#include "platform/linux/systemd/options.h"

namespace tolvane::linux_be::systemd {

// A service as the listings give it.
struct Row {
  std::string unit;
  std::string path;
  bool loaded = false;    // listed by ListUnits: in memory
  std::string fileState;  // as ListUnitFiles gives it
  // As ListUnits gives them, for a unit in memory.
  std::string description;
  std::string loadState;
  std::string activeState;
};

// One entry of a ListUnits reply; the texts live as long as the reply.
struct UnitListEntry {
  const char* id;
  const char* description;
  const char* loadState;
  const char* activeState;
  const char* path;
};

// The entries of a ListUnits reply (or of its ...ByPatterns, ...ByNames).
int ReadUnitList(sd_bus_message* reply, const std::function<void(const UnitListEntry&)>& handle);

// The rows of every service unit, by service name: ListUnits and
// ListUnitFiles together, in their forms that let systemd leave out every
// unit that is not a service, or plain ones for a systemd too old to have
// those. Only the unit files wait long (Options::listTimeout): systemd works
// out the state of every file for them, as long as systemctl's listing of
// them takes. The units in memory systemd lists at once, so their call waits
// as long as any read (Options::callTimeout), and a computer that does not
// answer it fails the listing then. roundTrip: how long that call took.
DWORD ListServices(Bus& bus, const Options& options, std::map<std::string, Row>& rows,
                   std::chrono::microseconds& roundTrip);

}  // namespace tolvane::linux_be::systemd
