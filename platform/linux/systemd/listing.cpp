// SPDX-License-Identifier: GPL-3.0-or-later
// The unit and unit-file listings of a snapshot, read into rows.

#include "platform/linux/systemd/listing.h"

#include <string_view>

#include "platform/linux/systemd/unit_names.h"

namespace tolvane::linux_be::systemd {
namespace {

const char* const kServicePatterns[] = {"*.service", nullptr};
// Also passed to sd-bus through data(), so it must stay a whole literal with its terminating null.
constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// A unit in memory, as ListUnits gives it.
void TakeUnit(const UnitListEntry& unit, std::map<std::string, Row>& rows) {
  // A unit that is only named by another's dependencies has no file.
  if (!IsServiceUnit(unit.id) || std::string_view(unit.loadState) == "not-found") return;
  Row& row = rows[ServiceName(unit.id)];
  row.unit = unit.id;
  row.path = unit.path;
  row.loaded = true;
  row.description = unit.description;
  row.loadState = unit.loadState;
  row.activeState = unit.activeState;
}

// Adds the unit files to the same rows as TakeUnit, and the two may run in either order: TakeUnit
// overwrites unit and path, while this fills them only when empty. Gives 0 at the end of the
// array, negative when the answer cannot be read.
int TakeFiles(sd_bus_message* m, std::map<std::string, Row>& rows) {
  int r = sd_bus_message_enter_container(m, 'a', "(ss)");
  while (r >= 0) {
    const char *file, *state;
    r = sd_bus_message_read(m, "(ss)", &file, &state);
    if (r <= 0) break;
    std::string_view unit(file);
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole string stays;
    // /etc/systemd/system/a.service becomes a.service.
    unit = unit.substr(unit.rfind('/') + 1);
    // An alias is another name of a unit that is listed under its own.
    if (!IsServiceUnit(unit) || std::string_view(state) == "alias") continue;
    Row& row = rows[ServiceName(unit)];
    if (row.unit.empty()) {
      row.unit = unit;
      row.path = UnitPath(row.unit);
    }
    // The first state met for a name stays.
    if (row.fileState.empty()) row.fileState = state;
  }
  return r;
}

}  // namespace

// The strings given to handle point into m, so it must copy what it keeps beyond the message.
// Returns 0 when the array is done, a negative errno when it cannot be read.
int ReadUnitList(sd_bus_message* m, const std::function<void(const UnitListEntry&)>& handle) {
  int r = sd_bus_message_enter_container(m, 'a', "(ssssssouso)");
  while (r >= 0) {
    UnitListEntry e{};
    const char *sub, *following, *jobType, *jobPath;
    std::uint32_t jobId = 0;
    // All ten fields are read, though five are dropped, because the format must match the whole
    // struct.
    r = sd_bus_message_read(m, "(ssssssouso)", &e.id, &e.description, &e.loadState, &e.activeState,
                            &sub, &following, &e.path, &jobId, &jobType, &jobPath);
    if (r <= 0) break;
    handle(e);
  }
  return r;
}

DWORD ListServices(Bus& bus, const Options& options, std::map<std::string, Row>& rows,
                   std::chrono::microseconds& roundTrip) {
  // The first round lets systemd pick out the services; if it does not know the method, the second
  // fetches the whole lists and leaves the picking to IsServiceUnit. Rows are cleared each time so
  // that nothing of a failed round stays.
  for (bool byPatterns : {true, false}) {
    rows.clear();
    bool unknown = false;
    const auto start = std::chrono::steady_clock::now();
    Bus* lanes[] = {&bus};
    BatchCalls calls;
    calls.count = 2;
    calls.make = [&](sd_bus* b, std::size_t i, Message& call) {
      const char* member = i == 0 ? (byPatterns ? "ListUnitsByPatterns" : "ListUnits")
                                  : (byPatterns ? "ListUnitFilesByPatterns" : "ListUnitFiles");
      int r = NewMethodCall(b, call, kDestination, kManagerPath, kManagerInterface, member);
      // An empty first list puts no limit on the states; the name patterns come second.
      if (r >= 0 && byPatterns) r = sd_bus_message_append_strv(call.get(), nullptr);
      if (r >= 0 && byPatterns)
        r = sd_bus_message_append_strv(call.get(), const_cast<char**>(kServicePatterns));
      return r;
    };
    calls.timeout = [&](std::size_t i) {
      return i == 0 ? options.callTimeout : options.listTimeout;
    };
    calls.take = [&](std::size_t i, sd_bus_message* answer) -> DWORD {
      if (DWORD e = ErrorOf(answer); e != ERROR_SUCCESS) {
        unknown = sd_bus_message_is_method_error(answer, kUnknownMethod.data()) > 0;
        return e;
      }
      if (i == 0) {
        roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        return ReadUnitList(answer, [&](const UnitListEntry& unit) { TakeUnit(unit, rows); }) < 0
                   ? ERROR_INVALID_PARAMETER
                   : ERROR_SUCCESS;
      }
      return TakeFiles(answer, rows) < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    };
    DWORD e = Batch(lanes, calls);
    // The second round returns here whatever came, so there is one retry at most.
    if (e == ERROR_SUCCESS || !unknown || !byPatterns) return e;
  }
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
