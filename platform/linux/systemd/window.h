// The window of a batch's calls in flight over one connection.
//
// A bus daemon refuses a call when the calls of that connection it has
// passed on and not yet seen answered reach its limit (128 on a system bus),
// and writes a warning line to the managed computer's journal for every
// refusal. Calls still on the link do not count, but a link delivers them in
// bursts, so only a window within the limit is never refused. The window
// therefore starts at a system bus's limit and never grows; a daemon set
// stricter tells its limit by its first refusal, which the window then keeps.
#pragma once

#include <cstddef>

namespace tolvane::linux_be::systemd {

// A system bus daemon's limit of unanswered calls of one connection, and so
// a new connection's window.
inline constexpr std::size_t kSystemBusLimit = 128;

// The calls the daemon held for the connection when it refused one: those
// sent before the refused one, less the answers to them (refusals included)
// that came before its refusal. The daemon reads a connection's calls and
// sends it its answers each in order, so that is exactly its limit.
std::size_t HeldAtRefusal(std::size_t sentBefore, std::size_t answeredBefore);

// The window after a refusal while the daemon held `held` calls: never more
// than that again. 0 means the daemon takes no call at all.
std::size_t WindowAfterRefusal(std::size_t window, std::size_t held);

}  // namespace tolvane::linux_be::systemd
