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
  std::size_t sending = 0;  // the number of its sending, resendings counted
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
    std::size_t& window = m_bus.window();
    while (m_completed < n && !m_broken) {
      if (MeasureComplete(window, m_measure, m_inFlight)) {
        window = NextWindow(window, m_measure);
        m_measureFrom = m_sendings;
        m_measure = {};
      }
      while (m_inFlight < window && !m_broken && (!m_resend.empty() || m_next < n)) {
        if (m_resend.empty()) {
          Send(m_next++);
        } else {
          Send(m_resend.back());
          m_resend.pop_back();
        }
      }
      if (m_inFlight >= window && (!m_resend.empty() || m_next < n)) m_measure.held = true;
      if (m_completed >= n || m_broken) break;
      int r = sd_bus_process(m_bus.Get(), nullptr);
      if (r < 0) {
        m_broken = true;
      } else if (r == 0 && m_completed < n) {
        // Until the next message or the nearest of the calls' timeouts.
        r = sd_bus_wait(m_bus.Get(), UINT64_MAX);
        if (r < 0 && r != -EINTR) m_broken = true;
      }
    }
    // A window's worth of refusals that ended with the batch still counts.
    if (m_measure.refused > 0) window = NextWindow(window, m_measure);
    // Calls cut off by a connection that went away are answered "no reply";
    // the computer is what became unreachable.
    const bool closed = sd_bus_is_open(m_bus.Get()) <= 0;
    for (auto& result : m_results)
      if (!result.reply && (result.error == ERROR_SUCCESS || closed))
        result.error = RPC_S_SERVER_UNAVAILABLE;
  }

 private:
  void Send(std::size_t i) {
    m_pending[i].index = i;
    m_pending[i].sending = m_sendings++;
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
    const bool measured = pending.sending >= m_measureFrom;
    if (sd_bus_message_is_method_error(m, nullptr)) {
      const sd_bus_error* e = sd_bus_message_get_error(m);
      std::string_view name = e != nullptr && e->name != nullptr ? e->name : "";
      if (name == kLimitsExceeded) {
        if (measured) ++m_measure.refused;
        // With nothing of ours in flight the daemon takes none at all.
        if (m_inFlight > 0) {
          m_resend.push_back(pending.index);
          Traced(pending, ErrorFromBus(kLimitsExceeded, -ENOBUFS), "(sent again)");
          return;
        }
        result.error = ErrorFromBus(kLimitsExceeded, -ENOBUFS);
        result.errorName = kLimitsExceeded;
        Traced(pending, result.error, kLimitsExceeded);
        ++m_completed;
        return;
      }
      result.error = ErrorFromBus(name, -sd_bus_message_get_errno(m));
      result.errorName = name;
    } else {
      result.reply.reset(sd_bus_message_ref(m));
    }
    Traced(pending, result.error, result.errorName);
    if (measured) ++m_measure.answered;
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
  std::size_t m_inFlight = 0;
  std::size_t m_completed = 0;
  bool m_broken = false;
  std::size_t m_measureFrom = 0;  // the first sending the measure counts
  WindowMeasure m_measure;
};

}  // namespace

void Batch(Bus& bus, std::size_t count, const MakeCall& make, std::chrono::milliseconds timeout,
           std::vector<BatchResult>& results) {
  Run(bus, count, make, timeout, results).Go();
  // A computer that went away or stopped answering fails its calls alike:
  // one failure tells of the batch.
  for (const BatchResult& result : results) {
    if (!IsFailureToReach(result.error)) continue;
    std::string why = result.errorName;
    if (result.error == ERROR_SERVICE_REQUEST_TIMEOUT)
      why = "no answer in " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
            " s";
    else if (why.empty())
      why = "the connection was lost";
    trace::Span(trace::Backend::Systemd)
        .Fail("a batch of " + std::to_string(count) + " calls", bus.computer(), result.error, why);
    break;
  }
}

}  // namespace tolvane::linux_be::systemd
