#include "platform/linux/kmod/drivers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <libkmod.h>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "platform/base/service_codes.h"
#include "platform/linux/kmod/computer.h"

namespace tolvane::linux_be::kmod {
namespace {

using Clock = std::chrono::steady_clock;

struct CtxUnref {
  void operator()(kmod_ctx* ctx) const { kmod_unref(ctx); }
};
using Context = std::unique_ptr<kmod_ctx, CtxUnref>;

struct ModuleUnref {
  void operator()(kmod_module* m) const { kmod_module_unref(m); }
};
using Module = std::unique_ptr<kmod_module, ModuleUnref>;

Context NewContext(const std::string& dir, const std::vector<std::string>& configPaths,
                   bool noConfig) {
  std::vector<const char*> paths;
  for (const auto& p : configPaths) paths.push_back(p.c_str());
  paths.push_back(nullptr);
  const char* const* config = nullptr;
  if (noConfig || !configPaths.empty()) config = paths.data();
  if (noConfig) paths.front() = nullptr;
  Context ctx(kmod_new(dir.empty() ? nullptr : dir.c_str(), config));
  if (ctx) kmod_set_log_priority(ctx.get(), 0);  // no chatter on stderr
  return ctx;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool StartsWith(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

// ------------------------------------------------------------ descriptions

struct CachedDescription {
  std::int64_t mtime = 0;
  std::int64_t size = 0;
  std::string description;
};

// Kept for the whole process, so that a later listing finds what an earlier
// one read.
struct DescriptionCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedDescription> entries;
};
DescriptionCache& Cache() {
  static auto* cache = new DescriptionCache;
  return *cache;
}

// Only a regular file is read: a FIFO or a device listed in modules.dep
// would block the reader.
bool StatOf(const std::string& path, std::int64_t& mtime, std::int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  size = st.st_size;
  return true;
}

std::optional<std::string> CachedDescriptionOf(const std::string& path) {
  std::int64_t mtime = 0, size = 0;
  if (!StatOf(path, mtime, size)) return std::string();
  auto& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.find(path);
  if (it == cache.entries.end() || it->second.mtime != mtime || it->second.size != size)
    return std::nullopt;
  return it->second.description;
}

// Reads modinfo "description" of one module file and keeps it.
std::string Describe(kmod_ctx* ctx, const std::string& path) {
  std::int64_t mtime = 0, size = 0;
  if (!StatOf(path, mtime, size)) return {};
  std::string description;
  kmod_module* raw = nullptr;
  if (kmod_module_new_from_path(ctx, path.c_str(), &raw) == 0) {
    Module mod(raw);
    kmod_list* info = nullptr;
    if (kmod_module_get_info(mod.get(), &info) >= 0) {
      kmod_list* item;
      kmod_list_foreach(item, info) {
        const char* key = kmod_module_info_get_key(item);
        if (key != nullptr && std::string_view(key) == "description") {
          const char* value = kmod_module_info_get_value(item);
          description = value != nullptr ? value : "";
          break;
        }
      }
      kmod_module_info_free_list(info);
    }
  }
  auto& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.entries[path] = CachedDescription{mtime, size, description};
  return description;
}

// The files of one listing, read by a few threads; the listing waits for them
// only until its budget is spent.
struct DescribeJob {
  std::string dir;
  std::vector<std::string> paths;
  std::vector<std::optional<std::string>> results;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable done;
  std::size_t finished = 0;
  std::size_t workers = 0;
};

void DescribeWorker(std::shared_ptr<DescribeJob> job) {
  // A context of its own: libkmod's are not to be shared between threads.
  Context ctx = NewContext(job->dir, {}, /*noConfig=*/true);
  for (;;) {
    if (job->stop) break;
    std::size_t i = job->next.fetch_add(1);
    if (i >= job->paths.size()) break;
    std::string description = ctx ? Describe(ctx.get(), job->paths[i]) : std::string();
    std::lock_guard lock(job->mutex);
    job->results[i] = std::move(description);
  }
  std::lock_guard lock(job->mutex);
  if (++job->finished == job->workers) job->done.notify_all();
}

// Descriptions of the files, from the cache where it knows them; an entry
// left empty was not read within the budget.
std::vector<std::optional<std::string>> DescribeAll(const std::string& dir,
                                                    const std::vector<std::string>& paths,
                                                    std::chrono::milliseconds budget) {
  std::vector<std::optional<std::string>> out(paths.size());
  auto job = std::make_shared<DescribeJob>();
  job->dir = dir;
  std::vector<std::size_t> where;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    out[i] = CachedDescriptionOf(paths[i]);
    if (!out[i]) {
      job->paths.push_back(paths[i]);
      where.push_back(i);
    }
  }
  if (job->paths.empty()) return out;
  job->results.resize(job->paths.size());
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  job->workers = std::min<std::size_t>({cores, 8, job->paths.size()});
  auto deadline = Clock::now() + budget;
  std::vector<std::thread> threads;
  {
    // Held while starting, so that no worker counts itself finished before
    // the number of workers is known.
    std::unique_lock lock(job->mutex);
    for (std::size_t i = 0; i < job->workers; ++i) {
      try {
        threads.emplace_back(DescribeWorker, job);
      } catch (const std::system_error&) {
        break;
      }
    }
    job->workers = threads.size();
    if (!threads.empty())
      job->done.wait_until(lock, deadline, [&] { return job->finished == job->workers; });
    job->stop = true;
  }
  // A worker stops after the file it is reading, and the files are regular
  // ones, so this is short; no thread outlives the listing.
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < where.size(); ++k)
    if (job->results[k]) out[where[k]] = job->results[k];
  return out;
}

// ------------------------------------------------------------ the index

struct Record {
  std::string name;
  std::string path;  // absolute; empty for built-ins and unknown files
  std::vector<std::string> dependencies;
  bool builtin = false;
  bool fileSystem = false;
  std::string builtinDescription;
};

struct Loaded {
  std::string state;  // Live, Loading, Unloading
  long refcount = 0;
  bool users = false;
  bool permanent = false;
};

bool IsFileSystemPath(std::string_view relative) { return StartsWith(relative, "kernel/fs/"); }

std::string ResolveDir(const std::string& dir) {
  if (!dir.empty()) return dir;
  struct utsname u {};
  if (::uname(&u) != 0) return "/lib/modules";
  return std::string("/lib/modules/") + u.release;
}

// The kernel's list of loaded modules, from the text of /proc/modules.
std::map<std::string, Loaded> ReadLoaded(const std::string& procModules) {
  std::map<std::string, Loaded> loaded;
  std::istringstream in(procModules);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, size, refcount, users, state;
    if (!(fields >> name >> size >> refcount >> users >> state)) continue;
    Loaded l;
    l.state = state;
    l.refcount = std::strtol(refcount.c_str(), nullptr, 10);
    l.permanent = users.find("[permanent]") != std::string::npos;
    std::string others = users;
    for (const char* marker : {"[permanent],", "[unsafe],"}) {
      auto at = others.find(marker);
      if (at != std::string::npos) others.erase(at, std::strlen(marker));
    }
    l.users = others != "-" && !others.empty();
    loaded[name] = l;
  }
  return loaded;
}

class Index {
 public:
  // From the texts of the folder's modules.dep, modules.builtin and
  // modules.builtin.modinfo, wherever they were read.
  Index(const std::string& dir, const std::string& depText, const std::string& builtinText,
        const std::string& modinfo)
      : m_dir(dir) {
    std::istringstream dep(depText);
    std::string line;
    while (std::getline(dep, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string relative = line.substr(0, colon);
      Record r;
      r.name = ModuleNameOf(relative);
      // ":" alone, or a file named ".ko": no module to list.
      if (r.name.empty()) continue;
      r.path = relative.front() == '/' ? relative : dir + "/" + relative;
      r.fileSystem = IsFileSystemPath(relative);
      std::istringstream deps(line.substr(colon + 1));
      std::string d;
      while (deps >> d) r.dependencies.push_back(ModuleNameOf(d));
      Add(std::move(r));
    }
    std::istringstream builtin(builtinText);
    while (std::getline(builtin, line)) {
      Record r;
      r.name = ModuleNameOf(line);
      if (r.name.empty()) continue;
      r.builtin = true;
      r.fileSystem = IsFileSystemPath(line);
      Add(std::move(r));
    }
    // "name.key=value" records, one after another, each ended by a zero.
    for (std::size_t at = 0; at < modinfo.size();) {
      std::size_t end = modinfo.find('\0', at);
      if (end == std::string::npos) end = modinfo.size();
      std::string_view record(modinfo.data() + at, end - at);
      at = end + 1;
      auto dot = record.find('.');
      if (dot == std::string_view::npos) continue;
      std::string_view rest = record.substr(dot + 1);
      if (!StartsWith(rest, "description=")) continue;
      auto found = m_byName.find(ModuleNameOf(std::string(record.substr(0, dot))));
      if (found != m_byName.end() && m_records[found->second].builtin)
        m_records[found->second].builtinDescription =
            std::string(rest.substr(std::strlen("description=")));
    }
  }

  const Record* Find(const std::string& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : &m_records[it->second];
  }
  const std::vector<Record>& Records() const { return m_records; }

 private:
  void Add(Record r) {
    auto [it, added] = m_byName.emplace(r.name, m_records.size());
    if (added) {
      m_records.push_back(std::move(r));
    } else if (r.builtin) {
      // Built into this kernel: a file of the same name is never loaded.
      Record& known = m_records[it->second];
      known.builtin = true;
      known.path.clear();
      known.dependencies.clear();
    }
  }

  std::string m_dir;
  std::vector<Record> m_records;
  std::unordered_map<std::string, std::size_t> m_byName;
};

// ------------------------------------------------------------ control

bool HasModuleCapability() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_SYS_MODULE / 32].effective & (1u << (CAP_SYS_MODULE % 32))) != 0;
}

class KernelControl : public ModuleControl {
 public:
  KernelControl(std::string dir, std::vector<std::string> config)
      : m_dir(std::move(dir)), m_config(std::move(config)) {}

  bool Permitted() override { return HasModuleCapability(); }

  int Insert(const std::string& name) override {
    Module mod;
    int r = Lookup(name, mod);
    if (r < 0) return r;
    // modprobe.d "install" lines are shell commands; they are never run from
    // here (a module that has one is shown disabled and refused).
    r = kmod_module_probe_insert_module(mod.get(),
                                        KMOD_PROBE_IGNORE_COMMAND | KMOD_PROBE_APPLY_BLACKLIST,
                                        nullptr, nullptr, nullptr, nullptr);
    return r > 0 ? kBlacklisted : r;
  }

  int Remove(const std::string& name) override {
    Module mod;
    int r = Lookup(name, mod);
    if (r < 0) return r;
    return kmod_module_remove_module(mod.get(), 0);
  }

 private:
  int Lookup(const std::string& name, Module& mod) {
    if (!m_ctx) m_ctx = NewContext(m_dir, m_config, false);
    if (!m_ctx) return -ENOMEM;
    kmod_module* raw = nullptr;
    int r = kmod_module_new_from_name(m_ctx.get(), name.c_str(), &raw);
    if (r < 0) return r;
    mod.reset(raw);
    return 0;
  }

  std::string m_dir;
  std::vector<std::string> m_config;
  Context m_ctx;
};

// ------------------------------------------------------------ drivers

struct Facts {
  backend::ServiceStatus status;
  DWORD startType = codes::kDemandStart;
  bool builtin = false;
  bool loaded = false;
  Loaded kernel;
};

// The modules of the computer that runs this program.
class LocalComputer : public Computer {
 public:
  LocalComputer(const Options& options, std::string dir)
      : m_options(options), m_dir(std::move(dir)) {}
  std::optional<std::string> LoadedForListing() override { return LoadedNow(); }
  std::optional<std::string> LoadedNow() override { return ReadFile(m_options.procModules); }
  std::vector<std::optional<std::string>> Describe(const std::vector<std::string>& paths) override {
    return DescribeAll(m_dir, paths, m_options.describeBudget);
  }

 private:
  Options m_options;
  std::string m_dir;
};

class DriversImpl;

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

class DriversImpl : public Drivers, public std::enable_shared_from_this<DriversImpl> {
 public:
  DriversImpl(std::string dir, Index index, std::set<std::string> refused,
              std::shared_ptr<ModuleControl> control, std::unique_ptr<Computer> computer)
      : m_dir(std::move(dir)),
        m_index(std::move(index)),
        m_refused(std::move(refused)),
        m_control(std::move(control)),
        m_computer(std::move(computer)) {}

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    std::lock_guard lock(m_mutex);
    entries.clear();
    std::optional<std::string> loadedText = m_computer->LoadedForListing();
    if (!loadedText) return RPC_S_SERVER_UNAVAILABLE;
    auto loaded = ReadLoaded(*loadedText);
    std::vector<Record> records;
    for (const auto& r : m_index.Records()) records.push_back(r);
    for (const auto& [name, l] : loaded)
      if (m_index.Find(name) == nullptr) records.push_back(Record{name, {}, {}, false, false, {}});
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.name < b.name; });

    std::vector<std::size_t> kept;
    std::vector<Facts> facts(records.size());
    std::vector<std::string> files;
    std::vector<std::size_t> fileOf;
    for (std::size_t i = 0; i < records.size(); ++i) {
      facts[i] = FactsOf(records[i], loaded);
      if ((facts[i].status.serviceType & typeMask) == 0) continue;
      if (!codes::StateMatches(facts[i].status.currentState, stateMask)) continue;
      kept.push_back(i);
      if (!records[i].path.empty()) {
        fileOf.push_back(i);
        files.push_back(records[i].path);
      }
    }
    auto described = m_computer->Describe(files);
    std::unordered_map<std::size_t, std::string> descriptions;
    for (std::size_t k = 0; k < files.size(); ++k)
      if (described[k]) descriptions[fileOf[k]] = *described[k];

    for (std::size_t i : kept) {
      backend::ServiceEntry e;
      e.name = records[i].name;
      std::string description =
          records[i].builtin ? records[i].builtinDescription : descriptions[i];
      e.displayName = description.empty() ? e.name : description;
      e.status = facts[i].status;
      entries.push_back(std::move(e));
    }
    return ERROR_SUCCESS;
  }

  std::set<std::string> Names() override {
    std::lock_guard lock(m_mutex);
    std::set<std::string> names;
    for (const auto& r : m_index.Records()) names.insert(r.name);
    for (const auto& [name, l] : ReadLoaded(m_computer->LoadedForListing().value_or("")))
      names.insert(name);
    return names;
  }

  DWORD OpenService(const std::string& name, std::unique_ptr<backend::Service>& service) override {
    service.reset();
    Record r;
    Facts f;
    if (DWORD e = Lookup(name, r, f); e != ERROR_SUCCESS) return e;
    service = std::make_unique<DriverService>(shared_from_this(), r.name);
    return ERROR_SUCCESS;
  }

  // What the kernel and the folder say of one module now.
  DWORD Lookup(const std::string& name, Record& record, Facts& facts) {
    std::lock_guard lock(m_mutex);
    std::string canonical = name;
    std::replace(canonical.begin(), canonical.end(), '-', '_');
    std::optional<std::string> loadedText = m_computer->LoadedNow();
    if (!loadedText) return RPC_S_SERVER_UNAVAILABLE;
    auto loaded = ReadLoaded(*loadedText);
    const Record* known = m_index.Find(canonical);
    if (known != nullptr) {
      record = *known;
    } else if (loaded.count(canonical) != 0) {
      record = Record{canonical, {}, {}, false, false, {}};
    } else {
      return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    facts = FactsOf(record, loaded);
    return ERROR_SUCCESS;
  }

  DWORD Start(const std::string& name) {
    Record r;
    Facts f;
    if (DWORD e = Lookup(name, r, f); e != ERROR_SUCCESS) return e;
    std::lock_guard lock(m_mutex);
    if (!m_control->Permitted()) return ERROR_ACCESS_DENIED;
    if (f.status.currentState != codes::kStopped) return ERROR_SERVICE_ALREADY_RUNNING;
    if (f.startType == codes::kDisabled) return ERROR_SERVICE_DISABLED;
    int e = m_control->Insert(r.name);
    if (e == ModuleControl::kBlacklisted) return ERROR_SERVICE_DISABLED;
    return ErrorOf(e, /*inserting=*/true);
  }

  DWORD Control(const std::string& name, DWORD control, backend::ServiceStatus& status) {
    Record r;
    Facts f;
    if (DWORD e = Lookup(name, r, f); e != ERROR_SUCCESS) return e;
    status = f.status;
    const DWORD state = f.status.currentState;
    switch (control) {
      case codes::kControlInterrogate:
        return state == codes::kStopped ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SUCCESS;
      case codes::kControlStop:
        break;
      default:
        // A module has nothing like pausing.
        return ERROR_INVALID_SERVICE_CONTROL;
    }
    std::lock_guard lock(m_mutex);
    if (!m_control->Permitted()) return ERROR_ACCESS_DENIED;
    if (state == codes::kStopped) return ERROR_SERVICE_NOT_ACTIVE;
    // Built into the kernel, or loaded for good: there is no unloading it.
    if (f.builtin || f.kernel.permanent) return ERROR_INVALID_SERVICE_CONTROL;
    if (f.kernel.users) return ERROR_DEPENDENT_SERVICES_RUNNING;
    if (state != codes::kRunning || f.kernel.refcount > 0) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    int e = m_control->Remove(r.name);
    if (e == -EBUSY || e == -EAGAIN) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    if (e == -ENOENT) return ERROR_SERVICE_NOT_ACTIVE;
    DWORD code = ErrorOf(e, /*inserting=*/false);
    if (code == ERROR_SUCCESS) {
      if (auto now = m_computer->LoadedNow()) status = FactsOf(r, ReadLoaded(*now)).status;
    }
    return code;
  }

  std::string DescriptionOf(const Record& r) {
    if (r.builtin) return r.builtinDescription;
    if (r.path.empty()) return {};
    return m_computer->Describe({r.path}).front().value_or(std::string());
  }

 private:
  Facts FactsOf(const Record& r, const std::map<std::string, Loaded>& loaded) const {
    Facts f;
    f.status.serviceType = r.fileSystem ? codes::kFileSystemDriver : codes::kKernelDriver;
    auto it = loaded.find(r.name);
    if (r.builtin) {
      f.builtin = true;
      f.status.currentState = codes::kRunning;
      f.startType = codes::kBootStart;
    } else if (it != loaded.end()) {
      f.loaded = true;
      f.kernel = it->second;
      f.startType = codes::kSystemStart;
      if (f.kernel.state == "Loading")
        f.status.currentState = codes::kStartPending;
      else if (f.kernel.state == "Unloading")
        f.status.currentState = codes::kStopPending;
      else
        f.status.currentState = codes::kRunning;
      if (f.status.currentState == codes::kRunning && !f.kernel.permanent)
        f.status.controlsAccepted = codes::kAcceptStop;
    } else {
      f.status.currentState = codes::kStopped;
      f.startType = m_refused.count(r.name) != 0 ? codes::kDisabled : codes::kDemandStart;
    }
    return f;
  }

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
  std::unique_ptr<Computer> m_computer;
  std::recursive_mutex m_mutex;
};

DWORD DriverService::QueryStatus(backend::ServiceStatus& status) {
  Record r;
  Facts f;
  if (DWORD e = m_drivers->Lookup(m_name, r, f); e != ERROR_SUCCESS) return e;
  status = f.status;
  return ERROR_SUCCESS;
}

DWORD DriverService::QueryConfig(backend::ServiceConfig& config) {
  Record r;
  Facts f;
  if (DWORD e = m_drivers->Lookup(m_name, r, f); e != ERROR_SUCCESS) return e;
  config = backend::ServiceConfig{};
  config.serviceType = f.status.serviceType;
  config.startType = f.startType;
  config.errorControl = codes::kErrorNormal;
  config.binaryPathName = r.path;
  config.dependencies = r.dependencies;
  std::string description = m_drivers->DescriptionOf(r);
  config.displayName = description.empty() ? r.name : description;
  return ERROR_SUCCESS;
}

DWORD DriverService::Start() { return m_drivers->Start(m_name); }

DWORD DriverService::Control(DWORD control, backend::ServiceStatus& status) {
  return m_drivers->Control(m_name, control, status);
}

}  // namespace

std::set<std::string> RefusedModules(const std::string& dir,
                                     const std::vector<std::string>& configPaths) {
  std::set<std::string> refused;
  Context ctx = NewContext(dir, configPaths, false);
  if (!ctx) return refused;
  for (auto* iter :
       {kmod_config_get_blacklists(ctx.get()), kmod_config_get_install_commands(ctx.get())}) {
    while (iter != nullptr && kmod_config_iter_next(iter)) {
      const char* key = kmod_config_iter_get_key(iter);
      if (key != nullptr) refused.insert(ModuleNameOf(key));
    }
    if (iter != nullptr) kmod_config_iter_free_iter(iter);
  }
  return refused;
}

std::shared_ptr<Drivers> MakeDrivers(const ModuleTexts& texts, std::set<std::string> refused,
                                     std::shared_ptr<ModuleControl> control,
                                     std::unique_ptr<Computer> computer) {
  Index index(texts.dir, texts.modulesDep, texts.modulesBuiltin, texts.builtinModinfo);
  return std::make_shared<DriversImpl>(texts.dir, std::move(index), std::move(refused),
                                       std::move(control), std::move(computer));
}

std::string ModuleNameOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  auto ko = name.find(".ko");
  if (ko != std::string::npos) name.erase(ko);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

void ForgetDescriptions() {
  auto& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.entries.clear();
}

std::shared_ptr<Drivers> OpenDrivers(const Options& options) {
  ModuleTexts texts;
  texts.dir = ResolveDir(options.modulesDir);
  texts.modulesDep = ReadFile(texts.dir + "/modules.dep");
  texts.modulesBuiltin = ReadFile(texts.dir + "/modules.builtin");
  texts.builtinModinfo = ReadFile(texts.dir + "/modules.builtin.modinfo");
  auto control = options.control ? options.control
                                 : std::make_shared<KernelControl>(texts.dir, options.configPaths);
  return MakeDrivers(texts, RefusedModules(texts.dir, options.configPaths), std::move(control),
                     std::make_unique<LocalComputer>(options, texts.dir));
}

}  // namespace tolvane::linux_be::kmod
