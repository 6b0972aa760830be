// SPDX-License-Identifier: GPL-3.0-or-later
// A computer whose enumeration waits (for the tests of the window while a
// platform call waits): its one service, stopped, answers at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/base/service_codes.h"

namespace tolvane::testing {

namespace backend = tolvane::backend;
namespace codes = tolvane::codes;

// When a computer's enumeration answers: once the test lets it, or after
// the longest wait at the latest, so that a test that fails cannot hang.
class Gate {
 public:
  explicit Gate(std::chrono::milliseconds longest) : m_longest(longest) {}
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_waiting = true;
    m_open.wait_for(lock, m_longest, [this] { return m_opened; });
    m_waiting = false;
  }
  bool Waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_opened = true;
    m_open.notify_all();
  }

 private:
  std::chrono::milliseconds m_longest;
  std::mutex m_mutex;
  std::condition_variable m_open;
  bool m_waiting = false;
  bool m_opened = false;
};

class StoppedService : public backend::Service {
 public:
  DWORD QueryStatus(backend::ServiceStatus&) override { return ERROR_SUCCESS; }
  DWORD QueryConfig(backend::ServiceConfig& config) override {
    config.startType = codes::kDemandStart;
    return ERROR_SUCCESS;
  }
  DWORD Start() override { return ERROR_SUCCESS; }
  DWORD Control(DWORD, backend::ServiceStatus&) override { return ERROR_SUCCESS; }
};

class SlowManager : public backend::ServiceManager {
 public:
  explicit SlowManager(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
  DWORD Enumerate(DWORD, DWORD, std::vector<backend::ServiceEntry>& entries) override {
    m_gate->Wait();
    backend::ServiceEntry e;
    e.name = "slow";
    e.displayName = "Slow";
    e.status.serviceType = codes::kOwnProcess;
    e.status.currentState = codes::kStopped;
    entries = {e};
    return ERROR_SUCCESS;
  }
  DWORD OpenService(const std::string&, DWORD,
                    std::unique_ptr<backend::Service>& service) override {
    service = std::make_unique<StoppedService>();
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Gate> m_gate;
};

class SlowComputer : public backend::ServiceBackend {
 public:
  explicit SlowComputer(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
  DWORD OpenManager(const std::string&, const std::string&, DWORD,
                    std::unique_ptr<backend::ServiceManager>& manager) override {
    manager = std::make_unique<SlowManager>(m_gate);
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Gate> m_gate;
};

}  // namespace tolvane::testing
