// SPDX-License-Identifier: GPL-3.0-or-later
// The console on the real Linux back ends, with Samba servers in network
// namespaces as the Windows computers of its network: the tree lists them
// from the administrator's list (and one from its mDNS announcement), a
// refresh through the console's own calls lists what the server lists, and
// a server that froze holds the console up no longer than the deadline.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>

#include "platform/backend/backend.h"
#include "platform/linux/linux_backends.h"
#include "platform/linux/ssh/host_names.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/setting.h"
#include "tests/platform/linux_svcctl/samba_peers.h"
#include "tests/platform/linux_svcctl/secret_service.h"
#include "tests/services/console_harness.h"

// Under the leak checker: what Samba's and libsecret's libraries keep is
// theirs (see the Samba peer tests).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libnetapi_init\nleak:debug_set_logfile\nleak:secret_item_new_for_dbus_path\n";
}

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The bounds of the Windows computers' back end and of the tree's
// questions, as the program has them, and the margin a busy machine gets.
constexpr milliseconds kConnectBound{5000 + 500};
constexpr milliseconds kQuestionBound{2000};
constexpr milliseconds kMargin{2000};

// What Samba's own client lists of a peer's services, logged on as its
// administrator: each service's name and display name, in its order.
std::vector<std::pair<std::string, std::string>> NetList(int peer, const std::string& password,
                                                         const std::string& dir) {
  std::vector<std::string> env = {"PASSWD_FD=3", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = dir + "/net.txt";
  std::filesystem::remove(out);
  RunWithInput({"net", "rpc", "service", "list", "-I", SambaPeers::Address(peer), "-U", "root",
                "-s", "/dev/null"},
               password, out, 3, envp.data());
  std::vector<std::pair<std::string, std::string>> services;
  std::istringstream in(ReadText(out));
  for (std::string line; std::getline(in, line);) {
    // NAME<blanks>"Display Name"
    const std::size_t quote = line.find('"');
    if (quote == std::string::npos || line.back() != '"' || line.front() == ' ') continue;
    services.emplace_back(line.substr(0, line.find(' ')),
                          line.substr(quote + 1, line.size() - quote - 2));
  }
  return services;
}

class WindowsConsole : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    if (std::string why = SambaPeers::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (std::string why = SecretServiceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    m_peers = std::make_unique<SambaPeers>();
    ASSERT_TRUE(m_peers->Start(2)) << m_peers->StartLog();
    // The user's session: the administrator's list, the secret store with
    // the password saved for PEER1 alone, no mDNS daemon, no ticket.
    WriteFile(m_dir.path() + "/config/tolvane/windows-computers",
              "Computer PEER1\n    Address 169.254.79.11\n"
              "Computer PEER2\n    Address 169.254.79.12\n");
    m_secrets = std::make_unique<SecretService>(m_dir.path());
    ASSERT_TRUE(m_secrets->ok());
    ASSERT_TRUE(m_secrets->Store({"protocol", "smb", "server", "PEER1", "user", "root"},
                                 m_peers->rootPassword()));
  }

  void TearDown() override {
    ConsoleTest::TearDown();
    backend::ResetForTesting();
    if (m_peers)
      for (pid_t p : m_peers->SmbdProcesses(2)) ::kill(p, SIGCONT);
  }

  // The console as the program opens it, on the back ends the program makes.
  void OpenConsole() {
    backend::ResetForTesting();
    linux_be::Places places;
    places.smbQuery = TOLVANE_SMB_QUERY;
    backend::InstallForTesting(linux_be::MakeBackends(places));
    m_console = std::make_unique<TestConsole>();
    ASSERT_TRUE(m_console->Create(IDD_CONSOLE, nullptr));
    ProcessEvents();
  }

  // The computers after this one.
  std::vector<std::string> OtherComputers() const {
    std::vector<std::string> names = ComputerNames();
    EXPECT_FALSE(names.empty());
    if (!names.empty()) {
      EXPECT_EQ(names.front(), linux_be::ssh::LocalHostName());
      names.erase(names.begin());
    }
    return names;
  }

  // Selects a computer in the tree; how long its refresh held the console.
  milliseconds Select(const std::string& name) {
    const auto start = Clock::now();
    SelectComputer(name);
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  }

  TempDir m_dir;
  Setting m_config{"XDG_CONFIG_HOME", m_dir.path() + "/config"};
  Setting m_avahi{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_dir.path() + "/no-system-bus"};
  Setting m_ticket{"KRB5CCNAME", "FILE:" + m_dir.path() + "/no-ticket"};
  std::unique_ptr<SambaPeers> m_peers;
  std::unique_ptr<SecretService> m_secrets;
};

const ServiceRow* Find(const std::vector<ServiceRow>& rows, const std::string& name) {
  for (const ServiceRow& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// PEER1 is listed as its administrator (its password is in the store) and
// shows what Samba's own client lists with that login; PEER2 anonymously.
TEST_F(WindowsConsole, TheTreeListsThePeersAndARefreshListsWhatThePeerLists) {
  OpenConsole();
  EXPECT_EQ(OtherComputers(), (std::vector<std::string>{"PEER1", "PEER2"}));

  Select("PEER1");
  const std::vector<ServiceRow> rows = Rows();
  // The list shows them sorted by name.
  std::vector<std::pair<std::string, std::string>> listed, net;
  for (const ServiceRow& row : rows) listed.emplace_back(row.name, row.displayName);
  net = NetList(1, m_peers->rootPassword(), m_dir.path());
  std::sort(listed.begin(), listed.end());
  std::sort(net.begin(), net.end());
  EXPECT_FALSE(net.empty());
  EXPECT_EQ(listed, net);
  struct Expected {
    const char* name;
    const char* status;
    const char* startType;
  } const expected[] = {{"Spooler", "Running", "Manual"},
                        {"NETLOGON", "Not running", "Disabled"},
                        {"RemoteRegistry", "Running", "Manual"},
                        {"WINS", "Not running", "Disabled"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const ServiceRow* row = Find(rows, e.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, e.status);
    EXPECT_EQ(row->startType, e.startType);
  }
  SelectRow("Spooler");
  auto info = PressInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->accountName, "LocalSystem");
  EXPECT_EQ(info->binaryPath, "/usr/lib/x86_64-linux-gnu/samba/svcctl/smbd");

  Select("PEER2");
  const std::vector<ServiceRow> peer2 = Rows();
  const ServiceRow* spooler = Find(peer2, "Spooler");
  ASSERT_NE(spooler, nullptr);
  EXPECT_EQ(spooler->status, "Running");
}

// A server that froze before the console opened: the tree is filled within
// the bound of its question and still lists it; choosing it holds the
// console up for the connect's deadline at most and lists nothing; the other
// server lists at once after it, unhindered by the connect still hanging.
TEST_F(WindowsConsole, AFrozenPeerHoldsTheConsoleUpOnlyWithinTheDeadline) {
  for (pid_t p : m_peers->SmbdProcesses(2)) ::kill(p, SIGSTOP);
  const auto start = Clock::now();
  OpenConsole();
  EXPECT_LT(Clock::now() - start, kQuestionBound + kMargin);
  EXPECT_EQ(OtherComputers(), (std::vector<std::string>{"PEER1", "PEER2"}));

  EXPECT_LT(Select("PEER2"), kConnectBound + kMargin);
  EXPECT_TRUE(Rows().empty());
  EXPECT_LT(Select("PEER1"), kMargin);
  EXPECT_NE(Find(Rows(), "Spooler"), nullptr);
}

// A server found by its _smb._tcp announcement alone, through a real
// avahi-daemon in its namespace and one in the console's, joins the tree
// under its mDNS name and lists its services.
TEST_F(WindowsConsole, AComputerAnnouncingSmbOverMdnsJoinsTheTree) {
  if (!ProgramExists("avahi-daemon") || !ProgramExists("dbus-daemon"))
    GTEST_SKIP() << "avahi-daemon is not installed (scripts/setup.sh installs it)";
  WriteFile(m_dir.path() + "/config/tolvane/windows-computers",
            "Computer PEER1\n    Address 169.254.79.11\n");
  PrivateBus bus(m_dir.path());
  ASSERT_FALSE(bus.address().empty());
  Setting systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  WriteFile(m_dir.path() + "/services/smb.service",
            "<?xml version=\"1.0\" standalone='no'?>\n"
            "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
            "<service-group><name>peer2</name>"
            "<service><type>_smb._tcp</type><port>445</port></service></service-group>\n");
  // The hub's daemon answers the console over the private bus; peer 2's
  // announces its server.
  pid_t hub = -1, peer = -1;
  std::filesystem::create_directories(m_dir.path() + "/no-services");
  struct Daemon {
    pid_t holder;
    std::string host, interface;
    bool dbus;
    std::string services;
    pid_t* pid;
  } const daemons[] = {
      {m_peers->Holder(0), "tolvane-hub", "tvbr0", true, m_dir.path() + "/no-services", &hub},
      {m_peers->Holder(2), "peer2", "eth0", false, m_dir.path() + "/services", &peer},
  };
  for (const Daemon& d : daemons) {
    const std::string base = m_dir.path() + "/" + d.host;
    std::filesystem::create_directories(base + "-run/avahi-daemon");
    WriteFile(base + ".conf", "[server]\nhost-name=" + d.host +
                                  "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                                  "allow-interfaces=" +
                                  d.interface + "\nenable-dbus=" + (d.dbus ? "yes" : "no") +
                                  "\n[wide-area]\nenable-wide-area=no\n"
                                  "[publish]\npublish-workstation=no\npublish-addresses=yes\n");
    Start how;
    how.log = base + ".log";
    how.wait = false;
    how.mounts = {{base + "-run", "/run", "", ""}, {d.services, "/etc/avahi/services", "", ""}};
    ASSERT_EQ(RunIn(d.holder,
                    {"avahi-daemon", "--file=" + base + ".conf", "--no-drop-root", "--no-chroot",
                     "--no-rlimits", "--no-proc-title"},
                    how, d.pid),
              0);
  }
  const bool started =
      WaitForLine(m_dir.path() + "/tolvane-hub.log", "Server startup complete",
                  std::chrono::seconds(10)) &&
      WaitForLine(m_dir.path() + "/peer2.log", "Server startup complete", std::chrono::seconds(10));
  // The peer announces a moment after its start-up: the console opens once
  // the hub's daemon has heard it.
  const bool heard = started && WaitForLine(m_dir.path() + "/peer2.log",
                                            "Service \"peer2\" (/etc/avahi/services/smb.service) "
                                            "successfully established",
                                            std::chrono::seconds(10));
  if (heard) {
    OpenConsole();
    EXPECT_EQ(OtherComputers(), (std::vector<std::string>{"PEER1", "peer2"}));
    Select("peer2");
    EXPECT_NE(Find(Rows(), "Spooler"), nullptr);
    if (HasFailure())
      std::cerr << ReadText(m_dir.path() + "/tolvane-hub.log")
                << ReadText(m_dir.path() + "/peer2.log");
  }
  Kill(hub);
  Kill(peer);
  ASSERT_TRUE(started) << ReadText(m_dir.path() + "/tolvane-hub.log")
                       << ReadText(m_dir.path() + "/peer2.log");
  ASSERT_TRUE(heard) << ReadText(m_dir.path() + "/peer2.log");
}

}  // namespace
}  // namespace tolvane::testing
