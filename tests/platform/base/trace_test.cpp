// The trace channel: which back ends a setting names, and the line of a call.
#include "platform/base/trace.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tolvane::trace {
namespace {

class Trace : public ::testing::Test {
 protected:
  void TearDown() override { Configure(""); }
};

TEST_F(Trace, TheSettingNamesTheBackEndsTraced) {
  const Backend all[] = {Backend::Systemd, Backend::Ssh, Backend::Avahi, Backend::Kmod,
                         Backend::Xdg};
  struct Case {
    const char* setting;
    std::vector<bool> traced;  // in the order of all
  } const cases[] = {
      {"", {false, false, false, false, false}},
      {"systemd", {true, false, false, false, false}},
      {"ssh,kmod", {false, true, false, true, false}},
      {" avahi , XDG ", {false, false, true, false, true}},
      {"all", {true, true, true, true, true}},
      {"systemd,nonsense,,", {true, false, false, false, false}},
      {"systemd-ssh", {false, false, false, false, false}},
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
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tolvane trace: ssh far run true 1.500 ms error 255 (exit status)\n"
            "tolvane trace: systemd local StartUnit /org/freedesktop/systemd1 2.000 ms ok\n");
}

// What a peer said may be in a line: a control character in it is written as
// an escape, so that a line stays one line and says nothing to a terminal.
TEST_F(Trace, ControlCharactersInALineAreEscaped) {
  Configure("ssh");
  ::testing::internal::CaptureStderr();
  Call(Backend::Ssh, "says", "far", {}, 0, "a\nb\x1b[2J\x7f");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tolvane trace: ssh far says 0.000 ms ok a\\x0Ab\\x1B[2J\\x7F\n");
}

}  // namespace
}  // namespace tolvane::trace
