// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows computers of the tree: from the administrator's list with a
// stand-in helper (what the type bits decide, how long a fill may take),
// and against Samba servers in network namespaces with the real helper
// (their type bits, an address with nothing behind it, a frozen server, the
// workgroup's browse list, which reach wins for a name listed twice).
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

#include "platform/base/server_codes.h"
#include "platform/base/utf8.h"
#include "platform/linux/browser/network_browser.h"
#include "platform/linux/ssh/host_names.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/setting.h"
#include "tests/platform/linux_svcctl/samba_peers.h"

namespace tolvane::linux_be::browser {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::SambaPeers;
using testing::TempDir;
using testing::WriteFile;

struct Listed {
  std::string name;
  DWORD type;
  bool operator==(const Listed&) const = default;
};
void PrintTo(const Listed& l, std::ostream* out) { *out << l.name << " 0x" << std::hex << l.type; }

// The browser with no ssh configuration of the machine's, no mDNS and no
// list but the test's.
class WindowsSources : public ::testing::Test {
 protected:
  Options BrowserOptions(const std::string& list) {
    WriteFile(m_dir.path() + "/windows-computers", list);
    Options options;
    options.sshConfig = {m_dir.path() + "/ssh_config", "/nonexistent/ssh_config"};
    options.mdns.browseTime = milliseconds(0);
    options.mdns.serviceTypes.clear();
    options.windows.lists = {m_dir.path() + "/windows-computers", "/nonexistent/windows-computers"};
    options.windows.browseList = false;
    options.windows.queries.program = TOLVANE_SMB_QUERY;
    return options;
  }

  std::vector<Listed> Browse(const Options& options, DWORD type = codes::kServerNt) {
    std::vector<backend::ServerEntry> servers;
    EXPECT_EQ(MakeBrowserBackend(m_directory, options)->EnumerateServers(type, servers),
              NERR_Success);
    std::vector<Listed> listed;
    // The names here are ASCII.
    for (const auto& s : servers)
      listed.push_back({std::string(s.name.begin(), s.name.end()), s.type});
    return listed;
  }

  ssh::Reach ReachOf(const std::string& name) const {
    return m_directory->ReachOf(*ssh::HostName::Of(name));
  }
  std::string DestinationOf(const std::string& name) const {
    return m_directory->DestinationOf(*ssh::HostName::Of(name)).str();
  }

  TempDir m_dir;
  std::shared_ptr<ssh::Directory> m_directory = std::make_shared<ssh::Directory>();
  const std::string m_self = ssh::LocalHostName();
  // The desktop's secret store and the user's ticket are the test's: none.
  testing::Setting m_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
  testing::Setting m_ccache{"KRB5CCNAME", "FILE:/nonexistent/ccache"};
};

// A computer that answers with type bits lacking the NT bit is no NT
// computer for the tree; one that does not answer in time is taken to be
// one, and the fill waits for it no longer than the bound.
TEST_F(WindowsSources, TheTypeBitsOfAnAnswerDecideAndSilenceIsBounded) {
  const std::string helper = m_dir.path() + "/helper";
  WriteFile(helper, R"(#!/bin/sh
for a; do last=$a; done
cat >/dev/null
case $last in
  192.0.2.3) echo "0 500 3" ;;
  192.0.2.4) echo "0 500 36867" ;;
  *) exec sleep 30 ;;
esac
)");
  ::chmod(helper.c_str(), 0755);
  Options options = BrowserOptions(
      "Computer OLDBOX\n  Address 192.0.2.3\n"
      "Computer NTBOX\n  Address 192.0.2.4\n"
      "Computer SILENT\n  Address 192.0.2.5\n");
  options.windows.queries.program = helper;
  options.windows.queries.timeout = milliseconds(600);
  const auto start = Clock::now();
  EXPECT_EQ(
      Browse(options),
      (std::vector<Listed>{{m_self, kAssumedType}, {"NTBOX", 36867}, {"SILENT", kAssumedType}}));
  EXPECT_LT(Clock::now() - start, milliseconds(600 + 1500));
  EXPECT_EQ(
      Browse(options, codes::kServerAll),
      (std::vector<Listed>{
          {m_self, kAssumedType}, {"OLDBOX", 3}, {"NTBOX", 36867}, {"SILENT", kAssumedType}}));
  EXPECT_EQ(ReachOf("OLDBOX"), ssh::Reach::Svcctl);
  EXPECT_EQ(DestinationOf("oldbox"), "192.0.2.3");
}

// ---------------------------------------------------------------- Samba servers

class SambaComputers : public WindowsSources {
 protected:
  void StartPeers(bool nmbd) {
    if (std::string why = SambaPeers::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    m_peers = std::make_unique<SambaPeers>();
    ASSERT_TRUE(m_peers->Start(2, nmbd)) << m_peers->StartLog();
  }
  void SetUp() override { StartPeers(false); }
  void TearDown() override {
    if (m_peers)
      for (pid_t p : m_peers->SmbdProcesses(2)) ::kill(p, SIGCONT);
  }

  std::unique_ptr<SambaPeers> m_peers;
};

class SambaBrowsing : public SambaComputers {
 protected:
  void SetUp() override { StartPeers(true); }
};

// Each computer once whatever the letter case, never this computer twice,
// an ssh alias's reach before a Windows list's; the type bits where the
// computer answered (a Samba server says it is an NT server), and a fill no
// longer than one question's bound with an address that nothing answers at
// and a server that froze.
TEST_F(SambaComputers, TheAdministratorsListJoinsTheTreeOnce) {
  WriteFile(m_dir.path() + "/ssh_config", "Host peer2\n    HostName 169.254.79.12\n");
  Options options = BrowserOptions(
      "Computer PEER1\n  Address 169.254.79.11\n"
      "Computer peer1\n  Address 169.254.79.99\n"
      "Computer PEER2\n  Address 169.254.79.12\n"
      "Computer NOBODY\n  Address 169.254.79.99\n"
      "Computer FROZEN\n  Address 169.254.79.12\n"
      "Computer 127.0.0.1\n"
      "Computer " +
      m_self + "\n");
  // FROZEN is peer 2 behind another name, with its smbd stopped.
  for (pid_t p : m_peers->SmbdProcesses(2)) ::kill(p, SIGSTOP);
  options.windows.queries.timeout = milliseconds(2000);
  const auto start = Clock::now();
  const std::vector<Listed> listed = Browse(options);
  EXPECT_LT(Clock::now() - start, milliseconds(2000 + 1500));
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[0], (Listed{m_self, kAssumedType}));
  EXPECT_EQ(listed[1], (Listed{"peer2", kAssumedType}));
  EXPECT_EQ(listed[2].name, "PEER1");
  EXPECT_EQ(listed[2].type & (codes::kServerNt | 0x8000), codes::kServerNt | 0x8000u);
  EXPECT_EQ(listed[3], (Listed{"NOBODY", kAssumedType}));
  EXPECT_EQ(listed[4], (Listed{"FROZEN", kAssumedType}));

  EXPECT_EQ(ReachOf(m_self), ssh::Reach::Local);
  EXPECT_EQ(ReachOf("PEER2"), ssh::Reach::Ssh);
  EXPECT_EQ(DestinationOf("PEER2"), "peer2");
  EXPECT_EQ(ReachOf("peer1"), ssh::Reach::Svcctl);
  EXPECT_EQ(DestinationOf("peer1"), "169.254.79.11");
  EXPECT_EQ(ReachOf("127.0.0.1"), ssh::Reach::Ssh);  // not listed
}

// Two peers with nmbd: once one is the workgroup's master browser (its
// election and the other's announcement take 45 s here), the browse list
// names both, each asked for its server information and reached by name.
TEST_F(SambaBrowsing, TheWorkgroupsBrowseListNamesItsServers) {
  // The browse list is asked with a client configuration of the test's own:
  // the peers' workgroup, names found by broadcast alone, Samba's caches in
  // the test's folder.
  const std::string config = m_dir.path() + "/smb.conf";
  WriteFile(config,
            "[global]\n  workgroup = TOLVANE\n  name resolve order = bcast\n"
            "  cache directory = " +
                m_dir.path() + "\n  lock directory = " + m_dir.path() +
                "\n  state directory = " + m_dir.path() + "\n");
  Options options = BrowserOptions("");
  options.windows.browseList = true;
  options.windows.queries.clientConfig = config;
  // Until the list is whole and both servers have answered: just after the
  // election the master browser may not yet answer its own question within
  // the bound on a loaded machine.
  auto settled = [](const std::vector<Listed>& l) {
    return l.size() == 3 && std::all_of(l.begin() + 1, l.end(),
                                        [](const Listed& c) { return (c.type & 0x8000) != 0; });
  };
  std::vector<Listed> listed;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!settled(listed) && Clock::now() < deadline) {
    listed = Browse(options);
    if (!settled(listed)) std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].name, "PEER1");
  EXPECT_EQ(listed[2].name, "PEER2");
  for (std::size_t i = 1; i < listed.size(); ++i) {
    EXPECT_NE(listed[i].type & 0x8000, 0u) << listed[i].name << ": no answer, type assumed";
    EXPECT_EQ(ReachOf(listed[i].name), ssh::Reach::Svcctl);
    EXPECT_EQ(DestinationOf(listed[i].name), listed[i].name);
  }
}

}  // namespace
}  // namespace tolvane::linux_be::browser
