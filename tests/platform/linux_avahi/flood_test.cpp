// SPDX-License-Identifier: GPL-3.0-or-later
// A flood of mDNS announcements, from a real avahi-daemon in a network
// namespace of the test's own: a thousand services on host names that never
// resolve, from the same computer as one that does. The browsing daemon,
// another real avahi-daemon in another namespace, holds them all (Debian's
// daemon caches at most 4,096 records, about 1,300 services), and the
// computer that answers is listed however many others announce.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/linux/avahi/discovery.h"
#include "tests/platform/linux_support/avahi_daemon.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"
#include "tests/platform/linux_support/setting.h"

namespace tolvane::linux_be::avahi {
namespace {

namespace fs = std::filesystem;

constexpr int kFlood = 1000;

// One computer of the link: its namespace, its bus and its avahi-daemon.
struct Computer {
  std::string host, interface, address, dir;
  pid_t holder = -1;
  std::unique_ptr<testing::PrivateBus> bus;
  pid_t avahi = -1;
  std::string log;

  void Name(std::string h, std::string i, std::string a, std::string d) {
    host = std::move(h);
    interface = std::move(i);
    address = std::move(a);
    dir = std::move(d);
  }

  bool StartAvahi() {
    fs::create_directories(dir + "/run/dbus");
    fs::create_directories(dir + "/run/avahi-daemon");
    fs::create_directories(dir + "/services");
    bus = std::make_unique<testing::PrivateBus>(dir + "/bus");
    if (bus->address().empty()) return false;
    fs::create_symlink(dir + "/bus/bus", dir + "/run/dbus/system_bus_socket");
    testing::WriteFile(dir + "/avahi.conf", testing::AvahiConfig(host, interface));
    log = dir + "/avahi.log";
    testing::Start how;
    how.log = log;
    how.wait = false;
    how.mounts = {{dir + "/run", "/run", "", ""},
                  {dir + "/services", "/etc/avahi/services", "", ""}};
    return testing::RunIn(holder,
                          {"avahi-daemon", "--file=" + dir + "/avahi.conf", "--no-drop-root",
                           "--no-chroot", "--no-rlimits", "--no-proc-title"},
                          how, &avahi) == 0 &&
           testing::WaitForLine(log, "Server startup complete", std::chrono::seconds(10));
  }
  void Stop() {
    testing::Kill(avahi);
    bus.reset();
    testing::Kill(holder);
  }
};

class Flood : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces and mounts need root";
    for (const char* program : {"avahi-daemon", "ip", "dbus-daemon"})
      if (!testing::ProgramExists(program))
        GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    m_browser.Name("tolvane-flood-a", "tolvane-fa", "169.254.79.1", m_dir.path() + "/a");
    m_announcer.Name("tolvane-flood-b", "tolvane-fb", "169.254.79.2", m_dir.path() + "/b");
    m_browser.holder = testing::NamespaceHolder();
    m_announcer.holder = testing::NamespaceHolder();
    if (m_browser.holder < 0 || m_announcer.holder < 0)
      GTEST_SKIP() << "no network namespaces may be made here";
    const std::string log = m_dir.path() + "/setup.log";
    const pid_t a = m_browser.holder, b = m_announcer.holder;
    const std::vector<std::pair<pid_t, std::vector<std::string>>> link = {
        {a, {"ip", "link", "set", "lo", "up"}},
        {b, {"ip", "link", "set", "lo", "up"}},
        {a,
         {"ip", "link", "add", m_browser.interface, "type", "veth", "peer", "name",
          m_announcer.interface, "netns", std::to_string(b)}},
        {a, {"ip", "addr", "add", m_browser.address + "/24", "dev", m_browser.interface}},
        {b, {"ip", "addr", "add", m_announcer.address + "/24", "dev", m_announcer.interface}},
        {a, {"ip", "link", "set", m_browser.interface, "up", "multicast", "on"}},
        {b, {"ip", "link", "set", m_announcer.interface, "up", "multicast", "on"}}};
    for (const auto& [holder, words] : link)
      if (testing::RunIn(holder, words, log) != 0) GTEST_SKIP() << "cannot set up a veth pair";
    testing::WriteFile(m_announcer.dir + "/services/ssh.service",
                       testing::AvahiService(m_announcer.host, "_ssh._tcp"));
    for (Computer* c : {&m_browser, &m_announcer})
      ASSERT_TRUE(c->StartAvahi()) << testing::ReadText(c->log);
    m_bus.emplace("DBUS_SYSTEM_BUS_ADDRESS", m_browser.bus->address());
    // A resolver without mDNS: an announced computer is reached at its
    // address, and no name lookup leaves the machine.
    testing::WriteFile(m_dir.path() + "/nsswitch.conf", "hosts: files\n");
    m_options.nsswitch = m_dir.path() + "/nsswitch.conf";
  }
  void TearDown() override {
    m_bus.reset();
    for (Computer* c : {&m_announcer, &m_browser}) c->Stop();
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& c : Discover(m_options)) names.push_back(c.name.str());
    return names;
  }

  testing::TempDir m_dir;
  Computer m_browser, m_announcer;
  std::optional<testing::Setting> m_bus;
  Options m_options;
};

TEST_F(Flood, AComputerThatAnswersIsListedHoweverManyOthersAnnounce) {
  const std::vector<std::string> alone = {m_announcer.host};
  // Before the flood, as ever.
  std::vector<std::string> names;
  for (int i = 0; i < 20 && names != alone; ++i) names = Names();
  ASSERT_EQ(names, alone) << testing::ReadText(m_announcer.log);

  // The flood: services on host names that no one answers for. The daemon
  // announces them as it reads its services folder again.
  for (int i = 0; i < kFlood; ++i)
    testing::WriteFile(m_announcer.dir + "/services/flood" + std::to_string(i) + ".service",
                       testing::AvahiService("flood " + std::to_string(i), "_ssh._tcp",
                                             "flood-host-" + std::to_string(i) + ".local"));
  ::kill(m_announcer.avahi, SIGHUP);
  ASSERT_TRUE(testing::WaitForLine(
      m_announcer.log, "flood" + std::to_string(kFlood - 1) + ".service) successfully established",
      std::chrono::seconds(90)))
      << testing::ReadText(m_announcer.log).substr(0, 2000);
  // The computer that answers is listed, and none of the flood. On a machine
  // busy with other tests the browsing daemon may answer it late once (it
  // was hidden in every listing when each announcement had a resolver of its
  // own), so it has five listings.
  names.clear();
  for (int i = 0; i < 5 && names != alone; ++i) names = Names();
  EXPECT_EQ(names, alone);
}

}  // namespace
}  // namespace tolvane::linux_be::avahi
