// SPDX-License-Identifier: GPL-3.0-or-later
// The network browser without an Avahi daemon, and with two real daemons in
// network namespaces of the test's own, joined by a veth pair: the test's
// daemon finds the other one's workstation.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/base/server_codes.h"
#include "platform/base/utf8.h"
#include "platform/linux/browser/network_browser.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::linux_be::browser {
namespace {

using testing::Kill;
using testing::NamespaceHolder;
using testing::PrivateBus;
using testing::ProgramExists;
using testing::RunIn;
using testing::TempDir;
using testing::WaitForLine;
using testing::WriteFile;

std::string ThisHost() {
  char buffer[256] = {};
  ::gethostname(buffer, sizeof buffer - 1);
  std::string name(buffer);
  return name.substr(0, name.find('.'));
}

// Browses without any ssh configuration or Windows computers, so that what
// the machine's say does not count.
std::vector<std::wstring> Browse(Options options, DWORD type = codes::kServerNt) {
  options.sshConfig = {"/nonexistent/config", "/nonexistent/ssh_config"};
  options.windows.enabled = false;
  std::vector<backend::ServerEntry> servers;
  EXPECT_EQ(MakeBrowserBackend(std::make_shared<ssh::Directory>(), options)
                ->EnumerateServers(type, servers),
            NERR_Success);
  std::vector<std::wstring> names;
  for (const auto& s : servers) {
    EXPECT_EQ(s.platformId, codes::kPlatformNt);
    EXPECT_NE(s.type & codes::kServerNt, 0u);
    names.push_back(s.name);
  }
  return names;
}

// Points the client library's system bus somewhere else for one test.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) m_old = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (m_old.empty())
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_old.c_str(), 1);
  }

 private:
  std::string m_old;
};

// An alias is the announced computer when ssh takes it to that computer's
// mDNS name or address; a name some resolver might turn into the address is
// not known to be the same, and no name is looked up to find out.
TEST(NetworkBrowser, AnAliasGoesToTheComputerItsHostNamesOrAddresses) {
  const auto announced = avahi::ComputerOfAnnouncement("server1.local.", "192.0.2.10", false);
  ASSERT_TRUE(announced);
  const std::pair<const char*, bool> cases[] = {
      {"server1.local", true},   {"Server1.LOCAL.", true},
      {"192.0.2.10", true},      {"192.0.2.100", false},
      {"server1", false},        {"server1.example.org", false},
      {"server10.local", false}, {"", false},
  };
  for (const auto& [host, same] : cases) EXPECT_EQ(GoesTo(host, *announced), same) << host;
  // Announced without an IPv4 address: only its name can tell.
  const auto named = avahi::ComputerOfAnnouncement("server1.local", "", true);
  ASSERT_TRUE(named);
  EXPECT_TRUE(GoesTo("server1.local", *named));
  EXPECT_FALSE(GoesTo("192.0.2.10", *named));
}

TEST(NetworkBrowser, WithoutTheDaemonListsJustThisComputer) {
  TempDir dir;
  PrivateBus bus(dir.path());  // a bus on which no daemon answers
  const std::wstring self = text::WideFromUtf8(ThisHost());
  for (const std::string& address : {"unix:path=" + dir.path() + "/none", bus.address()}) {
    if (address.empty()) continue;
    SystemBusAddress redirect(address);
    EXPECT_EQ(Browse({}), std::vector<std::wstring>{self}) << address;
    EXPECT_EQ(Browse({}, codes::kServerAll), std::vector<std::wstring>{self}) << address;
  }
  // A type no computer here has.
  SystemBusAddress redirect("unix:path=" + dir.path() + "/none");
  std::vector<backend::ServerEntry> servers;
  Options options;
  options.windows.enabled = false;
  EXPECT_EQ(MakeBrowserBackend(std::make_shared<ssh::Directory>(), options)
                ->EnumerateServers(0x8, servers),
            NERR_Success);
  EXPECT_TRUE(servers.empty());
}

// ---------------------------------------------------------------- real daemons

class AvahiNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    for (const char* program : {"avahi-daemon", "ip", "dbus-daemon"})
      if (!ProgramExists(program)) GTEST_SKIP() << program << " is not installed";
    m_a = NamespaceHolder();
    m_b = NamespaceHolder();
    if (m_a < 0 || m_b < 0) GTEST_SKIP() << "no network namespaces may be made here";
    std::string b = std::to_string(m_b);
    const std::vector<std::vector<std::string>> linkA = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "tolvane-a", "type", "veth", "peer", "name", "tolvane-b", "netns", b},
        // Link-local addresses: nothing leaves the pair.
        {"ip", "addr", "add", "169.254.77.1/24", "dev", "tolvane-a"},
        {"ip", "link", "set", "tolvane-a", "up", "multicast", "on"}};
    const std::vector<std::vector<std::string>> linkB = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "addr", "add", "169.254.77.2/24", "dev", "tolvane-b"},
        {"ip", "link", "set", "tolvane-b", "up", "multicast", "on"}};
    for (const auto& words : linkA)
      if (RunIn(m_a, words, Log()) != 0) GTEST_SKIP() << "cannot set up a veth pair";
    for (const auto& words : linkB)
      if (RunIn(m_b, words, Log()) != 0) GTEST_SKIP() << "cannot set up a veth pair";
  }

  void TearDown() override {
    Kill(m_daemonA);
    Kill(m_daemonB);
    Kill(m_a);
    Kill(m_b);
  }

  std::string Log() const { return m_dir.path() + "/setup.log"; }

  // Starts avahi-daemon in the namespace of holder, publishing this host name.
  bool StartDaemon(pid_t holder, const std::string& host, const std::string& interface, bool dbus,
                   pid_t& pid, std::string& log) {
    std::string base = m_dir.path() + "/" + host;
    std::string run = base + "-run";
    std::filesystem::create_directories(run + "/avahi-daemon");
    WriteFile(base + ".conf", "[server]\nhost-name=" + host +
                                  "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                                  "allow-interfaces=" +
                                  interface + "\nenable-dbus=" + (dbus ? "yes" : "no") +
                                  "\n[wide-area]\nenable-wide-area=no\n"
                                  "[publish]\npublish-workstation=yes\npublish-addresses=yes\n"
                                  "publish-hinfo=no\n");
    log = base + ".log";
    testing::Start how;
    how.log = log;
    how.wait = false;
    how.mounts = {{run, "/run", "", ""}};  // its pid file in a /run of its own
    return RunIn(holder,
                 {"avahi-daemon", "--file=" + base + ".conf", "--no-drop-root", "--no-chroot",
                  "--no-rlimits", "--no-proc-title"},
                 how, &pid) == 0;
  }

  TempDir m_dir;
  pid_t m_a = -1, m_b = -1, m_daemonA = -1, m_daemonB = -1;
};

TEST_F(AvahiNetwork, FindsTheOtherWorkstationAfterThisComputer) {
  PrivateBus bus(m_dir.path());
  ASSERT_FALSE(bus.address().empty());
  SystemBusAddress redirect(bus.address());
  std::string logA, logB;
  ASSERT_TRUE(StartDaemon(m_b, "tolvane-peer-b", "tolvane-b", false, m_daemonB, logB));
  ASSERT_TRUE(StartDaemon(m_a, "tolvane-peer-a", "tolvane-a", true, m_daemonA, logA));
  if (!WaitForLine(logB, "Server startup complete", std::chrono::seconds(10)) ||
      !WaitForLine(logA, "Server startup complete", std::chrono::seconds(10)))
    GTEST_SKIP() << "avahi-daemon did not start here";

  // The peer announces its workstation a moment after its start-up; a
  // browse that ended before then is tried again.
  Options options;
  options.mdns.browseTime = std::chrono::seconds(3);
  std::vector<std::wstring> names;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    names = Browse(options);
  } while (names.size() < 2 && std::chrono::steady_clock::now() < deadline);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), text::WideFromUtf8(ThisHost()));
  // The daemon's own announcements are this computer's, listed first already.
  EXPECT_EQ(names, (std::vector<std::wstring>{text::WideFromUtf8(ThisHost()), L"tolvane-peer-b"}));
  if (HasFailure()) {
    for (const auto& log : {Log(), logA, logB}) {
      std::ifstream in(log);
      std::cerr << "---- " << log << "\n" << in.rdbuf() << "\n";
    }
  }
}

}  // namespace
}  // namespace tolvane::linux_be::browser
