// Taking a snapshot: the listings, then every unit's reads in one batch.

#include "platform/linux/systemd/snapshot.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/linux/systemd/batch.h"
#include "platform/linux/systemd/listing.h"
#include "platform/linux/systemd/read_plan.h"

namespace tolvane::linux_be::systemd {
namespace {

// One call of the snapshot's batch.
struct Ask {
  const Row* row = nullptr;  // nullptr: the ListUnitsByNames of a share
  Read read;
  std::size_t share = 0;  // the share's first unit, for a ListUnitsByNames
};

int MakeAsk(sd_bus* bus, const Ask& ask, const std::vector<const Row*>& absent, Message& call) {
  if (ask.row == nullptr) {
    int r =
        NewMethodCall(bus, call, kDestination, kManagerPath, kManagerInterface, "ListUnitsByNames");
    if (r >= 0) r = sd_bus_message_open_container(call.get(), 'a', "s");
    const std::size_t end = std::min(absent.size(), ask.share + kShare);
    for (std::size_t u = ask.share; u < end; ++u)
      if (r >= 0) r = sd_bus_message_append(call.get(), "s", absent[u]->unit.c_str());
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    return r;
  }
  const bool get = ask.read.call == Read::Call::Get;
  int r = NewMethodCall(bus, call, kDestination, ask.row->path.c_str(), kPropertiesInterface,
                        get ? "Get" : "GetAll");
  if (r >= 0 && get)
    r = sd_bus_message_append(call.get(), "ss", ask.read.interface,
                              std::string(ask.read.property).c_str());
  else if (r >= 0)
    r = sd_bus_message_append(call.get(), "s", ask.read.interface);
  return r;
}

}  // namespace

DWORD TakeSnapshot(Bus& bus, const Options& options, std::shared_ptr<Snapshot>& snapshot) {
  std::map<std::string, Row> rows;
  DWORD e = ListServices(bus, options, rows);
  if (e != ERROR_SUCCESS) return e;

  // Every unit's reads at once, rather than one round trip after another;
  // the units not in memory named by shares at the end.
  std::vector<Ask> asks;
  std::vector<const Row*> absent;
  for (const auto& [name, row] : rows) {
    const UnitKind kind = KindOf(row, rows.size());
    for (const Read& read : ReadsOf(kind, row.fileState == "generated")) {
      if (read.call == Read::Call::ByNames)
        absent.push_back(&row);
      else
        asks.push_back({&row, read});
    }
  }
  for (std::size_t at = 0; at < absent.size(); at += kShare)
    asks.push_back({nullptr, {Read::Call::ByNames, "", {}}, at});
  std::map<std::string, const Row*, std::less<>> byUnit;
  for (const Row* row : absent) byUnit[row->unit] = row;

  std::vector<BatchResult> results;
  Batch(
      bus, asks.size(),
      [&](sd_bus* b, std::size_t i, Message& call) { return MakeAsk(b, asks[i], absent, call); },
      options.callTimeout, results);

  auto taken = std::make_shared<Snapshot>();
  std::map<const Row*, UnitProperties> read;
  std::set<const Row*> gone;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    const Ask& ask = asks[i];
    BatchResult& result = results[i];
    if (result.error == ERROR_SERVICE_DOES_NOT_EXIST) {
      gone.insert(ask.row);
      continue;
    }
    if (result.error != ERROR_SUCCESS) return result.error;
    if (ask.row == nullptr) {
      if (ReadUnitList(result.reply.get(), [&](const UnitListEntry& entry) {
            auto found = byUnit.find(entry.id);
            if (found == byUnit.end()) return;
            TakeFromByNames(UnitKind::NotInMemory, entry, read[found->second]);
          }) < 0)
        return ERROR_INVALID_PARAMETER;
      continue;
    }
    UnitProperties& p = read[ask.row];
    int r = ask.read.call == Read::Call::Get
                ? ParseProperty(result.reply.get(), ask.read.property, p)
                : ParseProperties(result.reply.get(), p);
    if (r < 0) return ERROR_INVALID_PARAMETER;
    result.reply.reset();
  }
  for (auto& [name, row] : rows) {
    auto found = read.find(&row);
    if (found == read.end() || gone.count(&row) != 0) continue;
    Snapshot::Record record{row.unit, row.path, std::move(found->second)};
    TakeFromRow(KindOf(row, rows.size()), row, record.properties);
    if (record.properties.loadState == "not-found") continue;
    taken->records.emplace(name, std::move(record));
  }
  snapshot = std::move(taken);
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
