// One sd-bus connection to a computer's systemd, and the calls made over it.
#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/systemd/systemd_services.h"

namespace tolvane::linux_be::systemd {

inline constexpr const char* kDestination = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface =
    "org.freedesktop.systemd1.Manager";
inline constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
inline constexpr const char* kServiceInterface =
    "org.freedesktop.systemd1.Service";
inline constexpr const char* kPropertiesInterface =
    "org.freedesktop.DBus.Properties";
inline constexpr const char* kUnitPathPrefix = "/org/freedesktop/systemd1/unit";

struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class Bus {
 public:
  Bus(sd_bus* bus, pid_t child, std::chrono::milliseconds callTimeout);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Calls are made one at a time: an sd_bus is not to be shared by threads.
  std::mutex& Lock() { return m_mutex; }
  sd_bus* Get() const { return m_bus; }

  // A method of systemd with arguments in sd-bus notation.
  template <typename... Args>
  DWORD Call(const char* path, const char* interface, const char* member,
             Message& reply, const char* types, Args... args) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* m = nullptr;
    int r = sd_bus_call_method(m_bus, kDestination, path, interface, member,
                               &error, &m, types, args...);
    DWORD code = r < 0 ? ErrorFromBus(error.name ? error.name : "", r)
                       : ERROR_SUCCESS;
    sd_bus_error_free(&error);
    reply.reset(m);
    return code;
  }

  // Properties.GetAll of one interface on many objects, sent together and
  // answered in any order; results[i] belongs to paths[i].
  struct Result {
    DWORD error = ERROR_SUCCESS;
    Message reply;
  };
  void GetAllMany(const std::vector<std::string>& paths, const char* interface,
                  std::vector<Result>& results);

 private:
  sd_bus* m_bus;
  pid_t m_child;
  std::chrono::milliseconds m_callTimeout;
  std::mutex m_mutex;
};

DWORD OpenBus(const std::string& machine, const Options& options,
              std::shared_ptr<Bus>& bus);

// The object path of a unit, as systemd escapes it.
std::string UnitPath(const std::string& unit);

}  // namespace tolvane::linux_be::systemd
