// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows computers' back end against real Samba servers started here,
// driven through the service manager's calls as the console makes them.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <list>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

#include "platform/advapi/services.h"
#include "platform/backend/backend.h"
#include "platform/linux/svcctl/credentials.h"
#include "platform/linux/svcctl/network.h"
#include "platform/linux/svcctl/svcctl_services.h"
#include "platform/win32/kernel.h"
#include "tests/platform/linux_support/setting.h"
#include "tests/platform/linux_svcctl/console_calls.h"
#include "tests/platform/linux_svcctl/samba_peers.h"
#include "tests/platform/linux_svcctl/secret_service.h"

// Under the leak checker: leaks of the libraries themselves, found by full
// stacks (their frames lack frame pointers), are not this program's.
// libnetapi's initialisation and libsmbclient's new context keep copies of
// their log settings that their release does not free (one set a call: each
// call makes them anew, since libnetapi would otherwise keep the last call's
// login for the next), and libsecret keeps part of an item it made once.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libnetapi_init\nleak:debug_set_logfile\nleak:secret_item_new_for_dbus_path\n";
}

namespace tolvane::linux_be::svcctl {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ListedService;
using testing::SambaPeers;

constexpr DWORD kLogonFailure = 1326;  // ERROR_LOGON_FAILURE
constexpr DWORD kServiceAccess = SERVICE_ALL_ACCESS;

DWORD StateOf(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Peers of the test's own, and no Kerberos ticket of whoever runs the tests.
class WithPeers : public ::testing::Test {
 protected:
  void StartPeers(int count, bool nmbd) {
    if (std::string why = SambaPeers::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    m_ccache = std::make_unique<testing::TempDir>();
    ::setenv("KRB5CCNAME", ("FILE:" + m_ccache->path() + "/none").c_str(), 1);
    m_peers = std::make_unique<SambaPeers>();
    ASSERT_TRUE(m_peers->Start(count, nmbd)) << m_peers->StartLog();
  }

  std::unique_ptr<testing::TempDir> m_ccache;
  std::unique_ptr<SambaPeers> m_peers;
};

class SambaPeer : public WithPeers {
 protected:
  void SetUp() override { StartPeers(1, false); }

  void TearDown() override {
    backend::ResetForTesting();
    m_backend.reset();
    if (HasFailure() && m_peers) std::cerr << m_peers->Log(1);
    m_peers.reset();
  }

  // The back end in place for the service manager's calls, logged on as
  // login.
  void Install(const Login& login, Options options = {}) {
    options.credentials = [login](const std::string&, const std::string&) { return login; };
    InstallWith(options);
  }
  void InstallWith(Options options) {
    options.addressOf = SambaPeers::AddressOf;
    options.clientConfig = "/dev/null";
    backend::ResetForTesting();
    m_backend = MakeServiceBackend(options);
    backend::Backends b;
    b.services = m_backend;
    backend::InstallForTesting(b);
  }

  SC_HANDLE OpenSpooler(SC_HANDLE& manager) {
    manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return nullptr;
    return OpenServiceA(manager, "Spooler", kServiceAccess);
  }

  // Spooler opened as the peer's administrator, as it runs from the start.
  void OpenRunningSpooler(SC_HANDLE& manager, SC_HANDLE& spooler) {
    spooler = OpenSpooler(manager);
    ASSERT_NE(spooler, nullptr) << GetLastError();
    ASSERT_EQ(StateOf(spooler), SERVICE_RUNNING);
  }

  std::shared_ptr<backend::ServiceBackend> m_backend;
};

const ListedService* Find(const std::vector<ListedService>& rows, const std::string& name) {
  for (const auto& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// What the peer lists: its four built-in services with their display names,
// states and start types, to every login (the peer reads the names with the
// caller's rights from a registry its folders let everyone read). The
// services of its "svcctl list" setting come with a status the peer leaves
// unset, so they are not held to one.
TEST_F(SambaPeer, RefreshListsThePeersServicesWithStatesAndStartTypes) {
  struct Expected {
    const char* name;
    const char* displayName;
    DWORD state;
    DWORD startType;
  };
  const Expected expected[] = {
      {"Spooler", "Print Spooler", SERVICE_RUNNING, SERVICE_DEMAND_START},
      {"NETLOGON", "Net Logon", SERVICE_STOPPED, SERVICE_DISABLED},
      {"RemoteRegistry", "Remote Registry Service", SERVICE_RUNNING, SERVICE_DEMAND_START},
      {"WINS", "Windows Internet Name Service (WINS)", SERVICE_STOPPED, SERVICE_DISABLED},
  };
  for (const Login& login : {m_peers->Root(), m_peers->User(), Login{}}) {
    SCOPED_TRACE(login.user.empty() ? "anonymous" : login.user);
    Install(login);
    std::vector<ListedService> rows;
    ASSERT_EQ(testing::Refresh("PEER1", rows), 0u);
    for (const Expected& e : expected) {
      const ListedService* row = Find(rows, e.name);
      ASSERT_NE(row, nullptr) << e.name;
      EXPECT_EQ(row->displayName, e.displayName) << e.name;
      EXPECT_EQ(row->state, e.state) << e.name;
      EXPECT_EQ(row->startType, e.startType) << e.name;
    }
    // The peer lists no drivers, though it ignores the type asked for.
    ASSERT_EQ(testing::Refresh("PEER1", rows, nullptr, SERVICE_DRIVER), 0u);
    EXPECT_EQ(Find(rows, "Spooler"), nullptr);
  }
}

// The peer shows a service's configuration to its administrator only.
TEST_F(SambaPeer, ServiceInfoShowsAccountAndBinaryPath) {
  Install(m_peers->Root());
  SC_HANDLE manager = nullptr;
  SC_HANDLE spooler = OpenSpooler(manager);
  ASSERT_NE(spooler, nullptr) << GetLastError();
  auto info = testing::ReadInfo(spooler);
  ASSERT_TRUE(info) << GetLastError();
  EXPECT_EQ(info->displayName, "Print Spooler");
  EXPECT_EQ(info->binaryPath, "/usr/lib/x86_64-linux-gnu/samba/svcctl/smbd");
  EXPECT_EQ(info->account, std::optional<std::string>("LocalSystem"));
  EXPECT_TRUE(info->dependencies.empty());
  CloseServiceHandle(manager);
  // After the manager is gone the service asks the computer itself.
  info = testing::ReadInfo(spooler);
  ASSERT_TRUE(info) << GetLastError();
  EXPECT_EQ(info->binaryPath, "/usr/lib/x86_64-linux-gnu/samba/svcctl/smbd");
  CloseServiceHandle(spooler);
}

TEST_F(SambaPeer, AnAdministratorStartsAndStopsTheSpooler) {
  Install(m_peers->Root());
  SC_HANDLE manager = nullptr, spooler = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenRunningSpooler(manager, spooler));
  // The peer refuses a pause with the code it has for it.
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(spooler, SERVICE_CONTROL_PAUSE, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_EQ(StateOf(spooler), SERVICE_STOPPED);
  // The next refresh sees it stopped too.
  std::vector<ListedService> rows;
  ASSERT_EQ(testing::Refresh("PEER1", rows), 0u);
  ASSERT_NE(Find(rows, "Spooler"), nullptr);
  EXPECT_EQ(Find(rows, "Spooler")->state, SERVICE_STOPPED);
  ASSERT_TRUE(StartServiceA(spooler, 0, nullptr)) << GetLastError();
  EXPECT_EQ(StateOf(spooler), SERVICE_RUNNING);
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

// Refusals come back as the computer gives them: an ordinary user and an
// anonymous login may list and read but not control, and a service of the
// peer's "svcctl list" is controllable by nobody.
TEST_F(SambaPeer, ControlsRefusedByThePeerAreAccessDenied) {
  struct Case {
    const char* who;
    Login login;
    const char* service;
  };
  const Case cases[] = {{"ordinary user", m_peers->User(), "Spooler"},
                        {"anonymous", Login{}, "Spooler"},
                        {"administrator", m_peers->Root(), "tolvane-demo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Install(c.login);
    SC_HANDLE manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr) << GetLastError();
    SC_HANDLE service = OpenServiceA(manager, c.service, kServiceAccess);
    ASSERT_NE(service, nullptr) << GetLastError();
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
}

TEST_F(SambaPeer, AServiceTheComputerDoesNotKnowDoesNotOpen) {
  Install(m_peers->User());
  SC_HANDLE manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(OpenServiceA(manager, "NoSuchService", kServiceAccess), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  CloseServiceHandle(manager);
}

// Each way of not reaching the computer gives its error within the bound:
// the connect's for the computer, the call's for one that froze after it
// answered.
TEST_F(SambaPeer, UnreachableOrRefusingComputersFailInTime) {
  Options options;
  options.connectTimeout = std::chrono::milliseconds(3000);
  const auto bound = options.connectTimeout + std::chrono::milliseconds(1500);
  struct Case {
    const char* what;
    Login login;
    std::string computer;
    DWORD error;
    std::function<void()> before;
  };
  const pid_t smbd = m_peers->Smbd(1);
  const Case cases[] = {
      {"wrong password", SambaPeers::PasswordLogin("root", "not-the-password"), "PEER1",
       kLogonFailure, nullptr},
      {"unknown user", SambaPeers::PasswordLogin("ghost", "whatever"), "PEER1", kLogonFailure,
       nullptr},
      {"nothing at the address", m_peers->Root(), "169.254.79.99", RPC_S_SERVER_UNAVAILABLE,
       nullptr},
      {"smbd frozen", m_peers->Root(), "PEER1", RPC_S_SERVER_UNAVAILABLE,
       [smbd] { ::kill(smbd, SIGSTOP); }},
      {"smbd stopped", m_peers->Root(), "PEER1", RPC_S_SERVER_UNAVAILABLE,
       [this] {
         for (pid_t p : m_peers->SmbdProcesses(1)) ::kill(p, SIGCONT);
         for (pid_t p : m_peers->SmbdProcesses(1)) ::kill(p, SIGKILL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(c.login, options);
    if (c.before) c.before();
    auto start = Clock::now();
    SC_HANDLE manager = OpenSCManagerA(c.computer.c_str(), nullptr, SC_MANAGER_ALL_ACCESS);
    auto took = Clock::now() - start;
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_LT(took, bound);
    if (manager != nullptr) CloseServiceHandle(manager);
  }
}

TEST_F(SambaPeer, AComputerThatFreezesAfterConnectingFailsWithinTheCallTimeout) {
  Options options;
  options.callTimeout = std::chrono::seconds(2);
  Install(m_peers->Root(), options);
  SC_HANDLE manager = nullptr, spooler = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenRunningSpooler(manager, spooler));
  std::vector<pid_t> processes = m_peers->SmbdProcesses(1);
  for (pid_t p : processes) ::kill(p, SIGSTOP);
  auto start = Clock::now();
  SERVICE_STATUS status{};
  EXPECT_FALSE(QueryServiceStatus(spooler, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4500));
  for (pid_t p : processes) ::kill(p, SIGCONT);
  // Awake again, the computer is reached over a new connection.
  EXPECT_EQ(StateOf(spooler), SERVICE_RUNNING);
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

// A connection the computer closed meanwhile is made anew for the next
// request, which does not fail for it.
TEST_F(SambaPeer, AConnectionTheComputerClosedIsMadeAnew) {
  Install(m_peers->Root());
  SC_HANDLE manager = nullptr, spooler = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenRunningSpooler(manager, spooler));
  // The smbd that serves this connection (the main one lives on).
  std::vector<pid_t> processes = m_peers->SmbdProcesses(1);
  ASSERT_GE(processes.size(), 2u);
  for (std::size_t i = 1; i < processes.size(); ++i) ::kill(processes[i], SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(StateOf(spooler), SERVICE_RUNNING) << GetLastError();
  std::vector<ListedService> rows;
  EXPECT_EQ(testing::Refresh("PEER1", rows), 0u);
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

// One connection serves every refresh, Service Info and command of a
// computer: the peer sees one client, however often it is asked.
TEST_F(SambaPeer, OneConnectionServesEveryRequestToAComputer) {
  Install(m_peers->Root());
  const std::size_t before = m_peers->SmbdProcesses(1).size();
  for (int i = 0; i < 3; ++i) {
    std::vector<ListedService> rows;
    ASSERT_EQ(testing::Refresh("PEER1", rows), 0u);
  }
  SC_HANDLE manager = nullptr;
  SC_HANDLE spooler = OpenSpooler(manager);
  ASSERT_NE(spooler, nullptr);
  EXPECT_EQ(StateOf(spooler), SERVICE_RUNNING);
  EXPECT_EQ(m_peers->SmbdProcesses(1).size(), before + 1);
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

TEST_F(SambaPeer, AnUnusedConnectionIsClosed) {
  Options options;
  options.idleTimeout = std::chrono::milliseconds(300);
  Install(m_peers->Root(), options);
  const std::size_t before = m_peers->SmbdProcesses(1).size();
  std::vector<ListedService> rows;
  ASSERT_EQ(testing::Refresh("PEER1", rows), 0u);
  EXPECT_EQ(m_peers->SmbdProcesses(1).size(), before + 1);
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (m_peers->SmbdProcesses(1).size() > before && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_peers->SmbdProcesses(1).size(), before);
  // And made again when next needed.
  ASSERT_EQ(testing::Refresh("PEER1", rows), 0u);
  EXPECT_NE(Find(rows, "Spooler"), nullptr);
}

// A password the user saved for the server is found under the attributes
// the desktop's file manager gives SMB passwords, and logs on with it; one
// saved for another server is not used.
TEST_F(SambaPeer, TheSecretStoreGivesTheLoginOfItsServer) {
  if (std::string why = testing::SecretServiceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::TempDir dir;
  testing::SecretService secrets(dir.path());
  ASSERT_TRUE(secrets.ok());
  ASSERT_TRUE(
      secrets.Store({"protocol", "smb", "server", "peer1", "user", "root", "domain", "PEER1"},
                    m_peers->rootPassword()));
  ASSERT_TRUE(secrets.Store({"protocol", "smb", "server", "peer2", "user", "root"}, "other"));
  ASSERT_TRUE(secrets.Store({"protocol", "ftp", "server", "PEER1", "user", "ftpuser"}, "ftp"));

  const Login found = FindStoredLogin("PEER1", SambaPeers::Address(1));
  EXPECT_EQ(found.kind, Login::Kind::Password);
  EXPECT_EQ(found.user, "root");
  EXPECT_EQ(found.domain, "PEER1");
  EXPECT_EQ(found.password.text(), m_peers->rootPassword());
  EXPECT_EQ(FindStoredLogin("PEER3", "169.254.79.13").kind, Login::Kind::Anonymous);

  Options options;
  options.credentials = DesktopCredentials();
  InstallWith(options);
  SC_HANDLE manager = nullptr;
  SC_HANDLE spooler = OpenSpooler(manager);
  ASSERT_NE(spooler, nullptr) << GetLastError();
  // Only the peer's administrator may stop it.
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_TRUE(StartServiceA(spooler, 0, nullptr)) << GetLastError();
  CloseServiceHandle(spooler);
  CloseServiceHandle(manager);
}

}  // namespace
}  // namespace tolvane::linux_be::svcctl

namespace tolvane::linux_be::svcctl {
namespace {

// Two peers with nmbd on the hub's network.
class SambaBrowsing : public WithPeers {
 protected:
  void SetUp() override { StartPeers(2, true); }
};

// The server information call tells an NT computer by its type bits.
TEST_F(SambaBrowsing, TheServerInformationNamesAnNtComputer) {
  ServerInfo info;
  ASSERT_EQ(ServerInformation(SambaPeers::Address(1), m_peers->Root(), info), 0u);
  EXPECT_EQ(info.platformId, 500u);
  EXPECT_EQ(info.name, "PEER1");
  EXPECT_NE(info.type & kServerTypeNt, 0u);
  EXPECT_EQ(info.comment, "Tolvane test peer 1");
  // A wrong password is refused, as the connect refuses it.
  EXPECT_NE(
      ServerInformation(SambaPeers::Address(1), SambaPeers::PasswordLogin("root", "wrong"), info),
      0u);
  EXPECT_NE(ServerInformation("169.254.79.99", m_peers->Root(), info), 0u);
}

// A workgroup that no master browser serves lists nothing, in bounded time.
TEST_F(SambaBrowsing, AWorkgroupWithoutAMasterBrowserListsNothing) {
  std::vector<std::string> servers;
  auto start = Clock::now();
  EXPECT_EQ(BrowseWorkgroup("NOSUCHGROUP", std::chrono::seconds(2), servers),
            static_cast<DWORD>(ERROR_NO_BROWSER_SERVERS_FOUND));
  EXPECT_TRUE(servers.empty());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tolvane::linux_be::svcctl
