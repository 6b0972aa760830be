// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for systemd's manager on a private bus: the methods and
// properties the back end uses, with their real signatures and error names,
// answered from a table of units that each test sets up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <vector>

namespace tolvane::testing {

struct FakeUnit {
  std::string description;
  std::string loadState = "loaded";
  std::string activeState = "inactive";
  std::string freezerState = "running";
  std::string unitFileState = "enabled";
  bool canStop = true;
  bool canFreeze = false;
  bool inMemory = true;  // listed by ListUnits; LoadUnit brings it in
  bool hasFile = true;   // listed by ListUnitFiles
  std::vector<std::string> requirements;
  std::vector<std::string> requisites;
  std::vector<std::string> bindings;  // BindsTo=
  std::vector<std::string> wants;
  std::vector<std::string> wantedBy;
  // ExecStart: empty path means none.
  std::string execPath;
  std::vector<std::string> execArgv;
  std::string user;
  // An error name to answer the method with instead of doing it; under
  // "Properties", every read of the unit's properties.
  std::map<std::string, std::string> errors;
  // How a start's job ends (JobRemoved's result); empty: it never ends.
  std::string startResult = "done";
};

struct FakeCall {
  std::string method;
  std::vector<std::string> arguments;
  bool interactive = false;
};

class FakeSystemd {
 public:
  // Connects to the bus and owns org.freedesktop.systemd1; ok() tells.
  explicit FakeSystemd(const std::string& address);
  ~FakeSystemd();
  bool ok() const { return m_ready; }

  // The units by full name ("foo.service"); extra unit files by path and
  // state (an alias, say) that belong to no unit of the table.
  void SetUnits(std::map<std::string, FakeUnit> units,
                std::vector<std::pair<std::string, std::string>> extraFiles = {});
  FakeUnit Unit(const std::string& name);
  // The manager's methods called so far (property reads are not counted).
  std::vector<FakeCall> Calls();
  // While set, the manager's methods are never answered.
  void SetSilent(bool silent) { m_silent = silent; }
  // While set, only this method of the manager is never answered.
  void SetSilentOn(std::string method) {
    std::lock_guard lock(m_mutex);
    m_silentOn = std::move(method);
  }
  // Without the listing methods that take patterns, like an old systemd.
  void SetWithoutPatterns(bool without) { m_withoutPatterns = without; }
  // Reads of the unit interface's properties answered so far.
  int PropertyReads() const { return m_propertyReads; }
  // Runs then once, at the count-th read of a unit's properties.
  void OnPropertyRead(int count, std::function<void()> then) {
    std::lock_guard lock(m_mutex);
    m_readsBeforeHook = m_propertyReads + count;
    m_readHook = std::move(then);
  }

  // for the vtable callbacks
  std::mutex m_mutex;
  std::map<std::string, FakeUnit> m_units;
  std::vector<std::pair<std::string, std::string>> m_extraFiles;
  std::vector<FakeCall> m_calls;
  std::atomic<bool> m_silent{false};
  std::string m_silentOn;
  std::atomic<bool> m_withoutPatterns{false};
  std::atomic<int> m_propertyReads{0};
  int m_readsBeforeHook = 0;
  std::function<void()> m_readHook;
  std::vector<sd_bus_message*> m_unanswered;
  std::uint32_t m_jobs = 0;

 private:
  void Run(std::string address);
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_started{false};
};

}  // namespace tolvane::testing
