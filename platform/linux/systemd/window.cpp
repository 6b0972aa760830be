// The window rule of a batch's calls in flight.

#include "platform/linux/systemd/window.h"

#include <algorithm>

namespace tolvane::linux_be::systemd {

std::size_t HeldAtRefusal(std::size_t sentBefore, std::size_t answeredBefore) {
  return sentBefore - std::min(sentBefore, answeredBefore);
}

std::size_t WindowAfterRefusal(std::size_t window, std::size_t held) {
  return std::min(window, held);
}

}  // namespace tolvane::linux_be::systemd
