// One sd-bus connection to a computer's systemd, the calls made over it, and
// the kept connection of each computer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <utility>
#include <vector>

#include "platform/linux/ssh/client.h"
#include "platform/linux/systemd/systemd_services.h"

namespace tolvane::linux_be::systemd {

inline constexpr const char* kDestination = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
inline constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
inline constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* kUnitPathPrefix = "/org/freedesktop/systemd1/unit";

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class Bus {
 public:
  Bus(sd_bus* bus, pid_t child, const Options& options);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  sd_bus* Get() const { return m_bus; }
  // Reads what the peer has sent meanwhile (without waiting) and tells
  // whether the connection still stands.
  bool Alive();

  // A method of systemd with arguments in sd-bus notation, under the short
  // call timeout.
  template <typename... Args>
  DWORD Call(const char* path, const char* interface, const char* member, Message& reply,
             const char* types, Args... args) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(m_bus, &call, kDestination, path, interface, member);
    if (r >= 0 && types != nullptr) r = sd_bus_message_append(call, types, args...);
    return Send(call, r, m_options.callTimeout, reply);
  }

  // A method that changes something: polkit may ask the desktop's user for
  // a password first, so it may take as long as a person needs to type it.
  template <typename... Args>
  DWORD Change(const char* member, Message& reply, const char* types, Args... args) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(m_bus, &call, kDestination, kManagerPath,
                                           kManagerInterface, member);
    if (r >= 0) r = sd_bus_message_append(call, types, args...);
    if (r >= 0) r = sd_bus_message_set_allow_interactive_authorization(call, 1);
    return Send(call, r, m_options.changeTimeout, reply);
  }

  // Many calls sent together and answered in any order, with a bounded
  // number in flight; each has its own timeout from when it was sent.
  // make(bus, i, call) makes call i; results[i] is its answer. A connection
  // that fails stops the batch: what was not answered then fails with
  // RPC_S_SERVER_UNAVAILABLE.
  struct Result {
    DWORD error = ERROR_SUCCESS;
    std::string errorName;  // the D-Bus error, if one came
    Message reply;
  };
  using MakeCall = std::function<int(sd_bus*, std::size_t, sd_bus_message**)>;
  void Batch(std::size_t count, const MakeCall& make, std::chrono::milliseconds timeout,
             std::vector<Result>& results);

 private:
  DWORD Send(sd_bus_message* call, int r, std::chrono::milliseconds timeout, Message& reply);

  sd_bus* m_bus;
  pid_t m_child;
  Options m_options;
  // Calls of a batch in flight at once: as many as the bus daemon takes,
  // within a bound that keeps the queues of a slow link within reason;
  // learnt by the batches over this connection.
  std::size_t m_pendingLimit = 4096;
};

// Connects to the bus of this computer (no remote) or of another one over
// ssh: RPC_S_SERVER_UNAVAILABLE when it cannot be reached in time.
DWORD OpenBus(const std::optional<ssh::HostName>& remote, const Options& options,
              const ssh::Client& ssh, std::shared_ptr<Bus>& bus);

// The kept connection of one computer. It outlives the managers and services
// that use it; a connection found dead is reopened once, and one unused for
// options.idleTimeout is closed (and opened again when next needed).
class Connection {
 public:
  // remote: the other computer; nullopt for this one.
  Connection(std::optional<ssh::HostName> remote, Options options, ssh::Client ssh)
      : m_remote(std::move(remote)), m_options(std::move(options)), m_ssh(std::move(ssh)) {}

  // The connection, alive, for the caller alone while the lease lives.
  class Lease {
   public:
    Bus& bus() const { return *m_bus; }
    DWORD error() const { return m_error; }

   private:
    friend class Connection;
    std::unique_lock<std::mutex> m_lock;
    Bus* m_bus = nullptr;
    DWORD m_error = ERROR_SUCCESS;
  };
  Lease Use();
  // Closes the connection when it has not been used for the idle time (and
  // is not in use now).
  void CloseIfIdle(std::chrono::steady_clock::time_point now);
  const Options& options() const { return m_options; }

 private:
  std::optional<ssh::HostName> m_remote;
  Options m_options;
  ssh::Client m_ssh;
  std::mutex m_mutex;
  std::shared_ptr<Bus> m_bus;
  std::chrono::steady_clock::time_point m_lastUse;
};

// The object path of a unit, as systemd escapes it.
std::string UnitPath(const std::string& unit);

}  // namespace tolvane::linux_be::systemd
