#include "platform/linux/systemd/bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/linux/ssh/ssh.h"

extern char** environ;

namespace tolvane::linux_be::systemd {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t Microseconds(std::chrono::nanoseconds d) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 1;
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

Bus::Bus(sd_bus* bus, pid_t child, const Options& options)
    : m_bus(bus), m_child(child), m_options(options) {}

Bus::~Bus() {
  if (m_bus != nullptr) sd_bus_close_unref(m_bus);
  // Closing our end already tells the child to go; one that hangs on is
  // terminated, then killed.
  ssh::EndChild(m_child, std::chrono::seconds(2));
}

bool Bus::Alive() {
  if (m_bus == nullptr) return false;
  // Nothing is subscribed, so whatever waits is a late answer to a call
  // given up on, or the hang-up of a peer that went away.
  int r = 0;
  while ((r = sd_bus_process(m_bus, nullptr)) > 0) {
  }
  return r >= 0 && sd_bus_is_open(m_bus) > 0;
}

DWORD Bus::Send(sd_bus_message* call, int r, std::chrono::milliseconds timeout, Message& reply) {
  reply.reset();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* m = nullptr;
  if (r >= 0) r = sd_bus_call(m_bus, call, Microseconds(timeout), &error, &m);
  sd_bus_message_unref(call);
  DWORD code = r < 0 ? ErrorFromBus(error.name ? error.name : "", r) : ERROR_SUCCESS;
  if (r < 0 && sd_bus_is_open(m_bus) <= 0) code = RPC_S_SERVER_UNAVAILABLE;
  sd_bus_error_free(&error);
  reply.reset(m);
  return code;
}

DWORD OpenBus(const std::optional<ssh::HostName>& remote, const Options& options,
              const ssh::Client& ssh, std::shared_ptr<Bus>& out) {
  out.reset();
  const bool local = !remote;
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
      // The bridge on the connection ssh shares with the driver listing of
      // the same computer; no shell, and the host is never read as an option.
      int fd = -1;
      r = -ssh.Connect(*remote, {"systemd-stdio-bridge"}, fd, child);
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
    // Only the calls that change something may wait for a password.
    sd_bus_set_allow_interactive_authorization(bus, 0);
    r = WaitReady(bus, deadline);
  }
  // From here the Bus owns both, so every failure below cleans up alike.
  auto connection = std::make_shared<Bus>(bus, child, options);
  if (r < 0) return RPC_S_SERVER_UNAVAILABLE;
  out = std::move(connection);
  return ERROR_SUCCESS;
}

Connection::Lease Connection::Use() {
  Lease lease;
  lease.m_lock = std::unique_lock(m_mutex);
  m_lastUse = Clock::now();
  if (m_bus && !m_bus->Alive()) m_bus.reset();  // died since: once more
  if (!m_bus) lease.m_error = OpenBus(m_remote, m_options, m_ssh, m_bus);
  lease.m_bus = m_bus.get();
  return lease;
}

void Connection::CloseIfIdle(Clock::time_point now) {
  std::unique_lock lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock() || !m_bus) return;
  if (now - m_lastUse >= m_options.idleTimeout) m_bus.reset();
}

namespace {

struct BatchState {
  std::vector<Bus::Result>* results = nullptr;
  std::vector<std::size_t> again;  // refused for the daemon's limit: resend
  std::size_t completed = 0;
  std::size_t inFlight = 0;
  std::size_t sent = 0;  // calls sent so far, resent ones again
  // What the calls sent since the window was last set came back with: a
  // window's worth of those decides the next window.
  std::size_t measuredFrom = 0;  // the first call of the measure
  std::size_t answered = 0;
  std::size_t refused = 0;
  bool full = false;  // the window held the calls back meanwhile
};

struct Pending {
  std::size_t index = 0;
  std::size_t sequence = 0;  // of its sending
  sd_bus_slot* slot = nullptr;
  BatchState* batch = nullptr;
};

constexpr std::string_view kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<Pending*>(userdata);
  BatchState& batch = *pending->batch;
  Bus::Result& result = (*batch.results)[pending->index];
  sd_bus_slot_unref(pending->slot);
  pending->slot = nullptr;
  --batch.inFlight;
  const bool measured = pending->sequence >= batch.measuredFrom;
  if (sd_bus_message_is_method_error(m, nullptr)) {
    const sd_bus_error* e = sd_bus_message_get_error(m);
    std::string_view name = e != nullptr && e->name != nullptr ? e->name : "";
    if (name == kLimitsExceeded) {
      batch.again.push_back(pending->index);
      if (measured) ++batch.refused;
      return 0;
    }
    result.error = ErrorFromBus(name, -sd_bus_message_get_errno(m));
    result.errorName = name;
  } else {
    result.reply.reset(sd_bus_message_ref(m));
  }
  if (measured) ++batch.answered;
  ++batch.completed;
  return 0;
}

// The calls in flight that a bus daemon takes from one connection: its
// limit counts the calls it has passed on and not yet seen answered (128 on
// a system bus), not those still on the way to it or back. Over a slow link
// many more than that are in flight without a refusal, as many as systemd
// answers in one round trip. So a window in which the daemon refused some
// calls is followed by one smaller by those, and a window that held calls
// back without a refusal by one an eighth larger. A window is measured by
// the answers to its calls, or by fewer when all that was sent came back.
std::size_t NextWindow(std::size_t window, const BatchState& batch) {
  constexpr std::size_t kSystemBusLimit = 128;
  constexpr std::size_t kMaxWindow = 4096;
  if (batch.refused > 0) {
    // A daemon stricter than a system bus's default: halve down to it.
    if (window <= kSystemBusLimit) return std::max<std::size_t>(window / 2, 1);
    const std::size_t measured = std::min(window, batch.answered + batch.refused);
    return std::max(kSystemBusLimit, measured - std::min(measured, batch.refused));
  }
  if (batch.full) return std::min(kMaxWindow, window + std::max<std::size_t>(window / 8, 1));
  return window;
}

}  // namespace

void Bus::Batch(std::size_t n, const MakeCall& make, std::chrono::milliseconds timeout,
                std::vector<Result>& results) {
  // A bus daemon answers calls beyond its limit of pending replies for one
  // connection with an error: those are sent again, and the window of calls
  // in flight follows what the daemon takes (kept for the next batch).
  std::size_t& window = m_pendingLimit;
  results.clear();
  results.resize(n);
  BatchState batch;
  batch.results = &results;
  std::vector<Pending> pending(n);
  std::size_t next = 0;
  bool broken = false;
  auto send = [&](std::size_t i) {
    pending[i] = Pending{i, batch.sent++, nullptr, &batch};
    sd_bus_message* call = nullptr;
    int r = make(m_bus, i, &call);
    if (r >= 0)
      r = sd_bus_call_async(m_bus, &pending[i].slot, call, OnReply, &pending[i],
                            Microseconds(timeout));
    sd_bus_message_unref(call);
    if (r < 0) {
      results[i].error = ErrorFromBus("", r);
      ++batch.completed;
      if (sd_bus_is_open(m_bus) <= 0) broken = true;
    } else {
      ++batch.inFlight;
    }
  };

  std::vector<std::size_t> retry;
  while (batch.completed < n && !broken) {
    for (std::size_t i : batch.again) {
      // With nothing of ours in flight the daemon takes none at all.
      if (batch.inFlight == 0) {
        results[i].error = ErrorFromBus(kLimitsExceeded, -ENOBUFS);
        results[i].errorName = kLimitsExceeded;
        ++batch.completed;
      } else {
        retry.push_back(i);
      }
    }
    batch.again.clear();
    if (batch.answered + batch.refused >= window || (batch.refused > 0 && batch.inFlight == 0)) {
      window = NextWindow(window, batch);
      batch.measuredFrom = batch.sent;
      batch.answered = batch.refused = 0;
      batch.full = false;
    }
    while (batch.inFlight < window && !broken && (!retry.empty() || next < n)) {
      if (retry.empty()) {
        send(next++);
      } else {
        send(retry.back());
        retry.pop_back();
      }
    }
    if (batch.inFlight >= window && (!retry.empty() || next < n)) batch.full = true;
    if (batch.completed >= n || broken) break;
    int r = sd_bus_process(m_bus, nullptr);
    if (r < 0) {
      broken = true;
    } else if (r == 0 && batch.completed < n) {
      // Until the next message or the nearest of the calls' timeouts.
      r = sd_bus_wait(m_bus, UINT64_MAX);
      if (r < 0 && r != -EINTR) broken = true;
    }
  }
  // A window's worth of refusals that ended with the batch still counts.
  if (batch.refused > 0) window = NextWindow(window, batch);
  // Calls cut off by a connection that went away are answered "no reply";
  // the computer is what became unreachable.
  const bool closed = sd_bus_is_open(m_bus) <= 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (pending[i].slot != nullptr) sd_bus_slot_unref(pending[i].slot);
    if (!results[i].reply && (results[i].error == ERROR_SUCCESS || closed))
      results[i].error = RPC_S_SERVER_UNAVAILABLE;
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
