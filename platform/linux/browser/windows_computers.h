// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows computers of the tree (and Samba servers), from three sources
// in this order: the administrator's list, the computers that announce
// _smb._tcp over mDNS, and the workgroup's browse list where a master
// browser answers. Each is asked for its server information, all at once,
// each within a bound; where one answers, its type bits are its type, so
// that one that says it is no NT computer is not listed as one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/server_codes.h"
#include "platform/base/win32types.h"
#include "platform/linux/avahi/discovery.h"
#include "platform/linux/ssh/host_names.h"
#include "platform/linux/svcctl/computers.h"
#include "platform/linux/svcctl/queries.h"
#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::browser {

struct WindowsOptions {
  bool enabled = true;
  // The administrator's lists (svcctl::ListedComputers).
  svcctl::ComputerFiles lists;
  // Whether the workgroup's browse list is asked for.
  bool browseList = true;
  // The helper, its bounds, Samba's client configuration.
  svcctl::QueryOptions queries;
  // The login each computer's server information is asked with; empty:
  // anonymous.
  svcctl::CredentialSource credentials;
  // The user's Kerberos ticket first, for a computer named by host name.
  bool useKerberosTicket = true;
};

struct WindowsComputer {
  ssh::HostName name;
  ssh::HostName address;  // where the service-control protocol reaches it
  DWORD platformId = codes::kPlatformNt;
  DWORD type = 0;
};

// The type bits of a computer that did not tell its own: a workstation and
// a server that answers the service protocol, as every computer the tree
// lists is taken to be.
inline constexpr DWORD kAssumedType =
    codes::kServerWorkstation | codes::kServerServer | codes::kServerNt;

// One search, from the start of a listing to its end.
class WindowsSearch {
 public:
  // Reads the administrator's lists and asks their computers and the
  // browse list at once.
  explicit WindowsSearch(const WindowsOptions& options);
  ~WindowsSearch();

  // The computers mDNS found, of which those that announced _smb._tcp count.
  void AddAnnounced(const std::vector<avahi::Announced>& found);

  // The computers found, in the order of their sources, each name once and
  // none that listed(name) says is listed already, or that is this
  // computer; with their type bits once they answered, or when their time
  // ran out kAssumedType.
  std::vector<WindowsComputer> Finish(const std::function<bool(const std::string&)>& listed);

 private:
  struct Candidate;
  void Add(const std::string& name, const std::string& address);

  WindowsOptions m_options;
  svcctl::Queries m_queries;
  std::vector<Candidate> m_candidates;
  std::size_t m_browse = 0;
  bool m_browsing = false;
};

// Whether a name or address means this computer: its host name, a loopback
// address or name, or an address of one of its interfaces.
bool IsThisComputer(const std::string& nameOrAddress);

}  // namespace tolvane::linux_be::browser
