// Service units as the service manager's services.
#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/systemd_services.h"

namespace tolvane::linux_be::systemd {
namespace {

constexpr std::string_view kSuffix = ".service";
constexpr std::string_view kTargetSuffix = ".target";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// "foo@.service" is a template: a pattern for instances, not a service.
bool IsServiceUnit(std::string_view unit) {
  return EndsWith(unit, kSuffix) && unit.size() > kSuffix.size() && !EndsWith(unit, "@.service");
}

std::string ServiceName(std::string_view unit) {
  return std::string(unit.substr(0, unit.size() - kSuffix.size()));
}

// Instances of one template share its unit file.
DWORD TypeOf(std::string_view name) {
  return name.find('@') != std::string_view::npos ? codes::kShareProcess : codes::kOwnProcess;
}

bool IsValidServiceName(std::string_view name) {
  return !name.empty() && name.size() <= 255 - kSuffix.size() &&
         text::IsAsciiWordOf(name, ":_.\\@-");
}

// ------------------------------------------------------------ properties

// What the list and Service Info show of a unit, from the properties of its
// unit and service interfaces.
struct UnitProperties {
  std::string description;
  std::string loadState;
  std::string activeState;
  std::string freezerState;
  std::string unitFileState;
  bool canStop = false;
  bool canFreeze = false;
  bool wanted = false;  // another unit wants or requires it
  // The dependency properties by name, as systemd gives them.
  std::map<std::string, std::vector<std::string>, std::less<>> dependencies;
  std::vector<std::string> exec;  // the first ExecStart: path, arguments
  std::optional<std::string> user;
};

int ReadString(sd_bus_message* m, std::string& out) {
  const char* s = nullptr;
  int r = sd_bus_message_read(m, "v", "s", &s);
  if (r >= 0) out = s != nullptr ? s : "";
  return r < 0 ? r : 1;
}

int ReadBool(sd_bus_message* m, bool& out) {
  int b = 0;
  int r = sd_bus_message_read(m, "v", "b", &b);
  if (r >= 0) out = b != 0;
  return r < 0 ? r : 1;
}

int ReadStrv(sd_bus_message* m, std::vector<std::string>& out) {
  int r = sd_bus_message_enter_container(m, 'v', "as");
  if (r < 0) return r;
  char** list = nullptr;
  r = sd_bus_message_read_strv(m, &list);
  if (r < 0) return r;
  out.clear();
  for (char** p = list; p != nullptr && *p != nullptr; ++p) {
    out.emplace_back(*p);
    free(*p);
  }
  free(list);
  r = sd_bus_message_exit_container(m);
  return r < 0 ? r : 1;
}

int ReadExecStart(sd_bus_message* m, std::vector<std::string>& out) {
  constexpr const char* kEntry = "sasbttttuii";
  int r = sd_bus_message_enter_container(m, 'v', "a(sasbttttuii)");
  if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "(sasbttttuii)");
  if (r < 0) return r;
  out.clear();
  r = sd_bus_message_enter_container(m, 'r', kEntry);
  if (r > 0) {
    const char* path = nullptr;
    char** argv = nullptr;
    r = sd_bus_message_read(m, "s", &path);
    if (r >= 0) r = sd_bus_message_read_strv(m, &argv);
    if (r >= 0) {
      out.emplace_back(path != nullptr ? path : "");
      // argv[0] is the name the program is told; the path is what runs.
      for (char** p = argv; p != nullptr && *p != nullptr; ++p) {
        if (p != argv) out.emplace_back(*p);
        free(*p);
      }
      free(argv);
      r = sd_bus_message_skip(m, "bttttuii");
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    while (r >= 0 && sd_bus_message_at_end(m, 0) == 0) r = sd_bus_message_skip(m, "(sasbttttuii)");
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r < 0 ? r : 1;
}

// Walks an a{sv} of GetAll; handle(key, contents) reads the variant and
// returns > 0, or returns 0 to have it skipped.
template <typename Handler>
int ForEachProperty(sd_bus_message* m, Handler&& handle) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    const char* contents = nullptr;
    r = sd_bus_message_read(m, "s", &key);
    if (r >= 0) r = sd_bus_message_peek_type(m, nullptr, &contents);
    if (r >= 0) r = handle(std::string_view(key), std::string_view(contents ? contents : ""));
    if (r == 0) r = sd_bus_message_skip(m, "v");
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Reads the properties of a GetAll reply, of one interface or of all.
// Reads one property's variant (of type type) into p: > 0 when read, 0 when
// it is not one the back end uses (and is left unread).
int ReadProperty(sd_bus_message* m, std::string_view key, std::string_view type,
                 UnitProperties& p) {
  if (type == "s") {
    if (key == "Description") return ReadString(m, p.description);
    if (key == "LoadState") return ReadString(m, p.loadState);
    if (key == "ActiveState") return ReadString(m, p.activeState);
    if (key == "FreezerState") return ReadString(m, p.freezerState);
    if (key == "UnitFileState") return ReadString(m, p.unitFileState);
    if (key == "User") {
      std::string user;
      int r = ReadString(m, user);
      // No User= runs the service as root: the record names no account.
      if (r >= 0 && !user.empty()) p.user = user;
      return r;
    }
  } else if (type == "b") {
    if (key == "CanStop") return ReadBool(m, p.canStop);
    if (key == "CanFreeze") return ReadBool(m, p.canFreeze);
  } else if (type == "as") {
    if (IsDependencyProperty(key)) return ReadStrv(m, p.dependencies[std::string(key)]);
    if (key == "WantedBy" || key == "RequiredBy") {
      std::vector<std::string> by;
      int r = ReadStrv(m, by);
      if (!by.empty()) p.wanted = true;
      return r;
    }
  } else if (type == "a(sasbttttuii)" && key == "ExecStart") {
    return ReadExecStart(m, p.exec);
  }
  return 0;
}

int ParseProperties(sd_bus_message* m, UnitProperties& p) {
  return ForEachProperty(m, [&](std::string_view key, std::string_view type) {
    return ReadProperty(m, key, type, p);
  });
}

// The reply of Properties.Get of property key.
int ParseProperty(sd_bus_message* m, std::string_view key, UnitProperties& p) {
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, nullptr, &contents);
  if (r < 0) return r;
  return ReadProperty(m, key, contents != nullptr ? contents : "", p);
}

backend::ServiceStatus StatusOf(const UnitProperties& p, DWORD type) {
  backend::ServiceStatus s;
  s.serviceType = type;
  s.currentState = CurrentStateOf(p.activeState, p.freezerState);
  s.controlsAccepted = ControlsOf(s.currentState, p.canStop, p.canFreeze);
  return s;
}

backend::ServiceConfig ConfigOf(const UnitProperties& p, const std::string& unit, DWORD type) {
  backend::ServiceConfig config;
  config.serviceType = type;
  config.startType = StartTypeOf(p.loadState, p.unitFileState, p.wanted);
  config.errorControl = codes::kErrorNormal;
  config.binaryPathName = CommandLine(p.exec);
  config.serviceStartName = p.user;
  config.displayName = p.description.empty() ? ServiceName(unit) : p.description;
  auto add = [&](const std::string& dependency) {
    std::string entry;
    if (IsServiceUnit(dependency))
      entry = ServiceName(dependency);
    else if (EndsWith(dependency, kTargetSuffix))
      entry = "+" + dependency.substr(0, dependency.size() - kTargetSuffix.size());
    else
      return;  // sockets, mounts, slices: not services
    for (const auto& known : config.dependencies)
      if (known == entry) return;
    config.dependencies.push_back(entry);
  };
  // In the order of the mapping table, each property's own order within.
  for (const MappingRow& row : Mapping()) {
    if (row.field != MappingField::Dependencies) continue;
    auto found = p.dependencies.find(row.property);
    if (found == p.dependencies.end()) continue;
    for (const auto& d : found->second) add(d);
  }
  return config;
}

// Properties.GetAll of one interface; an empty one means every interface.
DWORD ReadProperties(Bus& bus, const std::string& path, const char* interface, UnitProperties& p) {
  Message reply;
  DWORD e = bus.Call(path.c_str(), kPropertiesInterface, "GetAll", reply, "s", interface);
  if (e != ERROR_SUCCESS) return e;
  if (ParseProperties(reply.get(), p) < 0) return ERROR_INVALID_PARAMETER;
  if (p.loadState == "not-found") return ERROR_SERVICE_DOES_NOT_EXIST;
  return ERROR_SUCCESS;
}

}  // namespace

// ------------------------------------------------------------ the snapshot

// Every service unit of a computer at one moment, with what the list and
// Service Info show of it.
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

namespace {

const char* const kServicePatterns[] = {"*.service", nullptr};

// ListUnits and ListUnitFiles together (the first lists only units in
// memory, the second only installed files), in their forms that let systemd
// leave out every unit that is not a service; plain ones for a systemd too
// old to have those.
DWORD ListUnitsAndFiles(Bus& bus, const Options& options, std::vector<Bus::Result>& lists) {
  for (bool byPatterns : {true, false}) {
    bus.Batch(
        2,
        [&](sd_bus* b, std::size_t i, sd_bus_message** call) {
          const char* member = i == 0 ? (byPatterns ? "ListUnitsByPatterns" : "ListUnits")
                                      : (byPatterns ? "ListUnitFilesByPatterns" : "ListUnitFiles");
          int r = sd_bus_message_new_method_call(b, call, kDestination, kManagerPath,
                                                 kManagerInterface, member);
          if (r >= 0 && byPatterns) r = sd_bus_message_append_strv(*call, nullptr);
          if (r >= 0 && byPatterns)
            r = sd_bus_message_append_strv(*call, const_cast<char**>(kServicePatterns));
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

struct Row {
  std::string unit;
  std::string path;
  bool loaded = false;    // listed by ListUnits
  std::string fileState;  // as ListUnitFiles gives it
  // As ListUnits gives them, for a unit in memory.
  std::string description;
  std::string loadState;
  std::string activeState;
};

struct UnitListEntry {
  const char* id;
  const char* description;
  const char* loadState;
  const char* activeState;
  const char* path;
};

// The entries of a ListUnits reply (or of its ...ByPatterns, ...ByNames).
template <typename Handle>
int ReadUnitList(sd_bus_message* m, Handle&& handle) {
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

DWORD ReadLists(std::vector<Bus::Result>& lists, std::map<std::string, Row>& rows) {
  int r = ReadUnitList(lists[0].reply.get(), [&](const UnitListEntry& e) {
    // A unit that is only named by another's dependencies has no file.
    if (!IsServiceUnit(e.id) || std::string_view(e.loadState) == "not-found") return;
    rows[ServiceName(e.id)] =
        Row{e.id, e.path, true, {}, e.description, e.loadState, e.activeState};
  });
  if (r < 0) return ERROR_INVALID_PARAMETER;

  sd_bus_message* m = nullptr;
  m = lists[1].reply.get();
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

// ------------------------------------------------------------ a service

class UnitService : public backend::Service {
 public:
  UnitService(std::shared_ptr<Connection> connection, std::string unit, std::string path,
              DWORD type, std::shared_ptr<const Snapshot> snapshot, const UnitProperties* known)
      : m_connection(std::move(connection)),
        m_unit(std::move(unit)),
        m_path(std::move(path)),
        m_type(type),
        m_snapshot(std::move(snapshot)),
        m_known(known) {}

  DWORD QueryStatus(backend::ServiceStatus& status) override {
    auto lease = m_connection->Use();
    if (lease.error() != ERROR_SUCCESS) return lease.error();
    UnitProperties p;
    DWORD e = ReadProperties(lease.bus(), m_path, kUnitInterface, p);
    if (e == ERROR_SUCCESS) status = StatusOf(p, m_type);
    return e;
  }

  DWORD QueryConfig(backend::ServiceConfig& config) override {
    if (m_known != nullptr && m_snapshot->open) {
      config = ConfigOf(*m_known, m_unit, m_type);
      return ERROR_SUCCESS;
    }
    auto lease = m_connection->Use();
    if (lease.error() != ERROR_SUCCESS) return lease.error();
    UnitProperties p;
    DWORD e = ReadProperties(lease.bus(), m_path, "", p);
    if (e == ERROR_SUCCESS) config = ConfigOf(p, m_unit, m_type);
    return e;
  }

  DWORD Start() override {
    auto lease = m_connection->Use();
    if (lease.error() != ERROR_SUCCESS) return lease.error();
    UnitProperties p;
    DWORD e = ReadProperties(lease.bus(), m_path, kUnitInterface, p);
    if (e != ERROR_SUCCESS) return e;
    if (StartTypeOf(p.loadState, p.unitFileState, p.wanted) == codes::kDisabled)
      return ERROR_SERVICE_DISABLED;
    // systemd takes a start of a running unit as done; a service manager
    // refuses it.
    if (CurrentStateOf(p.activeState, p.freezerState) != codes::kStopped)
      return ERROR_SERVICE_ALREADY_RUNNING;
    Message reply;
    return lease.bus().Change("StartUnit", reply, "ss", m_unit.c_str(), "replace");
  }

  DWORD Control(DWORD control, backend::ServiceStatus& status) override {
    auto lease = m_connection->Use();
    if (lease.error() != ERROR_SUCCESS) return lease.error();
    Bus& bus = lease.bus();
    UnitProperties p;
    DWORD e = ReadProperties(bus, m_path, kUnitInterface, p);
    if (e != ERROR_SUCCESS) return e;
    status = StatusOf(p, m_type);
    const DWORD state = status.currentState;

    const char* method = nullptr;
    DWORD needed = 0;
    switch (control) {
      case codes::kControlInterrogate:
        return state == codes::kStopped ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
      case codes::kControlStop:
        method = "StopUnit";
        needed = codes::kAcceptStop;
        break;
      case codes::kControlPause:
        method = "FreezeUnit";
        needed = codes::kAcceptPauseContinue;
        break;
      case codes::kControlContinue:
        method = "ThawUnit";
        needed = codes::kAcceptPauseContinue;
        break;
      default:
        return ERROR_INVALID_SERVICE_CONTROL;
    }
    if (state == codes::kStopped) return ERROR_SERVICE_NOT_ACTIVE;
    if ((status.controlsAccepted & needed) == 0) {
      bool settled = state == codes::kRunning || state == codes::kPaused;
      return settled ? ERROR_INVALID_SERVICE_CONTROL : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    Message reply;
    e = control == codes::kControlStop ? bus.Change(method, reply, "ss", m_unit.c_str(), "replace")
                                       : bus.Change(method, reply, "s", m_unit.c_str());
    if (e != ERROR_SUCCESS) return e;
    UnitProperties after;
    if (ReadProperties(bus, m_path, kUnitInterface, after) == ERROR_SUCCESS)
      status = StatusOf(after, m_type);
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Connection> m_connection;
  std::string m_unit;
  std::string m_path;
  DWORD m_type;
  // What the snapshot of the manager it was opened from knows of it, while
  // that manager is open.
  std::shared_ptr<const Snapshot> m_snapshot;
  const UnitProperties* m_known;
};

}  // namespace

// ------------------------------------------------------------ the manager

UnitManager::UnitManager(std::shared_ptr<Connection> connection)
    : m_connection(std::move(connection)) {}

UnitManager::~UnitManager() {
  if (m_snapshot) m_snapshot->open = false;
}

DWORD UnitManager::TakeSnapshot() {
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  Bus& bus = lease.bus();
  const Options& options = m_connection->options();

  std::vector<Bus::Result> lists;
  DWORD e = ListUnitsAndFiles(bus, options, lists);
  if (e != ERROR_SUCCESS) return e;
  std::map<std::string, Row> rows;
  e = ReadLists(lists, rows);
  if (e != ERROR_SUCCESS) return e;
  lists.clear();

  // Freezer state, controls, start type and configuration come only with a
  // unit's properties, and everything of a unit that is not in memory does:
  // all of them at once rather than one round trip after another.
  //
  // Reading a unit's properties whole has systemd work out its unit file
  // state, unless it did so before for that unit: as slow as a line of
  // ListUnitFiles, which has just given it, and slower the more unit files
  // there are (6 ms a unit at 3,000 files). A unit in memory gives all its
  // properties in one read where the files are few, the fewest calls over a
  // slow link; where they are many, its list entry, its file's state and its
  // other properties read one by one stand instead, which it answers at
  // once. A unit that is not in memory systemd loads for each read and
  // drops after, so each read costs a load: its description and load state
  // come in a ListUnitsByNames of many, its dependencies one by one, and its
  // command line and account in one read of its service properties.
  constexpr std::size_t kManyUnits = 1000;
  const bool many = rows.size() >= kManyUnits;
  auto inParts = [many](const Row& row) { return row.loaded && many && !row.fileState.empty(); };
  struct Ask {
    const Row* row;         // nullptr: a ListUnitsByNames of a share of them
    const char* interface;  // GetAll of it, or
    const char* property;   // Get of this property of it
    std::size_t share = 0;  // which share, for a ListUnitsByNames
  };
  std::vector<Ask> asks;
  std::vector<std::string> absent;
  std::map<std::string, const Row*> byUnit;
  for (const auto& [name, row] : rows) {
    if (row.loaded && !inParts(row)) {
      asks.push_back({&row, "", nullptr});
      continue;
    }
    if (row.loaded) {
      for (const char* property : {"FreezerState", "CanStop", "CanFreeze"})
        asks.push_back({&row, kUnitInterface, property});
    } else {
      absent.push_back(row.unit);
      byUnit[row.unit] = &row;
    }
    for (const MappingRow& mapping : Mapping())
      if (mapping.field == MappingField::Dependencies)
        asks.push_back({&row, kUnitInterface, mapping.property.data()});
    // Only a generated unit's start type depends on who wants it.
    if (row.fileState == "generated")
      for (const char* property : {"WantedBy", "RequiredBy"})
        asks.push_back({&row, kUnitInterface, property});
    asks.push_back({&row, kServiceInterface, nullptr});
  }
  // In shares rather than all at once: systemd drops all the units one call
  // loaded together, and dropping thousands at a time costs it more than
  // loading them did, far more than the same units dropped a share at a time.
  constexpr std::size_t kShare = 64;
  for (std::size_t at = 0; at < absent.size(); at += kShare)
    asks.push_back({nullptr, nullptr, nullptr, at});
  std::vector<Bus::Result> results;
  bus.Batch(
      asks.size(),
      [&](sd_bus* b, std::size_t i, sd_bus_message** call) {
        const Ask& ask = asks[i];
        if (ask.row == nullptr) {
          int r = sd_bus_message_new_method_call(b, call, kDestination, kManagerPath,
                                                 kManagerInterface, "ListUnitsByNames");
          if (r >= 0) r = sd_bus_message_open_container(*call, 'a', "s");
          const std::size_t end = std::min(absent.size(), ask.share + kShare);
          for (std::size_t u = ask.share; u < end; ++u)
            if (r >= 0) r = sd_bus_message_append(*call, "s", absent[u].c_str());
          if (r >= 0) r = sd_bus_message_close_container(*call);
          return r;
        }
        int r =
            sd_bus_message_new_method_call(b, call, kDestination, ask.row->path.c_str(),
                                           kPropertiesInterface, ask.property ? "Get" : "GetAll");
        if (r >= 0 && ask.property != nullptr)
          r = sd_bus_message_append(*call, "ss", ask.interface, ask.property);
        else if (r >= 0)
          r = sd_bus_message_append(*call, "s", ask.interface);
        return r;
      },
      options.callTimeout, results);

  auto snapshot = std::make_shared<Snapshot>();
  std::map<const Row*, UnitProperties> read;
  std::set<const Row*> gone;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    const Ask& ask = asks[i];
    Bus::Result& result = results[i];
    // A unit that went away meanwhile is no longer listed; any other failure
    // fails the listing, which must not pass for a shorter one.
    if (result.error == ERROR_SERVICE_DOES_NOT_EXIST) {
      gone.insert(ask.row);
      continue;
    }
    if (result.error != ERROR_SUCCESS) return result.error;
    if (ask.row == nullptr) {
      if (ReadUnitList(result.reply.get(), [&](const UnitListEntry& entry) {
            auto found = byUnit.find(entry.id);
            if (found == byUnit.end()) return;
            UnitProperties& p = read[found->second];
            p.description = entry.description;
            p.loadState = entry.loadState;
            p.activeState = entry.activeState;
          }) < 0)
        return ERROR_INVALID_PARAMETER;
      continue;
    }
    UnitProperties& p = read[ask.row];
    int r = ask.property != nullptr ? ParseProperty(result.reply.get(), ask.property, p)
                                    : ParseProperties(result.reply.get(), p);
    if (r < 0) return ERROR_INVALID_PARAMETER;
    result.reply.reset();
  }
  for (auto& [name, row] : rows) {
    auto found = read.find(&row);
    if (found == read.end() || gone.count(&row) != 0) continue;
    Snapshot::Record record{row.unit, row.path, std::move(found->second)};
    UnitProperties& p = record.properties;
    if (!row.loaded || inParts(row)) p.unitFileState = row.fileState;
    if (inParts(row)) {
      p.description = row.description;
      p.loadState = row.loadState;
      p.activeState = row.activeState;
    }
    if (p.loadState == "not-found") continue;
    snapshot->records.emplace(name, std::move(record));
  }
  m_snapshot = std::move(snapshot);
  return ERROR_SUCCESS;
}

DWORD UnitManager::Enumerate(DWORD typeMask, DWORD stateMask,
                             std::vector<backend::ServiceEntry>& entries) {
  entries.clear();
  if ((typeMask & (codes::kOwnProcess | codes::kShareProcess)) == 0) return ERROR_SUCCESS;
  if (!m_snapshot) {
    DWORD e = TakeSnapshot();
    if (e != ERROR_SUCCESS) return e;
  }
  for (const auto& [name, record] : m_snapshot->records) {
    const UnitProperties& p = record.properties;
    backend::ServiceEntry entry;
    entry.status = StatusOf(p, TypeOf(name));
    if ((entry.status.serviceType & typeMask) == 0) continue;
    if (!codes::StateMatches(entry.status.currentState, stateMask)) continue;
    entry.name = name;
    entry.displayName = p.description.empty() ? name : p.description;
    entries.push_back(std::move(entry));
  }
  return ERROR_SUCCESS;
}

DWORD UnitManager::Names(std::set<std::string>& names) {
  names.clear();
  if (!m_snapshot) {
    DWORD e = TakeSnapshot();
    if (e != ERROR_SUCCESS) return e;
  }
  for (const auto& [name, record] : m_snapshot->records) names.insert(name);
  return ERROR_SUCCESS;
}

DWORD UnitManager::OpenService(const std::string& name, DWORD /*access*/,
                               std::unique_ptr<backend::Service>& service) {
  // Every access is granted here: systemd and polkit judge each request
  // when it is made.
  service.reset();
  if (!IsValidServiceName(name)) return ERROR_INVALID_NAME;
  if (m_snapshot) {
    auto found = m_snapshot->records.find(name);
    if (found != m_snapshot->records.end()) {
      const Snapshot::Record& record = found->second;
      service = std::make_unique<UnitService>(m_connection, record.unit, record.path, TypeOf(name),
                                              m_snapshot, &record.properties);
      return ERROR_SUCCESS;
    }
  }
  // Not listed: a unit that came since, or another name of one (an alias);
  // systemd knows.
  std::string unit = name + std::string(kSuffix);
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  Message reply;
  DWORD e = lease.bus().Call(kManagerPath, kManagerInterface, "LoadUnit", reply, "s", unit.c_str());
  if (e == ERROR_INVALID_PARAMETER) return ERROR_INVALID_NAME;
  if (e != ERROR_SUCCESS) return e;
  const char* path = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &path) < 0 || path == nullptr)
    return ERROR_SERVICE_DOES_NOT_EXIST;
  UnitProperties p;
  e = ReadProperties(lease.bus(), path, kUnitInterface, p);
  if (e != ERROR_SUCCESS) return e;
  service = std::make_unique<UnitService>(m_connection, unit, path, TypeOf(name), nullptr, nullptr);
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
