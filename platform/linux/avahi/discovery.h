// SPDX-License-Identifier: GPL-3.0-or-later
// The computers that announce themselves over mDNS, as the Avahi daemon finds
// them: each with the name the tree shows and how ssh reaches it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/ssh/host_names.h"

namespace tolvane::linux_be::avahi {

struct Options {
  // How long to listen when the daemon does not say sooner that it has told
  // all it knows.
  std::chrono::milliseconds browseTime{1500};
  // Each announcement is resolved by a resolver of its own in the daemon,
  // which refuses a client's objects past its limit (about a thousand in
  // Debian's) and answers the more slowly the more are at work: so many are
  // at work at once, and the others wait their turn in the order they came.
  std::size_t resolversAtOnce = 64;
  // How long a resolver has the first time: a computer whose records the
  // daemon holds answers in a millisecond, and in tens of them while others
  // flood it. One that did not answer gets a second, longer chance once
  // every announcement has had its first.
  std::chrono::milliseconds firstChance{50};
  std::chrono::milliseconds secondChance{500};
  // However many announce, each gets its first chance within this time:
  // a thousand that never resolve take all of it, second chances given.
  std::chrono::milliseconds floodTime{10000};
  // The ssh computers' types, and kSmb for Windows computers and Samba
  // servers.
  std::vector<std::string> serviceTypes{"_workstation._tcp", "_ssh._tcp", "_sftp-ssh._tcp",
                                        "_smb._tcp"};
  // Whether the system's resolver asks mDNS for ".local" names; when it does
  // not, an announced computer is reached at the address it announced.
  std::string nsswitch = "/etc/nsswitch.conf";
};

// The type Samba servers, NAS boxes and some Windows computers announce.
inline constexpr char kSmb[] = "_smb._tcp";

// The computer an announcement resolved to, as the tree shows it and as ssh
// is given it: the mDNS name where the resolver asks mDNS, else the IPv4
// address announced (address may be empty). Nothing when either is not a
// plain host name, so that no name from the network reaches ssh otherwise.
// Its mDNS name and address as announced tell it apart from the computers
// of the ssh configuration; they are never handed to ssh.
struct Announced {
  ssh::HostName name;
  ssh::HostName destination;
  std::string hostName;     // "name.local", without the final dot
  std::string address;      // the IPv4 address, or empty
  std::string serviceType;  // what it announced
};

std::optional<Announced> ComputerOfAnnouncement(std::string_view hostName,
                                                std::string_view ipv4Address,
                                                bool resolverAsksMdns);

// "host.local." -> "host": the name the tree shows.
std::string BareHostName(std::string_view mdnsName);

// The other computers found within the browse time, in the order they were
// found, possibly repeated; none when the daemon is not there. This
// computer's own announcements are left out.
std::vector<Announced> Discover(const Options& options);

}  // namespace tolvane::linux_be::avahi
