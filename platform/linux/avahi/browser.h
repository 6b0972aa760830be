// The computers of the local network as the network browser lists them: this
// computer first, then the hosts of the user's ssh configuration, then the
// hosts that announce themselves over mDNS (through the Avahi daemon), in the
// order they were found; each name once, letter case aside. Every name is
// entered in the directory of computers with how ssh reaches it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/base/utf8.h"
#include "platform/linux/ssh/config.h"

namespace tolvane::linux_be::avahi {

struct Options {
  // How long to listen when the daemon does not say sooner that it has told
  // all it knows.
  std::chrono::milliseconds browseTime{1500};
  std::vector<std::string> serviceTypes{"_workstation._tcp", "_ssh._tcp", "_sftp-ssh._tcp"};
  // The ssh configuration whose Host aliases are listed.
  ssh::ConfigFiles sshConfig;
  // Whether the system's resolver asks mDNS for ".local" names; when it does
  // not, an announced computer is reached at the address it announced.
  std::string nsswitch = "/etc/nsswitch.conf";
};

std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(const Options& options = {});

// "host.local." -> "host": the name the tree shows.
std::string BareHostName(std::string_view mdnsName);

// The computer an announcement resolved to, as the tree shows it and as ssh
// is given it: the mDNS name where the resolver asks mDNS, else the IPv4
// address announced (address may be empty). Nothing when either is not a
// plain host name, so that no name from the network reaches ssh otherwise.
struct Announced {
  std::string name;
  std::string destination;
};
std::optional<Announced> ComputerOfAnnouncement(std::string_view hostName,
                                                std::string_view ipv4Address,
                                                bool resolverAsksMdns);

// UTF-8 as the platform's wide characters; a broken sequence reads as U+FFFD.
using text::WideFromUtf8;

}  // namespace tolvane::linux_be::avahi
