// SPDX-License-Identifier: GPL-3.0-or-later
// The fixtures of the services back end's tests.

#include "tests/platform/linux_support/systemd_fixture.h"

#include <chrono>
#include <cstdlib>
#include <signal.h>

#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::testing {

TempDir* SystemdTest::s_dir = nullptr;
PrivateBus* SystemdTest::s_bus = nullptr;
FakeSystemd* SystemdTest::s_fake = nullptr;

void SystemdTest::SetUpTestSuite() {
  s_dir = new TempDir;
  s_bus = new PrivateBus(s_dir->path());
  // Without a bus s_fake stays null, which SetUp takes as the sign to skip.
  if (!s_bus->address().empty()) s_fake = new FakeSystemd(s_bus->address());
}

void SystemdTest::TearDownTestSuite() {
  delete s_fake;
  delete s_bus;
  delete s_dir;
  // RemoteTest uses the same statics, so a later suite whose bus fails to start must find null
  // here, not a deleted object.
  s_fake = nullptr;
  s_bus = nullptr;
  s_dir = nullptr;
}

void SystemdTest::SetUp() {
  if (s_fake == nullptr || !s_fake->ok())
    GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
  s_fake->SetSilent(false);
  m_options.localBusAddress = s_bus->address();
  m_options.callTimeout = std::chrono::milliseconds(2000);
  m_options.connectTimeout = std::chrono::milliseconds(3000);
  m_ssh.connectTimeout = m_options.connectTimeout;
  // No drivers unless a test gives a modules folder.
  m_drivers.modulesDir = m_modules.path();
  m_drivers.procModules = m_modules.path() + "/no-such-file";
}

// Each call builds a new back end from the options as they are now, so a test changes them before
// calling.
std::unique_ptr<backend::ServiceManager> SystemdTest::Open(const std::string& machine,
                                                           DWORD* error) {
  auto backend = linux_be::computer::MakeServiceBackend(m_options, m_drivers, Ssh());
  std::unique_ptr<backend::ServiceManager> manager;
  DWORD e = backend->OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, manager);
  if (error != nullptr) *error = e;
  return manager;
}

std::unique_ptr<backend::Service> SystemdTest::OpenService(backend::ServiceManager& m,
                                                           const std::string& name) {
  std::unique_ptr<backend::Service> service;
  // A failure is recorded but doesn't end the test, so the caller still gets the pointer as it is.
  EXPECT_EQ(m.OpenService(name, codes::kServiceAllAccess, service), ERROR_SUCCESS) << name;
  return service;
}

std::vector<FakeCall> SystemdTest::Changes() {
  std::vector<FakeCall> changes;
  for (auto& c : s_fake->Calls())
    if (c.method == "StartUnit" || c.method == "StopUnit" || c.method == "FreezeUnit" ||
        c.method == "ThawUnit")
      changes.push_back(c);
  return changes;
}

void RemoteTest::SetUp() {
  SystemdTest::SetUp();
  // The skip in the base SetUp returns only from that method; without this check the code below
  // would go on.
  if (IsSkipped()) return;
  if (!ProgramExists("/usr/bin/systemd-stdio-bridge"))
    GTEST_SKIP() << "systemd-stdio-bridge is not installed";
  // m_modules belongs to one test, so each test has a log of its own.
  m_log = m_modules.path() + "/ssh.log";
  m_ssh.program = FAKE_SSH_PATH;
  ::setenv("FAKE_SSH_LOG", m_log.c_str(), 1);
  ::setenv("FAKE_SSH_BUS", s_bus->address().c_str(), 1);
  ::setenv("FAKE_SSH_MODE", "bridge", 1);
}

void RemoteTest::TearDown() {
  // SetUp doesn't set the last two; clearing them keeps a test's own settings from the next.
  for (const char* name :
       {"FAKE_SSH_LOG", "FAKE_SSH_BUS", "FAKE_SSH_MODE", "FAKE_SSH_LINGER", "FAKE_SSH_TERMED"})
    ::unsetenv(name);
}

// Signal 0 delivers nothing and only checks that the process exists.
bool RemoteTest::Alive(const std::string& pid) { return ::kill(std::stoi(pid), 0) == 0; }

FakeUnit Unit(std::string description, std::string active) {
  FakeUnit u;
  u.description = std::move(description);
  u.activeState = std::move(active);
  return u;
}

std::vector<std::string> NamesOf(const std::vector<backend::ServiceEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

}  // namespace tolvane::testing
