// The window rule of a batch's calls in flight.

#include "platform/linux/systemd/window.h"

#include <algorithm>

namespace tolvane::linux_be::systemd {

bool MeasureComplete(std::size_t window, const WindowMeasure& measure, std::size_t inFlight) {
  return measure.answered + measure.refused >= window || (measure.refused > 0 && inFlight == 0);
}

std::size_t NextWindow(std::size_t window, const WindowMeasure& measure) {
  if (measure.refused > 0) {
    // A daemon stricter than a system bus's default: halve down to it.
    if (window <= kSystemBusLimit) return std::max<std::size_t>(window / 2, 1);
    // Measured by the answers to its calls, or by fewer when all that was
    // sent came back.
    const std::size_t measured = std::min(window, measure.answered + measure.refused);
    return std::max(kSystemBusLimit, measured - std::min(measured, measure.refused));
  }
  if (measure.held) return std::min(kMaxWindow, window + std::max<std::size_t>(window / 8, 1));
  return window;
}

}  // namespace tolvane::linux_be::systemd
