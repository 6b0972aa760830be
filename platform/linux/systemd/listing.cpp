// The unit and unit-file listings of a snapshot, read into rows.

#include "platform/linux/systemd/listing.h"

#include <string_view>

#include "platform/linux/systemd/unit_names.h"

namespace tolvane::linux_be::systemd {
namespace {

const char* const kServicePatterns[] = {"*.service", nullptr};

// The first lists only units in memory, the second only installed files.
DWORD ListUnitsAndFiles(Bus& bus, const Options& options, std::vector<BatchResult>& lists) {
  for (bool byPatterns : {true, false}) {
    Batch(
        bus, 2,
        [&](sd_bus* b, std::size_t i, Message& call) {
          const char* member = i == 0 ? (byPatterns ? "ListUnitsByPatterns" : "ListUnits")
                                      : (byPatterns ? "ListUnitFilesByPatterns" : "ListUnitFiles");
          int r = NewMethodCall(b, call, kDestination, kManagerPath, kManagerInterface, member);
          if (r >= 0 && byPatterns) r = sd_bus_message_append_strv(call.get(), nullptr);
          if (r >= 0 && byPatterns)
            r = sd_bus_message_append_strv(call.get(), const_cast<char**>(kServicePatterns));
          return r;
        },
        options.listTimeout, lists);
    bool unknown = false;
    for (const auto& l : lists)
      if (l.errorName == "org.freedesktop.DBus.Error.UnknownMethod") unknown = true;
    if (!unknown || !byPatterns) break;
  }
  for (const auto& l : lists)
    if (l.error != ERROR_SUCCESS) return l.error;
  return ERROR_SUCCESS;
}

}  // namespace

int ReadUnitList(sd_bus_message* m, const std::function<void(const UnitListEntry&)>& handle) {
  int r = sd_bus_message_enter_container(m, 'a', "(ssssssouso)");
  while (r >= 0) {
    UnitListEntry e{};
    const char *sub, *following, *jobType, *jobPath;
    std::uint32_t jobId = 0;
    r = sd_bus_message_read(m, "(ssssssouso)", &e.id, &e.description, &e.loadState, &e.activeState,
                            &sub, &following, &e.path, &jobId, &jobType, &jobPath);
    if (r <= 0) break;
    handle(e);
  }
  return r;
}

DWORD ListServices(Bus& bus, const Options& options, std::map<std::string, Row>& rows) {
  rows.clear();
  std::vector<BatchResult> lists;
  DWORD e = ListUnitsAndFiles(bus, options, lists);
  if (e != ERROR_SUCCESS) return e;
  int r = ReadUnitList(lists[0].reply.get(), [&](const UnitListEntry& unit) {
    // A unit that is only named by another's dependencies has no file.
    if (!IsServiceUnit(unit.id) || std::string_view(unit.loadState) == "not-found") return;
    rows[ServiceName(unit.id)] =
        Row{unit.id, unit.path, true, {}, unit.description, unit.loadState, unit.activeState};
  });
  if (r < 0) return ERROR_INVALID_PARAMETER;

  sd_bus_message* m = lists[1].reply.get();
  r = sd_bus_message_enter_container(m, 'a', "(ss)");
  while (r >= 0) {
    const char *file, *state;
    r = sd_bus_message_read(m, "(ss)", &file, &state);
    if (r <= 0) break;
    std::string_view unit(file);
    unit = unit.substr(unit.rfind('/') + 1);
    // An alias is another name of a unit that is listed under its own.
    if (!IsServiceUnit(unit) || std::string_view(state) == "alias") continue;
    std::string name = ServiceName(unit);
    if (auto known = rows.find(name); known != rows.end()) {
      if (known->second.fileState.empty()) known->second.fileState = state;
      continue;
    }
    Row row;
    row.unit = unit;
    row.path = UnitPath(row.unit);
    row.fileState = state;
    rows[name] = std::move(row);
  }
  return r < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
