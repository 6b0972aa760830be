// SPDX-License-Identifier: GPL-3.0-or-later
// The window rule of a batch's calls in flight, and its connections.

#include "platform/linux/systemd/window.h"

#include <algorithm>

namespace tolvane::linux_be::systemd {

// Stateless arithmetic: the calls held at a refusal cap the window, and the window then decides
// how many connections a batch is spread over.
std::size_t HeldAtRefusal(std::size_t sentBefore, std::size_t answeredBefore) {
  return sentBefore - std::min(sentBefore, answeredBefore);
}

std::size_t WindowAfterRefusal(std::size_t window, std::size_t held) {
  return std::min(window, held);
}

std::size_t LanesFor(std::chrono::microseconds roundTrip, std::size_t calls, std::size_t window) {
  // Also keeps a zero window out of the divisions below.
  if (window == 0 || calls <= window) return 1;
  const auto covered = static_cast<long long>(window) * kReadTime.count();
  const std::size_t needed = static_cast<std::size_t>((roundTrip.count() + covered - 1) / covered);
  const std::size_t filled = (calls + window - 1) / window;
  // A window of 128 covers 8960 us: a 20000 us round trip needs 3 lanes, and 300 calls fill 3.
  return std::clamp<std::size_t>(std::min(needed, filled), 1, kMaxLanes);
}

}  // namespace tolvane::linux_be::systemd
