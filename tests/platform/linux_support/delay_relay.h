// SPDX-License-Identifier: GPL-3.0-or-later
// A TCP relay inside a network namespace of a test's own that holds back
// every piece of data for a delay in each direction: a link with that much
// more latency, made in user space (this kernel has no queue discipline
// that delays).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tolvane::testing {

class DelayRelay {
 public:
  // Listens on listenAddress:port in holder's network namespace and relays
  // each connection to targetAddress:port there; one way takes delay more.
  DelayRelay(pid_t holder, std::string listenAddress, std::string targetAddress, int port,
             std::chrono::milliseconds delay);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  // Whether it listens.
  bool ok() const { return m_listening; }

 private:
  void Accept(pid_t holder);

  std::string m_listen, m_target;
  int m_port;
  std::chrono::milliseconds m_delay;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_listening{false};
  std::atomic<bool> m_ready{false};
  std::thread m_acceptor;
};

}  // namespace tolvane::testing
