// SPDX-License-Identifier: GPL-3.0-or-later
// A bridge between clients and a socket (a bus daemon's) that holds back
// what comes from the socket: for a fixed delay, as a link with that much
// latency on every answer; or until both sides have been quiet for a while,
// so that each serial round of calls is one release, and counted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "tests/platform/linux_support/files.h"

namespace tolvane::testing {

class ReplyBridge {
 public:
  enum class Hold { ForDelay, UntilQuiet };
  // ForDelay: each answer is held for time. UntilQuiet: everything is held
  // until nothing has passed either way for time, then given at once.
  // listenAt: where clients connect (a path inside a container's tree, say);
  // empty: a temporary folder's.
  ReplyBridge(std::string upstream, Hold hold, std::chrono::milliseconds time,
              std::string listenAt = "");
  ~ReplyBridge();
  ReplyBridge(const ReplyBridge&) = delete;
  ReplyBridge& operator=(const ReplyBridge&) = delete;

  // Where the client connects.
  const std::string& path() const { return m_path; }
  // How often held answers were given (UntilQuiet: the serial rounds).
  std::size_t releases() const { return m_releases; }

 private:
  void Serve();

  TempDir m_dir;
  std::string m_path;
  std::string m_upstream;
  Hold m_hold;
  std::chrono::milliseconds m_time;
  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_releases{0};
  std::thread m_thread;
};

}  // namespace tolvane::testing
