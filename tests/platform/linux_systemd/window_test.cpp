// The window of a batch's calls in flight: what a refusal tells of the bus
// daemon's limit, and the window after it.
#include "platform/linux/systemd/window.h"

#include <gtest/gtest.h>

namespace tolvane::linux_be::systemd {
namespace {

TEST(Window, ARefusalTellsTheDaemonsLimitWhichTheWindowKeeps) {
  struct Case {
    const char* what;
    std::size_t window;
    std::size_t sentBefore, answeredBefore;  // of the refused call
    std::size_t next;
  } const cases[] = {
      {"a daemon set to 16 refuses the 17th of a first window", kSystemBusLimit, 16, 0, 16},
      {"answers before the refusal held nothing", kSystemBusLimit, 40, 24, 16},
      {"refusals before it count as answers", kSystemBusLimit, 20, 4, 16},
      {"a refusal never widens the window", 16, 200, 10, 16},
      {"a system bus's own limit keeps it", kSystemBusLimit, 300, 172, kSystemBusLimit},
      {"a daemon that takes no call at all", kSystemBusLimit, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowAfterRefusal(c.window, HeldAtRefusal(c.sentBefore, c.answeredBefore)), c.next)
        << c.what;
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
