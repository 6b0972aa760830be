// SPDX-License-Identifier: GPL-3.0-or-later
// What an mDNS announcement resolves to: the name the tree shows and how ssh
// reaches it, never a name that ssh could read as anything else.
#include "platform/linux/avahi/discovery.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace tolvane::linux_be::avahi {
namespace {

// Two tables of inputs and expected results check how an announced host name is shortened for
// display, and then how name, address and mDNS flag together give a destination or no computer.
TEST(Announcements, HostNamesLoseTheLocalDomain) {
  // The suffix matches in either letter case and with a final dot, but ".local" stays whole, as
  // cutting it would leave an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"peer.local", "peer"}, {"peer.local.", "peer"},
      {"Peer.LOCAL", "Peer"}, {"peer.example", "peer.example"},
      {".local", ".local"},   {"peer", "peer"},
      {"local", "local"},
  };
  for (const auto& [mdns, bare] : cases) EXPECT_EQ(BareHostName(mdns), bare) << mdns;
}

TEST(Announcements, OnlyPlainNamesAreListedAndReachedByMdnsNameOrAddress) {
  // With mdns false the address becomes the destination, or the mDNS name if the address is empty;
  // nullopt means the announcement is refused.
  struct Case {
    const char* host;
    const char* address;
    bool mdns;
    std::optional<std::pair<std::string, std::string>> computer;
  };
  // Must outlive cases, which keeps only its c_str() pointer.
  const std::string longName = std::string(300, 'a') + ".local";
  const Case cases[] = {
      {"peer.local.", "169.254.7.2", true, {{"peer", "peer.local"}}},
      {"peer.local", "169.254.7.2", false, {{"peer", "169.254.7.2"}}},
      {"peer.local", "", false, {{"peer", "peer.local"}}},
      {"Peer.LOCAL", "", true, {{"Peer", "Peer.LOCAL"}}},
      {"-oProxyCommand=x.local", "", true, std::nullopt},
      {"-peer.local", "169.254.7.2", false, std::nullopt},
      {"a b.local", "", true, std::nullopt},
      {longName.c_str(), "", true, std::nullopt},
      {"h\xc3\xa9te.local", "", true, std::nullopt},
      {"%h.local", "", true, std::nullopt},
      {"peer.local", "fe80::1%eth0", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ComputerOfAnnouncement(c.host, c.address, c.mdns);
    // Stops the test on a mismatch, so c.computer holds a value whenever got does below.
    ASSERT_EQ(got.has_value(), c.computer.has_value()) << c.host;
    if (got) {
      EXPECT_EQ(got->name.str(), c.computer->first) << c.host;
      EXPECT_EQ(got->destination.str(), c.computer->second) << c.host;
    }
  }
}

}  // namespace
}  // namespace tolvane::linux_be::avahi
