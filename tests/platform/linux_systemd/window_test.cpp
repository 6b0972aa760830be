// The window of a batch's calls in flight: what the next window is after one
// measured so, and when a measure is complete.
#include "platform/linux/systemd/window.h"

#include <gtest/gtest.h>

namespace tolvane::linux_be::systemd {
namespace {

TEST(Window, FollowsWhatTheBusDaemonTook) {
  struct Case {
    const char* what;
    std::size_t window;
    WindowMeasure measure;
    std::size_t next;
  } const cases[] = {
      {"all answered, none held back", 4096, {4096, 0, false}, 4096},
      {"all answered, calls held back", 1000, {1000, 0, true}, 1125},
      {"growing stops at the largest window", 4000, {4000, 0, true}, kMaxWindow},
      {"a small window still grows", 4, {4, 0, true}, 5},
      {"a system bus took its 128 of a first window", 4096, {128, 3968, false}, kSystemBusLimit},
      {"refusals take the window down by as many", 4096, {3000, 1096, true}, 3000},
      {"measured by fewer when all that was sent came back", 300, {150, 50, false}, 150},
      {"never below a system bus's limit from above it", 4096, {10, 4000, false}, kSystemBusLimit},
      {"a stricter daemon halves it", kSystemBusLimit, {64, 64, false}, 64},
      {"halving ends at one", 1, {0, 1, false}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(NextWindow(c.window, c.measure), c.next) << c.what;
}

TEST(Window, AMeasureIsCompleteAfterAWindowsWorthOrWhenRefusalsLeaveNothingInFlight) {
  struct Case {
    const char* what;
    std::size_t window;
    WindowMeasure measure;
    std::size_t inFlight;
    bool complete;
  } const cases[] = {
      {"nothing came back yet", 128, {0, 0, false}, 128, false},
      {"a window's worth answered", 128, {128, 0, false}, 0, true},
      {"a window's worth, refusals among them", 128, {100, 28, false}, 40, true},
      {"refused, and others still on the way", 128, {10, 5, false}, 3, false},
      {"refused, and nothing left on the way", 128, {10, 5, false}, 0, true},
      {"answered, nothing on the way, no refusal", 128, {10, 0, false}, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MeasureComplete(c.window, c.measure, c.inFlight), c.complete) << c.what;
}

}  // namespace
}  // namespace tolvane::linux_be::systemd
