// SPDX-License-Identifier: GPL-3.0-or-later
// The trace channel: which back ends a setting names, the line of a call,
// and failures: written once a round whatever the setting, and handed to the
// sink as one printable line each.
#include "platform/base/trace.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tolvane::trace {
namespace {

class Trace : public ::testing::Test {
 protected:
  void SetUp() override { NewRound(); }
  void TearDown() override {
    Configure("");
    SetFailureSink(nullptr);
    NewRound();
  }
};

// What the sink was handed, as "backend|computer|call|error|reason|message".
std::vector<std::string> g_sunk;
void Sink(const Failure& f) {
  g_sunk.push_back(std::string(f.backend) + "|" + std::string(f.computer) + "|" +
                   std::string(f.call) + "|" + std::to_string(f.error) + "|" +
                   std::string(f.reason) + "|" + std::string(f.message));
}

std::string ThisHost() {
  char buffer[HOST_NAME_MAX + 1] = {};
  ::gethostname(buffer, sizeof buffer - 1);
  std::string name(buffer);
  return name.substr(0, name.find('.'));
}

TEST_F(Trace, TheSettingNamesTheBackEndsTraced) {
  const Backend all[] = {Backend::Systemd, Backend::Ssh, Backend::Avahi,
                         Backend::Kmod,    Backend::Xdg, Backend::Svcctl};
  struct Case {
    const char* setting;
    std::vector<bool> traced;  // in the order of all
  } const cases[] = {
      {"", {false, false, false, false, false, false}},
      {"systemd", {true, false, false, false, false, false}},
      {"ssh,kmod", {false, true, false, true, false, false}},
      {" avahi , XDG ", {false, false, true, false, true, false}},
      {"svcctl", {false, false, false, false, false, true}},
      {"all", {true, true, true, true, true, true}},
      {"systemd,nonsense,,", {true, false, false, false, false, false}},
      {"systemd-ssh", {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    Configure(c.setting);
    std::vector<bool> traced;
    for (Backend b : all) traced.push_back(Enabled(b));
    EXPECT_EQ(traced, c.traced) << "'" << c.setting << "'";
  }
}

TEST_F(Trace, ACallIsOneLineWithItsComputerTimeAndError) {
  Configure("ssh,systemd");
  ::testing::internal::CaptureStderr();
  Call(Backend::Ssh, "run true", "far", std::chrono::microseconds(1500), 255, "(exit status)");
  Call(Backend::Systemd, "StartUnit /org/freedesktop/systemd1", "", std::chrono::milliseconds(2),
       0);
  Span(Backend::Kmod).End("list modules", "", 0);  // not traced
  // A name a computer sent cannot break the line.
  Call(Backend::Ssh, "resolved evil\nline", "far\r", std::chrono::milliseconds(1), 0, "\x1b[2J");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tolvane trace: ssh far run true 1.500 ms error 255 (exit status)\n"
            "tolvane trace: systemd local StartUnit /org/freedesktop/systemd1 2.000 ms ok\n"
            "tolvane trace: ssh far\\x0D resolved evil\\x0Aline 1.000 ms ok ?[2J\n");
}

TEST_F(Trace, AFailureIsWrittenOnceARoundWhateverTheSetting) {
  g_sunk.clear();
  SetFailureSink(&Sink);
  ::testing::internal::CaptureStderr();
  const Span ssh(Backend::Ssh);
  ssh.Fail("start systemd-stdio-bridge", "far", 255, "Host key verification failed.");
  // The same reason on the same computer, by another call or letter case:
  // the same failure.
  Span(Backend::Systemd).Fail("connect", "FAR", 1722, "Host key verification failed.");
  Span(Backend::Kmod).Fail("insert fake", "far", 1, "Operation not permitted");
  // This computer is named as the tree names it; a reason that is empty
  // says the error.
  Span(Backend::Avahi).Fail("connect to the daemon", "", -1, "");
  NewRound();
  ssh.Fail("start systemd-stdio-bridge", "far", 255, "Host key verification failed.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tolvane: far: start systemd-stdio-bridge: Host key verification failed.\n"
            "tolvane: far: insert fake: Operation not permitted\n"
            "tolvane: " +
                ThisHost() +
                ": connect to the daemon: error -1\n"
                "tolvane: far: start systemd-stdio-bridge: Host key verification failed.\n");
  EXPECT_EQ(g_sunk, (std::vector<std::string>{
                        "ssh|far|start systemd-stdio-bridge|255|Host key verification failed.|"
                        "far: start systemd-stdio-bridge: Host key verification failed.",
                        "kmod|far|insert fake|1|Operation not permitted|"
                        "far: insert fake: Operation not permitted",
                        "avahi|" + ThisHost() + "|connect to the daemon|-1|error -1|" + ThisHost() +
                            ": connect to the daemon: error -1",
                        "ssh|far|start systemd-stdio-bridge|255|Host key verification failed.|"
                        "far: start systemd-stdio-bridge: Host key verification failed."}));
}

TEST_F(Trace, WhatAPeerSaysIsOnePrintableLine) {
  Configure("ssh");
  g_sunk.clear();
  SetFailureSink(&Sink);
  ::testing::internal::CaptureStderr();
  // An escape sequence and line ends from another computer's ssh; a reason
  // as long as a log.
  Span(Backend::Ssh).Fail("run cat", "far", 255, "  \x1b[2Jgone\r\nfake: line\x7f\n");
  Span(Backend::Ssh).Fail("run cat", "far", 255, std::string(2000, 'w'));
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written.substr(0, written.find('\n', written.find('\n') + 1) + 1),
            "tolvane: far: run cat: ?[2Jgone??fake: line?\n"
            "tolvane trace: ssh far run cat 0.000 ms error 255 ?[2Jgone??fake: line?\n")
      << written;
  ASSERT_EQ(g_sunk.size(), 2u);
  EXPECT_EQ(g_sunk[1], "ssh|far|run cat|255|" + std::string(512, 'w') +
                           "...|far: run cat: " + std::string(512, 'w') + "...");
}

}  // namespace
}  // namespace tolvane::trace
