// The network browser: this computer, the ssh configuration's hosts and the
// computers discovered, each once, entered in the directory of computers.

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

// The server type bits of every computer listed: as far as the browser can
// tell, each one is a workstation and a server that answers our service
// protocol.
constexpr DWORD kType = codes::kServerWorkstation | codes::kServerServer | codes::kServerNt;

class Browser : public backend::BrowserBackend {
 public:
  Browser(std::shared_ptr<ssh::Directory> directory, Options options)
      : m_directory(std::move(directory)), m_options(std::move(options)) {}

  DWORD EnumerateServers(DWORD serverType, std::vector<backend::ServerEntry>& servers) override {
    servers.clear();
    if ((serverType & kType) == 0) return NERR_Success;
    std::vector<std::string> names;
    auto listed = [&](const std::string& name) {
      return std::any_of(names.begin(), names.end(),
                         [&](const auto& n) { return text::EqualsIgnoringCase(n, name); });
    };
    m_directory->Forget();
    // This computer comes first and is there without any network at all.
    std::string self = ssh::LocalHostName();
    if (!self.empty()) names.push_back(self);
    // Then the machines the user has named for ssh, reached by that name so
    // that the user's own settings for them apply.
    for (const auto& alias : ssh::ConfiguredHosts(m_options.sshConfig)) {
      auto host = ssh::HostName::Of(alias);
      if (!host || listed(alias)) continue;
      names.push_back(alias);
      m_directory->Remember(*host, *host);
    }
    for (const auto& found : avahi::Discover(m_options.mdns)) {
      if (listed(found.name.str())) continue;
      names.push_back(found.name.str());
      m_directory->Remember(found.name, found.destination);
    }
    for (const auto& name : names)
      servers.push_back(backend::ServerEntry{text::WideFromUtf8(name), codes::kPlatformNt, kType});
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
