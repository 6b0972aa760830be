// The computers of the local network as the network browser lists them: this
// computer first, then the hosts that announce themselves over mDNS (through
// the Avahi daemon), in the order they were found.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/utf8.h"

namespace tolvane::linux_be::avahi {

struct Options {
  // How long to listen when the daemon does not say sooner that it has told
  // all it knows.
  std::chrono::milliseconds browseTime{1500};
  std::vector<std::string> serviceTypes{"_workstation._tcp", "_ssh._tcp"};
};

std::shared_ptr<backend::BrowserBackend> MakeBrowserBackend(
    const Options& options = {});

// "host.local." -> "host": the name the service manager is opened with.
std::string BareHostName(std::string_view mdnsName);

// UTF-8 as the platform's wide characters; a broken sequence reads as U+FFFD.
using backend::WideFromUtf8;

}  // namespace tolvane::linux_be::avahi
