// The trace channel for administrators. The platform setting TOLVANE_TRACE
// names back ends ("systemd,ssh,avahi,kmod,xdg,svcctl", or "all"); each call to one
// of those is written to standard error as one line, with the computer it
// went to, how long it took and its error, so that a refused ssh or a polkit
// refusal can be seen. Every event goes through Call, the one place a sink
// is added.
#pragma once

#include <chrono>
#include <string_view>

namespace tolvane::trace {

enum class Backend { Systemd, Ssh, Avahi, Kmod, Xdg, Svcctl };

// Whether calls to the back end are traced. The setting is read once, at
// the first question.
bool Enabled(Backend backend);

// One call to a back end: what was called, the computer (empty: this one),
// how long it took, and its error in the back end's own numbering (0: none;
// a platform error code for systemd and svcctl, an exit status for ssh, an
// errno for kmod, a shell code for xdg) with a word about it.
void Call(Backend backend, std::string_view call, std::string_view computer,
          std::chrono::nanoseconds time, long error, std::string_view detail = {});

// Times one call from its making; End traces it when its back end is traced.
class Span {
 public:
  explicit Span(Backend backend)
      : m_backend(backend),
        m_on(Enabled(backend)),
        m_start(m_on ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{}) {
  }
  bool on() const { return m_on; }
  void End(std::string_view call, std::string_view computer, long error,
           std::string_view detail = {}) const {
    if (m_on)
      Call(m_backend, call, computer, std::chrono::steady_clock::now() - m_start, error, detail);
  }

 private:
  Backend m_backend;
  bool m_on;
  std::chrono::steady_clock::time_point m_start;
};

// Reads the setting from text instead of the process's environment: for
// tests, which trace what they look at.
void Configure(std::string_view setting);

}  // namespace tolvane::trace
