// SPDX-License-Identifier: GPL-3.0-or-later
// Another computer's drivers, read over its shared ssh connection: its
// listing read once, its loaded modules asked anew for status and control,
// and loading and unloading by fixed commands.

#include <cerrno>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>

#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/kmod/listing.h"
#include "platform/linux/kmod/modprobe_config.h"
#include "platform/linux/kmod/module_names.h"
#include "platform/linux/kmod/module_source.h"

namespace tolvane::linux_be::kmod {

namespace {

// What a module command may find on the other side, beyond what the exit
// status says.
constexpr int kNotPermitted = 77;

constexpr const char* kLoadedCommand = "cat /proc/modules";

// The other computer, and how commands reach it.
class Remote {
 public:
  Remote(ssh::HostName machine, RemoteOptions options, ssh::Client ssh)
      : m_machine(std::move(machine)), m_options(std::move(options)), m_ssh(std::move(ssh)) {}

  ssh::Outcome Run(const std::string& command, std::chrono::milliseconds timeout) const {
    return m_ssh.Run(m_machine, command, timeout);
  }
  ssh::Streamed Stream(const std::string& command, const ssh::Limits& limits,
                       const std::function<bool(std::string_view)>& sink) const {
    return m_ssh.Stream(m_machine, command, limits, sink);
  }
  const RemoteOptions& Options() const { return m_options; }
  const ssh::HostName& Machine() const { return m_machine; }

 private:
  ssh::HostName m_machine;
  RemoteOptions m_options;
  ssh::Client m_ssh;
};

class RemoteSource : public ModuleSource {
 public:
  RemoteSource(std::shared_ptr<Remote> remote, RemoteListing listing)
      : m_remote(std::move(remote)), m_listing(std::move(listing)) {}

  std::optional<std::string> LoadedForListing() override { return m_listing.procModules; }
  std::optional<std::string> LoadedNow() override {
    ssh::Outcome o = m_remote->Run(kLoadedCommand, std::chrono::seconds(4));
    // A kernel without modules has no /proc/modules, and cat says so.
    if (o.status < 0 || o.status == 255) return std::nullopt;
    return o.output;
  }
  std::vector<std::optional<std::string>> Describe(const std::vector<std::string>& paths) override {
    std::vector<std::optional<std::string>> out;
    for (const auto& path : paths) {
      const auto& descriptions = m_listing.tree->descriptions;
      auto it = descriptions.find(BelowRelease(path, m_listing.release));
      if (it == descriptions.end())
        out.emplace_back();
      else
        out.emplace_back(it->second);
    }
    return out;
  }

  std::string Computer() const override { return m_remote->Machine().str(); }

 private:
  std::shared_ptr<Remote> m_remote;
  RemoteListing m_listing;
};

// Loading and unloading by fixed commands; the module name, checked first,
// is the only word that varies, and it cannot be read as an option.
class RemoteControl : public ModuleControl {
 public:
  explicit RemoteControl(std::shared_ptr<Remote> remote) : m_remote(std::move(remote)) {}
  // The other computer judges each request.
  bool Permitted() override { return true; }
  int Insert(const std::string& name) override {
    return Command("modprobe -b --ignore-install -- ", name);
  }
  int Remove(const std::string& name) override { return Command("rmmod -- ", name); }

 private:
  int Command(const char* program, const std::string& name) {
    if (!IsValidModuleName(name)) return -EINVAL;
    std::string command = std::string(
                              "sh -c 'LC_ALL=C; export LC_ALL; PATH=/usr/sbin:/sbin:$PATH; "
                              "[ \"$(id -u)\" = 0 ] || exit ") +
                          std::to_string(kNotPermitted) + "; " + program + name + " 2>&1'";
    ssh::Outcome o = m_remote->Run(command, std::chrono::seconds(30));
    if (o.status == 0) return 0;
    if (o.status < 0) return -ETIMEDOUT;
    if (o.status == kNotPermitted) return -EPERM;
    if (o.status == 255) return -EHOSTUNREACH;
    const std::pair<const char*, int> messages[] = {{"Operation not permitted", -EPERM},
                                                    {"Permission denied", -EACCES},
                                                    {"File exists", -EEXIST},
                                                    {"Exec format error", -ENOEXEC},
                                                    {"Invalid argument", -EINVAL},
                                                    {"is in use", -EBUSY},
                                                    {"busy", -EBUSY},
                                                    {"not currently loaded", -ENOENT},
                                                    {"not found", -ENOENT},
                                                    {"No such file", -ENOENT},
                                                    {"Function not implemented", -ENOSYS}};
    for (const auto& [text, code] : messages)
      if (o.output.find(text) != std::string::npos) return code;
    return -EIO;
  }

  std::shared_ptr<Remote> m_remote;
};

// The module trees read from other computers, kept while their stamps hold,
// so that a later listing (the next refresh, or a services refresh that asks
// for the drivers' size) reads neither the index files nor the descriptions
// again. A few computers are kept, the least recently listed going first.
class KeptTrees {
 public:
  std::shared_ptr<const ModuleTree> Of(const std::string& computer) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_trees.begin(); it != m_trees.end(); ++it)
      if (it->first == computer) {
        m_trees.splice(m_trees.begin(), m_trees, it);
        return it->second;
      }
    return nullptr;
  }
  void Keep(const std::string& computer, std::shared_ptr<const ModuleTree> tree) {
    std::lock_guard lock(m_mutex);
    m_trees.remove_if([&](const auto& kept) { return kept.first == computer; });
    m_trees.emplace_front(computer, std::move(tree));
    if (m_trees.size() > kComputers) m_trees.pop_back();
  }
  void Forget() {
    std::lock_guard lock(m_mutex);
    m_trees.clear();
  }

 private:
  static constexpr std::size_t kComputers = 16;
  std::mutex m_mutex;
  std::list<std::pair<std::string, std::shared_ptr<const ModuleTree>>> m_trees;
};

KeptTrees& Kept() {
  static auto* trees = new KeptTrees;
  return *trees;
}

// Reads the other computer when first asked, once for its lifetime (one
// refresh); status and control then ask the computer again each time.
class RemoteDrivers : public Drivers {
 public:
  RemoteDrivers(ssh::HostName machine, RemoteOptions options, ssh::Client ssh)
      : m_remote(std::make_shared<Remote>(std::move(machine), std::move(options), std::move(ssh))) {
  }

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    entries.clear();
    if (DWORD e = Load(); e != ERROR_SUCCESS) return e;
    return m_drivers->Enumerate(typeMask, stateMask, entries);
  }
  std::set<std::string> Names() override {
    if (Load() != ERROR_SUCCESS) return {};
    return m_drivers->Names();
  }
  DWORD OpenService(const std::string& name, std::unique_ptr<backend::Service>& service) override {
    service.reset();
    if (DWORD e = Load(); e != ERROR_SUCCESS) return e;
    return m_drivers->OpenService(name, service);
  }

 private:
  DWORD Load() {
    std::lock_guard lock(m_mutex);
    if (m_loaded) return m_error;
    m_loaded = true;
    const std::string computer = text::ToLower(m_remote->Machine().str());
    trace::Span span(trace::Backend::Kmod);
    ListingReader reader(Kept().Of(computer));
    ssh::Limits limits;
    limits.timeout = m_remote->Options().listTimeout;
    limits.silence = m_remote->Options().silence;
    limits.maxBytes = kListingBytes;
    ssh::Streamed run = m_remote->Stream(
        kListingCommand, limits, [&](std::string_view bytes) { return reader.Feed(bytes); });
    std::string why;
    std::optional<RemoteListing> listing;
    if ((run.ending == ssh::Ending::Exited && run.status == 0) ||
        run.ending == ssh::Ending::Stopped)
      listing = reader.Finish(&why);
    if (!listing) {
      // A computer that gave no listing in time has none to give now; one
      // that answered with something else, or with more than any listing
      // holds, gave no listing.
      const bool answered = run.ending == ssh::Ending::Exited ||
                            run.ending == ssh::Ending::Stopped ||
                            run.ending == ssh::Ending::TooLarge;
      m_error = answered ? ERROR_INVALID_DATA : RPC_S_SERVER_UNAVAILABLE;
      if (run.ending == ssh::Ending::TooLarge) why = "more output than a listing has";
      // An ssh that failed or was given up on said so; a listing that came
      // back broken, or a command that failed there, did not.
      const bool said = run.ending != ssh::Ending::Stopped &&
                        (run.ending != ssh::Ending::Exited || run.status == 255);
      if (said) {
        span.End("read the listing", computer, static_cast<long>(m_error),
                 "(" + (why.empty() ? std::string("no listing") : why) + ")");
      } else {
        span.Fail("read the listing", m_remote->Machine().str(), static_cast<long>(m_error),
                  run.status > 0
                      ? "the driver listing ended with exit status " + std::to_string(run.status)
                      : "the driver listing came back cut short or malformed" +
                            (why.empty() ? std::string() : " (" + why + ")"));
      }
      return m_error;
    }
    if (!listing->treeWasKept) Kept().Keep(computer, listing->tree);
    if (span.on())
      span.End(
          "read the listing", computer, 0,
          std::string(listing->treeWasKept ? "(the kept module tree)" : "(a new module tree)") +
              (why.empty() ? "" : " (" + why + ")"));
    std::set<std::string> refused = RefusedByFiles(listing->config);
    std::shared_ptr<const ModuleTree> tree = listing->tree;
    m_drivers =
        MakeDrivers(tree->texts, std::move(refused), std::make_shared<RemoteControl>(m_remote),
                    std::make_unique<RemoteSource>(m_remote, std::move(*listing)));
    return m_error = ERROR_SUCCESS;
  }

  std::shared_ptr<Remote> m_remote;
  std::mutex m_mutex;
  bool m_loaded = false;
  DWORD m_error = ERROR_SUCCESS;
  std::shared_ptr<Drivers> m_drivers;
};

}  // namespace

void ForgetModuleTrees() { Kept().Forget(); }

std::shared_ptr<Drivers> OpenRemoteDrivers(const ssh::HostName& machine,
                                           const RemoteOptions& options, const ssh::Client& ssh) {
  return std::make_shared<RemoteDrivers>(machine, options, ssh);
}

}  // namespace tolvane::linux_be::kmod
