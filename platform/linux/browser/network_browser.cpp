// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser: this computer, the ssh configuration's hosts, the
// computers discovered and the Windows computers, each once, entered in the
// directory of computers.

#include "platform/linux/browser/network_browser.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/server_codes.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace tolvane::linux_be::browser {
namespace {

bool Named(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const auto& n) { return text::EqualsIgnoringCase(n, name); });
}

// Where ssh takes each alias, within the budget.
std::vector<std::string> HostsOf(const std::vector<ssh::HostName>& aliases,
                                 const Options& options) {
  std::vector<std::string> hosts;
  const auto deadline = std::chrono::steady_clock::now() + options.aliasBudget;
  for (const auto& alias : aliases) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::string host = ssh::HostNameOf(alias, options.sshProgram, options.sshConfig, left);
    if (!host.empty()) hosts.push_back(std::move(host));
  }
  return hosts;
}

class Browser : public backend::BrowserBackend {
 public:
  Browser(std::shared_ptr<ssh::Directory> directory, Options options)
      : m_directory(std::move(directory)), m_options(std::move(options)) {}

  DWORD EnumerateServers(DWORD serverType, std::vector<backend::ServerEntry>& servers) override {
    servers.clear();
    // As far as the browser can tell, a computer that does not say is a
    // workstation and a server that answers our service protocol.
    struct Listed {
      std::string name;
      DWORD platform;
      DWORD type;
    };
    std::vector<Listed> names;
    auto add = [&](const std::string& name, DWORD platform = codes::kPlatformNt,
                   DWORD type = kAssumedType) {
      names.push_back({name, platform, type});
    };
    auto listed = [&](const std::string& name) {
      return std::any_of(names.begin(), names.end(),
                         [&](const auto& n) { return text::EqualsIgnoringCase(n.name, name); });
    };
    m_directory->Forget();
    // The Windows computers are asked about while the rest is found.
    WindowsSearch windows(m_options.windows);
    // This computer comes first and is there without any network at all.
    std::string self = ssh::LocalHostName();
    if (!self.empty()) add(self);
    if (auto host = ssh::HostName::Of(self)) m_directory->Remember(*host, *host, ssh::Reach::Local);
    // Then the machines the user has named for ssh, reached by that name so
    // that the user's own settings for them apply.
    std::vector<ssh::HostName> aliases;
    for (const auto& alias : ssh::ConfiguredHosts(m_options.sshConfig)) {
      auto host = ssh::HostName::Of(alias);
      if (!host || listed(alias)) continue;
      add(alias);
      m_directory->Remember(*host, *host);
      aliases.push_back(*host);
    }
    const std::vector<avahi::Announced> found = avahi::Discover(m_options.mdns);
    // An announced computer that an alias goes to is that alias's machine,
    // reached the alias's way; any of its announcements may tell. ssh is
    // asked only when something new was announced.
    std::vector<std::string> ofAliases;
    if (std::any_of(found.begin(), found.end(),
                    [&](const auto& f) { return !listed(f.name.str()); }))
      for (const std::string& host : HostsOf(aliases, m_options))
        for (const auto& f : found)
          if (GoesTo(host, f)) ofAliases.push_back(f.name.str());
    auto known = [&](const std::string& name) { return listed(name) || Named(ofAliases, name); };
    for (const auto& f : found) {
      if (f.serviceType == avahi::kSmb || known(f.name.str())) continue;
      add(f.name.str());
      m_directory->Remember(f.name, f.destination);
    }
    // A name that an ssh source listed as well is reached over ssh: a
    // computer that answers both is a Linux computer with a Samba server,
    // whose real services are systemd's.
    windows.AddAnnounced(found);
    for (const auto& c : windows.Finish(known)) {
      add(c.name.str(), c.platformId, c.type);
      m_directory->Remember(c.name, c.address, ssh::Reach::Svcctl);
    }
    for (const auto& n : names)
      if ((n.type & serverType) != 0)
        servers.push_back(backend::ServerEntry{text::WideFromUtf8(n.name), n.platform, n.type});
    return NERR_Success;
  }

 private:
  std::shared_ptr<ssh::Directory> m_directory;
  Options m_options;
};

}  // namespace

bool GoesTo(std::string_view host, const avahi::Announced& announced) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return !host.empty() && (text::EqualsIgnoringCase(host, announced.hostName) ||
                           text::EqualsIgnoringCase(host, announced.address));
}

std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(
    std::shared_ptr<ssh::Directory> directory, const Options& options) {
  return std::make_shared<Browser>(std::move(directory), options);
}

}  // namespace tolvane::linux_be::browser
