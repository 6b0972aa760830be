// SPDX-License-Identifier: GPL-3.0-or-later
// The service manager of a Windows computer over its kept connection. A
// manager's first enumeration takes a snapshot of the computer's services
// and drivers; the configurations of what was last listed are read together,
// in pipelined rounds, when the first of them is asked for. Status, start
// and controls always ask the computer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/linux/svcctl/abi.h"
#include "platform/linux/svcctl/link.h"
#include "platform/linux/svcctl/samba.h"
#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::svcctl {
namespace {

namespace codes = tolvane::codes;
using std::chrono::milliseconds;

constexpr DWORD kAllTypes = 0x3B;
// The protocol's largest enumeration buffer, and the one asked first.
constexpr std::uint32_t kEnumMaxBuffer = 0x40000;
constexpr std::uint32_t kEnumFirstBuffer = 0x10000;
// The protocol's largest configuration.
constexpr std::uint32_t kConfigBuffer = 8192;
constexpr DWORD kInvalidData = 13;  // ERROR_INVALID_DATA
// What a listed service's handle is opened with: its configuration for the
// list and Service Info, its status for the commands.
constexpr std::uint32_t kQueryRights = SC_RIGHT_SVC_QUERY_CONFIG | SC_RIGHT_SVC_QUERY_STATUS;

// A number the computer sent in a field the library types as an enumeration:
// read as the number it is, whatever the computer put there.
template <typename Enum>
DWORD NumberOf(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(std::uint32_t));
  std::uint32_t number = 0;
  std::memcpy(&number, &field, sizeof number);
  return number;
}

backend::ServiceStatus StatusOf(const SERVICE_STATUS& s) {
  backend::ServiceStatus status;
  status.serviceType = s.type;
  status.currentState = NumberOf(s.state);
  status.controlsAccepted = s.controls_accepted;
  status.win32ExitCode = W_ERROR_V(s.win32_exit_code);
  status.serviceSpecificExitCode = s.service_exit_code;
  status.checkPoint = s.check_point;
  status.waitHint = s.wait_hint;
  return status;
}

// The dependency names of a configuration. The protocol's list separates
// names by zeros (which the library's string keeps inside its buffer) or by
// '/', which no service or group name holds; the walk stays inside the
// buffer the library made.
std::vector<std::string> DependenciesOf(const char* list) {
  std::vector<std::string> names;
  if (list == nullptr) return names;
  const std::size_t size = talloc_get_size(list);
  std::string name;
  for (std::size_t i = 0; i <= size; ++i) {
    const char c = i < size ? list[i] : '\0';
    if (c != '\0' && c != '/') {
      name += c;
      continue;
    }
    if (name.empty() && c == '\0') break;  // the empty name that ends the list
    if (!name.empty()) names.push_back(name);
    name.clear();
  }
  return names;
}

backend::ServiceConfig ConfigOf(const QUERY_SERVICE_CONFIG& c) {
  backend::ServiceConfig config;
  config.serviceType = c.service_type;
  config.startType = NumberOf(c.start_type);
  config.errorControl = NumberOf(c.error_control);
  config.binaryPathName = c.executablepath != nullptr ? c.executablepath : "";
  config.loadOrderGroup = c.loadordergroup != nullptr ? c.loadordergroup : "";
  config.tagId = c.tag_id;
  config.dependencies = DependenciesOf(c.dependencies);
  if (c.startname != nullptr) config.serviceStartName = c.startname;
  config.displayName = c.displayname != nullptr ? c.displayname : "";
  return config;
}

// ------------------------------------------------------------ calls

DWORD Enumerate(Session& s, std::vector<backend::ServiceEntry>& entries) {
  entries.clear();
  auto* mem = static_cast<TALLOC_CTX*>(s.scratch());
  std::uint32_t offered = kEnumFirstBuffer;
  std::uint32_t resume = 0;
  // Each round either delivers entries or names a larger buffer; a computer
  // that does neither ends the walk.
  for (int round = 0; round < 64 && s.connected(); ++round) {
    svcctl_EnumServicesStatusW r{};
    std::uint32_t needed = 0, returned = 0;
    const std::uint32_t resumedAt = resume;
    auto* buffer = talloc_zero_array(mem, std::uint8_t, offered);
    r.in.handle = &s.manager();
    r.in.type = kAllTypes;
    r.in.state = SERVICE_STATE_ALL;
    r.in.offered = offered;
    r.in.resume_handle = &resume;
    r.out.service = buffer;
    r.out.needed = &needed;
    r.out.services_returned = &returned;
    r.out.resume_handle = &resume;
    DWORD e = s.Call(NDR_SVCCTL_ENUMSERVICESSTATUSW, &r);
    if (e != ERROR_SUCCESS) return e;
    e = W_ERROR_V(r.out.result);
    if (e != ERROR_SUCCESS && e != ERROR_MORE_DATA) return e;
    // The records and their strings, decoded by the library's own code.
    DATA_BLOB blob = data_blob_const(buffer, offered);
    ndr_pull* pull = ndr_pull_init_blob(&blob, mem);
    if (pull == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::vector<ENUM_SERVICE_STATUSW> records(returned);
    for (auto& record : records)
      if (ndr_pull_ENUM_SERVICE_STATUSW(pull, NDR_SCALARS, &record) != NDR_ERR_SUCCESS)
        return kInvalidData;
    for (auto& record : records)
      if (ndr_pull_ENUM_SERVICE_STATUSW(pull, NDR_BUFFERS, &record) != NDR_ERR_SUCCESS)
        return kInvalidData;
    for (const auto& record : records) {
      backend::ServiceEntry entry;
      entry.name = record.service_name != nullptr ? record.service_name : "";
      entry.displayName = record.display_name != nullptr ? record.display_name : "";
      entry.status = StatusOf(record.status);
      entries.push_back(std::move(entry));
    }
    if (e == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (returned > 0 && resume != resumedAt) continue;  // the rest from where it stopped
    // Nothing delivered, or a computer that starts afresh each time: all in
    // one larger buffer.
    if (offered == kEnumMaxBuffer) return ERROR_MORE_DATA;
    offered = std::min(std::max(needed, offered * 2), kEnumMaxBuffer);
    entries.clear();
    resume = 0;
  }
  return s.connected() ? ERROR_MORE_DATA : RPC_S_SERVER_UNAVAILABLE;
}

// A service's handle on the computer, opened with the rights of what was last
// asked of it; touched only on the link's thread.
struct RemoteHandle {
  policy_handle handle{};
  std::uint64_t generation = 0;
  std::uint32_t rights = 0;
  bool open = false;
};

void CloseHandle(Session& s, RemoteHandle& h) {
  if (h.open && h.generation == s.generation()) {
    svcctl_CloseServiceHandle close{};
    close.in.handle = &h.handle;
    close.out.handle = &h.handle;
    s.Call(NDR_SVCCTL_CLOSESERVICEHANDLE, &close);
  }
  h.open = false;
}

// A handle whose last owner has it closed on the computer before the next
// request there; nobody waits for that.
std::shared_ptr<RemoteHandle> NewHandle(const std::shared_ptr<Link>& link) {
  return std::shared_ptr<RemoteHandle>(new RemoteHandle, [link](RemoteHandle* h) {
    std::unique_ptr<RemoteHandle> owned(h);
    if (!h->open) return;
    link->Close(h->handle, h->generation);
  });
}

struct ConfigAnswer {
  DWORD error = RPC_S_SERVER_UNAVAILABLE;
  backend::ServiceConfig config;
};

// The configurations of many services in two pipelined rounds: open them
// all, query them all. The handles stay open for the services' status and
// commands, and are closed when their services go.
DWORD ReadConfigs(Session& s, const std::vector<std::string>& names,
                  const std::vector<std::shared_ptr<RemoteHandle>>& kept,
                  std::vector<ConfigAnswer>& answers) {
  answers.assign(names.size(), {});
  if (!s.connected()) return RPC_S_SERVER_UNAVAILABLE;
  const std::size_t n = names.size();
  std::vector<svcctl_OpenServiceW> opens(n);
  std::vector<policy_handle> handles(n);
  std::vector<void*> requests;
  for (std::size_t i = 0; i < n; ++i) {
    opens[i].in.scmanager_handle = &s.manager();
    opens[i].in.ServiceName = names[i].c_str();
    opens[i].in.access_mask = kQueryRights;
    opens[i].out.handle = &handles[i];
    requests.push_back(&opens[i]);
  }
  std::vector<DWORD> errors;
  s.CallAll(NDR_SVCCTL_OPENSERVICEW, requests, errors);
  std::vector<std::size_t> opened;
  for (std::size_t i = 0; i < n; ++i) {
    answers[i].error = errors[i] != ERROR_SUCCESS ? errors[i] : W_ERROR_V(opens[i].out.result);
    if (answers[i].error != ERROR_SUCCESS) continue;
    opened.push_back(i);
    RemoteHandle& h = *kept[i];
    CloseHandle(s, h);
    h.handle = handles[i];
    h.generation = s.generation();
    h.rights = kQueryRights;
    h.open = true;
  }
  if (!s.connected()) return RPC_S_SERVER_UNAVAILABLE;

  std::vector<svcctl_QueryServiceConfigW> queries(opened.size());
  std::vector<QUERY_SERVICE_CONFIG> configs(opened.size());
  std::vector<std::uint32_t> needed(opened.size());
  requests.clear();
  for (std::size_t k = 0; k < opened.size(); ++k) {
    queries[k].in.handle = &handles[opened[k]];
    queries[k].in.offered = kConfigBuffer;
    queries[k].out.query = &configs[k];
    queries[k].out.needed = &needed[k];
    requests.push_back(&queries[k]);
  }
  s.CallAll(NDR_SVCCTL_QUERYSERVICECONFIGW, requests, errors);
  for (std::size_t k = 0; k < opened.size(); ++k) {
    ConfigAnswer& a = answers[opened[k]];
    a.error = errors[k] != ERROR_SUCCESS ? errors[k] : W_ERROR_V(queries[k].out.result);
    if (a.error == ERROR_SUCCESS) a.config = ConfigOf(configs[k]);
  }
  if (!s.connected()) return RPC_S_SERVER_UNAVAILABLE;

  return ERROR_SUCCESS;
}

// ------------------------------------------------------------ a service

// The handle of name with at least rights, opened anew when the one kept
// lacks them or belongs to a connection that has gone.
DWORD HandleWith(Session& s, const std::string& name, std::uint32_t rights, RemoteHandle& h) {
  if (h.open && h.generation == s.generation() && (h.rights & rights) == rights)
    return ERROR_SUCCESS;
  CloseHandle(s, h);
  if (!s.connected()) return RPC_S_SERVER_UNAVAILABLE;
  // A command's handle also reads the status, which the console asks next.
  if (rights != SC_RIGHT_SVC_QUERY_CONFIG) rights |= SC_RIGHT_SVC_QUERY_STATUS;
  svcctl_OpenServiceW open{};
  open.in.scmanager_handle = &s.manager();
  open.in.ServiceName = name.c_str();
  open.in.access_mask = rights;
  open.out.handle = &h.handle;
  DWORD e = s.Call(NDR_SVCCTL_OPENSERVICEW, &open);
  if (e == ERROR_SUCCESS) e = W_ERROR_V(open.out.result);
  if (e != ERROR_SUCCESS) return e;
  h.open = true;
  h.generation = s.generation();
  h.rights = rights;
  return ERROR_SUCCESS;
}

std::uint32_t RightsOf(DWORD control) {
  switch (control) {
    case codes::kControlStop:
      return SC_RIGHT_SVC_STOP;
    case codes::kControlPause:
    case codes::kControlContinue:
      return SC_RIGHT_SVC_PAUSE_CONTINUE;
    case codes::kControlInterrogate:
      return SC_RIGHT_SVC_INTERROGATE;
    default:
      return 0;
  }
}

struct Row {
  backend::ServiceEntry entry;
  std::optional<ConfigAnswer> config;
  std::shared_ptr<RemoteHandle> handle;  // shared with the service opened for it
};

// What a manager's first enumeration found, shared with the services it
// opened; they answer their configuration from it while the manager is open.
struct Snapshot {
  std::vector<Row> rows;
  DWORD listedTypes = kAllTypes;  // the type mask of the last enumeration
  bool configsRead = false;
  bool open = true;
};

struct Budgets {
  milliseconds call;
  milliseconds rounds(int n) const { return call * n; }
};

class RemoteService : public backend::Service {
 public:
  RemoteService(std::shared_ptr<Link> link, Budgets budgets, std::string name,
                std::shared_ptr<Snapshot> snapshot, std::size_t row,
                std::shared_ptr<RemoteHandle> handle)
      : m_link(std::move(link)),
        m_budgets(budgets),
        m_name(std::move(name)),
        m_snapshot(std::move(snapshot)),
        m_row(row),
        m_handle(handle ? std::move(handle) : NewHandle(m_link)) {}

  DWORD QueryStatus(backend::ServiceStatus& status) override {
    return Ask(
        "QueryServiceStatus", SC_RIGHT_SVC_QUERY_STATUS,
        [](Session& s, RemoteHandle& h, Answer& a) {
          svcctl_QueryServiceStatus r{};
          SERVICE_STATUS out{};
          r.in.handle = &h.handle;
          r.out.service_status = &out;
          DWORD e = s.Call(NDR_SVCCTL_QUERYSERVICESTATUS, &r);
          if (e != ERROR_SUCCESS) return e;
          a.status = StatusOf(out);
          return static_cast<DWORD>(W_ERROR_V(r.out.result));
        },
        &status);
  }

  DWORD QueryConfig(backend::ServiceConfig& config) override {
    if (const ConfigAnswer* known = FromSnapshot()) {
      if (known->error == ERROR_SUCCESS) config = known->config;
      return known->error;
    }
    Answer answer;
    DWORD e = Ask(
        "QueryServiceConfigW", SC_RIGHT_SVC_QUERY_CONFIG,
        [](Session& s, RemoteHandle& h, Answer& a) {
          svcctl_QueryServiceConfigW r{};
          QUERY_SERVICE_CONFIG out{};
          std::uint32_t needed = 0;
          r.in.handle = &h.handle;
          r.in.offered = kConfigBuffer;
          r.out.query = &out;
          r.out.needed = &needed;
          DWORD e = s.Call(NDR_SVCCTL_QUERYSERVICECONFIGW, &r);
          if (e != ERROR_SUCCESS) return e;
          e = W_ERROR_V(r.out.result);
          if (e == ERROR_SUCCESS) a.config = ConfigOf(out);
          return e;
        },
        nullptr, &answer);
    if (e == ERROR_SUCCESS) config = answer.config;
    return e;
  }

  DWORD Start() override {
    return Ask("StartServiceW", SC_RIGHT_SVC_START, [](Session& s, RemoteHandle& h, Answer&) {
      svcctl_StartServiceW r{};
      r.in.handle = &h.handle;
      r.in.NumArgs = 0;
      r.in.Arguments = nullptr;
      DWORD e = s.Call(NDR_SVCCTL_STARTSERVICEW, &r);
      return e != ERROR_SUCCESS ? e : static_cast<DWORD>(W_ERROR_V(r.out.result));
    });
  }

  DWORD Control(DWORD control, backend::ServiceStatus& status) override {
    const std::uint32_t rights = RightsOf(control);
    if (rights == 0) return ERROR_INVALID_SERVICE_CONTROL;
    return Ask(
        "ControlService " + std::to_string(control), rights,
        [control](Session& s, RemoteHandle& h, Answer& a) {
          svcctl_ControlService r{};
          SERVICE_STATUS out{};
          r.in.handle = &h.handle;
          r.in.control = static_cast<SERVICE_CONTROL>(control);
          r.out.service_status = &out;
          DWORD e = s.Call(NDR_SVCCTL_CONTROLSERVICE, &r);
          if (e != ERROR_SUCCESS) return e;
          a.status = StatusOf(out);
          return static_cast<DWORD>(W_ERROR_V(r.out.result));
        },
        &status);
  }

 private:
  struct Answer {
    backend::ServiceStatus status;
    backend::ServiceConfig config;
  };
  using Job = std::function<DWORD(Session&, RemoteHandle&, Answer&)>;

  // Runs job with this service's handle opened with rights; the status it
  // reports goes to *status also when the computer refused the request.
  DWORD Ask(const std::string& call, std::uint32_t rights, Job job,
            backend::ServiceStatus* status = nullptr, Answer* answer = nullptr) {
    trace::Span span(trace::Backend::Svcctl);
    const bool command = rights != SC_RIGHT_SVC_QUERY_STATUS && rights != SC_RIGHT_SVC_QUERY_CONFIG;
    Answer local;
    const std::string name = m_name;
    const std::function<DWORD(Session&, Answer&)> run = [handle = m_handle, name, rights, job](
                                                            Session& s, Answer& a) {
      DWORD e = HandleWith(s, name, rights, *handle);
      return e != ERROR_SUCCESS ? e : job(s, *handle, a);
    };
    DWORD e = RunFor(*m_link, m_budgets.rounds(2), run, local, command);
    span.End(call + " " + name, m_link->name(), static_cast<long>(e));
    if (status != nullptr) *status = local.status;
    if (answer != nullptr) *answer = std::move(local);
    return e;
  }

  const ConfigAnswer* FromSnapshot() {
    if (!m_snapshot || !m_snapshot->open || m_row >= m_snapshot->rows.size()) return nullptr;
    if (!m_snapshot->configsRead) ReadListedConfigs();
    const Row& row = m_snapshot->rows[m_row];
    return row.config ? &*row.config : nullptr;
  }

  // The configurations of every service the manager listed last, at once.
  void ReadListedConfigs() {
    Snapshot& snap = *m_snapshot;
    snap.configsRead = true;
    std::vector<std::size_t> listed;
    std::vector<std::string> names;
    std::vector<std::shared_ptr<RemoteHandle>> handles;
    for (std::size_t i = 0; i < snap.rows.size(); ++i) {
      if ((snap.rows[i].entry.status.serviceType & snap.listedTypes) == 0 && i != m_row) continue;
      listed.push_back(i);
      names.push_back(snap.rows[i].entry.name);
      handles.push_back(snap.rows[i].handle);
    }
    std::vector<ConfigAnswer> answers;
    const std::function<DWORD(Session&, std::vector<ConfigAnswer>&)> read =
        [names, handles](Session& s, std::vector<ConfigAnswer>& out) {
          return ReadConfigs(s, names, handles, out);
        };
    trace::Span span(trace::Backend::Svcctl);
    const DWORD e = RunFor(*m_link, m_budgets.rounds(2), read, answers);
    span.End("QueryServiceConfigW of " + std::to_string(names.size()) + " services", m_link->name(),
             static_cast<long>(e));
    if (e != ERROR_SUCCESS) return;
    for (std::size_t k = 0; k < listed.size() && k < answers.size(); ++k)
      snap.rows[listed[k]].config = answers[k];
  }

  std::shared_ptr<Link> m_link;
  Budgets m_budgets;
  std::string m_name;
  std::shared_ptr<Snapshot> m_snapshot;
  std::size_t m_row;
  std::shared_ptr<RemoteHandle> m_handle;
};

// ------------------------------------------------------------ the manager

class RemoteManager : public backend::ServiceManager {
 public:
  RemoteManager(std::shared_ptr<Link> link, Budgets budgets)
      : m_link(std::move(link)), m_budgets(budgets) {}
  ~RemoteManager() override {
    if (m_snapshot) m_snapshot->open = false;
  }

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    entries.clear();
    if (!m_snapshot) {
      std::vector<backend::ServiceEntry> all;
      const std::function<DWORD(Session&, std::vector<backend::ServiceEntry>&)> list =
          [](Session& s, std::vector<backend::ServiceEntry>& out) {
            return svcctl::Enumerate(s, out);
          };
      trace::Span span(trace::Backend::Svcctl);
      DWORD e = RunFor(*m_link, m_budgets.rounds(2), list, all);
      span.End("EnumServicesStatusW", m_link->name(), static_cast<long>(e),
               "(" + std::to_string(all.size()) + " listed)");
      if (e != ERROR_SUCCESS) return e;
      m_snapshot = std::make_shared<Snapshot>();
      for (auto& entry : all)
        m_snapshot->rows.push_back(Row{std::move(entry), std::nullopt, NewHandle(m_link)});
    }
    m_snapshot->listedTypes = typeMask;
    // Some computers (Samba's server) list everything whatever was asked.
    for (const Row& row : m_snapshot->rows) {
      const auto& status = row.entry.status;
      if ((status.serviceType & typeMask) != 0 &&
          codes::StateMatches(status.currentState, stateMask))
        entries.push_back(row.entry);
    }
    return ERROR_SUCCESS;
  }

  DWORD OpenService(const std::string& name, DWORD /*access*/,
                    std::unique_ptr<backend::Service>& service) override {
    // Opened on the computer when first used, with the rights of that use:
    // listing needs none of the rights asked here.
    service.reset();
    if (m_snapshot) {
      for (std::size_t i = 0; i < m_snapshot->rows.size(); ++i) {
        if (!text::EqualsIgnoringCase(m_snapshot->rows[i].entry.name, name)) continue;
        service = std::make_unique<RemoteService>(m_link, m_budgets, m_snapshot->rows[i].entry.name,
                                                  m_snapshot, i, m_snapshot->rows[i].handle);
        return ERROR_SUCCESS;
      }
    }
    // Not listed: the computer says whether it exists.
    auto handle = NewHandle(m_link);
    const std::function<DWORD(Session&, int&)> check = [handle, name](Session& s, int&) {
      return HandleWith(s, name, SC_RIGHT_SVC_QUERY_STATUS, *handle);
    };
    int unused = 0;
    trace::Span span(trace::Backend::Svcctl);
    DWORD e = RunFor(*m_link, m_budgets.rounds(1), check, unused);
    span.End("OpenServiceW " + name, m_link->name(), static_cast<long>(e));
    if (e != ERROR_SUCCESS) return e;
    service = std::make_unique<RemoteService>(m_link, m_budgets, name, nullptr, 0, handle);
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Link> m_link;
  Budgets m_budgets;
  std::shared_ptr<Snapshot> m_snapshot;
};

class RemoteBackend : public backend::ServiceBackend {
 public:
  explicit RemoteBackend(Options options) : m_options(std::move(options)) {
    m_unavailable = CheckInterface();
    if (!m_unavailable.empty())
      std::fprintf(stderr, "tolvane: Windows computers cannot be reached: %s\n",
                   m_unavailable.c_str());
  }

  DWORD OpenManager(const std::string& machine, const std::string& database, DWORD /*access*/,
                    std::unique_ptr<backend::ServiceManager>& manager) override {
    manager.reset();
    if (!text::EqualsIgnoringCase(database, "ServicesActive")) return ERROR_DATABASE_DOES_NOT_EXIST;
    if (!IsValidComputerName(machine)) return ERROR_INVALID_COMPUTERNAME;
    if (!m_unavailable.empty()) return kNotSupported;
    std::string address = m_options.addressOf ? m_options.addressOf(machine) : machine;
    if (!IsValidComputerName(address)) return ERROR_INVALID_COMPUTERNAME;
    std::shared_ptr<Link> link = LinkOf(machine, address);
    const Budgets budgets{std::chrono::duration_cast<milliseconds>(m_options.callTimeout) +
                          milliseconds(1000)};
    // The connection and the computer's service manager, made now (or kept
    // from before) within the connect's bound, so that a computer that
    // cannot be reached or refuses the login fails here.
    trace::Span span(trace::Backend::Svcctl);
    DWORD e = link->Run([](Session&) { return DWORD{ERROR_SUCCESS}; }, milliseconds(500));
    span.End("OpenSCManagerW " + address, machine, static_cast<long>(e));
    if (e != ERROR_SUCCESS) return e;
    manager = std::make_unique<RemoteManager>(link, budgets);
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Link> LinkOf(const std::string& machine, const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto& link = m_links[text::ToLower(machine)];
    // A name listed anew at another address is reached there; what was
    // opened over the old connection keeps it.
    if (!link || link->address() != address)
      link = std::make_shared<Link>(machine, address, m_options);
    return link;
  }

  Options m_options;
  std::string m_unavailable;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Link>> m_links;
};

}  // namespace

std::shared_ptr<backend::ServiceBackend> MakeServiceBackend(const Options& options) {
  return std::make_shared<RemoteBackend>(options);
}

}  // namespace tolvane::linux_be::svcctl
