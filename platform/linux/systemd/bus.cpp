// SPDX-License-Identifier: GPL-3.0-or-later
// One bus connection: opening it (locally or over ssh), and single calls.

#include "platform/linux/systemd/bus.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "platform/base/trace.h"
#include "platform/linux/ssh/ssh.h"
#include "platform/linux/systemd/bus_errors.h"
#include "platform/linux/systemd/window.h"

namespace tolvane::linux_be::systemd {
namespace {

using Clock = std::chrono::steady_clock;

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

std::uint64_t Microseconds(std::chrono::nanoseconds d) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 1;
}

Bus::Bus(BusPointer bus, pid_t child, int errors, const Options& options, std::string computer)
    : m_bus(std::move(bus)),
      m_child(child),
      m_errors(errors),
      m_options(options),
      m_computer(std::move(computer)),
      m_window(kSystemBusLimit) {}

Bus::~Bus() {
  m_lanes.clear();
  m_bus.reset();
  EndBridge();
  if (m_errors >= 0) ::close(m_errors);
}

int Bus::EndBridge() {
  if (m_child <= 0) return -1;
  // Closing our end already tells the child to go; one that hangs on is
  // terminated, then killed.
  trace::Span span(trace::Backend::Ssh);
  const int status = ssh::EndChild(m_child, std::chrono::seconds(2));
  m_child = -1;
  // Gone when told to go is how a connection ends.
  const int error = status == 128 + SIGTERM ? 0 : status;
  span.End("end systemd-stdio-bridge", m_computer, error, error != 0 ? "(exit status)" : "");
  return status;
}

void Bus::ReadSaid() {
  if (m_errors < 0) return;
  constexpr std::size_t kKept = 4096;
  const std::size_t before = m_said.size();
  ssh::ReadWaiting(m_errors, m_said, kKept);
  if (m_said.size() > before && trace::Enabled(trace::Backend::Ssh))
    trace::Call(trace::Backend::Ssh, "says", m_computer, {}, 0, ssh::LastLine(m_said));
}

std::string Bus::Reason(int r) {
  if (m_child > 0) {
    const int status = EndBridge();
    ReadSaid();
    if (std::string said = ssh::LastLine(m_said); !said.empty()) return said;
    // An ssh that got in but found no bus there says nothing.
    if (status > 0 && status < 128 && status != 255)
      return "no system bus there: systemd-stdio-bridge ended with exit status " +
             std::to_string(status);
  }
  return std::string(m_computer.empty() ? "the system bus: " : "") + std::strerror(-r);
}

bool Bus::Alive() {
  if (!m_bus) return false;
  ReadSaid();
  // Nothing is subscribed, so whatever waits is a late answer to a call
  // given up on, or the hang-up of a peer that went away.
  int r = 0;
  while ((r = sd_bus_process(Get(), nullptr)) > 0) {
  }
  return r >= 0 && sd_bus_is_open(Get()) > 0;
}

DWORD Bus::Send(const Message& call, int r, std::chrono::milliseconds timeout, Message& reply) {
  reply.reset();
  trace::Span span(trace::Backend::Systemd);
  BusError error;
  sd_bus_message* m = nullptr;
  if (r >= 0) r = sd_bus_call(Get(), call.get(), Microseconds(timeout), error.get(), &m);
  reply.reset(m);
  DWORD code = r < 0 ? ErrorFromBus(error.name(), r) : ERROR_SUCCESS;
  if (r < 0 && sd_bus_is_open(Get()) <= 0) code = RPC_S_SERVER_UNAVAILABLE;
  // A refusal of a change, or a computer that cannot be reached, is a
  // failure; "no such unit" to a question is an answer.
  const bool change = sd_bus_message_get_allow_interactive_authorization(call.get()) > 0;
  if (IsFailureToReach(code) || (change && code != ERROR_SUCCESS)) {
    std::string why = *error.name() != '\0' ? std::string(error.name()) + ": " + error.message()
                                            : std::string(std::strerror(-r));
    span.Fail(CallLabel(call.get()), m_computer, code, why);
  } else if (span.on()) {
    span.End(CallLabel(call.get()), m_computer, code, error.name());
  }
  return code;
}

std::string CallLabel(sd_bus_message* call) {
  const char* member = call != nullptr ? sd_bus_message_get_member(call) : nullptr;
  const char* path = call != nullptr ? sd_bus_message_get_path(call) : nullptr;
  std::string label = member != nullptr ? member : "?";
  if (path != nullptr) label += std::string(" ") + path;
  return label;
}

namespace {

// A connection on its way: made and started, not yet authenticated.
struct Opening {
  std::shared_ptr<Bus> bus;
  int r = 0;
};

Opening StartBus(const std::optional<ssh::HostName>& remote, const Options& options,
                 const ssh::Client& ssh) {
  sd_bus* raw = nullptr;
  pid_t child = -1;
  int errors = -1;
  int r = 0;
  if (!remote && !options.localBusAddress) {
    r = sd_bus_open_system(&raw);
  } else {
    r = sd_bus_new(&raw);
    if (r >= 0 && !remote) {
      r = sd_bus_set_address(raw, options.localBusAddress->c_str());
    } else if (r >= 0) {
      // The bridge on the connection ssh shares with the driver listing of
      // the same computer; no shell, and the host is never read as an option.
      int fd = -1;
      r = -ssh.Connect(*remote, {"systemd-stdio-bridge"}, fd, errors, child);
      if (r >= 0) {
        r = sd_bus_set_fd(raw, fd, fd);
        if (r < 0) ::close(fd);
      }
    }
    if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
    if (r >= 0) r = sd_bus_start(raw);
  }
  // From here the Bus owns both, so every failure cleans up alike.
  const std::string computer = remote ? remote->str() : std::string();
  Opening opening{std::make_shared<Bus>(BusPointer(raw), child, errors, options, computer), r};
  if (r >= 0) {
    sd_bus_set_method_call_timeout(raw, Microseconds(options.callTimeout));
    // Only the calls that change something may wait for a password.
    sd_bus_set_allow_interactive_authorization(raw, 0);
  }
  return opening;
}

}  // namespace

DWORD OpenBuses(std::size_t count, const std::optional<ssh::HostName>& remote,
                const Options& options, const ssh::Client& ssh,
                std::vector<std::shared_ptr<Bus>>& buses) {
  buses.clear();
  trace::Span span(trace::Backend::Systemd);
  const auto deadline = Clock::now() + options.connectTimeout;
  std::vector<Opening> openings;
  for (std::size_t i = 0; i < count; ++i) openings.push_back(StartBus(remote, options, ssh));
  Opening* failed = nullptr;
  for (Opening& o : openings) {
    if (o.r >= 0) o.r = WaitReady(o.bus->Get(), deadline);
    if (o.r >= 0)
      buses.push_back(std::move(o.bus));
    else if (failed == nullptr)
      failed = &o;
  }
  const std::string computer = remote ? remote->str() : std::string();
  const std::string call = count == 1 ? "connect" : "connect " + std::to_string(count);
  if (buses.empty()) {
    // None came: why the first did not is why the computer cannot be reached.
    span.Fail(call, computer, RPC_S_SERVER_UNAVAILABLE, failed->bus->Reason(failed->r));
    return RPC_S_SERVER_UNAVAILABLE;
  }
  // More connections are a help, not a need: one that did not come is traced.
  span.End(call, computer, ERROR_SUCCESS, failed != nullptr ? std::strerror(-failed->r) : "");
  return ERROR_SUCCESS;
}

DWORD OpenBus(const std::optional<ssh::HostName>& remote, const Options& options,
              const ssh::Client& ssh, std::shared_ptr<Bus>& out) {
  out.reset();
  std::vector<std::shared_ptr<Bus>> buses;
  DWORD e = OpenBuses(1, remote, options, ssh, buses);
  if (e == ERROR_SUCCESS) out = std::move(buses.front());
  return e;
}

}  // namespace tolvane::linux_be::systemd
