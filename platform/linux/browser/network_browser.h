// The network browser of the Linux back ends: the computers of the local
// network as the tree lists them. This computer first, then the hosts of the
// user's ssh configuration, then the hosts that announce themselves over
// mDNS, in the order they were found; each name once, letter case aside.
// Every name is entered in the directory of computers with how ssh reaches it.
#pragma once

#include <memory>

#include "platform/backend/backend.h"
#include "platform/linux/avahi/discovery.h"
#include "platform/linux/ssh/config.h"
#include "platform/linux/ssh/directory.h"

namespace tolvane::linux_be::browser {

struct Options {
  avahi::Options mdns;
  // The ssh configuration whose Host aliases are listed.
  ssh::ConfigFiles sshConfig;
};

// directory: filled anew by every listing.
std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(
    std::shared_ptr<ssh::Directory> directory, const Options& options = {});

}  // namespace tolvane::linux_be::browser
