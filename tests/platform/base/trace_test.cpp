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
            "tolvane trace: ssh far? resolved evil?line 1.000 ms ok ?[2J\n");
}

}  // namespace
}  // namespace tolvane::trace
