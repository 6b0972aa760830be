// The network browser of the Linux back ends: the computers of the local
// network as the tree lists them. This computer first, then the hosts of the
// user's ssh configuration, then the hosts that announce themselves over
// mDNS for ssh, in the order they were found, then the Windows computers
// (windows_computers.h); each name once, letter case aside, an ssh source's
// before a Windows source's. Every name is entered in the directory of
// computers with how it is reached.
#pragma once

#include <memory>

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
  WindowsOptions windows;
};

// directory: filled anew by every listing.
std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(
    std::shared_ptr<ssh::Directory> directory, const Options& options = {});

}  // namespace tolvane::linux_be::browser
