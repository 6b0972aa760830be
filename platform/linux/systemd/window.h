// SPDX-License-Identifier: GPL-3.0-or-later
// The window of a batch's calls in flight over one connection, and how many
// connections a batch rides on.
//
// A bus daemon refuses a call when the calls of that connection it has
// passed on and not yet seen answered reach its limit (128 on a system bus),
// and writes a warning line to the managed computer's journal for every
// refusal. Calls still on the link do not count, but a link delivers them in
// bursts, so only a window within the limit is never refused. The window
// therefore starts at a system bus's limit and never grows; a daemon set
// stricter tells its limit by its first refusal, which the window then keeps.
//
// One connection then carries a window per round trip. Over a slow link
// that is less than systemd answers, so a batch rides on more connections to
// the same bus, each with its own window.
#pragma once

#include <chrono>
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

// The most connections one batch rides on: each is an ssh session to another
// computer, and sshd allows ten to a shared connection.
inline constexpr std::size_t kMaxLanes = 4;

// What a read of a unit in memory costs systemd: a window of them keeps it
// busy for as long as window times this, and a round trip within that needs
// one connection.
inline constexpr std::chrono::microseconds kReadTime{70};

// The connections for a batch of `calls` over a link whose round trip takes
// `roundTrip`, with `window` calls in flight on each: as many as keep systemd
// busy, no more than the calls fill, at most kMaxLanes, at least one.
std::size_t LanesFor(std::chrono::microseconds roundTrip, std::size_t calls, std::size_t window);

}  // namespace tolvane::linux_be::systemd
