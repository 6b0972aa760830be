// A stand-in for systemd's manager on a private bus: the methods and
// properties the back end uses, with their real signatures and error names,
// answered from a table of units that each test sets up.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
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
  std::vector<std::string> wants;
  // ExecStart: empty path means none.
  std::string execPath;
  std::vector<std::string> execArgv;
  std::string user;
  // An error name to answer the method with instead of doing it.
  std::map<std::string, std::string> errors;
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

  // for the vtable callbacks
  std::mutex m_mutex;
  std::map<std::string, FakeUnit> m_units;
  std::vector<std::pair<std::string, std::string>> m_extraFiles;
  std::vector<FakeCall> m_calls;
  std::atomic<bool> m_silent{false};
  std::vector<sd_bus_message*> m_unanswered;

 private:
  void Run(std::string address);
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_started{false};
};

}  // namespace tolvane::testing
