// The pipelined batch: calls sent within the window, refused ones sent again,
// answers taken in any order.

#include "platform/linux/systemd/batch.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/trace.h"
#include "platform/linux/systemd/bus_errors.h"
#include "platform/linux/systemd/window.h"

namespace tolvane::linux_be::systemd {
namespace {

constexpr std::string_view kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

class Run;

// One call of the batch while it is on the way.
struct Pending {
  std::size_t index = 0;
  std::size_t sentBefore = 0;  // the calls sent before it, sent-again ones counted
  Slot slot;
  Run* run = nullptr;
  // While calls are traced: the call, from its sending.
  std::optional<trace::Span> span;
  std::string label;
};

class Run {
 public:
  Run(Bus& bus, std::size_t count, const MakeCall& make, std::chrono::milliseconds timeout,
      std::vector<BatchResult>& results)
      : m_bus(bus), m_make(make), m_timeout(timeout), m_results(results), m_pending(count) {
    m_results.clear();
    m_results.resize(count);
  }

  void Go() {
    const std::size_t n = m_results.size();
    const std::size_t& window = m_bus.window();
    while (m_completed < n && !m_broken) {
      while (m_inFlight < window && !m_broken && (!m_resend.empty() || m_next < n)) {
        if (m_resend.empty()) {
          Send(m_next++);
        } else {
          Send(m_resend.back());
          m_resend.pop_back();
        }
      }
      if (m_completed >= n || m_broken) break;
      // A daemon that takes no call: what is left is never sent.
      if (window == 0 && m_inFlight == 0) break;
      int r = sd_bus_process(m_bus.Get(), nullptr);
      if (r < 0) {
        m_broken = true;
      } else if (r == 0 && m_completed < n) {
        // Until the next message or the nearest of the calls' timeouts.
        r = sd_bus_wait(m_bus.Get(), UINT64_MAX);
        if (r < 0 && r != -EINTR) m_broken = true;
      }
    }
    // Calls cut off by a connection that went away are answered "no reply";
    // the computer is what became unreachable.
    const bool closed = sd_bus_is_open(m_bus.Get()) <= 0;
    for (auto& result : m_results) {
      if (result.reply || (result.error != ERROR_SUCCESS && !closed)) continue;
      if (window == 0 && !closed) {
        result.error = ErrorFromBus(kLimitsExceeded, -ENOBUFS);
        result.errorName = kLimitsExceeded;
      } else {
        result.error = RPC_S_SERVER_UNAVAILABLE;
      }
    }
  }

 private:
  void Send(std::size_t i) {
    m_pending[i].index = i;
    m_pending[i].sentBefore = m_sendings++;
    m_pending[i].run = this;
    Message call;
    int r = m_make(m_bus.Get(), i, call);
    if (trace::Enabled(trace::Backend::Systemd)) {
      m_pending[i].span.emplace(trace::Backend::Systemd);
      m_pending[i].label = CallLabel(call.get());
    }
    sd_bus_slot* slot = nullptr;
    if (r >= 0)
      r = sd_bus_call_async(m_bus.Get(), &slot, call.get(), OnReply, &m_pending[i],
                            Microseconds(m_timeout));
    m_pending[i].slot.reset(slot);
    if (r < 0) {
      m_results[i].error = ErrorFromBus("", r);
      Traced(m_pending[i], m_results[i].error, "(not sent)");
      ++m_completed;
      if (sd_bus_is_open(m_bus.Get()) <= 0) m_broken = true;
    } else {
      ++m_inFlight;
      m_bus.CountSent();
    }
  }

  static int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& pending = *static_cast<Pending*>(userdata);
    pending.run->Answer(pending, m);
    return 0;
  }

  void Answer(Pending& pending, sd_bus_message* m) {
    BatchResult& result = m_results[pending.index];
    pending.slot.reset();
    --m_inFlight;
    const std::size_t answeredBefore = m_answered++;
    if (sd_bus_message_is_method_error(m, nullptr)) {
      const sd_bus_error* e = sd_bus_message_get_error(m);
      std::string_view name = e != nullptr && e->name != nullptr ? e->name : "";
      if (name == kLimitsExceeded) {
        // Exactly what this daemon takes: the window keeps it from now on.
        m_bus.CountRefused();
        std::size_t& window = m_bus.window();
        window = WindowAfterRefusal(window, HeldAtRefusal(pending.sentBefore, answeredBefore));
        m_resend.push_back(pending.index);
        Traced(pending, ERROR_SUCCESS, "(refused, sent again)");
        return;
      }
      result.error = ErrorFromBus(name, -sd_bus_message_get_errno(m));
      result.errorName = name;
    } else {
      result.reply.reset(sd_bus_message_ref(m));
    }
    Traced(pending, result.error, result.errorName);
    ++m_completed;
  }

  void Traced(const Pending& pending, DWORD error, std::string_view detail) const {
    if (pending.span) pending.span->End(pending.label, m_bus.computer(), error, detail);
  }

  Bus& m_bus;
  const MakeCall& m_make;
  std::chrono::milliseconds m_timeout;
  std::vector<BatchResult>& m_results;
  std::vector<Pending> m_pending;
  std::vector<std::size_t> m_resend;  // refused for the daemon's limit
  std::size_t m_next = 0;             // the first call never sent
  std::size_t m_sendings = 0;
  std::size_t m_answered = 0;  // answers so far, refusals too, in the order they came
  std::size_t m_inFlight = 0;
  std::size_t m_completed = 0;
  bool m_broken = false;
};

}  // namespace

void Batch(Bus& bus, std::size_t count, const MakeCall& make, std::chrono::milliseconds timeout,
           std::vector<BatchResult>& results) {
  Run(bus, count, make, timeout, results).Go();
}

}  // namespace tolvane::linux_be::systemd
