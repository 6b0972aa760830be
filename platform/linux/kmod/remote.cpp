// Another computer's drivers, read over its shared ssh connection.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/text.h"
#include "platform/linux/kmod/computer.h"

namespace tolvane::linux_be::kmod {

// Reads, and changes nothing: the running kernel's release, /proc/modules,
// the modules folder's index files, the modprobe.d files in the folders and
// order libkmod reads them, and the description of every module file (for
// at most five seconds; of modinfo's records only the file and the
// description travel). Each part is one line, "name base64", so that no
// content can be taken for the framing; "end" says nothing was cut off.
// One line of sh, quoted once, so that any login shell hands it to sh.
const char* const kListingCommand =
    "sh -c '"
    "LC_ALL=C; export LC_ALL; PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH; "
    "s() { printf \"%s \" \"$1\"; base64 -w0; echo; }; "
    "r=$(uname -r); d=/lib/modules/$r; "
    "printf %s \"$r\" | s release; "
    "cat /proc/modules 2>/dev/null | s proc; "
    "cat \"$d/modules.dep\" 2>/dev/null | s dep; "
    "cat \"$d/modules.builtin\" 2>/dev/null | s builtin; "
    "cat \"$d/modules.builtin.modinfo\" 2>/dev/null | s builtin.modinfo; "
    "for c in /etc/modprobe.d /run/modprobe.d /usr/local/lib/modprobe.d "
    "/lib/modprobe.d /usr/lib/modprobe.d; do for f in \"$c\"/*.conf; do "
    "if [ -f \"$f\" ] || [ -c \"$f\" ]; then "
    "printf \"%s \" \"$f\" | s conf; cat \"$f\" 2>/dev/null | s text; "
    "fi; done; done; "
    "{ cd \"$d\" 2>/dev/null && cut -d: -f1 modules.dep 2>/dev/null "
    "| timeout 5 xargs -r modinfo -0 2>/dev/null "
    "| grep -z -a -E \"^(filename:|description=)\"; } | s modinfo; "
    "echo end'";

namespace {

using Clock = std::chrono::steady_clock;

// What a module command may find on the other side, beyond what the exit
// status says.
constexpr int kNotPermitted = 77;

constexpr const char* kLoadedCommand = "cat /proc/modules";

std::optional<std::string> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    int v = value(text[i]);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  for (; i < text.size(); ++i)
    if (text[i] != '=') return std::nullopt;
  return out;
}

// The path of a module file below the modules folder of release, so that a
// description is found whatever folder modinfo printed it under.
std::string BelowRelease(std::string_view path, const std::string& release) {
  std::string mark = "/" + release + "/";
  auto at = path.rfind(mark);
  return std::string(at == std::string_view::npos ? path : path.substr(at + mark.size()));
}

}  // namespace

std::optional<RemoteListing> ParseListing(std::string_view output) {
  RemoteListing listing;
  bool ended = false, released = false;
  std::optional<std::string> configPath;
  std::string modinfo;
  while (!output.empty() && !ended) {
    std::size_t end = output.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end + 1);
    if (line == "end") {
      ended = true;
      break;
    }
    auto blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, blank);
    std::optional<std::string> value = DecodeBase64(line.substr(blank + 1));
    if (!value) return std::nullopt;
    if (name == "release") {
      listing.release = *value;
      released = true;
    } else if (name == "proc") {
      listing.procModules = std::move(*value);
    } else if (name == "dep") {
      listing.texts.modulesDep = std::move(*value);
    } else if (name == "builtin") {
      listing.texts.modulesBuiltin = std::move(*value);
    } else if (name == "builtin.modinfo") {
      listing.texts.builtinModinfo = std::move(*value);
    } else if (name == "conf") {
      // The path, then a blank (so that no path encodes as nothing).
      if (value->empty() || value->back() != ' ') return std::nullopt;
      value->pop_back();
      configPath = std::move(*value);
    } else if (name == "text") {
      if (!configPath) return std::nullopt;
      listing.config.emplace_back(std::move(*configPath), std::move(*value));
      configPath.reset();
    } else if (name == "modinfo") {
      modinfo = std::move(*value);
    }
  }
  // A release is a single folder name; anything else is no kernel's.
  if (!ended || !released || listing.release.empty() ||
      listing.release.find('/') != std::string::npos || listing.release == "." ||
      listing.release == "..")
    return std::nullopt;
  listing.texts.dir = "/lib/modules/" + listing.release;

  // "filename:    PATH", then that module's "key=value" records, each ended
  // by a zero.
  std::string current;
  for (std::size_t at = 0; at < modinfo.size();) {
    std::size_t end = modinfo.find('\0', at);
    if (end == std::string::npos) end = modinfo.size();
    std::string_view record(modinfo.data() + at, end - at);
    at = end + 1;
    constexpr std::string_view kFile = "filename:";
    constexpr std::string_view kDescription = "description=";
    if (record.substr(0, kFile.size()) == kFile) {
      record.remove_prefix(kFile.size());
      while (!record.empty() && (record.front() == ' ' || record.front() == '\t'))
        record.remove_prefix(1);
      current = BelowRelease(record, listing.release);
      listing.descriptions.emplace(current, std::string());
    } else if (!current.empty() && record.substr(0, kDescription.size()) == kDescription) {
      auto& d = listing.descriptions[current];
      if (d.empty()) d = std::string(record.substr(kDescription.size()));
    }
  }
  return listing;
}

bool IsValidModuleName(std::string_view name) {
  // The kernel keeps at most 55 bytes of a module's name.
  return !name.empty() && name.size() <= 55 && name.front() != '-' &&
         text::IsAsciiWordOf(name, "_-");
}

namespace {

// The other computer, and how commands reach it.
class Remote {
 public:
  Remote(ssh::HostName machine, RemoteOptions options, ssh::Client ssh)
      : m_machine(std::move(machine)), m_options(std::move(options)), m_ssh(std::move(ssh)) {}

  ssh::Outcome Run(const std::string& command, std::chrono::milliseconds timeout) const {
    return m_ssh.Run(m_machine, command, timeout);
  }
  const RemoteOptions& Options() const { return m_options; }

 private:
  ssh::HostName m_machine;
  RemoteOptions m_options;
  ssh::Client m_ssh;
};

class RemoteComputer : public Computer {
 public:
  RemoteComputer(std::shared_ptr<Remote> remote, RemoteListing listing)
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
      auto it = m_listing.descriptions.find(BelowRelease(path, m_listing.release));
      if (it == m_listing.descriptions.end())
        out.emplace_back();
      else
        out.emplace_back(it->second);
    }
    return out;
  }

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

// libkmod reads the configuration from folders; the other computer's files
// are laid out in a private folder of their own, one per folder they came
// from and in the same order, so that libkmod's own rules (the first file of
// a name wins) apply to them.
std::set<std::string> RefusedOf(const RemoteListing& listing) {
  if (listing.config.empty()) return {};
  char pattern[] = "/tmp/tolvane-modprobe-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return {};
  const std::filesystem::path root(pattern);
  std::vector<std::string> folders, paths;
  for (const auto& [path, text] : listing.config) {
    std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    std::string base = p.filename().string();
    if (base.empty() || base == "." || base == "..") continue;
    auto it = std::find(folders.begin(), folders.end(), folder);
    std::size_t index = static_cast<std::size_t>(it - folders.begin());
    if (it == folders.end()) {
      folders.push_back(folder);
      paths.push_back((root / std::to_string(index)).string());
      std::filesystem::create_directory(paths.back());
    }
    std::ofstream(root / std::to_string(index) / base, std::ios::binary) << text;
  }
  std::set<std::string> refused = RefusedModules(listing.texts.dir, paths);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return refused;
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
    ssh::Outcome o = m_remote->Run(kListingCommand, m_remote->Options().listTimeout);
    std::optional<RemoteListing> listing;
    if (o.status == 0) listing = ParseListing(o.output);
    if (!listing) return m_error = RPC_S_SERVER_UNAVAILABLE;
    std::set<std::string> refused = RefusedOf(*listing);
    ModuleTexts texts = listing->texts;
    m_drivers = MakeDrivers(texts, std::move(refused), std::make_shared<RemoteControl>(m_remote),
                            std::make_unique<RemoteComputer>(m_remote, std::move(*listing)));
    return m_error = ERROR_SUCCESS;
  }

  std::shared_ptr<Remote> m_remote;
  std::mutex m_mutex;
  bool m_loaded = false;
  DWORD m_error = ERROR_SUCCESS;
  std::shared_ptr<Drivers> m_drivers;
};

}  // namespace

std::shared_ptr<Drivers> OpenRemoteDrivers(const ssh::HostName& machine,
                                           const RemoteOptions& options, const ssh::Client& ssh) {
  return std::make_shared<RemoteDrivers>(machine, options, ssh);
}

}  // namespace tolvane::linux_be::kmod
