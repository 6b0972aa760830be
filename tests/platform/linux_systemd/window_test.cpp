// SPDX-License-Identifier: GPL-3.0-or-later
// The window of a batch's calls in flight: what a refusal tells of the bus
// daemon's limit, the window after it, and how many connections a batch
// rides on.
#include "platform/linux/systemd/window.h"

#include <gtest/gtest.h>

namespace tolvane::linux_be::systemd {
namespace {

using std::chrono::milliseconds;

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

TEST(Window, ASlowLinkRidesOnMoreConnectionsAsFarAsTheCallsFillThem) {
  struct Case {
    const char* what;
    milliseconds roundTrip;
    std::size_t calls;
    std::size_t lanes;
  } const cases[] = {
      {"this computer's bus", milliseconds(1), 20000, 1},
      {"a link whose round trip one window covers", milliseconds(8), 20000, 1},
      {"a link of 20 ms", milliseconds(20), 20000, 3},
      {"a link of 50 ms, no more than the most", milliseconds(50), 20000, kMaxLanes},
      {"calls that fit one window", milliseconds(50), kSystemBusLimit, 1},
      {"calls that fill two windows", milliseconds(50), kSystemBusLimit + 1, 2},
      {"no round trip seen yet", milliseconds(0), 20000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LanesFor(c.roundTrip, c.calls, kSystemBusLimit), c.lanes) << c.what;
  // A daemon stricter than a system bus fills its windows sooner.
  EXPECT_EQ(LanesFor(milliseconds(50), 40, 16), 3u);
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
