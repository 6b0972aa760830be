// SPDX-License-Identifier: GPL-3.0-or-later
// The kept connection of one computer and the thread it lives on. Samba's
// client state (its event context, memory, the pipe and the opened service
// manager) is touched only on that thread; callers hand it jobs and wait
// for them within a bound, and a job whose caller gave up finishes on its own
// without touching anything of the caller's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/svcctl/svcctl_services.h"

struct dcerpc_pipe;
struct dcerpc_binding_handle;
struct tevent_context;
struct policy_handle;

namespace tolvane::linux_be::svcctl {

// The connection as a job sees it, on the link's thread.
class Session {
 public:
  // One call of the protocol, r its request structure. A failure of the
  // transport (the computer went away, the call timed out) is
  // RPC_S_SERVER_UNAVAILABLE and marks the connection broken: later calls
  // fail at once, and the link closes it when the job ends (what earlier
  // calls returned stays readable until then). Otherwise ERROR_SUCCESS, and
  // the call's own result is in r.
  DWORD Call(std::uint32_t opnum, void* r);
  // Many calls of one kind sent together and answered in any order; the
  // transport's verdict on each in errors.
  void CallAll(std::uint32_t opnum, const std::vector<void*>& requests, std::vector<DWORD>& errors);

  // The computer's service manager, opened when the connection was made.
  policy_handle& manager() { return *m_manager; }
  // Changes whenever the connection is made anew: handles of another
  // generation are gone with their connection.
  std::uint64_t generation() const { return m_generation; }
  bool connected() const { return m_pipe != nullptr && !m_broken; }
  // Memory for one job's requests, freed when the job ends.
  void* scratch() const { return m_scratch; }

  // The link's own, set by its thread alone.
  void* m_mem = nullptr;  // the connection's talloc context
  void* m_scratch = nullptr;
  tevent_context* m_ev = nullptr;
  dcerpc_pipe* m_pipe = nullptr;
  dcerpc_binding_handle* m_binding = nullptr;
  policy_handle* m_manager = nullptr;
  std::uint64_t m_generation = 0;
  bool m_broken = false;
  bool m_timedOut = false;  // the computer did not answer in time
};

class Link {
 public:
  Link(std::string name, std::string address, Options options);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Runs job on the link's thread once it is connected (connecting first
  // when it is not) and waits for it: at most the connect's bound plus
  // budget. A connect that fails, or a wait that runs out, is the answer
  // (RPC_S_SERVER_UNAVAILABLE for a computer that cannot be reached in
  // time); the job then does not run, or runs on its own.
  // The job may run after the caller gave up, so it writes only to what it
  // owns (see RunFor). *finished tells whether it ran to its end. A job that
  // only asks is run once more over a new connection when the computer had
  // closed the kept one; a command (a start, a control) is not.
  DWORD Run(const std::function<DWORD(Session&)>& job, std::chrono::milliseconds budget,
            bool* finished = nullptr, bool command = false);
  // Closes a handle of the computer's later, when the connection of its
  // generation still stands, without waiting; the handles given meanwhile
  // are closed together, in one round, before the next job.
  void Close(const policy_handle& handle, std::uint64_t generation);

  const std::string& name() const { return m_name; }
  const std::string& address() const { return m_address; }

  // What the link's thread keeps; it outlives the link while a connect to
  // a frozen computer is still under way.
  struct State;

 private:
  std::string m_name;
  std::string m_address;
  std::shared_ptr<State> m_state;
};

// The calls made and the rounds they were sent in (a round: one call, or
// many sent together), since the process started; for the benchmark.
struct CallCounts {
  std::uint64_t calls = 0;
  std::uint64_t rounds = 0;
};
CallCounts Counts();

// Runs job with a result of its own, copied to out once the job has run to
// its end (also when it failed: a refused control still tells the state).
template <typename R>
DWORD RunFor(Link& link, std::chrono::milliseconds budget,
             const std::function<DWORD(Session&, R&)>& job, R& out, bool command = false) {
  auto box = std::make_shared<R>();
  bool finished = false;
  DWORD e = link.Run(
      [box, job](Session& s) {
        *box = R{};
        return job(s, *box);
      },
      budget, &finished, command);
  if (finished) out = std::move(*box);
  return e;
}

}  // namespace tolvane::linux_be::svcctl
