// The bridge that holds back a socket's answers: one client at a time, by
// delay or until quiet.

#include "tests/platform/linux_support/reply_bridge.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

int ConnectTo(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

}  // namespace

ReplyBridge::ReplyBridge(std::string upstream, Hold hold, std::chrono::milliseconds time)
    : m_upstream(std::move(upstream)), m_hold(hold), m_time(time) {
  m_path = m_dir.path() + "/bridge";
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(m_listener, 4);
  m_thread = std::thread([this] { Serve(); });
}

ReplyBridge::~ReplyBridge() {
  m_stop = true;
  m_thread.join();
  ::close(m_listener);
}

void ReplyBridge::Serve() {
  int client = -1, server = -1;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Chunk> held;
  Clock::time_point lastTraffic = Clock::now();
  char buffer[65536];
  while (!m_stop) {
    std::vector<pollfd> fds = {{m_listener, POLLIN, 0}};
    if (client >= 0) fds.push_back({client, POLLIN, 0});
    if (server >= 0) fds.push_back({server, POLLIN, 0});
    int wait = 20;
    if (!held.empty()) {
      const Clock::time_point due =
          m_hold == Hold::ForDelay ? held.front().due : lastTraffic + m_time;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
      wait = static_cast<int>(std::clamp<long>(left.count(), 0, 20));
    }
    ::poll(fds.data(), fds.size(), wait);
    if (fds[0].revents & POLLIN) {
      if (client >= 0) ::close(client);
      if (server >= 0) ::close(server);
      held.clear();
      client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      server = ConnectTo(m_upstream);
      continue;
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(client);
        ::close(server);
        client = server = -1;
        held.clear();
        break;
      }
      lastTraffic = Clock::now();
      if (fds[i].fd == client) {
        WriteAll(server, buffer, static_cast<std::size_t>(n));
      } else {
        held.push_back({Clock::now() + m_time, std::string(buffer, static_cast<std::size_t>(n))});
      }
    }
    if (client < 0 || held.empty()) continue;
    if (m_hold == Hold::ForDelay) {
      while (!held.empty() && held.front().due <= Clock::now()) {
        WriteAll(client, held.front().bytes.data(), held.front().bytes.size());
        held.pop_front();
      }
    } else if (Clock::now() - lastTraffic >= m_time) {
      for (const Chunk& chunk : held) WriteAll(client, chunk.bytes.data(), chunk.bytes.size());
      held.clear();
      ++m_releases;
      lastTraffic = Clock::now();
    }
  }
  if (client >= 0) ::close(client);
  if (server >= 0) ::close(server);
}

}  // namespace tolvane::testing
