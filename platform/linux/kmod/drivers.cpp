// SPDX-License-Identifier: GPL-3.0-or-later
// The drivers back end: one computer's modules as drivers, their status and
// configuration from its index and its kernel's list, start and stop through
// its module control; this computer's read from its files.

#include "platform/linux/kmod/drivers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/service_codes.h"
#include "platform/base/trace.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/kernel_control.h"
#include "platform/linux/kmod/modprobe_config.h"
#include "platform/linux/kmod/module_index.h"
#include "platform/linux/kmod/module_source.h"

namespace tolvane::linux_be::kmod {
namespace {

// Presents kernel modules as Windows-style driver services, merging a modules folder's index with
// the kernel's list of loaded modules. OpenDrivers and MakeDrivers build a DriversImpl inside a
// ManagerDrivers. The first listing takes one snapshot, which later enumerations and, while the
// manager lives, service opening and configuration queries answer from. Status, start and stop
// read the kernel's list afresh through Lookup, and FactsOf turns either reading into states and
// start types. Handles share the DriversImpl, so they outlive the manager and then ask the
// computer directly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives empty text rather than an error, so a modules folder
  // lacking one of its index files still opens.
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What FactsOf derives for one module. The kernel part is filled only for a module found in the
// loaded list; for a built-in one it keeps its defaults, which is why Control tests builtin
// separately from kernel.permanent.
struct Facts {
  backend::ServiceStatus status;
  DWORD startType = codes::kDemandStart;
  bool builtin = false;
  bool loaded = false;
  Loaded kernel;
};

// The modules of the computer that runs this program.
class LocalSource : public ModuleSource {
 public:
  LocalSource(const Options& options, std::string dir)
      : m_options(options), m_dir(std::move(dir)) {}
  std::optional<std::string> LoadedForListing() override { return LoadedNow(); }
  std::optional<std::string> LoadedNow() override { return ReadFile(m_options.procModules); }
  // Within the configured budget; a file not reached in time leaves its entry empty, and the
  // callers then show the module's name instead.
  std::vector<std::optional<std::string>> Describe(const std::vector<std::string>& paths) override {
    return DescribeAll(m_dir, paths, m_options.describeBudget);
  }
  // The empty name stands for this computer in the trace entries.
  std::string Computer() const override { return {}; }

 private:
  Options m_options;
  std::string m_dir;
};

class DriversImpl;

// A handle holds only the module's name and a share of the DriversImpl, never facts of its own, so
// each query goes through Lookup. The methods are defined below DriversImpl because they need its
// full definition.
class DriverService : public backend::Service {
 public:
  DriverService(std::shared_ptr<DriversImpl> drivers, std::string name)
      : m_drivers(std::move(drivers)), m_name(std::move(name)) {}
  DWORD QueryStatus(backend::ServiceStatus& status) override;
  DWORD QueryConfig(backend::ServiceConfig& config) override;
  DWORD Start() override;
  DWORD Control(DWORD control, backend::ServiceStatus& status) override;

 private:
  std::shared_ptr<DriversImpl> m_drivers;
  std::string m_name;
};

// Must be owned by a shared_ptr, as MakeDrivers arranges: OpenService calls shared_from_this to
// give each handle its share.
class DriversImpl : public Drivers, public std::enable_shared_from_this<DriversImpl> {
 public:
  DriversImpl(std::string dir, Index index, std::set<std::string> refused,
              std::shared_ptr<ModuleControl> control, std::unique_ptr<ModuleSource> source)
      : m_dir(std::move(dir)),
        m_index(std::move(index)),
        m_refused(std::move(refused)),
        m_control(std::move(control)),
        m_source(std::move(source)) {}

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    std::lock_guard lock(m_mutex);
    entries.clear();
    // Takes the snapshot on the first call only; later calls filter the same one, so a module
    // loaded in between does not appear until a new manager is opened.
    if (DWORD e = TakeSnapshot(); e != ERROR_SUCCESS) return e;
    const Listed& listed = *m_listed;
    for (std::size_t i = 0; i < listed.records.size(); ++i) {
      const backend::ServiceStatus& status = listed.facts[i].status;
      // The type is tested as a bit mask, so a record passes when it shares at least one bit with
      // typeMask; a mask of zero lists nothing.
      if ((status.serviceType & typeMask) == 0) continue;
      if (!codes::StateMatches(status.currentState, stateMask)) continue;
      backend::ServiceEntry e;
      e.name = listed.records[i].name;
      e.displayName = listed.displayNames[i];
      e.status = status;
      entries.push_back(std::move(e));
    }
    return ERROR_SUCCESS;
  }

  // The manager that listed is closed: its handles ask the computer again.
  void CloseSnapshot() {
    std::lock_guard lock(m_mutex);
    m_open = false;
  }

  // Joins the index with the loaded modules, since a loaded module need not be in the folder. When
  // the loaded list cannot be read, the index names are still returned and the failure is not
  // reported to the caller.
  std::set<std::string> Names() override {
    std::lock_guard lock(m_mutex);
    std::set<std::string> names;
    for (const auto& r : m_index.Records()) names.insert(r.name);
    if (TakeSnapshot() == ERROR_SUCCESS)
      for (const auto& [name, l] : m_listed->loaded) names.insert(name);
    return names;
  }

  DWORD OpenService(const std::string& name, std::unique_ptr<backend::Service>& service) override {
    service.reset();
    Record r;
    Facts f;
    // Asks without a display name, so opening a handle reads no module file. Before the first
    // listing there is no snapshot, and Lookup turns to the kernel instead.
    if (DWORD e = Lookup(name, r, f, Ask::Listing); e != ERROR_SUCCESS) return e;
    service = std::make_unique<DriverService>(shared_from_this(), r.name);
    return ERROR_SUCCESS;
  }

  // Whether a question is answered from the manager's listing while it is
  // open, or always from the computer as it is now.
  enum class Ask { Listing, Now };

  // What the kernel and the folder say of one module: as the manager's
  // listing found it while the manager is open and the question allows, else
  // as the kernel says now.
  DWORD Lookup(const std::string& name, Record& record, Facts& facts, Ask ask = Ask::Now,
               std::string* displayName = nullptr) {
    std::lock_guard lock(m_mutex);
    std::string canonical = name;
    // Module names treat '-' and '_' alike and the kernel lists them with '_', so "snd-hda-intel"
    // is looked up as "snd_hda_intel".
    std::replace(canonical.begin(), canonical.end(), '-', '_');
    if (ask == Ask::Listing && m_open && m_listed) {
      // The binary search relies on TakeSnapshot having sorted the records by name. The position
      // found also indexes facts and displayNames, which run parallel to the records.
      auto it = std::lower_bound(m_listed->records.begin(), m_listed->records.end(), canonical,
                                 [](const Record& r, const std::string& n) { return r.name < n; });
      if (it == m_listed->records.end() || it->name != canonical)
        return ERROR_SERVICE_DOES_NOT_EXIST;
      const auto i = static_cast<std::size_t>(it - m_listed->records.begin());
      record = *it;
      facts = m_listed->facts[i];
      if (displayName != nullptr) *displayName = m_listed->displayNames[i];
      return ERROR_SUCCESS;
    }
    std::optional<std::string> loadedText = m_source->LoadedNow();
    if (!loadedText) return RPC_S_SERVER_UNAVAILABLE;
    auto loaded = ReadLoaded(*loadedText);
    const Record* known = m_index.Find(canonical);
    // The index comes first because its record carries the path and dependencies. A module that is
    // loaded but not indexed gets a bare record: it can be queried, but has no file to describe
    // it, so its name serves as display name.
    if (known != nullptr) {
      record = *known;
    } else if (loaded.count(canonical) != 0) {
      record = Record{canonical, {}, {}, false, false, {}};
    } else {
      return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    facts = FactsOf(record, loaded);
    // Reading a description may mean opening the module file, so it is done only for a caller that
    // wants the display name.
    if (displayName != nullptr) {
      std::string description = DescriptionOf(record);
      *displayName = description.empty() ? record.name : description;
    }
    return ERROR_SUCCESS;
  }

  DWORD Start(const std::string& name) {
    Record r;
    Facts f;
    if (DWORD e = Lookup(name, r, f); e != ERROR_SUCCESS) return e;
    // Taken after Lookup, which locks for itself. The facts may be out of date by the time of the
    // insertion; a module loaded meanwhile comes back as -EEXIST and is reported as already
    // running.
    std::lock_guard lock(m_mutex);
    // Permission is judged before the state, so a caller without it gets ERROR_ACCESS_DENIED even
    // for a module that is already loaded.
    if (!m_control->Permitted()) return NotPermitted("insert " + r.name);
    if (f.status.currentState != codes::kStopped) return ERROR_SERVICE_ALREADY_RUNNING;
    if (f.startType == codes::kDisabled) return ERROR_SERVICE_DISABLED;
    trace::Span span(trace::Backend::Kmod);
    int e = m_control->Insert(r.name);
    Traced(span, "insert " + r.name, e, /*inserting=*/true);
    // kBlacklisted is not an errno, so it has to be dealt with before ErrorOf, which would send it
    // to the default case.
    if (e == ModuleControl::kBlacklisted) return ERROR_SERVICE_DISABLED;
    return ErrorOf(e, /*inserting=*/true);
  }

  DWORD Control(const std::string& name, DWORD control, backend::ServiceStatus& status) {
    Record r;
    Facts f;
    if (DWORD e = Lookup(name, r, f); e != ERROR_SUCCESS) return e;
    // Filled in before the control is judged, so the caller has the current status even when the
    // request is refused below.
    status = f.status;
    const DWORD state = f.status.currentState;
    switch (control) {
      case codes::kControlInterrogate:
        // Interrogation changes nothing, so it is answered here without asking for permission.
        return state == codes::kStopped ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
      case codes::kControlStop:
        break;
      default:
        // A module has nothing like pausing.
        return ERROR_INVALID_SERVICE_CONTROL;
    }
    std::lock_guard lock(m_mutex);
    if (!m_control->Permitted()) return NotPermitted("remove " + r.name);
    if (state == codes::kStopped) return ERROR_SERVICE_NOT_ACTIVE;
    // Built into the kernel, or loaded for good: there is no unloading it.
    if (f.builtin || f.kernel.permanent) return ERROR_INVALID_SERVICE_CONTROL;
    // Tested before the reference count, because modules that use this one normally raise that
    // count too. Users give the dependent-services error; a count held by something else, such as
    // a mounted file system, falls to the next test.
    if (f.kernel.users) return ERROR_DEPENDENT_SERVICES_RUNNING;
    if (state != codes::kRunning || f.kernel.refcount > 0) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    trace::Span span(trace::Backend::Kmod);
    int e = m_control->Remove(r.name);
    Traced(span, "remove " + r.name, e, /*inserting=*/false);
    // The kernel can still refuse after the checks above, for instance when the module came into
    // use since Lookup. -ENOENT means that it has already gone, which ErrorOf would report as a
    // missing file.
    if (e == -EBUSY || e == -EAGAIN) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (e == -ENOENT) return ERROR_SERVICE_NOT_ACTIVE;
    DWORD code = ErrorOf(e, /*inserting=*/false);
    if (code == ERROR_SUCCESS) {
      // The kernel's list is read again so that the status shows the result: a module no longer
      // listed comes out as stopped. If the list cannot be read, the status from before the
      // removal stays and the call still succeeds.
      if (auto now = m_source->LoadedNow()) status = FactsOf(r, ReadLoaded(*now)).status;
    }
    return code;
  }

  std::string DescriptionOf(const Record& r) {
    if (r.builtin) return r.builtinDescription;
    if (r.path.empty()) return {};
    // Relies on Describe returning one entry for each path, even when it could not read the file;
    // front() on an empty result would be undefined.
    return m_source->Describe({r.path}).front().value_or(std::string());
  }

 private:
  // Every module as the listing finds it, in order of name: what the
  // manager's enumerations, its names and the handles it opens answer from.
  struct Listed {
    std::vector<Record> records;
    std::vector<Facts> facts;
    std::vector<std::string> displayNames;
    std::map<std::string, Loaded> loaded;
  };

  // Fills m_listed once; callers hold m_mutex. A failure leaves it unset, so the next call tries
  // again.
  DWORD TakeSnapshot() {
    if (m_listed) return ERROR_SUCCESS;
    trace::Span span(trace::Backend::Kmod);
    std::optional<std::string> loadedText = m_source->LoadedForListing();
    if (!loadedText) {
      span.End("list modules", m_source->Computer(), RPC_S_SERVER_UNAVAILABLE,
               "(no list of loaded modules)");
      return RPC_S_SERVER_UNAVAILABLE;
    }
    Listed listed;
    listed.loaded = ReadLoaded(*loadedText);
    listed.records = m_index.Records();
    // Loaded modules that the index does not know, such as one inserted from a file outside the
    // folder, are added with only a name.
    for (const auto& [name, l] : listed.loaded)
      if (m_index.Find(name) == nullptr)
        listed.records.push_back(Record{name, {}, {}, false, false, {}});
    // Sorting must come before facts and displayNames are built, since both are matched to the
    // records by position, and Lookup searches this order.
    std::sort(listed.records.begin(), listed.records.end(),
              [](const Record& a, const Record& b) { return a.name < b.name; });
    std::vector<std::string> files;
    // Maps a position in files back to its record. With records a (no path), b and c (both with
    // paths), fileOf is {1, 2}, so described[1] belongs to record 2, which is c.
    std::vector<std::size_t> fileOf;
    for (std::size_t i = 0; i < listed.records.size(); ++i) {
      listed.facts.push_back(FactsOf(listed.records[i], listed.loaded));
      if (!listed.records[i].path.empty()) {
        fileOf.push_back(i);
        files.push_back(listed.records[i].path);
      }
    }
    std::vector<std::string> descriptions(listed.records.size());
    auto described = m_source->Describe(files);
    for (std::size_t k = 0; k < files.size(); ++k)
      if (described[k]) descriptions[fileOf[k]] = std::move(*described[k]);
    for (std::size_t i = 0; i < listed.records.size(); ++i) {
      const Record& r = listed.records[i];
      const std::string& d = r.builtin ? r.builtinDescription : descriptions[i];
      listed.displayNames.push_back(d.empty() ? r.name : d);
    }
    if (span.on())
      span.End("list modules", m_source->Computer(), 0,
               "(" + std::to_string(listed.records.size()) + " modules)");
    // Stored only when complete, so no caller sees a half-built listing.
    m_listed = std::move(listed);
    return ERROR_SUCCESS;
  }

  Facts FactsOf(const Record& r, const std::map<std::string, Loaded>& loaded) const {
    Facts f;
    f.status.serviceType = r.fileSystem ? codes::kFileSystemDriver : codes::kKernelDriver;
    auto it = loaded.find(r.name);
    // Built-in comes first: such a module is always running and never gets kAcceptStop, whatever
    // the loaded list says.
    if (r.builtin) {
      f.builtin = true;
      f.status.currentState = codes::kRunning;
      f.startType = codes::kBootStart;
    } else if (it != loaded.end()) {
      f.loaded = true;
      f.kernel = it->second;
      // A loaded module counts as system start even if the configuration refuses it; m_refused
      // matters only for modules that are not loaded.
      f.startType = codes::kSystemStart;
      if (f.kernel.state == "Loading")
        f.status.currentState = codes::kStartPending;
      else if (f.kernel.state == "Unloading")
        f.status.currentState = codes::kStopPending;
      else
        f.status.currentState = codes::kRunning;
      // Stop is offered only where unloading can be tried: not while the module is loading or
      // unloading, and not when it is permanent.
      if (f.status.currentState == codes::kRunning && !f.kernel.permanent)
        f.status.controlsAccepted = codes::kAcceptStop;
    } else {
      f.status.currentState = codes::kStopped;
      f.startType = m_refused.count(r.name) != 0 ? codes::kDisabled : codes::kDemandStart;
    }
    return f;
  }

  // A control's outcome: 0, kBlacklisted, or a negative errno. A refusal is
  // a failure to control the computer; a module loaded or gone meanwhile is
  // an answer, and another computer's ssh that could not reach it or took
  // too long has said why already.
  void Traced(const trace::Span& span, const std::string& call, int e, bool inserting) const {
    // The errno that says the work was already done. An insertion giving -EEXIST is traced as an
    // ordinary end, while a removal giving -EBUSY is traced as a failure.
    const int answer = inserting ? -EEXIST : -ENOENT;
    if (e == 0 || e == answer || e == -EHOSTUNREACH || e == -ETIMEDOUT) {
      span.End(call, m_source->Computer(), -e, e < 0 ? std::strerror(-e) : "");
      return;
    }
    const bool refused = e == ModuleControl::kBlacklisted;
    span.Fail(call, m_source->Computer(), refused ? 0 : -e,
              refused ? "refused by the modprobe configuration" : std::strerror(-e));
  }

  DWORD NotPermitted(const std::string& call) const {
    trace::Span(trace::Backend::Kmod)
        .Fail(call, m_source->Computer(), EPERM, "loading and unloading drivers needs root");
    return ERROR_ACCESS_DENIED;
  }

  // Takes 0 or a negative errno and switches on its positive value, so -EPERM reaches case EPERM.
  // Errors without a case of their own, -EHOSTUNREACH among them, become
  // ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
  static DWORD ErrorOf(int e, bool inserting) {
    switch (-e) {
      case 0:
        return ERROR_SUCCESS;
      case EPERM:
      case EACCES:
        return ERROR_ACCESS_DENIED;
      case EEXIST:
        return inserting ? ERROR_SERVICE_ALREADY_RUNNING : ERROR_SUCCESS;
      case ENOENT:
        return ERROR_FILE_NOT_FOUND;
      case ENOEXEC:
      case EINVAL:
        return ERROR_BAD_FORMAT;
      case ENOSYS:  // a kernel without loadable modules
        return ERROR_INVALID_SERVICE_CONTROL;
      case ETIMEDOUT:
        return ERROR_SERVICE_REQUEST_TIMEOUT;
      default:
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
  }

  std::string m_dir;
  Index m_index;
  std::set<std::string> m_refused;
  std::shared_ptr<ModuleControl> m_control;
  std::unique_ptr<ModuleSource> m_source;
  // Guards m_listed and m_open. Start and Control also hold it while the module control works, so
  // changes run one at a time and lookups wait for them.
  std::recursive_mutex m_mutex;
  std::optional<Listed> m_listed;
  // Cleared by CloseSnapshot and never set again. m_listed itself stays, but Lookup no longer
  // reads it.
  bool m_open = true;
};

// The drivers as the manager that lists them holds them: when it goes, the
// handles it opened stop answering from its listing.
class ManagerDrivers : public Drivers {
 public:
  explicit ManagerDrivers(std::shared_ptr<DriversImpl> drivers) : m_drivers(std::move(drivers)) {}
  // The DriversImpl may live on in open handles, so its own destructor would come too late to end
  // the use of the snapshot.
  ~ManagerDrivers() override { m_drivers->CloseSnapshot(); }
  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    return m_drivers->Enumerate(typeMask, stateMask, entries);
  }
  std::set<std::string> Names() override { return m_drivers->Names(); }
  DWORD OpenService(const std::string& name, std::unique_ptr<backend::Service>& service) override {
    return m_drivers->OpenService(name, service);
  }

 private:
  std::shared_ptr<DriversImpl> m_drivers;
};

DWORD DriverService::QueryStatus(backend::ServiceStatus& status) {
  Record r;
  Facts f;
  // Asks for the state as it is now, the default of Lookup, so a caller polling after a start or
  // stop sees the change even while the manager is open.
  if (DWORD e = m_drivers->Lookup(m_name, r, f); e != ERROR_SUCCESS) return e;
  status = f.status;
  return ERROR_SUCCESS;
}

DWORD DriverService::QueryConfig(backend::ServiceConfig& config) {
  Record r;
  Facts f;
  std::string displayName;
  // Configuration may come from the snapshot, which already holds the display name and so spares
  // reading the module file for each driver listed. The start type is then also the one found at
  // listing time.
  if (DWORD e = m_drivers->Lookup(m_name, r, f, DriversImpl::Ask::Listing, &displayName);
      e != ERROR_SUCCESS)
    return e;
  config = backend::ServiceConfig{};
  config.serviceType = f.status.serviceType;
  config.startType = f.startType;
  config.errorControl = codes::kErrorNormal;
  config.binaryPathName = r.path;
  config.dependencies = r.dependencies;
  config.displayName = std::move(displayName);
  return ERROR_SUCCESS;
}

DWORD DriverService::Start() { return m_drivers->Start(m_name); }

DWORD DriverService::Control(DWORD control, backend::ServiceStatus& status) {
  return m_drivers->Control(m_name, control, status);
}

}  // namespace

std::shared_ptr<Drivers> MakeDrivers(const ModuleTexts& texts, std::set<std::string> refused,
                                     std::shared_ptr<ModuleControl> control,
                                     std::unique_ptr<ModuleSource> source) {
  Index index(texts.dir, texts.modulesDep, texts.modulesBuiltin, texts.builtinModinfo);
  return std::make_shared<ManagerDrivers>(std::make_shared<DriversImpl>(
      texts.dir, std::move(index), std::move(refused), std::move(control), std::move(source)));
}

std::shared_ptr<Drivers> OpenDrivers(const Options& options) {
  ModuleTexts texts;
  texts.dir = ResolveDir(options.modulesDir);
  texts.modulesDep = ReadFile(texts.dir + "/modules.dep");
  texts.modulesBuiltin = ReadFile(texts.dir + "/modules.builtin");
  texts.builtinModinfo = ReadFile(texts.dir + "/modules.builtin.modinfo");
  auto control =
      options.control ? options.control : MakeKernelControl(texts.dir, options.configPaths);
  return MakeDrivers(texts, RefusedModules(texts.dir, options.configPaths), std::move(control),
                     std::make_unique<LocalSource>(options, texts.dir));
}

}  // namespace tolvane::linux_be::kmod
