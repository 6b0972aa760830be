// SPDX-License-Identifier: GPL-3.0-or-later
// Starting, stopping, pausing and continuing a service: what is refused
// before systemd is asked, what is sent, and how systemd's and polkit's
// refusals read; and names that open no service.
#include <chrono>
#include <gtest/gtest.h>
#include <string_view>

#include "platform/base/service_codes.h"
#include "tests/platform/linux_support/systemd_fixture.h"

namespace tolvane::linux_be::systemd {
namespace {

using testing::FakeCall;
using testing::FakeUnit;
using testing::SystemdTest;
using testing::Unit;

constexpr DWORD kStart = 0;  // in the control tables: a start, not a control

// Each row sets up one unit, sends it one request and checks the code returned, the call that
// reached the fake and the state reported afterwards.
TEST_F(SystemdTest, ControlsAreRefusedOrSentAsAServiceManagerWould) {
  struct Case {
    const char* what;
    const char* active;
    // An active unit whose freezer is "frozen" counts as paused: a start is refused with 1056 as
    // for a running one, and continue sends ThawUnit.
    const char* freezer;
    // What a unit that cannot be stopped answers depends on its state: 1052 when active, 1061
    // while still activating. A pause without canFreeze gives 1052.
    bool canStop, canFreeze;
    // 1 stops, 2 pauses, 3 continues and 4 interrogates; 200 stands for a control the back end
    // does not know.
    DWORD control;
    DWORD expected;
    const char* sent;      // the method that reaches systemd, or nullptr
    DWORD stateAfter = 0;  // checked when the request was accepted
    const char* masked = "";
  } const cases[] = {
      {"start stopped", "inactive", "running", true, false, kStart, 0, "StartUnit", 4},
      {"start failed", "failed", "running", true, false, kStart, 0, "StartUnit", 4},
      {"start running", "active", "running", true, false, kStart, 1056, nullptr},
      {"start starting", "activating", "running", true, false, kStart, 1056, nullptr},
      {"start paused", "active", "frozen", true, true, kStart, 1056, nullptr},
      {"start masked", "inactive", "running", true, false, kStart, 1058, nullptr, 0, "masked"},
      {"stop running", "active", "running", true, false, 1, 0, "StopUnit", 1},
      {"stop stopped", "inactive", "running", true, false, 1, 1062, nullptr},
      {"stop refusing", "active", "running", false, false, 1, 1052, nullptr},
      {"stop stopping", "deactivating", "running", true, false, 1, 0, "StopUnit", 1},
      {"stop starting", "activating", "running", true, false, 1, 0, "StopUnit", 1},
      {"stop unstoppable start", "activating", "running", false, false, 1, 1061, nullptr},
      {"pause running", "active", "running", true, true, 2, 0, "FreezeUnit", 7},
      {"pause unfreezable", "active", "running", true, false, 2, 1052, nullptr},
      {"pause stopped", "inactive", "running", true, true, 2, 1062, nullptr},
      {"continue paused", "active", "frozen", true, true, 3, 0, "ThawUnit", 4},
      {"interrogate running", "active", "running", true, false, 4, 0, nullptr},
      {"interrogate stopped", "inactive", "running", true, false, 4, 1062, nullptr},
      {"unknown control", "active", "running", true, true, 200, 1052, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUnit u = Unit("unit", c.active);
    u.freezerState = c.freezer;
    u.canStop = c.canStop;
    u.canFreeze = c.canFreeze;
    // A masked unit reports it both as its load state and as its unit file state, so both are set.
    if (*c.masked) u.loadState = u.unitFileState = c.masked;
    s_fake->SetUnits({{"unit.service", u}});
    // Opened anew for each row once its units are set, so that no row is answered from the state
    // of an earlier one.
    auto m = Open();
    ASSERT_TRUE(m);
    auto service = OpenService(*m, "unit");
    ASSERT_TRUE(service);
    backend::ServiceStatus status;
    DWORD e = c.control == kStart ? service->Start() : service->Control(c.control, status);
    EXPECT_EQ(e, c.expected);
    auto changes = Changes();
    // A refused request must not reach systemd at all. Interrogating a running service also ends
    // here: it succeeds with 0 but changes nothing, so its row needs no stateAfter.
    if (c.sent == nullptr) {
      EXPECT_TRUE(changes.empty());
      continue;
    }
    // Exactly one call, so a request sent twice fails too. This relies on the calls of earlier
    // rows not being counted.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].method, c.sent);
    EXPECT_EQ(changes[0].arguments.at(0), "unit.service");
    // Only these two carry a job mode as a second argument; FreezeUnit and ThawUnit take the
    // unit's name alone, and at(1) would throw for them.
    if (changes[0].method == "StartUnit" || changes[0].method == "StopUnit") {
      EXPECT_EQ(changes[0].arguments.at(1), "replace");
    }
    // polkit may ask the desktop's user for a password.
    EXPECT_TRUE(changes[0].interactive);
    // Start() hands back no status, so after a start there is only the query below to check.
    if (c.control != kStart) {
      EXPECT_EQ(status.currentState, c.stateAfter);
    }
    // Asked again, the service must agree with what the control returned: after a pause, 7 both
    // times.
    ASSERT_EQ(service->QueryStatus(status), ERROR_SUCCESS);
    EXPECT_EQ(status.currentState, c.stateAfter);
  }
}

// Every error name is tried with three methods, 12 names by 3 requests, because the code must
// depend on the name alone. A name the back end has not heard of reads as 1061.
TEST_F(SystemdTest, RefusalsOfSystemdAndPolkitMapOntoPlatformCodes) {
  const std::pair<const char*, DWORD> cases[] = {
      {"org.freedesktop.DBus.Error.AccessDenied", 5},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", 5},
      {"org.freedesktop.PolicyKit1.Error.NotAuthorized", 5},
      {"org.freedesktop.systemd1.UnitMasked", 1058},
      {"org.freedesktop.systemd1.NoSuchUnit", 1060},
      {"org.freedesktop.systemd1.UnitBusy", 1061},
      {"org.freedesktop.systemd1.TransactionIsDestructive", 1061},
      {"org.freedesktop.systemd1.OnlyByDependency", 1052},
      {"org.freedesktop.DBus.Error.NotSupported", 1052},
      {"org.freedesktop.systemd1.UnitInactive", 1062},
      {"org.freedesktop.DBus.Error.NoReply", 1053},
      {"org.example.Unheard.Of", 1061},
  };
  for (const auto& [name, code] : cases) {
    for (const char* method : {"StartUnit", "StopUnit", "FreezeUnit"}) {
      bool start = std::string_view(method) == "StartUnit";
      // The unit must be in a state that lets the request through to systemd. A start of an active
      // unit would end at 1056 and a stop of an inactive one at 1062, before the error set below
      // is ever met.
      FakeUnit u = Unit("unit", start ? "inactive" : "active");
      // Without this the pause would be refused with 1052 before FreezeUnit is sent.
      u.canFreeze = true;
      // The fake answers this method with the error instead of doing it.
      u.errors[method] = name;
      s_fake->SetUnits({{"unit.service", u}});
      auto m = Open();
      ASSERT_TRUE(m);
      auto service = OpenService(*m, "unit");
      ASSERT_TRUE(service);
      backend::ServiceStatus status;
      DWORD e =
          start ? service->Start()
                : service->Control(method == std::string_view("StopUnit") ? codes::kControlStop
                                                                          : codes::kControlPause,
                                   status);
      EXPECT_EQ(e, code) << method << " answered with " << name;
      // Even a refused control fills in the status, and the unit still runs, hence 4. Start() has
      // no status to fill in.
      if (!start) {
        EXPECT_EQ(status.currentState, 4u) << "the status before the refusal";
      }
    }
  }
}

// Start() reports how the start job ended, not merely that systemd accepted it. The "timeout" and
// the empty row give the same code by different ways: in one systemd ends the job so, in the other
// the wait itself runs out.
TEST_F(SystemdTest, AStartIsWhatItsJobEndsAs) {
  // Kept short because the last row has to wait it out in full.
  m_options.startTimeout = std::chrono::milliseconds(300);
  const std::pair<const char*, DWORD> cases[] = {
      {"done", ERROR_SUCCESS},
      {"dependency", ERROR_SERVICE_DEPENDENCY_FAIL},
      {"timeout", ERROR_SERVICE_REQUEST_TIMEOUT},
      {"failed", 1067},  // "The process terminated unexpectedly."
      {"canceled", ERROR_SERVICE_CANNOT_ACCEPT_CTRL},
      {"", ERROR_SERVICE_REQUEST_TIMEOUT},  // a job that does not end in time
  };
  for (const auto& [result, code] : cases) {
    FakeUnit u = Unit("unit");
    u.startResult = result;
    s_fake->SetUnits({{"unit.service", u}});
    auto m = Open();
    ASSERT_TRUE(m);
    auto service = OpenService(*m, "unit");
    ASSERT_TRUE(service);
    EXPECT_EQ(service->Start(), code) << "a job that ended as \"" << result << "\"";
  }
}

// A name that could not be a service's, being empty or holding a slash or a space, gives 123; a
// well-formed name without a service gives 1060. "sock" exists only as a socket, and
// "real.service" fails because names are given without the suffix.
TEST_F(SystemdTest, OpeningNamesThatAreNoService) {
  s_fake->SetUnits({{"real.service", Unit("Real")}, {"sock.socket", Unit("S")}});
  auto m = Open();
  ASSERT_TRUE(m);
  const std::pair<const char*, DWORD> cases[] = {
      {"nosuch", 1060}, {"sock", 1060}, {"a/b", 123},
      {"", 123},        {"x y", 123},   {"real.service", 1060},
  };
  for (const auto& [name, code] : cases) {
    std::unique_ptr<backend::Service> service;
    EXPECT_EQ(m->OpenService(name, codes::kServiceAllAccess, service), code) << "'" << name << "'";
    // A failed open must leave the caller's pointer empty.
    EXPECT_FALSE(service);
  }
  // A service outlives the manager it was opened from.
  auto service = OpenService(*m, "real");
  // With the manager destroyed, the query below can lean only on what the service itself keeps
  // alive.
  m.reset();
  backend::ServiceStatus status;
  EXPECT_EQ(service->QueryStatus(status), ERROR_SUCCESS);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
