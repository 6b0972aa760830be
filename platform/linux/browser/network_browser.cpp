// The network browser: this computer, the ssh configuration's hosts, the
// computers discovered and the Windows computers, each once, entered in the
// directory of computers.

#include "platform/linux/browser/network_browser.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/server_codes.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace tolvane::linux_be::browser {
namespace {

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
    for (const auto& alias : ssh::ConfiguredHosts(m_options.sshConfig)) {
      auto host = ssh::HostName::Of(alias);
      if (!host || listed(alias)) continue;
      add(alias);
      m_directory->Remember(*host, *host);
    }
    const std::vector<avahi::Announced> found = avahi::Discover(m_options.mdns);
    for (const auto& f : found) {
      if (f.serviceType == avahi::kSmb || listed(f.name.str())) continue;
      add(f.name.str());
      m_directory->Remember(f.name, f.destination);
    }
    // A name that an ssh source listed as well is reached over ssh: a
    // computer that answers both is a Linux computer with a Samba server,
    // whose real services are systemd's.
    windows.AddAnnounced(found);
    for (const auto& c : windows.Finish(listed)) {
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

std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(
    std::shared_ptr<ssh::Directory> directory, const Options& options) {
  return std::make_shared<Browser>(std::move(directory), options);
}

}  // namespace tolvane::linux_be::browser
