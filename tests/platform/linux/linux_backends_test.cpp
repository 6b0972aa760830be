// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle of real back ends follows the platform settings that point the
// local computer at a private bus and at another modules folder.
#include "platform/linux/linux_backends.h"

#include <gtest/gtest.h>

#include "platform/base/service_codes.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"

namespace tolvane::linux_be {
namespace {

TEST(LinuxBackends, LocalComputerFollowsTheBusAndModulesSettings) {
  testing::TempDir dir;
  testing::PrivateBus bus(dir.path());
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  testing::FakeSystemd fake(bus.address());
  ASSERT_TRUE(fake.ok());
  testing::FakeUnit unit;
  unit.description = "Only on the private bus";
  fake.SetUnits({{"private.service", unit}});
  // The index line alone stands for the module; no .ko file is created beside it.
  testing::WriteFile(dir.path() + "/modules/modules.dep", "kernel/drivers/private_mod.ko:\n");
  ::setenv("TOLVANE_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  ::setenv("TOLVANE_KMOD_DIR", (dir.path() + "/modules").c_str(), 1);

  // Both variables are set before this call and unset right after it, so the manager opened below
  // reaches the private bus and folder only if the bundle took the settings in here.
  backend::Backends b = MakeBackends();
  ::unsetenv("TOLVANE_SYSTEM_BUS_ADDRESS");
  ::unsetenv("TOLVANE_KMOD_DIR");
  ASSERT_TRUE(b.services && b.browser && b.shell && b.registry);
  std::unique_ptr<backend::ServiceManager> manager;
  ASSERT_EQ(b.services->OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager),
            ERROR_SUCCESS);
  std::vector<backend::ServiceEntry> entries;
  // One enumeration over all types and states has to return the unit and the module together.
  ASSERT_EQ(manager->Enumerate(codes::kTypeAll, codes::kStateAll, entries), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Names are expected without their suffix or folder: private.service as private,
  // kernel/drivers/private_mod.ko as private_mod. Other entries may be listed too.
  EXPECT_NE(std::find(names.begin(), names.end(), "private"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "private_mod"), names.end());
}

}  // namespace
}  // namespace tolvane::linux_be
