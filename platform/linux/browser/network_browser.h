// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser of the Linux back ends: the computers of the local
// network as the tree lists them. This computer first, then the hosts of the
// user's ssh configuration, then the hosts that announce themselves over
// mDNS for ssh, in the order they were found, then the Windows computers
// (windows_computers.h); each name once, letter case aside, an ssh source's
// before a Windows source's, and each machine once: an announced computer
// that a Host alias already reaches is listed under the alias alone. Every
// name is entered in the directory of computers with how it is reached.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/backend/backend.h"
#include "platform/linux/avahi/discovery.h"
#include "platform/linux/browser/windows_computers.h"
#include "platform/linux/ssh/config.h"
#include "platform/linux/ssh/directory.h"

namespace tolvane::linux_be::browser {

struct Options {
  avahi::Options mdns;
  // The ssh configuration whose Host aliases are listed.
  ssh::ConfigFiles sshConfig;
  // The ssh client that tells where each alias goes, and how long the
  // aliases of one listing may take it all told.
  std::string sshProgram = "ssh";
  std::chrono::milliseconds aliasBudget{3000};
  WindowsOptions windows;
};

// Whether a Host alias whose host (as ssh makes it of the configuration) is
// host goes to the announced computer: its mDNS name or its address, letter
// case and a final dot aside. No name is looked up: a HostName that some
// resolver would turn into that address is not known to be the same.
bool GoesTo(std::string_view host, const avahi::Announced& announced);

// directory: filled anew by every listing.
std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(
    std::shared_ptr<ssh::Directory> directory, const Options& options = {});

}  // namespace tolvane::linux_be::browser
