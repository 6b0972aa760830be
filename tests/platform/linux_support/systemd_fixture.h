// SPDX-License-Identifier: GPL-3.0-or-later
// The fixtures of the tests of the services back end: the stand-in for
// systemd on a private bus of the test suite's own, with the back end's
// options pointed at it (SystemdTest), and the same reached through the
// stand-in for ssh (RemoteTest).
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/systemd/options.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"

namespace tolvane::testing {

class SystemdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A manager of machine (empty: this computer) from a back end made now.
  std::unique_ptr<backend::ServiceManager> Open(const std::string& machine = "",
                                                DWORD* error = nullptr);
  std::unique_ptr<backend::Service> OpenService(backend::ServiceManager& m,
                                                const std::string& name);
  // The calls of the stand-in that change something.
  static std::vector<FakeCall> Changes();
  // ssh as the back ends are given it, without a directory of computers.
  linux_be::ssh::Client Ssh() const { return linux_be::ssh::Client(m_ssh, nullptr); }

  static TempDir* s_dir;
  static PrivateBus* s_bus;
  static FakeSystemd* s_fake;
  linux_be::systemd::Options m_options;
  linux_be::ssh::Options m_ssh;
  TempDir m_modules;
  linux_be::kmod::Options m_drivers;
};

class RemoteTest : public SystemdTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Each ssh started: its pid, then its arguments.
  std::vector<std::vector<std::string>> Runs() { return ReadFieldLines(m_log); }
  static bool Alive(const std::string& pid);
  std::string m_log;
};

FakeUnit Unit(std::string description, std::string active = "inactive");
std::vector<std::string> NamesOf(const std::vector<backend::ServiceEntry>& entries);

}  // namespace tolvane::testing
