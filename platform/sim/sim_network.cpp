// The running simulated network and the four back ends over it. One mutex
// guards the whole network; the back-end objects only hold the network and
// the place of what they stand for.
#include <cstdint>
#include <mutex>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"
#include "platform/sim/sim.h"

namespace tolvane::sim {

namespace {

// The service manager's numbers. Written out here because the back ends sit
// below the API faces that declare them.
constexpr DWORD kSuccess = 0;
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kInvalidServiceControl = 1052;
constexpr DWORD kAlreadyRunning = 1056;
constexpr DWORD kDisabledError = 1058;
constexpr DWORD kDoesNotExist = 1060;
constexpr DWORD kCannotAcceptControl = 1061;
constexpr DWORD kNotActive = 1062;
constexpr DWORD kDatabaseDoesNotExist = 1065;
constexpr DWORD kProcessAborted = 1067;
constexpr DWORD kServerUnavailable = 1722;
constexpr DWORD kMoreData = 234;

using codes::kAcceptPauseContinue;
using codes::kAcceptStop;
using codes::kContinuePending;
using codes::kControlContinue;
using codes::kControlInterrogate;
using codes::kControlPause;
using codes::kControlStop;
using codes::kDisabled;  // start type
using codes::kPaused;
using codes::kPausePending;
using codes::kRunning;
using codes::kStartPending;
using codes::kStopped;
using codes::kStopPending;
constexpr DWORD kControlStart = 0;  // in the request log
constexpr DWORD kActiveMask = codes::kStateActive;
constexpr DWORD kInactiveMask = codes::kStateInactive;

// What a manager opened without administrator rights is granted: connect,
// enumerate, query the lock status, and read its security.
constexpr DWORD kUnprivilegedManagerAccess = 0x0001 | 0x0004 | 0x0010 | 0x00020000;

constexpr DWORD kPendingWaitHint = 2000;

constexpr DWORD kServerTypeWorkstation = 0x1;
constexpr DWORD kServerTypeServer = 0x2;
constexpr DWORD kServerTypeNt = 0x1000;

bool IsPending(DWORD state) {
  return state == kStartPending || state == kStopPending || state == kContinuePending ||
         state == kPausePending;
}

DWORD TargetOf(DWORD pending) {
  switch (pending) {
    case kStartPending:
    case kContinuePending:
      return kRunning;
    case kPausePending:
      return kPaused;
    default:
      return kStopped;
  }
}

struct SimService {
  ServiceSpec spec;
  DWORD state = kStopped;
  DWORD target = kStopped;  // where a pending state goes
  bool settles = false;     // false: a pending state that never ends
  DWORD readsLeft = 0;
  DWORD checkPoint = 0;
  DWORD exitCode = 0;
};

struct SimComputer {
  ComputerSpec spec;  // its services are moved into services
  bool reachable = true;
  DWORD listings = 0;
  std::vector<SimService> services;
};

}  // namespace

struct Network::State {
  mutable std::mutex mutex;
  std::vector<SimComputer> computers;
  std::optional<std::string> localComputer;
  BrowserSpec browser;
  std::map<std::string, std::optional<std::string>> registry;  // lower-case keys
  ShellSpec shell;
  std::vector<Request> requests;
  std::vector<ShellCall> shellLog;

  // The first computer of that name, exactly, or else ignoring letter case.
  SimComputer* FindComputer(const std::string& name) {
    for (SimComputer& computer : computers) {
      if (computer.spec.name == name) return &computer;
    }
    std::string lower = text::ToLower(name);
    for (SimComputer& computer : computers) {
      if (text::ToLower(computer.spec.name) == lower) return &computer;
    }
    return nullptr;
  }

  static SimService* FindService(SimComputer& computer, const std::string& name) {
    std::string lower = text::ToLower(name);
    for (SimService& service : computer.services) {
      if (text::ToLower(service.spec.name) == lower) return &service;
    }
    return nullptr;
  }

  SimService* Find(const std::string& computer, const std::string& service) {
    SimComputer* found = FindComputer(computer);
    return found != nullptr ? FindService(*found, service) : nullptr;
  }
};

struct Access {
  static Network::State& Of(const Network& network) { return *network.m_state; }
};

namespace {

using State = Network::State;

// A state given from outside (the file or SetState): a pending one lasts
// pendingReads reads, or for ever when that is 0.
void PutState(SimService& service, DWORD state) {
  service.state = state;
  service.target = IsPending(state) ? TargetOf(state) : state;
  service.settles = service.spec.pendingReads > 0;
  service.readsLeft = service.spec.pendingReads;
  service.checkPoint = 0;
  service.exitCode = 0;
}

// An accepted request: through the pending state for pendingReads reads, or
// at once to the target.
void Move(SimService& service, DWORD pending, DWORD target) {
  if (service.spec.pendingReads == 0) {
    service.state = target;
  } else {
    service.state = pending;
    service.settles = true;
    service.readsLeft = service.spec.pendingReads;
  }
  service.target = target;
  service.checkPoint = 0;
  service.exitCode = target == kStopped && pending == kStartPending ? kProcessAborted : 0;
}

backend::ServiceStatus StatusOf(const SimService& service) {
  backend::ServiceStatus status;
  status.serviceType = service.spec.type;
  status.currentState = service.state;
  if (service.state == kRunning || service.state == kPaused) {
    if (service.spec.acceptsStop) status.controlsAccepted |= kAcceptStop;
    if (service.spec.acceptsPauseContinue) {
      status.controlsAccepted |= kAcceptPauseContinue;
    }
  }
  if (service.state == kStopped) status.win32ExitCode = service.exitCode;
  if (IsPending(service.state)) {
    status.checkPoint = service.checkPoint;
    status.waitHint = kPendingWaitHint;
  }
  return status;
}

// The status as reported by the computer: a read, which moves a pending
// state on.
backend::ServiceStatus Report(SimService& service) {
  backend::ServiceStatus status = StatusOf(service);
  if (IsPending(service.state) && service.settles) {
    ++service.checkPoint;
    if (service.readsLeft > 0) --service.readsLeft;
    if (service.readsLeft == 0) {
      service.state = service.target;
      service.checkPoint = 0;
    }
  }
  return status;
}

class SimServiceHandle : public backend::Service {
 public:
  SimServiceHandle(std::shared_ptr<Network> network, std::size_t computer, std::size_t service)
      : m_network(std::move(network)), m_computer(computer), m_service(service) {}

  DWORD QueryStatus(backend::ServiceStatus& status) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    if (!Computer(state).reachable) return kServerUnavailable;
    status = Report(Service(state));
    return kSuccess;
  }

  DWORD QueryConfig(backend::ServiceConfig& config) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    if (!Computer(state).reachable) return kServerUnavailable;
    const ServiceSpec& spec = Service(state).spec;
    ++m_configReads;
    if (spec.configUnreadable != 0 && m_configReads > 1) return spec.configUnreadable;
    config.serviceType = spec.type;
    config.startType = spec.startType;
    config.errorControl = spec.errorControl;
    config.binaryPathName = spec.binaryPath;
    if (m_configReads > 1) config.binaryPathName += spec.configGrowth;
    config.loadOrderGroup = spec.loadOrderGroup;
    config.tagId = spec.tagId;
    config.dependencies = spec.dependencies;
    config.serviceStartName = spec.startName;
    config.displayName = spec.displayName;
    return kSuccess;
  }

  DWORD Start() override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    DWORD result = StartLocked(state);
    Log(state, kControlStart, result);
    return result;
  }

  DWORD Control(DWORD control, backend::ServiceStatus& status) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    DWORD result = ControlLocked(state, control, status);
    Log(state, control, result);
    return result;
  }

 private:
  SimComputer& Computer(State& state) const { return state.computers[m_computer]; }
  SimService& Service(State& state) const {
    return state.computers[m_computer].services[m_service];
  }

  void Log(State& state, DWORD control, DWORD result) const {
    state.requests.push_back(
        Request{Computer(state).spec.name, Service(state).spec.name, control, result});
  }

  DWORD StartLocked(State& state) {
    if (!Computer(state).reachable) return kServerUnavailable;
    SimService& service = Service(state);
    if (service.spec.startRefused != 0) return service.spec.startRefused;
    if (service.state != kStopped) return kAlreadyRunning;
    if (service.spec.startType == kDisabled) return kDisabledError;
    Move(service, kStartPending, service.spec.failsToStart ? kStopped : kRunning);
    return kSuccess;
  }

  DWORD ControlLocked(State& state, DWORD control, backend::ServiceStatus& status) {
    if (!Computer(state).reachable) return kServerUnavailable;
    SimService& service = Service(state);
    status = StatusOf(service);
    if (control == kControlInterrogate) {
      if (service.state == kStopped) return kNotActive;
      status = Report(service);
      return kSuccess;
    }
    if (control != kControlStop && control != kControlPause && control != kControlContinue) {
      return kInvalidServiceControl;
    }
    if (service.spec.controlRefused != 0) return service.spec.controlRefused;
    if (service.state == kStopped) return kNotActive;
    bool accepted =
        control == kControlStop ? service.spec.acceptsStop : service.spec.acceptsPauseContinue;
    if (!accepted) return kInvalidServiceControl;
    if (service.state != kRunning && service.state != kPaused) {
      return kCannotAcceptControl;
    }
    if (control == kControlStop) {
      Move(service, kStopPending, kStopped);
    } else if (control == kControlPause && service.state == kRunning) {
      Move(service, kPausePending, kPaused);
    } else if (control == kControlContinue && service.state == kPaused) {
      Move(service, kContinuePending, kRunning);
    }
    // Pausing a paused service or continuing a running one is accepted and
    // changes nothing.
    status = StatusOf(service);
    return kSuccess;
  }

  std::shared_ptr<Network> m_network;
  std::size_t m_computer;
  std::size_t m_service;
  DWORD m_configReads = 0;
};

class SimManager : public backend::ServiceManager {
 public:
  SimManager(std::shared_ptr<Network> network, std::size_t computer)
      : m_network(std::move(network)), m_computer(computer) {}

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    SimComputer& computer = state.computers[m_computer];
    if (!computer.reachable) return kServerUnavailable;
    DWORD listingsBefore = computer.listings++;
    entries.clear();
    for (SimService& service : computer.services) {
      if (service.spec.appearsAfterListings > listingsBefore) continue;
      if ((service.spec.type & typeMask) == 0) continue;
      bool active = service.state != kStopped;
      if (active && (stateMask & kActiveMask) == 0) continue;
      if (!active && (stateMask & kInactiveMask) == 0) continue;
      entries.push_back(
          backend::ServiceEntry{service.spec.name, service.spec.displayName, Report(service)});
    }
    return kSuccess;
  }

  DWORD OpenService(const std::string& name, DWORD /*access*/,
                    std::unique_ptr<backend::Service>& service) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    SimComputer& computer = state.computers[m_computer];
    if (!computer.reachable) return kServerUnavailable;
    SimService* found = State::FindService(computer, name);
    if (found == nullptr || found->spec.appearsAfterListings > computer.listings) {
      return kDoesNotExist;
    }
    if (found->spec.openRefused) return kAccessDenied;
    auto index = static_cast<std::size_t>(found - computer.services.data());
    service = std::make_unique<SimServiceHandle>(m_network, m_computer, index);
    return kSuccess;
  }

 private:
  std::shared_ptr<Network> m_network;
  std::size_t m_computer;
};

class SimServices : public backend::ServiceBackend {
 public:
  explicit SimServices(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  DWORD OpenManager(const std::string& machine, const std::string& database, DWORD access,
                    std::unique_ptr<backend::ServiceManager>& manager) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    SimComputer* computer = nullptr;
    if (machine.empty()) {
      if (state.localComputer) {
        computer = state.FindComputer(*state.localComputer);
      } else if (!state.computers.empty()) {
        computer = &state.computers.front();
      }
    } else {
      computer = state.FindComputer(machine);
    }
    if (computer == nullptr || !computer->reachable || !computer->spec.nt) {
      return kServerUnavailable;
    }
    if (text::ToLower(database) != "servicesactive") return kDatabaseDoesNotExist;
    if (computer->spec.refuseFullAccess && (access & ~kUnprivilegedManagerAccess) != 0) {
      return kAccessDenied;
    }
    auto index = static_cast<std::size_t>(computer - state.computers.data());
    manager = std::make_unique<SimManager>(m_network, index);
    return kSuccess;
  }

  const std::shared_ptr<Network>& network() const { return m_network; }

 private:
  std::shared_ptr<Network> m_network;
};

class SimBrowser : public backend::BrowserBackend {
 public:
  explicit SimBrowser(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  DWORD EnumerateServers(DWORD serverType, std::vector<backend::ServerEntry>& servers) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    servers.clear();
    if (!state.browser.running) return state.browser.error;
    for (const SimComputer& computer : state.computers) {
      DWORD type = kServerTypeWorkstation | kServerTypeServer;
      if (computer.spec.nt) type |= kServerTypeNt;
      if ((type & serverType) == 0) continue;
      if (state.browser.moreDataAfter && servers.size() >= *state.browser.moreDataAfter) {
        break;
      }
      servers.push_back(backend::ServerEntry{text::WideFromUtf8(computer.spec.name),
                                             computer.spec.platformId, type});
    }
    return state.browser.moreDataAfter ? kMoreData : kSuccess;
  }

 private:
  std::shared_ptr<Network> m_network;
};

class SimRegistry : public backend::RegistryBackend {
 public:
  explicit SimRegistry(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  std::optional<std::optional<std::string>> DefaultValue(const std::string& root,
                                                         const std::string& path) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    std::string key = text::ToLower(path.empty() ? root : root + "\\" + path);
    auto it = state.registry.lower_bound(key);
    if (it != state.registry.end() && it->first == key) return it->second;
    // A key above a listed one exists, without a value of its own.
    std::string below = key + "\\";
    it = state.registry.lower_bound(below);
    if (it != state.registry.end() && it->first.compare(0, below.size(), below) == 0) {
      return std::optional<std::string>{};
    }
    if (path.empty()) return std::optional<std::string>{};  // a root always exists
    return std::nullopt;
  }

 private:
  std::shared_ptr<Network> m_network;
};

class SimShell : public backend::ShellBackend {
 public:
  explicit SimShell(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  int Execute(const std::string& verb, const std::string& target, int showCommand) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    auto it = state.shell.execute.find(target);
    int result = it != state.shell.execute.end() ? it->second : state.shell.executeResult;
    ShellCall call;
    call.kind = ShellCall::Kind::Execute;
    call.verb = verb;
    call.target = target;
    call.showCommand = showCommand;
    call.result = result;
    state.shellLog.push_back(std::move(call));
    return result;
  }

  unsigned Spawn(const std::vector<std::string>& argv, int showCommand) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    auto it = argv.empty() ? state.shell.spawn.end() : state.shell.spawn.find(argv[0]);
    unsigned result = it != state.shell.spawn.end() ? it->second : state.shell.spawnResult;
    ShellCall call;
    call.kind = ShellCall::Kind::Spawn;
    call.argv = argv;
    call.showCommand = showCommand;
    call.result = static_cast<long>(result);
    state.shellLog.push_back(std::move(call));
    return result;
  }

 private:
  std::shared_ptr<Network> m_network;
};

}  // namespace

Network::Network(const NetworkSpec& spec) : m_state(std::make_unique<State>()) {
  for (const ComputerSpec& computerSpec : spec.computers) {
    SimComputer computer;
    computer.spec = computerSpec;
    computer.spec.services.clear();
    computer.reachable = computerSpec.reachable;
    for (const ServiceSpec& serviceSpec : computerSpec.services) {
      SimService service;
      service.spec = serviceSpec;
      PutState(service, serviceSpec.state);
      computer.services.push_back(std::move(service));
    }
    m_state->computers.push_back(std::move(computer));
  }
  m_state->localComputer = spec.localComputer;
  m_state->browser = spec.browser;
  for (const auto& [key, value] : spec.registry) m_state->registry[text::ToLower(key)] = value;
  m_state->shell = spec.shell;
}

Network::~Network() = default;

std::optional<backend::ServiceStatus> Network::PeekStatus(const std::string& computer,
                                                          const std::string& service) const {
  std::lock_guard lock(m_state->mutex);
  SimService* found = m_state->Find(computer, service);
  if (found == nullptr) return std::nullopt;
  return StatusOf(*found);
}

bool Network::SetState(const std::string& computer, const std::string& service, DWORD state) {
  std::lock_guard lock(m_state->mutex);
  SimService* found = m_state->Find(computer, service);
  if (found == nullptr) return false;
  PutState(*found, state);
  return true;
}

bool Network::SetReachable(const std::string& computer, bool reachable) {
  std::lock_guard lock(m_state->mutex);
  SimComputer* found = m_state->FindComputer(computer);
  if (found == nullptr) return false;
  found->reachable = reachable;
  return true;
}

std::vector<Request> Network::Requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

void Network::ClearRequests() {
  std::lock_guard lock(m_state->mutex);
  m_state->requests.clear();
}

std::vector<ShellCall> Network::ShellLog() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->shellLog;
}

void Network::ClearShellLog() {
  std::lock_guard lock(m_state->mutex);
  m_state->shellLog.clear();
}

backend::Backends MakeBackends(const NetworkSpec& spec) {
  auto network = std::make_shared<Network>(spec);
  backend::Backends backends;
  backends.services = std::make_shared<SimServices>(network);
  backends.browser = std::make_shared<SimBrowser>(network);
  backends.registry = std::make_shared<SimRegistry>(network);
  backends.shell = std::make_shared<SimShell>(network);
  backends.version = spec.version;
  return backends;
}

std::shared_ptr<Network> NetworkOf(const backend::Backends& backends) {
  auto services = std::dynamic_pointer_cast<SimServices>(backends.services);
  return services ? services->network() : nullptr;
}

}  // namespace tolvane::sim
