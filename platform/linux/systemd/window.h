// The window of a batch's calls in flight: how many calls may be on the way
// at once over one connection, and how the next window follows from what the
// bus daemon did with the calls of the last one.
//
// A bus daemon's limit counts the calls it has passed on and not yet seen
// answered (128 on a system bus), not those still on the way to it or back.
// Over a slow link many more than that are in flight without a refusal, as
// many as systemd answers in one round trip. So a window in which the daemon
// refused some calls is followed by one smaller by those, and a window that
// held calls back without a refusal by one an eighth larger.
#pragma once

#include <cstddef>

namespace tolvane::linux_be::systemd {

// A system bus daemon's limit of unanswered calls of one connection.
inline constexpr std::size_t kSystemBusLimit = 128;
// The largest window: it keeps the queues of a slow link within reason.
inline constexpr std::size_t kMaxWindow = 4096;
// A new connection's window, until its batches have learnt better.
inline constexpr std::size_t kFirstWindow = kMaxWindow;

// What the calls sent since the window was last set came back with.
struct WindowMeasure {
  std::size_t answered = 0;  // with a reply, or an error of systemd's
  std::size_t refused = 0;   // for the daemon's limit; they are sent again
  bool held = false;         // calls waited for the window meanwhile
};

// Whether the measure is complete: a window's worth of calls came back, or
// refusals came and nothing of the batch is in flight any more.
bool MeasureComplete(std::size_t window, const WindowMeasure& measure, std::size_t inFlight);

// The window after one measured as above: a refusal halves a window at or
// below a system bus's limit and takes a larger one down by the refusals (to
// no less than that limit); a window that held calls back without a refusal
// grows by an eighth, up to kMaxWindow; otherwise it stays.
std::size_t NextWindow(std::size_t window, const WindowMeasure& measure);

}  // namespace tolvane::linux_be::systemd
