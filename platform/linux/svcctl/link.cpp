// SPDX-License-Identifier: GPL-3.0-or-later
// The kept connection of one Windows computer, on a thread of its own.

#include "platform/linux/svcctl/link.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/base/trace.h"
#include "platform/linux/svcctl/errors.h"
#include "platform/linux/svcctl/logon.h"
#include "platform/linux/svcctl/samba.h"

namespace tolvane::linux_be::svcctl {
namespace {

using Clock = std::chrono::steady_clock;

// The rights this program asks of a computer's service manager: enough to
// list and to open services. A user who may list but not control then still
// sees the list; each service is opened with the rights of what is asked of
// it, and the computer judges that request when it is made.
constexpr std::uint32_t kManagerRights = SC_RIGHT_MGR_CONNECT | SC_RIGHT_MGR_ENUMERATE_SERVICE;

}  // namespace

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    Secret old;
    old.m_text.swap(m_text);
    m_text = other.m_text;
  }
  return *this;
}

void Wipe(std::string& text) {
  // Through a volatile pointer, which the compiler may not drop.
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

Secret::~Secret() { Wipe(m_text); }

// ------------------------------------------------------------ the session

namespace {
std::atomic<std::uint64_t> g_calls{0};
std::atomic<std::uint64_t> g_rounds{0};
}  // namespace

CallCounts Counts() { return {g_calls.load(), g_rounds.load()}; }

DWORD Session::Call(std::uint32_t opnum, void* r) {
  std::vector<DWORD> errors;
  CallAll(opnum, {r}, errors);
  return errors.front();
}

void Session::CallAll(std::uint32_t opnum, const std::vector<void*>& requests,
                      std::vector<DWORD>& errors) {
  errors.assign(requests.size(), RPC_S_SERVER_UNAVAILABLE);
  if (!connected()) return;
  auto* mem = static_cast<TALLOC_CTX*>(m_scratch);
  g_calls += requests.size();
  ++g_rounds;
  std::vector<tevent_req*> pending;
  for (void* r : requests)
    pending.push_back(dcerpc_binding_handle_call_send(mem, m_ev, m_binding, nullptr,
                                                      &ndr_table_svcctl, opnum, mem, r));
  for (tevent_req* req : pending)
    while (req != nullptr && tevent_req_is_in_progress(req))
      if (tevent_loop_once(m_ev) != 0) break;
  bool broken = false;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] == nullptr || tevent_req_is_in_progress(pending[i])) {
      broken = true;
      m_timedOut = true;
      continue;
    }
    NTSTATUS status = dcerpc_binding_handle_call_recv(pending[i]);
    if (NT_STATUS_EQUAL(status, NT_STATUS_IO_TIMEOUT)) m_timedOut = true;
    errors[i] = ErrorOfCall(status);
    if (errors[i] == RPC_S_SERVER_UNAVAILABLE) broken = true;
  }
  for (tevent_req* req : pending) talloc_free(req);
  // A timed-out call leaves the pipe in no known state: made anew next time.
  if (broken || !dcerpc_binding_handle_is_connected(m_binding)) m_broken = true;
}

// ------------------------------------------------------------ the link's thread

namespace {

struct Waiter {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  DWORD error = ERROR_SUCCESS;
};

struct Task {
  std::function<DWORD(Session&)> job;
  std::shared_ptr<Waiter> waiter;
  bool again = true;  // may be run once more (it only asks)
};

}  // namespace

struct Link::State {
  std::string name;
  std::string address;
  Options options;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> tasks;
  // Handles to close, with the generation of their connection.
  std::vector<std::pair<policy_handle, std::uint64_t>> closes;
  bool stop = false;
  bool finished = false;
  bool connected = false;  // as last seen by the thread
  Clock::time_point lastUse = Clock::now();
  Session session;
};

namespace {

void Disconnect(Session& s) {
  s.m_broken = false;
  s.m_timedOut = false;
  if (s.m_mem != nullptr) talloc_free(s.m_mem);
  s.m_mem = nullptr;
  s.m_pipe = nullptr;
  s.m_binding = nullptr;
  s.m_manager = nullptr;
  s.m_scratch = nullptr;
}

}  // namespace

// The pipe and the computer's service manager, logged on with creds; the
// session holds them (and mem) on success, mem is freed otherwise. *why
// names the library's status of a failure.
static DWORD OpenPipe(Link::State& st, TALLOC_CTX* mem, cli_credentials* creds,
                      loadparm_context* lp, std::string* why) {
  Session& s = st.session;
  if (s.m_ev == nullptr) s.m_ev = tevent_context_init(nullptr);
  dcerpc_pipe* pipe = nullptr;
  const std::string binding = "ncacn_np:" + st.address;
  NTSTATUS status =
      dcerpc_pipe_connect(mem, &pipe, binding.c_str(), &ndr_table_svcctl, creds, s.m_ev, lp);
  if (!NT_STATUS_IS_OK(status)) {
    *why = nt_errstr(status);
    talloc_free(mem);
    return ErrorOfConnect(status);
  }
  s.m_mem = mem;
  s.m_pipe = pipe;
  s.m_binding = pipe->binding_handle;
  dcerpc_binding_handle_set_timeout(s.m_binding,
                                    static_cast<std::uint32_t>(st.options.callTimeout.count()));
  s.m_manager = talloc_zero(mem, policy_handle);
  s.m_scratch = talloc_new(mem);
  ++s.m_generation;

  svcctl_OpenSCManagerW open{};
  open.in.MachineName = st.address.c_str();
  open.in.DatabaseName = "ServicesActive";
  open.in.access_mask = kManagerRights;
  open.out.handle = s.m_manager;
  DWORD e = s.Call(NDR_SVCCTL_OPENSCMANAGERW, &open);
  if (e == ERROR_SUCCESS) e = W_ERROR_V(open.out.result);
  if (e != ERROR_SUCCESS) {
    *why = "(the service manager)";
    Disconnect(s);
  }
  return e;
}

// Connects on the link's thread: with the user's Kerberos ticket first, for
// a computer reached by name (a ticket names the computer by its host name);
// when that login is refused, or there is no ticket, with the login the
// credential source gives.
static DWORD Connect(Link::State& st) {
  Disconnect(st.session);
  loadparm_context* lp = ClientConfiguration(st.options.clientConfig);
  if (lp == nullptr) return RPC_S_SERVER_UNAVAILABLE;
  const Login login =
      st.options.credentials ? st.options.credentials(st.name, st.address) : Login{};
  const bool ticketFirst = st.options.useKerberosTicket && !IsAddress(st.address);
  DWORD e = RPC_S_SERVER_UNAVAILABLE;
  for (const Login* attempt : {static_cast<const Login*>(nullptr), &login}) {
    if (attempt == nullptr && !ticketFirst) continue;
    TALLOC_CTX* mem = talloc_new(nullptr);
    cli_credentials* creds = CredentialsOf(mem, lp, attempt);
    if (creds == nullptr) {
      talloc_free(mem);
      continue;
    }
    trace::Span span(trace::Backend::Svcctl);
    std::string why;
    e = OpenPipe(st, mem, creds, lp, &why);
    span.End("connect " + st.address, st.name, static_cast<long>(e),
             DescriptionOf(attempt) + (why.empty() ? "" : " " + why));
    // A computer that cannot be reached is not reached with another login.
    if (e == ERROR_SUCCESS || e == RPC_S_SERVER_UNAVAILABLE) break;
  }
  return e;
}

// Closes the handles given since the last job, in one round.
static void CloseHandles(Link::State& st, std::unique_lock<std::mutex>& lock) {
  auto closes = std::move(st.closes);
  st.closes.clear();
  lock.unlock();
  Session& s = st.session;
  if (s.connected()) {
    std::vector<policy_handle> handles;
    for (const auto& [handle, generation] : closes)
      if (generation == s.generation()) handles.push_back(handle);
    std::vector<svcctl_CloseServiceHandle> requests(handles.size());
    std::vector<void*> pointers;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      requests[i].in.handle = &handles[i];
      requests[i].out.handle = &handles[i];
      pointers.push_back(&requests[i]);
    }
    if (!pointers.empty()) {
      s.m_scratch = talloc_new(s.m_mem);
      std::vector<DWORD> errors;
      s.CallAll(NDR_SVCCTL_CLOSESERVICEHANDLE, pointers, errors);
      talloc_free(s.m_scratch);
      s.m_scratch = nullptr;
      if (s.m_broken) Disconnect(s);
    }
  }
  lock.lock();
  st.connected = s.connected();
}

static void Work(std::shared_ptr<Link::State> st) {
  std::unique_lock lock(st->mutex);
  for (;;) {
    if (!st->closes.empty()) {
      CloseHandles(*st, lock);
      continue;
    }
    if (st->tasks.empty()) {
      if (st->stop) break;
      const auto idleSince = st->lastUse;
      if (st->session.connected()) {
        st->wake.wait_until(lock, idleSince + st->options.idleTimeout);
        if (st->tasks.empty() && !st->stop && st->lastUse == idleSince &&
            Clock::now() >= idleSince + st->options.idleTimeout) {
          Disconnect(st->session);
          st->connected = false;
        }
      } else {
        st->wake.wait(lock);
      }
      continue;
    }
    Task task = std::move(st->tasks.front());
    st->tasks.pop_front();
    // The task goes with the lock released: what it holds may post to this
    // link when it is destroyed.
    lock.unlock();
    bool abandoned = false;
    {
      std::lock_guard w(task.waiter->mutex);
      abandoned = task.waiter->abandoned;
    }
    Session& s = st->session;
    DWORD e = ERROR_SUCCESS;
    // A question asked over a connection that the computer closed meanwhile
    // (one it did not just make) is asked once more over a new one; a
    // command is not, since it may have been carried out.
    for (int attempt = 0; attempt < 2 && !abandoned; ++attempt) {
      const bool kept = s.connected();
      e = kept ? ERROR_SUCCESS : Connect(*st);
      if (e != ERROR_SUCCESS) break;
      s.m_scratch = talloc_new(s.m_mem);
      e = task.job(s);
      talloc_free(s.m_scratch);
      s.m_scratch = nullptr;
      const bool closedByComputer = s.m_broken && !s.m_timedOut;
      if (s.m_broken) Disconnect(s);
      if (!(kept && closedByComputer && task.again)) break;
    }
    task.job = nullptr;
    if (abandoned) {
      lock.lock();
      continue;
    }
    lock.lock();
    st->connected = s.connected();
    st->lastUse = Clock::now();
    {
      std::lock_guard w(task.waiter->mutex);
      task.waiter->error = e;
      task.waiter->finished = true;
      task.waiter->done.notify_all();
    }
  }
  Disconnect(st->session);
  if (st->session.m_ev != nullptr) talloc_free(st->session.m_ev);
  st->session.m_ev = nullptr;
  st->finished = true;
  st->wake.notify_all();
}

Link::Link(std::string name, std::string address, Options options)
    : m_name(std::move(name)), m_address(std::move(address)), m_state(std::make_shared<State>()) {
  m_state->name = m_name;
  m_state->address = m_address;
  m_state->options = std::move(options);
  std::thread(Work, m_state).detach();
}

Link::~Link() {
  std::unique_lock lock(m_state->mutex);
  m_state->stop = true;
  m_state->wake.notify_all();
  // A thread still inside a connect to a frozen computer finishes on its
  // own, holding its state; the rest end here.
  m_state->wake.wait_for(lock, std::chrono::seconds(2), [this] { return m_state->finished; });
}

DWORD Link::Run(const std::function<DWORD(Session&)>& job, std::chrono::milliseconds budget,
                bool* finished, bool command) {
  auto waiter = std::make_shared<Waiter>();
  Clock::time_point deadline;
  {
    std::lock_guard lock(m_state->mutex);
    const bool connected = m_state->connected;
    deadline = Clock::now() + budget +
               (connected ? std::chrono::milliseconds(0) : m_state->options.connectTimeout);
    m_state->tasks.push_back(Task{job, waiter, !command});
  }
  m_state->wake.notify_all();
  std::unique_lock w(waiter->mutex);
  if (!waiter->done.wait_until(w, deadline, [&] { return waiter->finished; })) {
    waiter->abandoned = true;
    return RPC_S_SERVER_UNAVAILABLE;
  }
  if (finished != nullptr) *finished = true;
  return waiter->error;
}

void Link::Close(const policy_handle& handle, std::uint64_t generation) {
  {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->connected) return;
    m_state->closes.push_back({handle, generation});
  }
  m_state->wake.notify_all();
}

}  // namespace tolvane::linux_be::svcctl
