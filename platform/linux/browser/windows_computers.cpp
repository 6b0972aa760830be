// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows computers of one listing of the tree, from their three sources.

#include "platform/linux/browser/windows_computers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/linux/svcctl/logon.h"

namespace tolvane::linux_be::browser {
namespace {

using Clock = std::chrono::steady_clock;

// The dot is part of the comparison: "localhost.localdomain" matches on its first ten characters,
// while "localhostess" does not.
bool IsLoopbackName(const std::string& name) {
  return text::EqualsIgnoringCase(name, "localhost") ||
         (name.size() > 10 && text::EqualsIgnoringCase(name.substr(0, 10), "localhost."));
}

}  // namespace

// Works from the text alone and looks no name up: a host name that is neither local nor a loopback
// name fails inet_pton and counts as another computer, even if it would resolve to this one. Only
// IPv4 literals get as far as the interface check.
bool IsThisComputer(const std::string& nameOrAddress) {
  if (ssh::IsLocalMachine(nameOrAddress) || IsLoopbackName(nameOrAddress)) return true;
  in_addr address{};
  if (::inet_pton(AF_INET, nameOrAddress.c_str(), &address) != 1) return false;
  if ((ntohl(address.s_addr) >> 24) == 127) return true;
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return false;
  bool own = false;
  // An interface without an address has a null ifa_addr, so that is tested before the family.
  for (const ifaddrs* i = interfaces; i != nullptr && !own; i = i->ifa_next)
    own = i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET &&
          reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == address.s_addr;
  ::freeifaddrs(interfaces);
  return own;
}

// question is the handle AskServerInformation gave, by which Finish fetches this computer's
// answer.
struct WindowsSearch::Candidate {
  std::string name;
  std::string address;
  std::size_t question = 0;
};

WindowsSearch::WindowsSearch(const WindowsOptions& options)
    : m_options(options), m_queries(options.queries) {
  if (!m_options.enabled) return;
  // The browse list waits for answers to broadcasts: asked first, so that
  // its time passes while the rest is asked.
  if (m_options.browseList) {
    m_browse = m_queries.AskBrowseList();
    m_browsing = true;
  }
  for (const auto& c : svcctl::ListedComputers(m_options.lists)) Add(c.name, c.address);
}

// Defined here because destroying the vector needs Candidate complete, and the header only
// declares it.
WindowsSearch::~WindowsSearch() = default;

// The first source to give a name wins: a later one with the same name is dropped along with its
// address, and no second question is asked.
void WindowsSearch::Add(const std::string& name, const std::string& address) {
  if (!svcctl::IsValidComputerName(name) || !svcctl::IsValidComputerName(address)) return;
  for (const Candidate& c : m_candidates)
    if (text::EqualsIgnoringCase(c.name, name)) return;
  // This computer is listed first already, and reached on its own.
  if (IsThisComputer(name) || IsThisComputer(address)) {
    if (trace::Enabled(trace::Backend::Svcctl))
      trace::Call(trace::Backend::Svcctl, "list " + address, name, {}, 0,
                  "(this computer: not listed again)");
    return;
  }
  Candidate c{name, address, 0};
  const svcctl::Login login =
      m_options.credentials ? m_options.credentials(name, address) : svcctl::Login{};
  const bool ticketFirst = m_options.useKerberosTicket && !svcctl::IsAddress(address);
  c.question = m_queries.AskServerInformation(address, login, ticketFirst);
  m_candidates.push_back(std::move(c));
}

// Has to come before Finish, which collects the answers to what is asked here.
void WindowsSearch::AddAnnounced(const std::vector<avahi::Announced>& found) {
  if (!m_options.enabled) return;
  for (const auto& f : found)
    if (f.serviceType == avahi::kSmb) Add(f.name.str(), f.destination.str());
}

// The browse list's names are added only here, so they come last and their questions start later
// than the others'. The listed check waits until now too, so a computer it rejects has been asked
// in vain.
std::vector<WindowsComputer> WindowsSearch::Finish(
    const std::function<bool(const std::string&)>& listed) {
  std::vector<WindowsComputer> computers;
  if (!m_options.enabled) return computers;
  if (m_browsing) {
    m_queries.WaitFor(m_browse);
    if (auto servers = m_queries.BrowseListAnswer(m_browse))
      for (const auto& name : *servers) Add(name, name);
  }
  // Every question has been asked by now; each ends within its own bound,
  // and those still waiting for a free helper get as long again.
  m_queries.Wait(Clock::now() + 2 * m_options.queries.timeout);
  for (const Candidate& c : m_candidates) {
    auto name = ssh::HostName::Of(c.name);
    auto address = ssh::HostName::Of(c.address);
    if (!name || !address || listed(c.name)) continue;
    WindowsComputer computer{*name, *address, codes::kPlatformNt, kAssumedType};
    if (auto info = m_queries.ServerInformationAnswer(c.question)) {
      computer.platformId = info->platformId;
      computer.type = info->type;
    }
    computers.push_back(std::move(computer));
  }
  return computers;
}

}  // namespace tolvane::linux_be::browser
