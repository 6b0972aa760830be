// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of a refresh in serial rounds, as a contract: through a bridge
// that holds back every answer until the link has been quiet, each round of
// calls that waits for the last one's answers is one release. A refresh on a
// kept connection takes the listings' round, then as many rounds as the
// windows of calls in flight on its connections need for every unit's
// reads; the expected numbers come from the code's constants.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/systemd/read_plan.h"
#include "platform/linux/systemd/window.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/reply_bridge.h"

namespace tolvane::linux_be::systemd {
namespace {

using testing::ReplyBridge;

// Long enough that a busy machine does not split one round in two.
constexpr auto kQuiet = std::chrono::milliseconds(250);

// The refresh as the console makes it: size, list, then open every row and
// read its configuration.
void Refresh(backend::ServiceBackend& services, std::size_t units) {
  std::unique_ptr<backend::ServiceManager> m;
  ASSERT_EQ(services.OpenManager("", "ServicesActive", codes::kManagerAllAccess, m), ERROR_SUCCESS);
  std::vector<backend::ServiceEntry> sizing, entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeAll, codes::kStateAll, sizing), ERROR_SUCCESS);
  ASSERT_EQ(m->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), units);
  for (const auto& e : entries) {
    std::unique_ptr<backend::Service> service;
    ASSERT_EQ(m->OpenService(e.name, codes::kServiceAllAccess, service), ERROR_SUCCESS);
    backend::ServiceConfig config;
    ASSERT_EQ(service->QueryConfig(config), ERROR_SUCCESS);
  }
}

std::size_t CallsOf(UnitKind kind, std::size_t units) {
  std::size_t own = 0;
  bool byNames = false;
  for (const Read& read : ReadsOf(kind, /*generated=*/false)) {
    if (read.call == Read::Call::ByNames)
      byNames = true;
    else
      ++own;
  }
  return units * own + (byNames ? (units + kShare - 1) / kShare : 0);
}

TEST(RefreshRounds, ARefreshTakesTheListingsAndTheWindowsItsReadsNeed) {
  struct Case {
    const char* what;
    std::size_t units;
    bool inMemory;
    UnitKind kind;
  } const cases[] = {
      {"few units in memory, each read whole", 300, true, UnitKind::WholeRead},
      {"many units not in memory", kManyUnits, false, UnitKind::NotInMemory},
      {"many units in memory, read in parts", kManyUnits + 200, true, UnitKind::InParts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    // No limit of calls in flight, so that no call is refused and sent again.
    testing::PrivateBus bus(dir.path(),
                            "  <limit name=\"max_replies_per_connection\">50000</limit>\n");
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
    testing::FakeSystemd fake(bus.address());
    ASSERT_TRUE(fake.ok());
    std::map<std::string, testing::FakeUnit> units;
    for (std::size_t i = 0; i < c.units; ++i) {
      testing::FakeUnit u;
      u.description = "Unit " + std::to_string(i);
      u.inMemory = c.inMemory;
      u.unitFileState = "disabled";
      units["u" + std::to_string(i) + ".service"] = u;
    }
    ReplyBridge bridge(bus.socket(), ReplyBridge::Hold::UntilQuiet, kQuiet);
    Options options;
    options.localBusAddress = "unix:path=" + bridge.path();
    kmod::Options noDrivers;
    noDrivers.modulesDir = dir.path() + "/none";
    noDrivers.procModules = dir.path() + "/none";
    auto services = computer::MakeServiceBackend(options, noDrivers, ssh::Client({}, nullptr));

    // The first refresh connects; the second is measured on its connection.
    fake.SetUnits(units);
    Refresh(*services, c.units);
    fake.SetUnits(units);
    const std::size_t before = bridge.releases();
    Refresh(*services, c.units);
    const std::size_t calls = CallsOf(c.kind, c.units);
    // The bridge's quiet time is the link's round trip: the reads ride on as
    // many connections as that asks for, a window on each.
    const std::size_t inFlight = kSystemBusLimit * LanesFor(kQuiet, calls, kSystemBusLimit);
    const std::size_t expected = 1 + (calls + inFlight - 1) / inFlight;
    EXPECT_EQ(bridge.releases() - before, expected) << calls << " calls for the units";
  }
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
