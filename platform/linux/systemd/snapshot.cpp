// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a snapshot: the listings, then every unit's reads in one batch.

#include "platform/linux/systemd/snapshot.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "platform/linux/systemd/batch.h"
#include "platform/linux/systemd/listing.h"
#include "platform/linux/systemd/read_plan.h"
#include "platform/linux/systemd/window.h"

namespace tolvane::linux_be::systemd {
namespace {

using Record = Snapshot::Record;

// One call of the snapshot's batch; there are several for each unit, so it
// is kept small.
struct Ask {
  Record* record = nullptr;  // nullptr: the ListUnitsByNames of a share
  const Read* read = nullptr;
  std::size_t share = 0;  // the share's first unit, for a ListUnitsByNames
};

int MakeAsk(sd_bus* bus, const Ask& ask, const std::vector<Record*>& absent, Message& call) {
  if (ask.record == nullptr) {
    int r =
        NewMethodCall(bus, call, kDestination, kManagerPath, kManagerInterface, "ListUnitsByNames");
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "s");
    const std::size_t end = std::min(absent.size(), ask.share + kShare);
    for (std::size_t u = ask.share; u < end; ++u)
      if (r >= 0) r = sd_bus_message_append(call.get(), "s", absent[u]->unit.c_str());
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    return r;
  }
  const bool get = ask.read->call == Read::Call::Get;
  int r = NewMethodCall(bus, call, kDestination, ask.record->path.c_str(), kPropertiesInterface,
                        get ? "Get" : "GetAll");
  if (r >= 0 && get)
    r = sd_bus_message_append(call.get(), "ss", ask.read->interface,
                              std::string(ask.read->property).c_str());
  else if (r >= 0)
    r = sd_bus_message_append(call.get(), "s", ask.read->interface);
  return r;
}

}  // namespace

DWORD TakeSnapshot(Connection::Lease& lease, const Options& options,
                   std::shared_ptr<Snapshot>& snapshot) {
  std::map<std::string, Row> rows;
  std::chrono::microseconds roundTrip{0};
  DWORD e = ListServices(lease.bus(), options, rows, roundTrip);
  if (e != ERROR_SUCCESS) return e;
  lease.NoteRoundTrip(roundTrip);

  // A record for every row, with what the listings gave of it; every unit's
  // reads at once fill in the rest, rather than one round trip after
  // another; the units not in memory named by shares at the end.
  auto taken = std::make_shared<Snapshot>();
  std::vector<Read> plans[kUnitKinds][2];  // by kind, and whether generated
  for (std::size_t kind = 0; kind < kUnitKinds; ++kind)
    for (bool generated : {false, true})
      plans[kind][generated] = ReadsOf(static_cast<UnitKind>(kind), generated);
  std::vector<Ask> asks;
  std::vector<Record*> absent;
  const std::size_t services = rows.size();
  for (auto it = rows.begin(); it != rows.end(); it = rows.erase(it)) {
    Row& row = it->second;
    const UnitKind kind = KindOf(row, services);
    Record& record = taken->records[it->first];
    TakeFromRow(kind, row, record.properties);
    record.unit = std::move(row.unit);
    record.path = std::move(row.path);
    for (const Read& read : plans[static_cast<std::size_t>(kind)][row.fileState == "generated"]) {
      if (read.call == Read::Call::ByNames)
        absent.push_back(&record);
      else
        asks.push_back({&record, &read});
    }
  }
  for (std::size_t at = 0; at < absent.size(); at += kShare) asks.push_back({nullptr, nullptr, at});
  std::map<std::string_view, Record*> byUnit;
  for (Record* record : absent) byUnit[record->unit] = record;

  BatchCalls calls;
  calls.count = asks.size();
  calls.make = [&](sd_bus* b, std::size_t i, Message& call) {
    return MakeAsk(b, asks[i], absent, call);
  };
  calls.timeout = [&](std::size_t) { return options.callTimeout; };
  calls.take = [&](std::size_t i, sd_bus_message* answer) -> DWORD {
    // systemd reads every listed unit (loading it if need be), also one
    // whose file went away since: it is then not found, and left out below.
    // So any error is a failure of the listing, never a unit to drop.
    if (DWORD error = ErrorOf(answer); error != ERROR_SUCCESS) return error;
    const Ask& ask = asks[i];
    if (ask.record == nullptr) {
      return ReadUnitList(answer,
                          [&](const UnitListEntry& entry) {
                            auto found = byUnit.find(entry.id);
                            if (found != byUnit.end())
                              TakeFromByNames(UnitKind::NotInMemory, entry,
                                              found->second->properties);
                          }) < 0
                 ? ERROR_INVALID_PARAMETER
                 : ERROR_SUCCESS;
    }
    UnitProperties& p = ask.record->properties;
    int r = ask.read->call == Read::Call::Get ? ParseProperty(answer, ask.read->property, p)
                                              : ParseProperties(answer, p);
    return r < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  };
  // Over a slow link, on as many connections as keep systemd busy.
  e = Batch(lease.Lanes(LanesFor(lease.roundTrip(), asks.size(), lease.bus().window())), calls);
  if (e != ERROR_SUCCESS) return e;
  std::erase_if(taken->records,
                [](const auto& entry) { return entry.second.properties.loadState == "not-found"; });
  snapshot = std::move(taken);
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
