// SPDX-License-Identifier: GPL-3.0-or-later
// The trace channel for administrators. The platform setting TOLVANE_TRACE
// names back ends ("systemd,ssh,avahi,kmod,xdg,svcctl", or "all"); each call to one
// of those is written to standard error as one line, with the computer it
// went to, how long it took and its error, so that a refused ssh or a polkit
// refusal can be seen. Every event goes through Call.
//
// A call that failed to reach or control a computer is a failure: whatever
// the setting, it is written to standard error and handed to the failure
// sink (the user's journal, where the Linux back ends put it), so that the
// console can stay silent and the reason can still be found. The same
// failure, the same reason on the same computer, is written once a round; a
// round begins with each refresh and each request of the program.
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
// errno for kmod, a shell code for xdg) with a word about it; for a failure
// the word is the reason.
void Call(Backend backend, std::string_view call, std::string_view computer,
          std::chrono::nanoseconds time, long error, std::string_view detail = {},
          bool failure = false);

// Times one call from its making; End traces it when its back end is traced,
// Fail reports it as a failure.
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
  void Fail(std::string_view call, std::string_view computer, long error,
            std::string_view reason) const {
    Call(m_backend, call, computer,
         m_on ? std::chrono::steady_clock::now() - m_start : std::chrono::nanoseconds(0), error,
         reason, /*failure=*/true);
  }

 private:
  Backend m_backend;
  bool m_on;
  std::chrono::steady_clock::time_point m_start;
};

// A failure as the sink gets it: the computer as the tree names it (this
// one's host name for this one), and every text one line of printable
// characters.
struct Failure {
  std::string_view backend;
  std::string_view computer;
  std::string_view call;
  long error;
  std::string_view reason;
  std::string_view message;  // "computer: call: reason"
};
using FailureSink = void (*)(const Failure&);

// Where failures go besides standard error; nullptr: nowhere else.
void SetFailureSink(FailureSink sink);

// Begins a round: a failure written before may be written again.
void NewRound();

// Reads the setting from text instead of the process's environment: for
// tests, which trace what they look at.
void Configure(std::string_view setting);

}  // namespace tolvane::trace
