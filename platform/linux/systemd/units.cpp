// Service units as the service manager's services.
#include <map>
#include <string_view>

#include "platform/backend/service_codes.h"
#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/systemd_services.h"

namespace tolvane::linux_be {
namespace codes = backend::codes;
}

namespace tolvane::linux_be::systemd {
namespace {

constexpr std::string_view kSuffix = ".service";
constexpr std::string_view kTargetSuffix = ".target";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// "foo@.service" is a template: a pattern for instances, not a service.
bool IsServiceUnit(std::string_view unit) {
  return EndsWith(unit, kSuffix) && unit.size() > kSuffix.size() &&
         !EndsWith(unit, "@.service");
}

std::string ServiceName(std::string_view unit) {
  return std::string(unit.substr(0, unit.size() - kSuffix.size()));
}

// Instances of one template share its unit file.
DWORD TypeOf(std::string_view name) {
  return name.find('@') != std::string_view::npos ? codes::kShareProcess
                                                  : codes::kOwnProcess;
}

bool IsValidServiceName(std::string_view name) {
  if (name.empty() || name.size() > 255 - kSuffix.size()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == ':' || c == '_' || c == '.' ||
              c == '\\' || c == '@' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// ------------------------------------------------------------ properties

struct UnitProperties {
  std::string description;
  std::string loadState;
  std::string activeState;
  std::string freezerState;
  std::string unitFileState;
  bool canStop = false;
  bool canFreeze = false;
  std::vector<std::string> requirements;
  std::vector<std::string> wants;
};

struct ServiceProperties {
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
    while (r >= 0 && sd_bus_message_at_end(m, 0) == 0)
      r = sd_bus_message_skip(m, "(sasbttttuii)");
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
    if (r >= 0)
      r = handle(std::string_view(key), std::string_view(contents ? contents : ""));
    if (r == 0) r = sd_bus_message_skip(m, "v");
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int ParseUnit(sd_bus_message* m, UnitProperties& p) {
  return ForEachProperty(m, [&](std::string_view key, std::string_view type) {
    if (type == "s") {
      if (key == "Description") return ReadString(m, p.description);
      if (key == "LoadState") return ReadString(m, p.loadState);
      if (key == "ActiveState") return ReadString(m, p.activeState);
      if (key == "FreezerState") return ReadString(m, p.freezerState);
      if (key == "UnitFileState") return ReadString(m, p.unitFileState);
    } else if (type == "b") {
      if (key == "CanStop") return ReadBool(m, p.canStop);
      if (key == "CanFreeze") return ReadBool(m, p.canFreeze);
    } else if (type == "as") {
      if (key == "Requires") return ReadStrv(m, p.requirements);
      if (key == "Wants") return ReadStrv(m, p.wants);
    }
    return 0;
  });
}

int ParseService(sd_bus_message* m, ServiceProperties& p) {
  return ForEachProperty(m, [&](std::string_view key, std::string_view type) {
    if (key == "ExecStart" && type == "a(sasbttttuii)")
      return ReadExecStart(m, p.exec);
    if (key == "User" && type == "s") {
      std::string user;
      int r = ReadString(m, user);
      // No User= runs the service as root: the record names no account.
      if (r >= 0 && !user.empty()) p.user = user;
      return r;
    }
    return 0;
  });
}

backend::ServiceStatus StatusOf(const UnitProperties& p, DWORD type) {
  backend::ServiceStatus s;
  s.serviceType = type;
  s.currentState = CurrentStateOf(p.activeState, p.freezerState);
  if (s.currentState == codes::kRunning || s.currentState == codes::kPaused) {
    if (p.canStop) s.controlsAccepted |= codes::kAcceptStop;
    if (p.canFreeze) s.controlsAccepted |= codes::kAcceptPauseContinue;
  }
  return s;
}

DWORD GetAll(Bus& bus, const std::string& path, const char* interface,
             Message& reply) {
  return bus.Call(path.c_str(), kPropertiesInterface, "GetAll", reply, "s",
                  interface);
}

DWORD ReadUnitOf(Bus& bus, const std::string& path, UnitProperties& p) {
  Message reply;
  DWORD e = GetAll(bus, path, kUnitInterface, reply);
  if (e != ERROR_SUCCESS) return e;
  return ParseUnit(reply.get(), p) < 0 ? ERROR_INVALID_PARAMETER
                                       : ERROR_SUCCESS;
}

// ------------------------------------------------------------ the listing

struct Row {
  std::string unit;
  std::string path;
  std::string description;
  std::string loadState;
  std::string activeState;
  bool loaded = false;  // listed by ListUnits
};

// ListUnits and ListUnitFiles together: a unit that is installed but not in
// memory (disabled and inactive) is missing from the first.
DWORD ListRows(Bus& bus, std::map<std::string, Row>& rows) {
  Message reply;
  DWORD e = bus.Call(kManagerPath, kManagerInterface, "ListUnits", reply,
                     nullptr);
  if (e != ERROR_SUCCESS) return e;
  sd_bus_message* m = reply.get();
  int r = sd_bus_message_enter_container(m, 'a', "(ssssssouso)");
  while (r >= 0) {
    const char *id, *description, *load, *active, *sub, *following, *path,
        *jobType, *jobPath;
    std::uint32_t jobId = 0;
    r = sd_bus_message_read(m, "(ssssssouso)", &id, &description, &load,
                            &active, &sub, &following, &path, &jobId, &jobType,
                            &jobPath);
    if (r <= 0) break;
    // A unit that is only named by another's dependencies has no file.
    if (!IsServiceUnit(id) || std::string_view(load) == "not-found") continue;
    Row& row = rows[ServiceName(id)];
    row = Row{id, path, description, load, active, true};
  }
  if (r < 0) return ERROR_INVALID_PARAMETER;

  e = bus.Call(kManagerPath, kManagerInterface, "ListUnitFiles", reply,
               nullptr);
  if (e != ERROR_SUCCESS) return e;
  m = reply.get();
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
    if (rows.count(name) != 0) continue;
    Row& row = rows[name];
    row.unit = std::string(unit);
    row.path = UnitPath(row.unit);
  }
  return r < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// ------------------------------------------------------------ a service

class UnitService : public backend::Service {
 public:
  UnitService(std::shared_ptr<Bus> bus, std::string unit, std::string path,
              DWORD type)
      : m_bus(std::move(bus)),
        m_unit(std::move(unit)),
        m_path(std::move(path)),
        m_type(type) {}

  DWORD QueryStatus(backend::ServiceStatus& status) override {
    std::lock_guard lock(m_bus->Lock());
    UnitProperties p;
    DWORD e = Read(p);
    if (e == ERROR_SUCCESS) status = StatusOf(p, m_type);
    return e;
  }

  DWORD QueryConfig(backend::ServiceConfig& config) override {
    std::lock_guard lock(m_bus->Lock());
    UnitProperties unit;
    DWORD e = Read(unit);
    if (e != ERROR_SUCCESS) return e;
    ServiceProperties service;
    Message reply;
    e = GetAll(*m_bus, m_path, kServiceInterface, reply);
    if (e != ERROR_SUCCESS) return e;
    if (ParseService(reply.get(), service) < 0) return ERROR_INVALID_PARAMETER;

    config = backend::ServiceConfig{};
    config.serviceType = m_type;
    config.startType = StartTypeOf(unit.unitFileState);
    config.errorControl = codes::kErrorNormal;
    config.binaryPathName = CommandLine(service.exec);
    config.serviceStartName = service.user;
    config.displayName =
        unit.description.empty() ? ServiceName(m_unit) : unit.description;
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
    for (const auto& d : unit.requirements) add(d);
    for (const auto& d : unit.wants) add(d);
    return ERROR_SUCCESS;
  }

  DWORD Start() override {
    std::lock_guard lock(m_bus->Lock());
    UnitProperties p;
    DWORD e = Read(p);
    if (e != ERROR_SUCCESS) return e;
    if (p.loadState == "masked" || StartTypeOf(p.unitFileState) == codes::kDisabled)
      return ERROR_SERVICE_DISABLED;
    // systemd takes a start of a running unit as done; a service manager
    // refuses it.
    if (CurrentStateOf(p.activeState, p.freezerState) != codes::kStopped)
      return ERROR_SERVICE_ALREADY_RUNNING;
    Message reply;
    return m_bus->Call(kManagerPath, kManagerInterface, "StartUnit", reply,
                       "ss", m_unit.c_str(), "replace");
  }

  DWORD Control(DWORD control, backend::ServiceStatus& status) override {
    std::lock_guard lock(m_bus->Lock());
    UnitProperties p;
    DWORD e = Read(p);
    if (e != ERROR_SUCCESS) return e;
    status = StatusOf(p, m_type);
    const DWORD state = status.currentState;

    const char* method = nullptr;
    DWORD needed = 0;
    switch (control) {
      case codes::kControlInterrogate:
        return state == codes::kStopped ? ERROR_SERVICE_NOT_ACTIVE
                                        : ERROR_SUCCESS;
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
      return settled ? ERROR_INVALID_SERVICE_CONTROL
                     : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    Message reply;
    e = control == codes::kControlStop
            ? m_bus->Call(kManagerPath, kManagerInterface, method, reply, "ss",
                          m_unit.c_str(), "replace")
            : m_bus->Call(kManagerPath, kManagerInterface, method, reply, "s",
                          m_unit.c_str());
    if (e != ERROR_SUCCESS) return e;
    UnitProperties after;
    if (Read(after) == ERROR_SUCCESS) status = StatusOf(after, m_type);
    return ERROR_SUCCESS;
  }

 private:
  DWORD Read(UnitProperties& p) {
    DWORD e = ReadUnitOf(*m_bus, m_path, p);
    if (e == ERROR_SUCCESS && p.loadState == "not-found")
      return ERROR_SERVICE_DOES_NOT_EXIST;
    return e;
  }

  std::shared_ptr<Bus> m_bus;
  std::string m_unit;
  std::string m_path;
  DWORD m_type;
};

}  // namespace

// ------------------------------------------------------------ the manager

UnitManager::UnitManager(std::shared_ptr<Bus> bus) : m_bus(std::move(bus)) {}
UnitManager::~UnitManager() = default;

DWORD UnitManager::Enumerate(DWORD typeMask, DWORD stateMask,
                             std::vector<backend::ServiceEntry>& entries) {
  entries.clear();
  if ((typeMask & (codes::kOwnProcess | codes::kShareProcess)) == 0)
    return ERROR_SUCCESS;
  std::lock_guard lock(m_bus->Lock());
  std::map<std::string, Row> rows;
  DWORD e = ListRows(*m_bus, rows);
  if (e != ERROR_SUCCESS) return e;

  // Freezer state and the controls come only with the unit's properties, and
  // so does everything of a unit that is not in memory; ask for them all at
  // once rather than one round trip after another.
  std::vector<Row*> wanted;
  std::vector<std::string> paths;
  for (auto& [name, row] : rows) {
    bool active = row.activeState == "active" || row.activeState == "reloading" ||
                  row.activeState == "refreshing";
    if (!row.loaded || active) {
      wanted.push_back(&row);
      paths.push_back(row.path);
    }
  }
  std::vector<Bus::Result> results;
  m_bus->GetAllMany(paths, kUnitInterface, results);
  std::map<const Row*, UnitProperties> properties;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    UnitProperties p;
    if (results[i].error == ERROR_SUCCESS &&
        ParseUnit(results[i].reply.get(), p) >= 0)
      properties[wanted[i]] = std::move(p);
  }

  for (auto& [name, row] : rows) {
    UnitProperties p;
    auto found = properties.find(&row);
    if (found != properties.end()) {
      p = std::move(found->second);
    } else {
      p.description = row.description;
      p.activeState = row.activeState;
    }
    if (!row.loaded && p.loadState == "not-found") continue;  // gone meanwhile
    backend::ServiceEntry entry;
    entry.name = name;
    entry.displayName = p.description.empty() ? name : p.description;
    entry.status = StatusOf(p, TypeOf(name));
    if ((entry.status.serviceType & typeMask) == 0) continue;
    if (!codes::StateMatches(entry.status.currentState, stateMask)) continue;
    entries.push_back(std::move(entry));
  }
  return ERROR_SUCCESS;
}

DWORD UnitManager::Names(std::set<std::string>& names) {
  names.clear();
  std::lock_guard lock(m_bus->Lock());
  std::map<std::string, Row> rows;
  DWORD e = ListRows(*m_bus, rows);
  for (auto& [name, row] : rows) names.insert(name);
  return e;
}

DWORD UnitManager::OpenService(const std::string& name, DWORD /*access*/,
                               std::unique_ptr<backend::Service>& service) {
  // Every access is granted here: systemd and polkit judge each request
  // when it is made.
  service.reset();
  if (!IsValidServiceName(name)) return ERROR_INVALID_NAME;
  std::string unit = name + std::string(kSuffix);
  std::lock_guard lock(m_bus->Lock());
  Message reply;
  DWORD e = m_bus->Call(kManagerPath, kManagerInterface, "LoadUnit", reply,
                        "s", unit.c_str());
  if (e == ERROR_INVALID_PARAMETER) return ERROR_INVALID_NAME;
  if (e != ERROR_SUCCESS) return e;
  const char* path = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &path) < 0 || path == nullptr)
    return ERROR_SERVICE_DOES_NOT_EXIST;
  UnitProperties p;
  e = ReadUnitOf(*m_bus, path, p);
  if (e != ERROR_SUCCESS) return e;
  if (p.loadState == "not-found") return ERROR_SERVICE_DOES_NOT_EXIST;
  service = std::make_unique<UnitService>(m_bus, unit, path, TypeOf(name));
  return ERROR_SUCCESS;
}

DWORD OpenUnitManager(const std::string& machine, const Options& options,
                      std::unique_ptr<UnitManager>& manager) {
  manager.reset();
  std::shared_ptr<Bus> bus;
  DWORD e = OpenBus(machine, options, bus);
  if (e != ERROR_SUCCESS) return e;
  manager = std::make_unique<UnitManager>(std::move(bus));
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd
