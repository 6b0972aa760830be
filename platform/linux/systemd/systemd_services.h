// Services of a computer = its systemd service units, reached over sd-bus:
// the local system bus, or a remote computer's bus through ssh and
// systemd-stdio-bridge. A service's name is its unit name without ".service".
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/backend.h"

namespace tolvane::linux_be::systemd {

struct Options {
  // The local computer's bus; nullopt: the system bus.
  std::optional<std::string> localBusAddress;
  // Every method call gives up after this long.
  std::chrono::milliseconds callTimeout{4000};
  // Reaching a bus (ssh included) gives up after this long.
  std::chrono::milliseconds connectTimeout{8000};
  // The ssh client, looked up on PATH unless it holds a '/'.
  std::string sshProgram = "ssh";
};

// ---------------------------------------------------------------- mappings

// ActiveState and FreezerState of a unit as a current state (1 to 7).
DWORD CurrentStateOf(std::string_view activeState,
                     std::string_view freezerState);
// UnitFileState as a start type (2 automatic, 3 manual, 4 disabled).
DWORD StartTypeOf(std::string_view unitFileState);
// A D-Bus error name (may be empty) and a negative errno as a platform code.
DWORD ErrorFromBus(std::string_view errorName, int negativeErrno);
// A command line from its words, each quoted where it holds blanks or quotes.
std::string CommandLine(const std::vector<std::string>& words);

// A name that may be handed to ssh as a host: letters, digits, '-', '.', '_',
// not starting with '-'.
bool IsValidHostName(std::string_view name);
// This computer's host name, cut at the first dot.
std::string LocalHostName();
// Empty, or this computer's name in any letter case (short or full).
bool IsLocalMachine(std::string_view machine);

// ---------------------------------------------------------------- manager

class Bus;

// One computer's service units over one bus connection. The services it opens
// share the connection and outlive the manager.
class UnitManager : public backend::ServiceManager {
 public:
  explicit UnitManager(std::shared_ptr<Bus> bus);
  ~UnitManager() override;

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override;
  DWORD OpenService(const std::string& name, DWORD access,
                    std::unique_ptr<backend::Service>& service) override;

  // The names of the installed or loaded service units, as Enumerate names
  // them, without reading their properties.
  DWORD Names(std::set<std::string>& names);

 private:
  std::shared_ptr<Bus> m_bus;
};

// Connects to machine's bus: ERROR_INVALID_COMPUTERNAME for a name that is
// not a host name, RPC_S_SERVER_UNAVAILABLE when the bus cannot be reached in
// time.
DWORD OpenUnitManager(const std::string& machine, const Options& options,
                      std::unique_ptr<UnitManager>& manager);

}  // namespace tolvane::linux_be::systemd
