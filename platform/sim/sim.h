// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network: computers, their services and drivers, the network
// browser, registry values and shell outcomes, read from a JSON file (the
// format is described in docs/simulated-network.md) or built in code from a
// NetworkSpec. Everything is deterministic: a pending state ends after a
// number of status reads, never after a time.
//
// A minimal file:
//
//   {
//     "computers": [
//       { "name": "ALDER",
//         "services": [
//           { "name": "PrintQueue", "displayName": "Print Queue",
//             "state": "running", "startType": "automatic",
//             "accepts": ["stop", "pauseContinue"],
//             "dependencies": ["RemoteCall", "+NetTransport"] } ],
//         "drivers": [ { "name": "serial", "type": "kernel" } ] },
//       { "name": "BIRCH", "reachable": false }
//     ],
//     "registry": { "HKEY_CLASSES_ROOT\\.htm": "htmlfile" }
//   }
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"

namespace tolvane::sim {

// ------------------------------------------------------------ the network

struct ServiceSpec {
  std::string name;
  std::string displayName;
  DWORD type = 0x10;       // own process; 0x20 shared, 0x01/0x02/0x08 drivers
  DWORD state = 1;         // stopped; any value, 1 to 7 are the real ones
  DWORD startType = 3;     // manual; any value, 0 to 4 are the real ones
  DWORD errorControl = 1;  // normal
  std::string binaryPath;
  std::string loadOrderGroup;
  DWORD tagId = 0;
  std::optional<std::string> startName;   // nullopt: names no account
  std::vector<std::string> dependencies;  // groups with a leading '+'
  bool acceptsStop = true;
  bool acceptsPauseContinue = false;  // never for drivers
  // Status reads a pending state lasts. For a request: 0 goes to the target
  // state at once. For a pending state the service is given (in the file or
  // by SetState): 0 never ends.
  DWORD pendingReads = 0;
  bool failsToStart = false;  // a start settles to stopped (exit code 1067)

  // Faults; 0 is none, otherwise the error code the call fails with.
  bool openRefused = false;  // OpenService: ERROR_ACCESS_DENIED
  // Every configuration read of an opened service after its first fails
  // with this error (the first, a sizing call, still learns the size).
  DWORD configUnreadable = 0;
  // Appended to the binary path from the second configuration read of an
  // opened service on, so that a buffer sized by the first read is short.
  std::string configGrowth;
  DWORD startRefused = 0;
  DWORD controlRefused = 0;  // stop, pause and continue
  // The service exists only for enumerations after this many enumerations
  // of its computer (and can be opened only then).
  DWORD appearsAfterListings = 0;
};

struct ComputerSpec {
  std::string name;  // UTF-8
  bool nt = true;    // non-NT computers have no service manager either
  bool reachable = true;
  bool refuseFullAccess = false;  // only connect and enumerate are granted
  DWORD platformId = 500;
  // Services and drivers in the computer's enumeration order.
  std::vector<ServiceSpec> services;
};

struct BrowserSpec {
  bool running = true;
  DWORD error = 6118;  // the status when not running
  // Lists only this many computers and answers ERROR_MORE_DATA.
  std::optional<DWORD> moreDataAfter;
};

struct ShellSpec {
  int executeResult = 42;                 // ShellBackend::Execute for other targets
  std::map<std::string, int> execute;     // per target
  unsigned spawnResult = 33;              // ShellBackend::Spawn for other programs
  std::map<std::string, unsigned> spawn;  // per program (argv[0])
};

struct NetworkSpec {
  std::vector<ComputerSpec> computers;  // in the browser's order
  // The computer an empty machine name stands for; the first when not given.
  std::optional<std::string> localComputer;
  BrowserSpec browser;
  // Full key paths ("HKEY_CLASSES_ROOT\\.htm") and their default values;
  // nullopt: the key exists without one. Keys above a listed key exist too.
  std::map<std::string, std::optional<std::string>> registry;
  ShellSpec shell;
  DWORD version = 0;  // 0: the default NT version word
};

// One call of the simulated shell. It never starts anything.
struct ShellCall {
  enum class Kind { Execute, Spawn };
  Kind kind = Kind::Execute;
  std::string verb;               // Execute
  std::string target;             // Execute
  std::vector<std::string> argv;  // Spawn
  int showCommand = 0;
  long result = 0;
};

// A start (control 0) or control that reached a simulated computer.
struct Request {
  std::string computer;
  std::string service;
  DWORD control = 0;
  DWORD result = 0;  // ERROR_SUCCESS when accepted
};

// The running network behind the back ends. Computers are found by name,
// exactly or else without regard to letter case, the first that matches;
// services without regard to letter case. All members are thread-safe.
class Network {
 public:
  explicit Network(const NetworkSpec& spec);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // The status the service would report, without counting as a read.
  std::optional<backend::ServiceStatus> PeekStatus(const std::string& computer,
                                                   const std::string& service) const;
  // Puts the service into a state as if the file had said so. False when
  // there is no such service.
  bool SetState(const std::string& computer, const std::string& service, DWORD state);
  bool SetReachable(const std::string& computer, bool reachable);

  std::vector<Request> Requests() const;
  void ClearRequests();
  std::vector<ShellCall> ShellLog() const;
  void ClearShellLog();

  struct State;  // defined where the back ends live

 private:
  friend struct Access;
  std::unique_ptr<State> m_state;
};

// The four back ends over one network built from spec.
backend::Backends MakeBackends(const NetworkSpec& spec);

// The network behind back ends made here; nullptr for any others.
std::shared_ptr<Network> NetworkOf(const backend::Backends& backends);

// ------------------------------------------------------------ the file

// The largest network file read: 450 times the demo network, and four times
// the registry of 80,000 keys the loading benchmark reads. A FIFO, a device
// or a file past it is refused with its reason, never waited on or filled
// from.
inline constexpr std::size_t kNetworkFileBytes = 16u << 20;

// Reads the network described by the file. On failure: nullopt, and error
// names the file, the line and the field ("net.json:12: computers[0].
// services[3].state: ..."). Nothing is returned from a file with any fault.
std::optional<backend::Backends> LoadFile(const std::string& path, std::string& error);

// The same for a text; name stands for the file in error messages.
std::optional<backend::Backends> LoadText(const std::string& text, const std::string& name,
                                          std::string& error);

// The description alone, for tests and tools that change it before use.
std::optional<NetworkSpec> ParseText(const std::string& text, const std::string& name,
                                     std::string& error);

}  // namespace tolvane::sim
