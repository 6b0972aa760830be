// SPDX-License-Identifier: GPL-3.0-or-later
// One sd-bus connection to a computer's systemd (the local bus, or another
// computer's through ssh and systemd-stdio-bridge), and the single calls
// made over it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <vector>

#include "platform/base/win32types.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/systemd/options.h"
#include "platform/linux/systemd/owners.h"

namespace tolvane::linux_be::systemd {

inline constexpr const char* kDestination = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
inline constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
inline constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

class Bus {
 public:
  // child: the ssh that carries the connection, or -1, and errors what it
  // writes on standard error (or -1); computer: the other computer's name,
  // empty for this one.
  Bus(BusPointer bus, pid_t child, int errors, const Options& options, std::string computer);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  sd_bus* Get() const { return m_bus.get(); }
  // Reads what the peer has sent meanwhile (without waiting) and tells
  // whether the connection still stands.
  bool Alive();

  // A method of systemd with arguments in sd-bus notation, under the short
  // call timeout.
  template <typename... Args>
  DWORD Call(const char* path, const char* interface, const char* member, Message& reply,
             const char* types, Args... args) {
    Message call;
    int r = NewMethodCall(Get(), call, kDestination, path, interface, member);
    if (r >= 0 && types != nullptr) r = sd_bus_message_append(call.get(), types, args...);
    return Send(call, r, m_options.callTimeout, reply);
  }

  // A method that changes something: polkit may ask the desktop's user for
  // a password first, so it may take as long as a person needs to type it.
  template <typename... Args>
  DWORD Change(const char* member, Message& reply, const char* types, Args... args) {
    Message call;
    int r = NewMethodCall(Get(), call, kDestination, kManagerPath, kManagerInterface, member);
    if (r >= 0) r = sd_bus_message_append(call.get(), types, args...);
    if (r >= 0) r = sd_bus_message_set_allow_interactive_authorization(call.get(), 1);
    return Send(call, r, m_options.changeTimeout, reply);
  }

  // The calls of a batch in flight at once over this connection (window.h),
  // learnt from the bus daemon's refusals.
  std::size_t& window() { return m_window; }
  // The calls of batches sent over this connection, and those of them the
  // bus daemon refused for its limit of calls in flight.
  std::size_t sent() const { return m_sent; }
  std::size_t refused() const { return m_refused; }
  void CountSent() { ++m_sent; }
  void CountRefused() { ++m_refused; }

  // More connections to the same bus that a batch rides on, kept and ended
  // with this one.
  std::vector<std::shared_ptr<Bus>>& lanes() { return m_lanes; }
  // The other computer's name, empty for this one.
  const std::string& computer() const { return m_computer; }

  // Why the connection could not be made (r: sd-bus's error): what ssh said
  // last, else how the bridge ended, else the bus's own error. Ends the ssh.
  std::string Reason(int r);

 private:
  DWORD Send(const Message& call, int r, std::chrono::milliseconds timeout, Message& reply);
  // Reads what ssh has said meanwhile, so that it never waits on a full pipe.
  void ReadSaid();
  // Ends the ssh that carries the connection; its exit status (EndChild's).
  int EndBridge();

  BusPointer m_bus;
  pid_t m_child;
  int m_errors;
  std::string m_said;  // the end of what ssh said
  Options m_options;
  std::string m_computer;
  std::size_t m_window;
  std::size_t m_sent = 0;
  std::size_t m_refused = 0;
  std::vector<std::shared_ptr<Bus>> m_lanes;
};

// Connects to the bus of this computer (no remote) or of another one over
// ssh: RPC_S_SERVER_UNAVAILABLE when it cannot be reached in time.
DWORD OpenBus(const std::optional<ssh::HostName>& remote, const Options& options,
              const ssh::Client& ssh, std::shared_ptr<Bus>& bus);

// Several connections at once, each opened as OpenBus does and all waited
// for together: the ones that came, or RPC_S_SERVER_UNAVAILABLE when none did.
DWORD OpenBuses(std::size_t count, const std::optional<ssh::HostName>& remote,
                const Options& options, const ssh::Client& ssh,
                std::vector<std::shared_ptr<Bus>>& buses);

// A call as the trace names it: its method and object path.
std::string CallLabel(sd_bus_message* call);

// sd-bus's time for a duration: whole microseconds, at least one.
std::uint64_t Microseconds(std::chrono::nanoseconds d);

}  // namespace tolvane::linux_be::systemd
