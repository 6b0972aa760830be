// SPDX-License-Identifier: GPL-3.0-or-later
// The call thread: one thread that runs the window system's platform calls
// one at a time, so that every back end sees its calls made from one thread,
// as before, only not from the one that paints.

#include "platform/base/platform_calls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tolvane::calls {
namespace {

using Clock = std::chrono::steady_clock;

// Most calls answer from memory in microseconds: those are waited for
// without the window system, so that nothing else runs meanwhile.
constexpr auto kMoment = std::chrono::milliseconds(50);
// Calls come in quick succession during a refresh: the call thread looks
// for the next for a while before it sleeps, and the caller for the answer,
// which spares each call two wake-ups (some 50 microseconds on these
// machines).
constexpr auto kSpin = std::chrono::microseconds(200);

struct State {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable done;
  Keeper keeper;
  std::function<void()> job;
  std::atomic<bool> pending{false};
  std::atomic<bool> finished{false};
  std::exception_ptr failure;
  bool started = false;
  int depth = 0;  // calls in progress on the keeper's thread
};

State* g_state = new State;

void Serve(State* s) {
  for (;;) {
    const auto until = Clock::now() + kSpin;
    while (!s->pending.load(std::memory_order_acquire) && Clock::now() < until)
      std::this_thread::yield();
    std::function<void()> job;
    Keeper keeper;
    {
      std::unique_lock lock(s->mutex);
      s->work.wait(lock, [&] { return s->pending.load(); });
      job = std::move(s->job);
      s->job = nullptr;
      s->pending = false;
      keeper = s->keeper;
    }
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(s->mutex);
      s->failure = failure;
      s->finished.store(true, std::memory_order_release);
    }
    s->done.notify_all();
    if (keeper.wake) keeper.wake();
  }
}

// A child made by fork has no call thread: it starts its own.
void AfterFork() { g_state = new State; }

}  // namespace

void SetKeeper(Keeper keeper) {
  static std::once_flag once;
  std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, AfterFork); });
  std::lock_guard lock(g_state->mutex);
  g_state->keeper = std::move(keeper);
}

void RunJob(const std::function<void()>& job) {
  State* s = g_state;
  Keeper keeper;
  {
    std::lock_guard lock(s->mutex);
    keeper = s->keeper;
  }
  // Without a window system, off its thread, or inside a call already (a
  // window painted while a call waits asks nothing of the platform, but if
  // it did, the call thread is taken): here.
  if (!keeper.onItsThread || !keeper.onItsThread() || s->depth > 0) return job();
  ++s->depth;
  {
    std::lock_guard lock(s->mutex);
    if (!s->started) {
      std::thread(Serve, s).detach();
      s->started = true;
    }
    s->job = job;
    s->finished = false;
    s->failure = nullptr;
    s->pending.store(true, std::memory_order_release);
  }
  s->work.notify_one();
  auto isDone = [s] { return s->finished.load(std::memory_order_acquire); };
  const auto spinUntil = Clock::now() + kSpin;
  while (!isDone() && Clock::now() < spinUntil) std::this_thread::yield();
  {
    std::unique_lock lock(s->mutex);
    s->done.wait_for(lock, kMoment, isDone);
  }
  if (!isDone() && keeper.keepAlive) keeper.keepAlive(isDone);
  {
    std::unique_lock lock(s->mutex);
    s->done.wait(lock, isDone);
  }
  --s->depth;
  std::exception_ptr failure;
  {
    std::lock_guard lock(s->mutex);
    failure = s->failure;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvane::calls
