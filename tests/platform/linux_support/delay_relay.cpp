// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/delay_relay.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// One direction of one connection: read as it comes, written when due.
void Pump(int from, int to, std::chrono::milliseconds delay, const std::atomic<bool>& stop) {
  // The calling thread reads and the writer thread writes; the mutex guards held and ended, which
  // they share. Each chunk carries its own due time, so delays overlap instead of adding up: with
  // 100 ms, chunks read at 0 and 30 ms are due at 100 and 130 ms.
  std::mutex mutex;
  std::condition_variable due;
  std::deque<std::pair<Clock::time_point, std::string>> held;
  bool ended = false;
  std::thread writer([&] {
    for (;;) {
      std::pair<Clock::time_point, std::string> next;
      {
        std::unique_lock lock(mutex);
        due.wait(lock, [&] { return !held.empty() || ended; });
        // Nothing held after the wait means ended is set, so the writer leaves only when all
        // chunks have been dealt with.
        if (held.empty()) break;
        next = std::move(held.front());
        held.pop_front();
      }
      // The lock is released by now, so reading goes on while this chunk waits.
      std::this_thread::sleep_until(next.first);
      // An empty chunk marks the end of the input. It is passed on as a half-close when due, after
      // the data before it, and the opposite direction stays open.
      if (next.second.empty()) {
        ::shutdown(to, SHUT_WR);
        continue;
      }
      // write may take only part of a chunk, so it goes on from where it stopped.
      for (std::size_t at = 0; at < next.second.size();) {
        ssize_t n = ::write(to, next.second.data() + at, next.second.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    }
  });
  char buffer[65536];
  while (!stop) {
    pollfd p{from, POLLIN, 0};
    // The 100 ms limit lets a quiet connection notice stop.
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(from, buffer, sizeof buffer);
    std::lock_guard lock(mutex);
    // End of stream and a read error both become the empty chunk.
    held.emplace_back(Clock::now() + delay, n > 0 ? std::string(buffer, n) : std::string());
    due.notify_one();
    if (n <= 0) break;
  }
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  due.notify_one();
  writer.join();
}

sockaddr_in AddressOf(const std::string& address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

DelayRelay::DelayRelay(pid_t holder, std::string listenAddress, std::string targetAddress, int port,
                       std::chrono::milliseconds delay)
    : m_listen(std::move(listenAddress)),
      m_target(std::move(targetAddress)),
      m_port(port),
      m_delay(delay) {
  // Waiting for m_ready means that m_listening is settled when the constructor returns.
  m_acceptor = std::thread([this, holder] { Accept(holder); });
  while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

DelayRelay::~DelayRelay() {
  m_stop = true;
  // Accept joins its pumps and closes the sockets before it returns, so this join covers them too.
  m_acceptor.join();
}

void DelayRelay::Accept(pid_t holder) {
  // This thread, and the ones it starts, in the namespace.
  const std::string ns = "/proc/" + std::to_string(holder) + "/ns/net";
  int nsFd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
  int listener = -1;
  // setns moves just the calling thread, so the rest of the process keeps its network namespace.
  if (nsFd >= 0 && ::setns(nsFd, CLONE_NEWNET) == 0) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = AddressOf(m_listen, m_port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listener, 8) == 0)
      m_listening = true;
  }
  if (nsFd >= 0) ::close(nsFd);
  // Set on failure as well, or the constructor would wait forever.
  m_ready = true;
  std::vector<std::thread> pumps;
  std::vector<int> sockets;
  while (m_listening && !m_stop) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in t = AddressOf(m_target, m_port);
    if (::connect(server, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
      ::close(client);
      ::close(server);
      continue;
    }
    int on = 1;
    // Without this, TCP could hold back small writes and add to the chosen delay.
    for (int s : {client, server}) ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockets.insert(sockets.end(), {client, server});
    pumps.emplace_back(Pump, client, server, m_delay, std::cref(m_stop));
    pumps.emplace_back(Pump, server, client, m_delay, std::cref(m_stop));
  }
  // Both pumps of a connection use both sockets, so these are closed only after all pumps have
  // ended.
  for (auto& t : pumps) t.join();
  for (int s : sockets) ::close(s);
  if (listener >= 0) ::close(listener);
}

}  // namespace tolvane::testing
