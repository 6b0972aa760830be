// SPDX-License-Identifier: GPL-3.0-or-later
// The pipelined batch: calls sent within each connection's window, refused
// ones sent again, answers taken in any order as they come.

#include "platform/linux/systemd/batch.h"

#include <cerrno>
#include <ctime>
#include <deque>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/trace.h"
#include "platform/linux/systemd/bus_errors.h"
#include "platform/linux/systemd/window.h"

namespace tolvane::linux_be::systemd {
namespace {

constexpr std::string_view kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

class Run;

// One connection of the batch.
struct Lane {
  Bus* bus = nullptr;
  std::size_t inFlight = 0;
  std::size_t sent = 0;      // calls sent on it by this batch, again-sent ones too
  std::size_t answered = 0;  // answers to them, refusals too, in the order they came
};

// One call of the batch while it is on the way.
struct Pending {
  std::size_t index = 0;
  std::size_t lane = 0;
  std::size_t sentBefore = 0;  // the lane's sendings before this one
  Slot slot;
  Run* run = nullptr;
  // While calls are traced: the call, from its sending.
  std::optional<trace::Span> span;
  std::string label;
};

std::uint64_t Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class Run {
 public:
  Run(std::span<Bus* const> lanes, const BatchCalls& calls) : m_calls(calls) {
    for (Bus* bus : lanes) m_lanes.push_back(Lane{bus});
  }

  DWORD Go() {
    while (m_completed < m_calls.count && m_error == ERROR_SUCCESS) {
      Fill();
      if (m_completed >= m_calls.count || m_error != ERROR_SUCCESS) break;
      // Calls left and none in flight: no connection's daemon takes any.
      if (InFlight() == 0) {
        m_error = ErrorFromBus(kLimitsExceeded, -ENOBUFS);
        break;
      }
      // One message of each connection, then the windows are filled again.
      bool any = false;
      for (Lane& lane : m_lanes) {
        const int r = sd_bus_process(lane.bus->Get(), nullptr);
        if (r < 0) Broken();
        any = any || r > 0;
      }
      if (!any && m_error == ERROR_SUCCESS) Wait();
    }
    // Calls still on the way are given up: their answers find no one.
    for (Pending& p : m_pending) p.slot.reset();
    return m_error;
  }

 private:
  // Sends, on every connection with room, the calls to send again first.
  void Fill() {
    bool sent = true;
    while (sent && m_error == ERROR_SUCCESS) {
      sent = false;
      for (std::size_t l = 0; l < m_lanes.size() && m_error == ERROR_SUCCESS; ++l) {
        if (m_lanes[l].inFlight >= m_lanes[l].bus->window()) continue;
        if (!m_again.empty()) {
          Send(l, m_again.back());
          m_again.pop_back();
        } else if (m_next < m_calls.count) {
          Send(l, m_next++);
        } else {
          return;
        }
        sent = true;
      }
    }
  }

  void Send(std::size_t l, std::size_t i) {
    Lane& lane = m_lanes[l];
    Pending& p = Take();
    p.index = i;
    p.lane = l;
    p.sentBefore = lane.sent++;
    p.run = this;
    Message call;
    int r = m_calls.make(lane.bus->Get(), i, call);
    if (trace::Enabled(trace::Backend::Systemd)) {
      p.span.emplace(trace::Backend::Systemd);
      p.label = CallLabel(call.get());
    }
    sd_bus_slot* slot = nullptr;
    if (r >= 0)
      r = sd_bus_call_async(lane.bus->Get(), &slot, call.get(), OnReply, &p,
                            Microseconds(m_calls.timeout(i)));
    p.slot.reset(slot);
    if (r < 0) {
      Traced(p, ErrorFromBus("", r), "(not sent)");
      Give(p);
      if (sd_bus_is_open(lane.bus->Get()) <= 0) Broken();
      if (m_error == ERROR_SUCCESS) m_error = ErrorFromBus("", r);
      return;
    }
    ++lane.inFlight;
    lane.bus->CountSent();
  }

  static int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& pending = *static_cast<Pending*>(userdata);
    pending.run->Answer(pending, m);
    return 0;
  }

  void Answer(Pending& p, sd_bus_message* m) {
    Lane& lane = m_lanes[p.lane];
    p.slot.reset();
    // Its record goes back to the free ones once this answer is dealt with.
    struct Back {
      Run& run;
      Pending& p;
      ~Back() { run.Give(p); }
    } back{*this, p};
    --lane.inFlight;
    const std::size_t answeredBefore = lane.answered++;
    if (sd_bus_message_is_method_error(m, kLimitsExceeded.data()) > 0) {
      // Exactly what this daemon takes: the window keeps it from now on.
      lane.bus->CountRefused();
      std::size_t& window = lane.bus->window();
      window = WindowAfterRefusal(window, HeldAtRefusal(p.sentBefore, answeredBefore));
      m_again.push_back(p.index);
      Traced(p, ERROR_SUCCESS, "(refused, sent again)");
      return;
    }
    const DWORD error = ErrorOf(m);
    Traced(p, error, error != ERROR_SUCCESS ? sd_bus_message_get_error(m)->name : "");
    // Calls cut off by a connection that went away are answered "no reply":
    // the computer is what became unreachable.
    if (error != ERROR_SUCCESS && sd_bus_is_open(lane.bus->Get()) <= 0) return Broken();
    ++m_completed;
    const DWORD taken = m_calls.take(p.index, m);
    if (taken != ERROR_SUCCESS && m_error == ERROR_SUCCESS) m_error = taken;
  }

  std::size_t InFlight() const {
    std::size_t n = 0;
    for (const Lane& lane : m_lanes) n += lane.inFlight;
    return n;
  }

  // A record for a call on its way: as many are made as calls are ever in
  // flight at once, not one for each call of the batch.
  Pending& Take() {
    if (m_free.empty()) {
      m_pending.emplace_back();
      return m_pending.back();
    }
    Pending& p = *m_free.back();
    m_free.pop_back();
    return p;
  }
  void Give(Pending& p) {
    p.span.reset();
    p.label.clear();
    m_free.push_back(&p);
  }

  // Until a connection has something, or the nearest call's time is up.
  void Wait() {
    std::vector<pollfd> fds;
    std::uint64_t until = UINT64_MAX;
    for (const Lane& lane : m_lanes) {
      sd_bus* bus = lane.bus->Get();
      const int events = sd_bus_get_events(bus);
      fds.push_back({sd_bus_get_fd(bus), static_cast<short>(events > 0 ? events : 0), 0});
      std::uint64_t at = UINT64_MAX;
      if (sd_bus_get_timeout(bus, &at) >= 0 && at < until) until = at;
    }
    int ms = -1;
    if (until != UINT64_MAX) {
      const std::uint64_t now = Now();
      ms = until <= now
               ? 0
               : static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, 60000));
    }
    if (::poll(fds.data(), fds.size(), ms) < 0 && errno != EINTR) Broken();
  }

  // The computer became unreachable: nothing more comes.
  void Broken() { m_error = RPC_S_SERVER_UNAVAILABLE; }

  void Traced(const Pending& p, DWORD error, std::string_view detail) const {
    if (p.span) p.span->End(p.label, m_lanes[p.lane].bus->computer(), error, detail);
  }

  const BatchCalls& m_calls;
  std::vector<Lane> m_lanes;
  std::deque<Pending> m_pending;  // stays where it is as it grows
  std::vector<Pending*> m_free;
  std::vector<std::size_t> m_again;  // refused for the daemon's limit
  std::size_t m_next = 0;            // the first call never sent
  std::size_t m_completed = 0;
  DWORD m_error = ERROR_SUCCESS;
};

}  // namespace

DWORD ErrorOf(sd_bus_message* answer) {
  if (sd_bus_message_is_method_error(answer, nullptr) <= 0) return ERROR_SUCCESS;
  const sd_bus_error* e = sd_bus_message_get_error(answer);
  return ErrorFromBus(e != nullptr && e->name != nullptr ? e->name : "",
                      -sd_bus_message_get_errno(answer));
}

DWORD Batch(std::span<Bus* const> lanes, const BatchCalls& calls) {
  if (calls.count == 0) return ERROR_SUCCESS;
  const DWORD error = Run(lanes, calls).Go();
  // A computer that went away or stopped answering fails the batch alike:
  // one failure tells of it.
  if (IsFailureToReach(error))
    trace::Span(trace::Backend::Systemd)
        .Fail("a batch of " + std::to_string(calls.count) + " calls", lanes.front()->computer(),
              error,
              error == ERROR_SERVICE_REQUEST_TIMEOUT ? "no answer in time"
                                                     : "the connection was lost");
  return error;
}

}  // namespace tolvane::linux_be::systemd
