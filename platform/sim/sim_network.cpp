// SPDX-License-Identifier: GPL-3.0-or-later
// The running simulated network: built from its description, how a
// service's state moves on as it is read and asked, what tests look at, and
// the four back ends made over it.

#include "platform/sim/sim_state.h"

namespace tolvane::sim {
namespace {

// Builds the running network from a NetworkSpec and moves services through their states by
// counting status reads, with no clock or thread. PutState and Move set a state up, Report hands
// out a status and counts one read towards the target, and StatusOf looks without counting.
// Network's methods on a built network hold its one mutex while they touch the shared State. The
// free functions on a SimService take no lock, so on a shared network the caller must already hold
// it.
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

}  // namespace

void PutState(SimService& service, DWORD state) {
  service.state = state;
  service.target = IsPending(state) ? TargetOf(state) : state;
  // With pendingReads 0 a pending state set here stays for ever, whereas Move with the same 0
  // skips the pending state.
  service.settles = service.spec.pendingReads > 0;
  service.readsLeft = service.spec.pendingReads;
  service.checkPoint = 0;
  service.exitCode = 0;
}

void Move(SimService& service, DWORD pending, DWORD target) {
  if (service.spec.pendingReads == 0) {
    // settles and readsLeft may keep old values here; Report looks at them only while the state is
    // pending.
    service.state = target;
  } else {
    service.state = pending;
    service.settles = true;
    service.readsLeft = service.spec.pendingReads;
  }
  service.target = target;
  service.checkPoint = 0;
  // Only a start bound for kStopped leaves kProcessAborted; an ordinary stop ends with 0. The code
  // is stored at once, but StatusOf shows it only when the service is stopped.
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

backend::ServiceStatus Report(SimService& service) {
  // The status is taken before the state moves, so the read that ends a pending state still
  // reports it. With pendingReads 2, a start reads as pending with check point 0, then pending
  // with check point 1, then running.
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

Network::Network(const NetworkSpec& spec) : m_state(std::make_unique<State>()) {
  for (const ComputerSpec& computerSpec : spec.computers) {
    SimComputer computer;
    computer.spec = computerSpec;
    computer.spec.services.clear();
    computer.reachable = computerSpec.reachable;
    for (const ServiceSpec& serviceSpec : computerSpec.services) {
      SimService service;
      // The spec must be in place before PutState, which takes pendingReads from it.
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
  // This drops any transition under way, along with its exit code, and adds nothing to the request
  // log.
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
  // The back ends share ownership of this one network, so it lives as long as any of them.
  auto network = std::make_shared<Network>(spec);
  backend::Backends backends;
  backends.services = MakeServices(network);
  backends.browser = MakeBrowser(network);
  backends.registry = MakeRegistry(network);
  backends.shell = MakeShell(network);
  backends.version = spec.version;
  return backends;
}

std::shared_ptr<Network> NetworkOf(const backend::Backends& backends) {
  return NetworkOfServices(backends.services);
}

}  // namespace tolvane::sim
