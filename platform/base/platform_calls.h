// SPDX-License-Identifier: GPL-3.0-or-later
// Platform calls that may wait long (a refresh of a slow or big computer)
// stay synchronous for the program, but run on the platform's call thread,
// so that meanwhile the window system can keep its windows painted and
// answer the desktop, which would otherwise take the program for hung. Input
// is held until the call returns. Whoever runs the window system sets the
// keeper; without one, calls run where they are made.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvane::calls {

// What the window system does while a call of its thread waits.
struct Keeper {
  // Whether this is the window system's thread.
  std::function<bool()> onItsThread;
  // Keeps the windows alive, holding their input, until done() is true;
  // looks at done() again whenever wake() is called.
  std::function<void(const std::function<bool()>& done)> keepAlive;
  // Called from the call thread when the call is done.
  std::function<void()> wake;
};

// Sets the keeper (an empty one: none).
void SetKeeper(Keeper keeper);

// Runs job, on the call thread when the keeper's thread makes the call, and
// returns when it is done; a call that takes more than a moment has its
// windows kept alive meanwhile.
void RunJob(const std::function<void()>& job);

// Runs f as RunJob does and gives back its result.
template <typename F>
auto Run(F&& f) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    RunJob([&] { f(); });
  } else {
    std::optional<Result> result;
    RunJob([&] { result.emplace(f()); });
    return std::move(*result);
  }
}

}  // namespace tolvane::calls
