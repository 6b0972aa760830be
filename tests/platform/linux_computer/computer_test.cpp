// SPDX-License-Identifier: GPL-3.0-or-later
// A computer's services and drivers as one database: which computer a name
// opens, the kept connection of each computer and its closing, and drivers
// and services in one namespace.
#include "platform/linux/computer/computer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

#include "platform/base/service_codes.h"
#include "platform/linux/ssh/host_names.h"
#include "tests/platform/linux_support/systemd_fixture.h"

namespace tolvane::linux_be::computer {
namespace {

using testing::FakeUnit;
using testing::NamesOf;
using testing::RemoteTest;
using testing::SystemdTest;
using testing::TempDir;
using testing::Unit;
using testing::WriteFile;

// ---------------------------------------------------------------- databases and names

TEST_F(SystemdTest, OtherDatabasesDoNotExist) {
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
  // The database name is matched without regard to case, so "servicesactive" opens just as
  // "ServicesActive" does in the other tests.
  std::unique_ptr<backend::ServiceManager> manager;
  EXPECT_EQ(backend->OpenManager("", "servicesactive", codes::kManagerAllAccess, manager),
            ERROR_SUCCESS);
  EXPECT_EQ(backend->OpenManager("", "ServicesFailed", codes::kManagerAllAccess, manager),
            ERROR_DATABASE_DOES_NOT_EXIST);
  // The first open filled this pointer, so finding it empty proves that a refused open resets the
  // caller's pointer and does not leave the earlier manager in it.
  EXPECT_FALSE(manager);
}

TEST_F(RemoteTest, NamesThatAreNoHostNamesNeverReachSsh) {
  // Each name breaks the host name rules in its own way: a leading dash that ssh would take for an
  // option, a blank, shell characters, a path, a user, a port, a line break and a letter outside
  // ASCII.
  for (const char* name : {"-oProxyCommand=touch /tmp/x", "a b", "a;b", "$(id)", "host/x",
                           "user@host", "host:22", "a\nb", "h\xc3\xa9"}) {
    DWORD e = 0;
    EXPECT_FALSE(Open(name, &e));
    EXPECT_EQ(e, ERROR_INVALID_COMPUTERNAME) << name;
  }
  // The refusal has to come before a process is started; an error reported after ssh had already
  // seen the name would fail here.
  EXPECT_TRUE(Runs().empty());
}

TEST_F(RemoteTest, ThisComputersNameInAnyCaseIsLocal) {
  ::setenv("FAKE_SSH_MODE", "fail", 1);
  s_fake->SetUnits({{"ssh.service", Unit("Secure Shell", "active")}});
  std::string self = ssh::LocalHostName();
  // An empty name would repeat the first case of the loop below and leave the computer's real name
  // untested.
  ASSERT_FALSE(self.empty());
  std::string upper = self;
  // The cast to unsigned char matters, because toupper is undefined for negative char values.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  // The empty name, the name as the system gives it and the same name in capitals must all be
  // taken for this computer, without an ssh run.
  for (const std::string& name : {std::string(), self, upper}) {
    DWORD e = 0;
    EXPECT_TRUE(Open(name, &e)) << "'" << name << "'";
    EXPECT_EQ(e, ERROR_SUCCESS);
  }
  EXPECT_TRUE(Runs().empty());
}

// ---------------------------------------------------------------- Windows computers

// Stands in for the back end of Windows computers: the machines it was asked
// to open, each listing one service and one driver.
class WindowsStandIn : public backend::ServiceBackend {
 public:
  // Succeeds for whatever machine it is given and ignores the database and access asked for, so
  // the test sees just the routing decision.
  DWORD OpenManager(const std::string& machine, const std::string&, DWORD,
                    std::unique_ptr<backend::ServiceManager>& manager) override {
    opened.push_back(machine);
    manager = std::make_unique<Manager>();
    return ERROR_SUCCESS;
  }
  // Machine names in the order and spelling in which they arrived; the test compares both.
  std::vector<std::string> opened;

 private:
  struct Manager : backend::ServiceManager {
    // Keeps an entry when its type shares a bit with the mask: 0x10 passes a mask for services and
    // 0x01 one for drivers, so the name that comes back tells which kind was asked for. The state
    // filter is ignored.
    DWORD Enumerate(DWORD typeMask, DWORD, std::vector<backend::ServiceEntry>& entries) override {
      entries.clear();
      for (auto [name, type] : {std::pair{"Spooler", 0x10u}, std::pair{"Tcpip", 0x01u}})
        if ((type & typeMask) != 0) entries.push_back({name, name, {type, 4}});
      return ERROR_SUCCESS;
    }
    DWORD OpenService(const std::string&, DWORD, std::unique_ptr<backend::Service>&) override {
      return ERROR_SERVICE_DOES_NOT_EXIST;
    }
  };
};

// A computer the directory lists as a Windows computer is asked for both its
// services and its drivers through the Windows back end, and never over ssh;
// every other computer, and this one whatever the directory says, as before.
TEST_F(RemoteTest, AWindowsComputerIsAskedForItsServicesAndDriversThroughItsOwnManager) {
  s_fake->SetUnits({{"ssh.service", Unit("Secure Shell", "active")}});
  auto directory = std::make_shared<ssh::Directory>();
  // The result of Of is dereferenced unchecked, so this helper may be given valid host names only.
  auto name = [](const std::string& n) { return *ssh::HostName::Of(n); };
  directory->Remember(name("winbox"), name("192.0.2.5"), ssh::Reach::Svcctl);
  directory->Remember(name("linbox"), name("linbox"), ssh::Reach::Ssh);
  // This computer is filed as a Windows computer on purpose: the checks at the end show that being
  // local outweighs what the directory says.
  directory->Remember(name(ssh::LocalHostName()), name("192.0.2.9"), ssh::Reach::Svcctl);
  auto windows = std::make_shared<WindowsStandIn>();
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh(), {directory, windows});
  // Opens a new manager for each call and returns the names it lists, so each call goes through
  // the choice of back end again.
  auto list = [&](const std::string& machine, DWORD types) {
    std::unique_ptr<backend::ServiceManager> m;
    EXPECT_EQ(backend->OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, m),
              ERROR_SUCCESS)
        << machine;
    std::vector<backend::ServiceEntry> entries;
    // The ASSERT macros cannot be used in a lambda that returns a value, so a failed open is only
    // recorded above and the null manager has to be stepped over here.
    if (m) {
      EXPECT_EQ(m->Enumerate(types, codes::kStateAll, entries), ERROR_SUCCESS) << machine;
    }
    return NamesOf(entries);
  };
  EXPECT_EQ(list("WINBOX", codes::kTypeWin32), (std::vector<std::string>{"Spooler"}));
  EXPECT_EQ(list("winbox", codes::kTypeDriver), (std::vector<std::string>{"Tcpip"}));
  EXPECT_TRUE(Runs().empty());
  // The directory holds "winbox" in small letters, yet "WINBOX" finds it. The back end gets the
  // name as the caller wrote it, neither lowered nor replaced by the address 192.0.2.5.
  EXPECT_EQ(windows->opened, (std::vector<std::string>{"WINBOX", "winbox"}));

  EXPECT_EQ(list("linbox", codes::kTypeWin32), (std::vector<std::string>{"ssh"}));
  // The first ssh run of the test: the two Windows listings before it added none.
  EXPECT_EQ(Runs().size(), 1u);
  EXPECT_EQ(list(ssh::LocalHostName(), codes::kTypeWin32), (std::vector<std::string>{"ssh"}));
  EXPECT_EQ(list("", codes::kTypeWin32), (std::vector<std::string>{"ssh"}));
  // Still the two opens from winbox, so neither linbox nor this computer, by name or by empty
  // name, reached the Windows back end.
  EXPECT_EQ(windows->opened.size(), 2u);
}

// ---------------------------------------------------------------- kept connections

TEST_F(RemoteTest, OneConnectionPerComputerKeptReopenedAndClosedWhenIdle) {
  s_fake->SetUnits({{"ssh.service", Unit("Secure Shell", "active")}});
  // Has to be set before the back end is made from these options. It is short enough to see
  // connections close within the test, yet the calls counted below must follow each other faster
  // than this, or a reopened connection would add a run.
  m_options.idleTimeout = std::chrono::milliseconds(400);
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
  // Does what a refresh does: open, list, then open one service. The manager ends with the lambda,
  // so the service it returns must go on working without it.
  auto refresh = [&](const std::string& machine) {
    std::unique_ptr<backend::ServiceManager> m;
    EXPECT_EQ(backend->OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, m),
              ERROR_SUCCESS);
    // Both returns must have the same type for the lambda's return type to be deduced, hence the
    // explicitly typed empty pointer.
    if (!m) return std::unique_ptr<backend::Service>();
    std::vector<backend::ServiceEntry> entries;
    EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
    EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"ssh"}));
    return OpenService(*m, "ssh");
  };
  // Two refreshes, a control and Service Info: one ssh. Another computer
  // has its own.
  auto service = refresh("far");
  // The kept connection is found whatever the case of the name, so "FAR" uses the one opened for
  // "far".
  refresh("FAR");
  backend::ServiceStatus status;
  EXPECT_EQ(service->Control(codes::kControlInterrogate, status), ERROR_SUCCESS);
  backend::ServiceConfig config;
  EXPECT_EQ(service->QueryConfig(config), ERROR_SUCCESS);
  refresh("near");
  auto runs = Runs();
  // One run for far and one for near. The test stops here if the count is wrong, since the lines
  // below index into the runs.
  ASSERT_EQ(runs.size(), 2u);
  // The last argument of the run is the command started on the other computer, which relays its
  // D-Bus over ssh's input and output.
  EXPECT_EQ(runs[0].back(), "systemd-stdio-bridge");

  // The peer goes away: the next use opens the connection again, once.
  ::kill(std::stoi(runs[0][0]), SIGKILL);
  while (Alive(runs[0][0])) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The service was opened before its connection was killed. That it still answers shows that it
  // finds its computer's connection again on use and is not tied to the one it began with.
  EXPECT_EQ(service->QueryStatus(status), ERROR_SUCCESS);
  EXPECT_EQ(Runs().size(), 3u);

  // Unused for a while, every connection is closed; the services still work.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Goes through every run so far, the killed one and its replacement included, so it turns false
  // only when no ssh is left.
  auto anyAlive = [&] {
    for (const auto& run : Runs())
      if (Alive(run[0])) return true;
    return false;
  };
  while (anyAlive() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(anyAlive());
  EXPECT_EQ(service->QueryStatus(status), ERROR_SUCCESS);
  // Three runs before the idle closing and one for the query just made; near was not used again
  // and so was not reopened.
  EXPECT_EQ(Runs().size(), 4u);
}

// Closing an idle connection ends its ssh, which may take seconds to go; a
// computer opened meanwhile does not wait for that.
TEST_F(RemoteTest, AConnectionThatEndsSlowlyHoldsUpNoOtherComputer) {
  s_fake->SetUnits({{"ssh.service", Unit("Secure Shell", "active")}});
  m_options.idleTimeout = std::chrono::milliseconds(200);
  const std::string termed = m_modules.path() + "/termed";
  ::setenv("FAKE_SSH_LINGER", "slow", 1);
  ::setenv("FAKE_SSH_TERMED", termed.c_str(), 1);
  auto backend = MakeServiceBackend(m_options, m_drivers, Ssh());
  auto list = [&](const std::string& machine) {
    std::unique_ptr<backend::ServiceManager> m;
    ASSERT_EQ(backend->OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, m),
              ERROR_SUCCESS);
    std::vector<backend::ServiceEntry> entries;
    EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS) << machine;
  };
  list("slow");
  // The process id has to be taken now, while this is the only run. The at calls throw if no ssh
  // was started.
  const std::string slow = Runs().at(0).at(0);
  // Its connection is being closed: its ssh was told to go and lingers.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(termed) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Without this the last check would prove nothing: a connection whose closing had not begun
  // would leave its ssh alive as well.
  ASSERT_TRUE(std::filesystem::exists(termed));
  list("fast");
  // The lingering ssh must outlive the whole listing of the other computer. Had the open waited
  // for the closing to finish, this process would be gone by now.
  EXPECT_TRUE(Alive(slow)) << "opening another computer waited for the ssh to end";
}

// ---------------------------------------------------------------- services and drivers

TEST_F(SystemdTest, ServicesAndDriversShareOneNamespace) {
  // Each line names a module file and, after the colon, the files it depends on. Here bluetooth
  // needs crc16, and its name is also that of the service set up below.
  WriteFile(m_modules.path() + "/modules.dep",
            "kernel/net/bluetooth/bluetooth.ko: kernel/lib/crc16.ko\n"
            "kernel/lib/crc16.ko:\n"
            "kernel/fs/fakefs/fakefs.ko:\n");
  s_fake->SetUnits({{"bluetooth.service", Unit("Bluetooth service", "active")}});
  auto m = Open();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, entries), ERROR_SUCCESS);
  // The service keeps the plain name and the driver that clashes with it takes ".ko"; crc16 and
  // fakefs clash with nothing and stay as they are. The list is in name order across both kinds.
  EXPECT_EQ(NamesOf(entries),
            (std::vector<std::string>{"bluetooth", "bluetooth.ko", "crc16", "fakefs"}));
  std::vector<DWORD> types;
  for (const auto& e : entries) types.push_back(e.status.serviceType);
  // In the order of the names above: a service, two kernel drivers, and a file system driver for
  // the module under kernel/fs.
  EXPECT_EQ(types, (std::vector<DWORD>{0x10, 0x01, 0x01, 0x02}));

  backend::ServiceConfig config;
  // A name from the list must open the same thing it stood for, so the suffixed name leads to the
  // driver, with its real file path and its dependency by module name.
  ASSERT_EQ(OpenService(*m, "bluetooth.ko")->QueryConfig(config), ERROR_SUCCESS);
  EXPECT_EQ(config.serviceType, 0x01u);
  EXPECT_EQ(config.binaryPathName, m_modules.path() + "/kernel/net/bluetooth/bluetooth.ko");
  EXPECT_EQ(config.dependencies, (std::vector<std::string>{"crc16"}));
  ASSERT_EQ(OpenService(*m, "bluetooth")->QueryConfig(config), ERROR_SUCCESS);
  EXPECT_EQ(config.serviceType, 0x10u);
  ASSERT_EQ(OpenService(*m, "fakefs")->QueryConfig(config), ERROR_SUCCESS);
  EXPECT_EQ(config.serviceType, 0x02u);

  // Listing drivers alone renames alike.
  ASSERT_EQ(m->Enumerate(codes::kTypeDriver, codes::kStateAll, entries), ERROR_SUCCESS);
  // Were the services left out of account here, the driver would be listed as "bluetooth", and
  // opening that name would give the service instead.
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"bluetooth.ko", "crc16", "fakefs"}));
}

TEST_F(SystemdTest, WithoutSystemdTheLocalDriversStillList) {
  WriteFile(m_modules.path() + "/modules.dep", "kernel/drivers/only.ko:\n");
  TempDir dir;
  // Points the bus at a socket that does not exist in a new folder, which makes systemd
  // unreachable without touching the real one.
  m_options.localBusAddress = "unix:path=" + dir.path() + "/none";
  auto m = Open();
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  EXPECT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), RPC_S_SERVER_UNAVAILABLE);
  ASSERT_EQ(m->Enumerate(codes::kTypeDriver, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"only"}));
  // Asked for both, it lists what it can and says what it could not.
  EXPECT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, entries), RPC_S_SERVER_UNAVAILABLE);
  // The entries are filled although the call returned an error, so a caller must not throw the
  // list away on that code alone.
  EXPECT_EQ(NamesOf(entries), (std::vector<std::string>{"only"}));
  std::unique_ptr<backend::Service> service;
  // Opening a driver by name succeeds even though the services that could share its name cannot be
  // read.
  EXPECT_EQ(m->OpenService("only", codes::kServiceAllAccess, service), ERROR_SUCCESS);
  // A name that is no driver is reported as not existing, not as an unreachable server, even while
  // systemd is away.
  EXPECT_EQ(m->OpenService("sshd", codes::kServiceAllAccess, service),
            ERROR_SERVICE_DOES_NOT_EXIST);
}

}  // namespace
}  // namespace tolvane::linux_be::computer
