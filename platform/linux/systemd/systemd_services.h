// Services of a computer = its systemd service units, reached over sd-bus:
// the local system bus, or a remote computer's bus through ssh and
// systemd-stdio-bridge. A service's name is its unit name without ".service".
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/backend.h"

namespace tolvane::linux_be::systemd {

struct Options {
  // The local computer's bus; nullopt: the system bus.
  std::optional<std::string> localBusAddress;
  // A status or property read gives up after this long.
  std::chrono::milliseconds callTimeout{4000};
  // The unit listings: systemd itself needs many seconds for its unit files
  // on a large computer, and a refresh that gives up shows nothing at all.
  std::chrono::milliseconds listTimeout{std::chrono::minutes(3)};
  // A start, stop, pause or continue: long enough for the desktop user to
  // type a password when polkit asks for one.
  std::chrono::milliseconds changeTimeout{std::chrono::minutes(2)};
  // Reaching a bus (ssh included) gives up after this long.
  std::chrono::milliseconds connectTimeout{8000};
  // A computer's connection unused for this long is closed.
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(3)};
};

// ---------------------------------------------------------------- mappings

// A start type none of the platform's is: the console shows "Unknown".
inline constexpr DWORD kStartTypeUnknown = 0xFFFFFFFF;

// How systemd's properties read as the service manager's fields: one table,
// first matching row of a field wins (see Mapping in mapping.cpp).
enum class MappingField { CurrentState, StartType, Controls, Dependencies };
struct MappingRow {
  MappingField field;
  std::string_view property;
  std::string_view value;  // "abc*": every value starting with "abc"
  std::string_view shows;  // what the console shows for it
  DWORD code;
};
std::span<const MappingRow> Mapping();

// ActiveState and FreezerState of a unit as a current state (1 to 7).
DWORD CurrentStateOf(std::string_view activeState, std::string_view freezerState);
// LoadState and UnitFileState as a start type (2 automatic, 3 manual,
// 4 disabled, kStartTypeUnknown); wanted: another unit wants or requires it.
DWORD StartTypeOf(std::string_view loadState, std::string_view unitFileState, bool wanted);
// The controls a unit in state accepts.
DWORD ControlsOf(DWORD currentState, bool canStop, bool canFreeze);
// Whether a unit property names dependencies Service Info lists.
bool IsDependencyProperty(std::string_view property);
// A D-Bus error name (may be empty) and a negative errno as a platform code.
DWORD ErrorFromBus(std::string_view errorName, int negativeErrno);
// A command line from its words, each quoted where it holds blanks or quotes.
std::string CommandLine(const std::vector<std::string>& words);

// ---------------------------------------------------------------- manager

class Connection;
struct Snapshot;

// One computer's service units over its kept connection. The enumeration
// takes one snapshot of every service unit, which answers the manager's
// listings, names and the services it opens (their configuration included)
// for as long as the manager lives. The services share the connection and
// outlive the manager; then they ask systemd.
class UnitManager : public backend::ServiceManager {
 public:
  explicit UnitManager(std::shared_ptr<Connection> connection);
  ~UnitManager() override;

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override;
  DWORD OpenService(const std::string& name, DWORD access,
                    std::unique_ptr<backend::Service>& service) override;

  // The names of the installed or loaded service units, as Enumerate names
  // them.
  DWORD Names(std::set<std::string>& names);

 private:
  DWORD TakeSnapshot();

  std::shared_ptr<Connection> m_connection;
  std::shared_ptr<Snapshot> m_snapshot;
};

}  // namespace tolvane::linux_be::systemd
