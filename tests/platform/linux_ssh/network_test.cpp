// SPDX-License-Identifier: GPL-3.0-or-later
// Two computers on a link of the test's own: two network namespaces joined
// by a veth pair, each with avahi-daemon in Debian's stock configuration plus
// a services file and sshd on its own address. The second is a real systemd
// computer (a container) where the machine can boot one; otherwise, like the
// first, it has a stand-in for systemd on a bus of its own that
// systemd-stdio-bridge reaches there. This process sees
// them as a user would: through an ssh configuration with a Host alias for
// one, the other announced over mDNS, and an ssh (first on PATH) that runs in
// the first namespace with the test's key and known host keys. The first
// computer's sshd also listens on its loopback address and sees a modules
// folder and a list of loaded modules of the test's own, so that its driver
// listing over ssh can be held against the local listing of the same files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <list>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/base/server_codes.h"
#include "platform/base/service_codes.h"
#include "platform/linux/browser/network_browser.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/ssh/directory.h"
#include "platform/linux/ssh/ssh.h"
#include "tests/platform/linux_support/avahi_daemon.h"
#include "tests/platform/linux_support/container.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"
#include "tests/platform/linux_support/setting.h"
#include "tests/platform/linux_support/sshd.h"

namespace tolvane::linux_be {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystemd;
using testing::FakeUnit;
using testing::PrivateBus;
using testing::ProgramExists;
using testing::RunIn;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kAlias = "tolvane-alias";
constexpr const char* kPeerB = "tolvane-peer-b";
// Host names announced over mDNS that must never reach ssh.
const std::string kHostile[] = {"-oProxyCommand=touch.local", "blank name.local",
                                "h\xc3\xa9te.local", "%h.local", "ProxyCommand=sh.local"};

std::string Release() {
  struct utsname u {};
  ::uname(&u);
  return u.release;
}

std::string ReadAll(const std::string& path) { return testing::ReadText(path); }

std::string ThisHost() {
  char buffer[256] = {};
  ::gethostname(buffer, sizeof buffer - 1);
  std::string name(buffer);
  return name.substr(0, name.find('.'));
}

using testing::Setting;

struct Peer {
  std::string name;     // avahi host name
  std::string address;  // on the veth link
  std::string interface;
  pid_t holder = -1;
  std::string run;  // its /run
  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<FakeSystemd> systemd;
  pid_t avahi = -1;
  std::string avahiLog;
  testing::Sshd sshd;
  std::unique_ptr<testing::Container> container;  // when it is a real systemd computer
};

class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces, sshd and mounts need root";
    for (const char* program :
         {"avahi-daemon", "ip", "dbus-daemon", "ssh-keygen", "nsenter", "/usr/sbin/sshd",
          "/usr/bin/ssh", "/usr/bin/systemd-stdio-bridge", "modinfo", "base64"})
      if (!ProgramExists(program))
        GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
    char pattern[] = "/tmp/tvn-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    ::chmod(m_root.c_str(), 0755);
    m_a.name = "tolvane-peer-a";
    m_a.address = "169.254.78.1";
    m_a.interface = "tolvane-na";
    m_b.name = kPeerB;
    m_b.address = "169.254.78.2";
    m_b.interface = "tolvane-nb";
    m_a.holder = testing::NamespaceHolder();
    m_b.holder = testing::NamespaceHolder();
    if (m_a.holder < 0 || m_b.holder < 0) GTEST_SKIP() << "no network namespaces may be made here";
    const std::string log = m_root + "/setup.log";
    const std::vector<std::vector<std::string>> linkA = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", m_a.interface, "type", "veth", "peer", "name", m_b.interface, "netns",
         std::to_string(m_b.holder)},
        {"ip", "addr", "add", m_a.address + "/24", "dev", m_a.interface},
        {"ip", "link", "set", m_a.interface, "up", "multicast", "on"}};
    const std::vector<std::vector<std::string>> linkB = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "addr", "add", m_b.address + "/24", "dev", m_b.interface},
        {"ip", "link", "set", m_b.interface, "up", "multicast", "on"}};
    for (const auto& words : linkA)
      if (RunIn(m_a.holder, words, log) != 0) GTEST_SKIP() << "cannot set up a veth pair";
    for (const auto& words : linkB)
      if (RunIn(m_b.holder, words, log) != 0) GTEST_SKIP() << "cannot set up a veth pair";

    // The keys: the user's, and each computer's host key known beforehand.
    for (const char* key : {"id", "host_a", "host_b"}) ASSERT_TRUE(testing::MakeKey(m_root, key));
    WriteFile(m_root + "/authorized_keys", ReadAll(m_root + "/id.pub"));
    const std::string keyA = ReadAll(m_root + "/host_a.pub");
    const std::string keyB = ReadAll(m_root + "/host_b.pub");
    WriteFile(m_root + "/known_hosts",
              m_a.address + " " + keyA + "127.0.0.1 " + keyA + m_b.address + " " + keyB);
    WriteFile(m_root + "/ssh_config",
              std::string("Host ") + kAlias + "\n  HostName " + m_a.address + "\n");
    testing::WriteSshWrapper(m_root + "/bin/ssh", m_a.holder, m_root + "/ssh_config",
                             m_root + "/id", m_root + "/known_hosts", m_root + "/ssh-arguments");
    fs::create_directory(m_root + "/rt");
    ::chmod((m_root + "/rt").c_str(), 0700);
    m_settings.emplace_back("PATH", m_root + "/bin:" + std::string(std::getenv("PATH")));
    m_settings.emplace_back("XDG_RUNTIME_DIR", m_root + "/rt");

    LayOutModules();
    m_whyNoContainer = testing::ContainerUnavailable();
    if (!m_whyNoContainer.empty())
      std::cerr << "[   NOTE   ] the second computer has a stand-in for systemd: "
                << m_whyNoContainer << "\n";
    for (auto [peer, key, unit, modules] : {std::tuple{&m_a, "host_a", "alpha-web.service", true},
                                            std::tuple{&m_b, "host_b", "beta-db.service", false}})
      if (!StartPeer(*peer, key, {unit}, modules, peer == &m_b && m_whyNoContainer.empty()))
        GTEST_SKIP() << "a peer could not be started here: " << ReadAll(peer->sshd.log)
                     << ReadAll(peer->avahiLog)
                     << (peer->container ? ReadAll(peer->container->log()) : "");
    m_settings.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", m_a.bus->address());
    for (Peer* p : {&m_a, &m_b}) {
      if (!testing::WaitForLine(p->avahiLog, "Server startup complete", std::chrono::seconds(10)))
        GTEST_SKIP() << "avahi-daemon did not start here: " << ReadAll(p->avahiLog);
    }
  }

  void TearDown() override {
    // The shared connections end first, then what the test started.
    if (!m_root.empty() && fs::exists(m_root + "/bin/ssh"))
      for (const char* to : {kAlias, "169.254.78.2", "127.0.0.1"})
        RunProgram({m_root + "/bin/ssh", "-o", "ControlPath=" + m_root + "/rt/tolvane-ssh/%C", "-O",
                    "exit", "--", to});
    // The container's log goes with the container.
    if (HasFailure() || std::getenv("TOLVANE_SHOW_LOGS"))
      for (const auto& log : {m_root + "/setup.log", m_a.sshd.log, m_b.sshd.log, m_a.avahiLog,
                              m_b.avahiLog, m_b.container ? m_b.container->log() : std::string()})
        if (!log.empty()) std::cerr << "---- " << log << "\n" << ReadAll(log) << "\n";
    for (Peer* p : {&m_a, &m_b}) {
      p->sshd.Stop();
      p->container.reset();
      testing::Kill(p->avahi);
      p->systemd.reset();
      p->bus.reset();
      testing::Kill(p->holder);
    }
    std::error_code ignored;
    if (!m_root.empty()) fs::remove_all(m_root, ignored);
  }

  // The first computer's modules: a folder for the running kernel's release
  // (laid over /usr/lib for its sshd alone), a list of loaded modules, and a
  // blacklist in its /run/modprobe.d.
  void LayOutModules() {
    m_modules = m_root + "/a-usr-lib/modules/" + Release();
    const std::pair<const char*, const char*> files[] = {
        {"kernel/drivers/fake/fake_a.ko", "fake_a.ko"},
        {"kernel/lib/fake-b.ko", "fake-b.ko"},
        {"kernel/fs/fakefs/fakefs.ko", "fakefs.ko"},
        {"kernel/drivers/fake/fake_blocked.ko", "plain.ko"},
        {"kernel/drivers/fake/plain.ko", "plain.ko"},
    };
    for (const auto& [to, from] : files) {
      fs::create_directories(fs::path(m_modules + "/" + to).parent_path());
      fs::copy_file(std::string(FAKE_MODULES_DIR) + "/" + from, m_modules + "/" + to);
    }
    WriteFile(m_modules + "/modules.dep",
              "kernel/drivers/fake/fake_a.ko: kernel/lib/fake-b.ko\n"
              "kernel/lib/fake-b.ko:\n"
              "kernel/fs/fakefs/fakefs.ko: kernel/lib/fake-b.ko\n"
              "kernel/drivers/fake/fake_blocked.ko:\n"
              "kernel/drivers/fake/plain.ko:\n");
    WriteFile(m_modules + "/modules.builtin",
              "kernel/fs/builtinfs/builtinfs.ko\nkernel/drivers/core/corething.ko\n");
    const char modinfo[] = "builtinfs.description=Built-in file system\0builtinfs.license=GPL\0";
    WriteFile(m_modules + "/modules.builtin.modinfo", std::string(modinfo, sizeof modinfo - 1));
    WriteFile(m_root + "/a-proc/modules",
              "fake_b 16384 1 fake_a, Live 0x0000000000000000\n"
              "fake_a 16384 0 - Live 0x0000000000000000\n"
              "out_of_tree 16384 0 - Live 0x0000000000000000 (OE)\n");
    WriteFile(m_root + "/a-run/modprobe.d/test.conf", "blacklist fake_blocked\n");
    fs::create_directories(m_root + "/a-work");
  }

  bool StartPeer(Peer& p, const std::string& hostKey, const std::vector<std::string>& units,
                 bool withModules, bool realSystemd) {
    const std::string base = m_root + "/" + p.name;
    p.run = withModules ? m_root + "/a-run" : base + "-run";
    for (const char* d : {"/dbus", "/sshd", "/avahi-daemon"}) fs::create_directories(p.run + d);
    ::chmod((p.run + "/sshd").c_str(), 0755);
    p.bus = std::make_unique<PrivateBus>(base + "-bus");
    if (p.bus->address().empty()) return false;
    fs::create_symlink(base + "-bus/bus", p.run + "/dbus/system_bus_socket");
    p.systemd = std::make_unique<FakeSystemd>(p.bus->address());
    if (!p.systemd->ok()) return false;
    std::map<std::string, FakeUnit> table;
    for (const auto& u : units) {
      FakeUnit unit;
      unit.description = "Unit " + u;
      unit.activeState = "active";
      table[u] = unit;
    }
    p.systemd->SetUnits(table);

    // avahi-daemon: the stock configuration, and a services file that
    // announces ssh (the stock one announces nothing).
    WriteFile(base + "-avahi.conf", testing::AvahiConfig(p.name, p.interface));
    WriteFile(base + "-services/ssh.service",
              "<?xml version=\"1.0\" standalone='no'?>\n"
              "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
              "<service-group><name replace-wildcards=\"yes\">%h</name>\n"
              "<service><type>_ssh._tcp</type><port>22</port></service>\n"
              "<service><type>_sftp-ssh._tcp</type><port>22</port></service>\n"
              "</service-group>\n");
    p.avahiLog = base + "-avahi.log";
    testing::Start avahi;
    avahi.log = p.avahiLog;
    avahi.wait = false;
    avahi.mounts = {{p.run, "/run", "", ""}, {base + "-services", "/etc/avahi/services", "", ""}};
    if (!withModules) {
      // The second computer also announces ssh on hosts with hostile names
      // (static hosts of its daemon, at addresses nobody has).
      std::string hosts;
      for (std::size_t i = 0; i < std::size(kHostile); ++i) {
        if (kHostile[i].find(' ') == std::string::npos)
          hosts += "169.254.78." + std::to_string(10 + i) + " " + kHostile[i] + "\n";
        WriteFile(base + "-services/hostile" + std::to_string(i) + ".service",
                  "<?xml version=\"1.0\" standalone='no'?>\n"
                  "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
                  "<service-group><name>hostile " +
                      std::to_string(i) +
                      "</name>\n"
                      "<service><type>_ssh._tcp</type><port>22</port><host-name>" +
                      kHostile[i] + "</host-name></service>\n</service-group>\n");
      }
      WriteFile(base + "-hosts", hosts);
      avahi.mounts.push_back({base + "-hosts", "/etc/avahi/hosts", "", ""});
    }
    if (RunIn(p.holder,
              {"avahi-daemon", "--file=" + base + "-avahi.conf", "--no-drop-root", "--no-chroot",
               "--no-rlimits", "--no-proc-title"},
              avahi, &p.avahi) != 0)
      return false;

    if (realSystemd) return BootContainer(p, hostKey);
    // sshd on the link address (and the first on its loopback address), in
    // the namespace only.
    p.sshd.config = base + "-sshd.conf";
    p.sshd.hostKey = m_root + "/" + hostKey;
    p.sshd.listen = {p.address};
    if (withModules) p.sshd.listen.push_back("127.0.0.1");
    p.sshd.authorizedKeys = m_root + "/authorized_keys";
    p.sshd.log = base + "-sshd.log";
    p.sshd.mounts = {{p.run, "/run", "", ""}};
    if (withModules) {
      p.sshd.mounts.push_back(
          {"overlay", "/usr/lib", "overlay",
           "lowerdir=/usr/lib,upperdir=" + m_root + "/a-usr-lib,workdir=" + m_root + "/a-work"});
      // A kernel without modules has no /proc/modules to lay a file over.
      if (fs::exists("/proc/modules"))
        p.sshd.mounts.push_back({m_root + "/a-proc/modules", "/proc/modules", "", ""});
      else
        p.sshd.mounts.push_back({m_root + "/a-proc", "/proc", "", ""});
    }
    return p.sshd.Start(p.holder);
  }

  // The container's own sshd, on the namespace's address; ready once the
  // test's ssh gets in.
  bool BootContainer(Peer& p, const std::string& hostKey) {
    const std::string dir = m_root + "/" + p.name + "-container";
    fs::create_directories(dir);
    WriteFile(dir + "/sshd.conf",
              "ListenAddress " + p.address +
                  "\nHostKey /etc/ssh/tolvane_host_key\n"
                  "PasswordAuthentication no\nPermitRootLogin prohibit-password\n");
    const std::string key = m_root + "/" + hostKey;
    p.container = std::make_unique<testing::Container>();
    for (std::string option :
         {"--hostname=" + p.name,
          "--network-namespace-path=/proc/" + std::to_string(p.holder) + "/ns/net",
          "--bind-ro=" + dir + "/sshd.conf:/etc/ssh/sshd_config.d/tolvane.conf",
          "--bind-ro=" + key + ":/etc/ssh/tolvane_host_key",
          "--bind-ro=" + key + ".pub:/etc/ssh/tolvane_host_key.pub",
          "--bind-ro=" + m_root + "/authorized_keys:/root/.ssh/authorized_keys"})
      p.container->AddOption(std::move(option));
    if (std::string why = p.container->Boot(); !why.empty()) {
      ADD_FAILURE() << why;
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline) {
      if (RunProgram({m_root + "/bin/ssh", "-o", "BatchMode=yes", "-o", "ControlMaster=no", "-o",
                      "ConnectTimeout=1", "--", p.address, "true"}) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  // libdbus takes the system bus's address once a process, so a test that
  // browses runs in a process of its own (as ctest runs each test).
  browser::Options BrowseOptions() {
    browser::Options options;
    options.mdns.browseTime = std::chrono::seconds(3);
    options.sshConfig = {m_root + "/ssh_config", m_root + "/none"};
    // A resolver without mDNS, as here: announced computers are reached at
    // their addresses, and no name lookup leaves the machine.
    WriteFile(m_root + "/nsswitch.conf", "hosts: files\n");
    options.mdns.nsswitch = m_root + "/nsswitch.conf";
    return options;
  }

  std::vector<std::string> Browse() {
    const browser::Options options = BrowseOptions();
    std::vector<std::string> names;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      std::vector<backend::ServerEntry> servers;
      EXPECT_EQ(browser::MakeBrowserBackend(m_directory, options)
                    ->EnumerateServers(codes::kServerNt, servers),
                NERR_Success);
      names.clear();
      for (const auto& s : servers) names.emplace_back(s.name.begin(), s.name.end());
    } while (names.size() < 3 && std::chrono::steady_clock::now() < deadline);
    return names;
  }

  std::unique_ptr<backend::ServiceManager> Open(const std::string& machine) {
    systemd::Options services;
    services.connectTimeout = std::chrono::seconds(10);
    ssh::Options reach;
    reach.connectTimeout = services.connectTimeout;
    auto backend = computer::MakeServiceBackend(services, {}, ssh::Client(reach, m_directory));
    std::unique_ptr<backend::ServiceManager> manager;
    EXPECT_EQ(backend->OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, manager),
              ERROR_SUCCESS)
        << machine;
    return manager;
  }

  std::string m_root, m_modules;
  // What the browser lists, the services back end reaches.
  std::shared_ptr<ssh::Directory> m_directory = std::make_shared<ssh::Directory>();
  Peer m_a, m_b;
  std::string m_whyNoContainer;
  std::list<Setting> m_settings;
};

std::vector<std::string> NamesOf(const std::vector<backend::ServiceEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST_F(Network, ListsThisComputerTheAliasAndTheAnnouncedOneWithServicesAndDrivers) {
  std::vector<std::string> names = Browse();
  EXPECT_EQ(names, (std::vector<std::string>{ThisHost(), kAlias, kPeerB}));
  for (std::size_t i = 0; i < std::size(kHostile); ++i)
    EXPECT_TRUE(
        testing::WaitForLine(m_b.avahiLog, "hostile " + std::to_string(i), std::chrono::seconds(1)))
        << "announced: " << kHostile[i];
  EXPECT_EQ(m_directory->DestinationOf(*ssh::HostName::Of(kAlias)).str(), kAlias);
  EXPECT_EQ(m_directory->DestinationOf(*ssh::HostName::Of(kPeerB)).str(), m_b.address);

  // The second computer's services are a real systemd's where one runs.
  const bool real = m_whyNoContainer.empty();
  const std::pair<const char*, const char*> computers[] = {{kAlias, "alpha-web"},
                                                           {kPeerB, real ? "ssh" : "beta-db"}};
  for (const auto& [computer, service] : computers) {
    auto manager = Open(computer);
    ASSERT_TRUE(manager) << computer;
    std::vector<backend::ServiceEntry> entries;
    ASSERT_EQ(manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS)
        << computer;
    auto names = NamesOf(entries);
    EXPECT_NE(std::find(names.begin(), names.end(), service), names.end()) << computer;
    if (!real || std::string(computer) == kAlias) {
      EXPECT_EQ(names.size(), 1u) << computer;
    }
    if (real && std::string(computer) == kPeerB) {
      // Read over the real bus bridge: the unit's own description, and its
      // state asked of the live system.
      auto ssh = std::find_if(entries.begin(), entries.end(),
                              [](const auto& e) { return e.name == "ssh"; });
      EXPECT_EQ(ssh->displayName, "OpenBSD Secure Shell server");
      EXPECT_EQ(ssh->status.currentState, 4u);
    }
    ASSERT_EQ(manager->Enumerate(codes::kTypeDriver, codes::kStateAll, entries), ERROR_SUCCESS)
        << computer;
    if (std::string(computer) == kAlias) {
      EXPECT_EQ(NamesOf(entries),
                (std::vector<std::string>{"builtinfs", "corething", "fake_a", "fake_b",
                                          "fake_blocked", "fakefs", "out_of_tree", "plain"}));
    }
  }
  // Nothing of the hostile announcements reached ssh.
  std::string arguments = ReadAll(m_root + "/ssh-arguments");
  EXPECT_FALSE(arguments.empty());
  for (const auto& hostile : kHostile) {
    std::string label = hostile.substr(0, hostile.find('.'));
    EXPECT_EQ(arguments.find(label), std::string::npos) << label;
  }
}

// The second computer, announced, is given a Host alias of its own, by its
// address or by its mDNS name: the machine is listed once, under the alias,
// and reached the alias's way.
TEST_F(Network, AnAnnouncedComputerThatAnAliasReachesIsListedOnceUnderTheAlias) {
  ASSERT_EQ(Browse(), (std::vector<std::string>{ThisHost(), kAlias, kPeerB}));
  const std::string first = std::string("Host ") + kAlias + "\n  HostName " + m_a.address + "\n";
  // The address last: ssh reaches it without a name to look up.
  for (const std::string& host : {std::string(kPeerB) + ".local", m_b.address}) {
    WriteFile(m_root + "/ssh_config", first + "Host tolvane-db\n  HostName " + host + "\n");
    EXPECT_EQ(Browse(), (std::vector<std::string>{ThisHost(), kAlias, "tolvane-db"})) << host;
    EXPECT_EQ(m_directory->DestinationOf(*ssh::HostName::Of("tolvane-db")).str(), "tolvane-db");
    EXPECT_EQ(m_directory->DestinationOf(*ssh::HostName::Of(kPeerB)).str(), kPeerB)
        << "not in the directory: a name of its own";
    // It was there to be left out: the second computer still announces.
    std::vector<std::string> announced;
    for (const auto& a : avahi::Discover(BrowseOptions().mdns)) announced.push_back(a.name.str());
    EXPECT_NE(std::find(announced.begin(), announced.end(), kPeerB), announced.end()) << host;
  }
  WriteFile(m_root + "/ssh-arguments", "");
  auto manager = Open("tolvane-db");
  ASSERT_TRUE(manager);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  auto names = NamesOf(entries);
  const char* service = m_whyNoContainer.empty() ? "ssh" : "beta-db";
  EXPECT_NE(std::find(names.begin(), names.end(), service), names.end());
  const std::string arguments = ReadAll(m_root + "/ssh-arguments");
  EXPECT_NE(arguments.find(std::string("--") + '\0' + "tolvane-db" + '\0'), std::string::npos);
  EXPECT_EQ(arguments.find(std::string("--") + '\0' + m_b.address + '\0'), std::string::npos);
}

TEST_F(Network, DriversOverSshToLoopbackAreTheLocalListingRowForRow) {
  kmod::Options local;
  local.modulesDir = m_modules;
  local.procModules = m_root + "/a-proc/modules";
  // The folders the listing command reads, in its order, with this
  // computer's /run as its sshd sees it.
  local.configPaths = {"/etc/modprobe.d", m_a.run + "/modprobe.d", "/usr/local/lib/modprobe.d",
                       "/lib/modprobe.d", "/usr/lib/modprobe.d"};
  local.describeBudget = std::chrono::seconds(20);
  kmod::ForgetDescriptions();
  auto here = kmod::OpenDrivers(local);
  auto there =
      kmod::OpenRemoteDrivers(*ssh::HostName::Of("127.0.0.1"), {}, ssh::Client({}, m_directory));
  std::vector<backend::ServiceEntry> mine, theirs;
  ASSERT_EQ(here->Enumerate(codes::kTypeDriver, codes::kStateAll, mine), ERROR_SUCCESS);
  ASSERT_EQ(there->Enumerate(codes::kTypeDriver, codes::kStateAll, theirs), ERROR_SUCCESS);
  ASSERT_EQ(NamesOf(theirs), NamesOf(mine));
  ASSERT_EQ(mine.size(), 8u);
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const auto& a = mine[i];
    const auto& b = theirs[i];
    EXPECT_EQ(b.displayName, a.displayName) << a.name;
    EXPECT_EQ(b.status.serviceType, a.status.serviceType) << a.name;
    EXPECT_EQ(b.status.currentState, a.status.currentState) << a.name;
    EXPECT_EQ(b.status.controlsAccepted, a.status.controlsAccepted) << a.name;
    std::unique_ptr<backend::Service> s1, s2;
    ASSERT_EQ(here->OpenService(a.name, s1), ERROR_SUCCESS);
    ASSERT_EQ(there->OpenService(a.name, s2), ERROR_SUCCESS);
    backend::ServiceConfig c1, c2;
    ASSERT_EQ(s1->QueryConfig(c1), ERROR_SUCCESS);
    ASSERT_EQ(s2->QueryConfig(c2), ERROR_SUCCESS);
    EXPECT_EQ(c2.startType, c1.startType) << a.name;
    EXPECT_EQ(c2.dependencies, c1.dependencies) << a.name;
  }
  // Described and blacklisted rows are among them, so the comparison holds
  // more than names.
  auto row = [&](const std::string& name) {
    return *std::find_if(theirs.begin(), theirs.end(),
                         [&](const auto& e) { return e.name == name; });
  };
  EXPECT_EQ(row("fake_a").displayName, "Fake A driver");
  EXPECT_EQ(row("builtinfs").displayName, "Built-in file system");

  // Control goes to the other computer: a blacklisted module is refused by
  // its configuration, and unloading asks its kernel, which has no module of
  // that name loaded.
  std::unique_ptr<backend::Service> blocked, outOfTree;
  ASSERT_EQ(there->OpenService("fake_blocked", blocked), ERROR_SUCCESS);
  EXPECT_EQ(blocked->Start(), ERROR_SERVICE_DISABLED);
  ASSERT_EQ(there->OpenService("out_of_tree", outOfTree), ERROR_SUCCESS);
  backend::ServiceStatus status;
  EXPECT_EQ(outOfTree->Control(codes::kControlStop, status), ERROR_SERVICE_NOT_ACTIVE);
}

}  // namespace
}  // namespace tolvane::linux_be
