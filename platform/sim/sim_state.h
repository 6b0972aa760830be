// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the simulated network: the running state of its computers and
// services, and how a service's state moves on, shared by the back ends
// over it (one file each). One mutex guards the whole network; the back-end
// objects only hold the network and the place of what they stand for.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/sim/sim.h"

namespace tolvane::sim {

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
// A start that settles to stopped ends with this exit code.
constexpr DWORD kProcessAborted = 1067;
constexpr DWORD kPendingWaitHint = 2000;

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

using State = Network::State;

// A state given from outside (the file or SetState): a pending one lasts
// pendingReads reads, or for ever when that is 0.
void PutState(SimService& service, DWORD state);
// An accepted request: through the pending state for pendingReads reads, or
// at once to the target.
void Move(SimService& service, DWORD pending, DWORD target);
backend::ServiceStatus StatusOf(const SimService& service);
// The status as reported by the computer: a read, which moves a pending
// state on.
backend::ServiceStatus Report(SimService& service);

// The four back ends over one network.
std::shared_ptr<backend::ServiceBackend> MakeServices(std::shared_ptr<Network> network);
std::shared_ptr<backend::BrowserBackend> MakeBrowser(std::shared_ptr<Network> network);
std::shared_ptr<backend::RegistryBackend> MakeRegistry(std::shared_ptr<Network> network);
std::shared_ptr<backend::ShellBackend> MakeShell(std::shared_ptr<Network> network);
// The network behind a services back end made by MakeServices, else null.
std::shared_ptr<Network> NetworkOfServices(
    const std::shared_ptr<backend::ServiceBackend>& services);

}  // namespace tolvane::sim
