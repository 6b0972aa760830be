#include "platform/linux/systemd/bus.h"
#include "platform/linux/ssh/directory.h"
#include "platform/linux/ssh/ssh.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace tolvane::linux_be::systemd {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t Microseconds(std::chrono::nanoseconds d) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 1;
}

// Ends the ssh child: closing our end already tells it to go; a child that
// hangs on is terminated, then killed.
void EndChild(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    pid_t r = ::waitpid(child, nullptr, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Starts "ssh ... -- destination systemd-stdio-bridge" on one end of a socket pair,
// from an argument vector: no shell, and the host is never read as an option.
int SpawnSsh(const std::string& host, const Options& options, int& fd,
             pid_t& child) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0)
    return -errno;
  // The computer as the directory says it is reached, on the connection
  // ssh shares with the driver listing of the same computer.
  std::vector<std::string> words =
      ssh::CommandLine(options.sshProgram, ssh::DestinationOf(host),
                       options.connectTimeout, {"systemd-stdio-bridge"});
  int r = ssh::Spawn(words, pair[1], pair[1], /*quietErrors=*/false, child);
  ::close(pair[1]);
  if (r != 0) {
    ::close(pair[0]);
    child = -1;
    return -r;
  }
  fd = pair[0];
  return 0;
}

// Waits until the connection is authenticated and has its unique name.
int WaitReady(sd_bus* bus, Clock::time_point deadline) {
  for (;;) {
    int r = sd_bus_is_ready(bus);
    if (r != 0) return r < 0 ? r : 0;
    r = sd_bus_process(bus, nullptr);
    if (r < 0) return r;
    if (r > 0) continue;
    auto now = Clock::now();
    if (now >= deadline) return -ETIMEDOUT;
    r = sd_bus_wait(bus, Microseconds(deadline - now));
    if (r < 0 && r != -EINTR) return r;
  }
}

}  // namespace

Bus::Bus(sd_bus* bus, pid_t child, std::chrono::milliseconds callTimeout)
    : m_bus(bus), m_child(child), m_callTimeout(callTimeout) {}

Bus::~Bus() {
  if (m_bus != nullptr) sd_bus_close_unref(m_bus);
  EndChild(m_child);
}

DWORD OpenBus(const std::string& machine, const Options& options,
              std::shared_ptr<Bus>& out) {
  out.reset();
  const bool local = IsLocalMachine(machine);
  if (!local && !IsValidHostName(machine)) return ERROR_INVALID_COMPUTERNAME;

  auto deadline = Clock::now() + options.connectTimeout;
  sd_bus* bus = nullptr;
  pid_t child = -1;
  int r = 0;
  if (local && !options.localBusAddress) {
    r = sd_bus_open_system(&bus);
  } else {
    r = sd_bus_new(&bus);
    if (r >= 0 && local) {
      r = sd_bus_set_address(bus, options.localBusAddress->c_str());
    } else if (r >= 0) {
      int fd = -1;
      r = SpawnSsh(machine, options, fd, child);
      if (r >= 0) {
        r = sd_bus_set_fd(bus, fd, fd);
        if (r < 0) ::close(fd);
      }
    }
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
  }
  if (r >= 0) {
    sd_bus_set_method_call_timeout(bus, Microseconds(options.callTimeout));
    // A refusal is answered at once; nobody is there to type a password.
    sd_bus_set_allow_interactive_authorization(bus, 0);
    r = WaitReady(bus, deadline);
  }
  // From here the Bus owns both, so every failure below cleans up alike.
  auto connection = std::make_shared<Bus>(bus, child, options.callTimeout);
  if (r < 0) return RPC_S_SERVER_UNAVAILABLE;
  out = std::move(connection);
  return ERROR_SUCCESS;
}

namespace {

struct Pending {
  Bus::Result* result = nullptr;
  std::size_t* completed = nullptr;
};

int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<Pending*>(userdata);
  if (sd_bus_message_is_method_error(m, nullptr)) {
    const sd_bus_error* e = sd_bus_message_get_error(m);
    pending->result->error = ErrorFromBus(
        e != nullptr && e->name != nullptr ? e->name : "",
        -sd_bus_message_get_errno(m));
  } else {
    pending->result->reply.reset(sd_bus_message_ref(m));
  }
  ++*pending->completed;
  return 0;
}

}  // namespace

void Bus::GetAllMany(const std::vector<std::string>& paths,
                     const char* interface, std::vector<Result>& results) {
  // A bounded number in flight keeps the write queue of a slow link small.
  constexpr std::size_t kInFlight = 64;
  const std::size_t n = paths.size();
  results.clear();
  results.resize(n);
  std::vector<Pending> pending(n);
  std::vector<sd_bus_slot*> slots(n, nullptr);
  std::size_t sent = 0, completed = 0;
  auto deadline = Clock::now() + m_callTimeout + std::chrono::seconds(1);
  bool broken = false;

  while (completed < n && !broken) {
    while (sent < n && sent - completed < kInFlight) {
      std::size_t i = sent++;
      pending[i] = Pending{&results[i], &completed};
      sd_bus_message* call = nullptr;
      int r = sd_bus_message_new_method_call(m_bus, &call, kDestination,
                                             paths[i].c_str(),
                                             kPropertiesInterface, "GetAll");
      if (r >= 0) r = sd_bus_message_append(call, "s", interface);
      if (r >= 0)
        r = sd_bus_call_async(m_bus, &slots[i], call, OnReply, &pending[i], 0);
      sd_bus_message_unref(call);
      if (r < 0) {
        results[i].error = ErrorFromBus("", r);
        ++completed;
      }
    }
    if (completed >= n) break;
    int r = sd_bus_process(m_bus, nullptr);
    if (r < 0) {
      broken = true;
    } else if (r == 0) {
      auto now = Clock::now();
      if (now >= deadline) break;
      r = sd_bus_wait(m_bus, Microseconds(deadline - now));
      if (r < 0 && r != -EINTR) broken = true;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (slots[i] != nullptr) sd_bus_slot_unref(slots[i]);
    if (!results[i].reply && results[i].error == ERROR_SUCCESS)
      results[i].error =
          broken ? RPC_S_SERVER_UNAVAILABLE : ERROR_SERVICE_REQUEST_TIMEOUT;
  }
}

std::string UnitPath(const std::string& unit) {
  char* path = nullptr;
  if (sd_bus_path_encode(kUnitPathPrefix, unit.c_str(), &path) < 0) return {};
  std::string result(path);
  std::free(path);
  return result;
}

}  // namespace tolvane::linux_be::systemd
