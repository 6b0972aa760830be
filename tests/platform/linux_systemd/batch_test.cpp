// SPDX-License-Identifier: GPL-3.0-or-later
// The pipelined batch against bus daemons of the test's own with different
// limits of calls in flight: every call answered, and what the daemon
// refused (each refusal a warning in the managed computer's journal).
#include "platform/linux/systemd/batch.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/systemd/unit_names.h"
#include "platform/linux/systemd/window.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"

namespace tolvane::linux_be::systemd {
namespace {

using testing::FakeSystemd;
using testing::FakeUnit;

constexpr std::size_t kUnits = 300;

// A private daemon with the limit given (none: a system bus's own), and the
// stand-in for systemd on it.
class Daemon {
 public:
  explicit Daemon(int limit)
      : m_bus(m_dir.path(), limit < 0 ? std::string()
                                      : "  <limit name=\"max_replies_per_connection\">" +
                                            std::to_string(limit) + "</limit>\n") {
    if (m_bus.address().empty()) return;
    m_fake = std::make_unique<FakeSystemd>(m_bus.address());
    std::map<std::string, FakeUnit> units;
    for (std::size_t i = 0; i < kUnits; ++i) units["u" + std::to_string(i) + ".service"] = {};
    m_fake->SetUnits(units);
  }
  bool ok() const { return m_fake && m_fake->ok(); }

  std::shared_ptr<Bus> Connect() {
    Options options;
    options.localBusAddress = m_bus.address();
    std::shared_ptr<Bus> bus;
    EXPECT_EQ(OpenBus(std::nullopt, options, ssh::Client({}, nullptr), bus), ERROR_SUCCESS);
    return bus;
  }

 private:
  testing::TempDir m_dir;
  testing::PrivateBus m_bus;
  std::unique_ptr<FakeSystemd> m_fake;
};

// Reads the Id of every unit in one batch over the lanes.
DWORD ReadIds(std::vector<Bus*> lanes, std::vector<std::string>& ids) {
  ids.assign(kUnits, "");
  BatchCalls calls;
  calls.count = kUnits;
  calls.make = [](sd_bus* bus, std::size_t i, Message& call) {
    const std::string path = UnitPath("u" + std::to_string(i) + ".service");
    int r = NewMethodCall(bus, call, kDestination, path.c_str(), kPropertiesInterface, "Get");
    if (r >= 0) r = sd_bus_message_append(call.get(), "ss", kUnitInterface, "Id");
    return r;
  };
  calls.timeout = [](std::size_t) { return std::chrono::milliseconds(4000); };
  calls.take = [&](std::size_t i, sd_bus_message* answer) {
    if (DWORD e = ErrorOf(answer); e != ERROR_SUCCESS) return e;
    const char* id = nullptr;
    if (sd_bus_message_read(answer, "v", "s", &id) < 0) return DWORD{ERROR_INVALID_PARAMETER};
    ids[i] = id;
    return DWORD{ERROR_SUCCESS};
  };
  return Batch(lanes, calls);
}

TEST(Batch, ADaemonsLimitIsLearntFromItsFirstRefusalsAndNeverExceededAgain) {
  struct Case {
    const char* what;
    int limit;  // -1: a system bus's own
    std::size_t lanes;
    std::size_t window;  // after the first batch
  } const cases[] = {
      {"a system bus's limit is never reached", -1, 1, kSystemBusLimit},
      {"a daemon set to 16", 16, 1, 16},
      {"a daemon set to 1 still answers everything", 1, 1, 1},
      {"three connections, each with its own window", 16, 3, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Daemon daemon(c.limit);
    if (!daemon.ok()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
    std::vector<std::shared_ptr<Bus>> buses;
    std::vector<Bus*> lanes;
    for (std::size_t i = 0; i < c.lanes; ++i)
      lanes.push_back(buses.emplace_back(daemon.Connect()).get());
    for (int batch = 0; batch < 2; ++batch) {
      std::size_t refusedBefore = 0;
      for (Bus* lane : lanes) refusedBefore += lane->refused();
      std::vector<std::string> ids;
      ASSERT_EQ(ReadIds(lanes, ids), ERROR_SUCCESS);
      for (std::size_t i = 0; i < kUnits; ++i)
        ASSERT_EQ(ids[i], "u" + std::to_string(i) + ".service");
      std::size_t refused = 0;
      for (Bus* lane : lanes) {
        refused += lane->refused();
        EXPECT_EQ(lane->window(), c.window);
      }
      refused -= refusedBefore;
      if (batch == 1 || c.limit < 0)
        EXPECT_EQ(refused, 0u) << "batch " << batch;
      else
        // The first window's calls beyond the limit, once on each connection.
        EXPECT_LE(refused, c.lanes * (kSystemBusLimit - c.window));
    }
  }
}

TEST(Batch, ADaemonThatTakesNoCallFailsTheBatch) {
  Daemon daemon(0);
  if (!daemon.ok()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
  auto bus = daemon.Connect();
  std::vector<std::string> ids;
  EXPECT_NE(ReadIds({bus.get()}, ids), ERROR_SUCCESS);
  EXPECT_EQ(bus->window(), 0u);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
