// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network's service manager: computers' databases, their
// services opened as handles, and the requests that reach them.

#include <memory>
#include <mutex>

#include "platform/base/text.h"
#include "platform/sim/sim_state.h"

namespace tolvane::sim {
namespace {

// Answers service manager calls from the shared State: SimServices picks a computer, SimManager
// lists its services or opens one, and SimServiceHandle reads that service or sends it requests.
// Managers and handles share ownership of the network and find their computer and service by
// index. Each of their calls takes the mutex and checks reachable again, so a computer cut off
// later also fails objects already open. QueryStatus, Enumerate and an interrogate go through
// Report and so move a pending service on.
constexpr DWORD kActiveMask = codes::kStateActive;
constexpr DWORD kInactiveMask = codes::kStateInactive;
// What a manager opened without administrator rights is granted: connect,
// enumerate, query the lock status, and read its security.
constexpr DWORD kUnprivilegedManagerAccess = 0x0001 | 0x0004 | 0x0010 | 0x00020000;

// The indexes stay valid because the vectors of computers and services keep their size once the
// Network is built. m_configReads belongs to the handle, so a newly opened handle starts counting
// from zero again.
class SimServiceHandle : public backend::Service {
 public:
  SimServiceHandle(std::shared_ptr<Network> network, std::size_t computer, std::size_t service)
      : m_network(std::move(network)), m_computer(computer), m_service(service) {}

  DWORD QueryStatus(backend::ServiceStatus& status) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    if (!Computer(state).reachable) return RPC_S_SERVER_UNAVAILABLE;
    status = Report(Service(state));
    return ERROR_SUCCESS;
  }

  DWORD QueryConfig(backend::ServiceConfig& config) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    if (!Computer(state).reachable) return RPC_S_SERVER_UNAVAILABLE;
    const ServiceSpec& spec = Service(state).spec;
    // Counting before the check makes the first read number 1, which succeeds with the plain path.
    // From the second read on, configUnreadable fails the call or, when it is 0, configGrowth is
    // added to the path.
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
    return ERROR_SUCCESS;
  }

  DWORD Start() override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    // The helper has many early returns, so the outcome is logged here in one place, refusals and
    // unreachable computers included. The helpers rely on the lock held here and must not take it
    // again, as std::mutex is not recursive.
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
    if (!Computer(state).reachable) return RPC_S_SERVER_UNAVAILABLE;
    SimService& service = Service(state);
    // A set startRefused comes before the state check, so it is the answer even for a service that
    // is already running.
    if (service.spec.startRefused != 0) return service.spec.startRefused;
    // Pending states count as already running too, a stop still under way among them.
    if (service.state != kStopped) return ERROR_SERVICE_ALREADY_RUNNING;
    if (service.spec.startType == kDisabled) return ERROR_SERVICE_DISABLED;
    // A start that will fail is still accepted and returns ERROR_SUCCESS; the failure shows only
    // in a later status, as kStopped with kProcessAborted.
    Move(service, kStartPending, service.spec.failsToStart ? kStopped : kRunning);
    return ERROR_SUCCESS;
  }

  DWORD ControlLocked(State& state, DWORD control, backend::ServiceStatus& status) {
    if (!Computer(state).reachable) return RPC_S_SERVER_UNAVAILABLE;
    SimService& service = Service(state);
    // Filled in before the checks, so a refused control still hands back the current status,
    // without counting as a read. Only an unreachable computer leaves the caller's status
    // untouched.
    status = StatusOf(service);
    // Interrogate is settled before controlRefused is looked at, so that setting does not affect
    // it.
    if (control == kControlInterrogate) {
      if (service.state == kStopped) return ERROR_SERVICE_NOT_ACTIVE;
      status = Report(service);
      return ERROR_SUCCESS;
    }
    if (control != kControlStop && control != kControlPause && control != kControlContinue) {
      return ERROR_INVALID_SERVICE_CONTROL;
    }
    if (service.spec.controlRefused != 0) return service.spec.controlRefused;
    if (service.state == kStopped) return ERROR_SERVICE_NOT_ACTIVE;
    // Pause and continue share one flag. This test comes before the one for pending states, so a
    // service that does not take the control answers ERROR_INVALID_SERVICE_CONTROL even while
    // pending.
    bool accepted =
        control == kControlStop ? service.spec.acceptsStop : service.spec.acceptsPauseContinue;
    if (!accepted) return ERROR_INVALID_SERVICE_CONTROL;
    // Stopped was dealt with above, so only a service in the middle of a transition is turned away
    // here.
    if (service.state != kRunning && service.state != kPaused) {
      return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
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
    return ERROR_SUCCESS;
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
    if (!computer.reachable) return RPC_S_SERVER_UNAVAILABLE;
    // Listings are counted whatever the masks, and the old count is used below. With
    // appearsAfterListings 1, the first listing compares 1 > 0 and skips the service; the second
    // compares 1 > 1 and shows it.
    DWORD listingsBefore = computer.listings++;
    entries.clear();
    for (SimService& service : computer.services) {
      if (service.spec.appearsAfterListings > listingsBefore) continue;
      if ((service.spec.type & typeMask) == 0) continue;
      bool active = service.state != kStopped;
      if (active && (stateMask & kActiveMask) == 0) continue;
      if (!active && (stateMask & kInactiveMask) == 0) continue;
      // Report runs only for services that passed the filters, so a listing does not move on the
      // ones it leaves out.
      entries.push_back(
          backend::ServiceEntry{service.spec.name, service.spec.displayName, Report(service)});
    }
    return ERROR_SUCCESS;
  }

  DWORD OpenService(const std::string& name, DWORD /*access*/,
                    std::unique_ptr<backend::Service>& service) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    SimComputer& computer = state.computers[m_computer];
    if (!computer.reachable) return RPC_S_SERVER_UNAVAILABLE;
    SimService* found = State::FindService(computer, name);
    // This uses the count after the last listing, so a service with appearsAfterListings 1 can be
    // opened once one listing is done, before any listing has shown it.
    if (found == nullptr || found->spec.appearsAfterListings > computer.listings) {
      return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (found->spec.openRefused) return ERROR_ACCESS_DENIED;
    auto index = static_cast<std::size_t>(found - computer.services.data());
    service = std::make_unique<SimServiceHandle>(m_network, m_computer, index);
    return ERROR_SUCCESS;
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
    // An empty name means the local computer, or the first one listed when none is named. A
    // localComputer that matches no computer gives null and fails below, with no fallback to the
    // first.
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
      return RPC_S_SERVER_UNAVAILABLE;
    }
    if (text::ToLower(database) != "servicesactive") return ERROR_DATABASE_DOES_NOT_EXIST;
    // Only bits outside the mask are refused: 0x0005 passes, 0x0002 is denied.
    if (computer->spec.refuseFullAccess && (access & ~kUnprivilegedManagerAccess) != 0) {
      return ERROR_ACCESS_DENIED;
    }
    auto index = static_cast<std::size_t>(computer - state.computers.data());
    manager = std::make_unique<SimManager>(m_network, index);
    return ERROR_SUCCESS;
  }

  const std::shared_ptr<Network>& network() const { return m_network; }

 private:
  std::shared_ptr<Network> m_network;
};

}  // namespace

std::shared_ptr<backend::ServiceBackend> MakeServices(std::shared_ptr<Network> network) {
  return std::make_shared<SimServices>(std::move(network));
}

std::shared_ptr<Network> NetworkOfServices(
    const std::shared_ptr<backend::ServiceBackend>& services) {
  // The cast gives null for a null pointer or another kind of back end, and that null is passed
  // on.
  auto sim = std::dynamic_pointer_cast<SimServices>(services);
  return sim ? sim->network() : nullptr;
}

}  // namespace tolvane::sim
